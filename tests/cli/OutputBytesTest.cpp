// What every job writes, to the byte: a table of joins, conversions and splits over inputs
// built here, each output's SHA-256 written beside its case. A change to how a job is put
// together inside the program must leave every one of these as it stands; a change that
// means to write other bytes changes its row, and says why.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "bformat/Engine.h"
#include "support/CommandTest.h"
#include "support/EventRecorder.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;
using wave::SampleFormat;

// Holds the program's output to exact bytes along two paths. OutputBytes writes inputs from a
// seeded generator, runs one or more ambimux commands on them in the fixture's folder, and
// compares the digest of each listed output with its row. Rf64Bytes builds its inputs the same way
// but calls bformat::Convert in this process, because it first has to lower a threshold on the
// output object. Both rest on inputs that never vary: another frame count, seed or generator
// constant means other samples and so other digests.
constexpr std::size_t kFrames = 3000;

// `kFrames` numbers of `format`, different for each `seed`, within half of full scale, so
// that a gain of a few dB up still fits: integers in steps, float as fractions.
std::vector<double> Values(SampleFormat format, std::uint32_t seed) {
    const bool isFloat = format.encoding == wave::Encoding::Float;
    // The integer bound is 2^(bits - 2), half of full scale: 16384 for 16 bits, 4194304 for 24. A
    // gain of 3 dB takes 16384 to about 23143, still under 32767; past about 6 dB an integer
    // output could no longer hold every value.
    const double half = isFloat ? 0.5 : std::ldexp(1.0, format.bits - 2);
    std::vector<double> v;
    // Unsigned arithmetic wraps by definition, so the sequence is the same wherever the test runs.
    // The multiplication spreads neighbouring seeds such as 1 and 2 far apart.
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t k = 0; k < kFrames; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the top 53 bits, as many as a double holds exactly, and scales them to [-1, 1): 0
        // gives -1, 2^52 gives 0, and 1 is never reached.
        const double unit = static_cast<double>(state >> 11) * std::ldexp(1.0, -53) * 2 - 1;
        const double x = unit * half;
        // Each value is made one that the file's format can hold, so no rounding is left to the
        // encoder. A 32-bit float is rounded here; an integer goes down to a whole step, -0.3 to
        // -1, and 16-bit values run from -16384 to 16383.
        v.push_back(isFloat ? (format.bits == 32 ? static_cast<float>(x) : x) : std::floor(x));
    }
    return v;
}

// A recorder's mono file: its bext and iXML between the format and the samples.
Bytes RecorderWave(SampleFormat format, std::uint32_t seed) {
    const std::uint16_t tag = format.encoding == wave::Encoding::Float ? 3 : 1;
    Bytes record = PcmFormat(1, 48000, format.bits);
    // Overwrites the low byte of the little-endian format tag that opens the record: 3 for IEEE
    // float, 1 for integer PCM. Both fit in that byte.
    record[0] = static_cast<std::uint8_t>(tag);
    // The seed goes into the bext payload too, so a row's files differ there as well as in their
    // samples. The iXML is the same in each and names four tracks, so rows with recorder files
    // keep to the set WXYZ.
    return WaveBuilder()
        .Fmt(record)
        .Chunk("bext", BextPayload(172800000 + seed, "field recorder", "A=PCM,F=48000"))
        .Chunk("iXML", TextBytes(IxmlDocument({"W", "X", "Y", "Z"})))
        .Data(EncodeSamples(Values(format, seed), format))
        .Build();
}

// How a row's input files are made. Each setter changes the object and returns it, so a row chains
// them on In() and copies the result before that temporary ends.
struct Inputs {
    // One mono file per letter, named PREFIX + letter + ".wav".
    std::string set = "WXYZ";
    // Taken by position: with int16 and int24, W is int16 and X, Y and Z are int24. At least one
    // format must be here, since WriteInputs counts back from the size.
    std::vector<SampleFormat> formats = {wave::kInt16};  // the last one for the rest
    // May hold a folder, as "card/T1_" does; WriteInputs creates it.
    std::string prefix;
    // Each channel in two files, PREFIX L.1.wav and L.2.wav, named as one input with '+'.
    bool parts = false;
    // bext and iXML in every input.
    bool recorder = false;

    Inputs& Set(std::string letters) { return set = std::move(letters), *this; }
    Inputs& Formats(std::vector<SampleFormat> f) { return formats = std::move(f), *this; }
    Inputs& Prefix(std::string p) { return prefix = std::move(p), *this; }
    // WriteInputs writes parts without bext or iXML, so Recorder() has no effect beside this.
    Inputs& Parts() { return parts = true, *this; }
    Inputs& Recorder() { return recorder = true, *this; }
};

Inputs In() { return {}; }

// One row of the table. Its runs share a folder, so a later one can read what an earlier one
// wrote: convertToAmbix joins into out.amb, then converts that file to a.wav.
struct Case {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    Inputs inputs;
    // Each run in turn; "IN" stands for the inputs' names, in FuMa order.
    std::vector<std::vector<std::string>> runs;
    // Each output and its SHA-256.
    std::vector<std::pair<std::string, std::string>> outputs;
};

// Returns one name per channel, in the order of the letters in `set`. The names are relative to
// `dir`, so the commands that get them must run there.
std::vector<std::string> WriteInputs(const fs::path& dir, const Inputs& in) {
    std::vector<std::string> names;
    for (std::size_t c = 0; c < in.set.size(); ++c) {
        const SampleFormat f = in.formats[std::min(c, in.formats.size() - 1)];
        // The seed follows the position, not the letter: U is fourth in "WXYUV" and gets 4, but
        // fifth in "WXYZUV" and gets 5. Reordering a set therefore changes what its files hold.
        const auto seed = static_cast<std::uint32_t>(c + 1);
        const std::string stem = in.prefix + in.set[c];
        fs::create_directories((dir / stem).parent_path());
        if (!in.parts) {
            names.push_back(stem + ".wav");
            WriteFile(dir / names.back(),
                      in.recorder ? RecorderWave(f, seed) : MonoWave(Values(f, seed), f));
            continue;
        }
        // The parts are cut from the numbers the whole file would hold, unevenly, 1000 frames and
        // then 2000. Put together in order they give the unsplit input again.
        const std::vector<double> all = Values(f, seed);
        const std::vector<double> first(all.begin(), all.begin() + 1000);
        const std::vector<double> second(all.begin() + 1000, all.end());
        WriteFile(dir / (stem + ".1.wav"), MonoWave(first, f));
        WriteFile(dir / (stem + ".2.wav"), MonoWave(second, f));
        names.push_back(stem + ".1.wav+" + stem + ".2.wav");
    }
    return names;
}

// sha256sum prints 64 hex digits before the file's name, and only those are kept. Any failure of
// the command gives a text that no digest can equal, so the comparison fails and shows it.
std::string Sha256(const fs::path& file) {
    const Ran ran = RunProgram({"sha256sum", file.string()});
    return ran.status == 0 ? ran.out.substr(0, 64) : "no such file";
}

class OutputBytes : public CommandTest, public ::testing::WithParamInterface<Case> {};

// Digests are taken after the last run, so a file written twice would be judged as the last run
// left it.
TEST_P(OutputBytes, AreAsTheyWere) {
    const Case& c = GetParam();
    const std::vector<std::string> names = WriteInputs(dir.path(), c.inputs);
    for (const std::vector<std::string>& run : c.runs) {
        std::vector<std::string> args;
        for (const std::string& a : run) {
            // Only an argument that is exactly "IN" is replaced, by one argument per channel: over
            // WXYZ the five words of kJoin become eight, ending in W.wav to Z.wav.
            if (a == "IN")
                args.insert(args.end(), names.begin(), names.end());
            else
                args.push_back(a);
        }
        const Ran ran = Ambimux(args);
        // Ends the test at the first run that fails, since the next may need its output.
        ASSERT_EQ(ran.status, 0) << ran.err;
    }
    // Goes on after a mismatch, so each listed output is checked. A row need not list everything
    // its runs write: splitAmbix joins nine channels and checks three files.
    for (const auto& [file, sha] : c.outputs) EXPECT_EQ(Sha256(dir / file), sha) << file;
}

// "IN" comes last, so the options that Join adds follow the inputs. The AmbiX and quad rows write
// to out.amb too, and the convert or split after a join finds it by that name.
const std::vector<std::string> kJoin = {"join", "-q", "-o", "out.amb", "IN"};

std::vector<std::string> Join(std::vector<std::string> extra) {
    std::vector<std::string> args = kJoin;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Some digests tie rows together. `int16`, `noMetadata` and `parts` share one: leaving out the
// recorder's chunks or cutting the inputs in two must not alter the output. `metadataAmbix` and
// `batch` share another: a batch writes what a single join of the same files writes. If one row of
// such a group changes alone, that equality is broken. Any dither the program adds must also be
// the same in each run for a digest to hold.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputBytes,
    ::testing::Values(
        // Every input format, copied as it stands.
        Case{"int16",
             In(),
             {kJoin},
             {{"out.amb", "9d8d8d08d98b75329a3071030d8f1054c336b82499874dff01e54db3e04becc2"}}},
        Case{"int24",
             In().Formats({wave::kInt24}),
             {kJoin},
             {{"out.amb", "399b5f3a1ae1426e06321bde4a95a1cf31a2b02f092fe0b68b9eee4a1a42bcce"}}},
        Case{"int32",
             In().Formats({wave::kInt32}),
             {kJoin},
             {{"out.amb", "070d4846542430082d1496077f97770635fe14b20d43c09e3d40497b0fa6d347"}}},
        Case{"float32",
             In().Formats({wave::kFloat32}),
             {kJoin},
             {{"out.amb", "f5d62fe3904416aed34801205c761191ef60700ca6b89f19f87cfaf91111edae"}}},
        Case{"float64",
             In().Formats({wave::kFloat64}),
             {kJoin},
             {{"out.amb", "762e5c9b3d82a517a178caa4667a717f97649f57b57808cf93db86062190337e"}}},
        // Each widened to the widest.
        Case{"mixed",
             In().Formats({wave::kInt16, wave::kInt24, wave::kFloat32, wave::kInt32}),
             {kJoin},
             {{"out.amb", "0a77e7b888f3aa8030c0452bef3ad1389e8a86f85226dbecbe7feb5396f6aebb"}}},
        // The FuMa sets by their counts.
        Case{"set3",
             In().Set("WXY"),
             {kJoin},
             {{"out.amb", "80c1b792f4277d9a5cd8286f21ca502d9a4bbf8f00052235eda91a43685db9c7"}}},
        Case{"set5",
             In().Set("WXYUV"),
             {kJoin},
             {{"out.amb", "930bae4628d4f3e3e4c235855625e7954f4008e197828978aa9e3677422d648c"}}},
        Case{"set6",
             In().Set("WXYZUV"),
             {kJoin},
             {{"out.amb", "1072f2be1bfca4b56acbf9317327de57d54fbab55b500d670e89e7ae8b8a5096"}}},
        Case{"set7",
             In().Set("WXYUVPQ"),
             {kJoin},
             {{"out.amb", "a9623e4776f57a9f79d5d82124ec1d5a3704412a1df622ce3d1123c57709bb75"}}},
        Case{"set8",
             In().Set("WXYZUVPQ"),
             {kJoin},
             {{"out.amb", "71a70bd5b8d5a8056096a8821b10d51529019095cea36e95dfd811bc114f0b36"}}},
        Case{"set9",
             In().Set("WXYZRSTUV"),
             {kJoin},
             {{"out.amb", "0a9a1624dcea4026acdd4d33c4c0d265a68a4a522fcd505dad974f09b6900a69"}}},
        Case{"set11",
             In().Set("WXYZRSTUVPQ"),
             {kJoin},
             {{"out.amb", "236f967299df9426cc0a4f5834e895145cf4fb4116f58756ebf6ef855bfe0f6b"}}},
        Case{"set16",
             In().Set("WXYZRSTUVKLMNOPQ").Formats({wave::kInt24}),
             {kJoin},
             {{"out.amb", "947ac873a7de6faea878141c8594274db37a4bebdd48a5216fffb7d01639c49f"}}},
        // AmbiX of each order, and quad.
        Case{"ambix1",
             In(),
             {Join({"--ambix"})},
             {{"out.amb", "4cf279de16f3ac28c541dc0cc99a0cc021b1fd44dd2e04a77427236188ad3aeb"}}},
        Case{"ambix2",
             In().Set("WXYZRSTUV").Formats({wave::kFloat32}),
             {Join({"--ambix"})},
             {{"out.amb", "ffef3552cdbe98ec7de37faf2e1db4a797517ce349f2b2f58cd12dfc8ee311c9"}}},
        Case{"ambix3",
             In().Set("WXYZRSTUVKLMNOPQ").Formats({wave::kInt24}),
             {Join({"--ambix", "--no-dither"})},
             {{"out.amb", "28de29a9be2d780c4d60c50f3d0075ef587d157711a7ad1466c3e45dd84157c5"}}},
        Case{"quad",
             In().Formats({wave::kInt24}),
             {Join({"--quad"})},
             {{"out.amb", "0ea5284668bd60d6bf0826a581149f4934e0d49ed4a4206f39bd98ba0ac3a95d"}}},
        // Gains, bits, dither, normalising.
        Case{"gainDown",
             In(),
             {Join({"--gain", "-6"})},
             {{"out.amb", "ff321f6a27b88fec5acfed324bb591ec857ce909307fb2c814112dae753bdbcc"}}},
        Case{"gainUp",
             In().Formats({wave::kInt24}),
             {Join({"--gain", "3"})},
             {{"out.amb", "4095dd27aefa8477c82ad5fd564c11bade427390f46df44eced453a8b76c54cc"}}},
        Case{"gainUpNoDither",
             In(),
             {Join({"--gain", "2.5", "--no-dither"})},
             {{"out.amb", "b0fb788d7ae80a907b516b71f677870be0fea2804d42b96ce1f86fe745a8b750"}}},
        Case{"gainAmbix",
             In().Formats({wave::kFloat64}),
             {Join({"--ambix", "--gain", "1.5"})},
             {{"out.amb", "63a1967a2b0d088d019f2fad145c999b83891c4d5a8c00ba3e748ef53ba0b67f"}}},
        Case{"bits16",
             In().Formats({wave::kInt24}),
             {Join({"--bits", "16"})},
             {{"out.amb", "4ec93ae28eea9c4521e3ed0719ff4584eb125821b7615821aa23ab7aed3e1710"}}},
        Case{"bits16NoDither",
             In().Formats({wave::kFloat32}),
             {Join({"--bits", "16", "--no-dither"})},
             {{"out.amb", "74f29372b7f309a06785100f1224e82394742cbca3338f939b1336284b3e8391"}}},
        Case{"bits24",
             In().Formats({wave::kInt16}),
             {Join({"--bits", "24"})},
             {{"out.amb", "57f5e222213aa0be60ef650b6c46b1b46aa781bee5fb0098af5f64d4037bf356"}}},
        Case{"bits32",
             In().Formats({wave::kFloat64}),
             {Join({"--bits", "32"})},
             {{"out.amb", "d437df78e41193186534beab25047e0fd1594c0d89c41cfda7f2dc11a1ee2a74"}}},
        Case{"bitsFloat",
             In().Formats({wave::kInt24}),
             {Join({"--bits", "float", "--gain", "9"})},
             {{"out.amb", "08b93878d713e5d7f5b423c787dba6f63877fa142a07f17b0a256c26107c007f"}}},
        Case{"normalise",
             In(),
             {Join({"--normalise"})},
             {{"out.amb", "9c534bf5f290a6f72cb4627a3f97d2cfc99749d235128b427d63d69d6f338a6a"}}},
        Case{"normaliseWider",
             In().Formats({wave::kInt16, wave::kInt24}),
             {Join({"--normalise", "--no-dither"})},
             {{"out.amb", "a6bec57b2a9f0266942602c8f048f2523800487e5f6226cea61e2aaf21978938"}}},
        Case{"normaliseAmbix",
             In().Formats({wave::kFloat32}),
             {Join({"--normalise", "--ambix"})},
             {{"out.amb", "91800a24542d0c62a89e204b378f5f80192ebbb71d75131e1fcadb6efe61575c"}}},
        // The recorder's chunks carried, or left out.
        Case{"metadata",
             In().Recorder(),
             {kJoin},
             {{"out.amb", "1bf0e2af680083efacc203bb958d199d168ad0c3c46e0772caf2f3a293a04339"}}},
        Case{"metadataAmbix",
             In().Formats({wave::kInt24}).Recorder(),
             {Join({"--ambix"})},
             {{"out.amb", "6516398368cfbc56dd624f9a80a7d3abfa5d129316b7ea581a541016009a5701"}}},
        Case{"metadataFloat",
             In().Formats({wave::kFloat32}).Recorder(),
             {Join({"--bits", "24"})},
             {{"out.amb", "c8a57d1938fe5bbc9719d108d1f420f40ab7b4120f05ccc07f01c599600263ed"}}},
        Case{"noMetadata",
             In().Recorder(),
             {Join({"--no-metadata"})},
             {{"out.amb", "9d8d8d08d98b75329a3071030d8f1054c336b82499874dff01e54db3e04becc2"}}},
        // Takes in parts.
        Case{"parts",
             In().Parts(),
             {kJoin},
             {{"out.amb", "9d8d8d08d98b75329a3071030d8f1054c336b82499874dff01e54db3e04becc2"}}},
        Case{"partsAmbix",
             In().Formats({wave::kInt32}).Parts(),
             {Join({"--ambix"})},
             {{"out.amb", "17dc790001a20506280c6790fe760a079a9148003a9ef05308656934c655c44e"}}},
        // Conversions both ways, and splits.
        Case{"convertToAmbix",
             In().Set("WXYZRSTUV").Formats({wave::kInt24}),
             {kJoin, {"convert", "-q", "out.amb", "--to", "ambix", "-o", "a.wav"}},
             {{"a.wav", "016405777512eb59cf99a43f2e30b7aac0c4fcf96d3879091303875a14324847"}}},
        Case{"convertToFuma",
             In().Set("WXYZRSTUVKLMNOPQ").Formats({wave::kFloat32}),
             {Join({"--ambix"}),
              {"convert", "-q", "out.amb", "--from", "ambix", "--to", "fuma", "-o", "f.amb"}},
             {{"f.amb", "cbd7d4c083e617cf28d0aa939c00fc73eba88117e7b78bb9d90c20abb7f50c03"}}},
        Case{"convertBitsGain",
             In().Recorder(),
             {kJoin,
              {"convert", "-q", "out.amb", "--to", "ambix", "--bits", "24", "--gain", "-3", "-o",
               "a.wav"},
              {"convert", "-q", "out.amb", "--to", "ambix", "--bits", "16", "--no-dither", "-o",
               "b.wav"}},
             {{"a.wav", "252238774995670662838264a49f37495f104acdf442df106b24f496e87440d8"},
              {"b.wav", "146cf8856ce883cb58249a50750504854f4cc103e7804f3e763c25f826191afa"}}},
        Case{"splitFuma",
             In().Formats({wave::kInt24}).Recorder(),
             {kJoin, {"split", "-q", "out.amb", "-o", "s"}},
             {{"s_W.wav", "7a061da41309d1213513d9dd6ffc70ce74c11db82b3471e8246a3bb0f31855de"},
              {"s_X.wav", "8b7f37677d9591e49cf4edca44a3e19f1b347c456e0a0a2973e143b8f4f4b39d"},
              {"s_Y.wav", "37156541d98a06a47fc77d4b27a26572833950ba390f996086f8252590b36440"},
              {"s_Z.wav", "47ab060f4e0c24b737517539f9e5ce473d73db3acf4f6ac4f447154c840af332"}}},
        // Mono float files count their frames in fact.
        Case{"splitAmbix",
             In().Set("WXYZRSTUV").Formats({wave::kFloat64}),
             {Join({"--ambix"}), {"split", "-q", "out.amb", "--from", "ambix", "-o", "s"}},
             {{"s_ACN0.wav", "b1e935d7b15a1124eb11c741147747fdf0f388216a2ded62740558b3757cf5da"},
              {"s_ACN4.wav", "3142444815cc7fe16416efe0b2f00fb4e883783e6e19a15b383b437b4bf855ca"},
              {"s_ACN8.wav", "735563d8779e3cc3fca5be1b82b768aec1f5bb9f222a0380cb54c65587373ab0"}}},
        Case{"splitQuad",
             In(),
             {Join({"--quad"}), {"split", "-q", "out.amb", "-o", "s"}},
             {{"s_1.wav", "92b310bdd8463c2017a04209d4fc70ab8e39f47fbe744f4eaa3e518d536bb3ff"},
              {"s_4.wav", "1c961ad9b7a85e1919b7516ad9e26693bcedecec50b13f681531d62290cf25b4"}}},
        // A card of one take, joined by --batch.
        Case{"batch",
             In().Formats({wave::kInt24}).Prefix("card/T1_").Recorder(),
             {{"join", "-q", "--batch", "card", "--out-dir", "takes", "--ambix"}},
             {{"takes/T1.wav",
               "6516398368cfbc56dd624f9a80a7d3abfa5d129316b7ea581a541016009a5701"}}}),
    [](const auto& row) { return std::string(row.param.name); });

// Past 4 GiB the output is RF64; a threshold lowered on the output takes small files there.
struct Rf64Case {
    const char* name;
    SampleFormat format;
    wave::Marking marking;
    // Empty or, as in the row `gains`, one entry for each input in W, X, Y, Z order; channelNames
    // likewise.
    std::vector<double> gains;
    std::vector<std::string> channelNames;
    bool recorder;
    const char* sha;
};

class Rf64Bytes : public ::testing::TestWithParam<Rf64Case> {};

TEST_P(Rf64Bytes, AreAsTheyWere) {
    const Rf64Case& c = GetParam();
    // Declared before the wave objects and so destroyed after them.
    const TempDir dir;
    // The job keeps pointers to these objects. A deque leaves its elements in place as it grows at
    // the end, where a vector would move them and leave the earlier pointers dangling.
    std::deque<DrelWaveFile> waves;
    bformat::ConvertJob job;
    // Seeds 1 to 4, as WriteInputs gives them, so W to Z hold the same numbers here as in the
    // table above for the same format.
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::string name = (dir / (std::string(1, "WXYZ"[k]) + ".wav")).string();
        WriteFile(name, c.recorder ? RecorderWave(c.format, k + 1)
                                   : MonoWave(Values(c.format, k + 1), c.format));
        job.inputs.emplace_back(&waves.emplace_back(), name);
    }
    DrelWaveFile out;
    // Must come before Convert. With 0, even the 36000 bytes of samples that four 24-bit channels
    // make are past the threshold.
    out.SetRf64Threshold(0);
    job.output = &out;
    job.outputName = (dir / "out.amb").string();
    job.marking = c.marking;
    job.gains = c.gains;
    job.channelNames = c.channelNames;
    Recorder events;
    ASSERT_EQ(bformat::Convert(job, events).outcome, bformat::Outcome::Done);
    // `out` is still alive here, so the bytes must have reached the file by the time Convert
    // returns.
    EXPECT_EQ(Sha256(job.outputName), c.sha);
}

// The digest covers the whole file, so a change in the header or in the order of chunks shows as
// surely as one in the samples.
INSTANTIATE_TEST_SUITE_P(
    Table, Rf64Bytes,
    ::testing::Values(Rf64Case{"fuma",
                               wave::kInt24,
                               wave::Marking::BFormat,
                               {},
                               {},
                               true,
                               "b9543d6dcca481e41b04183f26710cdbdcd031dcb49a33e3f4b04bb0ac5ad2eb"},
                      Rf64Case{"gains",
                               wave::kInt16,
                               wave::Marking::Plain,
                               {0.5, 1.25, 0.75, 1},
                               {"ACN0", "ACN1", "ACN2", "ACN3"},
                               true,
                               "ce3c0f66e275322fa96f36df70f87979fc4603b952844d4870e1cf50b1293e15"},
                      Rf64Case{"float",
                               wave::kFloat32,
                               wave::Marking::BFormat,
                               {},
                               {},
                               false,
                               "22263077f6da1e1ad55ab7021ec9252eebb2e6039f1304993423a1567181152f"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

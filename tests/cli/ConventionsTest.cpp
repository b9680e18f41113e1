// FuMa and AmbiX through the commands: plane waves from known directions written as files,
// joined, converted and split by the built binary, and compared with the encoding
// equations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bformat/Layout.h"
#include "support/CommandTest.h"
#include "support/DirSnapshot.h"
#include "support/PlaneWaves.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;
using wave::SampleFormat;

constexpr double kLevel = 0.5;
constexpr std::size_t kHeader = 80;       // extensible fmt, fact, data: what a plain output has
constexpr std::size_t kBuiltHeader = 68;  // as the tests write them: no fact

class Conventions : public CommandTest {
  protected:
    // Frame k holds a wave from kDirections[k % their count], at kLevel, FuMa-encoded:
    // one mono file per channel of the set, of `format`. Their names, in FuMa order.
    std::vector<std::string> WriteFumaWaves(std::string_view set, SampleFormat format,
                                            std::size_t frames) {
        std::vector<std::string> names;
        for (const char letter : set) {
            std::vector<double> values;
            for (std::size_t k = 0; k < frames; ++k)
                values.push_back(
                    Scaled(FumaEncode(kDirections[k % kDirections.size()]).at(letter), format));
            names.push_back(std::string(1, letter) + ".wav");
            WriteFile(dir / names.back(), MonoWave(values, format));
        }
        return names;
    }

    // `file`'s channel c as numbers in full scale's fractions.
    std::vector<double> Channel(const std::string& file, std::size_t c, std::size_t channels,
                                SampleFormat format, std::size_t frames,
                                std::size_t header = kHeader) {
        const std::vector<double> v =
            DecodeSamples(ReadFile(dir / file), header + c * format.Bytes(), frames,
                          channels * format.Bytes(), format);
        std::vector<double> scaled;
        for (const double x : v) scaled.push_back(x / FullScaleOf(format));
        return scaled;
    }

    static double FullScaleOf(SampleFormat f) {
        return f.encoding == wave::Encoding::Float ? 1.0 : std::ldexp(1.0, f.bits - 1);
    }
    // A fraction of full scale as a sample of `format`, rounded to its step.
    static double Scaled(double value, SampleFormat f) {
        const double v = value * kLevel * FullScaleOf(f);
        return f.encoding == wave::Encoding::Float ? static_cast<float>(v) : std::nearbyint(v);
    }
};

struct Case {
    const char* name;
    std::size_t channels;
    SampleFormat in;
    SampleFormat out;
};

class PlaneWaves : public Conventions, public ::testing::WithParamInterface<Case> {};

// Within rounding: the inputs' and the output's steps, each half a step, and float's 24 bits.
double Tolerance(const Case& c) {
    const auto step = [](SampleFormat f) {
        return f.encoding == wave::Encoding::Float ? std::ldexp(1.0, -24)
                                                   : std::ldexp(1.0, 1 - f.bits);
    };
    return 2 * (step(c.in) + step(c.out));
}

// Joined as AmbiX, each ACN channel is the SN3D harmonic of the wave's direction.
TEST_P(PlaneWaves, JoinedAsAmbixAreTheSn3dHarmonics) {
    const Case& c = GetParam();
    const std::size_t frames = 40;
    std::vector<std::string> args = WriteFumaWaves(*wave::FumaSet(c.channels), c.in, frames);
    args.insert(args.begin(), "join");
    for (const char* a : {"--ambix", "--no-dither", "--no-metadata", "-q", "-o", "out.wav"})
        args.push_back(a);
    args.push_back(c.out.encoding == wave::Encoding::Float
                       ? "--bits=float"
                       : "--bits=" + std::to_string(c.out.bits));
    const Ran r = Ambimux(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Bytes file = ReadFile(dir / "out.wav");
    // Extensible, no speakers, the plain PCM or float identifier.
    EXPECT_EQ(Get32(file, 40), 0u);
    EXPECT_EQ(Get16(file, 44), c.out.encoding == wave::Encoding::Float ? 3u : 1u);
    EXPECT_EQ(Get32(file, 48), 0x00100000u);
    for (std::size_t acn = 0; acn < c.channels; ++acn) {
        const auto got = Channel("out.wav", acn, c.channels, c.out, frames);
        for (std::size_t k = 0; k < frames; ++k) {
            const Direction d = kDirections[k % kDirections.size()];
            ASSERT_NEAR(got[k], kLevel * Sn3d(static_cast<int>(acn), d), Tolerance(c))
                << "ACN " << acn << " at (" << d.azimuth << ", " << d.elevation << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, PlaneWaves,
                         ::testing::Values(Case{"First", 4, wave::kFloat32, wave::kFloat32},
                                           Case{"Second", 9, wave::kFloat32, wave::kFloat32},
                                           Case{"Third", 16, wave::kFloat32, wave::kFloat32},
                                           Case{"FirstFrom24To24", 4, wave::kInt24, wave::kInt24},
                                           Case{"ThirdFrom16To24", 16, wave::kInt16, wave::kInt24},
                                           Case{"SecondFrom32To16", 9, wave::kInt32, wave::kInt16}),
                         [](const auto& p) { return std::string(p.param.name); });

// What join refuses is said before anything is written, and OUT is left as it was.
TEST_F(Conventions, JoinRefusesSetsItCannotWrite) {
    WriteFumaWaves(wave::kFumaLetters, wave::kInt16, 10);
    // W at full scale: times sqrt 2 it is past a 16-bit file's range.
    WriteFile(dir / "loud.wav", MonoWave(std::vector<double>(10, 32767), wave::kInt16));
    struct Refusal {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::vector<Refusal> refusals = {
        {{"W.wav", "X.wav"}, 2, "2 inputs name no channel set"},
        {{"W.wav", "X.wav", "Y.wav", "Z.wav", "R.wav", "S.wav", "T.wav", "U.wav", "V.wav", "K.wav"},
         2,
         "  11  W X Y Z R S T U V P Q\n"},
        {{"W.wav", "X.wav", "Y.wav", "U.wav", "V.wav", "--ambix"},
         2,
         "5 inputs are the set W X Y U V, which has no AmbiX form"},
        {{"W.wav", "X.wav", "Y.wav", "--quad"}, 2, "--quad takes 4 inputs"},
        {{"loud.wav", "X.wav", "Y.wav", "Z.wav", "--ambix"},
         1,
         "out.wav: the gains would take samples up to 3.02 dB past the full scale of 16-bit "
         "integer output; nothing was written. Write float samples (--bits float), or "
         "lower the level (--gain -3.02, or lower)"},
        // A louder gain than the file can hold, on FuMa too.
        {{"W.wav", "X.wav", "Y.wav", "Z.wav", "--gain", "7"}, 1, "past the full scale"},
        {{"W.wav+gone.wav", "X.wav", "Y.wav", "Z.wav"},
         1,
         "W.wav+gone.wav: no file has this name, and as parts joined by '+' it names "
         "'gone.wav', which does not exist"},
        {{"W.wav+", "X.wav", "Y.wav", "Z.wav"}, 1, "it names an empty part"},
    };
    const Bytes previous = {'o', 'l', 'd'};
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.said);
        WriteFile(dir / "out.wav", previous);
        std::vector<std::string> args = {"join", "-o", "out.wav"};
        args.insert(args.end(), refusal.args.begin(), refusal.args.end());
        const Ran r = Ambimux(args);
        EXPECT_EQ(r.status, refusal.status);
        EXPECT_NE(r.err.find(refusal.said), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(dir / "out.wav"), previous);
    }
    // Either way out of the clipping works.
    for (const std::vector<std::string>& way : {std::vector<std::string>{"--bits", "float"},
                                                std::vector<std::string>{"--gain", "-3.02"}}) {
        std::vector<std::string> args = {"join",     "-q",    "-o",    "out.wav", "--ambix",
                                         "loud.wav", "X.wav", "Y.wav", "Z.wav"};
        args.insert(args.end(), way.begin(), way.end());
        const Ran r = Ambimux(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// Every gain refuses what it would take past an integer output's full scale, float inputs'
// overs too, whatever the gain: a normalising one, a level below unity or above it, a change
// of convention, in a join and in a conversion. The refusal offers the level in all that
// fits, which then writes the file with nothing clipped; the folder is left as it was.
TEST_F(Conventions, EveryGainRefusesWhatItWouldClipAndOffersTheLevelThatFits) {
    constexpr std::size_t kFrames = 4800;
    constexpr double kOver = 1.5;
    const std::vector<std::string> inputs = {"w.wav", "x.wav", "y.wav", "z.wav"};
    for (std::size_t c = 0; c < 4; ++c) {
        std::vector<double> v = Noise(kFrames, 0.1, static_cast<unsigned>(c + 1));
        if (c == 0) v[1000] = kOver;
        WriteFile(dir / inputs[c], MonoWave(v, wave::kFloat32));
    }
    std::vector<std::string> fuma = {"join", "-q", "--bits", "float", "-o", "four.amb"};
    fuma.insert(fuma.end(), inputs.begin(), inputs.end());
    ASSERT_EQ(Ambimux(fuma).status, 0);
    const struct {
        std::vector<std::string> job;
        // The level asked for in dB, whether normalised, and W's gain past it.
        double levelDb;
        bool normalised;
        double wGain;
    } rows[] = {
        {{"join", "--normalise"}, 0, true, 1},
        {{"join", "--gain", "-1"}, -1, false, 1},
        {{"join", "--gain", "1"}, 1, false, 1},
        {{"join", "--ambix"}, 0, false, std::sqrt(2.0)},
        {{"convert", "four.amb", "--to", "ambix", "--gain", "-2"}, -2, false, std::sqrt(2.0)},
    };
    for (const auto& row : rows) {
        const bool join = row.job.front() == "join";
        std::vector<std::string> line = row.job;
        line.insert(line.end(), {"-q", "--bits", "16", "-o", "out.wav"});
        if (join) line.insert(line.end(), inputs.begin(), inputs.end());
        SCOPED_TRACE(row.job.back());
        const DirSnapshot before = Snapshot(dir.path());
        const Ran refused = Ambimux(line);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(Changes(before, Snapshot(dir.path())), "");
        // The loudest sample against 16 bits' largest step: the figure rounded up, the level
        // that fits down.
        const double overDb =
            20 * std::log10(kOver * row.wGain * std::pow(10, row.levelDb / 20) * 32768 / 32767);
        char over[16];
        std::snprintf(over, sizeof over, "%.2f", std::ceil(overDb * 100) / 100);
        char fits[16];
        std::snprintf(fits, sizeof fits, "%.2f", std::floor((row.levelDb - overDb) * 100) / 100);
        EXPECT_EQ(
            refused.err,
            std::string("ambimux: out.wav: the gains would take samples up to ") + over +
                " dB past the full scale of 16-bit integer output; nothing was written. "
                "Write float samples (--bits float), or " +
                (row.normalised ? "give the level in place of --normalise" : "lower the level") +
                " (--gain " + fits + ", or lower)\n");
        // The level offered, in place of the one asked for.
        std::vector<std::string> offered = {row.job.front()};
        for (std::size_t k = 1; k < row.job.size(); ++k) {
            if (row.job[k] == "--normalise") continue;
            if (row.job[k] == "--gain") {
                ++k;
                continue;
            }
            offered.push_back(row.job[k]);
        }
        offered.insert(offered.end(), {"--gain", fits, "-q", "--bits", "16", "-o", "out.wav"});
        if (join) offered.insert(offered.end(), inputs.begin(), inputs.end());
        const Ran fitted = Ambimux(offered);
        EXPECT_EQ(fitted.status, 0) << fitted.err;
        EXPECT_EQ(fitted.err, "");
        fs::remove(dir / "out.wav");
    }
}

// --gain is one factor on every channel.
TEST_F(Conventions, GainIsLinkedAcrossTheChannels) {
    const auto names = WriteFumaWaves("WXYZRSTUV", wave::kFloat32, 20);
    std::vector<std::string> args = {"join", "-q", "-o", "out.amb", "--gain", "-6"};
    args.insert(args.end(), names.begin(), names.end());
    ASSERT_EQ(Ambimux(args).status, 0);
    const std::string_view set = "WXYZRSTUV";
    for (std::size_t c = 0; c < set.size(); ++c) {
        const auto got = Channel("out.amb", c, set.size(), wave::kFloat32, 20);
        for (std::size_t k = 0; k < 20; ++k)
            ASSERT_NEAR(got[k],
                        kLevel * std::pow(10.0, -6.0 / 20) *
                            FumaEncode(kDirections[k % kDirections.size()]).at(set[c]),
                        1e-6)
                << set[c] << " " << k;
    }
}

// A take split across files is one input: its parts joined give the bytes the whole gives.
// A name that is a file is that file, '+' and all.
TEST_F(Conventions, PartsJoinedByPlusAreOneInput) {
    const std::vector<std::vector<std::int16_t>> take = {Signal(30000, 1), Signal(30000, 2),
                                                         Signal(30000, 3), Signal(30000, 4)};
    const std::string letters = "WXYZ";
    std::vector<std::string> whole = {"join", "-q", "-o", "whole.amb"};
    std::vector<std::string> parts = {"join", "-q", "-o", "parts.amb"};
    for (std::size_t c = 0; c < 4; ++c) {
        const std::string t = "T1_" + std::string(1, letters[c]);
        WriteMonoWave(dir / (t + ".wav"), take[c]);
        const auto cut = static_cast<std::ptrdiff_t>(7000 * (c + 1) - 1);
        WriteMonoWave(dir / (t + "_1.wav"), {take[c].begin(), take[c].begin() + cut});
        WriteMonoWave(dir / (t + "_2.wav"), {take[c].begin() + cut, take[c].end()});
        whole.push_back(t + ".wav");
        parts.push_back(t + "_1.wav+" + t + "_2.wav");
    }
    // Z's whole take under a name with a '+' in it.
    fs::rename(dir / "T1_Z.wav", dir / "T1_Z+all.wav");
    whole.back() = "T1_Z+all.wav";
    ASSERT_EQ(Ambimux(whole).status, 0);
    const Ran r = Ambimux(parts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir / "parts.amb"), ReadFile(dir / "whole.amb"));

    // Parts of different formats are refused, naming the part.
    WriteFile(dir / "T1_W_2.wav", MonoWave(std::vector<double>(23001, 5), wave::kInt24));
    const Ran mixed = Ambimux(parts);
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.err.find("T1_W_2.wav: the W input continues with 24-bit integer samples, "
                             "unlike the part before it"),
              std::string::npos)
        << mixed.err;
}

// --- convert and split ------------------------------------------------------------------

// A multichannel file of `format` whose frame k holds `value(channel, direction)` for the
// wave from kDirections[k % their count], at kLevel.
template <class Value>
void WriteSet(const fs::path& path, std::size_t channels, SampleFormat format, bool bFormat,
              std::size_t frames, Value value) {
    std::vector<double> interleaved;
    for (std::size_t k = 0; k < frames; ++k)
        for (std::size_t c = 0; c < channels; ++c)
            interleaved.push_back(value(c, kDirections[k % kDirections.size()]) * kLevel *
                                  (format.encoding == wave::Encoding::Float
                                       ? 1.0
                                       : std::ldexp(1.0, format.bits - 1)));
    if (format.encoding == wave::Encoding::Integer)
        for (double& v : interleaved) v = std::nearbyint(v);
    const bool isFloat = format.encoding == wave::Encoding::Float;
    const wave::Guid& guid =
        bFormat ? (isFloat ? SUBTYPE_AMBISONIC_B_FORMAT_IEEE_FLOAT : SUBTYPE_AMBISONIC_B_FORMAT_PCM)
                : (isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM);
    WaveBuilder()
        .Fmt(ExtensibleFormat(static_cast<std::uint16_t>(channels), 48000, format.bits, guid))
        .Data(EncodeSamples(interleaved, format))
        .WriteTo(path);
}

class ConvertedPlaneWaves : public Conventions, public ::testing::WithParamInterface<Case> {};

// Both ways: FuMa becomes the SN3D harmonics in ACN order, AmbiX becomes the FuMa channels.
TEST_P(ConvertedPlaneWaves, ConvertBothWaysAgreesWithTheEquations) {
    const Case& c = GetParam();
    const std::size_t frames = 30;
    const std::string set(*wave::FumaSet(c.channels));
    const std::string bits = c.out.encoding == wave::Encoding::Float
                                 ? "--bits=float"
                                 : "--bits=" + std::to_string(c.out.bits);
    WriteSet(dir / "fuma.amb", c.channels, c.in, true, frames,
             [&](std::size_t ch, Direction d) { return FumaEncode(d).at(set[ch]); });
    WriteSet(dir / "ambix.wav", c.channels, c.in, false, frames,
             [](std::size_t ch, Direction d) { return Sn3d(static_cast<int>(ch), d); });

    Ran r = Ambimux({"convert", "fuma.amb", "-o", "a.wav", "--to", "ambix", bits, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Ambimux(
        {"convert", "ambix.wav", "--from", "ambix", "-o", "f.amb", "--to", "fuma", bits, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get16(ReadFile(dir / "f.amb"), 44),
              c.out.encoding == wave::Encoding::Float ? 3u : 1u);
    EXPECT_EQ(Get16(ReadFile(dir / "f.amb"), 48), 0x0721u);  // the B-format identifier
    EXPECT_EQ(Get16(ReadFile(dir / "a.wav"), 48), 0x0000u);  // the plain one
    for (std::size_t ch = 0; ch < c.channels; ++ch) {
        const auto ambix = Channel("a.wav", ch, c.channels, c.out, frames);
        const auto fuma = Channel("f.amb", ch, c.channels, c.out, frames);
        for (std::size_t k = 0; k < frames; ++k) {
            const Direction d = kDirections[k % kDirections.size()];
            ASSERT_NEAR(ambix[k], kLevel * Sn3d(static_cast<int>(ch), d), Tolerance(c))
                << "ACN " << ch << " frame " << k;
            ASSERT_NEAR(fuma[k], kLevel * FumaEncode(d).at(set[ch]), Tolerance(c))
                << set[ch] << " frame " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, ConvertedPlaneWaves,
                         ::testing::Values(Case{"First", 4, wave::kFloat32, wave::kFloat32},
                                           Case{"Second", 9, wave::kFloat32, wave::kFloat32},
                                           Case{"Third", 16, wave::kFloat32, wave::kFloat32},
                                           Case{"FirstIn24", 4, wave::kInt24, wave::kInt24},
                                           Case{"ThirdIn16", 16, wave::kInt16, wave::kInt16}),
                         [](const auto& p) { return std::string(p.param.name); });

// There and back: float within float's rounding, integers within one step without dither.
TEST_F(Conventions, RoundTripsGiveTheValuesBack) {
    for (const SampleFormat f : {wave::kFloat32, wave::kInt16, wave::kInt24}) {
        SCOPED_TRACE(f.bits);
        const std::size_t n = 16;
        const std::string set(*wave::FumaSet(n));
        WriteSet(dir / "in.amb", n, f, true, 100,
                 [&](std::size_t ch, Direction d) { return FumaEncode(d).at(set[ch]); });
        ASSERT_EQ(
            Ambimux({"convert", "in.amb", "-o", "a.wav", "--to", "ambix", "--no-dither", "-q"})
                .status,
            0);
        ASSERT_EQ(Ambimux({"convert", "a.wav", "--from", "ambix", "-o", "back.amb", "--to", "fuma",
                           "--no-dither", "-q"})
                      .status,
                  0);
        const double step =
            f.encoding == wave::Encoding::Float ? 1e-6 : std::ldexp(1.0, 1 - f.bits);
        for (std::size_t ch = 0; ch < n; ++ch) {
            const auto in = Channel("in.amb", ch, n, f, 100, kBuiltHeader);
            const auto back = Channel("back.amb", ch, n, f, 100);
            for (std::size_t k = 0; k < 100; ++k)
                ASSERT_LE(std::abs(back[k] - in[k]), step * 1.0000001) << set[ch] << " " << k;
        }
    }
}

TEST_F(Conventions, ConvertRefusesWhatItCannotKnowOrWrite) {
    WriteSet(dir / "plain.wav", 4, wave::kInt16, false, 10,
             [](std::size_t, Direction) { return 0.1; });
    WriteSet(dir / "b.amb", 4, wave::kInt16, true, 10, [](std::size_t, Direction) { return 0.1; });
    WriteSet(dir / "six.amb", 6, wave::kInt16, true, 10,
             [](std::size_t, Direction) { return 0.1; });
    // W at full scale: sqrt 2 of it is past a 16-bit file's range.
    WriteSet(dir / "loud.amb", 4, wave::kInt16, true, 10,
             [](std::size_t ch, Direction) { return ch == 0 ? 1.99 : 0.0; });
    const struct {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"plain.wav", "--to", "fuma"},
         2,
         "plain.wav: it is not marked B-format, and nothing in a wave file marks AmbiX: say "
         "which it is with --from ambix or --from fuma"},
        {{"b.amb", "--to", "fuma", "--from", "ambix"},
         2,
         "b.amb: it is marked B-format, which is FuMa, not AmbiX"},
        {{"b.amb", "--to", "fuma"}, 2, "b.amb: it is FuMa already"},
        {{"six.amb", "--to", "ambix"}, 1, "six.amb: it has 6 channels: only the full-sphere sets"},
        {{"loud.amb", "--to", "ambix"}, 1, "out.wav: the gains would take samples up to"},
    };
    const Bytes previous = {'o', 'l', 'd'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        WriteFile(dir / "out.wav", previous);
        std::vector<std::string> args = {"convert", "-o", "out.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran r = Ambimux(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(dir / "out.wav"), previous);
    }
    const Bytes before = ReadFile(dir / "b.amb");
    const Ran self = Ambimux({"convert", "b.amb", "-o", "./b.amb", "--to", "ambix"});
    EXPECT_EQ(self.status, 1);
    EXPECT_NE(self.err.find("writing it would destroy that input"), std::string::npos) << self.err;
    EXPECT_EQ(ReadFile(dir / "b.amb"), before);
}

// Split names the files by what it knows of the channels; joined again they give the
// bytes they came from, for every set.
TEST_F(Conventions, SplitFilesJoinBackToTheSameBytes) {
    for (const std::size_t n : {3u, 4u, 7u, 9u, 16u}) {
        SCOPED_TRACE(n);
        const std::string set(*wave::FumaSet(n));
        std::vector<std::string> names;
        for (std::size_t c = 0; c < n; ++c) {
            names.push_back("in" + std::to_string(c) + ".wav");
            WriteMonoWave(dir / names.back(), Signal(5000, static_cast<std::uint32_t>(c + 1)));
        }
        std::vector<std::string> join = {"join", "-q", "-o", "set.amb"};
        join.insert(join.end(), names.begin(), names.end());
        ASSERT_EQ(Ambimux(join).status, 0);
        const Ran r = Ambimux({"split", "set.amb", "-o", "part", "-q"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> again = {"join", "-q", "-o", "again.amb"};
        for (const char letter : set) {
            const std::string name = "part_" + std::string(1, letter) + ".wav";
            const Bytes mono = ReadFile(dir / name);
            EXPECT_EQ(Get16(mono, 20), 1u) << name;  // the plain PCM record
            EXPECT_EQ(Get16(mono, 22), 1u) << name;
            again.push_back(name);
        }
        ASSERT_EQ(Ambimux(again).status, 0);
        EXPECT_EQ(ReadFile(dir / "again.amb"), ReadFile(dir / "set.amb"));
    }
    // Not marked B-format: numbered, or by ACN with --from ambix.
    WriteSet(dir / "plain.wav", 4, wave::kFloat32, false, 10,
             [](std::size_t, Direction) { return 0.1; });
    ASSERT_EQ(Ambimux({"split", "plain.wav", "-o", "n", "-q"}).status, 0);
    ASSERT_EQ(Ambimux({"split", "plain.wav", "-o", "a", "--from", "ambix", "-q"}).status, 0);
    for (const char* name : {"n_1.wav", "n_4.wav", "a_ACN0.wav", "a_ACN3.wav"}) {
        const Bytes mono = ReadFile(dir / name);
        ASSERT_EQ(mono.size(), 12u + 8 + 18 + 12 + 8 + 40) << name;
        EXPECT_EQ(Get16(mono, 20), 3u) << name;  // IEEE float, no extra bytes
        EXPECT_EQ(Get32(mono, 16), 18u) << name;
    }
    // A file to write that is the input is refused before any is written, though it is
    // only the second: the input and the earlier first file are left as they were.
    fs::copy_file(dir / "plain.wav", dir / "take_2.wav");
    const Bytes previous = {'o', 'l', 'd'};
    WriteFile(dir / "take_1.wav", previous);
    const Ran self = Ambimux({"split", "take_2.wav", "-o", "take", "-q"});
    EXPECT_EQ(self.status, 1);
    EXPECT_EQ(self.err,
              "ambimux: take_2.wav: the output is also the input; writing it would "
              "destroy that input\n");
    EXPECT_EQ(ReadFile(dir / "take_2.wav"), ReadFile(dir / "plain.wav"));
    EXPECT_EQ(ReadFile(dir / "take_1.wav"), previous);
    EXPECT_FALSE(fs::exists(dir / "take_3.wav"));
}

}  // namespace

// A-format through the command: a simulated tetrahedral microphone's capsules written as
// files, joined and converted by the built binary, and compared with the encoding
// equations.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "bformat/Layout.h"
#include "support/CapsuleArray.h"
#include "support/CommandTest.h"
#include "support/DirSnapshot.h"
#include "support/PlaneWaves.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;

// 200 Hz at this rate is 240 frames a period. The --hpf 24000 refusal further down also depends on
// it, since 24000 is exactly half of 48000.
constexpr std::uint32_t kRate = 48000;
constexpr double kFrequency = 200;
constexpr double kLevel = 0.25;
// The simulated array's radius has to match the --radius 15 the tests pass, which is the same
// length in thousandths of this unit. Change one and the corrected cases need the other changed
// too.
constexpr double kRadius = 0.015;
// 0.1 s: whole periods of kFrequency after the first 960 frames, where the filters settle.
constexpr std::size_t kFrames = 4800;
// 960 frames are four periods, and the 3840 left after them are sixteen, so the measured stretch
// holds whole periods. A new frequency, rate or frame count has to keep both divisions exact.
constexpr std::size_t kSettle = 960;
constexpr double kSteps = 8388608;  // 24-bit full scale

// The capsule order the command assumes when no --capsules is given: the first input is taken as
// FLU, the last as BRU. Tests that leave that option out rely on the files being written in this
// order.
const std::array<const char*, 4> kUsual = {"FLU", "FRD", "BLD", "BRU"};

std::array<Vector, 4> At(const std::array<const char*, 4>& names) {
    return {CapsuleAt(names[0]), CapsuleAt(names[1]), CapsuleAt(names[2]), CapsuleAt(names[3])};
}

// The capsules' signals at kLevel as 24-bit steps.
std::array<std::vector<double>, 4> Steps(const std::array<Vector, 4>& at, Direction from) {
    // The samples are rounded here, before they are encoded, so a test that calls Steps again gets
    // the very integers that stand in the files. A sample of 1.0 becomes round(0.25 * 8388607) =
    // 2097152. The factor is kSteps - 1 because the largest positive 24-bit value is one below
    // 2^23.
    auto signals = CapsuleSignals(at, from, kFrequency, kRadius, kRate, kFrames);
    for (auto& s : signals)
        for (double& v : s) v = std::round(v * kLevel * (kSteps - 1));
    return signals;
}

class AFormatCommand : public CommandTest {
  protected:
    // One 24-bit mono file per capsule, named PREFIX_1.wav ... in their order, each of
    // kFrames unless `frames` says otherwise: a capsule whose recording stopped early.
    std::vector<std::string> WriteCapsules(const std::string& prefix, Direction from,
                                           const std::array<const char*, 4>& names = kUsual,
                                           std::array<std::size_t, 4> frames = {kFrames, kFrames,
                                                                                kFrames, kFrames}) {
        auto signals = Steps(At(names), from);
        std::vector<std::string> files;
        for (std::size_t c = 0; c < 4; ++c) {
            signals[c].resize(frames[c]);
            files.push_back(prefix + "_" + std::to_string(c + 1) + ".wav");
            WriteFile(dir.path() / files.back(), MonoWave(signals[c], wave::kInt24));
        }
        return files;
    }

    // The output's four channels as fractions of full scale.
    std::array<std::vector<double>, 4> Channels(const std::string& file) {
        const Bytes data = ChunkPayload(ReadFile(dir.path() / file), "data");
        std::array<std::vector<double>, 4> channels;
        for (std::size_t c = 0; c < 4; ++c) {
            // A frame is 4 channels of 3 bytes, 12 in all. Channel 2, for example, starts at byte
            // 6 and takes every twelfth byte from there; 4800 frames make 57600 bytes.
            channels[c] = DecodeSamples(data, c * 3, data.size() / 12, 12, wave::kInt24);
            for (double& v : channels[c]) v /= kSteps;
        }
        return channels;
    }

    // Each channel's part in phase with the wave at the centre, over whole periods from
    // `from`, of an output of `frames`.
    std::array<double, 4> InPhase(const std::string& file, std::size_t frames = kFrames,
                                  std::size_t from = kSettle) {
        const auto channels = Channels(file);
        std::array<double, 4> parts{};
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(channels[c].size(), frames);
            if (channels[c].size() < frames) return parts;
            parts[c] =
                Measure(channels[c].data() + from, frames - from, kFrequency, kRate, from).inPhase;
        }
        return parts;
    }
};

// The first list is taken by value and extended, so a caller's own list stays as it was and calls
// can be nested: command, then options, then files.
std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// From the front, the side, behind, above, below and between: FuMa unless --ambix, with
// the correction and without, each channel what the encoding equations give.
TEST_F(AFormatCommand, JoinsCapsulesIntoTheEncodingEquationsWaves) {
    const auto ambix = bformat::Converting(4, bformat::Convention::Ambix);
    ASSERT_TRUE(ambix.has_value());
    // The k printed on a failure is the place in this list, not in kDirections: k = 2 stands for
    // kDirections[3].
    const std::vector<Direction> directions = {kDirections[0], kDirections[1], kDirections[3],
                                               kDirections[4], kDirections[5], kDirections[7]};
    for (std::size_t k = 0; k < directions.size(); ++k) {
        const Direction d = directions[k];
        const auto files = WriteCapsules(std::string("t").append(std::to_string(k)), d);
        // Both loops reuse one direction's input files, which makes four joins for each of six
        // directions, 24 in all. They all write out.wav, so the status has to be asserted before
        // it is read, or the previous round's output would be measured.
        for (const bool ambixOut : {false, true}) {
            for (const bool corrected : {false, true}) {
                std::vector<std::string> args = {"join", "--from", "a-format",
                                                 "-q",   "-o",     "out.wav"};
                if (ambixOut) args.emplace_back("--ambix");
                if (corrected) args.insert(args.end(), {"--radius", "15"});
                const Ran ran = Ambimux(Args(args, files));
                ASSERT_EQ(ran.status, 0) << ran.err;
                // Said once, and only where it is so.
                EXPECT_EQ(ran.err.find("no --radius") != std::string::npos, !corrected) << ran.err;
                const auto parts = InPhase("out.wav");
                const auto fuma = FumaEncode(d);
                for (std::size_t c = 0; c < 4; ++c) {
                    // AmbiX is looked up by channel number and FuMa by letter, because their
                    // orders differ. Their levels differ too: FuMa carries W at 1/√2, so W is
                    // expected near 0.177 there and at 0.25 in AmbiX.
                    const double expected =
                        ambixOut ? Sn3d(static_cast<int>(c), d) : fuma.at(wave::kFumaLetters[c]);
                    EXPECT_NEAR(parts[c], kLevel * expected, 0.002)
                        << "channel " << c << " direction " << k << " ambix " << ambixOut
                        << " corrected " << corrected;
                }
                // AmbiX orders its channels W Y Z X and FuMa W X Y Z, so X is channel 3 or 1, Y is
                // 1 or 2, and Z is 2 or 3.
                const std::size_t x = ambixOut ? 3 : 1;
                const std::size_t y = ambixOut ? 1 : 2;
                const Vector found{parts[x], parts[y], parts[ambixOut ? 2 : 3]};
                // Dividing by the found vector's length removes the level, so this checks the
                // direction alone. Toward(d) is not divided by its own length and so has to be a
                // unit vector.
                const double cosine = Dot(found, Toward(d)) / std::sqrt(Dot(found, found));
                // The cosine falls as the angle grows, so a value above cos(1°), about 0.99985,
                // means the wave is found within one degree of where it came from.
                EXPECT_GT(cosine, std::cos(std::numbers::pi / 180)) << "direction " << k;
            }
        }
    }
}

// The other tetrahedron in another order, hung upside down, and one file of four channels
// converted: the same wave as the usual order joins.
TEST_F(AFormatCommand, AnyOrderOrMountingAndOneFileGiveTheSameWave) {
    const Direction d = kDirections[6];
    const std::array<const char*, 4> other = {"BRD", "FLD", "BLU", "FRU"};
    std::array<Vector, 4> inverted{};
    // The positions themselves are turned over to simulate the mounting, and --inverted below has
    // to undo it. WriteCapsules takes names alone, so the files are written here by hand.
    for (std::size_t c = 0; c < 4; ++c) inverted[c] = Inverted(CapsuleAt(other[c]));
    const auto signals = Steps(inverted, d);
    std::vector<std::string> files;
    std::vector<double> interleaved;
    for (std::size_t c = 0; c < 4; ++c) {
        files.push_back(std::string("c").append(std::to_string(c)).append(".wav"));
        WriteFile(dir.path() / files.back(), MonoWave(signals[c], wave::kInt24));
    }
    // Frame by frame, one sample of each capsule in turn, the order a four-channel wave file
    // needs. The same integers went into the mono files, so both routes start from equal samples.
    for (std::size_t i = 0; i < kFrames; ++i)
        for (std::size_t c = 0; c < 4; ++c) interleaved.push_back(signals[c][i]);
    WaveBuilder()
        .Fmt(PcmFormat(4, kRate, 24))
        .Data(EncodeSamples(interleaved, wave::kInt24))
        .WriteTo(dir.path() / "four.wav");

    // Both commands get the same options, so one file or four is the difference between them. The
    // lower-case brd shows that capsule names are taken in either case.
    const std::vector<std::string> how = {"--from",     "a-format", "--capsules", "brd,FLD,BLU,FRU",
                                          "--inverted", "--radius", "15",         "-q"};
    const Ran joined = Ambimux(Args(Args({"join", "-o", "joined.amb"}, how), files));
    ASSERT_EQ(joined.status, 0) << joined.err;
    const Ran converted =
        Ambimux(Args({"convert", "four.wav", "--to", "fuma", "-o", "converted.amb"}, how));
    ASSERT_EQ(converted.status, 0) << converted.err;
    const auto fuma = FumaEncode(d);
    for (const char* out : {"joined.amb", "converted.amb"}) {
        const auto parts = InPhase(out);
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(parts[c], kLevel * fuma.at(wave::kFumaLetters[c]), 0.002)
                << out << " channel " << c;
    }
    // The data has to match byte for byte, so any dither must come out the same in both runs. The
    // headers are not compared.
    EXPECT_EQ(ChunkPayload(ReadFile(dir.path() / "joined.amb"), "data"),
              ChunkPayload(ReadFile(dir.path() / "converted.amb"), "data"));
}

// One capsule's file finds the rest by their track numbers; a batch joins every take.
TEST_F(AFormatCommand, OneFileFindsItsTakeAndABatchJoinsACard) {
    // The two takes come from different directions, so a file picked from the wrong take would
    // change the output.
    const auto first = WriteCapsules("take1", kDirections[2]);
    const auto second = WriteCapsules("take2", kDirections[8]);
    const Ran named = Ambimux(Args({"join", "--from", "a-format", "-q", "-o", "named.amb"}, first));
    ASSERT_EQ(named.status, 0) << named.err;
    // The file given is take1_3.wav, so its partners lie both below and above it in number, with
    // take2's files in the same folder.
    const Ran found = Ambimux({"join", "--from", "a-format", first[2], "-o", "found.amb"});
    ASSERT_EQ(found.status, 0) << found.err;
    // Each file is said as the capsule it is taken for.
    EXPECT_NE(found.out.find("  FLU  take1_1.wav\n  FRD  take1_2.wav\n  BLD  take1_3.wav\n"
                             "  BRU  take1_4.wav\n"),
              std::string::npos)
        << found.out;
    EXPECT_EQ(ReadFile(dir.path() / "named.amb"), ReadFile(dir.path() / "found.amb"));

    fs::create_directory(dir.path() / "card");
    for (const auto& f : first) fs::rename(dir.path() / f, dir.path() / "card" / f);
    for (const auto& f : second) fs::rename(dir.path() / f, dir.path() / "card" / f);
    // The test makes no "out" folder; the command has to. Each output is named after its take, the
    // part of the file name before the track number.
    const Ran batch =
        Ambimux({"join", "--from", "a-format", "-q", "--batch", "card", "--out-dir", "out"});
    ASSERT_EQ(batch.status, 0) << batch.err << batch.out;
    EXPECT_EQ(ReadFile(dir.path() / "out" / "take1.amb"), ReadFile(dir.path() / "named.amb"));
    // take2 has no earlier join to compare with, so it is joined here from one file named with its
    // folder. The partners must be looked for in that folder.
    const Ran alone =
        Ambimux({"join", "--from", "a-format", "-q", "card/take2_1.wav", "-o", "take2.amb"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(ReadFile(dir.path() / "out" / "take2.amb"), ReadFile(dir.path() / "take2.amb"));
}

// A capsule whose recording stopped early: the output ends with it, every channel what the
// encoding equations give up to its last frame, and each longer capsule's file is told how
// much of it is left out, naming the short one, whichever input that is.
TEST_F(AFormatCommand, EndsWithTheShortestCapsule) {
    // Four periods of kFrequency fewer than the others.
    constexpr std::size_t kShort = kFrames - 960;
    const Direction d = kDirections[5];
    const auto fuma = FumaEncode(d);
    for (const std::size_t shortest : {std::size_t{0}, std::size_t{2}}) {
        std::array<std::size_t, 4> frames = {kFrames, kFrames - 240, kFrames, kFrames};
        frames[shortest] = kShort;
        const std::string prefix = std::string("s").append(std::to_string(shortest));
        const auto files = WriteCapsules(prefix, d, kUsual, frames);
        const Ran ran = Ambimux(
            Args({"join", "--from", "a-format", "--radius", "15", "-o", prefix + ".amb"}, files));
        ASSERT_EQ(ran.status, 0) << ran.err;
        // Over its last four periods, where a capsule padded with silence spoils them all.
        const auto parts = InPhase(prefix + ".amb", kShort, kShort - 960);
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(parts[c], kLevel * fuma.at(wave::kFumaLetters[c]), 0.002)
                << "channel " << c << " shortest " << shortest;
        for (std::size_t c = 0; c < 4; ++c) {
            if (c == shortest) continue;
            const std::size_t unused = frames[c] - kShort;
            const std::string said = files[c] + ": warning: the " + kUsual[c] + " input runs " +
                                     std::to_string(unused) + " samples (0:00:00.0" +
                                     std::to_string(unused * 1000 / kRate) +
                                     ") past the end of the shortest capsule, the " +
                                     kUsual[shortest] + " input in " + files[shortest] + ":";
            EXPECT_NE(ran.err.find(said), std::string::npos) << said << "\n" << ran.err;
        }
        EXPECT_EQ(ran.err.find(files[shortest] + ": warning"), std::string::npos) << ran.err;
        EXPECT_EQ(ran.err.find("than W"), std::string::npos) << ran.err;
    }
}

// Capsules' files are checked by their numbers, and files named as B-format's channels are
// not decoded as capsules; --as-given decodes them as given. Nothing is written when refused.
struct CapsuleNames {
    const char* name;
    std::vector<std::string> given;
    std::vector<std::string> said;
};

class CapsulesByName : public AFormatCommand, public ::testing::WithParamInterface<CapsuleNames> {
  protected:
    void SetUp() override {
        WriteCapsules("take", kDirections[2]);
        fs::copy_file(dir.path() / "take_2.wav", dir.path() / "take_2_2.wav");
        const auto signals = Steps(At(kUsual), kDirections[5]);
        for (std::size_t c = 0; c < 4; ++c) {
            WriteFile(dir.path() / ("s_Tr" + std::to_string(c + 1) + ".wav"),
                      MonoWave(signals[c], wave::kInt24));
            WriteFile(dir.path() / (std::string("b_") + "WXYZ"[c] + ".wav"),
                      MonoWave(signals[c], wave::kInt24));
        }
    }
};

TEST_P(CapsulesByName, AreRefusedWhereTheirNamesSayOtherwise) {
    const DirSnapshot before = Snapshot(dir.path());
    const Ran ran =
        Ambimux(Args({"join", "--from", "a-format", "-o", "out.amb"}, GetParam().given));
    EXPECT_EQ(ran.status, 1) << ran.err;
    for (const std::string& s : GetParam().said)
        EXPECT_NE(ran.err.find("ambimux: " + s + "\n"), std::string::npos) << ran.err;
    EXPECT_EQ(Changes(before, Snapshot(dir.path())), "");
    const Ran given = Ambimux(Args(
        {"join", "--from", "a-format", "--as-given", "-q", "-o", "out.amb"}, GetParam().given));
    EXPECT_EQ(given.status, 0) << given.err;
}

constexpr const char* kByNumbers =
    "nothing was written. Give the capsules in the order of their numbers, or join them in the "
    "places given with --as-given where the numbers are wrong";
constexpr const char* kNotCapsules =
    "nothing was written. Join B-format channels without --from a-format, or capsules so named "
    "with --as-given";

INSTANTIATE_TEST_SUITE_P(
    Names, CapsulesByName,
    ::testing::Values(
        CapsuleNames{"NumbersSwapped",
                     {"take_2.wav", "take_1.wav", "take_3.wav", "take_4.wav"},
                     {"take_2.wav is capsule 2 by its number but was given as capsule 1, the "
                      "FLU input",
                      "take_1.wav is capsule 1 by its number but was given as capsule 2, the "
                      "FRD input",
                      kByNumbers}},
        CapsuleNames{"TracksSwapped",
                     {"s_Tr1.wav", "s_Tr2.wav", "s_Tr4.wav", "s_Tr3.wav"},
                     {"s_Tr4.wav is capsule 4 by its number but was given as capsule 3, the BLD "
                      "input",
                      kByNumbers}},
        CapsuleNames{"APartMisnumbered",
                     {"take_1.wav+take_2_2.wav", "take_2.wav", "take_3.wav", "take_4.wav"},
                     {"take_2_2.wav is capsule 2 by its number but was given as capsule 1, the "
                      "FLU input"}},
        CapsuleNames{
            "BFormatChannels",
            {"b_W.wav", "b_X.wav", "b_Y.wav", "b_Z.wav"},
            {"b_W.wav is W by its name: a channel of B-format, not a capsule",
             "b_Z.wav is Z by its name: a channel of B-format, not a capsule", kNotCapsules}},
        CapsuleNames{
            "BFormatFoundByOne",
            {"b_X.wav"},
            {"b_X.wav is X by its name: a channel of B-format, not a capsule", kNotCapsules}}),
    [](const auto& p) { return std::string(p.param.name); });

// A measured matrix, used as written: each output channel is its row times the inputs. The
// byte-order mark an editor may put before it is passed over.
TEST_F(AFormatCommand, AMatrixFileIsUsedAsWritten) {
    const auto files = WriteCapsules("m", kDirections[7]);
    const std::string matrix =
        "# rows W X Y Z\n0.5 0 0 0\n0 0 0.25 0\n0, 0, 0, -0.5\n0 0.25 0 0.25\n";
    WriteFile(dir.path() / "cal.txt", TextBytes(matrix));
    WriteFile(dir.path() / "marked.txt", TextBytes("\xEF\xBB\xBF" + matrix));
    const auto join = [&](const std::string& cal, const std::string& out) {
        return Ambimux(
            Args({"join", "--from", "a-format", "--matrix", cal, "--no-dither", "-q", "-o", out},
                 files));
    };
    const Ran ran = join("cal.txt", "m.amb");
    ASSERT_EQ(ran.status, 0) << ran.err;
    const Ran marked = join("marked.txt", "marked.amb");
    ASSERT_EQ(marked.status, 0) << marked.err;
    EXPECT_EQ(ReadFile(dir.path() / "marked.amb"), ReadFile(dir.path() / "m.amb"));
    const auto out = Channels("m.amb");
    const auto in = Steps(At(kUsual), kDirections[7]);
    for (std::size_t i = 0; i < kFrames; i += 97) {
        const std::array<double, 4> expected = {0.5 * in[0][i], 0.25 * in[2][i], -0.5 * in[3][i],
                                                0.25 * (in[1][i] + in[3][i])};
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(out[c][i] * kSteps, expected[c], 0.5) << c << ' ' << i;
    }
}

// A matrix from a pipe is read as it is written, however late its writer comes; while none
// has, a stop signal ends the command as it ends a job, with nothing written.
TEST_F(AFormatCommand, AMatrixFifoIsWaitedOnOnlyUntilAStop) {
    const auto files = WriteCapsules("p", kDirections[4]);
    const std::string matrix = "0.5 0 0 0\n0 0 0.25 0\n0 0 0 -0.5\n0 0.25 0 0.25\n";
    WriteFile(dir.path() / "cal.txt", TextBytes(matrix));
    const fs::path fifo = dir.path() / "cal.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto join = [&](const std::string& cal, const std::string& out) {
        return AmbimuxLine(
            Args({"join", "--from", "a-format", "--matrix", cal, "--no-dither", "-q", "-o", out},
                 files));
    };
    RunOptions here;
    here.cwd = dir.path();
    for (const int signo : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signo);
        const DirSnapshot before = Snapshot(dir.path());
        Child child(join("cal.fifo", "out.amb"), here);
        ASSERT_TRUE(child.WaitUntilOpen(fifo, std::chrono::seconds(60)));
        child.Signal(signo);
        const Ran ran = child.Wait(std::chrono::seconds(60));
        EXPECT_EQ(ran.status, 128 + signo) << ran.err;
        EXPECT_NE(ran.err.find("ambimux: cal.fifo: interrupted; nothing was written\n"),
                  std::string::npos)
            << ran.err;
        EXPECT_EQ(Changes(before, Snapshot(dir.path())), "");
    }
    const Ran fromFile = Ambimux(Args({"join", "--from", "a-format", "--matrix", "cal.txt",
                                       "--no-dither", "-q", "-o", "file.amb"},
                                      files));
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    Child child(join("cal.fifo", "fifo.amb"), here);
    ASSERT_TRUE(child.WaitUntilOpen(fifo, std::chrono::seconds(60)));
    // Its reader holds it open already: opening it to write does not wait.
    std::ofstream(fifo, std::ios::binary) << matrix;
    const Ran ran = child.Wait(std::chrono::seconds(60));
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ReadFile(dir.path() / "fifo.amb"), ReadFile(dir.path() / "file.amb"));
}

// Each refusal says what is wrong, with its status, and leaves the folder as it was.
TEST_F(AFormatCommand, RefusalsSayWhatIsWrongAndWriteNothing) {
    const auto files = WriteCapsules("r", kDirections[0]);
    WriteFile(dir.path() / "bad.txt", TextBytes("1 0 0 0\n0 1 0 0\n0 0 1\n0 0 0 1\n"));
    WriteFile(dir.path() / "zero.txt", TextBytes("0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n"));
    // Y's row is X's again: nothing from the left or right is left in the output.
    WriteFile(dir.path() / "rank3.txt",
              TextBytes("0.35 0.35 0.35 0.35\n0.87 0.87 -0.87 -0.87\n0.87 0.87 -0.87 -0.87\n"
                        "0.87 -0.87 -0.87 0.87\n"));
    // Saved as "Unicode" text: UTF-16, little-endian, with its mark.
    Bytes utf16 = {0xFF, 0xFE};
    for (const char c : std::string("1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"))
        utf16.insert(utf16.end(), {static_cast<std::uint8_t>(c), 0});
    WriteFile(dir.path() / "utf16.txt", utf16);
    WriteFile(dir.path() / "large.txt", TextBytes(std::string(64 * 1024 + 1, ' ')));
    fs::create_directory(dir.path() / "folder");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"--from", "a-format", "--matrix", "bad.txt"},
         1,
         "bad.txt: line 3: it holds 3 numbers; each row holds four"},
        {{"--from", "a-format", "--capsules", "FLU,FRD,BLD,BRD"}, 2, "BRD is of the other"},
        {{"--from", "a-format", "--capsules", "FLU,FRD"}, 2, "name four capsules"},
        {{"--from", "a-format", "--hpf", "24000"}, 1, "below half the inputs' rate of 48000"},
        {{"--from", "a-format", "--matrix", "zero.txt"},
         1,
         "zero.txt: every number in it is 0: it would decode the capsules to silence"},
        {{"--from", "a-format", "--matrix", "rank3.txt"},
         1,
         "rank3.txt: its rows are not independent (they span 3 of the four dimensions)"},
        {{"--from", "a-format", "--matrix", "utf16.txt"}, 1, "utf16.txt: it is written in UTF-16"},
        {{"--from", "a-format", "--matrix", "large.txt"}, 1, "large.txt: it is larger than 64 KiB"},
        {{"--from", "a-format", "--matrix", "none.txt"},
         1,
         "none.txt: cannot read it: No such file or directory"},
        {{"--from", "a-format", "--matrix", "folder"}, 1, "folder: cannot read it: Is a directory"},
        {{"--from", "a-format", "--radius", "0"},
         2,
         "--radius 0: the capsules' distance from the centre must be from 1 to 100 mm"},
        {{"--from", "a-format", "--radius", "1e-160"}, 2, "--radius 1e-160: the capsules'"},
        {{"--from", "a-format", "--radius", "0.5"}, 2, "--radius 0.5: the capsules'"},
        {{"--from", "a-format", "--radius", "100.5"}, 2, "--radius 100.5: the capsules'"},
        {{"--from", "a-format", "--radius", "-15"}, 2, "--radius -15: the capsules'"},
        {{"--radius", "15"}, 2, "are for --from a-format"},
        {{"--from", "a-format", "--matrix", "bad.txt", "--capsules", "FLU,FRD,BLD,BRU"},
         2,
         "--capsules cannot be used with it"},
        {{"--from", "a-format", "--normalise"}, 2, "--normalise cannot be used"},
        {{"--from", "a-format", "--quad"}, 2, "not quad"},
        // Four capsules at a quarter of full scale sum past it, 18 dB up.
        {{"--from", "a-format", "--gain", "18", "--bits", "24"}, 1, "past the full scale"},
    };
    const DirSnapshot before = Snapshot(dir.path());
    for (const Case& c : cases) {
        const Ran ran = Ambimux(Args(Args({"join", "-o", "out.amb"}, c.args), files));
        EXPECT_EQ(ran.status, c.status) << c.said << ": " << ran.err;
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
        EXPECT_EQ(Changes(before, Snapshot(dir.path())), "") << c.said;
        // What is said of the missing radius never stands before the refusal.
        const std::size_t note = ran.err.find("no --radius");
        if (note != std::string::npos) {
            EXPECT_GT(note, ran.err.find(c.said)) << ran.err;
        }
    }
    const Ran three =
        Ambimux({"join", "--from", "a-format", files[0], files[1], files[2], "-o", "out.amb"});
    EXPECT_EQ(three.status, 2);
    const std::size_t refusal = three.err.find("takes 4 inputs, one for each capsule, not 3");
    EXPECT_NE(refusal, std::string::npos) << three.err;
    const std::size_t note = three.err.find("no --radius");
    EXPECT_NE(note, std::string::npos) << three.err;
    EXPECT_GT(note, refusal) << three.err;
}

}  // namespace

// FuMa and AmbiX through the commands: plane waves from known directions written as files,
// joined, converted and split by the built binary, and compared with the encoding
// equations.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bformat/Layout.h"
#include "support/PlaneWaves.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;
using wave::SampleFormat;

constexpr double kLevel = 0.5;
constexpr std::size_t kHeader = 80;  // extensible fmt, fact, data: what a plain output has

class Conventions : public ::testing::Test {
  protected:
    TempDir dir;

    Ran Ambimux(const std::vector<std::string>& args) {
        RunOptions options;
        options.cwd = dir.path();
        return RunProgram(CommandLine(AMBIMUX_BINARY, args), options);
    }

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
                                SampleFormat format, std::size_t frames) {
        const std::vector<double> v =
            DecodeSamples(ReadFile(dir / file), kHeader + c * format.Bytes(), frames,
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
    std::vector<std::string> args = WriteFumaWaves(*bformat::FumaSet(c.channels), c.in, frames);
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
    WriteFumaWaves(bformat::kFumaLetters, wave::kInt16, 10);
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

}  // namespace

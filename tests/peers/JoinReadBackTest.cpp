// What `ambimux join` writes in each output format, read back by the audio tools people
// will open it with: the right channels, rate, length and sample format, and the very
// samples we wrote. A peer that is not installed skips its test, saying which.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/WaveBuilder.h"

using namespace testwave;

namespace {

constexpr std::size_t kFrames = 9600;

// One join and what the tools should report of its output. SetUp indexes inputs from 0 to 3, so a
// case needs four formats, in channel order.
struct Output {
    const char* name;
    std::vector<wave::SampleFormat> inputs;
    const char* bits;  // --bits, or none for the inputs' widest
    // The expected result, which is not passed to the command; it sets the data size and bit width
    // the tests look for.
    wave::SampleFormat samples;
    // Has to begin with "pcm_", since the FFmpeg test steps over four characters to get the raw
    // format's name.
    const char* ffmpegCodec;
    const char* sndfileFormat;
};

// Without --bits the inputs decide: 16 and 24 bits give 24, and those with a 32-bit float give a
// 32-bit float. A 32-bit integer beside a 32-bit float gives a 64-bit float, as a 32-bit float has
// too few significant bits for such integers.
const Output kOutputs[] = {
    {"Int16",
     {wave::kInt24, wave::kInt24, wave::kInt24, wave::kInt24},
     "16",
     wave::kInt16,
     "pcm_s16le",
     "pcm (Ambisonic B)"},
    {"Int24",
     {wave::kInt24, wave::kInt16, wave::kInt24, wave::kInt24},
     nullptr,
     wave::kInt24,
     "pcm_s24le",
     "pcm (Ambisonic B)"},
    {"Int32",
     {wave::kFloat32, wave::kFloat32, wave::kFloat32, wave::kFloat32},
     "32",
     wave::kInt32,
     "pcm_s32le",
     "pcm (Ambisonic B)"},
    {"Float32",
     {wave::kInt16, wave::kInt24, wave::kFloat32, wave::kInt16},
     nullptr,
     wave::kFloat32,
     "pcm_f32le",
     "IEEE float (Ambisonic B)"},
    {"Float64",
     {wave::kInt32, wave::kFloat32, wave::kInt16, wave::kInt16},
     nullptr,
     wave::kFloat64,
     "pcm_f64le",
     "IEEE float (Ambisonic B)"},
};

class JoinReadBack : public testing::TestWithParam<Output> {
  protected:
    // Samples that are whole 16-bit steps in every format, which SoX (working in 32-bit
    // integers) and the others carry through unchanged.
    void SetUp() override {
        std::vector<std::string> args = {AMBIMUX_BINARY, "join"};
        for (std::size_t c = 0; c < 4; ++c) {
            const wave::SampleFormat f = GetParam().inputs[c];
            // Scales a 16-bit value to the same level in the input's format. For 24 bits the step
            // is 2^8, so 100 becomes 25600; as a float it becomes 100 / 32768.
            const double step =
                f.encoding == wave::Encoding::Float ? 1.0 / 32768 : std::ldexp(1.0, f.bits - 16);
            std::vector<double> values;
            for (const std::int16_t s : Signal(kFrames, static_cast<std::uint32_t>(c + 1)))
                values.push_back(s * step);
            const std::string path = (dir_ / ("in" + std::to_string(c) + ".wav")).string();
            WriteFile(path, MonoWave(values, f));
            args.push_back(path);
        }
        path_ = (dir_ / "out.amb").string();
        args.insert(args.end(), {"-q", "-o", path_});
        if (GetParam().bits != nullptr) args.insert(args.end(), {"--bits", GetParam().bits});
        const Ran ran = RunProgram(args);
        // A fatal failure in SetUp keeps the test body from running, so the tools are not run on
        // an output the join failed to write.
        ASSERT_EQ(ran.status, 0) << ran.err;
        const Bytes file = ReadFile(path_);
        // The expected bytes are the output's own, so these tests show that the tools read what
        // the file holds, not that the join converted the signal correctly.
        data_.assign(file.begin() + 80, file.end());
        // Int24 gives 9600 * 4 * 3 = 115200 bytes. A header of another length, or a chunk after
        // the samples, would fail here.
        ASSERT_EQ(data_.size(), kFrames * 4 * GetParam().samples.Bytes());
    }
    void Need(const char* program) {
        if (!OnPath(program)) GTEST_SKIP() << program << " is not installed";
    }

    TempDir dir_;
    std::string path_;
    Bytes data_;
};

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST_P(JoinReadBack, Sox) {
    Need("sox");
    EXPECT_EQ(RunProgram({"sox", "--i", "-c", path_}).out, "4\n");
    EXPECT_EQ(RunProgram({"sox", "--i", "-r", path_}).out, "48000\n");
    EXPECT_EQ(RunProgram({"sox", "--i", "-s", path_}).out, std::to_string(kFrames) + "\n");
    EXPECT_EQ(RunProgram({"sox", "--i", "-b", path_}).out,
              std::to_string(GetParam().samples.bits) + "\n");
    // No encoding is asked for, so SoX keeps that of the file and its output can be compared byte
    // for byte.
    const Ran raw = RunProgram({"sox", path_, "-t", "raw", "-"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(AsBytes(raw.out), data_);
}

TEST_P(JoinReadBack, Ffprobe) {
    Need("ffprobe");
    Need("ffmpeg");
    const Ran probe = RunProgram({"ffprobe", "-v", "error", "-show_entries",
                                  "stream=codec_name,channels,sample_rate,duration_ts", "-of",
                                  "default=nw=1", path_});
    EXPECT_EQ(probe.status, 0) << probe.err;
    // The fields come in ffprobe's own order, with sample_rate before channels, not in the order
    // requested above. The duration counts in units of one sample period, so it equals the frame
    // count.
    EXPECT_EQ(probe.out,
              std::string("codec_name=") + GetParam().ffmpegCodec +
                  "\nsample_rate=48000\nchannels=4\nduration_ts=" + std::to_string(kFrames) + "\n");
    // The raw format is the codec's name without its "pcm_".
    const Ran raw =
        RunProgram({"ffmpeg", "-v", "error", "-i", path_, "-f", GetParam().ffmpegCodec + 4, "-"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(AsBytes(raw.out), data_);
}

TEST_P(JoinReadBack, SndfileInfo) {
    Need("sndfile-info");
    const Ran info = RunProgram({"sndfile-info", path_});
    EXPECT_EQ(info.status, 0);
    // The labels are matched with sndfile-info's exact column spacing, and the line end keeps 4
    // from matching a longer number.
    EXPECT_NE(info.out.find("Channels    : 4\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Frames      : " + std::to_string(kFrames) + "\n"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find(std::string("format : ") + GetParam().sndfileFormat + "\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("Bit Width     : " + std::to_string(GetParam().samples.bits)),
              std::string::npos)
        << info.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, JoinReadBack, testing::ValuesIn(kOutputs),
                         [](const testing::TestParamInfo<Output>& p) {
                             // GoogleTest builds the test's name from this, so each case needs a
                             // distinct name of letters, digits or underscores, as in
                             // Formats/JoinReadBack.Sox/Int16.
                             return std::string(p.param.name);
                         });

}  // namespace

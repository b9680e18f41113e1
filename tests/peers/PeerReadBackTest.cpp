// Files we write, read back by the audio tools people will open them with. A peer that is
// not installed skips its test, saying which; `make test` installs them all.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/WaveBuilder.h"
#include "wave/DrelWaveFile.h"

using namespace testwave;

namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Written {
    const char* name;
    std::int8_t kind;
    std::uint32_t rate;
    const char* fileName;
};

constexpr std::uint32_t kFrames = 12345;

// Writes the file the conversion would: four channels, in the blocks it writes.
Bytes WriteFourChannels(const std::string& path, const Written& w) {
    const Bytes samples = SampleBytes(Signal(4 * kFrames, w.rate));
    WAVEFORMATEXTENSIBLE record{};
    wave::BuildFormat(record, w.rate, w.kind);
    DrelWaveFile f;
    EXPECT_EQ(f.Open(path.c_str(), &record, DrelWaveFile::kModeWrite), S_OK);
    for (std::size_t at = 0; at < samples.size(); at += 32768) {
        const auto n =
            static_cast<std::uint32_t>(std::min<std::size_t>(32768, samples.size() - at));
        std::uint32_t written = 0;
        EXPECT_EQ(f.Write(n, samples.data() + at, &written), S_OK);
    }
    EXPECT_EQ(f.Close(), S_OK) << f.LastError();
    return samples;
}

class PeerReadBack : public testing::TestWithParam<Written> {
  protected:
    void SetUp() override {
        path_ = (dir_ / GetParam().fileName).string();
        samples_ = WriteFourChannels(path_, GetParam());
    }
    void Need(const char* program) {
        if (!OnPath(program)) GTEST_SKIP() << program << " is not installed";
    }

    TempDir dir_;
    std::string path_;
    Bytes samples_;
};

TEST_P(PeerReadBack, Sox) {
    Need("sox");
    EXPECT_EQ(RunProgram({"sox", "--i", "-c", path_}).out, "4\n");
    EXPECT_EQ(RunProgram({"sox", "--i", "-r", path_}).out, std::to_string(GetParam().rate) + "\n");
    // A fact value of 0 is not taken as a length of 0.
    EXPECT_EQ(RunProgram({"sox", "--i", "-s", path_}).out, std::to_string(kFrames) + "\n");
    const Ran raw = RunProgram({"sox", path_, "-t", "raw", "-"});
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(AsBytes(raw.out), samples_);
}

TEST_P(PeerReadBack, Ffprobe) {
    Need("ffprobe");
    Need("ffmpeg");
    const Ran probe = RunProgram({"ffprobe", "-v", "error", "-show_entries",
                                  "stream=codec_name,channels,sample_rate,duration_ts", "-of",
                                  "default=nw=1", path_});
    EXPECT_EQ(probe.status, 0);
    EXPECT_EQ(probe.out, "codec_name=pcm_s16le\nsample_rate=" + std::to_string(GetParam().rate) +
                             "\nchannels=4\nduration_ts=" + std::to_string(kFrames) + "\n");
    const Ran raw = RunProgram({"ffmpeg", "-v", "error", "-i", path_, "-f", "s16le", "-"});
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(AsBytes(raw.out), samples_);
}

TEST_P(PeerReadBack, SndfileInfo) {
    Need("sndfile-info");
    Need("sndfile-convert");
    const Ran info = RunProgram({"sndfile-info", path_});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("Channels    : 4\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Sample Rate : " + std::to_string(GetParam().rate) + "\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("Frames      : " + std::to_string(kFrames) + "\n"), std::string::npos)
        << info.out;
    // The only peer that tells the two sub-formats apart.
    const bool named = info.out.find("format : pcm (Ambisonic B)") != std::string::npos;
    EXPECT_EQ(named, GetParam().kind == wave::kFormatBFormat) << info.out;
    const auto raw = (dir_ / "samples.raw").string();
    EXPECT_EQ(RunProgram({"sndfile-convert", "-pcm16", path_, raw}).status, 0);
    EXPECT_EQ(ReadFile(raw), samples_);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PeerReadBack,
    testing::Values(Written{"BFormat", wave::kFormatBFormat, 48000, "take one \xC3\xBC.amb"},
                    Written{"Quad", wave::kFormatQuad, 44100, "take one quad.wav"}),
    [](const testing::TestParamInfo<Written>& p) { return std::string(p.param.name); });

}  // namespace

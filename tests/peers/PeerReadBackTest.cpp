// Files we write, read back by the audio tools people will open them with. A peer that is
// not installed skips its test, saying which; `make test` installs them all.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/WaveBuilder.h"
#include "wave/DrelWaveFile.h"

using namespace testwave;

namespace {

struct Output {
    int status = -1;
    std::string text;
};

// Runs a program without a shell, so that names with spaces need no quoting; returns its
// exit status and standard output.
Output RunPeer(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Output out;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.text.append(buf, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        out.status = WEXITSTATUS(status);
    return out;
}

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
    EXPECT_EQ(RunPeer({"sox", "--i", "-c", path_}).text, "4\n");
    EXPECT_EQ(RunPeer({"sox", "--i", "-r", path_}).text, std::to_string(GetParam().rate) + "\n");
    // A fact value of 0 is not taken as a length of 0.
    EXPECT_EQ(RunPeer({"sox", "--i", "-s", path_}).text, std::to_string(kFrames) + "\n");
    const Output raw = RunPeer({"sox", path_, "-t", "raw", "-"});
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(AsBytes(raw.text), samples_);
}

TEST_P(PeerReadBack, Ffprobe) {
    Need("ffprobe");
    Need("ffmpeg");
    const Output probe = RunPeer({"ffprobe", "-v", "error", "-show_entries",
                                  "stream=codec_name,channels,sample_rate,duration_ts", "-of",
                                  "default=nw=1", path_});
    EXPECT_EQ(probe.status, 0);
    EXPECT_EQ(probe.text, "codec_name=pcm_s16le\nsample_rate=" + std::to_string(GetParam().rate) +
                              "\nchannels=4\nduration_ts=" + std::to_string(kFrames) + "\n");
    const Output raw = RunPeer({"ffmpeg", "-v", "error", "-i", path_, "-f", "s16le", "-"});
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(AsBytes(raw.text), samples_);
}

TEST_P(PeerReadBack, SndfileInfo) {
    Need("sndfile-info");
    Need("sndfile-convert");
    const Output info = RunPeer({"sndfile-info", path_});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.text.find("Channels    : 4\n"), std::string::npos) << info.text;
    EXPECT_NE(info.text.find("Sample Rate : " + std::to_string(GetParam().rate) + "\n"),
              std::string::npos)
        << info.text;
    EXPECT_NE(info.text.find("Frames      : " + std::to_string(kFrames) + "\n"), std::string::npos)
        << info.text;
    // The only peer that tells the two sub-formats apart.
    const bool named = info.text.find("format : pcm (Ambisonic B)") != std::string::npos;
    EXPECT_EQ(named, GetParam().kind == wave::kFormatBFormat) << info.text;
    const auto raw = (dir_ / "samples.raw").string();
    EXPECT_EQ(RunPeer({"sndfile-convert", "-pcm16", path_, raw}).status, 0);
    EXPECT_EQ(ReadFile(raw), samples_);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PeerReadBack,
    testing::Values(Written{"BFormat", wave::kFormatBFormat, 48000, "take one \xC3\xBC.amb"},
                    Written{"Quad", wave::kFormatQuad, 44100, "take one quad.wav"}),
    [](const testing::TestParamInfo<Written>& p) { return std::string(p.param.name); });

}  // namespace

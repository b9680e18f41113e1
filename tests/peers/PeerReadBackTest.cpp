// Files we write, read back by the audio tools people will open them with: the right
// channels, rate, length and sample format, and the very samples we wrote. Each file is
// written either by the wave writer, as the conversion writes it (RF64 through the
// writer's threshold for tests), or by `ambimux join` from inputs built here. A peer that
// is not installed skips its test, saying which; `make test` installs them all.

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "meta/Bext.h"
#include "meta/Ixml.h"
#include "support/CommandTest.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"
#include "wave/DrelWaveFile.h"

using namespace testwave;

namespace {

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

constexpr std::uint32_t kFrames = 12345;

struct Written {
    const char* name;
    // Joined by the command from mono inputs of these formats (with --bits when given);
    // none: written by the wave writer.
    std::vector<wave::SampleFormat> joinedFrom;
    const char* bits;
    wave::SampleFormat samples;
    wave::Marking marking;
    std::uint32_t rate;
    const char* fileName;
    bool rf64;
    // How the peers name the samples: FFmpeg's raw format, sndfile-convert's option.
    const char* raw;
    const char* sndfileOption;
    // A recorder's bext and iXML carried as a join carries them.
    bool metadata = false;
};

// Sample values every peer carries through unchanged: SoX works in 32-bit integers, so a
// float sample is one of 2^16 steps of full scale.
Bytes SamplesOf(const Written& w) {
    const std::vector<std::int16_t> signal = Signal(std::size_t{4} * kFrames, w.rate);
    if (w.samples == wave::kInt16) return SampleBytes(signal);
    Bytes b;
    for (const std::int16_t s : signal) {
        if (w.samples == wave::kFloat32) {
            Put32(b, std::bit_cast<std::uint32_t>(static_cast<float>(s) / 32768.0f));
            continue;
        }
        // 24 bits: the signal in the upper two bytes, a low byte of its own.
        b.push_back(static_cast<std::uint8_t>(s * 7));
        Put16(b, static_cast<std::uint16_t>(s));
    }
    return b;
}

// A recorder's chunks as an output carries them, from a coding history and a track list
// of the lengths recorders write, odd among them.
std::vector<DrelWaveFile::ExtraChunk> Carried(const Written& w) {
    const std::vector<std::string> names = {"W", "X", "Y", "Z"};
    const Bytes bext = BextPayload(172800000, "field recorder", "A=PCM,F=48000,W=24,M=mono\r\n");
    const std::string line = meta::HistoryLine(w.rate, w.samples.bits, 4, "0.1.0");
    const std::string ixml = *meta::RewriteTracks(IxmlDocument({"Tr1"}), names);
    return {{mmioFOURCC('b', 'e', 'x', 't'), meta::Bext::Parse(bext)->WithHistoryLine(line)},
            {mmioFOURCC('i', 'X', 'M', 'L'), Bytes(ixml.begin(), ixml.end())}};
}

// Writes the file the conversion would: four channels, in the blocks it writes.
Bytes WriteFourChannels(const std::string& path, const Written& w) {
    Bytes samples = SamplesOf(w);
    const WAVEFORMATEXTENSIBLE record = wave::OutputFormat(w.rate, 4, w.samples, w.marking);
    DrelWaveFile f;
    if (w.rf64) f.SetRf64Threshold(0);
    if (w.metadata) f.SetExtraChunks(Carried(w));
    EXPECT_EQ(f.Open(path.c_str(), &record, DrelWaveFile::kModeWrite, samples.size()), S_OK);
    for (std::size_t at = 0; at < samples.size(); at += 32768) {
        const auto n =
            static_cast<std::uint32_t>(std::min<std::size_t>(32768, samples.size() - at));
        std::uint32_t written = 0;
        EXPECT_EQ(f.Write(n, samples.data() + at, &written), S_OK);
    }
    EXPECT_EQ(f.Close(), S_OK) << f.LastError();
    return samples;
}

// Joins mono inputs of the case's formats into `path`, each input a signal of whole 16-bit
// steps in its own format, which SoX (working in 32-bit integers) and the others carry
// through unchanged. The samples are the output's own, after its 80-byte header.
Bytes JoinFourChannels(const TempDir& dir, const std::string& path, const Written& w) {
    std::vector<std::string> args = {"join"};
    for (std::size_t c = 0; c < 4; ++c) {
        const wave::SampleFormat f = w.joinedFrom[c];
        const double step =
            f.encoding == wave::Encoding::Float ? 1.0 / 32768 : std::ldexp(1.0, f.bits - 16);
        std::vector<double> values;
        for (const std::int16_t s : Signal(kFrames, static_cast<std::uint32_t>(c + 1)))
            values.push_back(s * step);
        const std::string input = (dir / ("in" + std::to_string(c) + ".wav")).string();
        WriteFile(input, MonoWave(values, f));
        args.push_back(input);
    }
    args.insert(args.end(), {"-q", "-o", path});
    if (w.bits != nullptr) args.insert(args.end(), {"--bits", w.bits});
    const Ran ran = RunProgram(AmbimuxLine(args));
    EXPECT_EQ(ran.status, 0) << ran.err;
    const Bytes file = ReadFile(path);
    EXPECT_EQ(file.size(), 80 + std::size_t{kFrames} * 4 * w.samples.Bytes());
    return Bytes(file.begin() + std::min<std::ptrdiff_t>(80, std::ssize(file)), file.end());
}

class PeerReadBack : public testing::TestWithParam<Written> {
  protected:
    void SetUp() override {
        path_ = (dir_ / GetParam().fileName).string();
        samples_ = GetParam().joinedFrom.empty() ? WriteFourChannels(path_, GetParam())
                                                 : JoinFourChannels(dir_, path_, GetParam());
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
    EXPECT_EQ(RunProgram({"sox", "--i", "-b", path_}).out,
              std::to_string(GetParam().samples.bits) + "\n");
    const Ran raw = RunProgram({"sox", path_, "-t", "raw", "-"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(AsBytes(raw.out), samples_);
}

TEST_P(PeerReadBack, Ffprobe) {
    Need("ffprobe");
    Need("ffmpeg");
    const Ran probe = RunProgram({"ffprobe", "-v", "error", "-show_entries",
                                  "stream=codec_name,channels,sample_rate,duration_ts", "-of",
                                  "default=nw=1", path_});
    EXPECT_EQ(probe.status, 0) << probe.err;
    EXPECT_EQ(probe.out, std::string("codec_name=pcm_") + GetParam().raw +
                             "\nsample_rate=" + std::to_string(GetParam().rate) +
                             "\nchannels=4\nduration_ts=" + std::to_string(kFrames) + "\n");
    const Ran raw = RunProgram({"ffmpeg", "-v", "error", "-i", path_, "-f", GetParam().raw, "-"});
    EXPECT_EQ(raw.status, 0) << raw.err;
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
    EXPECT_NE(info.out.find("Bit Width     : " + std::to_string(GetParam().samples.bits)),
              std::string::npos)
        << info.out;
    // The only peer that tells the sub-formats apart.
    const bool isFloat = GetParam().samples.encoding == wave::Encoding::Float;
    const std::string format =
        std::string("format : ") + (isFloat ? "IEEE float" : "pcm") +
        (GetParam().marking == wave::Marking::BFormat ? " (Ambisonic B)\n" : "\n");
    EXPECT_NE(info.out.find(format), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("RF64\n") != std::string::npos, GetParam().rf64) << info.out;
    const auto raw = (dir_ / "samples.raw").string();
    EXPECT_EQ(RunProgram({"sndfile-convert", GetParam().sndfileOption, path_, raw}).status, 0);
    EXPECT_EQ(ReadFile(raw), samples_);
}

using wave::kFloat32, wave::kFloat64, wave::kInt16, wave::kInt24, wave::kInt32;
constexpr auto kBFormat = wave::Marking::BFormat;
constexpr auto kQuad = wave::Marking::Quad;

INSTANTIATE_TEST_SUITE_P(
    Files, PeerReadBack,
    testing::Values(Written{"BFormat",
                            {},
                            nullptr,
                            kInt16,
                            kBFormat,
                            48000,
                            "take one \xC3\xBC.amb",
                            false,
                            "s16le",
                            "-pcm16"},
                    Written{"Quad",
                            {},
                            nullptr,
                            kInt16,
                            kQuad,
                            44100,
                            "take one quad.wav",
                            false,
                            "s16le",
                            "-pcm16"},
                    Written{"BFormatFloat",
                            {},
                            nullptr,
                            kFloat32,
                            kBFormat,
                            48000,
                            "float.amb",
                            false,
                            "f32le",
                            "-float32"},
                    Written{"Rf64BFormat24",
                            {},
                            nullptr,
                            kInt24,
                            kBFormat,
                            96000,
                            "long take.amb",
                            true,
                            "s24le",
                            "-pcm24"},
                    Written{"Rf64BFormatFloat",
                            {},
                            nullptr,
                            kFloat32,
                            kBFormat,
                            48000,
                            "long float take.amb",
                            true,
                            "f32le",
                            "-float32"},
                    Written{"Rf64QuadFloat",
                            {},
                            nullptr,
                            kFloat32,
                            kQuad,
                            44100,
                            "long quad.wav",
                            true,
                            "f32le",
                            "-float32"},
                    // Each output format of a join, from inputs that are not all of it.
                    Written{"JoinedInt16",
                            {kInt24, kInt24, kInt24, kInt24},
                            "16",
                            kInt16,
                            kBFormat,
                            48000,
                            "out.amb",
                            false,
                            "s16le",
                            "-pcm16"},
                    Written{"JoinedInt24",
                            {kInt24, kInt16, kInt24, kInt24},
                            nullptr,
                            kInt24,
                            kBFormat,
                            48000,
                            "out.amb",
                            false,
                            "s24le",
                            "-pcm24"},
                    Written{"JoinedInt32",
                            {kFloat32, kFloat32, kFloat32, kFloat32},
                            "32",
                            kInt32,
                            kBFormat,
                            48000,
                            "out.amb",
                            false,
                            "s32le",
                            "-pcm32"},
                    Written{"JoinedFloat32",
                            {kInt16, kInt24, kFloat32, kInt16},
                            nullptr,
                            kFloat32,
                            kBFormat,
                            48000,
                            "out.amb",
                            false,
                            "f32le",
                            "-float32"},
                    Written{"JoinedFloat64",
                            {kInt32, kFloat32, kInt16, kInt16},
                            nullptr,
                            kFloat64,
                            kBFormat,
                            48000,
                            "out.amb",
                            false,
                            "f64le",
                            "-float64"},
                    // A recorder's chunks, whose lengths decide whether a pad byte follows.
                    Written{"BFormatWithMetadata",
                            {},
                            nullptr,
                            kInt24,
                            kBFormat,
                            48000,
                            "scene.amb",
                            false,
                            "s24le",
                            "-pcm24",
                            true},
                    Written{"Rf64BFormatWithMetadata",
                            {},
                            nullptr,
                            kInt24,
                            kBFormat,
                            48000,
                            "long scene.amb",
                            true,
                            "s24le",
                            "-pcm24",
                            true},
                    Written{"Rf64BFormatFloatWithMetadata",
                            {},
                            nullptr,
                            kFloat32,
                            kBFormat,
                            44100,
                            "long float scene.amb",
                            true,
                            "f32le",
                            "-float32",
                            true}),
    [](const testing::TestParamInfo<Written>& p) { return std::string(p.param.name); });

}  // namespace

// `ambimux check` on files built here: plane waves encoded from the equations, marked or
// not, in the convention they claim or another; what it prints, its JSON, its picture, its
// refusals, and W's loudness against FFmpeg's meter.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandTest.h"
#include "support/DirSnapshot.h"
#include "support/PlaneWaves.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;

constexpr std::uint32_t kRate = 48000;
constexpr double kDeg = std::numbers::pi / 180;

enum class Weights { Fuma, Sn3d };

// The first-order frames of `s` from `d`, interleaved: FuMa's W X Y Z or AmbiX's W Y Z X in
// SN3D, each sample as a 32-bit float holds it.
std::vector<double> Encoded(const std::vector<double>& s, Direction d, Weights w) {
    const auto fuma = FumaEncode(d);
    std::array<double, 4> gains{};
    for (int c = 0; c < 4; ++c)
        gains[static_cast<std::size_t>(c)] = w == Weights::Fuma ? fuma.at("WXYZ"[c]) : Sn3d(c, d);
    std::vector<double> frames;
    for (const double v : s)
        for (const double g : gains) frames.push_back(static_cast<float>(v * g));
    return frames;
}

// Four channels of 32-bit float frames, marked B-format or plain.
void WriteFrames(const std::filesystem::path& path, const std::vector<double>& frames,
                 bool markedBFormat) {
    WaveBuilder()
        .Fmt(ExtensibleFormat(4, kRate, 32,
                              markedBFormat ? SUBTYPE_AMBISONIC_B_FORMAT_IEEE_FLOAT
                                            : KSDATAFORMAT_SUBTYPE_IEEE_FLOAT))
        .Data(EncodeSamples(frames, wave::kFloat32))
        .WriteTo(path);
}

// A first-order file carrying `s` from `d`.
void WriteWave(const std::filesystem::path& path, const std::vector<double>& s, Direction d,
               Weights w, bool markedBFormat) {
    WriteFrames(path, Encoded(s, d, w), markedBFormat);
}

// Each line of `text` that holds `part`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

// A level in dBFS to a tenth, from a sum of squares or a peak worked out here.
std::string Dbfs(double power) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 10 * std::log10(power));
    return text;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

using Check = CommandTest;

// How each file was read is said, with what its levels show; where the two disagree,
// what to try; and the direction of the wave.
TEST_F(Check, SaysHowItReadEachFileAndWhereTheSoundIs) {
    const std::vector<double> s = Noise(kRate, 0.1, 1);
    const Direction d{60 * kDeg, 20 * kDeg};
    struct Case {
        const char* file;
        Weights weights;
        bool marked;
        std::vector<std::string> options;
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {"fuma.wav",
         Weights::Fuma,
         true,
         {},
         {"read as:      FuMa, as the file is marked (B-format)",
          "levels:       FuMa (X, Y and Z against W: 2.00",
          "azimuth   60.0°, elevation  20.0°, diffuseness 0.00", "W     peak", "Z     peak"}},
        {"ambix.wav",
         Weights::Sn3d,
         false,
         {},
         {"read as:      SN3D (AmbiX), as its levels show", "ACN3  peak",
          "azimuth   60.0°, elevation  20.0°"}},
        // AmbiX under a FuMa mark: read as marked, the levels say otherwise.
        {"wrong.amb",
         Weights::Sn3d,
         true,
         {},
         {"read as:      FuMa, as the file is marked (B-format)",
          "mismatch:     the levels show SN3D (AmbiX), not the FuMa it is read as: look "
          "again with --from ambix"}},
        {"given.wav",
         Weights::Sn3d,
         false,
         {"--from", "ambix"},
         {"read as:      SN3D (AmbiX), as given (--from)", "azimuth   60.0°"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteWave(dir / c.file, s, d, c.weights, c.marked);
        std::vector<std::string> args = {"check", c.file};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Ran r = Ambimux(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const std::string& part : c.said) EXPECT_TRUE(Has(r.out, part)) << r.out;
    }
    WriteWave(dir / "silent.wav", std::vector<double>(kRate / 2), d, Weights::Fuma, false);
    const Ran r = Ambimux({"check", "silent.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* part :
         {"levels:       unclear (too little signal in W, X, Y and Z)",
          "peak   -inf dBFS, RMS   -inf dBFS, silent", "direction:    too little signal to tell",
          "loudness:     too quiet to measure"})
        EXPECT_TRUE(Has(r.out, part)) << r.out;
}

// One JSON object per file, each a document a JSON reader takes, with the figures in their
// fields; a name that needs escaping is escaped, and what has no value is null.
TEST_F(Check, JsonIsOneObjectPerFile) {
    if (!OnPath("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::string odd = "a \"quoted\" \\ name\t.wav";
    WriteWave(dir / odd, Noise(kRate, 0.1, 2), {-120 * kDeg, -30 * kDeg}, Weights::Fuma, true);
    WriteWave(dir / "silent.wav", std::vector<double>(kRate / 2), {0, 0}, Weights::Sn3d, false);
    const Ran r = Ambimux({"check", "--json", "-q", "--segment", "0.25", odd, "silent.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    WriteFile(dir / "out.json", Bytes(r.out.begin(), r.out.end()));
    // The fields as a reader finds them, one line per file.
    const std::string script =
        "import json\n"
        "for line in open('out.json'):\n"
        "    o = json.loads(line)\n"
        "    d = o['direction']\n"
        "    print(o['file'], '|', [c['name'] for c in o['channels']], o['convention_marked'],\n"
        "          o['convention_levels'], d['azimuth_deg'], d['elevation_deg'],\n"
        "          len(o['segments']), o['segments'][1]['start_s'],\n"
        "          o['loudness_lufs'] is None, o['channels'][0]['peak_dbfs'] is None)\n";
    RunOptions in;
    in.cwd = dir.path();
    const Ran read = RunProgram({"python3", "-c", script}, in);
    ASSERT_EQ(read.status, 0) << read.err << r.out;
    EXPECT_EQ(read.out,
              odd +
                  " | ['W', 'X', 'Y', 'Z'] fuma fuma -120.0 -30.0 4 0.25 False False\n"
                  "silent.wav | ['ACN0', 'ACN1', 'ACN2', 'ACN3'] unclear unclear None None 2 "
                  "0.25 True True\n");
}

// The picture is a PNG of the drawing's size; it is for one file, and a picture that
// cannot be written is said and leaves nothing behind.
TEST_F(Check, DrawsOnePicture) {
    WriteWave(dir / "take.amb", Noise(kRate / 2, 0.1, 3), {0.4, 0.2}, Weights::Fuma, true);
    Ran r = Ambimux({"check", "-q", "take.amb", "--png", "take.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes png = ReadFile(dir / "take.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // IHDR's width and height, big-endian.
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
               std::uint32_t{png[at + 2]} << 8 | png[at + 3];
    };
    EXPECT_EQ(be32(16), 920u);
    EXPECT_EQ(be32(20), 880u);

    r = Ambimux({"check", "take.amb", "take.amb", "--png", "two.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Has(r.err, "--png: draws one file: give one FILE with it")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "two.png"));

    r = Ambimux({"check", "-q", "take.amb", "--png", "nowhere/take.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err,
                    "ambimux: nowhere/take.png: No such file or directory; the picture "
                    "was not written"))
        << r.err;
}

// A picture whose name leads to the file it checks, however spelled, would replace the
// recording with a PNG: it is refused before anything is read, and the folder stays as it
// was. What stands at a name no file may take is said as for any output.
TEST_F(Check, NeverDrawsOverTheFileItChecks) {
    std::filesystem::create_directory(dir / "sub");
    WriteWave(dir / "sub/take.amb", Noise(kRate / 4, 0.1, 5), {0.3, 0}, Weights::Fuma, true);
    std::filesystem::create_symlink("sub/take.amb", dir / "link.png");
    std::filesystem::create_hard_link(dir / "sub/take.amb", dir / "hard.png");
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    const std::string whole = (dir / "sub/take.amb").string();
    struct Case {
        std::string picture;
        std::string said;
    };
    const Case cases[] = {
        {"sub/take.amb", "sub/take.amb: it is sub/take.amb, the file being checked"},
        {"./sub//take.amb", "./sub//take.amb: it is sub/take.amb, the file being checked"},
        {whole, whole + ": it is sub/take.amb, the file being checked"},
        {"sub/../sub/take.amb", "sub/../sub/take.amb: it is sub/take.amb"},
        {"link.png",
         "link.png: it is sub/take.amb, the file being checked: the picture would "
         "replace that recording; give --png another name"},
        {"hard.png", "hard.png: it is sub/take.amb"},
        {"pipe.png", "pipe.png: it is a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const DirSnapshot before = Snapshot(dir.path());
        const DirSnapshot inSub = Snapshot(dir / "sub");
        const Ran r = Ambimux({"check", "-q", "sub/take.amb", "--png", c.picture});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(Has(r.err, "ambimux: " + c.said)) << r.err;
        EXPECT_EQ(Snapshot(dir.path()), before);
        EXPECT_EQ(Snapshot(dir / "sub"), inSub);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
    }
}

// A file that cannot be looked at is said and the others are still checked.
TEST_F(Check, RefusesWhatIsNoSetAndGoesOn) {
    WriteWave(dir / "take.amb", Noise(kRate / 4, 0.1, 4), {0, 0}, Weights::Fuma, true);
    WriteFile(
        dir / "stereo.wav",
        WaveBuilder().Fmt(PcmFormat(2, kRate, 16)).Data(std::vector<std::int16_t>(200, 7)).Build());
    // Six channels: the mixed-order set W X Y Z U V, which has no AmbiX form.
    WriteFile(
        dir / "six.wav",
        WaveBuilder().Fmt(PcmFormat(6, kRate, 16)).Data(std::vector<std::int16_t>(600, 7)).Build());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {{"gone.wav", "take.amb"}, 1, "ambimux: gone.wav: "},
             {{"stereo.wav", "take.amb"},
              1,
              "ambimux: stereo.wav: it has 2 channels, which no B-format set has\n"},
             {{"--from", "ambix", "six.wav"},
              1,
              "ambimux: six.wav: it has 6 channels: only the full-sphere sets of 4, 9 or 16 "
              "channels have an AmbiX form\n"},
             {{"--segment", "0", "take.amb"}, 2, "--segment"},
         }) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> args = {"check", "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran r = Ambimux(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(Has(r.err, c.said)) << r.err;
        // The good file after a bad one is still checked; after a usage error nothing is.
        EXPECT_EQ(Has(r.out, "take.amb:"), c.status == 1 && c.args.back() == "take.amb") << r.out;
    }
}

// A NaN or an infinity in a recording is counted and left out: every segment after it still
// finds the wave, and the levels are those of the finite samples.
TEST_F(Check, LeavesOutSamplesThatAreNotFinite) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const std::vector<double> s = Noise(2 * kRate, 0.1, 7);
    const Direction d{60 * kDeg, 20 * kDeg};
    std::vector<double> frames = Encoded(s, d, Weights::Fuma);
    // W's frame 1000, X's 30000 and Y's 60000: in the first and second segments.
    const std::size_t bad[] = {1000 * 4, 30000 * 4 + 1, 60000 * 4 + 2};
    frames[bad[0]] = std::numeric_limits<double>::quiet_NaN();
    frames[bad[1]] = kInf;
    frames[bad[2]] = -kInf;
    WriteFrames(dir / "take.amb", frames, true);

    const Ran r = Ambimux({"check", "-q", "--segment", "0.5", "take.amb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Has(r.out, "inf")) << r.out;
    const auto segments = LinesWith(r.out, " s   ");
    ASSERT_EQ(segments.size(), 4u) << r.out;
    for (const std::string& line : segments)
        EXPECT_TRUE(Has(line, "azimuth   60.0°, elevation  20.0°, diffuseness 0.00")) << r.out;
    EXPECT_TRUE(Has(r.out, "direction:    azimuth   60.0°, elevation  20.0°")) << r.out;
    EXPECT_EQ(LinesWith(r.out, "1 sample not finite, left out").size(), 3u) << r.out;
    // Each channel's peak and RMS over its finite samples.
    for (std::size_t c = 0; c < 4; ++c) {
        double peak = 0, squares = 0;
        std::size_t counted = 0;
        for (std::size_t i = c; i < frames.size(); i += 4) {
            if (!std::isfinite(frames[i])) continue;
            peak = std::max(peak, std::abs(frames[i]));
            squares += frames[i] * frames[i];
            ++counted;
        }
        const std::string name(1, "WXYZ"[c]);
        char line[96];
        std::snprintf(line, sizeof line, "%-5s peak %6s dBFS, RMS %6s dBFS", name.c_str(),
                      Dbfs(peak * peak).c_str(),
                      Dbfs(squares / static_cast<double>(counted)).c_str());
        EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
    }
    const Ran json = Ambimux({"check", "-q", "--json", "take.amb"});
    ASSERT_EQ(json.status, 0) << json.err;
    std::size_t counted = 0;
    for (std::size_t at = 0; (at = json.out.find("\"not_finite\":1}", at)) != std::string::npos;
         ++at)
        ++counted;
    EXPECT_EQ(counted, 3u) << json.out;
}

// A DC offset on a quiet take is not sound: the band's filters settle before they are
// counted, so their answer to the offset's first step shows neither N3D's levels nor a
// direction of its own.
TEST_F(Check, DcOffsetIsNotTheField) {
    const Direction d{-100 * kDeg, 30 * kDeg};
    std::vector<double> frames = Encoded(Noise(kRate, 0.002, 8), d, Weights::Sn3d);
    for (double& v : frames) v = static_cast<float>(v + 0.01);
    WriteFrames(dir / "quiet.wav", frames, false);
    const Ran r = Ambimux({"check", "-q", "--segment", "0.25", "quiet.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "read as:      SN3D (AmbiX), as its levels show")) << r.out;
    EXPECT_FALSE(Has(r.out, "mismatch")) << r.out;
    const auto segments = LinesWith(r.out, " s   ");
    ASSERT_EQ(segments.size(), 4u) << r.out;
    for (const std::string& line : segments)
        EXPECT_TRUE(Has(line, "azimuth -100.0°, elevation  30.0°")) << r.out;
}

// W's integrated loudness is FFmpeg's ebur128 filter's on the pressure: AmbiX's W as it
// is, FuMa's raised by 3 dB.
TEST_F(Check, LoudnessIsFfmpegsOfThePressure) {
    if (!OnPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    // Two seconds of noise whose level steps, so that the gates have work to do.
    std::vector<double> s = Noise(2 * kRate, 0.05, 5);
    for (std::size_t i = kRate; i < s.size(); ++i) s[i] *= 0.2;
    WriteFile(dir / "w.wav", MonoWave(s, wave::kFloat32));
    RunOptions in;
    in.cwd = dir.path();
    const Ran peer = RunProgram(
        {"ffmpeg", "-nostats", "-hide_banner", "-i", "w.wav", "-af", "ebur128", "-f", "null", "-"},
        in);
    ASSERT_EQ(peer.status, 0) << peer.err;
    std::smatch m;
    // The summary's figure, after the running ones.
    const std::size_t at = peer.err.rfind("Summary:");
    ASSERT_NE(at, std::string::npos) << peer.err;
    const std::string summary = peer.err.substr(at);
    ASSERT_TRUE(std::regex_search(summary, m, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)"))) << peer.err;
    const double expected = std::stod(m[1]);
    for (const Weights w : {Weights::Fuma, Weights::Sn3d}) {
        WriteWave(dir / "take.wav", s, {1, 0.5}, w, w == Weights::Fuma);
        const Ran r = Ambimux({"check", "-q", "--json", "take.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"("loudness_lufs":(-?[0-9.]+))")))
            << r.out;
        // FFmpeg prints a tenth of a LU.
        EXPECT_NEAR(std::stod(m[1]), expected, 0.06) << r.out;
    }
}

}  // namespace

// The `ambimux` command through its built binary, on inputs each test builds.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/ScriptedPrompter.h"
#include "support/CommandTest.h"
#include "support/DirSnapshot.h"
#include "support/Process.h"
#include "support/QtEnvironment.h"
#include "support/WaveBuilder.h"
#include "ui/Main.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;

using Samples = std::vector<std::int16_t>;
using Four = std::array<Samples, 4>;

// The order W, X, Y, Z is the contract. The same index picks the samples in Four, the position on
// the command line and the place in an output frame, and the command tells its inputs apart by
// position, not by name.
const std::array<std::string, 4> kInputNames = {"w.wav", "x.wav", "y.wav", "z.wav"};
// What stands at OUT before a job that must leave it alone.
const Bytes kPrevious = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};

// The second argument differs from channel to channel, so that an output with two channels swapped
// does not match the expected samples.
Four Signals(std::size_t count) {
    return {Signal(count, 1), Signal(count, 2), Signal(count, 3), Signal(count, 4)};
}

// The files lie in the fixture's directory and the command is given bare names, so messages can be
// compared word for word without a path in them. A test calls WriteInputs first, then replaces or
// breaks single files, then runs Join or Peak.
class Cli : public CommandTest {
  protected:
    // Writes over whatever stands at the four names, so a test that needs one odd input replaces
    // it after this call. The channels may differ in length; nothing here pads or cuts them.
    void WriteInputs(const Four& samples) {
        for (std::size_t c = 0; c < 4; ++c) WriteMonoWave(dir / kInputNames[c], samples[c]);
    }

    Ran Peak() {
        std::vector<std::string> args = {"peak"};
        args.insert(args.end(), kInputNames.begin(), kInputNames.end());
        return Ambimux(args);
    }

    // The four inputs come first and `extra` after them, so `extra` has to bring the -o and its
    // name. A test that needs another order, other files or a '--' calls Ambimux itself.
    Ran Join(const std::vector<std::string>& extra, RunOptions options = {}) {
        std::vector<std::string> args = {"join"};
        args.insert(args.end(), kInputNames.begin(), kInputNames.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return Ambimux(args, std::move(options));
    }
};

// Registered while statics are initialised, before the tests run, so no main of our own is needed.
// GoogleTest takes ownership of the object, so it must not be deleted here. The pointer serves no
// other purpose, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The file the window writes for the same inputs and choice: the names chosen through its
// dialogs, the sub-format clicked, and for normalising its peak measurement run first with
// cbNormalise checked, then btnConvert clicked.
Bytes WindowOutput(const TempDir& dir, bool quad, bool normalise) {
    // The order of these three matters: the prompter has to be in place before the form's buttons
    // open dialogs, and as locals go in reverse order, the form is destroyed while the prompter
    // still stands.
    vcl::ScriptedPrompter prompter;
    const vcl::UsePrompter answering(prompter);
    TForm1 form;
    TButton* const load[] = {form.btnLoadW, form.btnLoadX, form.btnLoadY, form.btnLoadZ};
    for (std::size_t c = 0; c < 4; ++c) {
        // The answer is laid down before the click, because the click is what asks for it. load[]
        // and kInputNames share their order, so each button gets its own channel's file.
        prompter.Choose((dir / kInputNames[c]).string());
        load[c]->Click();
    }
    const fs::path output = dir / "window.amb";
    // Built from `dir`, since the form runs inside the test's own process and not as a command
    // started in that directory.
    prompter.Choose(output.string());
    form.Button1->Click();
    // Item 0 is the quad layout and item 1 is B-format. This is the window's counterpart of
    // --quad, and swapping the two would compare different headers.
    form.rgSubFormat->Item(quad ? 0 : 1)->click();
    if (normalise) {
        // Both are hidden in the window; a test may still press and check them.
        form.btnNormalise->Click();
        while (form.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Checked only once the wait above has seen the peak job end, so that the gain is known
        // when the conversion starts.
        form.cbNormalise->SetChecked(true);
    }
    // The click starts a job that may still be running when it returns. The loop after it pumps
    // events until Busy() is false, sleeping between them, and the output must not be read before
    // that.
    form.btnConvert->Click();
    while (form.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // What the window says of a clipped sample is its own; here only a clip may be said.
    for (const auto& m : prompter.Messages()) EXPECT_EQ(m.caption, "Warning") << m.text;
    // Taken into memory before the file is removed, so that the directory is left as the caller
    // had it and holds no window.amb.
    Bytes bytes = ReadFile(output);
    fs::remove(output);
    return bytes;
}

// --- join: the bytes ----------------------------------------------------------------------

struct Kind {
    // Changes the header alone: the mask and the sub-format GUID. The samples are expected in the
    // same order and with the same values either way.
    bool quad;
    bool normalise;
};

class JoinBytes : public Cli, public ::testing::WithParamInterface<Kind> {};

// Two separate yardsticks. The window's file shows that both front ends agree, and the layout
// worked out below shows that they agree on the right bytes, which a slip common to both would
// otherwise hide.
TEST_P(JoinBytes, AreTheWindowsAndFollowTheLayout) {
    const Kind kind = GetParam();
    // Quiet enough that normalising has a gain of 5 to apply; one -32768 (which the peak
    // ignores) shows the gain clipped rather than wrapped.
    Four in = Signals(48000);
    // Division cuts toward zero, so no sample is beyond 6553 either way, and 6553 * 5 = 32765
    // still fits in 16 bits. The sample planted next is therefore the only one that the gain can
    // clip.
    for (auto& channel : in)
        for (auto& s : channel) s = static_cast<std::int16_t>(s / 5);
    // Set after the division, so that it keeps its full size. Times 5 it is -163840, held at
    // -32768: the "1 sample" of the warning. Without the gain it passes as it is and nothing is
    // said.
    in[1][100] = -32768;
    WriteInputs(in);

    std::vector<std::string> args = {"-o", "out.amb"};
    if (kind.quad) args.push_back("--quad");
    if (kind.normalise) args.push_back("--normalise");
    const Ran ran = Join(args);
    ASSERT_EQ(ran.status, 0) << ran.err;
    // Nothing is clipped without a word.
    EXPECT_EQ(ran.err, kind.normalise ? "ambimux: out.amb: warning: 1 sample past the output's "
                                        "full scale was clipped\n"
                                      : "");
    // 48000 frames at 48000 Hz make the one second shown.
    EXPECT_EQ(ran.out, std::string("out.amb: 48000 frames, 0:00:01.000, ") +
                           (kind.quad ? "quad: front left, front right, back left, back right"
                                      : "W X Y Z, FuMa first order") +
                           ", 16-bit integer\n");

    const Bytes out = ReadFile(dir / "out.amb");
    // `out` was read before this runs, and the window writes to a name of its own, so the two
    // outputs cannot mix.
    EXPECT_EQ(out, WindowOutput(dir, kind.quad, kind.normalise));

    // The header is 80 bytes: 12 for RIFF and WAVE, 48 for the fmt chunk, 12 for fact and 8 for
    // the data chunk's own header. The data is 48000 frames * 4 channels * 2 bytes = 384000. This
    // is an ASSERT because the reads below index into `out`.
    ASSERT_EQ(out.size(), 80u + 384000u);
    // The RIFF size leaves out the first 8 bytes, its own tag and size field: 80 - 8 = 72, plus
    // the data.
    EXPECT_EQ(Get32(out, 4), 72u + 384000u);
    EXPECT_EQ(Get16(out, 20), 0xFFFE);
    EXPECT_EQ(Get16(out, 22), 4);
    EXPECT_EQ(Get32(out, 24), 48000u);
    // Block align: 4 channels * 2 bytes.
    EXPECT_EQ(Get16(out, 32), 8);
    // 0x33 is front left 0x1, front right 0x2, back left 0x10 and back right 0x20. B-format
    // channels are no loudspeaker feeds, so their mask is 0.
    EXPECT_EQ(Get32(out, 40), kind.quad ? 0x33u : 0u);
    // The 16 bytes of the GUID stand at 44 to 59, right after the mask, and are what marks the
    // file as B-format or as plain PCM.
    const wave::Guid& guid = kind.quad ? KSDATAFORMAT_SUBTYPE_PCM : SUBTYPE_AMBISONIC_B_FORMAT_PCM;
    EXPECT_TRUE(std::equal(guid.begin(), guid.end(), out.begin() + 44));
    EXPECT_EQ(Get32(out, 68), 0u);  // the fact value
    EXPECT_EQ(Get32(out, 76), 384000u);
    for (std::size_t k = 0; k < 48000; ++k) {
        for (std::size_t c = 0; c < 4; ++c) {
            // Held as an int, so that the product with 5 is formed in full before the clamp; in 16
            // bits -32768 * 5 would not fit.
            int want = in[c][k];
            // A gain of 5 (NormVal 5 << 15), clipped.
            if (kind.normalise) want = std::clamp(want * 5, -32768, 32767);
            // Sample c of frame k stands at 80 + 8k + 2c. The cast gives the two bytes their sign,
            // so 0x8000 reads as -32768. An ASSERT stops at the first wrong sample instead of
            // reporting up to 192000 of them.
            ASSERT_EQ(static_cast<std::int16_t>(Get16(out, 80 + 8 * k + 2 * c)), want)
                << "frame " << k << " channel " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JoinBytes,
                         ::testing::Values(Kind{false, false}, Kind{true, false}, Kind{false, true},
                                           Kind{true, true}),
                         [](const auto& p) {
                             // GoogleTest wants names that are unique and made of letters, digits
                             // and underscores. The two flags give four different ones, from
                             // BFormat to QuadNormalised.
                             return std::string(p.param.quad ? "Quad" : "BFormat") +
                                    (p.param.normalise ? "Normalised" : "");
                         });

// An output of many write buffers, written while the next block is being read and
// interleaved: every byte where the layout puts it, synced or not, with none lost, doubled
// or out of order at a buffer's edge. An odd count of frames ends part-way into a buffer.
TEST_F(Cli, JoinOfManyBuffersIsTheLayoutByteForByte) {
    // 8 bytes a frame make 9876536 bytes of data, which is not even a multiple of 16, so the last
    // write buffer of any larger power of two is left part full.
    constexpr std::size_t kFrames = 1'234'567;
    const Four in = Signals(kFrames);
    WriteInputs(in);
    // The expected data is put together here byte by byte, low byte first, so that it owes nothing
    // to the code that writes the output.
    Bytes data(8 * kFrames);
    for (std::size_t k = 0; k < kFrames; ++k)
        for (std::size_t c = 0; c < 4; ++c) {
            // Made unsigned first, so that the mask and the shift act on the plain bit pattern: -2
            // becomes 0xFFFE and is stored as FE FF.
            const auto sample = static_cast<std::uint16_t>(in[c][k]);
            data[8 * k + 2 * c] = static_cast<std::uint8_t>(sample & 0xFF);
            data[8 * k + 2 * c + 1] = static_cast<std::uint8_t>(sample >> 8);
        }
    // The second round writes over the first round's out.amb, so replacing a file of the same size
    // is tried as well.
    for (const bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "synced" : "--no-sync");
        std::vector<std::string> args = {"-q", "-o", "out.amb"};
        if (!sync) args.push_back("--no-sync");
        const Ran ran = Join(args);
        ASSERT_EQ(ran.status, 0) << ran.err;
        const Bytes out = ReadFile(dir / "out.amb");
        // Has to stop the test on a mismatch, because the std::equal below reads data.size() bytes
        // from offset 80 without looking at where `out` ends.
        ASSERT_EQ(out.size(), 80 + data.size());
        EXPECT_EQ(Get32(out, 4), 72 + data.size());
        EXPECT_EQ(Get32(out, 76), data.size());
        // Compared through a bool, so that a failure does not print almost ten million bytes
        // twice.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + 80));
    }
}

// No frames is a valid recording, not an error: the status is 0, the summary counts 0 frames, and
// the file is the 80 header bytes with nothing after them.
TEST_F(Cli, JoinOfAnEmptyWWritesTheHeaderOnly) {
    WriteInputs({Samples{}, Samples{}, Samples{}, Samples{}});
    const Ran ran = Join({"-o", "out.amb"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out,
              "out.amb: 0 frames, 0:00:00.000, W X Y Z, FuMa first order, 16-bit integer\n");
    EXPECT_EQ(ReadFile(dir / "out.amb").size(), 80u);
}

TEST_F(Cli, QuietJoinSaysNothingAndReplacesThePreviousFile) {
    WriteInputs(Signals(1000));
    WriteFile(dir / "out.amb", kPrevious);
    const Ran ran = Join({"-o", "out.amb", "-q"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "");
    // 1000 frames of 8 bytes after the header. The old content was 7 bytes long, so the size alone
    // shows that it was replaced.
    EXPECT_EQ(ReadFile(dir / "out.amb").size(), 80u + 8000u);
}

// --- join: warnings -----------------------------------------------------------------------

TEST_F(Cli, ShortInputIsPaddedWithSilenceAndSaidOnce) {
    Four in = Signals(20000);
    // X keeps 19900 samples, so the frames from 19900 to 19999 have no X of their own.
    in[1].resize(20000 - 100);
    WriteInputs(in);
    for (const bool normalise : {false, true}) {
        std::vector<std::string> args = {"-o", "out.amb", "-q"};
        if (normalise) args.push_back("--normalise");
        const Ran ran = Join(args);
        ASSERT_EQ(ran.status, 0) << ran.err;
        const std::string warning =
            "ambimux: x.wav: warning: the X input is 100 samples shorter than W; padded with "
            "silence\n";
        // The whole of standard error is compared, so a second warning from the peak pass, which
        // looks at the same inputs before the join does, would fail here.
        EXPECT_EQ(ran.err, warning) << "normalise " << normalise;
        const Bytes out = ReadFile(dir / "out.amb");
        ASSERT_EQ(out.size(), 80u + 8u * 20000u);
        // X is the second sample of a frame, hence the + 2. These are the 100 padded frames, which
        // must be zero and not, say, left over from an earlier block.
        for (std::size_t k = 19900; k < 20000; ++k) EXPECT_EQ(Get16(out, 80 + 8 * k + 2), 0);
    }
}

// The summary gives what was written: W's samples, not what its data chunk declares.
TEST_F(Cli, WCutShortEndsTheOutputAndIsSaid) {
    // W holds 20000 samples under a data chunk that declares 30000, which gives the 10000 in the
    // warning. W sets the output's length, so X, Y and Z are whole and nothing is said of them.
    const Four in = Signals(20000);
    WriteInputs(in);
    WaveBuilder()
        .Fmt(PcmFormat(1, 48000, 16))
        .Chunk("data", SampleBytes(in[0]), 30000 * 2)  // declares more than the file holds
        .WriteTo(dir / "w.wav");
    const Ran ran = Join({"-o", "out.amb"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err,
              "ambimux: w.wav: warning: the W input ends 10000 samples before its data chunk "
              "says; the output ends with it\n");
    // 20000 / 48000 is 0.41666 s and is shown as .416: the milliseconds are cut, not rounded.
    EXPECT_EQ(ran.out,
              "out.amb: 20000 frames, 0:00:00.416, W X Y Z, FuMa first order, 16-bit integer\n");
    EXPECT_EQ(ReadFile(dir / "out.amb").size(), 80u + 8u * 20000u);
}

// A recording streamed through a pipe (`sox ... -t wav - | cat > w.wav`) leaves 0xFFFFFFFF
// as its data size: it is read to the end of the file, and that is what the summary counts.
TEST_F(Cli, WOfUnknownSizeIsReadToTheEndAndCountedAsWritten) {
    const Four in = Signals(24000);
    WriteInputs(in);
    // Both size fields, the RIFF chunk's and the data chunk's, carry 0xFFFFFFFF here. Only W is
    // replaced; the other three keep true sizes, so the one warning is W's.
    WaveBuilder()
        .Fmt(PcmFormat(1, 48000, 16))
        .Chunk("data", SampleBytes(in[0]), 0xFFFFFFFF)
        .RiffSize(0xFFFFFFFF)
        .WriteTo(dir / "w.wav");
    const Ran ran = Join({"-o", "out.amb"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err,
              "ambimux: w.wav: warning: the W input's data chunk gives no size (as an unfinished "
              "recording or a pipe leaves it); read to the end of the file: 24000 samples\n");
    EXPECT_EQ(ran.out,
              "out.amb: 24000 frames, 0:00:00.500, W X Y Z, FuMa first order, 16-bit integer\n");
    const Bytes out = ReadFile(dir / "out.amb");
    ASSERT_EQ(out.size(), 80u + 8u * 24000u);
    // W's last sample in the last frame. The right size alone would not show that the reading got
    // to the end of the file.
    EXPECT_EQ(static_cast<std::int16_t>(Get16(out, 80 + 8 * 23999)), in[0][23999]);
}

// Whole samples are counted: one odd byte past W's end is no sample and is not said.
TEST_F(Cli, LongInputIsCutToWAndSaid) {
    // Y has 50 samples too many and Z has one, which also covers the singular "1 sample" in the
    // warning.
    Four in = Signals(20000);
    in[2].resize(20000 + 50);
    in[3].resize(20000 + 1);
    WriteInputs(in);
    // X is given 40001 bytes of data: 20000 whole samples and one byte that makes none. The
    // message compared below names Y and Z but not X.
    Bytes odd = SampleBytes(in[1]);
    odd.push_back(0x55);
    WaveBuilder().Fmt(PcmFormat(1, 48000, 16)).Data(odd).WriteTo(dir / "x.wav");
    const Ran ran = Join({"-o", "out.amb"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err,
              "ambimux: y.wav: warning: the Y input is 50 samples longer than W; they are not "
              "used\n"
              "ambimux: z.wav: warning: the Z input is 1 sample longer than W; they are not "
              "used\n");
    EXPECT_EQ(ReadFile(dir / "out.amb").size(), 80u + 8u * 20000u);
}

// --- join: sample formats -----------------------------------------------------------------

// Inputs of different formats are joined at the widest, exactly, and that is said once,
// with or without the peak pass.
TEST_F(Cli, MixedFormatsAreJoinedAtTheWidestAndSaidOnce) {
    const Four in = Signals(4800);
    WriteInputs(in);
    // W alone becomes 24-bit. Each sample is moved up by 256 and given 77 in its low byte, so a W
    // that passed through 16 bits on the way would lose the 77 and fail. The largest, 32767 * 256
    // + 77 = 8388429, still fits in 24 bits.
    std::vector<double> w;
    for (const std::int16_t s : in[0]) w.push_back(s * 256.0 + 77);
    WriteFile(dir / "w.wav", MonoWave(w, wave::kInt24));
    for (const bool normalise : {false, true}) {
        std::vector<std::string> args = {"-o", "out.amb"};
        if (normalise) args.push_back("--normalise");
        const Ran ran = Join(args);
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err,
                  "ambimux: the inputs' sample formats differ; each is widened exactly to 24-bit "
                  "integer\n");
        EXPECT_EQ(ran.out,
                  "out.amb: 4800 frames, 0:00:00.100, W X Y Z, FuMa first order, 24-bit integer\n");
        const Bytes out = ReadFile(dir / "out.amb");
        // A 24-bit frame of four channels is 12 bytes. X starts 3 bytes into it and W at 0.
        const std::vector<double> x = DecodeSamples(out, 80 + 3, 4800, 12, wave::kInt24);
        const std::vector<double> wOut = DecodeSamples(out, 80, 4800, 12, wave::kInt24);
        // The peak is W's, near full scale: the gain is 1 and nothing changes.
        for (std::size_t k = 0; k < 4800; k += 7) {
            // Widening from 16 to 24 bits is a multiplication by 256, so 1 becomes 256 and no
            // rounding is involved.
            ASSERT_EQ(x[k], in[1][k] * 256.0) << k;
            ASSERT_EQ(wOut[k], w[k]) << k;
        }
    }
}

// --bits chooses the output's samples; a float input past full scale is clipped into
// integers, and said; --no-dither rounds to the nearest step.
TEST_F(Cli, BitsChoosesTheOutputAndWhatIsClippedIsSaid) {
    WriteInputs(Signals(100));
    // Two values lie past full scale, 1.5 and -3.0. The -1.0 is just inside, as 16 bits reach
    // -32768. 0.25 and 0.75 of a 16-bit step round to 0 and 1, which dither could upset, hence
    // --no-dither below.
    const std::vector<double> w = {0.5, 1.5, -3.0, 0.25 / 32768, 0.75 / 32768, 0, -1.0};
    // The same samples in each channel, each from another place, so that none is a copy.
    std::vector<double> samples = w;
    for (const char* name : {"w.wav", "x.wav", "y.wav", "z.wav"}) {
        WriteFile(dir / name, MonoWave(samples, wave::kFloat32));
        // Each file starts one place further on than the one before: w.wav with 0.5, x.wav with
        // 1.5, y.wav with -3.0.
        std::rotate(samples.begin(), samples.begin() + 1, samples.end());
    }
    const Ran ran = Join({"-o", "out.amb", "--bits", "16", "--no-dither"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    // The count is of samples over the whole output: 2 in each of 4 channels.
    EXPECT_EQ(ran.err,
              "ambimux: out.amb: warning: 8 samples past the output's full scale were "
              "clipped\n");
    EXPECT_EQ(ran.out,
              "out.amb: 7 frames, 0:00:00.000, W X Y Z, FuMa first order, 16-bit integer\n");
    const Bytes out = ReadFile(dir / "out.amb");
    EXPECT_EQ(DecodeSamples(out, 80, 7, 8, wave::kInt16),
              (std::vector<double>{16384, 32767, -32768, 0, 1, 0, -32768}));

    // In float nothing needs clipping, so the same input is joined without a warning and 1.5 and
    // -3.0 come out as they went in. The values are exact in 32-bit float, so they can be compared
    // for equality.
    const Ran asFloat = Join({"-o", "float.amb", "--bits", "float", "-q"});
    ASSERT_EQ(asFloat.status, 0) << asFloat.err;
    EXPECT_EQ(asFloat.err, "");
    EXPECT_EQ(DecodeSamples(ReadFile(dir / "float.amb"), 80, 7, 16, wave::kFloat32),
              (std::vector<double>(w.begin(), w.end())));
}

TEST_F(Cli, PeakIsInTheInputsOwnScale) {
    const std::vector<double> w = {0.25, -0.125, 0.0};
    for (const char* name : {"w.wav", "x.wav", "y.wav", "z.wav"})
        WriteFile(dir / name, MonoWave(w, wave::kFloat32));
    Ran ran = Peak();
    ASSERT_EQ(ran.status, 0) << ran.err;
    // The peak is printed as the input holds it, here with a full scale of 1.0. NormVal is the
    // gain times 32768: 1 / 0.25 = 4, and 4 * 32768 = 131072.
    EXPECT_EQ(ran.out, "peak: 0.25\nNormVal = 131072\n");

    const std::vector<double> deep = {4194304, -8388608, 17};  // the most negative does not count
    for (const char* name : {"w.wav", "x.wav", "y.wav", "z.wav"})
        WriteFile(dir / name, MonoWave(deep, wave::kInt24));
    ran = Peak();
    ASSERT_EQ(ran.status, 0) << ran.err;
    // With 24-bit input the peak is in 24-bit steps. Full scale over 4194304 is a gain of 2, hence
    // 65536. Had -8388608 counted, there would be no gain to give.
    EXPECT_EQ(ran.out, "peak: 4194304\nNormVal = 65536\n");
}

// Standard output and error a pipe nobody reads (`ambimux join ... 2>&1 | head -0`): what
// is said is lost, and the status still says what became of OUT, whether the words were
// due before anything was written (a warning) or after (the summary).
TEST_F(Cli, JoinIntoAClosedPipeWritesAndSaysSoByItsStatus) {
    for (const bool warning : {true, false}) {
        SCOPED_TRACE(warning ? "with a warning" : "with the summary alone");
        Four in = Signals(20000);
        // Three samples more than W, which is enough to bring up the warning before the writing
        // starts.
        if (warning) in[1].resize(20000 + 3);
        WriteInputs(in);
        WriteFile(dir / "out.amb", kPrevious);
        RunOptions closed;
        closed.closedOutput = true;
        const Ran ran = Join({"-o", "out.amb"}, closed);
        // A write to a pipe without a reader raises SIGPIPE, which by default ends the process. A
        // status of 0 therefore shows that the command outlives it.
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ReadFile(dir / "out.amb").size(), 80u + 8u * 20000u);
        // The four inputs and out.amb, so no temporary file is left beside them.
        EXPECT_EQ(Listing(dir.path()).size(), 5u);
    }
}

// --- join: refusals -----------------------------------------------------------------------

struct Refusal {
    // Also the suffix of the test's name, so it must be unique and hold no spaces or punctuation.
    const char* name;
    // Breaks the prepared inputs (and may name another output).
    void (*prepare)(const TempDir& dir, std::string& output);
    // The whole of standard error, with its line end, not a part to search for. Where two
    // complaints would be possible, it settles which one is made.
    const char* said;
};

void WriteAt(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    WriteFile(dir / name, bytes);
}

// Each case starts from four good inputs of 1000 samples at 48000 Hz and an out.amb that holds
// kPrevious, and spoils one thing. A case that changes only W's rate is still told as W's rate and
// not as a mismatch with the others.
const Refusal kRefusals[] = {
    {"MissingFile", [](const TempDir& d, std::string&) { fs::remove(d / "z.wav"); },
     "ambimux: z.wav: cannot use it as the Z input: it cannot be opened: No such file or "
     "directory\n"},
    {"NotAWaveFile",
     [](const TempDir& d, std::string&) {
         // Twelve bytes, as long as the RIFF header of a real wave file, so it is the content and
         // not the length that is wrong.
         WriteAt(d, "x.wav", Bytes{'#', ' ', 'n', 'o', 't', 'e', 's', '\n', 'a', 'b', 'c', 'd'});
     },
     "ambimux: x.wav: cannot use it as the X input: Not a Valid Wave File\n"},
    {"Stereo",
     [](const TempDir& d, std::string&) {
         WriteAt(d, "x.wav", WaveBuilder().Fmt(PcmFormat(2, 48000, 16)).Data(Bytes(400)).Build());
     },
     "ambimux: x.wav: the X input has 2 channels; each input must be mono\n"},
    {"EightBit",
     [](const TempDir& d, std::string&) {
         WriteAt(d, "z.wav", WaveBuilder().Fmt(PcmFormat(1, 48000, 8)).Data(Bytes(300)).Build());
     },
     "ambimux: z.wav: the Z input is 8-bit integer; each input must be 16-, 24- or 32-bit "
     "integer or 32- or 64-bit float\n"},
    {"WAtRateZero",
     [](const TempDir& d, std::string&) { WriteMonoWave(d / "w.wav", Signal(100, 7), 0); },
     "ambimux: w.wav: the W input has a sample rate of 0 Hz, which no reader takes\n"},
    {"AllAtRateZero",
     [](const TempDir& d, std::string&) {
         // With the same rate in all four files a comparison between them finds nothing, so the
         // zero has to be caught by itself.
         for (const char* name : {"w.wav", "x.wav", "y.wav", "z.wav"})
             WriteMonoWave(d / name, Signal(100, 7), 0);
     },
     "ambimux: w.wav: the W input has a sample rate of 0 Hz, which no reader takes\n"},
    {"WAtARateNoHeaderCanSay",
     [](const TempDir& d, std::string&) {
         // 2^28 Hz: four 16-bit channels need 2^31 bytes a second, which fits; 2^29 does not.
         WriteMonoWave(d / "w.wav", Signal(100, 7), 1u << 29);
     },
     "ambimux: w.wav: the W input's sample rate of 536870912 Hz would give the output "
     "4294967296 bytes a second, more than a wave header can say (4294967295)\n"},
    {"AllAtTheLargestRate",
     [](const TempDir& d, std::string&) {
         // 4294967295 * 8 = 34359738360 needs more than 32 bits. Worked out in 32, it would wrap
         // to 4294967288 and seem to fit.
         for (const char* name : {"w.wav", "x.wav", "y.wav", "z.wav"})
             WriteMonoWave(d / name, Signal(100, 7), 0xFFFFFFFFu);
     },
     "ambimux: w.wav: the W input's sample rate of 4294967295 Hz would give the output "
     "34359738360 bytes a second, more than a wave header can say (4294967295)\n"},
    {"MixedRates",
     [](const TempDir& d, std::string&) { WriteMonoWave(d / "y.wav", Signal(100, 7), 44100); },
     "ambimux: y.wav: the Y input is 44100 Hz where W is 48000 Hz\n"},
    {"OutputIsAnInput",
     [](const TempDir& d, std::string& output) {
         // Another name for the same file is still that file.
         fs::remove(d / "out.amb");
         // A hard link is the same file under a second name, which comparing paths would not show.
         // The old out.amb is removed first because a link cannot be made over an existing name.
         fs::create_hard_link(d / "y.wav", d / "out.amb");
         output = "out.amb";
     },
     "ambimux: out.amb: the output is also the Y input; writing it would destroy that input\n"},
    {"OutputFolderMissing",
     [](const TempDir&, std::string& output) { output = "no/such/folder/out.amb"; },
     "ambimux: no/such/folder/out.amb: cannot create the output: No such file or directory\n"},
};

class JoinRefuses : public Cli, public ::testing::WithParamInterface<Refusal> {};

TEST_P(JoinRefuses, WritingNothingAndLeavingThePreviousFile) {
    WriteInputs(Signals(1000));
    WriteFile(dir / "out.amb", kPrevious);
    std::string output = "out.amb";
    GetParam().prepare(dir, output);
    // Taken after prepare(), which may itself remove inputs or turn out.amb into a link. The
    // comparison is to show what the command changed, not what the case did.
    const auto before = Listing(dir.path());
    const Bytes previous = ReadFile(dir / "out.amb");

    const Ran ran = Join({"-o", output});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, GetParam().said);
    EXPECT_EQ(ran.out, "");
    // The same names as before: neither a half-written output nor a temporary file remains.
    EXPECT_EQ(Listing(dir.path()), before);
    EXPECT_EQ(ReadFile(dir / "out.amb"), previous);
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

// The inputs are checked by the peak pass too, before anything is written.
TEST_F(Cli, NormalisingJoinRefusesAsTheJoinDoes) {
    WriteInputs(Signals(1000));
    // Z is also 900 samples shorter than W. The error compared below holds the rate alone, so the
    // refusal comes without a warning about the padding.
    WriteMonoWave(dir / "z.wav", Signal(100, 7), 44100);
    const Ran ran = Join({"-o", "out.amb", "--normalise"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "ambimux: z.wav: the Z input is 44100 Hz where W is 48000 Hz\n");
    EXPECT_FALSE(fs::exists(dir / "out.amb"));
}

// --- join: stopped by a signal ------------------------------------------------------------

class JoinStopped : public Cli, public ::testing::WithParamInterface<int> {};

TEST_P(JoinStopped, ThrowsTheOutputAway) {
    WriteInputs(Signals(100000));
    WriteFile(dir / "out.amb", kPrevious);
    const auto before = Listing(dir.path());
    RunOptions options;
    options.pendingSignal = GetParam();
    const Ran ran = Join({"-o", "out.amb"}, options);
    // The shell's convention for a command stopped by a signal: 130 for SIGINT and 143 for
    // SIGTERM.
    EXPECT_EQ(ran.status, 128 + GetParam());
    EXPECT_EQ(ran.err, "ambimux: out.amb: interrupted; nothing was written\n");
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(Listing(dir.path()), before);
    // The interrupted join must leave the old content in place, so it may not touch OUT before the
    // new file is complete.
    EXPECT_EQ(ReadFile(dir / "out.amb"), kPrevious);
}

// The name function knows two signals and calls anything but SIGINT "Term". A third value needs a
// name of its own, as GoogleTest refuses duplicates.
INSTANTIATE_TEST_SUITE_P(Signals, JoinStopped, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& p) { return p.param == SIGINT ? "Int" : "Term"; });

// --- progress -----------------------------------------------------------------------------

TEST_F(Cli, ProgressIsDrawnOnlyOnATerminalAndNotWhenQuiet) {
    WriteInputs(Signals(200000));
    RunOptions terminal;
    terminal.terminal = true;

    // With --normalise there are two passes over the inputs, and each draws a bar under its own
    // label.
    Ran ran = Join({"-o", "out.amb", "--normalise"}, terminal);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("peak ["), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("join ["), std::string::npos);
    EXPECT_NE(ran.err.find("100.0%"), std::string::npos);
    // The bar is wiped at the end, so the shell's prompt starts on a clean line.
    EXPECT_EQ(ran.err.substr(ran.err.size() - 4), "\r\033[K");

    // Still on a terminal, so it is --quiet alone that keeps the bar away. The run after it has
    // neither, and there the missing terminal does it.
    ran = Join({"-o", "out.amb", "--quiet"}, terminal);
    ASSERT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");

    ran = Join({"-o", "out.amb"});
    ASSERT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
}

// --- peak ---------------------------------------------------------------------------------

struct PeakCase {
    const char* name;
    // Index into Four: 0 is W, 1 is X, 2 is Y, 3 is Z.
    std::size_t channel;
    std::vector<std::int16_t> loud;  // written over the start of that channel
    const char* printed;
};

class PeakPrints : public Cli, public ::testing::WithParamInterface<PeakCase> {};

TEST_P(PeakPrints, ThePeakAndTheGain) {
    Four in;
    for (std::size_t c = 0; c < 4; ++c) {
        // The background is cut to the range -99 to 99, below the smallest peak that a case
        // expects, 100, so the printed figure can only come from `loud`.
        in[c] = Signal(30000, static_cast<std::uint32_t>(c));
        for (auto& s : in[c]) s = static_cast<std::int16_t>(s % 100);
    }
    const PeakCase& p = GetParam();
    // Goes in at sample 20000 of 30000, so the peak is found only by reading well into the file.
    // There is room for 10000 samples here; a longer `loud` would run past the end of the channel.
    std::copy(p.loud.begin(), p.loud.end(), in[p.channel].begin() + 20000);
    WriteInputs(in);

    // The second run must print the same, which shows that measuring leaves the inputs unchanged.
    for (int run = 0; run < 2; ++run) {
        const Ran ran = Peak();
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(ran.out, p.printed);
    }
}

// The gain is full scale over the peak, cut to a whole number, and NormVal is that times 32768.
// For 8000 it is 4.09, so 4 and 131072; for 100 it is 327.67, so 327 and 10715136. A -32768 is
// passed over, or the last case would have no gain to show.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeakPrints,
    ::testing::Values(
        PeakCase{"FullScale", 0, {32767, -32767}, "peak: 32767\nNormVal = 32768\n"},
        PeakCase{"EightThousandInX", 1, {8000}, "peak: 8000\nNormVal = 131072\n"},
        PeakCase{"MinusFullScaleIgnored", 2, {-32768, 100}, "peak: 100\nNormVal = 10715136\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Cli, PeakOfSilenceHasNoGain) {
    // X is full of -32768, the one value the peak ignores, so the set counts as silent although X
    // is not zero.
    WriteInputs({Samples(500), Samples(500, -32768), Samples(500), Samples(500)});
    const Ran ran = Peak();
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "peak: 0\n");
    EXPECT_EQ(ran.err, "ambimux: the inputs are silent (peak 0): no gain can bring them up\n");

    // Silence is a failure for peak, whose answer would be the gain, but only a warning for join,
    // which can still write the samples as they are.
    const Ran join = Join({"-o", "out.amb", "--normalise", "-q"});
    EXPECT_EQ(join.status, 0);
    EXPECT_EQ(join.err, "ambimux: warning: the inputs are silent (peak 0); joined without gain\n");
    const Bytes out = ReadFile(dir / "out.amb");
    // X's first sample, unchanged by the join without gain.
    EXPECT_EQ(static_cast<std::int16_t>(Get16(out, 80 + 2)), -32768);
}

TEST_F(Cli, PeakRefusesAsTheJoinDoes) {
    WriteInputs(Signals(100));
    WriteAt(dir, "y.wav", WaveBuilder().Fmt(PcmFormat(2, 48000, 16)).Data(Bytes(400)).Build());
    const Ran ran = Peak();
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "ambimux: y.wav: the Y input has 2 channels; each input must be mono\n");
}

// --- info ---------------------------------------------------------------------------------

TEST_F(Cli, InfoDescribesWhatJoinWrote) {
    WriteInputs(Signals(48000));
    ASSERT_EQ(Join({"-o", "b.amb", "-q"}).status, 0);
    ASSERT_EQ(Join({"-o", "quad.wav", "-q", "--quad"}).status, 0);
    // Three kinds of header in one call: extensible B-format, extensible PCM with speaker
    // positions, and the plain PCM of an input. The whole output is compared, so the blank line
    // belongs between files and not after the last.
    const Ran ran = Ambimux({"info", "b.amb", "quad.wav", "w.wav"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out,
              "b.amb:\n"
              "  container:    RIFF\n"
              "  format tag:   extensible (0xFFFE)\n"
              "  sub-format:   B-format PCM\n"
              "  channels:     4\n"
              "  sample rate:  48000 Hz\n"
              "  samples:      16-bit integer, 16 valid bits\n"
              "  channel mask: 0x0 (no speaker positions)\n"
              "  data bytes:   384000\n"
              "  frames:       48000\n"
              "  duration:     0:00:01.000\n"
              "\n"
              "quad.wav:\n"
              "  container:    RIFF\n"
              "  format tag:   extensible (0xFFFE)\n"
              "  sub-format:   PCM\n"
              "  channels:     4\n"
              "  sample rate:  48000 Hz\n"
              "  samples:      16-bit integer, 16 valid bits\n"
              "  channel mask: 0x33 (SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_BACK_LEFT, "
              "SPEAKER_BACK_RIGHT)\n"
              "  data bytes:   384000\n"
              "  frames:       48000\n"
              "  duration:     0:00:01.000\n"
              "\n"
              "w.wav:\n"
              "  container:    RIFF\n"
              "  format tag:   PCM (1)\n"
              "  sub-format:   none (not extensible)\n"
              "  channels:     1\n"
              "  sample rate:  48000 Hz\n"
              "  samples:      16-bit integer, 16 valid bits\n"
              "  channel mask: none (not extensible)\n"
              "  data bytes:   96000\n"
              "  frames:       48000\n"
              "  duration:     0:00:01.000\n");
}

TEST_F(Cli, InfoGivesTheWaveFilesMessageForARefusedFileAndGoesOn) {
    WriteMonoWave(dir / "ok.wav", Signal(4800, 1), 44100);
    // A RIFF file by its first four bytes, but of another form type than WAVE.
    WriteAt(dir, "riff.avi", WaveBuilder().FormType("AVI ").Build());
    // In the fmt chunk's body the sub-format GUID starts at byte 24, so byte 30 lies inside it and
    // the rest of the header stays valid.
    Bytes odd = ExtensibleFormat(1, 48000, 16, SUBTYPE_AMBISONIC_B_FORMAT_PCM);
    odd[30] = 0xFF;  // one byte of the sub-format changed: not a GUID we know
    WriteAt(dir, "odd.wav", WaveBuilder().Fmt(odd).Data(Bytes(4)).Build());

    // The good file stands between refused ones: it must still be described, the messages keep the
    // order of the arguments, and the status is 1 all the same.
    const Ran ran = Ambimux({"info", "riff.avi", "ok.wav", "odd.wav", "gone.wav"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err,
              "ambimux: riff.avi: Not a Valid Wave File\n"
              "ambimux: odd.wav: EXTENSIBLE, BUT NOT PCM!\n"
              "ambimux: gone.wav: it cannot be opened: No such file or directory\n");
    EXPECT_NE(ran.out.find("ok.wav:\n"), std::string::npos);
    EXPECT_NE(ran.out.find("  sample rate:  44100 Hz\n"), std::string::npos);
    // 4800 / 44100 is 0.1088 s, cut to milliseconds.
    EXPECT_NE(ran.out.find("  duration:     0:00:00.108\n"), std::string::npos);
}

TEST_F(Cli, InfoOfARecordingCutShortCountsWhatTheFileHolds) {
    WaveBuilder()
        .Fmt(PcmFormat(1, 48000, 16))
        .Chunk("data", SampleBytes(Signal(4800, 1)), 48000 * 2)  // declares a whole second
        .WriteTo(dir / "cut.wav");
    const Ran ran = Ambimux({"info", "cut.wav"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    // "data bytes" repeats what the header declares, while the frames and the duration come from
    // what is there: 9600 bytes are 4800 frames, or a tenth of a second.
    EXPECT_NE(ran.out.find("  data bytes:   96000\n"
                           "  cut short:    the file holds 9600 of them\n"
                           "  frames:       4800\n"
                           "  duration:     0:00:00.100\n"),
              std::string::npos)
        << ran.out;
}

// The join takes every sample, whatever the header's block align says; info counts the
// same frames and says where the header's figures disagree.
TEST_F(Cli, InfoCountsFramesAsTheJoinDoesAndSaysWhereTheHeaderDisagrees) {
    const struct {
        const char* name;
        // The true figures for this mono 16-bit file are an align of 2 and a byte rate of 96000.
        // Each case states one or both of them differently.
        std::uint16_t align;
        std::uint32_t byteRate;
        // Sits between the lines for data bytes and frames, so its place in the output is checked
        // too, and so is that nothing else is said there.
        std::string said;
    } cases[] = {
        {"align3.wav", 3, 96000,
         "  block align:  3 in the header, where a frame, 1 channel of 16 bits, is 2 bytes\n"},
        {"align0.wav", 0, 96000,
         "  block align:  0 in the header, where a frame, 1 channel of 16 bits, is 2 bytes\n"},
        {"rate.wav", 2, 1000,
         "  byte rate:    1000 in the header, where 48000 frames a second of 2 bytes are "
         "96000\n"},
        {"both.wav", 4, 192000,
         "  block align:  4 in the header, where a frame, 1 channel of 16 bits, is 2 bytes\n"
         "  byte rate:    192000 in the header, where 48000 frames a second of 2 bytes are "
         "96000\n"},
    };
    WriteInputs(Signals(857));
    for (const auto& c : cases) {
        // Written field by field, because PcmFormat takes only channels, rate and bits and so
        // leaves no way to state a wrong align or byte rate.
        Bytes fmt;
        Put16(fmt, 1);  // PCM
        Put16(fmt, 1);
        Put32(fmt, 48000);
        Put32(fmt, c.byteRate);
        Put16(fmt, c.align);
        Put16(fmt, 16);
        WriteAt(dir, c.name, WaveBuilder().Fmt(fmt).Data(Signal(857, 1)).Build());
        const Ran ran = Ambimux({"info", c.name});
        ASSERT_EQ(ran.status, 0) << ran.err;
        // 857 samples are 1714 bytes. Counting by the header's align of 3 would give 571 frames,
        // and an align of 0 would mean dividing by zero; 857 is expected in every case.
        EXPECT_NE(ran.out.find("  data bytes:   1714\n" + c.said +
                               "  frames:       857\n"
                               "  duration:     0:00:00.017\n"),
                  std::string::npos)
            << ran.out;

        // The same file then serves as W, which sets the output's length, so the size below shows
        // that join counts 857 frames as info does. w.wav already exists, hence the overwrite
        // option.
        fs::copy_file(dir / c.name, dir / "w.wav", fs::copy_options::overwrite_existing);
        ASSERT_EQ(Join({"-o", "out.amb", "-q"}).status, 0) << c.name;
        EXPECT_EQ(ReadFile(dir / "out.amb").size(), 80u + 8u * 857u) << c.name;
    }
}

TEST_F(Cli, AnInputThatCannotBeSeekedInIsSaidToBeOne) {
    WriteInputs(Signals(100));
    const std::string needs =
        "ambimux needs a file it can seek in, not a pipe or FIFO; save the stream to a file "
        "first\n";
    fs::remove(dir / "x.wav");
    // Opening a FIFO to read normally waits until someone opens it to write. With no writer here,
    // a command that simply opened it would hang the test.
    ASSERT_EQ(mkfifo((dir / "x.wav").c_str(), 0600), 0);
    // Nobody writes into the FIFO: the answer comes at once all the same.
    Ran ran = Join({"-o", "out.amb"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "ambimux: x.wav: cannot use it as the X input: " + needs);
    EXPECT_FALSE(fs::exists(dir / "out.amb"));

    ran = Ambimux({"info", "x.wav"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "ambimux: x.wav: " + needs);

    // A shell's pipe, as `cat w.wav | ambimux info /dev/stdin` makes it.
    RunOptions here;
    // Set by hand, because this run goes through RunProgram and a shell, and `cat w.wav` needs the
    // right directory.
    here.cwd = dir.path();
    // The argument after the script becomes the shell's $0, so the binary's path needs no quoting
    // inside the script. A pipeline's status is that of its last command, here ambimux.
    ran = RunProgram({"sh", "-c", "cat w.wav | \"$0\" info /dev/stdin", AMBIMUX_BINARY}, here);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "ambimux: /dev/stdin: " + needs);
}

// --- standard output lost -----------------------------------------------------------------

TEST_F(Cli, OutputThatCannotBeWrittenIsAFailure) {
    WriteInputs(Signals(1000));
    // /dev/full can be opened like any file but fails each write with ENOSPC, whose text this is.
    const std::string lost = "writing standard output failed: No space left on device\n";
    const struct {
        std::vector<std::string> args;
        // 1 where the printed text is the command's result, 0 for join, whose result is OUT.
        int status;
        std::string said;
    } cases[] = {
        {{"info", "w.wav"}, 1, "ambimux: " + lost},
        // The output is flushed before the refusal is told, so its reason is still known.
        {{"info", "w.wav", "gone.wav", "x.wav"},
         1,
         "ambimux: gone.wav: it cannot be opened: No such file or directory\nambimux: " + lost},
        {{"peak", "w.wav", "x.wav", "y.wav", "z.wav"}, 1, "ambimux: " + lost},
        {{"--help"}, 1, "ambimux: " + lost},
        {{"--version"}, 1, "ambimux: " + lost},
        // The status tells what became of OUT, which was written.
        {{"join", "w.wav", "x.wav", "y.wav", "z.wav", "-o", "out.amb"},
         0,
         "ambimux: out.amb: warning: written, but " + lost},
        // Nothing to print, nothing lost.
        {{"join", "w.wav", "x.wav", "y.wav", "z.wav", "-o", "quiet.amb", "-q"}, 0, ""},
    };
    RunOptions full;
    full.stdoutTo = "/dev/full";
    for (const auto& c : cases) {
        const Ran ran = Ambimux(c.args, full);
        EXPECT_EQ(ran.status, c.status) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(ran.err, c.said);
    }
    // The join's file is whole all the same.
    EXPECT_EQ(ReadFile(dir / "out.amb").size(), 80u + 8u * 1000u);
}

// --- usage, help, version -----------------------------------------------------------------

struct Usage {
    const char* name;
    std::vector<std::string> args;
};

class UsageError : public Cli, public ::testing::WithParamInterface<Usage> {};

TEST_P(UsageError, ExitsWithTwoAndWritesNothing) {
    // The named inputs exist and are good, so the arguments are the one thing to complain of.
    WriteInputs(Signals(100));
    const auto before = Listing(dir.path());
    const Ran ran = Ambimux(GetParam().args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    // rfind with a start of 0 can match at the beginning alone, so this asks whether the message
    // starts with the command's name.
    EXPECT_EQ(ran.err.rfind("ambimux: ", 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find("--help"), std::string::npos) << ran.err;
    EXPECT_EQ(Listing(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageError,
    ::testing::Values(
        Usage{"NoCommand", {}}, Usage{"UnknownCommand", {"mix", "w.wav"}},
        Usage{"JoinWithTwoInputs", {"join", "w.wav", "x.wav", "-o", "o"}},
        Usage{"JoinWithTenInputs",
              {"join", "w.wav", "x.wav", "y.wav", "z.wav", "w.wav", "x.wav", "y.wav", "z.wav",
               "w.wav", "x.wav", "-o", "o"}},
        Usage{"QuadWithThreeInputs", {"join", "w.wav", "x.wav", "y.wav", "--quad", "-o", "o"}},
        Usage{"AmbixOfAMixedOrderSet",
              {"join", "w.wav", "x.wav", "y.wav", "z.wav", "w.wav", "x.wav", "--ambix", "-o", "o"}},
        Usage{"JoinWithoutOutput", {"join", "w.wav", "x.wav", "y.wav", "z.wav"}},
        Usage{"JoinWithAnEmptyOutputName", {"join", "w.wav", "x.wav", "y.wav", "z.wav", "-o", ""}},
        Usage{"JoinUnknownOption",
              {"join", "w.wav", "x.wav", "y.wav", "z.wav", "-o", "o", "--loud"}},
        Usage{"PeakWithOneInput", {"peak", "w.wav"}}, Usage{"InfoWithoutFile", {"info"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Cli, UsageErrorsSayWhatIsWrongAndHowToNameAFileStartingWithADash) {
    WriteInputs(Signals(100));
    // This file really exists. The hint is given for a name that is a file, and the '-x.wav' case
    // below, for which there is no file, gets none.
    fs::copy_file(dir / "w.wav", dir / "-w.wav");
    const std::string hint =
        "; to name a file that starts with '-', put '--' before it, after the options, or "
        "write './-w.wav'";
    // Under a subcommand, the help pointed to is that subcommand's.
    const struct {
        std::vector<std::string> args;
        std::string said;
        // The command whose --help the last line of the message points to: the subcommand's, or
        // plain ambimux when no subcommand was recognised.
        std::string help;
    } cases[] = {
        {{"mix", "w.wav"},
         "unknown subcommand 'mix'; the subcommands are join, peak, convert, split, check, info",
         "ambimux"},
        {{"w.wav", "x.wav", "y.wav", "z.wav"},
         "unknown subcommand 'w.wav'; the subcommands are join, peak, convert, split, check, info",
         "ambimux"},
        {{"info", "-w.wav"}, "unknown option '-w.wav'" + hint, "ambimux info"},
        {{"join", "w.wav", "x.wav", "y.wav", "-w.wav", "-o", "out.amb"},
         "unknown option '-w.wav'" + hint,
         "ambimux join"},
        // A mistyped option names no file: no hint.
        {{"join", "w.wav", "x.wav", "y.wav", "z.wav", "-o", "out.amb", "--loud"},
         "unknown option '--loud'",
         "ambimux join"},
        {{"peak", "-x.wav", "w.wav", "y.wav", "z.wav"}, "unknown option '-x.wav'", "ambimux peak"},
        {{"join", "w.wav", "x.wav", "y.wav", "z.wav", "-o", ""},
         "--output: the output name is empty; give the file to write",
         "ambimux join"},
    };
    for (const auto& c : cases) {
        const Ran ran = Ambimux(c.args);
        EXPECT_EQ(ran.status, 2) << c.said;
        EXPECT_EQ(ran.err,
                  "ambimux: " + c.said + "\nRun '" + c.help + " --help' for more information.\n");
    }
    EXPECT_FALSE(fs::exists(dir / "out.amb"));

    // The hint's two ways work.
    const Ran info = Ambimux({"info", "./-w.wav"});
    EXPECT_EQ(info.status, 0) << info.err;
    // After '--' the name is the fourth input and so becomes Z.
    const Ran join =
        Ambimux({"join", "-o", "out.amb", "-q", "w.wav", "x.wav", "y.wav", "--", "-w.wav"});
    EXPECT_EQ(join.status, 0) << join.err;
    // Z was the copy of W.
    const Bytes out = ReadFile(dir / "out.amb");
    // Checked before the loop, which reads up to the last byte of the 100 frames.
    ASSERT_EQ(out.size(), 80u + 8u * 100u);
    for (std::size_t k = 0; k < 100; ++k)
        EXPECT_EQ(Get16(out, 80 + 8 * k + 6), Get16(out, 80 + 8 * k));
}

// A gain is a finite decimal of decibels within 200 either way; anything else is a usage
// error, not a silent, endless or NaN file.
TEST_F(Cli, RefusesAGainThatIsNoDecimalWithinItsRange) {
    WriteInputs(Signals(100));
    // Some of these are numbers to the C library's parser: nan, inf, 0x10 and 1e1 would all be
    // read by strtod. The rule is plain decimals, so they are refused along with 200.5 and -201,
    // which are just out of range.
    for (const char* gain : {"nan", "inf", "-inf", "1e308", "-1e308", "0x10", "1e1", "200.5",
                             "-201", "", ".", "1.2.3", "6dB", "+"}) {
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"join", "w.wav", "x.wav", "y.wav", "z.wav", "-o", "out.amb"},
              std::vector<std::string>{"convert", "w.wav", "--from", "fuma", "--to", "ambix", "-o",
                                       "out.amb"}}) {
            std::vector<std::string> args = command;
            // The value is an argument of its own, so -inf and -201 start with a dash as options
            // do. The message expected below shows that they are taken as the gain.
            args.insert(args.end(), {"--gain", gain});
            const Ran ran = Ambimux(args);
            EXPECT_EQ(ran.status, 2) << gain;
            EXPECT_NE(ran.err.find("the gain is a number of decibels from -200 to 200"),
                      std::string::npos)
                << gain << ": " << ran.err;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "out.amb"));
    // Both ends of the range are allowed, as are a sign and a missing digit on either side of the
    // point. 200 dB is a factor of 10^10, which a 32-bit float output can hold.
    for (const char* gain : {"-200", "200", "0", "-6", "+3.5", ".5", "-0.25", "12."}) {
        const Ran ran = Ambimux({"join", "-q", "w.wav", "x.wav", "y.wav", "z.wav", "-o", "out.amb",
                                 "--gain", gain, "--bits", "float"});
        EXPECT_EQ(ran.status, 0) << gain << ": " << ran.err;
    }
}

// Numbers written with more digits than a double holds are told as the option's usage error,
// not as the parser's failure; one too small for a double is a level of 0 dB.
TEST_F(Cli, NumbersPastADoublesRangeAreUsageErrors) {
    WriteInputs(Signals(100));
    WriteMonoWave(dir / "take.wav", Signal(100, 1));
    // A 1 followed by 400 zeros is 1e400, past the largest double of about 1.8e308.
    const std::string zeros(400, '0');
    const std::vector<std::string> join = {"join",  "w.wav", "x.wav",  "y.wav",
                                           "z.wav", "-o",    "out.amb"};
    const std::vector<std::string> capsules = {"join",  "--from", "a-format", "w.wav",  "x.wav",
                                               "y.wav", "z.wav",  "-o",       "out.amb"};
    const std::vector<std::string> convert = {"convert", "w.wav", "--from", "fuma",
                                              "--to",    "ambix", "-o",     "out.amb"};
    const struct {
        std::vector<std::string> command;
        std::string option;
        std::string value;
        std::string says;
    } cases[] = {
        {join, "--gain", "1" + zeros, "the gain is a number of decibels from -200 to 200"},
        {join, "--gain", "-1" + zeros, "the gain is a number of decibels from -200 to 200"},
        {join, "--gain", "+1" + zeros + ".5", "the gain is a number of decibels from -200 to 200"},
        {convert, "--gain", "1" + zeros, "the gain is a number of decibels from -200 to 200"},
        {capsules, "--radius", "1" + zeros, "the capsules' distance from the centre"},
        {capsules, "--hpf", "1" + zeros, "--hpf: a frequency in Hz, above 0"},
        {{"check", "take.wav"}, "--segment", "1" + zeros, "--segment: a length in seconds"},
        {{"join", "--out-dir", "takes"},
         "-j",
         "1" + zeros,
         "--jobs: how many takes to join at once: a whole number, 1 or more"},
        {{"join", "--out-dir", "takes"},
         "-j",
         "4294967296",
         "--jobs: how many takes to join at once: a whole number, 1 or more"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.command;
        args.insert(args.end(), {c.option, c.value});
        // -j belongs to the batch form of join, so those cases also get a folder to look in. Their
        // other value, 4294967296, is 2^32: one more than 32 bits hold, where it would wrap to 0.
        if (c.option == "-j") args.insert(args.end(), {"--batch", "."});
        const Ran ran = Ambimux(args);
        EXPECT_EQ(ran.status, 2) << c.option << ": " << ran.err;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << c.option << ": " << ran.err;
        // The message must not echo the number, which would bury the explanation under 400 digits.
        EXPECT_EQ(ran.err.find(zeros), std::string::npos) << c.option << ": " << ran.err;
    }
    EXPECT_FALSE(fs::exists(dir / "out.amb"));
    EXPECT_FALSE(fs::exists(dir / "takes"));

    ASSERT_EQ(Ambimux({"join", "-q", "w.wav", "x.wav", "y.wav", "z.wav", "-o", "plain.amb"}).status,
              0);
    // The first two are 1e-401 with either sign, under the smallest double there is, and the third
    // is zero written with 401 digits. All three mean 0 dB, a factor of 1, so the output must
    // equal the plain join byte for byte.
    for (const std::string& tiny : {"0." + zeros + "1", "-0." + zeros + "1", zeros + "0"}) {
        const Ran ran = Ambimux(
            {"join", "-q", "w.wav", "x.wav", "y.wav", "z.wav", "-o", "tiny.amb", "--gain", tiny});
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ReadFile(dir / "tiny.amb"), ReadFile(dir / "plain.amb"));
    }
}

TEST_F(Cli, HelpAndVersion) {
    const struct {
        std::vector<std::string> args;
        // A part of standard output, not the whole, so the help text can grow without touching
        // these cases.
        std::string says;
    } cases[] = {
        {{"--help"}, "Usage: ambimux [OPTIONS] SUBCOMMAND"},
        {{"-h"}, "Subcommands:\n  join"},
        {{"join", "--help"}, "Usage: ambimux join"},
        {{"join", "--help"}, "--normalise"},
        {{"peak", "--help"}, "Usage: ambimux peak"},
        {{"info", "--help"}, "Usage: ambimux info"},
        {{"--version"}, "ambimux " AMBIMUX_VERSION "\n"},
    };
    for (const auto& c : cases) {
        const Ran ran = Ambimux(c.args);
        EXPECT_EQ(ran.status, 0) << c.args[0];
        EXPECT_EQ(ran.err, "");
        EXPECT_NE(ran.out.find(c.says), std::string::npos) << ran.out;
    }
}

}  // namespace

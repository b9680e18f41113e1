// What the command says when it cannot do what was asked, or does it otherwise than asked:
// each message names what is wrong and how far, through the real command.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/CommandTest.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;

// H:MM:SS.mmm of `frames` at `rate`, rounded down: whole seconds first, so that no count
// of frames overflows.
std::string Clock(std::uint64_t frames, std::uint32_t rate) {
    const std::uint64_t seconds = frames / rate;
    // The remainder is below the rate, itself under 2^32, so multiplying it by 1000 fits in 64
    // bits, where frames * 1000 would wrap for the largest time references. 480 frames at 48000
    // give 0 whole seconds and 480000 / 48000 = 10 ms: 0:00:00.010.
    const std::uint64_t ms = frames % rate * 1000 / rate;
    char text[64];
    // Hours have no fixed width: 2^64 - 1 samples at 48 kHz come to twelve digits of them, which
    // the 64-byte buffer holds with room to spare.
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64,
                  seconds / 3600, seconds / 60 % 60, seconds % 60, ms);
    return text;
}

// A 16-bit mono file at 48 kHz whose bext gives `timeReference`.
void WriteStamped(const fs::path& path, std::uint64_t timeReference) {
    // The remainder by 7 keeps Signal's second argument small, so the cast to 32 bits loses
    // nothing even for a reference of 2^64 - 1.
    WaveBuilder()
        .Fmt(PcmFormat(1, 48000, 16))
        .Chunk("bext", BextPayload(timeReference, "REC", ""))
        .Data(Signal(480, static_cast<std::uint32_t>(timeReference % 7)))
        .WriteTo(path);
}

// The plain set most cases start from, each file's signal made with its own letter's code. A setup
// that needs a special file calls this first and then overwrites that one.
void WriteFour(const fs::path& dir) {
    for (const char* name : {"w.wav", "x.wav", "y.wav", "z.wav"})
        WriteMonoWave(dir / name, Signal(480, static_cast<std::uint32_t>(name[0])));
}

// Y's start against W's 0: the exact distance, and after, however far.
void WriteTimeReferences(const fs::path& dir, std::uint64_t y) {
    // The four come first, or they would replace the stamped w.wav and y.wav. X and Z stay without
    // a time reference, so the one warning expected is Y's.
    WriteFour(dir);
    WriteStamped(dir / "w.wav", 0);
    WriteStamped(dir / "y.wav", y);
}

// Covers only a Y that starts later than W; TimeReferenceBefore spells out its own text. 48000 is
// the rate WriteStamped gives its files.
std::string TimeReferenceWarning(std::uint64_t samples) {
    return "ambimux: y.wav: warning: the Y input starts " + std::to_string(samples) + " samples (" +
           Clock(samples, 48000) +
           ") after W by its time reference; it may not be of the same take\n";
}

// Must stand above kCases: both are initialised at run time in the order of their definitions, and
// kCases copies this vector and calls Join while it is being built.
const std::vector<std::string> kJoin = {"join",  "w.wav", "x.wav",   "y.wav",
                                        "z.wav", "-o",    "out.amb", "-q"};

std::vector<std::string> Join(std::vector<std::string> extra) {
    std::vector<std::string> args = kJoin;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The whole of stderr for a command line refused with status 2: the problem, then the subcommand
// whose help is to be read.
std::string Usage(const std::string& problem, const std::string& command) {
    return "ambimux: " + problem + "\nRun 'ambimux " + command + " --help' for more information.\n";
}

// One run of the command. In this table status 2 goes with a request that is refused as asked, 1
// with inputs that cannot be used, and 0 with a join that is done but remarked upon in stderr.
struct Case {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void(const fs::path&)> setup;
    // Needs at least the subcommand, since the test reads args[0].
    std::vector<std::string> args;
    int status;
    // Compared with all of stderr, so an extra warning fails a case as surely as a missing one.
    std::string err;
};

const Case kCases[] = {
    {"ConventionUnknown",
     WriteFour,
     {"convert", "w.wav", "--to", "y", "-o", "out.amb"},
     2,
     Usage("--to: 'y' is no convention; the conventions are ambix and fuma", "convert")},
    {"FromUnknown",
     WriteFour,
     {"split", "w.wav", "--from", "ambi", "-o", "p"},
     2,
     Usage("--from: 'ambi' is no convention; the conventions are ambix and fuma", "split")},
    {"BitsUnknown", WriteFour, Join({"--bits", "8"}), 2,
     Usage("--bits: '8' is no sample format; --bits takes 16, 24, 32 or float", "join")},
    {"TimeReferenceAllOnes",
     [](const fs::path& d) { WriteTimeReferences(d, std::numeric_limits<std::uint64_t>::max()); },
     kJoin, 0, TimeReferenceWarning(std::numeric_limits<std::uint64_t>::max())},
    {"TimeReferenceHalfWay",
     [](const fs::path& d) { WriteTimeReferences(d, std::uint64_t{1} << 63); }, kJoin, 0,
     TimeReferenceWarning(std::uint64_t{1} << 63)},
    {"TimeReferenceBefore",
     [](const fs::path& d) {
         WriteFour(d);
         // W at 2^64 - 1 and Y at 0 are as far apart as two references can be. A plain unsigned Y
         // - W would wrap to 1 and read as one sample after, so the two must be compared before
         // they are subtracted.
         WriteStamped(d / "w.wav", std::numeric_limits<std::uint64_t>::max());
         WriteStamped(d / "y.wav", 0);
     },
     kJoin, 0,
     "ambimux: y.wav: warning: the Y input starts 18446744073709551615 samples (" +
         Clock(std::numeric_limits<std::uint64_t>::max(), 48000) +
         ") before W by its time reference; it may not be of the same take\n"},
    {"CapsulesUnknown",
     WriteFour,
     {"join", "--from", "a-format", "--capsules", "FLU,FRD,BLD,XYZ", "w.wav", "x.wav", "y.wav",
      "z.wav", "-o", "out.amb"},
     2,
     Usage("--capsules: 'XYZ' names no capsule; the capsules are FLU, FRD, BLD, BRU; FLD, FRU, "
           "BLU, BRD",
           "join")},
    {"NothingToConvert",
     [](const fs::path& d) {
         WriteFour(d);
         const Ran fuma = Ambimux(d, {"join", "w.wav", "x.wav", "y.wav", "z.wav", "-o", "b.amb"});
         // A fatal assertion returns from this lambda only, which is why it must return void; the
         // test body goes on and runs convert all the same.
         ASSERT_EQ(fuma.status, 0) << fuma.err;
     },
     {"convert", "b.amb", "--to", "fuma", "-o", "out.amb"},
     2,
     "ambimux: b.amb: it is FuMa already; there is nothing to convert\nRun 'ambimux convert "
     "--help' for more information.\n"},
    {"SplitEmptyPrefix",
     WriteFour,
     {"split", "w.wav", "-o", ""},
     2,
     Usage("--output: the prefix is empty; give the start of the files' names, such as take for "
           "take_W.wav",
           "split")},
    {"NarrowedByBits",
     [](const fs::path& d) {
         // W and Z stay 16-bit, X becomes 24-bit and Y 32-bit, so the message has to name Y's
         // format as the widest.
         WriteFour(d);
         WriteFile(d / "x.wav", MonoWave(std::vector<double>(480, 1000), wave::kInt24));
         WriteFile(d / "y.wav", MonoWave(std::vector<double>(480, -1000), wave::kInt32));
     },
     Join({"--bits", "16"}), 0,
     "ambimux: the inputs' sample formats differ; they are written as 16-bit integer, as --bits "
     "asks, narrower than the widest of them (32-bit integer)\n"},
    {"WidenedByBits",
     [](const fs::path& d) {
         // With 16-bit and 24-bit inputs and 32 asked for, no input is narrowed, and the message
         // speaks of widening alone.
         WriteFour(d);
         WriteFile(d / "x.wav", MonoWave(std::vector<double>(480, 1000), wave::kInt24));
     },
     Join({"--bits", "32"}), 0,
     "ambimux: the inputs' sample formats differ; each is widened exactly to 32-bit integer\n"},
    {"SplitOfAMissingFile",
     WriteFour,
     {"split", "gone.wav", "-o", "p"},
     1,
     "ambimux: gone.wav: it cannot be opened: No such file or directory\n"},
    {"ConvertOfAMissingFile",
     WriteFour,
     {"convert", "gone.wav", "--to", "ambix", "-o", "o"},
     1,
     "ambimux: gone.wav: it cannot be opened: No such file or directory\n"},
    {"InfoOfAMissingFile",
     WriteFour,
     {"info", "gone.wav"},
     1,
     "ambimux: gone.wav: it cannot be opened: No such file or directory\n"},
    {"PartAtAnotherRate",
     [](const fs::path& d) {
         // x2.wav is the second part of X, joined to x.wav by the plus sign in the arguments. Only
         // its rate is out of line, 44100 against the 48000 that WriteFour's files have.
         WriteFour(d);
         WriteMonoWave(d / "x2.wav", Signal(480, 9), 44100);
     },
     {"join", "w.wav", "x.wav+x2.wav", "y.wav", "z.wav", "-o", "out.amb"},
     1,
     "ambimux: x2.wav: this part of the X input is 44100 Hz where its first part, x.wav, is "
     "48000 Hz; the parts of an input must share their rate\n"},
    {"PeakOfNaNAlone",
     [](const fs::path& d) {
         // All four files are replaced, for a single input with numbers in it would give the set a
         // peak.
         for (const char* name : {"w.wav", "x.wav", "y.wav", "z.wav"})
             WriteFile(d / name, MonoWave(std::vector<double>(480, std::nan("")), wave::kFloat32));
     },
     {"peak", "w.wav", "x.wav", "y.wav", "z.wav"},
     1,
     "ambimux: the inputs hold no numbers, only NaN (not a number): they have no peak, and no "
     "gain can bring them up\n"},
};

// The plain TESTs below share this suite name but do not derive from this class, so each makes a
// TempDir of its own. The cases run under the prefix Cases/, which keeps the two suites apart.
class Message : public CommandTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Message, SaysWhatIsWrongAndHowFar) {
    const Case& c = GetParam();
    c.setup(dir.path());
    const Ran ran = Ambimux(c.args);
    EXPECT_EQ(ran.status, c.status) << ran.err;
    EXPECT_EQ(ran.err, c.err);
    // A refusal writes nothing.
    EXPECT_EQ(fs::exists(dir / "out.amb"), c.status == 0 && c.args[0] == "join");
}

INSTANTIATE_TEST_SUITE_P(Cases, Message, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A file named alone, in a folder the user may pass through but not list: its set cannot
// be looked for, and the folder is said with why.
TEST(Message, OfAFolderThatCannotBeReadSaysWhy) {
    // Root may list a folder whatever its mode, so the command has to run under another user id,
    // and only root can switch to one. The trial run of setpriv shows whether the switch works
    // here.
    if (geteuid() != 0 || RunProgram({"setpriv", "--reuid=65534", "true"}).status != 0)
        GTEST_SKIP() << "acting as another user needs root and setpriv";
    const TempDir dir;
    // User 65534 must be able to enter this folder and to create files in it; otherwise the
    // missing out.amb checked at the end would prove nothing.
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directory(dir / "card");
    WriteFour(dir / "card");
    // Mode 0711: others may open card/w.wav by its name, but cannot list the folder to find the
    // files that go with it.
    fs::permissions(dir / "card",
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    RunOptions options;
    options.cwd = dir.path();
    // The supplementary groups are dropped as well, since setpriv wants to be told what becomes of
    // them when the group id changes.
    const Ran ran = RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                AMBIMUX_BINARY, "join", "card/w.wav", "-o", "out.amb"},
                               options);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err,
              "ambimux: card/w.wav: cannot find its set: cannot read the folder card (Permission "
              "denied); name each input instead\n");
    EXPECT_FALSE(fs::exists(dir / "out.amb"));
}

// A name is shown as `ls -b` shows it wherever the command prints it: in a diagnostic, the
// summary of what was written, and what info describes.
TEST(Message, ShowsNamesAsLsDashBDoes) {
    const TempDir dir;
    WriteFour(dir.path());
    // The name holds a real newline. Printed as backslash and n, it leaves the message on one
    // line.
    Ran ran = Ambimux(dir.path(), {"join", "w.wav", "x.wav", "y.wav", "gone\n.wav", "-o", "o.amb"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err,
              "ambimux: gone\\n.wav: cannot use it as the Z input: it cannot be opened: No such "
              "file or directory\n");

    ran = Ambimux(dir.path(), {"join", "w.wav", "x.wav", "y.wav", "z.wav", "-o", "out\tput.amb"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(
        ran.out,
        "out\\tput.amb: 480 frames, 0:00:00.010, W X Y Z, FuMa first order, 16-bit integer\n");

    // ESC ]0; up to BEL is the sequence that sets a terminal's title, so a terminal would act on
    // this name if it were printed raw.
    fs::copy_file(dir / "w.wav", dir / "\033]0;owned\a.wav");
    ran = Ambimux(dir.path(), {"info", "\033]0;owned\a.wav"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // rfind from position 0 can match only at the very start, so this asks whether the output
    // begins with the escaped name.
    EXPECT_EQ(ran.out.rfind("\\033]0;owned\\a.wav:\n", 0), 0u) << ran.out;
    EXPECT_EQ(ran.out.find('\033'), std::string::npos);
}

}  // namespace

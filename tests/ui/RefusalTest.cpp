// Jobs the window refuses or cannot finish: what it says, and that nothing is lost.

#include "support/ExpectedTexts.h"
#include "ui/Window.h"

namespace {

using namespace testwave;

// A refused job: its message, and afterwards nothing new on disk, a file already at the
// output name as it was, and every file closed again.
struct Refusal {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    std::string name;
    // Writes or breaks the inputs in `dir`; returns the output name to choose.
    std::function<fs::path(const TempDir& dir)> setUp;
    // The message, with "DIR" standing for the test's directory.
    std::string text;
    // Compared as it stands: the directory is filled in only in the text.
    std::string caption;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Four good mono recordings of equal length, which each case then spoils in one way. Each letter's
// character code goes into its signal, 87 for W up to 90 for Z. The directory is passed in because
// the table is built before a test has one.
void Inputs(const TempDir& dir) {
    for (char s : std::string("WXYZ"))
        WriteMonoWave(dir / (std::string(1, s) + ".wav"), Signal(3000, static_cast<unsigned>(s)));
}

// Each setUp begins with good inputs, so the expected message can be traced to the one thing the
// case changes. Spoiling a second thing would make the result depend on the order in which the
// window checks.
std::vector<Refusal> Refusals() {
    const std::string rule =
        "; every input must be mono, of 16-, 24- or 32-bit integer or 32- or 64-bit float "
        "samples, at W's sample rate.";
    return {
        {"MissingW",
         [](const TempDir& d) {
             Inputs(d);
             fs::remove(d / "W.wav");
             return d / "out.amb";
         },
         "Couldn't open the W file \"DIR/W.wav\": Couldn't Enter Riff (No such file or "
         "directory)",
         "Error"},
        {"YNotAWaveFile",
         [](const TempDir& d) {
             Inputs(d);
             // A hundred letters have no RIFF header, so the file opens but is not recognised as a
             // wave file.
             WriteFile(d / "Y.wav", Bytes(100, 'a'));
             return d / "out.amb";
         },
         "Couldn't open the Y file \"DIR/Y.wav\": Not a Valid Wave File", "Error"},
        {"XStereo",
         [](const TempDir& d) {
             Inputs(d);
             // 6000 samples in two channels make 3000 frames, the length of the other inputs,
             // which leaves only the channel count wrong.
             WaveBuilder().Fmt(PcmFormat(2, 48000, 16)).Data(Signal(6000, 1)).WriteTo(d / "X.wav");
             return d / "out.amb";
         },
         "The X file \"DIR/X.wav\" has 2 channels" + rule, "Error"},
        {"Z8Bit",
         [](const TempDir& d) {
             Inputs(d);
             // At 8 bits a sample is one byte, so 3000 bytes again match the other inputs in
             // length.
             WaveBuilder().Fmt(PcmFormat(1, 48000, 8)).Data(Bytes(3000, 1)).WriteTo(d / "Z.wav");
             return d / "out.amb";
         },
         "The Z file \"DIR/Z.wav\" is 8-bit integer" + rule, "Error"},
        {"YAtAnotherRate",
         [](const TempDir& d) {
             Inputs(d);
             WriteMonoWave(d / "Y.wav", Signal(3000, 1), 44100);
             return d / "out.amb";
         },
         "The Y file \"DIR/Y.wav\" is 44100 Hz where W is 48000 Hz" + rule, "Error"},
        // The output takes W's rate, so W is named, though X differs from it.
        {"WAtRateZero",
         [](const TempDir& d) {
             Inputs(d);
             WriteMonoWave(d / "W.wav", Signal(3000, 1), 0);
             return d / "out.amb";
         },
         "The W file \"DIR/W.wav\" has a sample rate of 0 Hz, which no wave file can carry.",
         "Error"},
        {"OutputIsX",
         [](const TempDir& d) {
             Inputs(d);
             return d / "X.wav";
         },
         "The output file \"DIR/X.wav\" is the X file; writing it would destroy that "
         "recording. Choose another output file.",
         "Error"},
        {"OutputIsZByAnotherName",
         [](const TempDir& d) {
             Inputs(d);
             // A hard link is a second name for the same file, so comparing paths, even resolved
             // ones, would not reveal that the output is Z.
             fs::create_hard_link(d / "Z.wav", d / "out.amb");
             return d / "out.amb";
         },
         "The output file \"DIR/out.amb\" is the Z file; writing it would destroy that "
         "recording. Choose another output file.",
         "Error"},
        {"OutputIsWThroughALink",
         [](const TempDir& d) {
             Inputs(d);
             // Opening the output would follow the link and overwrite W, so the link's target has
             // to be compared and not its name.
             fs::create_symlink(d / "W.wav", d / "out.amb");
             return d / "out.amb";
         },
         "The output file \"DIR/out.amb\" is the W file; writing it would destroy that "
         "recording. Choose another output file.",
         "Error"},
        {"XIsWByAnotherName",
         [](const TempDir& d) {
             Inputs(d);
             // The old X must go first, since a hard link cannot be created over an existing name.
             fs::remove(d / "X.wav");
             fs::create_hard_link(d / "W.wav", d / "X.wav");
             return d / "out.amb";
         },
         "The X file \"DIR/X.wav\" is the same file as \"DIR/W.wav\", the W file; each slot must "
         "hold a recording of its own. Nothing was written.",
         "Error"},
        {"OutputIsAFolder",
         [](const TempDir& d) {
             Inputs(d);
             // The folder counts as an existing output, so the test puts no file there; the
             // directory listing checks that it stays.
             fs::create_directory(d / "out.amb");
             return d / "out.amb";
         },
         kWriteOpenError, "Error"},
        {"OutputFolderMissing",
         [](const TempDir& d) {
             Inputs(d);
             // The parent is missing too, so the test cannot put an old file at the output, and
             // the listing would show the folder if the conversion created it.
             return d / "no such folder" / "out.amb";
         },
         kWriteOpenError, "Error"},
    };
}

class Refused : public Window, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refused, SaysWhyAndWritesNothing) {
    // The inputs must be spoiled before anything is recorded below, or the setup's own changes
    // would look like the conversion's.
    const fs::path output = GetParam().setUp(dir);
    const bool outputThere = fs::exists(output);
    // Where the output name is free and its folder exists, a 333-byte file is put there, so that a
    // refusal which truncates or removes an old output is caught. An output that is already an
    // input, a link or a folder is left alone.
    if (!outputThere && fs::exists(output.parent_path())) WriteFile(output, Bytes(333, 7));
    std::map<fs::path, Bytes> before;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.is_regular_file() && e.file_size() < 1000000) before[e.path()] = ReadFile(e.path());
    // Taken after the old output is in place, so a temporary file left behind by the conversion
    // shows up as an extra name.
    const auto names = Listing(dir.path());
    ChooseAll(output);
    const std::size_t descriptors = OpenDescriptors();

    Convert();
    std::string text = GetParam().text;
    // XIsWByAnotherName has DIR twice in its message, so both must be filled in for the texts to
    // match.
    Replace(text, "DIR", dir.path().string());
    EXPECT_EQ(Messages(), (Said{{text, GetParam().caption}}));
    EXPECT_EQ(Listing(dir.path()), names);
    for (const auto& [path, bytes] : before) EXPECT_EQ(ReadFile(path), bytes) << path;
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);
}

// The table is built when the tests are registered, before any of them runs; the setUp functions
// in it are called later, once per test.
INSTANTIATE_TEST_SUITE_P(Table, Refused, ::testing::ValuesIn(Refusals()),
                         [](const auto& p) { return p.param.name; });

// A disk that fills up, as the file-size limit makes it: one box, and the old file stays.
// A long output fails while its samples are written, a short one only when the last of it
// is flushed as the file is finished.
struct FullDisk {
    std::string name;
    // Samples in each input. At four 16-bit channels, 1000000 of them need 8000000 bytes of output
    // against a limit of 1000000, and 2000 need 16000 against 1000.
    std::size_t samples;
    rlim_t limit;
    std::string text;
    // A field of its own because the two failures differ: the one while writing shows the same
    // words as text and caption, the other is captioned Error.
    std::string caption;
};
void PrintTo(const FullDisk& c, std::ostream* os) { *os << c.name; }

class DiskFull : public Window, public ::testing::WithParamInterface<FullDisk> {};

TEST_P(DiskFull, StopsAndKeepsTheOldFile) {
    const FullDisk& c = GetParam();
    WriteInputs(
        {Signal(c.samples, 1), Signal(c.samples, 2), Signal(c.samples, 3), Signal(c.samples, 4)});
    // At 5000 bytes the old file is larger than the limit of 1000 in WhileFinishing, so it could
    // not be written back in full during the conversion; it has to stay untouched until the new
    // one is complete.
    const Bytes old(5000, 9);
    WriteFile(Out(), old);
    ChooseAll(Out());

    {
        // The limit is confined to this block. The inputs are written before it, as a million
        // 16-bit samples would themselves exceed it.
        const FileSizeLimit limit(c.limit);
        Convert();
    }

    std::string text = c.text;
    Replace(text, "OUT", Out().string());
    EXPECT_EQ(Messages(), (Said{{text, c.caption}}));
    EXPECT_EQ(ReadFile(Out()), old);
    // The exact set of names, so a partly written temporary file left in the directory fails the
    // test.
    EXPECT_EQ(Listing(dir.path()),
              (std::set<std::string>{"W.wav", "X.wav", "Y.wav", "Z.wav", "out.amb"}));
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiskFull,
    ::testing::Values(FullDisk{"WhileWriting", 1000000, 1000000, kWriteSizeError, kWriteSizeError},
                      FullDisk{"WhileFinishing", 2000, 1000,
                               "Couldn't finish the output file \"OUT\": Couldn't put the "
                               "finished file in place (File too large). Nothing "
                               "was written.",
                               "Error"}),
    [](const auto& p) { return p.param.name; });

}  // namespace

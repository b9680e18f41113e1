/*
 * Builds the command's wording from a compile-time table. Text is both the key and the index:
 * Say<Text::X>(...) finds the words by position, checks the number of values against the
 * placeholders while compiling, wraps each argument as a Value and hands both to Fill, which
 * returns a std::string. Bigger messages are built inside out: the result of one Say goes into the
 * next as Worded, so it is not escaped a second time. Values are views, so whatever they look at
 * has to live until Fill returns.
 */
#pragma once

// Every text the command prints, in one table: its diagnostics on standard error, its
// results on standard output, the labels of its bar. A text's "{1}", "{2}" ... stand for the
// values it is given, in that order. The table is checked at compile time to number them
// from 1 without a gap, and each Say to give a text as many values as it takes, so that a
// text and its values cannot drift apart unseen.
//
// A value is shown safely: control characters, stray bytes and backslashes escaped as
// `ls -b` does, so that a file named with a newline or an escape sequence can neither
// forge a line nor reach the terminal as a command. A value that is itself a text of the
// table goes in as Worded.
//
// The layouts of `info` and `check` (a label and its figure on each line) and the options'
// help are not here: they are formats beside what they format.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "bformat/Engine.h"
#include "wording/Placeholders.h"
#include "wording/Quantities.h"

namespace cli {

// Each enumerator's number is the position of its entry in kTexts, so a new text goes at the same
// place in both lists, before Count. The underlying byte bounds the list: the 222 texts make Count
// 222, and once an enumerator would pass 255 the enum no longer compiles.
enum class Text : std::uint8_t {
    // The frame of every diagnostic, and where to read more after a usage error.
    Diagnostic,
    // In these frames the message is the last value and what it concerns comes before it. With
    // out.wav and a warning that reads "written, but ...", this one gives "ambimux: out.wav:
    // warning: written, but ...".
    DiagnosticOfFile,
    TakeDiagnostic,
    TakeDiagnosticOfFile,
    // Put around a message before the frame, so the message itself must not begin with "warning:".
    // JobsNotStarted has that word in its own text and would show it twice if wrapped here.
    Warning,
    RunHelp,
    // Usage errors the command line makes.
    UnknownSubcommand,
    UnknownOption,
    // The first value is a whole message that this one continues, the second the argument as
    // typed. With UnknownOption for -a.wav it reads "unknown option '-a.wav'; to name a file that
    // starts with '-', ... or write './-a.wav'".
    DashFileHint,
    OutputNameEmpty,
    // Says what value is wanted, not what was wrong, and names no option. FrequencyOption and
    // SegmentOption are worded the same way, so the option's name has to come from the text around
    // them.
    JobsCount,
    BatchNeedsFolders,
    BatchOfAFile,
    OutDirEmpty,
    GainProblem,
    FrequencyOption,
    SegmentOption,
    CapsuleOptionsAlone,
    MatrixWithCapsules,
    NormaliseCapsules,
    AmbixInputsNotQuad,
    AmbixInputsNamed,
    TracksOption,
    TracksNamedInputs,
    TracksOfLetters,
    PngOneFile,
    NoConvention,
    NoJoinFormat,
    NoConvertFormat,
    NoBits,
    PrefixEmpty,
    // What a count of inputs cannot be.
    InputsNameOne,
    // The start of NoSet's sentence, with the verb agreeing with the count: InputsNameOne gives "1
    // input names no channel set", this one the plural. A single count with a plural noun would
    // not do, as the verb changes too.
    InputsNameMany,
    // No space stands before {2}, because every row made from SetRow starts with its own newline.
    // Several rows can be strung together as they are and passed as one value.
    NoSet,
    SetRow,
    CapsulesNotFour,
    CapsulesNotQuad,
    QuadNotFour,
    // The counts are those of full-sphere sets, (order + 1) squared: 4 for the first order, 9 for
    // the second, 16 for the third. Other sets have names in FuMa but no AmbiX form, so {2} names
    // the set that was recognised.
    NoAmbixForm,
    // Names that are not files.
    NoSuchParts,
    // Finishes the sentence of NoSuchParts, as MissingPart does, so neither has a capital or a
    // full stop: "... as parts joined by '+' it names an empty part".
    EmptyPart,
    MissingPart,
    // The inputs, one by one.
    SlotInput,
    // A noun phrase without its article, like SlotInput, since the texts that take it write "the
    // {1}". SlotInput with W gives "the W input", this one "the input" where no slot needs naming.
    WholeInput,
    NotSeekable,
    CannotBeOpened,
    InputOpenFailed,
    // The second value is a predicate such as HasChannels, IsSamples or IsRate, which begin with a
    // verb for this reason: "the X input has 2 channels; each input must be mono".
    InputUnsuitable,
    HasChannels,
    IsSamples,
    IsRate,
    PartFormatDiffers,
    PartRate,
    RateZero,
    // A wave header holds the bytes per second in 32 unsigned bits, hence the limit of 4294967295.
    // The figure is rate times channels times bytes per sample: 16 channels of 32-bit samples are
    // 64 bytes a frame, so 67108863 Hz still fits and 67108864 Hz does not.
    RateTooHigh,
    FormatsDiffer,
    // The counterpart of FormatsDiffer for when --bits asks for less than the widest input.
    // FormatsDiffer promises an exact widening, which would be untrue here, so this text names
    // both the format written and the widest one.
    FormatsNarrowed,
    SizeUnknown,
    CutShort,
    WLost,
    ShortInput,
    // W sets the length of a B-format join: a shorter input is padded and a longer one is cut to
    // it. CapsuleLong follows another rule, the shortest capsule setting the length, because each
    // decoded channel needs a sample from all four.
    LongInput,
    CapsuleLong,
    ChunkTooLarge,
    BextTooShort,
    IxmlMalformed,
    SamplesAfter,
    // SamplesAfter and SamplesBefore give the direction of an offset and end on a preposition, so
    // that the next word can be W in TimeReferenceDiffers or "the part before it ends" in
    // PartDoesNotContinue. The count passed should carry no sign, as the choice of text already
    // says which way it goes.
    SamplesBefore,
    TimeReferenceDiffers,
    TimeCodeNotCarried,
    PartDoesNotContinue,
    // The sound field's checks.
    NamedAs,
    // Names no input, so it follows the NamedAs messages as their remedy. CapsulesAsGiven does the
    // same for capsule numbers, and ChannelsNotCapsules for B-format names given as capsules.
    AsGiven,
    ChannelMissing,
    CapsuleNumbered,
    CapsulesAsGiven,
    NamedAsChannel,
    ChannelsNotCapsules,
    SameInput,
    SamePart,
    PartsOfChannels,
    SameSamples,
    // The ratio compares the energy of X, Y and Z together with W's. FuMa holds W 3 dB lower,
    // which halves its energy and turns SN3D's 1 into 2.
    LevelsShowAmbix,
    LevelsShowFuma,
    // N3D holds the first-order channels higher by the square root of 3, so their energy is 3
    // times SN3D's, and 10 log10(3) is the 4.77 dB the text tells the user to take off. The first
    // value is the convention that was assumed and the second the ratio, unlike the two texts
    // before it, which take the ratio alone.
    LevelsShowFullNorm,
    LikeCapsules,
    AmbixNamedAmb,
    // The output.
    OutputIsInput,
    OutputTooLarge,
    OutputOpenFailed,
    // The value is CharacterDevice, BlockDevice, Socket or Fifo, which bring their own article:
    // "it is a FIFO, not a file; ...".
    IsNoFile,
    CharacterDevice,
    BlockDevice,
    Socket,
    Fifo,
    OutputDeleted,
    SharedLink,
    FolderNotWritable,
    // Continues a reason such as FolderNotWritable. It explains why the folder matters even when
    // the old file could itself be written: the replacement is a new file in that folder, renamed
    // over the old one.
    MadeBeside,
    WriteFailed,
    CloseFailed,
    // Unlike WriteFailed and CloseFailed this does not say that nothing was written, because the
    // file is already in place. It belongs with exit status kNotDurable, where those two belong
    // with kFailed.
    SyncFailed,
    ClippedOne,
    // The value brings its noun, as in "3 samples", and the choice between this text and
    // ClippedOne settles only "was" or "were". Both must be picked from the same count or the
    // sentence disagrees with itself.
    ClippedMany,
    NotANumberOne,
    NotANumberMany,
    // Joins two finished messages, such as one on clipping and one on NaN, into a single warning.
    // Both have to go in as Worded.
    BothWarnings,
    GainsClip,
    // Takes the same three values as GainsClip in the same order: the overshoot in dB, the output
    // format and the highest gain that fits. Only the advice differs, since with --normalise the
    // level is not chosen by --gain and has to be given in its place.
    GainsClipNormalised,
    Silent,
    Interrupted,
    InterruptedNothingWritten,
    OutOfMemory,
    OutOfMemoryNothingWritten,
    // What was written, and the words for its kind.
    Summary,
    Quad,
    Ambix,
    Fuma,
    BFormat,
    Mono,
    LayoutFuma,
    // The dash between the two values is not ASCII and takes three bytes in UTF-8 but one column,
    // so anything that aligns this text must count with ColumnsOf and not by size.
    LayoutAmbix,
    LayoutQuad,
    OrderFull,
    OrderHorizontal,
    OrderMixed,
    First,
    Second,
    Third,
    // peak.
    PeakIs,
    // Results for standard output, like this one, PeakIs and Summary, end with their own newline.
    // The diagnostics have none, so adding one here or leaving one out there would change how the
    // lines break.
    NormValIs,
    PeakSilent,
    PeakNoNumbers,
    // convert and split.
    MarkedNotAmbix,
    MarkedNotCapsules,
    ConventionUnknown,
    SourceNotFourCapsules,
    NothingToConvert,
    NoOtherForm,
    // check.
    NoBFormatSet,
    NoAmbixChannels,
    PictureNotWritten,
    PictureIsInput,
    // A-format.
    CapsulesOption,
    NameFourCapsules,
    UnknownCapsule,
    CapsuleTwice,
    CapsulesMixed,
    MatrixLine,
    MatrixUnreadable,
    MatrixTooLarge,
    MatrixNotANumber,
    MatrixNotFinite,
    MatrixRowLength,
    // Fills MatrixTooFewRows together with Rows, so that it reads "it holds 1 row of numbers" or
    // "it holds 3 rows of numbers".
    OneRow,
    Rows,
    MatrixTooFewRows,
    MatrixFifthRow,
    MatrixWideText,
    MatrixAllZero,
    // The value is the rank of the four rows. If two rows are equal and the others independent,
    // they span 3 of the four dimensions, and some mixture of the inputs can no longer be told
    // from silence.
    MatrixSingular,
    MatrixWaiting,
    // Begins with its own "note:", being neither an error nor a warning, so it is not meant to go
    // inside Warning.
    NoRadius,
    RadiusOutOfRange,
    // The upper bound is half the sample rate, exclusive: with inputs at 48000 Hz the corner must
    // lie below 24000 Hz.
    HighPassOutOfRange,
    // Sets found by name.
    NoSetBeside,
    FolderOfFileUnreadable,
    IncompleteOne,
    IncompleteMany,
    TakeUnnamed,
    TracksToChoose,
    ChannelAmbiguous,
    SetsAmbiguous,
    // Can be nested to list any number of alternatives: the result goes back in as the first
    // value, giving "A; or B" and then "A; or B; or C". It has to go back as Worded, or escapes
    // already made in a name would be escaped again at each step.
    OrSet,
    CannotFindSet,
    NotAFile,
    FoundSet,
    // One indented line for each file under the heading of FoundSet. Both end in a newline, so
    // heading and lines can be printed one after the other with nothing between.
    FoundFile,
    // A batch: its diagnostics, its table and the words of its results.
    FolderUnreadable,
    NoSetsFound,
    FolderNotCreated,
    DanglingOutDir,
    NotAFolder,
    SharedOutDir,
    SameTakeName,
    TableTake,
    TableFrames,
    TableDuration,
    TableResult,
    TableNone,
    Joined,
    // The value is OneWarning or ManyWarnings, filled first: "joined with 2 warnings". That
    // result, or plain Joined, can in turn be the value of JoinedNotDurable: "joined with 2
    // warnings, not known to be on the disk".
    JoinedWithWarnings,
    OneWarning,
    ManyWarnings,
    JoinedNotDurable,
    Stopped,
    Failed,
    NotBegun,
    BatchInterrupted,
    // The first value appears twice, as the number of jobs started and the number the batch goes
    // on with, so the text takes three values for its four placeholders.
    JobsNotStarted,
    TakeThrew,
    TakeThrewUnknown,
    // A clause for BatchInterrupted, whose own second half is TakesNotBegun or NoneLeftToBegin:
    // "interrupted; 2 takes stopped and thrown away, none left to begin". The innermost text is
    // filled first.
    TakesStopped,
    TakesNotBegun,
    NoneLeftToBegin,
    OneTake,
    ManyTakes,
    // This and the words after it are short forms for the table's result column. The full
    // explanation is in a diagnostic of its own, here SameTakeName, so these stay brief enough not
    // to widen the table.
    SameNameWord,
    NoSetWord,
    IncompleteWord,
    NoNameWord,
    AmbiguousWord,
    TracksWord,
    // Standard output lost.
    StdoutFailed,
    // Finished uses this one when the failed flush left an errno, and StdoutFailed when only the
    // stream's error flag shows the loss and there is no reason to give.
    StdoutFailedWhy,
    // Turns the loss of standard output into a remark on a file that was written. Finished puts
    // the result inside Warning and lets the command's status stand.
    WrittenBut,
    // The bar's labels.
    BarPeak,
    BarCheck,
    BarJoin,
    BarConvert,
    BarSplit,
    BarBatch,
    // Not a text but the number of them, which TextsWellFormed compares with the table's size. It
    // must stay last, has no entry in kTexts and must not be passed to WordsOf.
    Count
};

struct TextEntry {
    // Repeats what the entry's position already says, so that TextsWellFormed can find an entry
    // that is out of place.
    Text text;
    // Views a string literal, which lives as long as the program, so the views WordsOf returns
    // never dangle.
    std::string_view words;
};

// The size is left to the compiler on purpose of the check below: were it written as Count, a
// forgotten last entry would be filled in silently with empty words, where now the array comes out
// too short.
inline constexpr TextEntry kTexts[] = {
    {Text::Diagnostic, "ambimux: {1}"},
    {Text::DiagnosticOfFile, "ambimux: {1}: {2}"},
    {Text::TakeDiagnostic, "ambimux: take {1}: {2}"},
    {Text::TakeDiagnosticOfFile, "ambimux: take {1}: {2}: {3}"},
    {Text::Warning, "warning: {1}"},
    {Text::RunHelp, "Run '{1} --help' for more information."},
    {Text::UnknownSubcommand, "unknown subcommand '{1}'; the subcommands are {2}"},
    {Text::UnknownOption, "unknown option '{1}'"},
    {Text::DashFileHint,
     "{1}; to name a file that starts with '-', put '--' before it, after the options, or write "
     "'./{2}'"},
    {Text::OutputNameEmpty, "the output name is empty; give the file to write"},
    {Text::JobsCount, "how many takes to join at once: a whole number, 1 or more"},
    {Text::BatchNeedsFolders, "name the folders to look in"},
    {Text::BatchOfAFile,
     "'{1}' is a file; --batch looks in folders (join one file alone, without --batch, to find "
     "its set)"},
    {Text::OutDirEmpty, "the folder name is empty; give the folder to write the takes into"},
    {Text::GainProblem,
     "the gain is a number of decibels from -200 to 200, written as a decimal such as -6 or 3.5"},
    {Text::FrequencyOption, "a frequency in Hz, above 0"},
    {Text::SegmentOption, "a length in seconds, above 0"},
    {Text::CapsuleOptionsAlone,
     "--capsules, --inverted, --matrix, --radius and --hpf are for --from a-format"},
    {Text::MatrixWithCapsules,
     "--matrix gives each input's part in W, X, Y and Z itself: --capsules cannot be used with "
     "it"},
    {Text::NormaliseCapsules, "--normalise cannot be used with --from a-format"},
    {Text::AmbixInputsNotQuad,
     "--from ambix writes B-format (FuMa, or AmbiX with --ambix), not quad"},
    {Text::AmbixInputsNamed,
     "--from ambix joins the inputs named, in ACN order: sets are found by FuMa's marks, one "
     "file alone or a batch"},
    {Text::TracksOption,
     "FIRST-LAST: the numbers of the tracks that are one set's channels, as many as a set has "
     "({1}), such as 1-4 or 5-8 for four, 1-3 for a horizontal set"},
    {Text::TracksNamedInputs,
     "--tracks chooses the tracks of a take found by one file's name, or of each take with "
     "--batch; inputs named are joined as given"},
    {Text::TracksOfLetters,
     "--tracks chooses among track numbers, and the set {1} is named by its channels' letters; "
     "join it without --tracks"},
    {Text::PngOneFile, "draws one file: give one FILE with it"},
    {Text::NoConvention, "'{1}' is no convention; the conventions are ambix and fuma"},
    {Text::NoJoinFormat,
     "'{1}' is no format join reads its inputs as; it reads ambix (AmbiX signals in ACN order) "
     "or a-format (a tetrahedral microphone's capsules)"},
    {Text::NoConvertFormat,
     "'{1}' is none of what IN can be: ambix, fuma, or a-format (a tetrahedral microphone's "
     "capsules)"},
    {Text::NoBits, "'{1}' is no sample format; --bits takes {2}"},
    {Text::PrefixEmpty,
     "the prefix is empty; give the start of the files' names, such as take for take_W.wav"},
    {Text::InputsNameOne, "{1} input names"},
    {Text::InputsNameMany, "{1} inputs name"},
    {Text::NoSet,
     "{1} no channel set; the inputs are mono files in FuMa order, their count saying which set "
     "they are:{2}"},
    {Text::SetRow, "\n  {1}  {2}"},
    {Text::CapsulesNotFour, "--from a-format takes 4 inputs, one for each capsule, not {1}"},
    {Text::CapsulesNotQuad,
     "--from a-format writes B-format (FuMa, or AmbiX with --ambix), not quad"},
    {Text::QuadNotFour,
     "--quad takes 4 inputs (front left, front right, back left, back right), not {1}"},
    {Text::NoAmbixForm,
     "{1} inputs are the set {2}, which has no AmbiX form: AmbiX holds the full-sphere sets of "
     "the first, second and third order only (4, 9 or 16 inputs)"},
    {Text::NoSuchParts, "no file has this name, and as parts joined by '+' it names {1}"},
    {Text::EmptyPart, "an empty part"},
    {Text::MissingPart, "'{1}', which does not exist"},
    {Text::SlotInput, "{1} input"},
    {Text::WholeInput, "input"},
    {Text::NotSeekable,
     "ambimux needs a file it can seek in, not a pipe or FIFO; save the stream to a file first"},
    {Text::CannotBeOpened, "it cannot be opened: {1}"},
    {Text::InputOpenFailed, "cannot use it as the {1}: {2}"},
    {Text::InputUnsuitable, "the {1} {2}"},
    {Text::HasChannels, "has {1} channels; each input must be mono"},
    {Text::IsSamples,
     "is {1}; each input must be 16-, 24- or 32-bit integer or 32- or 64-bit float"},
    {Text::IsRate, "is {1} Hz where W is {2} Hz"},
    {Text::PartFormatDiffers,
     "continues with {1} samples, unlike the part before it; the parts of an input must share "
     "their format"},
    {Text::PartRate,
     "this part of the {1} is {2} Hz where its first part, {3}, is {4} Hz; the parts of an "
     "input must share their rate"},
    {Text::RateZero, "the {1} has a sample rate of 0 Hz, which no reader takes"},
    {Text::RateTooHigh,
     "the {1}'s sample rate of {2} Hz would give the output {3} bytes a second, more than a wave "
     "header can say (4294967295)"},
    {Text::FormatsDiffer, "the inputs' sample formats differ; each is widened exactly to {1}"},
    {Text::FormatsNarrowed,
     "the inputs' sample formats differ; they are written as {1}, as --bits asks, narrower than "
     "the widest of them ({2})"},
    {Text::SizeUnknown,
     "the {1}'s data chunk gives no size (as an unfinished recording or a pipe leaves it); read "
     "to the end of the file: {2}"},
    {Text::CutShort, "the {1} ends {2} before its data chunk says; the output ends with it"},
    {Text::WLost, "the W input lost {1} while it was read; the output has silence in their place"},
    {Text::ShortInput, "the {1} is {2} shorter than W; padded with silence"},
    {Text::LongInput, "the {1} is {2} longer than W; they are not used"},
    {Text::CapsuleLong,
     "the {1} runs {2} ({3}) past the end of the shortest capsule, the {4} in {5}: the output "
     "ends where that one does, as every channel is decoded from all four"},
    {Text::ChunkTooLarge,
     "its {1} chunk is larger than {2} bytes; the output is written without it"},
    {Text::BextTooShort,
     "its bext chunk is shorter than the 602 bytes of its fixed part; the output is written "
     "without it"},
    {Text::IxmlMalformed,
     "its {1} chunk is not an iXML document; the output is written without it"},
    {Text::SamplesAfter, "{1} ({2}) after"},
    {Text::SamplesBefore, "{1} ({2}) before"},
    {Text::TimeReferenceDiffers,
     "the {1} starts {2} W by its time reference; it may not be of the same take"},
    {Text::TimeCodeNotCarried,
     "the {1} carries a bext chunk with its time reference, but W ({2}) carries none; the "
     "output's recorder chunks are W's alone, so it is written without a time reference"},
    {Text::PartDoesNotContinue,
     "this part of the {1} starts {2} the part before it ends, by their time references; it may "
     "not continue it"},
    {Text::NamedAs, "{1} is {2} by its name but was given as {3}"},
    {Text::AsGiven,
     "nothing was written. Give the inputs in the order their names say, or join them in the "
     "places given with --as-given where the names are wrong"},
    {Text::ChannelMissing,
     "{1} is missing: the inputs' names mark channels of a set that has {2} too, and none of "
     "them is that channel"},
    {Text::CapsuleNumbered,
     "{1} is capsule {2} by its number but was given as capsule {3}, the {4}"},
    {Text::CapsulesAsGiven,
     "nothing was written. Give the capsules in the order of their numbers, or join them in the "
     "places given with --as-given where the numbers are wrong"},
    {Text::NamedAsChannel, "{1} is {2} by its name: a channel of B-format, not a capsule"},
    {Text::ChannelsNotCapsules,
     "nothing was written. Join B-format channels without --from a-format, or capsules so named "
     "with --as-given"},
    {Text::SameInput,
     "the {1} is the same file as {2}, the {3}; each must be a recording of its own. Nothing "
     "was written"},
    {Text::SamePart,
     "a part of the {1} is the same file as {2}, an earlier part of it; each must be a "
     "recording of its own. Nothing was written"},
    {Text::PartsOfChannels,
     "it is joined by '+' with files of other channels of its take ({1}), but marks none of "
     "them; each takes its channel's place, and this one has none"},
    {Text::SameSamples,
     "the {1} holds the same samples as {2}, the {3}: one recording may have been copied for "
     "another"},
    {Text::LevelsShowAmbix,
     "the levels show SN3D (AmbiX), not the FuMa the inputs were read as: X, Y and Z hold {1} "
     "times W's energy over 200 Hz to 2 kHz (FuMa about 2, SN3D 1, N3D 3). If they are AmbiX "
     "signals, say so with --from ambix"},
    {Text::LevelsShowFuma,
     "the levels show FuMa, not the AmbiX the inputs were read as: X, Y and Z hold {1} times "
     "W's energy over 200 Hz to 2 kHz (FuMa about 2, SN3D 1, N3D 3). If they are FuMa signals, "
     "say so with --from fuma"},
    {Text::LevelsShowFullNorm,
     "the levels show N3D, not the {1} the inputs were read as: X, Y and Z hold {2} times "
     "W's energy over 200 Hz to 2 kHz (FuMa about 2, SN3D 1, N3D 3). N3D signals are not "
     "taken: bring them to SN3D first, X, Y and Z each lowered by 4.77 dB"},
    {Text::LikeCapsules,
     "the four inputs look like a tetrahedral microphone's capsules (A-format), not B-format: "
     "their levels are near-equal and every two of them are strongly alike. If they are "
     "capsule signals, decode them with --from a-format"},
    {Text::AmbixNamedAmb,
     "an AmbiX file is written under a name ending in .amb, which names a FuMa file; name it "
     ".wav"},
    {Text::OutputIsInput, "the output is also the {1}; writing it would destroy that input"},
    {Text::OutputTooLarge, "the output would be {1} bytes, more than a file can hold"},
    {Text::OutputOpenFailed, "cannot create the output: {1}"},
    {Text::IsNoFile, "it is {1}, not a file; the output must be a regular file"},
    {Text::CharacterDevice, "a character device"},
    {Text::BlockDevice, "a block device"},
    {Text::Socket, "a socket"},
    {Text::Fifo, "a FIFO"},
    {Text::OutputDeleted,
     "the file it names has been deleted; the output must be a file with a name"},
    {Text::SharedLink,
     "it is a symbolic link in a sticky, world-writable folder that neither you nor the folder's "
     "owner made; such a link is not followed"},
    {Text::FolderNotWritable, "the folder {1} cannot be written ({2})"},
    {Text::MadeBeside, "{1}; ambimux makes the new file beside the old one and renames it over it"},
    {Text::WriteFailed, "writing the output failed: {1}; nothing was written"},
    {Text::CloseFailed, "finishing the output failed: {1}; nothing was written"},
    {Text::SyncFailed,
     "{1}; after a machine crash or power cut the name may lead to the old file, or to none"},
    {Text::ClippedOne, "{1} past the output's full scale was clipped"},
    {Text::ClippedMany, "{1} past the output's full scale were clipped"},
    {Text::NotANumberOne, "{1} not a number (NaN) was written as 0"},
    {Text::NotANumberMany, "{1} not a number (NaN) were written as 0"},
    {Text::BothWarnings, "{1}; {2}"},
    {Text::GainsClip,
     "the gains would take samples up to {1} dB past the full scale of {2} output; nothing was "
     "written. Write float samples (--bits float), or lower the level (--gain {3}, or lower)"},
    {Text::GainsClipNormalised,
     "the gains would take samples up to {1} dB past the full scale of {2} output; nothing was "
     "written. Write float samples (--bits float), or give the level in place of --normalise "
     "(--gain {3}, or lower)"},
    {Text::Silent, "the inputs are silent (peak 0); joined without gain"},
    {Text::Interrupted, "interrupted"},
    {Text::InterruptedNothingWritten, "interrupted; nothing was written"},
    {Text::OutOfMemory, "out of memory"},
    {Text::OutOfMemoryNothingWritten, "out of memory; nothing was written"},
    {Text::Summary, "{1}: {2} frames, {3}, {4}, {5}\n"},
    {Text::Quad, "quad"},
    {Text::Ambix, "AmbiX"},
    {Text::Fuma, "FuMa"},
    {Text::BFormat, "B-format"},
    {Text::Mono, "mono"},
    {Text::LayoutFuma, "{1}, FuMa {2}"},
    {Text::LayoutAmbix, "{1}–{2}, AmbiX {3}"},
    {Text::LayoutQuad, "quad: front left, front right, back left, back right"},
    {Text::OrderFull, "{1} order"},
    {Text::OrderHorizontal, "{1} order horizontal"},
    {Text::OrderMixed, "mixed order {1}H{2}P"},
    {Text::First, "first"},
    {Text::Second, "second"},
    {Text::Third, "third"},
    {Text::PeakIs, "peak: {1}\n"},
    {Text::NormValIs, "NormVal = {1}\n"},
    {Text::PeakSilent, "the inputs are silent (peak 0): no gain can bring them up"},
    {Text::PeakNoNumbers,
     "the inputs hold no numbers, only NaN (not a number): they have no peak, and no gain can "
     "bring them up"},
    {Text::MarkedNotAmbix, "it is marked B-format, which is FuMa, not AmbiX"},
    {Text::MarkedNotCapsules, "it is marked B-format, not A-format: its channels are no capsules'"},
    {Text::ConventionUnknown,
     "it is not marked B-format, and nothing in a wave file marks AmbiX: say which it is with "
     "--from ambix or --from fuma"},
    {Text::SourceNotFourCapsules, "it has {1} channels; A-format is 4, one for each capsule"},
    {Text::NothingToConvert, "it is {1} already; there is nothing to convert"},
    {Text::NoOtherForm,
     "it has {1} channels: only the full-sphere sets of 4, 9 or 16 channels have both a FuMa and "
     "an AmbiX form"},
    {Text::NoBFormatSet, "it has {1} channels, which no B-format set has"},
    {Text::NoAmbixChannels,
     "it has {1} channels: only the full-sphere sets of 4, 9 or 16 channels have an AmbiX form"},
    {Text::PictureNotWritten, "{1}; the picture was not written"},
    {Text::PictureIsInput,
     "it is {1}, the file being checked: the picture would replace that recording; give --png "
     "another name"},
    {Text::CapsulesOption, "--capsules: {1}"},
    {Text::NameFourCapsules, "name four capsules, separated by commas ({1})"},
    {Text::UnknownCapsule, "'{1}' names no capsule; the capsules are {2}"},
    {Text::CapsuleTwice, "{1} is named twice"},
    {Text::CapsulesMixed,
     "{1} is of the other tetrahedron than the capsules before it; a microphone's four are all "
     "of one: {2}"},
    {Text::MatrixLine, "line {1}: {2}"},
    {Text::MatrixUnreadable, "cannot read it: {1}"},
    {Text::MatrixTooLarge, "it is larger than {1} KiB: no matrix of four rows of four numbers"},
    {Text::MatrixNotANumber, "'{1}' is not a number"},
    {Text::MatrixNotFinite, "'{1}' is not a finite number"},
    {Text::MatrixRowLength, "it holds {1} numbers; each row holds four, one for each input"},
    {Text::OneRow, "{1} row"},
    {Text::Rows, "{1} rows"},
    {Text::MatrixTooFewRows, "it holds {1} of numbers; a matrix has four (W, X, Y, Z)"},
    {Text::MatrixFifthRow, "a fifth row; a matrix has four (W, X, Y, Z)"},
    {Text::MatrixWideText, "it is written in UTF-16; save it as plain text (UTF-8)"},
    {Text::MatrixAllZero, "every number in it is 0: it would decode the capsules to silence"},
    {Text::MatrixSingular,
     "its rows are not independent (they span {1} of the four dimensions): sound from some "
     "directions would be lost; check its numbers against the microphone's calibration"},
    {Text::MatrixWaiting, "waiting for the matrix to be written to it (Ctrl-C stops)"},
    {Text::NoRadius,
     "note: no --radius given: the capsules are taken as coincident, and their spacing is not "
     "corrected for"},
    {Text::RadiusOutOfRange,
     "--radius {1}: the capsules' distance from the centre must be from {2} to {3} mm"},
    {Text::HighPassOutOfRange, "--hpf must be above 0 and below half the inputs' rate of {1} Hz"},
    {Text::NoSetBeside,
     "no file beside it has the same name but for the channel's mark (a letter W, X, Y, Z …, or "
     "a track number Tr1, 1 …); name each input instead"},
    {Text::FolderOfFileUnreadable,
     "cannot find its set: cannot read the folder {1} ({2}); name each input instead"},
    {Text::IncompleteOne, "the set {1} is incomplete: {2} is missing"},
    {Text::IncompleteMany, "the set {1} is incomplete: {2} are missing"},
    {Text::TakeUnnamed,
     "its take would be named '{1}', which is no name for a file of its own; join it alone, "
     "naming the output with -o"},
    {Text::TracksToChoose,
     "the take {1} has {2} tracks, {3}, and their numbers do not say which are a set's "
     "channels: unasked, only tracks 1 to 4 are taken, as W X Y Z; choose them with --tracks, "
     "as --tracks 1-4 or --tracks 5-8 for four of them, --tracks 1-3 for a horizontal set "
     "W X Y"},
    {Text::ChannelAmbiguous, "the set {1} is ambiguous: {2} files could be its {3}: {4}"},
    {Text::SetsAmbiguous, "the names beside it make more than one set: {1}"},
    {Text::OrSet, "{1}; or {2}"},
    {Text::CannotFindSet, "cannot find its set: {1}"},
    {Text::NotAFile, "it is not a file"},
    {Text::FoundSet, "found the set {1}:\n"},
    {Text::FoundFile, "  {1}  {2}\n"},
    {Text::FolderUnreadable, "cannot read the folder: {1}"},
    {Text::NoSetsFound, "no set of channel files found in the folders given"},
    {Text::FolderNotCreated, "cannot create the folder: {1}"},
    {Text::DanglingOutDir,
     "it is a symbolic link to '{1}', which does not exist; make that folder, or give --out-dir "
     "another"},
    {Text::NotAFolder, "it is not a folder; --out-dir names the folder that gets the takes"},
    {Text::SharedOutDir,
     "it is another user's folder in a sticky, world-writable folder, where its owner could "
     "put links at the takes' names; choose a folder of your own"},
    {Text::SameTakeName,
     "its take {1} has the name of the take of {2}; not joined, so as not to overwrite {3}"},
    {Text::TableTake, "take"},
    {Text::TableFrames, "frames"},
    {Text::TableDuration, "duration"},
    {Text::TableResult, "result"},
    {Text::TableNone, "-"},
    {Text::Joined, "joined"},
    {Text::JoinedWithWarnings, "joined with {1}"},
    {Text::OneWarning, "{1} warning"},
    {Text::ManyWarnings, "{1} warnings"},
    {Text::JoinedNotDurable, "{1}, not known to be on the disk"},
    {Text::Stopped, "stopped"},
    {Text::Failed, "failed"},
    {Text::NotBegun, "not begun"},
    {Text::BatchInterrupted, "interrupted; {1}"},
    {Text::JobsNotStarted,
     "warning: only {1} of {2} jobs could be started ({3}); the batch goes on with {1}"},
    {Text::TakeThrew, "{1}; nothing was written"},
    {Text::TakeThrewUnknown, "an unforeseen failure; nothing was written"},
    {Text::TakesStopped, "{1} stopped and thrown away, {2}"},
    {Text::TakesNotBegun, "{1} not begun: {2}"},
    {Text::NoneLeftToBegin, "none left to begin"},
    {Text::OneTake, "{1} take"},
    {Text::ManyTakes, "{1} takes"},
    {Text::SameNameWord, "same name as another take"},
    {Text::NoSetWord, "no set"},
    {Text::IncompleteWord, "incomplete"},
    {Text::NoNameWord, "no name"},
    {Text::AmbiguousWord, "ambiguous"},
    {Text::TracksWord, "tracks to choose"},
    {Text::StdoutFailed, "writing standard output failed"},
    {Text::StdoutFailedWhy, "writing standard output failed: {1}"},
    {Text::WrittenBut, "written, but {1}"},
    {Text::BarPeak, "peak"},
    {Text::BarCheck, "check"},
    {Text::BarJoin, "join"},
    {Text::BarConvert, "convert"},
    {Text::BarSplit, "split"},
    {Text::BarBatch, "batch"},
};

using wording::Placeholders;

// Holds the table to the enum. An equal size together with every entry standing at its own number
// rules out a missing, doubled or swapped text.
constexpr bool TextsWellFormed() {
    if (std::size(kTexts) != static_cast<std::size_t>(Text::Count)) return false;
    // If two neighbours are swapped, the entry at i carries i + 1 and the check fails at once.
    // Empty words and a negative result from Placeholders, its sign for bad numbering, fail it
    // too.
    for (std::size_t i = 0; i < std::size(kTexts); ++i)
        if (static_cast<std::size_t>(kTexts[i].text) != i || kTexts[i].words.empty() ||
            Placeholders(kTexts[i].words) < 0)
            return false;
    return true;
}
// Evaluated wherever this header is included, so a faulty table stops the build. WordsOf and
// ValuesOf rely on it and check nothing themselves.
static_assert(TextsWellFormed(), "kTexts lists every Text once, in order, its values from {1}");

// A plain index, with no search and no bounds check: it is right for every Text but Count, which
// would read one past the end.
constexpr std::string_view WordsOf(Text text) {
    return kTexts[static_cast<std::size_t>(text)].words;
}

// How many values the text takes.
constexpr std::size_t ValuesOf(Text text) {
    // The cast would turn a negative result into a huge count, but the assertion above has already
    // ruled that out for every entry.
    return static_cast<std::size_t>(Placeholders(WordsOf(text)));
}

// A value that is already a text of the command, put in as it is.
struct Worded {
    // Marks text whose values are already escaped. Passing it as a plain string would escape it
    // again: a newline in a name, shown as a backslash and an n, would gain a second backslash. A
    // raw name must never be wrapped in this. It is only a view, so Worded{Say<...>(...)} is good
    // within the full expression that makes it and dangles if kept in a variable.
    std::string_view text;
};

// One value of a text: a name or figure, shown safely, or a text already worded.
class Value {
  public:
    // Implicit, so that strings can stand directly in the braces of a Fill call. There is no
    // constructor for numbers: a figure has to be turned into text, with its unit or grouping,
    // before it gets here.
    Value(const std::string& text) : text_(text) {}  // NOLINT(google-explicit-constructor)
    // Takes literals and results such as that of std::strerror. The pointer must not be null, as
    // its length is measured here.
    Value(const char* text) : text_(text) {}         // NOLINT(google-explicit-constructor)
    Value(std::string_view text) : text_(text) {}    // NOLINT(google-explicit-constructor)
    // The one constructor that sets worded_, so text escapes the escaping only where the caller
    // writes Worded out.
    Value(Worded worded) : text_(worded.text), worded_(true) {}  // NOLINT

    std::string_view Chars() const { return text_; }
    bool IsWorded() const { return worded_; }

  private:
    // Not a copy: the string passed in must outlive the Value. Temporaries in the argument list of
    // Say do, since they last until the end of the full expression and Say returns a string of its
    // own.
    std::string_view text_;
    // False unless made from Worded, so a caller who forgets to say what a value is gets it
    // escaped and not raw.
    bool worded_ = false;
};

// `words` with each "{n}" replaced by the n-th of `values`.
std::string Fill(std::string_view words, std::initializer_list<Value> values);

// The text, its values in place.
template <Text text, typename... Values>
std::string Say(const Values&... values) {
    // The text is a template argument so that this count can be checked while compiling:
    // Say<Text::StdoutFailed>() takes none, Say<Text::StdoutFailedWhy>(why) takes one. A text
    // picked at run time therefore needs a branch with a Say on each side, as in Finished. The
    // check covers the number of values, not their order.
    static_assert(sizeof...(Values) == ValuesOf(text), "give the text each of its values");
    // The order of the arguments is the order of the placeholders, the first one becoming {1}.
    // With no arguments the list is empty and the words come back without any replacement.
    return Fill(WordsOf(text), {Value(values)...});
}

// `name` as a terminal may show it: a newline as \n, a tab as \t, a backslash as \\, any
// other control character and every byte that is not UTF-8 as \ and three octal digits.
std::string Shown(std::string_view name);
// The columns `shown` takes on a terminal: one a character, two for the wide ones.
std::size_t ColumnsOf(std::string_view shown);

// "Run 'ambimux join --help' ...", or without a subcommand "Run 'ambimux --help' ...".
std::string HelpHint(std::string_view command = {});

// Why an input could not be read: the wave file's text with the system's reason, or for a
// pipe or FIFO, which the wave file cannot seek in, what ambimux needs instead.
std::string InputProblem(const DrelWaveFile& wave);
std::string InputProblem(const bformat::FileFailure& failure);

// "1 channel", "2 channels": a count of `one`, in the plural where it is not one, for the
// layout of `info`.
std::string Plural(std::size_t n, const char* one);

// The window says these as the command does.
using wording::Duration;
using wording::SampleText;

}  // namespace cli

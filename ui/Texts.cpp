#include "ui/Texts.h"

#include <cstddef>

#include "wording/Placeholders.h"

namespace ui {

namespace {

// One row of the table. It holds plain pointers to string literals, which lets the whole table be
// a compile-time constant and keeps views into it valid for the life of the program.
struct Entry {
    // Repeats the row's own position. Lookups never read it; it is there so that WellFormed can
    // compare it with the index and catch a row put in the wrong place.
    Text text;
    // A message box's caption; empty for the status line and for the pieces other texts are
    // made of.
    const char* caption;
    // The sentence, with {1}, {2} and so on where values go. The digit names the value, not its
    // place in the sentence, so a rewording may move the marks about without any change to the
    // callers.
    const char* words;
};

constexpr Entry kTexts[] = {
    {Text::WriteOpenError, "Error", "Write Open Error"},
    {Text::WaveSizeError, "WaveSizeError", "WaveSizeError"},
    {Text::WriteSizeError, "WriteSizeError", "WriteSizeError"},
    {Text::InputOpenFailed, "Error", "Couldn't open the {1} file \"{2}\": {3}"},
    {Text::InputUnsuitable, "Error",
     "The {1} file \"{2}\" {3}; every input must be mono, of 16-, 24- or 32-bit integer or 32- "
     "or 64-bit float samples, at W's sample rate."},
    {Text::HasChannels, "", "has {1} channels"},
    {Text::IsSamples, "", "is {1}"},
    {Text::IsRate, "", "is {1} Hz where W is {2} Hz"},
    {Text::UnlikeTheFileBefore, "", "{1}, unlike the file it continues"},
    {Text::RateUnusable, "Error",
     "The {1} file \"{2}\" has a sample rate of {3} Hz, which no wave file can carry."},
    {Text::OutputIsInput, "Error",
     "The output file \"{1}\" is the {2} file; writing it would destroy that recording. Choose "
     "another output file."},
    {Text::OutputTooLarge, "Error",
     "The output file \"{1}\" would be {2} bytes, more than a file can hold."},
    {Text::WouldClip, "Error",
     "Nothing was written to \"{1}\": its samples would go up to {2} dB past the full scale of "
     "{3} output. Choose 32-bit float samples, or lower the level."},
    {Text::CapsulesToQuad, "Error",
     "A-format inputs are written as B-Format or AmbiX, not as Quad: choose one of those."},
    {Text::RadiusNotANumber, "Error",
     "The radius \"{1}\" is not a number of millimetres; leave it empty for none."},
    {Text::RadiusOutOfRange, "Error",
     "Nothing was written to \"{1}\": the capsules' radius of {2} mm is not from {3} to {4} mm."},
    {Text::NotASet, "Error", "The file \"{1}\" has {2} channels, which no B-format set has."},
    {Text::NamesDisagree, "Error",
     "Nothing was written to \"{1}\": {2}. Choose each file for the slot its name says."},
    {Text::NamedFor, "", "{1} is {2} by its name but was chosen for {3}"},
    {Text::ChannelsMissing, "Error", "Nothing was written to \"{1}\": {2}."},
    {Text::ChannelMissing, "",
     "{1} is missing: the files' names mark channels of a set that has {2} too, and no slot "
     "holds it"},
    {Text::CapsulesMisnumbered, "Error",
     "Nothing was written to \"{1}\": {2}. Choose each capsule's file for the slot of its "
     "number."},
    {Text::CapsuleNumberedFor, "",
     "{1} is capsule {2} by its number but was chosen for the slot of capsule {3}"},
    {Text::CapsulesNamedAsChannels, "Error",
     "Nothing was written to \"{1}\": the files' names mark B-format channels ({2}), not "
     "capsules. Clear \"A-format inputs\" to join them as B-format."},
    {Text::NamedChannel, "", "{1} is {2}"},
    {Text::InputTwice, "Error",
     "The {1} file \"{2}\" is the same file as \"{3}\", the {4} file; each slot must hold a "
     "recording of its own. Nothing was written."},
    {Text::PartTwice, "Error",
     "A part of the {1} file, \"{2}\", is the same file as \"{3}\", an earlier part of it; "
     "each part must be a recording of its own. Nothing was written."},
    {Text::WriteFailed, "", "Nothing was written to {1}: {2}."},
    {Text::CloseFailed, "Error",
     "Couldn't finish the output file \"{1}\": {2}. Nothing was written."},
    {Text::ConversionStopped, "Error",
     "The conversion was stopped. Nothing was written to \"{1}\"."},
    {Text::PeakStopped, "Error", "The peak measurement was stopped; NormVal stays {1}."},
    {Text::Silent, "Error",
     "The W, X, Y and Z files are silent: there is no peak to normalise to."},
    {Text::NotDurable, "Warning",
     "The output file \"{1}\" was written, but it may not survive a crash or power cut: {2}."},
    {Text::ClippedSamples, "", "{1} past full scale {2} clipped"},
    {Text::NotANumber, "", "{1} not a number {2} written as 0"},
    {Text::ClippedWarning, "Warning", "The output file \"{1}\" was written, but {2}."},
    {Text::NormVal, "", "NormVal = {1}"},
    {Text::Converting, "", "Writing {1}: {2}%"},
    {Text::Measuring, "", "Reading the inputs for {1}: {2}%"},
    {Text::Wrote, "", "Wrote {1}: {2} frames, {3}, {4}, {5}."},
    {Text::NothingWritten, "", "Nothing was written to {1}."},
    {Text::FormatsDiffer, "", "The inputs' sample formats differ; each is widened exactly to {1}."},
    {Text::SizeUnknown, "",
     "The {1} file's data chunk gives no size; it was read to the end of the file: {2}."},
    {Text::CutShort, "",
     "The {1} file ends {2} before its data chunk says; the output ends with it."},
    {Text::ShortInput, "", "The {1} file is {2} shorter than W; padded with silence."},
    {Text::WLostSamples, "",
     "The W file lost {1} while it was read; the output has silence in their place."},
    {Text::LongInput, "", "The {1} file is {2} longer than W; they are not used."},
    {Text::CapsuleLong, "",
     "The {1} file runs {2} ({3}) past the end of the shortest capsule, the {4} file: the output "
     "ends where that one does, as every channel is decoded from all four."},
    {Text::ChunkTooLarge, "",
     "W's {1} chunk is larger than {2} bytes; the output is written without it."},
    {Text::BextTooShort, "",
     "W's bext chunk is shorter than the 602 bytes of its fixed part; the output is written "
     "without it."},
    {Text::IxmlMalformed, "",
     "W's iXML chunk is not an iXML document; the output is written without it."},
    {Text::TimeReferenceDiffers, "",
     "The {1} file starts {2} W by its time reference; it may not be of the same take."},
    {Text::TimeCodeNotCarried, "",
     "The {1} file carries a time reference, but the W file carries none: the output takes its "
     "recorder chunks from W alone, and is written without one."},
    {Text::PartDoesNotContinue, "",
     "{1}, a part of the {2} file, starts {3} the part before it ends, by their time "
     "references; it may not continue it."},
    {Text::NoTake, "",
     "No file beside {1} differs from it only in a channel mark: it brings no take."},
    {Text::TakeIncomplete, "", "{1} missing: take {2} is incomplete."},
    {Text::TakeAmbiguous, "",
     "The names beside {1} read as more than one take; choose each slot's file."},
    {Text::NotAWaveName, "", "Take {1} is the set {2}; the window joins W, X, Y and Z."},
    {Text::NotChannelsOfOneTake, "",
     "{1} is not a channel of the take the other files chosen with it are; it was left out."},
    {Text::NothingFilled, "",
     "The files dropped are not the channels of one take, and fill no slot; drop a file on a "
     "slot to choose it there."},
    {Text::SlotsFull, "",
     "Every input slot has its file; clear a slot for the take dropped to fill it."},
    {Text::NoRadius, "",
     "No radius given: the capsules are taken as coincident, and their spacing is not "
     "corrected for."},
    {Text::SameSamples, "",
     "The {1} file holds the same samples as the {2} file: one recording may have been copied "
     "for another."},
    {Text::LevelsDisagree, "",
     "The levels show {1}, not the {2} the inputs were read as: X, Y and Z hold {3} times W's "
     "energy over 200 Hz to 2 kHz (FuMa about 2, SN3D 1, N3D 3)."},
    {Text::LikeCapsules, "",
     "The four files look like a tetrahedral microphone's capsules (A-format), not B-format: "
     "their levels are near-equal and every two of them are strongly alike. If they are "
     "capsule signals, tick \"A-format inputs\"."},
    {Text::AmbixNamedAmb, "",
     "An AmbiX file was written under a name ending in .amb, which names a FuMa file; name it "
     ".wav."},
    {Text::Looking, "", "Reading {1} for its sound field: {2}%"},
    {Text::LookTitle, "", "The sound field of {1}"},
    {Text::LookInputsTitle, "", "The sound field of the inputs of {1}, as Quad holds speakers"},
    {Text::LookStopped, "", "The look at {1} was stopped."},
    {Text::LookChannel, "", "peak {1}, RMS {2} dBFS"},
    {Text::LookDirection, "", "From {1}."},
    {Text::LookLevels, "",
     "Its levels show {1} (X, Y and Z against W: {2}; FuMa 2, SN3D 1, N3D 3)."},
    {Text::LookLevelsUnclear, "", "Its levels show no convention: {1}."},
    {Text::NoConvention, "", "no convention"},
    {Text::LookMismatch, "", "Its levels show {1}, not the {2} it is read as."},
};

using wording::Placeholders;

// Runs only in the static_assert below, so a bad table costs a failed build and nothing at run
// time.
constexpr bool WellFormed() {
    // The loop alone can't notice rows missing from the end, since those present would still match
    // their positions; comparing the sizes does. This relies on Text::Count being the
    // enumeration's last value.
    if (std::size(kTexts) != static_cast<std::size_t>(Text::Count)) return false;
    // With as many rows as identifiers, each row matching its index rules out gaps, duplicates and
    // swaps together: if the first two rows changed places, row 0 would carry the value 1 and fail
    // at once. A negative result from Placeholders marks words whose numbering it rejects.
    for (std::size_t i = 0; i < std::size(kTexts); ++i)
        if (static_cast<std::size_t>(kTexts[i].text) != i || Placeholders(kTexts[i].words) < 0)
            return false;
    return true;
}
static_assert(WellFormed(), "kTexts lists every Text once, in order, its values numbered from 1");

// There is no range check: the argument must be a real text. Text::Count would index one past the
// last row.
const Entry& EntryOf(Text text) { return kTexts[static_cast<std::size_t>(text)]; }

}  // namespace

// An empty result is meaningful: it tells the caller that the text has no message box of its own.
std::string_view CaptionOf(Text text) { return EntryOf(text).caption; }

// Counts afresh from the words at each call, so the number can't drift from the wording. The cast
// to an unsigned type is sound because WellFormed has already refused any row with a negative
// result.
std::size_t ValuesOf(Text text) {
    return static_cast<std::size_t>(Placeholders(EntryOf(text).words));
}

// Copies the words in one pass, putting a value in place of each mark; NormVal with the value
// 32767 becomes "NormVal = 32767". Inserted values are not scanned again, so a file name that
// contains "{2}" appears as it is.
std::string Say(Text text, std::initializer_list<std::string> values) {
    const std::string_view words = EntryOf(text).words;
    std::string said;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Every opening brace is taken as the start of a mark, so the table's words can't show a
        // literal one.
        if (words[i] != '{') {
            said += words[i];
            continue;
        }
        // Marks count from 1 and the list from 0: for "{2}", '2' - '1' is 1, the second value.
        // Only one digit is read, so a text can use at most nine values.
        const auto n = static_cast<std::size_t>(words[i + 1] - '1');
        // A mark without a value leaves nothing in its place rather than reading past the list;
        // values that no mark names are ignored.
        if (n < values.size()) said += *(values.begin() + n);
        // Steps from the opening brace to the closing one, and the loop's own increment then
        // passes that, so the three characters of the mark are not copied.
        i += 2;
    }
    return said;
}

}  // namespace ui

/*
 * Words the engine's events and prints them on standard error. Tell hands an event to the
 * specialisation of On for its type, which builds the text with Say and passes it to Speak or to
 * Warn, which counts it first. Speak, unless overridden, ends in Diagnose and Progress::Print,
 * where the bar is taken away before the line. Slots are said by the tables NameInputs and
 * NameFirstParts fill, so those belong before the events that name slots. The start of a pass sets
 * the label that Begin gives the bar and, for a write, the output name that later events use.
 */
#include "cli/Report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <variant>

#include "cli/AFormat.h"
#include "cli/Signals.h"
#include "cli/Status.h"
#include "cli/Texts.h"
#include "meta/Bext.h"
#include "wave/Reason.h"
#include "wording/Field.h"

namespace cli {

namespace {

using wording::Samples;

// "480 samples (0:00:00.010) after", or before.
std::string Offset(bformat::event::Distance d, std::uint32_t rate) {
    // The direction is carried by `before`, not by a sign, so both texts take the same count and
    // duration. At a rate of 48000, 480 samples last 0.010 seconds.
    const std::string samples = Samples(d.samples);
    const std::string duration = Duration(d.samples, rate);
    return d.before ? Say<Text::SamplesBefore>(samples, duration)
                    : Say<Text::SamplesAfter>(samples, duration);
}

std::string WithReason(const bformat::FileFailure& failure) {
    return wave::WithReason(failure.text, failure.system);
}

// What stands at a name the output cannot take, for whatever is not a file.
std::string KindOf(platform::Refusal::Reason reason) {
    // An empty text means that the reason is not one of these four kinds. OutputProblem tests for
    // that and goes on to its own switch, so a reason added for another kind needs a case here to
    // be worded as one.
    switch (reason) {
        case platform::Refusal::Reason::CharacterDevice:
            return Say<Text::CharacterDevice>();
        case platform::Refusal::Reason::BlockDevice:
            return Say<Text::BlockDevice>();
        case platform::Refusal::Reason::Socket:
            return Say<Text::Socket>();
        case platform::Refusal::Reason::Fifo:
            return Say<Text::Fifo>();
        default:
            return {};
    }
}

// Whether every sample of `from` has its value in `to`: integers in as many bits or more,
// or in float where they have no more bits than its mantissa.
bool HoldsExactly(wave::SampleFormat to, wave::SampleFormat from) {
    // Float input is refused for an integer output whatever its bits, since it can hold fractions
    // of a step and values past full scale. Among integers the valid bits decide: 24 into 16 loses
    // some, 16 into 24 does not.
    if (to.encoding == wave::Encoding::Integer)
        return from.encoding == wave::Encoding::Integer && to.validBits >= from.validBits;
    // Bits of precision in a 32-bit and a 64-bit float, the implied leading one included. So
    // 24-bit integers fit the smaller (24 <= 24), while 32-bit ones do not (32 > 24) and need the
    // larger (32 <= 53).
    constexpr unsigned kMantissa[] = {24, 53};
    const unsigned mantissa = kMantissa[to.bits == 64 ? 1 : 0];
    return from.encoding == wave::Encoding::Float ? to.bits >= from.bits
                                                  : from.validBits <= mantissa;
}

std::string InputUnsuitableText(const bformat::event::InputUnsuitable& e) {
    switch (e.why) {
        case bformat::Unsuitable::ChannelCount:
            return Say<Text::HasChannels>(std::to_string(e.channels));
        case bformat::Unsuitable::SampleFormat:
            return Say<Text::IsSamples>(SampleText(e.samples));
        case bformat::Unsuitable::RateDiffers:
            return Say<Text::IsRate>(std::to_string(e.rate), std::to_string(e.rateOfW));
        // Worded after the switch, so that the function returns a text even for a value that no
        // case names.
        case bformat::Unsuitable::PartDiffers:
            break;
    }
    return Say<Text::PartFormatDiffers>(SampleText(e.samples));
}

}  // namespace

// The system's words say little about the names the output cannot take: say what is there.
std::string OutputProblem(const bformat::FileFailure& failure) {
    using Reason = platform::Refusal::Reason;
    const platform::Refusal& refusal = failure.refusal;
    // Devices, sockets and fifos end here; the switch below gets only the reasons for which KindOf
    // had no words.
    if (const std::string kind = KindOf(refusal.reason); !kind.empty())
        return Say<Text::IsNoFile>(Worded{kind});
    switch (refusal.reason) {
        case Reason::Deleted:
            return Say<Text::OutputDeleted>();
        case Reason::SharedLink:
            return Say<Text::SharedLink>();
        case Reason::FolderNotWritable: {
            const std::string why =
                Say<Text::FolderNotWritable>(refusal.folder, std::strerror(failure.system));
            // The folder's problem is said alone, or, with `replacing` set, as the inner part of a
            // longer text.
            return refusal.replacing ? Say<Text::MadeBeside>(Worded{why}) : why;
        }
        default:
            return WithReason(failure);
    }
}

// Looks the slot up in the table NameInputs filled. Before that has run the table is empty, and a
// slot past its end is called by its letter, so an early event still gets a name.
std::string Report::SlotName(bformat::Slot slot) const {
    const auto i = static_cast<std::size_t>(slot);
    if (i < slotNames_.size()) return slotNames_[i];
    return Say<Text::SlotInput>(std::string(1, bformat::Letter(slot)));
}

// The newline is joined on before the call because Print holds the terminal's lock for one string
// at a time: a second call for it could let another job's line in between.
void Diagnose(const std::string& file, const std::string& problem) {
    Progress::Print((file.empty() ? Say<Text::Diagnostic>(Worded{problem})
                                  : Say<Text::DiagnosticOfFile>(file, Worded{problem})) +
                    "\n");
}

void DiagnoseTake(const std::string& take, const std::string& file, const std::string& problem) {
    Progress::Print((file.empty() ? Say<Text::TakeDiagnostic>(take, Worded{problem})
                                  : Say<Text::TakeDiagnosticOfFile>(take, file, Worded{problem})) +
                    "\n");
}

void Report::Speak(const std::string& file, const std::string& problem) { Diagnose(file, problem); }

void Report::OutOfMemory() { Speak(output_, Say<Text::OutOfMemoryNothingWritten>()); }

// Problem and help hint go to Speak as one text, so that Diagnose prints both under one lock. The
// status is returned for the caller to pass on as its own.
int Report::Misused(const std::string& problem, std::string_view command) {
    Speak("", problem + "\n" + HelpHint(command));
    return kUsage;
}

// The count is atomic, and it rises here only: events that call Speak directly are refusals or
// failures and leave Warnings() as it was. Going through the virtual Speak lets a report that
// names its job do so for warnings too.
void Report::Warn(const std::string& file, const std::string& problem) {
    ++warnings_;
    Speak(file, Say<Text::Warning>(Worded{problem}));
}

template <>
void Report::On(const bformat::event::InputOpenFailed& e) {
    Speak(e.file,
          Say<Text::InputOpenFailed>(Worded{SlotName(e.slot)}, Worded{InputProblem(e.failure)}));
}

template <>
void Report::On(const bformat::event::InputUnsuitable& e) {
    // A later part is set against the first part of its own input, and `rateOfW` is then said as
    // that part's rate. If the file is itself the first part, or NameFirstParts has not run,
    // `first` is empty and the general wording below is used.
    const std::string first = FirstPartBefore(e.slot, e.file);
    if (e.why == bformat::Unsuitable::RateDiffers && !first.empty()) {
        Speak(e.file, Say<Text::PartRate>(Worded{SlotName(e.slot)}, std::to_string(e.rate), first,
                                          std::to_string(e.rateOfW)));
        return;
    }
    Speak(e.file,
          Say<Text::InputUnsuitable>(Worded{SlotName(e.slot)}, Worded{InputUnsuitableText(e)}));
}

template <>
void Report::On(const bformat::event::RateUnusable& e) {
    // Zero is split off first; what remains is a rate too high, told with the bytes per second it
    // comes to.
    if (e.rate == 0) {
        Speak(e.file, Say<Text::RateZero>(Worded{SlotName(e.slot)}));
        return;
    }
    Speak(e.file, Say<Text::RateTooHigh>(Worded{SlotName(e.slot)}, std::to_string(e.rate),
                                         std::to_string(e.bytesPerSecond)));
}

template <>
void Report::On(const bformat::event::FormatsDiffer& e) {
    // With no samples chosen the output takes the widest input format, which holds itself exactly,
    // so the plain text is said. With 16-bit integers chosen and 24-bit the widest, HoldsExactly
    // fails and the text names both formats, to show that the inputs are narrowed.
    const wave::SampleFormat to = chosen_.value_or(e.widest);
    Speak("", HoldsExactly(to, e.widest)
                  ? Say<Text::FormatsDiffer>(SampleText(to))
                  : Say<Text::FormatsNarrowed>(SampleText(to), SampleText(e.widest)));
}

template <>
void Report::On(const bformat::event::InputSizeUnknown& e) {
    Warn(e.file, Say<Text::SizeUnknown>(Worded{SlotName(e.slot)}, Samples(e.samples)));
}

template <>
void Report::On(const bformat::event::OutputIsInput& e) {
    Speak(e.file, Say<Text::OutputIsInput>(Worded{SlotName(e.slot)}));
}

template <>
void Report::On(const bformat::event::OutputTooLarge& e) {
    Speak(output_, Say<Text::OutputTooLarge>(std::to_string(e.bytes)));
}

template <>
void Report::On(const bformat::event::OutputOpenFailed& e) {
    Speak(e.file, Say<Text::OutputOpenFailed>(Worded{OutputProblem(e.failure)}));
}

template <>
void Report::On(const bformat::event::InputCutShort& e) {
    Warn(e.file, Say<Text::CutShort>(Worded{SlotName(e.slot)}, Samples(e.missingSamples)));
}

template <>
void Report::On(const bformat::event::InputShort& e) {
    // A loss in W has a text of its own, which needs no slot name.
    const std::string missing = Samples(e.missingSamples);
    Warn(e.file, e.slot == bformat::Slot::W
                     ? Say<Text::WLost>(missing)
                     : Say<Text::ShortInput>(Worded{SlotName(e.slot)}, missing));
}

template <>
void Report::On(const bformat::event::InputLong& e) {
    Warn(e.file, Say<Text::LongInput>(Worded{SlotName(e.slot)}, Samples(e.unusedSamples)));
}

template <>
void Report::On(const bformat::event::CapsuleLong& e) {
    Warn(e.file, Say<Text::CapsuleLong>(Worded{SlotName(e.slot)}, Samples(e.unusedSamples),
                                        Duration(e.unusedSamples, e.rate),
                                        Worded{SlotName(e.shortestSlot)}, e.shortest));
}

template <>
void Report::On(const bformat::event::Clipped& e) {
    // Each count gets its own text, singular or plural, and stays empty at zero. One clipped
    // sample and three that are not numbers give two texts joined in a single warning, so the
    // count of warnings rises by one. When only one text is there, adding the empty other leaves
    // it unchanged. The event is expected to carry at least one count above zero.
    std::string clipped;
    if (e.clipped != 0)
        clipped = e.clipped == 1 ? Say<Text::ClippedOne>(Samples(e.clipped))
                                 : Say<Text::ClippedMany>(Samples(e.clipped));
    std::string notANumber;
    if (e.notANumber != 0)
        notANumber = e.notANumber == 1 ? Say<Text::NotANumberOne>(Samples(e.notANumber))
                                       : Say<Text::NotANumberMany>(Samples(e.notANumber));
    if (!clipped.empty() && !notANumber.empty())
        Warn(output_, Say<Text::BothWarnings>(Worded{clipped}, Worded{notANumber}));
    else
        Warn(output_, clipped + notANumber);
}

template <>
void Report::On(const bformat::event::ChunkLeftBehind& e) {
    switch (e.why) {
        case bformat::ChunkProblem::TooLarge:
            Warn(e.file, Say<Text::ChunkTooLarge>(e.chunk, std::to_string(meta::kMaxChunkBytes)));
            return;
        case bformat::ChunkProblem::Malformed:
            // The chunk's name picks the wording: "bext" is reported as too short, any other
            // malformed chunk by the iXML text with its name put in.
            Warn(e.file,
                 e.chunk == "bext" ? Say<Text::BextTooShort>() : Say<Text::IxmlMalformed>(e.chunk));
            return;
    }
}

template <>
void Report::On(const bformat::event::TimeReferenceDiffers& e) {
    Warn(e.file, Say<Text::TimeReferenceDiffers>(Worded{SlotName(e.slot)},
                                                 Worded{Offset(e.distance, e.rate)}));
}

template <>
void Report::On(const bformat::event::TimeCodeNotCarried& e) {
    Warn(e.file, Say<Text::TimeCodeNotCarried>(Worded{SlotName(e.slot)}, e.fileOfW));
}

template <>
void Report::On(const bformat::event::PartDoesNotContinue& e) {
    Warn(e.file, Say<Text::PartDoesNotContinue>(Worded{SlotName(e.slot)},
                                                Worded{Offset(e.distance, e.rate)}));
}

template <>
void Report::On(const bformat::event::WriteFailed& e) {
    Speak(e.file, Say<Text::WriteFailed>(WithReason(e.failure)));
}

template <>
void Report::On(const bformat::event::CloseFailed& e) {
    Speak(e.file, Say<Text::CloseFailed>(WithReason(e.failure)));
}

template <>
void Report::On(const bformat::PassStart& start) {
    // Has to arrive before Begin, which hands `pass_` to the bar as its label.
    switch (start.pass) {
        case bformat::Pass::Peak:
            pass_ = Say<Text::BarPeak>();
            return;
        case bformat::Pass::Field:
            pass_ = Say<Text::BarCheck>();
            return;
        case bformat::Pass::Write:
            break;
    }
    // Only a write pass gets this far. It replaces the name given to SetOutputName, so that in a
    // plan with several outputs the later events worded with `output_` are said of the one being
    // written.
    pass_ = writeLabel_;
    output_ = start.output;
}

template <>
void Report::On(const bformat::event::Silent& /*e*/) {
    Warn("", Say<Text::Silent>());
}

template <>
void Report::On(const bformat::event::AFormatUnusable& e) {
    Speak(output_, AFormatProblemText(e));
}

template <>
void Report::On(const bformat::event::GainsClip& e) {
    // The figure rounded up and the level that fits down, so that the level offered fits.
    char over[32];
    // Rounded up to hundredths: 1.234 dB over is said as 1.24, never as less than it is.
    std::snprintf(over, sizeof over, "%.2f", std::ceil(e.overDb * 100) / 100);
    char fits[32];
    // floor goes towards minus infinity, which matters below zero: a level of -1.234 becomes
    // -1.24, which still fits, where plain rounding would offer -1.23 and clip again.
    std::snprintf(fits, sizeof fits, "%.2f", std::floor(e.fitsDb * 100) / 100);
    Speak(output_, e.normalised ? Say<Text::GainsClipNormalised>(over, SampleText(e.samples), fits)
                                : Say<Text::GainsClip>(over, SampleText(e.samples), fits));
}

template <>
void Report::On(const bformat::event::SyncFailed& e) {
    // The file is there and its data on the disk, but a script must not take it for safe
    // (and delete the recordings) when the disk would not say so.
    Speak(e.file, Say<Text::SyncFailed>(WithReason(e.failure)));
}

void Report::NameFirstParts(const std::vector<std::vector<std::string>>& inputs) {
    firstParts_.clear();
    // An input without parts still takes a place, as an empty name, because `slotInputs_` holds
    // positions in this list.
    for (const auto& parts : inputs) firstParts_.push_back(parts.empty() ? "" : parts.front());
}

// Goes from slot to input to first part: with `slotInputs_` {0, 0, 1}, slot 2 reads input 1 and
// gets that input's first file. Both positions are checked because the two tables are filled by
// separate calls, in no fixed order. The answer is also empty when `file` is that first part,
// compared by name.
std::string Report::FirstPartBefore(bformat::Slot slot, const std::string& file) const {
    const auto s = static_cast<std::size_t>(slot);
    if (s >= slotInputs_.size() || slotInputs_[s] >= firstParts_.size()) return {};
    const std::string& first = firstParts_[slotInputs_[s]];
    return first == file ? std::string() : first;
}

void Report::NameInputs(const bformat::Plan& plan) {
    slotNames_.clear();
    slotInputs_.clear();
    // Filled ahead of the capsule branch, whose early return would skip it. Both tables follow the
    // plan's order, since the slot's number is their index.
    for (const bformat::PlannedChannel& c : plan.Channels()) slotInputs_.push_back(c.input);
    if (const auto capsules = plan.Capsules()) {
        for (const dsp::Capsule c : *capsules)
            slotNames_.push_back(Say<Text::SlotInput>(dsp::CapsuleName(c)));
        return;
    }
    // A channel without a letter is simply called the input, as there is nothing to tell it apart
    // by.
    for (const bformat::PlannedChannel& c : plan.Channels())
        slotNames_.push_back(c.letter ? Say<Text::SlotInput>(std::string(1, *c.letter))
                                      : Say<Text::WholeInput>());
}

template <>
void Report::On(const bformat::event::NamesDisagree& e) {
    // One line for each input, then a closing line for them all. Each is a Speak of its own, so
    // lines of other jobs may fall between them; the file is part of the text and is not given to
    // Speak.
    for (const auto& input : e.inputs)
        Speak("", Say<Text::NamedAs>(input.file, std::string(1, input.named),
                                     std::string(1, input.given)));
    Speak("", Say<Text::AsGiven>());
}

template <>
void Report::On(const bformat::event::ChannelsMissing& e) {
    for (const auto& channel : e.channels)
        Speak("", Say<Text::ChannelMissing>(channel.file, std::string(1, channel.letter)));
    Speak("", Say<Text::AsGiven>());
}

template <>
void Report::On(const bformat::event::CapsulesMisnumbered& e) {
    // `given` counts slots from zero while the numbers in the names count from one, so slot 0 is
    // said as 1.
    for (const auto& input : e.inputs)
        Speak("",
              Say<Text::CapsuleNumbered>(input.file, std::to_string(input.numbered),
                                         std::to_string(static_cast<std::size_t>(input.given) + 1),
                                         Worded{SlotName(input.given)}));
    Speak("", Say<Text::CapsulesAsGiven>());
}

template <>
void Report::On(const bformat::event::CapsulesNamedAsChannels& e) {
    for (const auto& input : e.inputs)
        Speak("", Say<Text::NamedAsChannel>(input.file, std::string(1, input.named)));
    Speak("", Say<Text::ChannelsNotCapsules>());
}

template <>
void Report::On(const bformat::event::InputTwice& e) {
    // Two parts of one input share a slot, and the text then names it once; otherwise the file
    // serves two inputs and both are named. This is no warning and is not counted, unlike equal
    // samples in different files below.
    Speak(e.file, e.slot == e.firstSlot ? Say<Text::SamePart>(Worded{SlotName(e.slot)}, e.first)
                                        : Say<Text::SameInput>(Worded{SlotName(e.slot)}, e.first,
                                                               Worded{SlotName(e.firstSlot)}));
}

template <>
void Report::On(const bformat::event::SameSamples& e) {
    Warn(e.file,
         Say<Text::SameSamples>(Worded{SlotName(e.slot)}, e.first, Worded{SlotName(e.firstSlot)}));
}

template <>
void Report::On(const bformat::event::LevelsDisagree& e) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f", e.ratio);
    // Levels like N3D are told against the weighting that belongs to the convention the input was
    // read as. Otherwise the text points to the other convention: input read as FuMa is said to
    // look like AmbiX, and any other like FuMa.
    if (e.shown == bformat::Weighting::N3d)
        Warn(output_, Say<Text::LevelsShowFullNorm>(
                          Worded{wording::WeightingText(bformat::WeightingOf(e.readAs))}, ratio));
    else
        Warn(output_, e.readAs == bformat::Convention::Fuma ? Say<Text::LevelsShowAmbix>(ratio)
                                                            : Say<Text::LevelsShowFuma>(ratio));
}

template <>
void Report::On(const bformat::event::LikeCapsules& /*e*/) {
    Warn(output_, Say<Text::LikeCapsules>());
}

template <>
void Report::On(const bformat::event::AmbixNamedAmb& e) {
    Warn(e.file, Say<Text::AmbixNamedAmb>());
}

// The generic lambda takes the type of the event held, and that type picks the specialisation of
// On. It stands below them all because a specialisation must be declared before a use that would
// instantiate the template.
void Report::Tell(const bformat::Event& event) {
    std::visit([this](const auto& e) { On(e); }, event);
}

}  // namespace cli

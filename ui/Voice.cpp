#include "ui/Voice.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <variant>

#include "bformat/Plan.h"
#include "meta/Bext.h"
#include "ui/Main.h"
#include "wave/Reason.h"
#include "wording/Field.h"
#include "wording/Quantities.h"

using ui::Text;
using wording::Samples;

namespace {

// Keeps only the last part of the path: "takes/a.wav" gives "a.wav".
std::string Named(const std::string& file) {
    return std::filesystem::path(file).filename().string();
}

// "480 samples after", "480 samples before".
std::string Offset(bformat::event::Distance d) {
    return Samples(d.samples) + (d.before ? " before" : " after");
}

std::string What(bformat::Unsuitable why, const bformat::event::InputUnsuitable& e) {
    switch (why) {
        case bformat::Unsuitable::ChannelCount:
            return ui::Say(Text::HasChannels, {std::to_string(e.channels)});
        case bformat::Unsuitable::SampleFormat:
            return ui::Say(Text::IsSamples, {wording::SampleText(e.samples)});
        case bformat::Unsuitable::RateDiffers:
            return ui::Say(Text::IsRate, {std::to_string(e.rate), std::to_string(e.rateOfW)});
        // Calls itself with SampleFormat, so the inner text is the IsSamples one and the recursion
        // ends after one step.
        case bformat::Unsuitable::PartDiffers:
            return ui::Say(Text::UnlikeTheFileBefore, {What(bformat::Unsuitable::SampleFormat, e)});
    }
    return {};
}

// The system's words for why, after the wave file's own.
std::string WithReason(const bformat::FileFailure& failure) {
    return wave::WithReason(failure.text, failure.system);
}

// The bar counts to 32 bits; W's bytes past that are shown in proportion.
std::uint32_t BarUnits(std::uint64_t bytes, std::uint64_t total) {
    // `bytes` must not exceed `total`, or the narrowing casts below no longer hold. With a total
    // of twice kMax, half the bytes give 2147483647, and all of them give a ratio of exactly 1 and
    // so kMax.
    constexpr std::uint64_t kMax = 0xFFFFFFFFu;
    if (total <= kMax) return static_cast<std::uint32_t>(bytes);
    return static_cast<std::uint32_t>(static_cast<double>(bytes) / static_cast<double>(total) *
                                      static_cast<double>(kMax));
}

}  // namespace

// The form is held by reference and must outlive this object. `doing` must be a text that takes
// two values, because Begin and Advance give it the output's name and a percentage.
Voice::Voice(TForm1& form, std::string output, Text doing)
    : form_(form), output_(std::move(output)), doing_(doing) {}

// A slot counts the channels in the output's order, which AmbiX changes: the plan says
// which slot's file each one is read from.
std::string Voice::LetterOf(bformat::Slot slot) const {
    const auto i = static_cast<std::size_t>(slot);
    // With letters_ "WYZX", the slot of index 1 is called Y. When letters_ is empty or too short,
    // the slot's own letter stands in.
    return std::string(1, i < letters_.size() ? letters_[i] : bformat::Letter(slot));
}

// A-format's inputs are the slots themselves, whatever capsule each holds.
void Voice::NameInputs(const bformat::Plan& plan) {
    letters_.clear();
    if (plan.Capsules()) return;
    // A channel without a letter still adds a '?', which keeps each later letter at its slot's
    // index.
    for (const bformat::PlannedChannel& c : plan.Channels()) letters_ += c.letter.value_or('?');
}

// Meant for texts that have a caption; those of the status line have an empty one and go through
// Warn.
void Voice::Say(Text text, std::initializer_list<std::string> values) {
    form_.Say(ui::Say(text, values), ui::CaptionOf(text));
}

void Voice::Tell(const bformat::Event& event) {
    // The overload is picked at compile time, so an event type added without an On that accepts it
    // does not build.
    std::visit([this](const auto& e) { On(e); }, event);
}

void Voice::On(const bformat::event::InputOpenFailed& e) {
    Say(Text::InputOpenFailed, {LetterOf(e.slot), e.file, WithReason(e.failure)});
}

void Voice::On(const bformat::event::InputUnsuitable& e) {
    Say(Text::InputUnsuitable, {LetterOf(e.slot), e.file, What(e.why, e)});
}

void Voice::On(const bformat::event::RateUnusable& e) {
    Say(Text::RateUnusable, {LetterOf(e.slot), e.file, std::to_string(e.rate)});
}

void Voice::On(const bformat::event::FormatsDiffer& e) {
    Warn(ui::Say(Text::FormatsDiffer, {wording::SampleText(e.widest)}));
}

void Voice::On(const bformat::event::InputSizeUnknown& e) {
    Warn(ui::Say(Text::SizeUnknown, {LetterOf(e.slot), Samples(e.samples)}));
}

void Voice::On(const bformat::event::OutputIsInput& e) {
    Say(Text::OutputIsInput, {e.file, LetterOf(e.slot)});
}

void Voice::On(const bformat::event::OutputTooLarge& e) {
    Say(Text::OutputTooLarge, {output_, std::to_string(e.bytes)});
}

void Voice::On(const bformat::event::OutputOpenFailed& e) {
    // The box's text takes no values, so the reason is kept for Failure() to hand out.
    failure_ = WithReason(e.failure);
    Say(Text::WriteOpenError, {});
}

void Voice::On(const bformat::event::InputCutShort& e) {
    // The box names neither channel nor amount; the warning after it carries both.
    Say(Text::WaveSizeError, {});
    Warn(ui::Say(Text::CutShort, {LetterOf(e.slot), Samples(e.missingSamples)}));
}

void Voice::On(const bformat::event::InputShort& e) {
    Say(Text::WaveSizeError, {});
    Warn(e.slot == bformat::Slot::W
             ? ui::Say(Text::WLostSamples, {Samples(e.missingSamples)})
             : ui::Say(Text::ShortInput, {LetterOf(e.slot), Samples(e.missingSamples)}));
}

void Voice::On(const bformat::event::InputLong& e) {
    Warn(ui::Say(Text::LongInput, {LetterOf(e.slot), Samples(e.unusedSamples)}));
}

void Voice::On(const bformat::event::CapsuleLong& e) {
    Warn(ui::Say(Text::CapsuleLong,
                 {LetterOf(e.slot), Samples(e.unusedSamples),
                  wording::Duration(e.unusedSamples, e.rate), LetterOf(e.shortestSlot)}));
}

void Voice::On(const bformat::event::Clipped& e) {
    const auto were = [](std::uint64_t n) { return std::string(n == 1 ? "was" : "were"); };
    // Either count may be 0, so " and " goes in only between two parts: 1 clipped and 3 not a
    // number give a part with "was", then " and ", then a part with "were".
    std::string what;
    if (e.clipped != 0) what = ui::Say(Text::ClippedSamples, {Samples(e.clipped), were(e.clipped)});
    if (e.notANumber != 0) {
        if (!what.empty()) what += " and ";
        what += ui::Say(Text::NotANumber, {Samples(e.notANumber), were(e.notANumber)});
    }
    Say(Text::ClippedWarning, {output_, what});
}

void Voice::On(const bformat::event::ChunkLeftBehind& e) {
    if (e.why == bformat::ChunkProblem::TooLarge)
        Warn(ui::Say(Text::ChunkTooLarge, {e.chunk, std::to_string(meta::kMaxChunkBytes)}));
    else
        Warn(ui::Say(e.chunk == "bext" ? Text::BextTooShort : Text::IxmlMalformed, {}));
}

void Voice::On(const bformat::event::TimeCodeNotCarried& e) {
    Warn(ui::Say(Text::TimeCodeNotCarried, {LetterOf(e.slot)}));
}

void Voice::On(const bformat::event::TimeReferenceDiffers& e) {
    Warn(ui::Say(Text::TimeReferenceDiffers, {LetterOf(e.slot), Offset(e.distance)}));
}

void Voice::On(const bformat::event::PartDoesNotContinue& e) {
    Warn(ui::Say(Text::PartDoesNotContinue, {Named(e.file), LetterOf(e.slot), Offset(e.distance)}));
}

void Voice::On(const bformat::event::WriteFailed& e) {
    failure_ = WithReason(e.failure);
    Say(Text::WriteSizeError, {});
}

void Voice::On(const bformat::event::CloseFailed& e) {
    failure_ = WithReason(e.failure);
    Say(Text::CloseFailed, {e.file, failure_});
}

void Voice::On(const bformat::event::GainsClip& e) {
    // Rounded up, so that a level lowered by as much is enough.
    char db[32];
    // An excess of 2.341 dB becomes 234.1, then 235, and prints as 2.35; rounding to the nearest
    // would print 2.34, which is too little.
    std::snprintf(db, sizeof db, "%.2f", std::ceil(e.overDb * 100) / 100);
    Say(Text::WouldClip, {output_, db, wording::SampleText(e.samples)});
}

// The window sets no high-pass: only the radius can be out of its range.
void Voice::On(const bformat::event::AFormatUnusable& e) {
    using wording::Millimetres;
    Say(Text::RadiusOutOfRange, {output_, Millimetres(e.value), Millimetres(dsp::kMinRadius),
                                 Millimetres(dsp::kMaxRadius)});
}

void Voice::On(const bformat::event::NamesDisagree& e) {
    std::string why;
    for (const auto& input : e.inputs) {
        if (!why.empty()) why += "; ";
        why += ui::Say(Text::NamedFor, {Named(input.file), std::string(1, input.named),
                                        std::string(1, input.given)});
    }
    Say(Text::NamesDisagree, {output_, why});
}

void Voice::On(const bformat::event::ChannelsMissing& e) {
    // As in NamesDisagree, the entries are gathered first, so that one box tells of them all.
    std::string why;
    for (const auto& channel : e.channels) {
        if (!why.empty()) why += "; ";
        why += ui::Say(Text::ChannelMissing, {Named(channel.file), std::string(1, channel.letter)});
    }
    Say(Text::ChannelsMissing, {output_, why});
}

void Voice::On(const bformat::event::CapsulesMisnumbered& e) {
    std::string why;
    for (const auto& input : e.inputs) {
        if (!why.empty()) why += "; ";
        why += ui::Say(Text::CapsuleNumberedFor,
                       {Named(input.file), std::to_string(input.numbered),
                        std::to_string(static_cast<std::size_t>(input.given) + 1)});
    }
    Say(Text::CapsulesMisnumbered, {output_, why});
}

void Voice::On(const bformat::event::CapsulesNamedAsChannels& e) {
    std::string named;
    for (const auto& input : e.inputs) {
        if (!named.empty()) named += ", ";
        named += ui::Say(Text::NamedChannel, {Named(input.file), std::string(1, input.named)});
    }
    Say(Text::CapsulesNamedAsChannels, {output_, named});
}

void Voice::On(const bformat::event::InputTwice& e) {
    // The same slot twice needs only the two files named; across two slots, the other slot's
    // letter is told as well.
    if (e.slot == e.firstSlot)
        Say(Text::PartTwice, {LetterOf(e.slot), e.file, e.first});
    else
        Say(Text::InputTwice, {LetterOf(e.slot), e.file, e.first, LetterOf(e.firstSlot)});
}

void Voice::On(const bformat::event::SameSamples& e) {
    Warn(ui::Say(Text::SameSamples, {LetterOf(e.slot), LetterOf(e.firstSlot)}));
}

void Voice::On(const bformat::event::LevelsDisagree& e) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f", e.ratio);
    Warn(ui::Say(Text::LevelsDisagree,
                 {wording::WeightingText(e.shown),
                  wording::WeightingText(bformat::WeightingOf(e.readAs)), ratio}));
}

void Voice::On(const bformat::event::LikeCapsules&) { Warn(ui::Say(Text::LikeCapsules)); }

void Voice::On(const bformat::event::AmbixNamedAmb&) { Warn(ui::Say(Text::AmbixNamedAmb)); }

// Shows nothing by itself: the caller learns of it through SyncProblem().
void Voice::On(const bformat::event::SyncFailed& e) { syncProblem_ = WithReason(e.failure); }

void Voice::Begin(std::uint64_t totalBytes) {
    total_ = totalBytes;
    if (onBar_) form_.ProgressBar1->SetMax(BarUnits(totalBytes, total_));
    form_.lStatus->SetCaption(ui::Say(doing_, {Named(output_), "0"}));
}

void Voice::Advance(std::uint64_t doneBytes) {
    if (onBar_) form_.ProgressBar1->SetPosition(BarUnits(doneBytes, total_));
    const auto percent = total_ == 0
                             ? std::uint64_t{100}
                             : static_cast<std::uint64_t>(static_cast<double>(doneBytes) * 100 /
                                                          static_cast<double>(total_));
    form_.lStatus->SetCaption(ui::Say(doing_, {Named(output_), std::to_string(percent)}));
}

void Voice::End() {
    // Only the bar is reset; the status line keeps its last words until something else sets them.
    if (onBar_) form_.ProgressBar1->SetPosition(0);
}

#include "cli/Report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <variant>

#include "cli/AFormat.h"
#include "cli/Signals.h"
#include "cli/Text.h"
#include "meta/Bext.h"
#include "wave/Reason.h"

namespace cli {

namespace {

using wording::Samples;

// "480 samples after", or "before" for a negative count.
std::string Offset(std::int64_t samples) {
    const std::uint64_t magnitude =
        samples < 0 ? 0 - static_cast<std::uint64_t>(samples) : static_cast<std::uint64_t>(samples);
    return Samples(magnitude) + (samples < 0 ? " before" : " after");
}

std::string WithReason(const bformat::FileFailure& failure) {
    return wave::WithReason(failure.text, failure.system);
}

// What stands at a name the output cannot take, for whatever is not a file.
const char* KindOf(platform::Refusal::Reason reason) {
    switch (reason) {
        case platform::Refusal::Reason::CharacterDevice:
            return "a character device";
        case platform::Refusal::Reason::BlockDevice:
            return "a block device";
        case platform::Refusal::Reason::Socket:
            return "a socket";
        case platform::Refusal::Reason::Fifo:
            return "a FIFO";
        default:
            return nullptr;
    }
}

// The system's words say little about the names the output cannot take: say what is there.
std::string OutputProblem(const bformat::FileFailure& failure) {
    using Reason = platform::Refusal::Reason;
    const platform::Refusal& refusal = failure.refusal;
    if (const char* kind = KindOf(refusal.reason))
        return std::string("it is ") + kind + ", not a file; the output must be a regular file";
    switch (refusal.reason) {
        case Reason::Deleted:
            return "the file it names has been deleted; the output must be a file with a name";
        case Reason::SharedLink:
            return "it is a symbolic link in a sticky, world-writable folder that neither you "
                   "nor the folder's owner made; such a link is not followed";
        case Reason::FolderNotWritable: {
            std::string why = "the folder " + refusal.folder + " cannot be written (" +
                              std::strerror(failure.system) + ")";
            if (!refusal.replacing) return why;
            return why + "; ambimux makes the new file beside the old one and renames it over it";
        }
        default:
            return WithReason(failure);
    }
}

}  // namespace

std::string Report::SlotName(bformat::Slot slot) const {
    const auto i = static_cast<std::size_t>(slot);
    if (i < slotNames_.size()) return slotNames_[i];
    return std::string(1, bformat::Letter(slot)) + " input";
}

void Diagnose(const std::string& file, const std::string& problem) {
    Progress::Print("ambimux: " + (file.empty() ? "" : file + ": ") + problem + "\n");
}

void Report::Say(const std::string& file, const std::string& problem) { Diagnose(file, problem); }

void Report::Warn(const std::string& file, const std::string& problem) {
    Say(file, "warning: " + problem);
}

void Report::On(const bformat::event::InputOpenFailed& e) {
    Say(e.file, "cannot use it as the " + SlotName(e.slot) + ": " + InputProblem(e.failure));
}

void Report::On(const bformat::event::InputUnsuitable& e) {
    std::string what;
    switch (e.why) {
        case bformat::Unsuitable::ChannelCount:
            what = "has " + std::to_string(e.channels) + " channels; each input must be mono";
            break;
        case bformat::Unsuitable::SampleFormat:
            what = "is " + SampleText(e.samples) +
                   "; each input must be 16-, 24- or 32-bit integer or 32- or 64-bit float";
            break;
        case bformat::Unsuitable::RateDiffers:
            what = "is " + std::to_string(e.rate) + " Hz where W is " + std::to_string(e.rateOfW) +
                   " Hz";
            break;
        case bformat::Unsuitable::PartDiffers:
            what = "continues with " + SampleText(e.samples) +
                   " samples, unlike the part before it; the parts of an input must share "
                   "their format";
            break;
    }
    Say(e.file, "the " + SlotName(e.slot) + " " + what);
}

void Report::On(const bformat::event::RateUnusable& e) {
    if (e.rate == 0) {
        Say(e.file,
            "the " + SlotName(e.slot) + " has a sample rate of 0 Hz, which no reader takes");
        return;
    }
    Say(e.file, "the " + SlotName(e.slot) + "'s sample rate of " + std::to_string(e.rate) +
                    " Hz would give the output " + std::to_string(e.bytesPerSecond) +
                    " bytes a second, more than a wave header can say (4294967295)");
}

void Report::On(const bformat::event::FormatsDiffer& e) {
    Say("",
        "the inputs' sample formats differ; each is widened exactly to " + SampleText(e.widest));
}

void Report::On(const bformat::event::InputSizeUnknown& e) {
    Warn(e.file, "the " + SlotName(e.slot) +
                     "'s data chunk gives no size (as an unfinished recording or a pipe leaves "
                     "it); read to the end of the file: " +
                     Samples(e.samples));
}

void Report::On(const bformat::event::OutputIsInput& e) {
    Say(e.file,
        "the output is also the " + SlotName(e.slot) + "; writing it would destroy that input");
}

void Report::On(const bformat::event::OutputTooLarge& e) {
    Say(output_,
        "the output would be " + std::to_string(e.bytes) + " bytes, more than a file can hold");
}

void Report::On(const bformat::event::OutputOpenFailed& e) {
    Say(e.file, "cannot create the output: " + OutputProblem(e.failure));
}

void Report::On(const bformat::event::InputCutShort& e) {
    Warn(e.file, "the " + SlotName(e.slot) + " ends " + Samples(e.missingSamples) +
                     " before its data chunk says; the output ends with it");
}

void Report::On(const bformat::event::InputShort& e) {
    if (e.slot == bformat::Slot::W) {
        Warn(e.file, "the W input lost " + Samples(e.missingSamples) +
                         " while it was read; the output has silence in their place");
        return;
    }
    Warn(e.file, "the " + SlotName(e.slot) + " is " + Samples(e.missingSamples) +
                     " shorter than W; padded with silence");
}

void Report::On(const bformat::event::InputLong& e) {
    Warn(e.file, "the " + SlotName(e.slot) + " is " + Samples(e.unusedSamples) +
                     " longer than W; they are not used");
}

void Report::On(const bformat::event::Clipped& e) {
    const std::uint64_t clipped = e.clipped;
    const std::uint64_t notANumber = e.notANumber;
    const auto were = [](std::uint64_t n) { return n == 1 ? " was " : " were "; };
    std::string what;
    if (clipped != 0)
        what = Samples(clipped) + " past the output's full scale" + were(clipped) + "clipped";
    if (notANumber != 0)
        what += (what.empty() ? "" : "; ") + Samples(notANumber) + " not a number (NaN)" +
                were(notANumber) + "written as 0";
    Warn(output_, what);
}

void Report::On(const bformat::event::ChunkLeftBehind& e) {
    const std::string& name = e.chunk;
    std::string what;
    switch (e.why) {
        case bformat::ChunkProblem::TooLarge:
            what = "its " + name + " chunk is larger than " + std::to_string(meta::kMaxChunkBytes) +
                   " bytes";
            break;
        case bformat::ChunkProblem::Malformed:
            what = name == "bext" ? "its bext chunk is shorter than the 602 bytes of its fixed part"
                                  : "its " + name + " chunk is not an iXML document";
            break;
    }
    Warn(e.file, what + "; the output is written without it");
}

void Report::On(const bformat::event::TimeReferenceDiffers& e) {
    Warn(e.file, "the " + SlotName(e.slot) + " starts " + Offset(e.samples) +
                     " W by its time reference; it may not be of the same take");
}

void Report::On(const bformat::event::PartDoesNotContinue& e) {
    Warn(e.file, "this part of the " + SlotName(e.slot) + " starts " + Offset(e.samples) +
                     " the part before it ends, by their time references; it may not continue it");
}

void Report::On(const bformat::event::WriteFailed& e) {
    Say(e.file, "writing the output failed: " + WithReason(e.failure) + "; nothing was written");
}

void Report::On(const bformat::event::CloseFailed& e) {
    Say(e.file, "finishing the output failed: " + WithReason(e.failure) + "; nothing was written");
}

void Report::NameInputs(const bformat::Plan& plan) {
    slotNames_.clear();
    if (const auto capsules = plan.Capsules()) {
        for (const dsp::Capsule c : *capsules)
            slotNames_.push_back(std::string(dsp::CapsuleName(c)) + " input");
        return;
    }
    for (const bformat::PlannedChannel& c : plan.Channels())
        slotNames_.push_back(c.letter ? std::string(1, *c.letter) + " input" : "input");
}

void Report::Tell(const bformat::Event& event) {
    std::visit([this](const auto& e) { On(e); }, event);
}

void Report::On(const bformat::PassStart& start) {
    switch (start.pass) {
        case bformat::Pass::Peak:
            pass_ = "peak";
            return;
        case bformat::Pass::Headroom:
            pass_ = "measure";
            return;
        case bformat::Pass::Field:
            pass_ = "check";
            return;
        case bformat::Pass::Write:
            break;
    }
    pass_ = writeLabel_;
    output_ = start.output;
}

void Report::On(const bformat::event::Silent& /*e*/) {
    Warn("", "the inputs are silent (peak 0); joined without gain");
}

void Report::On(const bformat::event::AFormatUnusable& e) {
    Say(output_, AFormatProblemText(e.why, e.rate));
}

void Report::On(const bformat::event::GainsClip& e) {
    // Rounded up, so that the gain offered is enough.
    const double db = std::ceil(e.overDb * 100) / 100;
    char text[320];
    std::snprintf(text, sizeof text,
                  "the gains would take samples up to %.2f dB past the full scale of %s "
                  "output; nothing was written. Write float samples (--bits float), or lower "
                  "the level (--gain -%.2f, or lower)",
                  db, SampleText(e.samples).c_str(), db);
    Say(output_, text);
}

void Report::On(const bformat::event::SyncFailed& e) {
    // The file is there and its data on the disk, but a script must not take it for safe
    // (and delete the recordings) when the disk would not say so.
    Say(e.file, WithReason(e.failure) +
                    "; after a machine crash or power cut the name may lead to the old file, or "
                    "to none");
}

void Report::Begin(std::uint64_t totalBytes) { progress_.Start(pass_, totalBytes); }
void Report::Advance(std::uint64_t doneBytes) { progress_.Show(doneBytes); }
void Report::End() { progress_.Clear(); }
bool Report::Cancelled() { return StopSignal() != 0; }

}  // namespace cli

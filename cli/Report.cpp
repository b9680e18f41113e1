#include "cli/Report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/Signals.h"
#include "cli/Text.h"
#include "meta/Bext.h"
#include "wave/Reason.h"

namespace cli {

namespace {

std::string Samples(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " sample" : " samples");
}

// "480 samples after", or "before" for a negative count.
std::string Offset(std::int64_t samples) {
    const std::uint64_t magnitude =
        samples < 0 ? 0 - static_cast<std::uint64_t>(samples) : static_cast<std::uint64_t>(samples);
    return Samples(magnitude) + (samples < 0 ? " before" : " after");
}

// What stands at a name the output cannot take, for whatever is not a file.
std::string KindOf(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISFIFO(mode)) return "a FIFO";
    return "";
}

// The folder the output is made in, where the links at its name lead.
std::string FolderOf(const std::string& file) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(file, ec);
    return ec ? std::filesystem::path(file).parent_path().string() : real.parent_path().string();
}

// The system's words say little about the names the output cannot take: say what is there.
std::string OutputProblem(const std::string& file, const DrelWaveFile& wave) {
    const int reason = wave.SystemError();
    struct stat st {};
    const bool exists = stat(file.c_str(), &st) == 0;
    if (reason == EINVAL && exists && !KindOf(st.st_mode).empty())
        return "it is " + KindOf(st.st_mode) + ", not a file; the output must be a regular file";
    if (reason == ENOENT && exists && st.st_nlink == 0)
        return "the file it names has been deleted; the output must be a file with a name";
    struct stat link {};
    if (reason == EPERM && lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        return "it is a symbolic link in a sticky, world-writable folder that neither you nor "
               "the folder's owner made; such a link is not followed";
    const std::string folder = FolderOf(file);
    if (reason == EACCES && access(folder.c_str(), W_OK | X_OK) != 0) {
        std::string why =
            "the folder " + folder + " cannot be written (" + std::strerror(reason) + ")";
        if (!exists) return why;
        return why + "; ambimux makes the new file beside the old one and renames it over it";
    }
    return wave::WithReason(wave);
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

void Report::InputOpenFailed(bformat::Slot slot, const std::string& file,
                             const DrelWaveFile& wave) {
    Say(file, "cannot use it as the " + SlotName(slot) + ": " + InputProblem(wave));
}

void Report::InputUnsuitable(bformat::Slot slot, const std::string& file, bformat::Unsuitable why,
                             const DrelWaveFile& wave, std::uint32_t rateOfW) {
    const WAVEFORMATEX format = wave.Format()->Header();
    std::string what;
    switch (why) {
        case bformat::Unsuitable::ChannelCount:
            what = "has " + std::to_string(format.nChannels) + " channels; each input must be mono";
            break;
        case bformat::Unsuitable::SampleFormat:
            what = "is " + SampleText(wave.Samples()) +
                   "; each input must be 16-, 24- or 32-bit integer or 32- or 64-bit float";
            break;
        case bformat::Unsuitable::RateDiffers:
            what = "is " + std::to_string(format.nSamplesPerSec) + " Hz where W is " +
                   std::to_string(rateOfW) + " Hz";
            break;
        case bformat::Unsuitable::PartDiffers:
            what = "continues with " + SampleText(wave.Samples()) +
                   " samples, unlike the part before it; the parts of an input must share "
                   "their format";
            break;
    }
    Say(file, "the " + SlotName(slot) + " " + what);
}

void Report::RateUnusable(bformat::Slot slot, const std::string& file, std::uint32_t rate,
                          std::uint64_t bytesPerSecond) {
    if (rate == 0) {
        Say(file, "the " + SlotName(slot) + " has a sample rate of 0 Hz, which no reader takes");
        return;
    }
    Say(file, "the " + SlotName(slot) + "'s sample rate of " + std::to_string(rate) +
                  " Hz would give the output " + std::to_string(bytesPerSecond) +
                  " bytes a second, more than a wave header can say (4294967295)");
}

void Report::FormatsDiffer(wave::SampleFormat widest) {
    Say("", "the inputs' sample formats differ; each is widened exactly to " + SampleText(widest));
}

void Report::InputSizeUnknown(bformat::Slot slot, const std::string& file, std::uint64_t samples) {
    Warn(file, "the " + SlotName(slot) +
                   "'s data chunk gives no size (as an unfinished recording or a pipe leaves "
                   "it); read to the end of the file: " +
                   Samples(samples));
}

void Report::OutputIsInput(bformat::Slot slot, const std::string& file) {
    Say(file, "the output is also the " + SlotName(slot) + "; writing it would destroy that input");
}

void Report::OutputTooLarge(std::uint64_t bytes) {
    Say(output_,
        "the output would be " + std::to_string(bytes) + " bytes, more than a file can hold");
}

void Report::OutputOpenFailed(const std::string& file, const DrelWaveFile& wave) {
    Say(file, "cannot create the output: " + OutputProblem(file, wave));
}

void Report::InputCutShort(bformat::Slot slot, const std::string& file,
                           std::uint64_t missingSamples) {
    Warn(file, "the " + SlotName(slot) + " ends " + Samples(missingSamples) +
                   " before its data chunk says; the output ends with it");
}

void Report::InputShort(bformat::Slot slot, const std::string& file, std::uint64_t missingSamples) {
    if (slot == bformat::Slot::W) {
        Warn(file, "the W input lost " + Samples(missingSamples) +
                       " while it was read; the output has silence in their place");
        return;
    }
    Warn(file, "the " + SlotName(slot) + " is " + Samples(missingSamples) +
                   " shorter than W; padded with silence");
}

void Report::InputLong(bformat::Slot slot, const std::string& file, std::uint64_t unusedSamples) {
    Warn(file, "the " + SlotName(slot) + " is " + Samples(unusedSamples) +
                   " longer than W; they are not used");
}

void Report::Clipped(std::uint64_t clipped, std::uint64_t notANumber) {
    const auto were = [](std::uint64_t n) { return n == 1 ? " was " : " were "; };
    std::string what;
    if (clipped != 0)
        what = Samples(clipped) + " past the output's full scale" + were(clipped) + "clipped";
    if (notANumber != 0)
        what += (what.empty() ? "" : "; ") + Samples(notANumber) + " not a number (NaN)" +
                were(notANumber) + "written as 0";
    Warn(output_, what);
}

void Report::ChunkLeftBehind(const std::string& file, const char* chunk,
                             bformat::ChunkProblem why) {
    const std::string name = chunk;
    std::string what;
    switch (why) {
        case bformat::ChunkProblem::TooLarge:
            what = "its " + name + " chunk is larger than " + std::to_string(meta::kMaxChunkBytes) +
                   " bytes";
            break;
        case bformat::ChunkProblem::Malformed:
            what = name == "bext" ? "its bext chunk is shorter than the 602 bytes of its fixed part"
                                  : "its " + name + " chunk is not an iXML document";
            break;
    }
    Warn(file, what + "; the output is written without it");
}

void Report::TimeReferenceDiffers(bformat::Slot slot, const std::string& file,
                                  std::int64_t samples) {
    Warn(file, "the " + SlotName(slot) + " starts " + Offset(samples) +
                   " W by its time reference; it may not be of the same take");
}

void Report::PartDoesNotContinue(bformat::Slot slot, const std::string& file,
                                 std::int64_t samples) {
    Warn(file, "this part of the " + SlotName(slot) + " starts " + Offset(samples) +
                   " the part before it ends, by their time references; it may not continue it");
}

void Report::WriteFailed(const std::string& file, const DrelWaveFile& wave) {
    Say(file, "writing the output failed: " + wave::WithReason(wave) + "; nothing was written");
}

void Report::CloseFailed(const std::string& file, const DrelWaveFile& wave) {
    Say(file, "finishing the output failed: " + wave::WithReason(wave) + "; nothing was written");
}

void Report::NameInputs(const bformat::Plan& plan) {
    slotNames_.clear();
    for (const bformat::PlannedChannel& c : plan.Channels())
        slotNames_.push_back(c.letter ? std::string(1, *c.letter) + " input" : "input");
}

void Report::PassBegins(const bformat::PassStart& start) {
    switch (start.pass) {
        case bformat::Pass::Peak:
            pass_ = "peak";
            return;
        case bformat::Pass::Headroom:
            pass_ = "measure";
            return;
        case bformat::Pass::Write:
            break;
    }
    pass_ = start.channel.empty() ? writeLabel_ : writeLabel_ + " " + start.channel;
    output_ = start.output;
}

void Report::Silent() { Warn("", "the inputs are silent (peak 0); joined without gain"); }

void Report::GainsClip(double overDb, wave::SampleFormat samples) {
    // Rounded up, so that the gain offered is enough.
    const double db = std::ceil(overDb * 100) / 100;
    char text[320];
    std::snprintf(text, sizeof text,
                  "the gains would take samples up to %.2f dB past the full scale of %s "
                  "output; nothing was written. Write float samples (--bits float), or lower "
                  "the level (--gain -%.2f, or lower)",
                  db, SampleText(samples).c_str(), db);
    Say(output_, text);
}

void Report::SyncFailed(const std::string& file, const DrelWaveFile& wave) {
    // The file is there and its data on the disk, but a script must not take it for safe
    // (and delete the recordings) when the disk would not say so.
    Say(file, wave::WithReason(wave) +
                  "; after a machine crash or power cut the name may lead to the old file, or "
                  "to none");
}

void Report::Begin(std::uint64_t totalBytes) { progress_.Start(pass_, totalBytes); }
void Report::Advance(std::uint64_t doneBytes) { progress_.Show(doneBytes); }
void Report::End() { progress_.Clear(); }
bool Report::Cancelled() { return StopSignal() != 0; }

}  // namespace cli

/*
 * Opens the files behind each channel, checks that their formats and rate agree, and measures how
 * long they are. OpenInputs drives the private steps in a fixed order, each filling InputSet
 * fields the next ones read: formats, then the widest and output formats, then the byte rate
 * check, then W's length. A refusal is told through Events and ends the pass with the files
 * closed. On success they stay open until CloseAll. For capsules, EndWithShortest must lower the
 * frame count before ReportLong compares against it, while ReportShort has its counts from a
 * reader that has done its reading.
 */
#include "bformat/Inputs.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "bformat/Samples.h"
#include "platform/SameFile.h"

namespace bformat {

namespace {

// A wave header's byte rate is 32 bits wide.
constexpr std::uint64_t kMaxByteRate = 0xFFFFFFFFu;

// Channels are held in the order of Slot's values, so a channel's index is its slot and index 0 is
// W.
Slot SlotOf(std::size_t index) { return static_cast<Slot>(index); }

// What the header of an input the engine does not take says.
event::InputUnsuitable Unsuitably(Slot slot, const std::string& file, Unsuitable why,
                                  const DrelWaveFile& wave, std::uint32_t rateOfW) {
    const WAVEFORMATEX header = wave.Format()->Header();
    return {slot, file, why, header.nChannels, header.nSamplesPerSec, wave.Samples(), rateOfW};
}

// A frame spans all of the file's channels, not just the one taken from it: two channels of 3-byte
// samples make 6 bytes.
std::uint32_t FrameBytes(const Channel& c, wave::SampleFormat format) {
    return c.fileChannels * format.Bytes();
}

// Each file once, however many channels share it; on a failure, what was opened is closed.
bool OpenEach(const Channels& inputs, Events& events) {
    std::vector<DrelWaveFile*> opened;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        for (const Part& p : inputs[i].parts) {
            if (std::find(opened.begin(), opened.end(), p.wave) != opened.end()) continue;
            // Listed before the open is tried, so that a file that fails is among those closed
            // below.
            opened.push_back(p.wave);
            if (Failed(p.wave->Open(p.name.c_str(), nullptr, DrelWaveFile::kModeRead))) {
                // The failure is read from the wave before the loop below closes it.
                events.Tell(event::InputOpenFailed{SlotOf(i), p.name, FailureOf(*p.wave)});
                for (DrelWaveFile* w : opened) w->Close();
                return false;
            }
        }
    }
    return true;
}

// Refuses a part that does not hold its channel's count of channels, whose samples the
// engine does not take, or whose format is not its first part's.
bool TakeFormats(const Channels& inputs, InputSet& set, Events& events) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        for (const Part& p : inputs[i].parts) {
            const DrelWaveFile& wave = *p.wave;
            std::optional<Unsuitable> why;
            // The first check that fails gives the reason. The last one applies only once the
            // channel has an entry in formats, that is, from its second part on.
            if (wave.Format()->Header().nChannels != inputs[i].fileChannels)
                why = Unsuitable::ChannelCount;
            else if (!Accepted(wave.Samples()))
                why = Unsuitable::SampleFormat;
            else if (set.formats.size() > i && AsRead(wave.Samples()) != set.formats[i])
                why = Unsuitable::PartDiffers;
            if (why) {
                events.Tell(Unsuitably(SlotOf(i), p.name, *why, wave, set.rate));
                return false;
            }
            // The size equals i only until the channel's first part passes, so formats gets one
            // entry per channel, in channel order. This relies on every channel having at least
            // one part.
            if (set.formats.size() == i) set.formats.push_back(AsRead(wave.Samples()));
        }
    }
    return true;
}

// A channel's whole frames, over all its parts.
std::uint64_t ChannelFrames(const Channel& c, wave::SampleFormat format) {
    std::uint64_t frames = 0;
    for (const Part& p : c.parts) frames += HeldFrames(*p.wave, FrameBytes(c, format));
    return frames;
}

// W's rate first, so that a rate no reader takes is blamed on W, where the output takes it
// from, rather than on the first input that differs from it.
bool TakeRate(const Channels& inputs, InputSet& set, Events& events) {
    // Widened to 64 bits before multiplying, so the product cannot wrap: four inputs at
    // 400,000,000 Hz with 3-byte output give 4,800,000,000, which is over the limit and refused.
    const std::uint64_t bytesPerSecond =
        std::uint64_t{set.rate} * inputs.size() * set.output.Bytes();
    if (set.rate == 0 || bytesPerSecond > kMaxByteRate) {
        events.Tell(
            event::RateUnusable{Slot::W, inputs[0].parts[0].name, set.rate, bytesPerSecond});
        return false;
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        for (const Part& p : inputs[i].parts) {
            if (p.wave->Format()->Header().nSamplesPerSec != set.rate) {
                events.Tell(
                    Unsuitably(SlotOf(i), p.name, Unsuitable::RateDiffers, *p.wave, set.rate));
                return false;
            }
        }
    }
    return true;
}

// What is worth saying about the inputs before the work starts.
void ReportSizes(const Channels& inputs, const InputSet& set, Events& events) {
    // If no two neighbours differ, all formats are equal, so one pass over the pairs is enough.
    if (std::adjacent_find(set.formats.begin(), set.formats.end(), std::not_equal_to{}) !=
        set.formats.end())
        events.Tell(event::FormatsDiffer{set.widest});
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::uint32_t frameBytes = FrameBytes(inputs[i], set.formats[i]);
        for (const Part& p : inputs[i].parts)
            if (p.wave->DataSizeGuessed())
                events.Tell(
                    event::InputSizeUnknown{SlotOf(i), p.name, HeldFrames(*p.wave, frameBytes)});
    }
    const std::uint32_t frameBytes = FrameBytes(inputs[0], set.formats[0]);
    for (const Part& p : inputs[0].parts) {
        // The whole frames DataSize() counts beyond those held: 6,000 bytes of 6-byte frames are
        // 1,000, and with 900 held, 100 are reported. The subtraction is unsigned, so it relies on
        // held frames not exceeding that count.
        const std::uint64_t promised =
            p.wave->DataSize() / frameBytes - HeldFrames(*p.wave, frameBytes);
        if (promised != 0) events.Tell(event::InputCutShort{Slot::W, p.name, promised});
    }
}

}  // namespace

// A wave shared by several parts gets Close() once for each of them, unlike in OpenEach, where it
// is listed once.
void CloseAll(const Channels& inputs) {
    for (const Channel& c : inputs)
        for (const Part& p : c.parts) p.wave->Close();
}

std::optional<InputSet> OpenInputs(const Channels& inputs, std::optional<wave::SampleFormat> output,
                                   Events& events, bool tellInputs) {
    if (!OpenEach(inputs, events)) return std::nullopt;
    InputSet set;
    // Set before TakeFormats, whose refusal event carries it. There must be at least one input,
    // with at least one part.
    set.rate = inputs[0].parts[0].wave->Format()->Header().nSamplesPerSec;
    if (!TakeFormats(inputs, set, events)) {
        CloseAll(inputs);
        return std::nullopt;
    }
    set.widest = Widest(set.formats);
    // TakeRate needs this for its byte rate, so it comes first.
    set.output = AsRead(output.value_or(set.widest));
    if (!TakeRate(inputs, set, events)) {
        CloseAll(inputs);
        return std::nullopt;
    }
    // W's length alone; other channels count only if EndWithShortest is called.
    set.frames = ChannelFrames(inputs[0], set.formats[0]);
    if (tellInputs) ReportSizes(inputs, set, events);
    return set;
}

std::optional<Slot> OutputAmongInputs(const Channels& inputs, const std::string& output) {
    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (const Part& p : inputs[i].parts)
            if (platform::SameFile(p.name, output)) return SlotOf(i);
    return std::nullopt;
}

// Counts one sample per input, leaving out the other channels of a shared file: four inputs of 3
// bytes give 12.
std::size_t FrameBytesOf(const InputSet& set) {
    std::size_t bytes = 0;
    for (const wave::SampleFormat f : set.formats) bytes += f.Bytes();
    return bytes;
}

// The count is per channel, not per part, so it is told under the name of the channel's last part.
void ReportShort(const Channels& inputs, const SourceReader& reader, Events& events) {
    for (std::size_t c = 0; c < inputs.size(); ++c)
        if (reader.Missing(c) != 0)
            events.Tell(
                event::InputShort{SlotOf(c), inputs[c].parts.back().name, reader.Missing(c)});
}

// Starts from W's length, already in set.frames: with W at 1,000, then 900 and 950, the result is
// 900.
void EndWithShortest(const Channels& inputs, InputSet& set) {
    for (std::size_t c = 1; c < inputs.size(); ++c)
        set.frames = std::min(set.frames, ChannelFrames(inputs[c], set.formats[c]));
}

void ReportLong(const Channels& inputs, const InputSet& set, bool capsules, Events& events) {
    std::vector<std::uint64_t> held;
    for (std::size_t c = 0; c < inputs.size(); ++c)
        held.push_back(ChannelFrames(inputs[c], set.formats[c]));
    // The first channel exactly as long as the work; used only for capsules, where EndWithShortest
    // ensures there is one. With lengths 1,000, 900, 950, 900 it is index 1, and channels 0 and 2
    // are told as 100 and 50 too long.
    const auto shortest =
        static_cast<std::size_t>(std::find(held.begin(), held.end(), set.frames) - held.begin());
    for (std::size_t c = 0; c < inputs.size(); ++c) {
        if (held[c] <= set.frames) continue;
        const std::string& file = inputs[c].parts.back().name;
        if (capsules)
            events.Tell(event::CapsuleLong{SlotOf(c), file, held[c] - set.frames, SlotOf(shortest),
                                           inputs[shortest].parts.back().name, set.rate});
        else
            events.Tell(event::InputLong{SlotOf(c), file, held[c] - set.frames});
    }
}

}  // namespace bformat

#include "bformat/Engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

namespace bformat {

// Samples are read and written as the host's int16: wave files are little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::size_t kChannels = 4;
constexpr std::uint32_t kBytesPerSample = 2;

void CloseAll(const Channels& inputs) {
    for (const Channel& c : inputs) c.wave->Close();
}

// Opens the four inputs and checks that they can be joined sample for sample. On any
// refusal, what was opened is closed again and the event is reported.
bool OpenInputs(const Channels& inputs, Events& events) {
    for (std::size_t i = 0; i < kChannels; ++i) {
        const Channel& c = inputs[i];
        if (Failed(c.wave->Open(c.name.c_str(), nullptr, DrelWaveFile::kModeRead))) {
            events.InputOpenFailed(kSlots[i], c.name, *c.wave);
            for (std::size_t j = 0; j <= i; ++j) inputs[j].wave->Close();
            return false;
        }
    }
    const std::uint32_t rateOfW = inputs[0].wave->Format()->Header().nSamplesPerSec;
    for (std::size_t i = 0; i < kChannels; ++i) {
        const WAVEFORMATEX f = inputs[i].wave->Format()->Header();
        std::optional<Unsuitable> why;
        if (f.nChannels != 1)
            why = Unsuitable::ChannelCount;
        else if (inputs[i].wave->Samples().encoding != wave::Encoding::Integer ||
                 f.wBitsPerSample != 16)
            why = Unsuitable::Bits;
        else if (f.nSamplesPerSec != rateOfW)
            why = Unsuitable::Rate;
        if (why) {
            events.InputUnsuitable(kSlots[i], inputs[i].name, *why, f, rateOfW);
            CloseAll(inputs);
            return false;
        }
    }
    return true;
}

// Judged by device and inode: another name (a link, a relative path) for an input is
// still that input, and creating the output would empty it before it is read.
std::optional<Slot> OutputAmongInputs(const ConvertJob& job) {
    struct stat out {};
    if (stat(job.outputName.c_str(), &out) != 0) return std::nullopt;
    for (std::size_t i = 0; i < kChannels; ++i) {
        struct stat in {};
        if (stat(job.inputs[i].name.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
            in.st_ino == out.st_ino)
            return kSlots[i];
    }
    return std::nullopt;
}

// Reads the same stretch from every input, counting what short inputs could not supply (the
// wave file has zeroed it).
struct BlockReader {
    const Channels& inputs;
    std::array<std::vector<std::int16_t>, kChannels> samples;
    std::array<std::uint64_t, kChannels> missing{};

    BlockReader(const Channels& in, std::uint32_t blockBytes) : inputs(in) {
        for (auto& s : samples) s.resize(blockBytes / kBytesPerSample + 1);
        // The work ends where W's samples do; what its data chunk promised beyond them is
        // missing from W itself.
        const DrelWaveFile& w = *in[0].wave;
        missing[0] = w.DataSize() / kBytesPerSample - w.DataHeld() / kBytesPerSample;
    }

    void Read(std::uint32_t block) {
        for (std::size_t c = 0; c < kChannels; ++c) {
            std::uint32_t got = 0;
            inputs[c].wave->Read(samples[c].data(), block, &got);
            missing[c] += block / kBytesPerSample - got / kBytesPerSample;
        }
    }

    void ReportShort(Events& events) const {
        for (std::size_t c = 0; c < kChannels; ++c)
            if (missing[c] != 0) events.InputShort(kSlots[c], inputs[c].name, missing[c]);
    }
};

// W's data in reads of 128 KiB from each input (or whole blocks, when larger), whatever the
// block: a read larger than the file's own buffer goes straight into ours, one copy fewer,
// and the working set still fits the cache. Progress still comes once per block.
class Walk {
  public:
    Walk(std::uint32_t total, std::uint32_t blockBytes)
        : total_(total),
          remaining_(total),
          blockBytes_(std::max(blockBytes, kBytesPerSample) & ~1u),
          readBytes_(blockBytes_ * std::max(1u, kReadBytes / blockBytes_)) {}

    std::uint32_t ReadBytes() const { return readBytes_; }
    bool More() const { return remaining_ != 0; }
    std::uint32_t Next() const { return std::min(readBytes_, remaining_); }

    // Counts `bytes` of W as done, with one Advance for every block they held.
    void Done(std::uint32_t bytes, Events& events) {
        const std::uint64_t from = total_ - remaining_;
        remaining_ -= bytes;
        const std::uint32_t to = total_ - remaining_;
        for (std::uint64_t at = from + blockBytes_; at < to; at += blockBytes_)
            events.Advance(static_cast<std::uint32_t>(at));
        events.Advance(to);
    }

  private:
    static constexpr std::uint32_t kReadBytes = 128 * 1024;

    std::uint32_t total_;
    std::uint32_t remaining_;
    std::uint32_t blockBytes_;
    std::uint32_t readBytes_;
};

void Interleave(const BlockReader& in, std::size_t frames, const ConvertJob& job,
                std::int16_t* out) {
    const std::int16_t* w = in.samples[0].data();
    const std::int16_t* x = in.samples[1].data();
    const std::int16_t* y = in.samples[2].data();
    const std::int16_t* z = in.samples[3].data();
    if (job.normalise) {
        for (std::size_t i = 0; i < frames; ++i) {
            out[4 * i + 0] = Scale(w[i], job.normVal);
            out[4 * i + 1] = Scale(x[i], job.normVal);
            out[4 * i + 2] = Scale(y[i], job.normVal);
            out[4 * i + 3] = Scale(z[i], job.normVal);
        }
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        out[4 * i + 0] = w[i];
        out[4 * i + 1] = x[i];
        out[4 * i + 2] = y[i];
        out[4 * i + 3] = z[i];
    }
}

}  // namespace

std::int16_t Scale(std::int16_t sample, std::int32_t normVal) {
    // 64 bits: a gain of up to 2^30 times a full-scale sample does not fit in 32.
    const std::int64_t scaled = (static_cast<std::int64_t>(sample) * normVal) >> 15;
    return static_cast<std::int16_t>(
        std::clamp<std::int64_t>(scaled, std::numeric_limits<std::int16_t>::min(),
                                 std::numeric_limits<std::int16_t>::max()));
}

std::optional<std::int32_t> NormValFor(std::int16_t peak) {
    if (peak <= 0) return std::nullopt;
    return (32768 / peak) << 15;
}

Outcome Convert(const ConvertJob& job, WAVEFORMATEXTENSIBLE& outFormat, Events& events) {
    if (!OpenInputs(job.inputs, events)) return Outcome::Failed;
    DrelWaveFile& waveW = *job.inputs[0].wave;

    if (const auto slot = OutputAmongInputs(job)) {
        events.OutputIsInput(*slot, job.outputName);
        CloseAll(job.inputs);
        return Outcome::Failed;
    }
    const std::uint64_t frames = waveW.DataHeld() / kBytesPerSample;
    const std::uint64_t outputBytes = kHeaderSize + frames * kChannels * kBytesPerSample;
    if (outputBytes > kMaxFileSize) {
        events.OutputTooLarge(outputBytes);
        CloseAll(job.inputs);
        return Outcome::Failed;
    }
    // Four times W's bytes fit the output, so W's fit 32 bits.
    const auto total = static_cast<std::uint32_t>(waveW.DataHeld());
    for (std::size_t c = 1; c < kChannels; ++c) {
        const DrelWaveFile& in = *job.inputs[c].wave;
        if (in.DataHeld() > total)
            events.InputLong(kSlots[c], job.inputs[c].name,
                             in.DataHeld() / kBytesPerSample - frames);
    }

    wave::BuildFormat(
        outFormat, waveW.Format()->Header().nSamplesPerSec,
        job.subFormat == SubFormat::BFormat ? wave::kFormatBFormat : wave::kFormatQuad);
    DrelWaveFile& out = *job.output;
    if (Failed(out.Open(job.outputName.c_str(), &outFormat, DrelWaveFile::kModeWrite))) {
        events.OutputOpenFailed(job.outputName, out);
        out.Abandon();
        CloseAll(job.inputs);
        return Outcome::Failed;
    }

    Walk walk(total, job.blockBytes);
    BlockReader reader(job.inputs, walk.ReadBytes());
    std::vector<std::int16_t> frameBuffer(walk.ReadBytes() / kBytesPerSample * kChannels);
    Outcome outcome = Outcome::Done;

    events.Begin(total);
    while (walk.More()) {
        if (events.Cancelled()) {
            outcome = Outcome::Cancelled;
            break;
        }
        const std::uint32_t bytesOfW = walk.Next();
        reader.Read(bytesOfW);
        // An odd byte count ends on half a sample: only whole frames are written.
        const std::size_t readFrames = bytesOfW / kBytesPerSample;
        Interleave(reader, readFrames, job, frameBuffer.data());
        const auto bytes = static_cast<std::uint32_t>(readFrames * kChannels * kBytesPerSample);
        std::uint32_t written = 0;
        out.Write(bytes, frameBuffer.data(), &written);
        if (written != bytes) {
            events.WriteFailed(job.outputName, out);
            outcome = Outcome::Failed;
            break;
        }
        walk.Done(bytesOfW, events);
    }

    if (outcome == Outcome::Done && Failed(out.Close())) {
        events.CloseFailed(job.outputName, out);
        outcome = Outcome::Failed;
    }
    // Padding is news only about a file that was written.
    if (outcome == Outcome::Done) reader.ReportShort(events);
    out.Abandon();
    CloseAll(job.inputs);
    events.End();
    return outcome;
}

PeakResult MeasurePeak(const Channels& inputs, std::uint32_t blockBytes, Events& events) {
    PeakResult result;
    if (!OpenInputs(inputs, events)) return result;

    // A scan is for a join, whose output would not fit.
    const std::uint64_t held = inputs[0].wave->DataHeld();
    if (held > UINT32_MAX) {
        events.OutputTooLarge(kHeaderSize + held / kBytesPerSample * kChannels * kBytesPerSample);
        CloseAll(inputs);
        return result;
    }
    const auto total = static_cast<std::uint32_t>(held);
    Walk walk(total, blockBytes);
    BlockReader reader(inputs, walk.ReadBytes());
    int peak = 0;
    result.outcome = Outcome::Done;

    events.Begin(total);
    while (walk.More()) {
        if (events.Cancelled()) {
            result.outcome = Outcome::Cancelled;
            break;
        }
        const std::uint32_t bytesOfW = walk.Next();
        reader.Read(bytesOfW);
        const std::size_t n = bytesOfW / kBytesPerSample;
        for (const auto& samples : reader.samples) {
            for (std::size_t i = 0; i < n; ++i) {
                const int magnitude = samples[i] < 0 ? -samples[i] : samples[i];
                // -32768 has no positive twin in 16 bits, so it never counts as a peak.
                if (magnitude <= std::numeric_limits<std::int16_t>::max())
                    peak = std::max(peak, magnitude);
            }
        }
        walk.Done(bytesOfW, events);
    }
    if (result.outcome == Outcome::Done) reader.ReportShort(events);
    CloseAll(inputs);
    events.End();
    result.peak = static_cast<std::int16_t>(peak);
    return result;
}

}  // namespace bformat

#include "bformat/Source.h"

#include <algorithm>
#include <cstring>

#include "bformat/Samples.h"

namespace bformat {

namespace {

std::vector<DrelWaveFile*> WavesOf(const Channel& c) {
    std::vector<DrelWaveFile*> waves;
    for (const Part& p : c.parts) waves.push_back(p.wave);
    return waves;
}

}  // namespace

namespace {

// A file of several channels is read this much at a time, each piece spread to the channels
// while it is still in the cache: read whole, a step of 2 MiB went to memory and back.
std::size_t SpreadFrames(std::uint32_t frameBytes) {
    constexpr std::size_t kSpreadBytes = std::size_t{128} << 10;
    return std::max<std::size_t>(1, kSpreadBytes / frameBytes);
}

}  // namespace

// The division drops a trailing partial frame: 1003 bytes of 4-byte frames hold 250.
std::uint64_t HeldFrames(const DrelWaveFile& wave, std::uint32_t frameBytes) {
    return wave.DataHeld() / frameBytes;
}

SourceReader::SourceReader(const Channels& channels, std::span<const wave::SampleFormat> formats,
                           std::size_t maxFrames)
    : formats_(formats.begin(), formats.end()), maxFrames_(maxFrames) {
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const std::vector<DrelWaveFile*> waves = WavesOf(channels[c]);
        auto run = std::find_if(runs_.begin(), runs_.end(),
                                [&](const Run& r) { return r.parts == waves; });
        if (run == runs_.end()) {
            const std::uint32_t frameBytes = channels[c].fileChannels * formats_[c].Bytes();
            Run fresh;
            fresh.parts = waves;
            fresh.frameBytes = frameBytes;
            fresh.left = HeldFrames(*waves.front(), frameBytes);
            runs_.push_back(std::move(fresh));
            run = runs_.end() - 1;
        }
        run->channels.push_back(c);
        run->places.push_back(channels[c].parts.front().channel);
        runOf_.push_back(static_cast<std::size_t>(run - runs_.begin()));
    }
    for (Run& r : runs_)
        if (r.channels.size() != 1 || r.frameBytes != formats_[r.channels[0]].Bytes())
            r.frames.resize(std::min(maxFrames, SpreadFrames(r.frameBytes)) * r.frameBytes);
}

Block SourceReader::NewBlock(std::size_t frames) const {
    Block block;
    block.formats_ = formats_;
    block.capacity_ = std::min(frames, maxFrames_);
    for (const wave::SampleFormat f : formats_)
        block.bytes_.push_back(
            std::make_unique_for_overwrite<std::uint8_t[]>(block.capacity_ * f.Bytes()));
    return block;
}

Block SourceReader::NewBlockAt(std::size_t frames) const {
    Block block = NewBlock(frames);
    block.runFrames_.resize(runs_.size());
    for (std::size_t k = 0; k < runs_.size(); ++k)
        if (!runs_[k].frames.empty())
            block.runFrames_[k] = std::make_unique_for_overwrite<std::uint8_t[]>(
                block.capacity_ * runs_[k].frameBytes);
    return block;
}

void SourceReader::Read(std::size_t frames, Block& into) {
    for (Run& r : runs_) {
        if (r.frames.empty()) {
            ReadRun(r, into.bytes_[r.channels[0]].get(), frames);
        } else {
            for (std::size_t done = 0; done < frames;) {
                const std::size_t n = std::min(r.frames.size() / r.frameBytes, frames - done);
                ReadRun(r, r.frames.data(), n);
                Spread(r, r.frames.data(), done, n, into);
                done += n;
            }
        }
    }
}

// From part to part until `frames` are read. A part before the last gives its whole frames
// and no more, so that the next continues it; the last gives what it can, the wave file
// zeroing the rest.
void SourceReader::ReadRun(Run& run, std::uint8_t* to, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        const bool last = run.part + 1 == run.parts.size();
        // A part that holds no whole frame is passed over here too, as its count starts at 0.
        if (run.left == 0 && !last) {
            run.left = HeldFrames(*run.parts[++run.part], run.frameBytes);
            continue;
        }
        // The last part is asked for all that is outstanding, even past its end, so that the loop
        // finishes and the shortfall shows in got.
        const std::size_t n =
            last ? frames - done
                 : static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, run.left));
        std::uint32_t got = 0;
        run.parts[run.part]->Read(to + done * run.frameBytes,
                                  static_cast<std::uint32_t>(n * run.frameBytes), &got);
        // With 100 frames left in the last part and 256 wanted, got covers 100 and 156 are counted
        // missing; the min then brings left to 0 instead of wrapping below it.
        run.missing += n - got / run.frameBytes;
        run.left -= std::min<std::uint64_t>(n, run.left);
        done += n;
    }
}

bool SourceReader::Positional() const {
    return std::all_of(runs_.begin(), runs_.end(),
                       [](const Run& r) { return r.parts.size() == 1; });
}

void SourceReader::ReadAt(std::uint64_t first, std::size_t frames, Block& into,
                          std::span<std::uint64_t> missing) const {
    for (std::size_t k = 0; k < runs_.size(); ++k) {
        const Run& r = runs_[k];
        std::uint8_t* to =
            r.frames.empty() ? into.bytes_[r.channels[0]].get() : into.runFrames_[k].get();
        const auto bytes = static_cast<std::uint32_t>(frames * r.frameBytes);
        const std::uint32_t got = r.parts[0]->ReadAt(first * r.frameBytes, to, bytes);
        // Counted once for the run, as Read counts it.
        missing[r.channels[0]] += frames - got / r.frameBytes;
        if (!r.frames.empty()) Spread(r, to, 0, frames, into);
    }
}

void SourceReader::Count(std::span<const std::uint64_t> missing) {
    for (std::size_t c = 0; c < runOf_.size(); ++c) runs_[runOf_[c]].missing += missing[c];
}

// Each channel the run feeds, from its place in the run's frames into its own buffer. The
// file's channels all have one format.
void SourceReader::Spread(const Run& run, const std::uint8_t* from, std::size_t first,
                          std::size_t frames, Block& into) const {
    std::vector<std::uint8_t*> outs;
    for (const std::size_t c : run.channels)
        outs.push_back(into.bytes_[c].get() + first * formats_[c].Bytes());
    const std::size_t size = formats_[run.channels[0]].Bytes();
    Deinterleave(from, frames, run.frameBytes / size, size, run.places, outs);
}

}  // namespace bformat

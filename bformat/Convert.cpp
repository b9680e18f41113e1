#include "bformat/Convert.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bformat/Engine.h"

namespace bformat {

namespace {

// Any fixed odd number: the dither of channel c starts from c + 1 times it.
constexpr std::uint64_t kDitherSeed = 0x2545F4914F6CDD1Dull;
// Numbers decoded at a time: few enough to stay in the first-level cache between decoding
// and encoding them.
constexpr std::size_t kChunkFrames = 2048;
// Frames decoded from the capsules at a time: 512 KiB of numbers for the four.
constexpr std::size_t kMixFrames = 16384;

}  // namespace

ConvertStage::ConvertStage(const ConvertJob& job, const InputSet& set, std::size_t maxFrames,
                           const std::atomic<bool>& encoding)
    : size_(set.output.Bytes()),
      output_(set.output),
      levelDb_(job.levelDb + (job.normalise ? 20 * std::log10(GainOf(job.normVal)) : 0)),
      normalised_(job.normalise),
      encoding_(encoding) {
    const bool same = std::all_of(set.formats.begin(), set.formats.end(),
                                  [&](wave::SampleFormat f) { return f == set.output; });
    const double gain = job.normalise ? GainOf(job.normVal) : 1.0;
    const bool plain = job.gains.empty() && !job.aformat;
    if (same && gain == 1.0 && plain) return;
    // Where the formats match, a normalising gain alone rounds toward minus infinity: a
    // sample times NormVal, shifted right by 15 bits.
    const Rounding rounding = same && plain ? Rounding::Down
                              : job.dither  ? Rounding::Dither
                                            : Rounding::Nearest;
    std::vector<double> gains;
    for (std::size_t c = 0; c < set.formats.size(); ++c) {
        const double weight = job.gains.empty() ? 1.0 : job.gains[c];
        gains.push_back(gain * weight);
        const double factor = FullScale(set.output) / FullScale(set.formats[c]) * gains[c];
        // A channel written as it was read draws no noise: leaving it out changes no
        // other channel's. A decoded channel is never one.
        if (!job.aformat && Unchanged(set.formats[c], set.output, factor)) continue;
        std::optional<Range> range;
        if (MayPass(job, set, c, factor))
            range = job.aformat ? Range{.before = weight, .after = gain} : Range{};
        converted_.push_back(
            {c, factor, Encoder(set.output, rounding, kDitherSeed * (c + 1)), range});
    }
    if (job.aformat)
        mixer_.emplace(*job.aformat, set.rate, set.formats, set.output, job.decoded, gains,
                       std::min(maxFrames, kMixFrames));
    else
        values_.resize(std::min(maxFrames, kChunkFrames));
}

Extremes ConvertStage::Range::Ends() const {
    if (seen.lowest > seen.highest) return seen;  // none yet
    const double a = seen.lowest * before;
    const double b = seen.highest * before;
    return {std::min(a, b), std::max(a, b)};
}

bool ConvertStage::Measures() const {
    return std::any_of(converted_.begin(), converted_.end(),
                       [](const Converted& k) { return k.range.has_value(); });
}

std::optional<double> ConvertStage::Overshoot() {
    ends_.clear();
    endGains_.clear();
    for (const Converted& k : converted_) {
        if (!k.range) continue;
        ends_.push_back(k.range->Ends());
        endGains_.push_back(k.range->after);
    }
    return bformat::Overshoot(ends_, output_, endGains_, output_);
}

void ConvertStage::ReportClipped(Events& events) const {
    std::uint64_t clipped = 0;
    std::uint64_t notANumber = 0;
    for (const Converted& k : converted_) {
        clipped += k.encoder.Clipped();
        notANumber += k.encoder.NotANumber();
    }
    if (clipped != 0 || notANumber != 0) events.Tell(event::Clipped{clipped, notANumber});
}

void ConvertStage::Prepare(Piece& piece, std::size_t frames) {
    madeFrom_ = piece.made.size();
    for (const Converted& k : converted_) {
        piece.made.emplace_back(frames * size_);
        piece.channels[k.channel] = piece.made.back().data();
    }
}

void ConvertStage::Process(Piece& piece) {
    Convert(piece, encoding_);
    piece.overRange = Overshoot().has_value();
}

// Converts the channels that need it, the piece's frames at once, and measures those that
// may pass full scale; where `encode` is false, only measures them.
void ConvertStage::Convert(Piece& piece, bool encode) {
    if (mixer_) {
        Mix(piece, encode);
        return;
    }
    const Block& in = piece.read;
    const std::size_t frames = piece.frames;
    for (std::size_t i = 0; i < converted_.size(); ++i) {
        Converted& k = converted_[i];
        if (!encode && !k.range) continue;
        std::uint8_t* const out = piece.made[madeFrom_ + i].data();
        const wave::SampleFormat f = in.Format(k.channel);
        if (OnlyQuietened(f, output_, k.factor)) {
            Quieten(in.Bytes(k.channel), frames, out);
            continue;
        }
        for (std::size_t at = 0; at < frames; at += values_.size()) {
            const std::size_t n = std::min(values_.size(), frames - at);
            Decode(in.Bytes(k.channel) + at * f.Bytes(), f, n, k.factor, values_.data());
            if (k.range) k.range->Take(values_.data(), n);
            if (encode) k.encoder.Encode(values_.data(), n, out + at * size_);
        }
    }
}

// Whether channel `c`'s numbers may pass an integer output's full scale where the job
// checks its headroom: a decoded channel's may hold any level, as float samples may.
bool ConvertStage::MayPass(const ConvertJob& job, const InputSet& set, std::size_t c,
                           double factor) {
    if (!job.headroom) return false;
    if (job.aformat) return set.output.encoding != wave::Encoding::Float;
    // The normalising gain alone saturates integer samples, as the window's NormVal always
    // has: its whole factor is taken from a peak that leaves the most negative out.
    if (job.gains.empty() && set.formats[c].encoding == wave::Encoding::Integer) return false;
    return !WithinSteps(set.formats[c], factor, set.output);
}

// The decoded channels' piece: measured before their gains, which encoding needs. A part of
// the piece at a time, each decoded, measured and encoded while its numbers are still in
// the cache: a piece's eight bytes a sample for four channels would not be.
void ConvertStage::Mix(Piece& piece, bool encode) {
    const std::size_t frames = piece.frames;
    for (std::size_t at = 0; at < frames; at += kMixFrames) {
        const std::size_t n = std::min(kMixFrames, frames - at);
        mixer_->Mix(piece.read, at, n);
        for (Converted& k : converted_)
            if (k.range) k.range->Take(mixer_->Channel(k.channel), n);
        if (!encode) continue;
        mixer_->Weigh(n);
        for (std::size_t i = 0; i < converted_.size(); ++i) {
            Converted& k = converted_[i];
            k.encoder.Encode(mixer_->Channel(k.channel), n,
                             piece.made[madeFrom_ + i].data() + at * size_);
        }
    }
}

}  // namespace bformat

/*
 * Brings four inputs into one set of buffers, where Mix decodes them in place and Weigh then
 * applies the gains, once per Mix, since a second run would multiply them in again.
 */
#include "bformat/AFormat.h"

#include "bformat/Samples.h"
#include "bformat/Source.h"

namespace bformat {

CapsuleMixer::CapsuleMixer(const dsp::AFormat& a, std::uint32_t rate,
                           std::span<const wave::SampleFormat> inputs, wave::SampleFormat scale,
                           std::vector<std::size_t> from, std::vector<double> gains,
                           std::size_t maxFrames)
    : decoder_(a, rate), from_(std::move(from)), gains_(std::move(gains)) {
    // An input in the scale's own format gets 1; one whose full scale is 256 times smaller gets
    // 256.
    for (const wave::SampleFormat f : inputs) factors_.push_back(FullScale(scale) / FullScale(f));
    // Mix never resizes these, so its `frames` must not exceed maxFrames.
    for (auto& channel : decoded_) channel.resize(maxFrames);
}

// `first` counts frames, not bytes: 100 starts 300 bytes into an input of 3-byte samples.
void CapsuleMixer::Mix(const Block& in, std::size_t first, std::size_t frames) {
    for (std::size_t c = 0; c < decoded_.size(); ++c)
        Decode(in.Bytes(c) + first * in.Format(c).Bytes(), in.Format(c), frames, factors_[c],
               decoded_[c].data());
    decoder_.Process(std::array<double*, 4>{decoded_[0].data(), decoded_[1].data(),
                                            decoded_[2].data(), decoded_[3].data()},
                     frames);
}

// Each decoded channel goes to one output channel: its gain is applied in place.
void CapsuleMixer::Weigh(std::size_t frames) {
    for (std::size_t c = 0; c < from_.size(); ++c) {
        if (gains_[c] == 1) continue;
        double* v = decoded_[from_[c]].data();
        for (std::size_t i = 0; i < frames; ++i) v[i] *= gains_[c];
    }
}

}  // namespace bformat

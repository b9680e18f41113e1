#pragma once

// A job's four A-format inputs, read and decoded block by block into B-format channels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/Capsules.h"
#include "wave/SampleFormat.h"

namespace bformat {

class Block;

// The four inputs' samples as the numbers of the output's channels: each input read in the
// scale of one format, the four decoded to W X Y Z, and output channel c taken from decoded
// channel from[c] times gains[c] (a change of convention, a level).
class CapsuleMixer {
  public:
    CapsuleMixer(const dsp::AFormat& a, std::uint32_t rate,
                 std::span<const wave::SampleFormat> inputs, wave::SampleFormat scale,
                 std::vector<std::size_t> from, std::vector<double> gains, std::size_t maxFrames);

    // Decodes `frames` of the step from its `first`: output channel c's numbers before its
    // gain, which Weigh applies.
    void Mix(const Block& in, std::size_t first, std::size_t frames);
    void Weigh(std::size_t frames);
    // Output channel c's numbers, as many as the last Mix was given.
    const double* Channel(std::size_t c) const { return decoded_[from_[c]].data(); }

  private:
    dsp::AFormatDecoder decoder_;
    std::vector<double> factors_;
    std::vector<std::size_t> from_;
    std::vector<double> gains_;
    std::array<std::vector<double>, 4> decoded_;
};

}  // namespace bformat

#pragma once

// The pieces of wording the commands share.

#include <cstdint>
#include <string>

#include "bformat/Engine.h"
#include "wave/SampleFormat.h"

namespace cli {

// Why an input could not be read: the wave file's text with the system's reason, or for a
// pipe or FIFO, which the wave file cannot seek in, what ambimux needs instead.
std::string InputProblem(const DrelWaveFile& wave);
std::string InputProblem(const bformat::FileFailure& failure);

// "24-bit integer", "32-bit float"; with the valid bits where the header gives fewer.
std::string SampleText(wave::SampleFormat format);

// "H:MM:SS.mmm" for `frames` at `rate`, rounded down to the millisecond; "unknown" at a
// rate of 0, which a wave file may declare.
std::string Duration(std::uint64_t frames, std::uint32_t rate);

}  // namespace cli

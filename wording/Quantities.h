#pragma once

// The words for quantities both front ends say in the same way: a sample format, a
// duration, a count of samples. The command prints them and the window shows them, so a
// user reads the same figures in both.

#include <cstdint>
#include <string>

#include "wave/SampleFormat.h"

namespace wording {

// "24-bit integer", "32-bit float"; with the valid bits where the header gives fewer.
std::string SampleText(wave::SampleFormat format);

// "H:MM:SS.mmm" for `frames` at `rate`, rounded down to the millisecond; "unknown" at a
// rate of 0, which a wave file may declare.
std::string Duration(std::uint64_t frames, std::uint32_t rate);

// "1 sample", "2 samples".
std::string Samples(std::uint64_t n);

// A length given in metres as a user writes it in millimetres, to six figures: "15", "0.5",
// "1e-160".
std::string Millimetres(double metres);

}  // namespace wording

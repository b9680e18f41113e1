#pragma once

// The pieces of wording the commands share.

#include <cstdint>
#include <string>

namespace cli {

// "H:MM:SS.mmm" for `frames` at `rate`, rounded down to the millisecond; "unknown" at a
// rate of 0, which a wave file may declare.
std::string Duration(std::uint64_t frames, std::uint32_t rate);

}  // namespace cli

#pragma once

// The pieces of wording the commands share.

#include <string>

#include "bformat/Engine.h"
#include "wording/Quantities.h"

namespace cli {

// Why an input could not be read: the wave file's text with the system's reason, or for a
// pipe or FIFO, which the wave file cannot seek in, what ambimux needs instead.
std::string InputProblem(const DrelWaveFile& wave);
std::string InputProblem(const bformat::FileFailure& failure);

// "1 take", "2 takes": a count of `one`, in the plural where it is not one.
std::string Plural(std::size_t n, const char* one);

// The window says these as the command does.
using wording::Duration;
using wording::SampleText;

}  // namespace cli

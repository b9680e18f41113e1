#pragma once

// The wave file's text for its latest failure, as both front ends show it.

#include <string>

class DrelWaveFile;

namespace wave {

// The wave file's own text with the system's reason after it in parentheses, as in
// "Couldn't Enter Riff (No such file or directory)"; the reason alone where the wave
// file has no text of its own.
std::string WithReason(const DrelWaveFile& wave);
// The same of a failure kept as its text and errno (0 for none).
std::string WithReason(const std::string& text, int system);

}  // namespace wave

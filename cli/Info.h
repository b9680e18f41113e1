#pragma once

// `ambimux info`: what the wave file read from each named file.

#include <string>
#include <vector>

namespace cli {

// Prints a description of each file on standard output; a file the wave file refuses gets
// its message on standard error. Returns the exit status.
int Info(const std::vector<std::string>& files);

}  // namespace cli

#pragma once

// Runs the built `ambimux` as a user's shell would, and keeps what it said.

#include <filesystem>
#include <string>
#include <vector>

namespace clitest {

struct Ran {
    // The exit status, or 128 + the signal that ended the process.
    int status = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::filesystem::path cwd;
    // Standard error on a terminal of its own instead of a file.
    bool terminal = false;
    // A signal already pending, blocked, when the command starts: it arrives the moment
    // the command is ready for it, at no particular time of ours.
    int pendingSignal = 0;
};

Ran Run(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace clitest

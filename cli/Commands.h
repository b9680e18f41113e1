#pragma once

// `ambimux join` and `ambimux peak`: the window's conversion and peak scan, from a shell.
// Each returns the exit status: 0 done (warnings allowed), 1 failed, 128 + the signal
// when stopped by one.

#include <array>
#include <string>

namespace cli {

// In the order W, X, Y, Z.
using InputNames = std::array<std::string, 4>;

struct JoinOptions {
    InputNames inputs;
    std::string output;
    bool quad = false;
    bool normalise = false;
    bool quiet = false;
};

int Join(const JoinOptions& options);
int Peak(const InputNames& inputs, bool quiet);

}  // namespace cli

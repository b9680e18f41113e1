#pragma once

// A test that runs the built command in a folder of its own. The test's target defines
// AMBIMUX_BINARY, the command's path.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace testwave {

class CommandTest : public ::testing::Test {
  protected:
    TempDir dir;

    Ran Ambimux(const std::vector<std::string>& args) {
        RunOptions options;
        options.cwd = dir.path();
        return RunProgram(CommandLine(AMBIMUX_BINARY, args), options);
    }
};

}  // namespace testwave

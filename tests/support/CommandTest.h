#pragma once

// The one way the tests run the built command. The test's target defines AMBIMUX_BINARY,
// the command's path; AMBIMUX_WRAPPER, when set, runs it under a memory checker.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace testwave {

// `ambimux args...` as a command line, for a test that starts it as a Child or wraps it
// in another program.
inline std::vector<std::string> AmbimuxLine(const std::vector<std::string>& args) {
    return CommandLine(AMBIMUX_BINARY, args);
}

// Runs `ambimux args...` in `cwd` to its end.
inline Ran Ambimux(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                   RunOptions options = {}) {
    options.cwd = cwd;
    return RunProgram(AmbimuxLine(args), options);
}

// A test that runs the command in a folder of its own.
class CommandTest : public ::testing::Test {
  protected:
    TempDir dir;

    std::filesystem::path operator/(const std::string& name) const { return dir / name; }

    Ran Ambimux(const std::vector<std::string>& args, RunOptions options = {}) {
        return testwave::Ambimux(dir.path(), args, std::move(options));
    }
};

}  // namespace testwave

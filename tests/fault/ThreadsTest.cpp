// The engine where the system gives fewer threads than it asks for: a preloaded shim makes
// every pthread_create after the first few fail, as a limit on threads does, and aborts the
// program if it ever joins a thread that was not started. Each job then runs with the
// threads it got and writes the same bytes as with all of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ByName.h"
#include "support/CommandTest.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;

struct Job {
    const char* name;
    std::vector<std::string> args;  // writing out.amb
};

void PrintTo(const Job& job, std::ostream* os) { *os << job.name; }

// Three pieces of the lanes' 1 MiB, and more than one of the pass in turn's 2 MiB.
constexpr std::size_t kFrames = 400000;

class FewerThreads : public ::testing::TestWithParam<Job> {
  protected:
    void SetUp() override {
        if (std::getenv("AMBIMUX_WRAPPER") != nullptr)
            GTEST_SKIP() << "a memory checker starts the program's threads itself";
        std::uint32_t seed = 40;
        for (const char* name : {"w.wav", "x.wav", "y.wav", "z.wav"})
            WriteMonoWave(dir / name, Signal(kFrames, seed++));
    }

    // The job, its threads refused after the first `allowed` where that is given.
    Ran Run(std::optional<long> allowed) {
        fs::remove(dir / "out.amb");
        std::vector<std::string> argv = {"env"};
        if (allowed) {
            argv.push_back(std::string("LD_PRELOAD=") + FAILING_THREADS);
            argv.push_back("FAIL_THREADS_AFTER=" + std::to_string(*allowed));
            // The shim comes before the sanitizers' runtime, which then still serves it.
            const char* asan = std::getenv("ASAN_OPTIONS");
            argv.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                           ":verify_asan_link_order=0");
        }
        for (const std::string& word : AmbimuxLine(GetParam().args)) argv.push_back(word);
        return RunProgram(argv, {.cwd = dir.path()});
    }

    TempDir dir;
};

TEST_P(FewerThreads, RunsWithTheThreadsItGotAndWritesTheSameBytes) {
    const Ran all = Run(std::nullopt);
    ASSERT_EQ(all.status, 0) << all.err;
    const Bytes expected = ReadFile(dir / "out.amb");
    for (const long allowed : {0L, 1L, 2L, 3L}) {
        SCOPED_TRACE("threads allowed: " + std::to_string(allowed));
        const Ran fewer = Run(allowed);
        EXPECT_EQ(fewer.status, 0) << fewer.err;
        EXPECT_EQ(fewer.err, "");
        EXPECT_EQ(ReadFile(dir / "out.amb"), expected);
    }
}

const std::vector<std::string> kInputs = {"w.wav", "x.wav", "y.wav", "z.wav"};

std::vector<std::string> JoinWith(std::vector<std::string> options) {
    std::vector<std::string> args = {"join", "-q", "--no-sync", "-o", "out.amb"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), kInputs.begin(), kInputs.end());
    return args;
}

// Side by side (the lanes); in turn, read, converted and looked at on threads of their own
// (a gain, dithered); and a peak's pass before the write.
INSTANTIATE_TEST_SUITE_P(Fault, FewerThreads,
                         ::testing::Values(Job{"Plain", JoinWith({})},
                                           Job{"Gained", JoinWith({"--gain", "-3"})},
                                           Job{"Normalised", JoinWith({"--normalise"})}),
                         ByName());

}  // namespace

// The engine where the system gives fewer threads or less memory than it asks for: a
// preloaded shim makes every pthread_create after the first few fail, as a limit on threads
// does, and aborts the program if it ever joins a thread that was not started; `ulimit -v`
// leaves room for fewer lanes. Each job then runs with what it got and writes the same
// bytes as with all of it.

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
    std::vector<std::string> args;
    // The file it writes, or the first of them.
    std::string output = "out.amb";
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

// Under address-space limits 1 MiB apart, from one too small for anything to far more than
// the job needs: a limit at which the lanes would want more than there is leaves fewer
// lanes, or the pass in turn, never a failure where less memory succeeded.
class MemoryLimits : public ::testing::TestWithParam<Job> {
  protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "a sanitizer reserves far more address space than any limit";
#endif
        if (std::getenv("AMBIMUX_WRAPPER") != nullptr)
            GTEST_SKIP() << "a memory checker needs address space of its own";
        std::uint32_t seed = 60;
        for (const char* name : {"w.wav", "x.wav", "y.wav", "z.wav"})
            WriteMonoWave(dir / name, Signal(kFrames, seed++));
        ASSERT_EQ(Ambimux(dir.path(), JoinWith({})).status, 0);
        fs::rename(dir / "out.amb", dir / "in.amb");
    }

    TempDir dir;
};

TEST_P(MemoryLimits, AJobThatSucceedsSucceedsWithMoreMemory) {
    const Ran unlimited = Ambimux(dir.path(), GetParam().args);
    ASSERT_EQ(unlimited.status, 0) << unlimited.err;
    const Bytes expected = ReadFile(dir / GetParam().output);
    std::optional<rlim_t> first;
    for (rlim_t mib = 16; mib <= 96; ++mib) {
        fs::remove(dir / GetParam().output);
        RunOptions options;
        options.addressSpaceLimit = mib << 20;
        const Ran ran = Ambimux(dir.path(), GetParam().args, options);
        if (ran.status != 0 && !first) continue;
        SCOPED_TRACE("a limit of " + std::to_string(mib) + " MiB, where " + std::to_string(*first) +
                     " did");
        if (!first) first = mib;
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ReadFile(dir / GetParam().output), expected);
    }
    EXPECT_TRUE(first.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Fault, MemoryLimits,
    ::testing::Values(Job{"Join", JoinWith({}), "out.amb"},
                      Job{"Split", {"split", "-q", "--no-sync", "in.amb", "-o", "s"}, "s_W.wav"}),
    ByName());

}  // namespace

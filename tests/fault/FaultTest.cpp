// The `ambimux` command hurt for real while it works: outputs it cannot create, a file
// size limit reached part-way, stop signals, SIGKILL, and an input cut short under it.
// After every failure each input is as it was, an earlier output at the name is as it
// was, and nothing is left behind under any other name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/DirSnapshot.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::string> kInputs = {"w.wav", "x.wav", "y.wav", "z.wav"};
const Bytes kPrevious = {'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'o', 'u', 't'};

std::vector<std::string> Join(const std::string& output) {
    std::vector<std::string> args = {"join"};
    args.insert(args.end(), kInputs.begin(), kInputs.end());
    args.insert(args.end(), {"-o", output});
    return CommandLine(AMBIMUX_BINARY, args);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// A directory with the four inputs (hard links to `source`, so that large inputs are
// made once) and an earlier output at out.amb.
struct Scene {
    TempDir dir;

    explicit Scene(const fs::path& source, bool previous = true) {
        for (const auto& name : kInputs) fs::create_hard_link(source / name, dir / name);
        if (previous) WriteFile(dir / "out.amb", kPrevious);
    }
};

void WriteInputs(const fs::path& dir, std::size_t samples) {
    for (std::size_t c = 0; c < kInputs.size(); ++c)
        WriteMonoWave(dir / kInputs[c], Signal(samples, static_cast<std::uint32_t>(c + 1)));
}

// Four inputs of `Samples` each, made once for all the tests of a suite.
template <std::size_t Samples, typename Base = ::testing::Test>
class WithInputs : public Base {
  protected:
    static void SetUpTestSuite() {
        inputs_ = std::make_unique<TempDir>();
        WriteInputs(inputs_->path(), Samples);
    }
    static void TearDownTestSuite() { inputs_.reset(); }
    static inline std::unique_ptr<TempDir> inputs_;
};

// --- outputs that cannot be created -------------------------------------------------------

struct Unwritable {
    const char* name;
    // Prepares the scene's directory and returns the output name to give.
    std::string (*prepare)(const fs::path& dir);
};

void PrintTo(const Unwritable& u, std::ostream* os) { *os << u.name; }

class OutputCannotBeCreated : public WithInputs<1000, ::testing::TestWithParam<Unwritable>> {};

TEST_P(OutputCannotBeCreated, IsSaidOnceAndNothingChanges) {
    Scene scene(inputs_->path());
    const std::string output = GetParam().prepare(scene.dir.path());
    const DirSnapshot before = Snapshot(scene.dir.path());

    Child child(Join(output), {.cwd = scene.dir.path()});
    const Ran done = child.Wait(60s);
    EXPECT_EQ(done.status, 1);
    const auto lines = Lines(done.err);
    ASSERT_EQ(lines.size(), 1u) << done.err;
    EXPECT_TRUE(lines[0].starts_with("ambimux: " + output + ": cannot create the output: "))
        << lines[0];
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(Changes(before, Snapshot(scene.dir.path())), "");
}

INSTANTIATE_TEST_SUITE_P(
    Fault, OutputCannotBeCreated,
    ::testing::Values(
        Unwritable{"folder missing",
                   [](const fs::path&) { return std::string("no/such/folder/out.amb"); }},
        Unwritable{"name is a directory",
                   [](const fs::path& dir) {
                       fs::create_directory(dir / "taken.amb");
                       return std::string("taken.amb");
                   }},
        Unwritable{"name ends in a slash", [](const fs::path&) { return std::string("out.amb/"); }},
        // Opening a FIFO for writing waits for a reader; it must be refused instead.
        Unwritable{"name is a FIFO",
                   [](const fs::path& dir) {
                       if (mkfifo((dir / "pipe.amb").c_str(), 0644) != 0) ADD_FAILURE();
                       return std::string("pipe.amb");
                   }},
        Unwritable{"a device that is always full",
                   [](const fs::path&) { return std::string("/dev/full"); }}),
    [](const auto& p) {
        std::string name;
        for (const char* c = p.param.name; *c != 0; ++c)
            if (*c != ' ') name += *c;
        return name;
    });

// A write that failed part-way: exit 1 and one line, naming the output, giving the
// system's reason, and saying that nothing was written.
void ExpectWriteFailedOnce(const Ran& done, const std::string& output, int reason) {
    EXPECT_EQ(done.status, 1);
    const auto lines = Lines(done.err);
    ASSERT_EQ(lines.size(), 1u) << done.err;
    EXPECT_TRUE(lines[0].starts_with("ambimux: " + output + ": ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("; nothing was written")) << lines[0];
    EXPECT_NE(lines[0].find(std::strerror(reason)), std::string::npos) << lines[0];
    EXPECT_EQ(done.out, "");
}

// --- the file-size limit reached part-way -------------------------------------------------

constexpr std::size_t kLimitSamples = 400000;
constexpr std::uintmax_t kLimitOutput = 80 + 8 * kLimitSamples;

class FileSizeLimit : public WithInputs<kLimitSamples, ::testing::TestWithParam<rlim_t>> {};

TEST_P(FileSizeLimit, FailsOnceAndLeavesNoPartialFile) {
    for (const bool previous : {true, false}) {
        SCOPED_TRACE(previous ? "with an earlier output" : "with no earlier output");
        Scene scene(inputs_->path(), previous);
        const DirSnapshot before = Snapshot(scene.dir.path());

        Child child(Join("out.amb"), {.cwd = scene.dir.path(), .fileSizeLimit = GetParam()});
        ExpectWriteFailedOnce(child.Wait(120s), "out.amb", EFBIG);
        EXPECT_EQ(Changes(before, Snapshot(scene.dir.path())), "");
    }
}

// Nothing at all, below and at the header's end, at and around the power-of-two sizes an
// I/O buffer is likely to have, part-way, one byte short of the whole.
INSTANTIATE_TEST_SUITE_P(Fault, FileSizeLimit,
                         ::testing::Values(0, 79, 80, (256u << 10) - 1, 256u << 10,
                                           (256u << 10) + 1, (1u << 20) - 1, 1u << 20,
                                           (1u << 20) + 1, (2u << 20) + 12345, kLimitOutput - 1));

// The same limit with room for the whole output: the failures above are the limit's.
TEST(FileSizeLimitRoom, JustEnoughWritesTheWholeFile) {
    TempDir inputs;
    WriteInputs(inputs.path(), kLimitSamples);
    Scene scene(inputs.path());
    Child child(Join("out.amb"), {.cwd = scene.dir.path(), .fileSizeLimit = kLimitOutput});
    const Ran done = child.Wait(120s);
    EXPECT_EQ(done.status, 0) << done.err;
    const Bytes out = ReadFile(scene.dir / "out.amb");
    ASSERT_EQ(out.size(), kLimitOutput);
    EXPECT_EQ(Get32(out, 76), 8 * kLimitSamples);
    const auto z = Signal(kLimitSamples, 4);
    EXPECT_EQ(static_cast<std::int16_t>(Get16(out, kLimitOutput - 2)), z.back());
}

// --- a disk that fills up -----------------------------------------------------------------

// A file system of its own that is full after `bytes`: a real ENOSPC. Mounting one needs
// root (or CAP_SYS_ADMIN); where the machine does not allow it the test is skipped.
class SmallDisk {
  public:
    SmallDisk(const fs::path& at, std::uintmax_t bytes) : at_(at) {
        fs::create_directory(at_);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ = mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    fs::path at_;
    bool mounted_ = false;
};

class FullDisk : public WithInputs<kLimitSamples, ::testing::TestWithParam<std::uintmax_t>> {};

TEST_P(FullDisk, FailsOnceAndLeavesTheDiskAsItWas) {
    Scene scene(inputs_->path(), false);
    SmallDisk disk(scene.dir / "disk", GetParam());
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    WriteFile(scene.dir / "disk/out.amb", kPrevious);
    const DirSnapshot before = Snapshot(scene.dir / "disk");

    Child child(Join("disk/out.amb"), {.cwd = scene.dir.path()});
    ExpectWriteFailedOnce(child.Wait(120s), "disk/out.amb", ENOSPC);
    EXPECT_EQ(Changes(before, Snapshot(scene.dir / "disk")), "");
}

// Full almost at once, part-way, and a page short of the whole.
INSTANTIATE_TEST_SUITE_P(Fault, FullDisk,
                         ::testing::Values(64u << 10, 1u << 20, (2u << 20) + (12u << 10),
                                           kLimitOutput - 4096));

// --- a long join, hurt while it writes ----------------------------------------------------

// Long enough that the join is still writing well after the test has seen it start.
constexpr std::size_t kLongSamples = 12u << 20;
constexpr std::uintmax_t kLongOutput = 80 + 8 * std::uintmax_t{kLongSamples};
// Part-way: some of the output is on disk, most of it is still to come.
constexpr std::uintmax_t kPartWay = 8u << 20;

template <typename Base = ::testing::Test>
class LongJoin : public WithInputs<kLongSamples, Base> {
  protected:
    // Starts the join and stops it part-way through writing, so that whatever the test
    // does next meets it in the middle of its work.
    static void StopPartWay(Child& child, const fs::path& dir) {
        ASSERT_TRUE(child.WaitForOutputIn(dir, kPartWay, 60s)) << "the join never got under way";
        child.Signal(SIGSTOP);
        const auto size = child.OutputIn(dir);
        ASSERT_TRUE(size.has_value()) << "the join finished before it could be stopped";
        ASSERT_LT(*size, kLongOutput);
    }
};

class Interrupted : public LongJoin<::testing::TestWithParam<int>> {};

TEST_P(Interrupted, StopsAndThrowsTheOutputAway) {
    Scene scene(inputs_->path());
    const DirSnapshot before = Snapshot(scene.dir.path());
    Child child(Join("out.amb"), {.cwd = scene.dir.path()});
    StopPartWay(child, scene.dir.path());
    child.Signal(GetParam());
    child.Signal(SIGCONT);
    const Ran done = child.Wait(60s);
    EXPECT_EQ(done.status, 128 + GetParam());
    EXPECT_EQ(done.err, "ambimux: out.amb: interrupted; nothing was written\n");
    EXPECT_EQ(Changes(before, Snapshot(scene.dir.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Fault, Interrupted, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& p) { return p.param == SIGINT ? "Int" : "Term"; });

// A process killed outright runs no code of its own: what it was writing has no name, so
// nothing of it is left, and the earlier file was never touched.
class Killed : public LongJoin<::testing::TestWithParam<int>> {};

TEST_P(Killed, LeavesNothingBehind) {
    for (const bool partWay : {false, true}) {
        SCOPED_TRACE(partWay ? "part-way" : "as the output is created");
        Scene scene(inputs_->path());
        const DirSnapshot before = Snapshot(scene.dir.path());
        Child child(Join("out.amb"), {.cwd = scene.dir.path()});
        if (partWay) {
            StopPartWay(child, scene.dir.path());
        } else {
            ASSERT_TRUE(child.WaitForOutputIn(scene.dir.path(), 0, 60s));
        }
        child.Signal(GetParam());
        // A stopped process meets any signal but SIGKILL only once it runs again.
        child.Signal(SIGCONT);
        EXPECT_EQ(child.Wait(60s).status, 128 + GetParam());
        EXPECT_EQ(Changes(before, Snapshot(scene.dir.path())), "");
    }
}

// SIGKILL, and a hangup (the terminal or the ssh session gone), which it does not catch.
INSTANTIATE_TEST_SUITE_P(Fault, Killed, ::testing::Values(SIGKILL, SIGHUP),
                         [](const auto& p) { return p.param == SIGKILL ? "Kill" : "Hangup"; });

// An input cut short while it is being read is a short input: padded with silence and
// said once, the other inputs untouched.
class Truncated : public LongJoin<::testing::TestWithParam<std::uintmax_t>> {};

TEST_P(Truncated, InputIsPaddedAndSaidOnce) {
    Scene scene(inputs_->path());
    // The input to cut is a copy of its own, not a link to the shared one.
    fs::remove(scene.dir / "x.wav");
    fs::copy_file(inputs_->path() / "x.wav", scene.dir / "x.wav");
    const FileState w = StateOf(scene.dir / "w.wav");
    const FileState y = StateOf(scene.dir / "y.wav");
    const FileState z = StateOf(scene.dir / "z.wav");

    Child child(Join("out.amb"), {.cwd = scene.dir.path()});
    StopPartWay(child, scene.dir.path());
    fs::resize_file(scene.dir / "x.wav", GetParam());
    child.Signal(SIGCONT);
    const Ran done = child.Wait(120s);

    EXPECT_EQ(done.status, 0) << done.err;
    const auto lines = Lines(done.err);
    ASSERT_EQ(lines.size(), 1u) << done.err;
    EXPECT_TRUE(lines[0].starts_with("ambimux: x.wav: warning: the X input is ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" shorter than W; padded with silence")) << lines[0];
    EXPECT_EQ(StateOf(scene.dir / "w.wav"), w);
    EXPECT_EQ(StateOf(scene.dir / "y.wav"), y);
    EXPECT_EQ(StateOf(scene.dir / "z.wav"), z);

    // The output is whole, and ends in W's last sample beside X's silence.
    ASSERT_EQ(fs::file_size(scene.dir / "out.amb"), kLongOutput);
    const int fd = open((scene.dir / "out.amb").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Bytes head(80), tail(8);
    ASSERT_EQ(pread(fd, head.data(), head.size(), 0), 80);
    ASSERT_EQ(pread(fd, tail.data(), tail.size(), static_cast<off_t>(kLongOutput - 8)), 8);
    close(fd);
    EXPECT_EQ(Get32(head, 76), 8 * std::uint32_t{kLongSamples});
    EXPECT_EQ(static_cast<std::int16_t>(Get16(tail, 0)), Signal(kLongSamples, 1).back());
    EXPECT_EQ(Get16(tail, 2), 0u);
}

// Cut to nothing at all, and cut in the middle of a sample.
INSTANTIATE_TEST_SUITE_P(Fault, Truncated, ::testing::Values(0, 44 + (1u << 20) + 1));

}  // namespace

// The `ambimux` command hurt for real while it works: outputs it cannot create, a file
// size limit reached part-way, a disk that fills, gains that clip, stop signals, SIGKILL,
// and an input cut short under it, on the test's own file system and on a FAT card.
// After every failure each input is as it was, an earlier output at the name is as it
// was, and nothing is left behind under any other name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "support/ByName.h"
#include "support/CommandTest.h"
#include "support/DirSnapshot.h"
#include "support/FatCard.h"
#include "support/Process.h"
#include "support/SmallDisk.h"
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
    return AmbimuxLine(args);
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

enum class Disk { Local, Fat };

// Where a scene's output goes: beside the inputs, on a file system that holds files
// without a name, or on a FAT card mounted there, with an earlier output in either.
struct Destination {
    std::optional<FatCard> card;
    fs::path dir;
    std::string output;

    Destination(const Scene& scene, Disk disk) : dir(scene.dir.path()), output("out.amb") {
        if (disk == Disk::Local) return;
        dir = scene.dir / "card";
        output = "card/out.amb";
        card.emplace(dir);
        if (card->Mounted()) WriteFile(dir / "out.amb", kPrevious);
    }
    bool Ready() const { return !card || card->Mounted(); }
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
    // What the line says after "cannot create the output: "; the system's words, whatever
    // they are, where this is null.
    const char* reason = nullptr;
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
    const std::string start = "ambimux: " + output + ": cannot create the output: ";
    EXPECT_TRUE(lines[0].starts_with(start)) << lines[0];
    if (GetParam().reason != nullptr) {
        EXPECT_EQ(lines[0], start + GetParam().reason);
    }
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
                   },
                   "it is a FIFO, not a file; the output must be a regular file"},
        Unwritable{"a device that is always full",
                   [](const fs::path&) { return std::string("/dev/full"); },
                   "it is a character device, not a file; the output must be a regular file"},
        Unwritable{"the device that swallows everything",
                   [](const fs::path&) { return std::string("/dev/null"); },
                   "it is a character device, not a file; the output must be a regular file"},
        Unwritable{"name is a socket",
                   [](const fs::path& dir) {
                       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                       sockaddr_un at{};
                       at.sun_family = AF_UNIX;
                       std::snprintf(at.sun_path, sizeof at.sun_path, "%s",
                                     (dir / "socket.amb").c_str());
                       if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
                           ADD_FAILURE() << std::strerror(errno);
                       close(fd);
                       return std::string("socket.amb");
                   },
                   "it is a socket, not a file; the output must be a regular file"}),
    [](const auto& p) {
        std::string name;
        for (const char* c = p.param.name; *c != 0; ++c)
            if (*c != ' ') name += *c;
        return name;
    });

// The name under /dev/fd of a file deleted since is a description ("NAME (deleted)"), not
// a path: following its text would make a file of that name.
class DeletedOutput : public WithInputs<1000> {};

TEST_F(DeletedOutput, IsRefusedThroughItsDescriptor) {
    Scene scene(inputs_->path());
    const int fd = open((scene.dir / "gone.amb").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(fd, 0);
    fs::remove(scene.dir / "gone.amb");
    const DirSnapshot before = Snapshot(scene.dir.path());
    const std::string output = "/dev/fd/" + std::to_string(fd);
    const Ran done = Child(Join(output), {.cwd = scene.dir.path()}).Wait(60s);
    close(fd);
    EXPECT_EQ(done.status, 1);
    EXPECT_EQ(done.err, "ambimux: " + output +
                            ": cannot create the output: the file it names has been deleted; "
                            "the output must be a file with a name\n");
    EXPECT_EQ(Changes(before, Snapshot(scene.dir.path())), "");
}

// A card's file system keeps no permissions, so the old file's cannot be carried over to
// the new one; that is no reason to refuse the join.
class OnAFatCard : public WithInputs<1000> {};

TEST_F(OnAFatCard, AnEarlierOutputIsReplaced) {
    Scene scene(inputs_->path());
    const Destination to(scene, Disk::Fat);
    if (!to.Ready()) GTEST_SKIP() << kNoFuse;
    const Ran done = Child(Join(to.output), {.cwd = scene.dir.path()}).Wait(60s);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(Listing(to.dir), std::set<std::string>{"out.amb"});
    EXPECT_EQ(fs::file_size(to.dir / "out.amb"), 80u + 8 * 1000);
}

// --- other users ---------------------------------------------------------------------------

// Another user, real to the kernel: `setpriv` runs a program as nobody, without groups.
constexpr uid_t kNobody = 65534;
// A user with no name at all, for a third party.
constexpr uid_t kStranger = 65533;

std::vector<std::string> As(uid_t user, std::vector<std::string> argv) {
    if (user == 0) return argv;
    const std::string id = std::to_string(user);
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    return argv;
}

std::vector<std::string> AsNobody(std::vector<std::string> argv) {
    return As(kNobody, std::move(argv));
}

bool CanActAsNobody() { return geteuid() == 0 && RunProgram(AsNobody({"true"})).status == 0; }

constexpr const char* kNotRoot = "acting as another user needs root and setpriv";

struct StatOf {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool operator==(const StatOf&) const = default;
};

StatOf Owner(const fs::path& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path.string());
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

void PrintTo(const StatOf& s, std::ostream* os) {
    *os << s.uid << ":" << s.gid << " " << std::oct << s.mode << std::dec;
}

// A scene other users can reach: its folder open to all, and the inputs readable by all.
struct SharedScene : Scene {
    explicit SharedScene(const fs::path& source) : Scene(source, false) {
        fs::permissions(dir.path(), fs::perms::all);
    }
};

// A link in a folder where anyone may make one (the sticky, world-writable /tmp) is
// followed as the kernel follows it under fs.protected_symlinks: only when the follower
// or the folder's owner made it. Otherwise anyone could aim the name root is about to
// write at a file of root's.
struct PlantedLink {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;  // root runs the join
    bool followed;
};

void PrintTo(const PlantedLink& c, std::ostream* os) { *os << c.name; }

class LinkInSharedFolder : public WithInputs<1000, ::testing::TestWithParam<PlantedLink>> {};

TEST_P(LinkInSharedFolder, IsFollowedOnlyAsTheKernelWould) {
    if (!CanActAsNobody()) GTEST_SKIP() << kNotRoot;
    const PlantedLink& c = GetParam();
    SharedScene scene(inputs_->path());
    const fs::path folder = scene.dir / "shared";
    fs::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    const fs::path victim = scene.dir / "system.conf";
    WriteFile(victim, kPrevious);
    std::vector<std::string> ln = {"ln", "-s", victim.string(), (folder / "x.amb").string()};
    ASSERT_EQ(RunProgram(As(c.linkOwner, ln)).status, 0);
    ASSERT_EQ(Owner(folder / "x.amb").uid, c.linkOwner);
    const FileState before = StateOf(victim);

    const Ran done = Child(Join("shared/x.amb"), {.cwd = scene.dir.path()}).Wait(60s);
    EXPECT_TRUE(fs::is_symlink(folder / "x.amb"));
    EXPECT_EQ(Listing(folder), std::set<std::string>{"x.amb"});
    if (c.followed) {
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(fs::file_size(victim), 80u + 8 * 1000);
        return;
    }
    EXPECT_EQ(done.status, 1);
    EXPECT_EQ(done.err,
              "ambimux: shared/x.amb: cannot create the output: it is a symbolic link in a "
              "sticky, world-writable folder that neither you nor the folder's owner made; such "
              "a link is not followed\n");
    EXPECT_EQ(StateOf(victim), before);
}

INSTANTIATE_TEST_SUITE_P(
    Fault, LinkInSharedFolder,
    ::testing::Values(PlantedLink{"NobodysInRootsStickyFolder", 01777, 0, kNobody, false},
                      PlantedLink{"RootsOwnInRootsStickyFolder", 01777, 0, 0, true},
                      PlantedLink{"NobodysInNobodysStickyFolder", 01777, kNobody, kNobody, true},
                      PlantedLink{"AStrangersInNobodysStickyFolder", 01777, kNobody, kStranger,
                                  false},
                      PlantedLink{"NobodysInOpenFolderWithoutStickyBit", 0777, 0, kNobody, true}),
    ByName());

// --out-dir in a sticky, world-writable folder: another user's link planted as OUTDIR is
// followed only as the kernel would follow it at OUT, and another user's folder there is
// refused whole, since its owner may put links at the takes' names; a folder of one's own
// there, or one the batch makes, takes the takes.
enum class Planted { Nothing, NobodysLink, NobodysFolderWithALink, NobodysFolder };

struct OutDirCase {
    const char* name;
    Planted planted;
    bool byNobody;
    const char* refused;  // what is said after "ambimux: shared/out: "; null when joined
};

void PrintTo(const OutDirCase& c, std::ostream* os) { *os << c.name; }

class OutDirInSharedFolder : public ::testing::TestWithParam<OutDirCase> {};

TEST_P(OutDirInSharedFolder, IsUsedOnlyWhenNoOtherUserCouldPlantAName) {
    if (!CanActAsNobody()) GTEST_SKIP() << kNotRoot;
    const OutDirCase& c = GetParam();
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directory(dir / "card");
    for (std::uint32_t k = 0; k < kInputs.size(); ++k)
        WriteMonoWave(dir / "card" / ("T1_" + std::string(1, "WXYZ"[k]) + ".wav"),
                      Signal(1000, k + 1));
    fs::create_directory(dir / "shared");
    ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
    fs::create_directory(dir / "mine");
    const fs::path victim = dir / "mine" / "T1.amb";
    WriteFile(victim, kPrevious);
    const fs::path out = dir / "shared" / "out";
    const auto asNobody = [](std::vector<std::string> argv) {
        ASSERT_EQ(RunProgram(AsNobody(std::move(argv))).status, 0);
    };
    if (c.planted == Planted::NobodysLink) asNobody({"ln", "-s", (dir / "mine").string(), out});
    if (c.planted != Planted::Nothing && c.planted != Planted::NobodysLink)
        asNobody({"mkdir", "-m", "0777", out});
    if (c.planted == Planted::NobodysFolderWithALink)
        asNobody({"ln", "-s", victim.string(), (out / "T1.amb").string()});

    const std::vector<std::string> batch =
        AmbimuxLine({"join", "--batch", "card", "--out-dir", "shared/out", "-q"});
    const Ran ran = RunProgram(c.byNobody ? AsNobody(batch) : batch, {.cwd = dir.path()});
    EXPECT_EQ(ReadFile(victim), kPrevious);
    if (c.refused == nullptr) {
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(fs::file_size(out / "T1.amb"), 80u + 8 * 1000);
        return;
    }
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, std::string("ambimux: shared/out: ") + c.refused + "\n");
}

constexpr const char* kLinkRefused =
    "it is a symbolic link in a sticky, world-writable folder that neither you nor the "
    "folder's owner made; such a link is not followed";
constexpr const char* kFolderRefused =
    "it is another user's folder in a sticky, world-writable folder, where its owner could "
    "put links at the takes' names; choose a folder of your own";

INSTANTIATE_TEST_SUITE_P(
    Fault, OutDirInSharedFolder,
    ::testing::Values(OutDirCase{"MadeByTheBatch", Planted::Nothing, false, nullptr},
                      OutDirCase{"NobodysLink", Planted::NobodysLink, false, kLinkRefused},
                      OutDirCase{"NobodysFolderWithALink", Planted::NobodysFolderWithALink, false,
                                 kFolderRefused},
                      OutDirCase{"NobodysFolder", Planted::NobodysFolder, false, kFolderRefused},
                      OutDirCase{"NobodysOwnFolderForNobody", Planted::NobodysFolder, true,
                                 nullptr}),
    ByName());

// A user who may run no more than two processes and threads, as `ulimit -u 2` allows: the
// batch has itself and one thread more, goes on with the thread it got, and says so. Its
// own user, that no other test runs as, so that the count is this batch's alone; without
// the leak checker, whose thread at exit the limit would refuse too.
TEST(ThreadLimit, TheBatchGoesOnWithTheThreadsItGot) {
    if (!CanActAsNobody()) GTEST_SKIP() << kNotRoot;
    constexpr uid_t kCounted = 65531;
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directory(dir / "card");
    std::uint32_t seed = 0;
    for (const char* take : {"T1", "T2", "T3"})
        for (const char* slot : {"W", "X", "Y", "Z"})
            WriteMonoWave(dir / "card" / (std::string(take) + "_" + slot + ".wav"),
                          Signal(1000, ++seed));
    fs::create_directory(dir / "takes");
    ASSERT_EQ(chown((dir / "takes").c_str(), kCounted, kCounted), 0);
    const char* const sanitizer = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> argv = {
        "prlimit", "--nproc=2", "env",
        std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"};
    // A copy of its own in the test's folder: the build's may lie in a folder that only
    // its owner may enter, as a fresh clone in a private temporary folder does.
    const fs::path binary = dir / "ambimux";
    fs::copy_file(AMBIMUX_BINARY, binary);
    for (const std::string& word :
         CommandLine(binary.string(),
                     {"join", "--batch", "card", "--out-dir", "takes", "-j", "3", "--no-sync"}))
        argv.push_back(word);
    const Ran ran = RunProgram(As(kCounted, argv), {.cwd = dir.path()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err,
              "ambimux: warning: only 1 of 3 jobs could be started (Resource temporarily "
              "unavailable); the batch goes on with 1\n");
    EXPECT_EQ(Listing(dir / "takes"), (std::set<std::string>{"T1.amb", "T2.amb", "T3.amb"}));
}

// A take that throws what nobody foresaw (here an open of one of its files, from a library
// loaded ahead of the C library) fails alone, said with the take's name: the other takes
// are written, the table counts it failed, and the batch exits 1.
TEST(ThrowingTake, FailsAloneAndTheTableIsPrinted) {
    TempDir dir;
    fs::create_directory(dir / "card");
    std::uint32_t seed = 0;
    for (const char* take : {"T1", "T2", "T3", "T4"})
        for (const char* slot : {"W", "X", "Y", "Z"})
            WriteMonoWave(dir / "card" / (std::string(take) + "_" + slot + ".wav"),
                          Signal(1000, ++seed));
    const char* const sanitizer = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> argv = {
        "env", std::string("LD_PRELOAD=") + THROWING_OPEN, "THROW_ON_OPEN=T3_Y.wav",
        std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
            ":verify_asan_link_order=0"};
    for (const std::string& word :
         AmbimuxLine({"join", "--batch", "card", "--out-dir", "takes", "-j", "2", "--no-sync"}))
        argv.push_back(word);
    const Ran ran = RunProgram(argv, {.cwd = dir.path()});
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_EQ(ran.err,
              "ambimux: take T3: takes/T3.amb: an open that throws; nothing was written\n");
    EXPECT_NE(ran.out.find("\nT3               -             -  failed\n"), std::string::npos)
        << ran.out;
    EXPECT_EQ(Listing(dir / "takes"), (std::set<std::string>{"T1.amb", "T2.amb", "T4.amb"}));
}

// The file that takes another's place keeps its owner and group where the one writing it
// may give them (root may), and its permissions; set-user-ID and set-group-ID only for
// the same owner.
struct Replaced {
    const char* name;
    bool byNobody;  // who runs the join: nobody, or root
    StatOf old;
    StatOf expected;
};

void PrintTo(const Replaced& c, std::ostream* os) { *os << c.name; }

class ReplacingAnothersFile : public WithInputs<1000, ::testing::TestWithParam<Replaced>> {};

TEST_P(ReplacingAnothersFile, KeepsWhatMayBeKept) {
    if (!CanActAsNobody()) GTEST_SKIP() << kNotRoot;
    const Replaced& c = GetParam();
    SharedScene scene(inputs_->path());
    const fs::path out = scene.dir / "out.amb";
    WriteFile(out, kPrevious);
    ASSERT_EQ(chown(out.c_str(), c.old.uid, c.old.gid), 0);
    ASSERT_EQ(chmod(out.c_str(), c.old.mode), 0);

    const auto join = Join("out.amb");
    const Ran done = Child(c.byNobody ? AsNobody(join) : join, {.cwd = scene.dir.path()}).Wait(60s);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(fs::file_size(out), 80u + 8 * 1000);
    EXPECT_EQ(Owner(out), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fault, ReplacingAnothersFile,
                         ::testing::Values(Replaced{"RootKeepsNobodysOwnerAndMode",
                                                    false,
                                                    {kNobody, kNobody, 0640},
                                                    {kNobody, kNobody, 0640}},
                                           Replaced{"NobodyGetsNoSetIdBitsOfRoots",
                                                    true,
                                                    {0, 0, 06666},
                                                    {kNobody, kNobody, 0666}}),
                         ByName());

// Where the output could be written but its folder cannot, the folder is the problem:
// the new file is made beside the old one and renamed over it.
TEST(OutputFolder, ThatCannotBeWrittenIsNamed) {
    if (!CanActAsNobody()) GTEST_SKIP() << kNotRoot;
    TempDir inputs;
    WriteInputs(inputs.path(), 1000);
    SharedScene scene(inputs.path());
    const fs::path folder = scene.dir / "locked";
    fs::create_directory(folder);
    WriteFile(folder / "out.amb", kPrevious);
    fs::permissions(folder / "out.amb", fs::perms(0666));
    fs::permissions(folder, fs::perms(0555));
    const DirSnapshot before = Snapshot(folder);

    for (const std::string name : {"out.amb", "new.amb"}) {
        const std::string output = "locked/" + name;
        const Ran done = Child(AsNobody(Join(output)), {.cwd = scene.dir.path()}).Wait(60s);
        EXPECT_EQ(done.status, 1);
        const std::string said = "ambimux: " + output + ": cannot create the output: the folder " +
                                 fs::canonical(folder).string() +
                                 " cannot be written (Permission denied)";
        EXPECT_EQ(done.err, name == "new.amb" ? said + "\n"
                                              : said +
                                                    "; ambimux makes the new file beside the "
                                                    "old one and renames it over it\n");
        EXPECT_EQ(Changes(before, Snapshot(folder)), "");
    }
}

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

// Set as `ulimit -f` sets it, SIGXFSZ left to end the process: the write past it must
// fail with EFBIG instead, and the output be thrown away.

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

// The same with float inputs holding NaN and infinities among their samples, written as
// 24-bit integers (each sample converted, some clipped) or kept as float (copied as read).
class FloatFileSizeLimit : public ::testing::TestWithParam<std::tuple<bool, rlim_t>> {
  protected:
    static void SetUpTestSuite() {
        inputs_ = std::make_unique<TempDir>();
        std::vector<double> values(kLimitSamples, 0.25);
        for (std::size_t k = 0; k < values.size(); k += 997)
            values[k] = k % 2 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                   : std::numeric_limits<double>::infinity();
        for (const auto& name : kInputs)
            WriteFile(inputs_->path() / name, MonoWave(values, wave::kFloat32));
    }
    static void TearDownTestSuite() { inputs_.reset(); }
    static inline std::unique_ptr<TempDir> inputs_;
};

TEST_P(FloatFileSizeLimit, FailsOnceAndLeavesNoPartialFile) {
    const auto [integers, limit] = GetParam();
    Scene scene(inputs_->path());
    const DirSnapshot before = Snapshot(scene.dir.path());
    std::vector<std::string> args = Join("out.amb");
    if (integers) args.insert(args.end(), {"--bits", "24"});
    Child child(args, {.cwd = scene.dir.path(), .fileSizeLimit = limit});
    ExpectWriteFailedOnce(child.Wait(120s), "out.amb", EFBIG);
    EXPECT_EQ(Changes(before, Snapshot(scene.dir.path())), "");
}

// Nothing at all, the header's end, part-way, and one byte short of the smaller output.
INSTANTIATE_TEST_SUITE_P(Fault, FloatFileSizeLimit,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(0, 80, (1u << 20) + 1,
                                                              80 + 12 * kLimitSamples - 1)));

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

// An ext4 image of `size` mounted through a loop device, without blocks kept for root: a
// disk whose reservations that fail for space keep what they found. Skipped where the
// machine does not allow it.
class LoopDisk {
  public:
    LoopDisk(const fs::path& at, const std::string& size) : at_(at), image_(at.string() + ".img") {
        fs::create_directory(at_);
        mounted_ = RunProgram({"truncate", "-s", size, image_}).status == 0 &&
                   RunProgram({"mkfs.ext4", "-q", "-F", "-m", "0", image_}).status == 0 &&
                   RunProgram({"mount", "-o", "loop", image_, at_.string()}).status == 0;
    }
    ~LoopDisk() {
        if (mounted_) RunProgram({"umount", "-l", at_.string()});
        fs::remove(image_);
    }
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;
    bool Mounted() const { return mounted_; }

    // Fills the disk until `bytes` are left.
    bool Leave(std::uintmax_t bytes) const {
        struct statvfs st {};
        if (statvfs(at_.c_str(), &st) != 0) return false;
        const std::uintmax_t free = std::uintmax_t{st.f_bavail} * st.f_frsize;
        const int fd = open((at_ / "filler").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        const bool filled = fd >= 0 && free > bytes &&
                            posix_fallocate(fd, 0, static_cast<off_t>(free - bytes)) == 0;
        if (fd >= 0) close(fd);
        return filled;
    }

  private:
    fs::path at_;
    std::string image_;
    bool mounted_ = false;
};

// A disk nearly full when the output's blocks are reserved ahead of its writes: what a
// reservation that failed took is given back, so that the file holds no more than its
// size and the next take finds the space.
TEST(NearlyFullDisk, KeepsNoReservedBlocksPastTheFilesEnd) {
    // 10 MB of output with 13 MiB left: the second reservation of 8 MiB fails part-way.
    constexpr std::size_t kSamples = 1250000;
    constexpr std::uintmax_t kOutput = 80 + 8 * std::uintmax_t{kSamples};
    const TempDir dir;
    WriteInputs(dir.path(), kSamples);
    const LoopDisk disk(dir / "disk", "40M");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount an ext4 image through a loop device here";
    ASSERT_TRUE(disk.Leave(13u << 20));

    const Ran done = Child(Join("disk/out.amb"), {.cwd = dir.path()}).Wait(120s);
    ASSERT_EQ(done.status, 0) << done.err;
    struct stat st {};
    ASSERT_EQ(stat((dir / "disk/out.amb").c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::uintmax_t>(st.st_size), kOutput);
    // Its own blocks and the few that map them.
    EXPECT_LT(static_cast<std::uintmax_t>(st.st_blocks) * 512, kOutput + (256u << 10));
}

// --- gains that clip ----------------------------------------------------------------------

// Three seconds of FuMa, converted into AmbiX, whose W is FuMa's times the square root of
// 2: W a quarter of full scale but for the samples a case puts louder, X Y Z as loud as
// they come (their gain is 1). 1.2 MB of output, read in three steps: ten times what the
// small disk holds, which is full before the last step is read.
constexpr std::size_t kClipFrames = 150000;
constexpr std::uintmax_t kSmallDisk = 128 * 1024;

enum class Place { Beside, Card, SmallDisk };

struct ClipCase {
    const char* name;
    Place place;
    // W's louder samples: frame and value.
    std::vector<std::pair<std::size_t, std::int16_t>> loud;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

void WriteFuma(const fs::path& path, const ClipCase& c) {
    std::vector<std::vector<std::int16_t>> channels;
    for (std::uint32_t k = 0; k < 4; ++k) channels.push_back(Signal(kClipFrames, k + 11));
    for (std::int16_t& w : channels[0]) w = static_cast<std::int16_t>(w / 4);
    for (const auto& [frame, value] : c.loud) channels[0][frame] = value;
    std::vector<double> interleaved;
    for (std::size_t f = 0; f < kClipFrames; ++f)
        for (const auto& channel : channels) interleaved.push_back(channel[f]);
    WaveBuilder()
        .Fmt(ExtensibleFormat(4, 48000, 16, SUBTYPE_AMBISONIC_B_FORMAT_PCM))
        .Data(EncodeSamples(interleaved, wave::kInt16))
        .WriteTo(path);
}

class GainsClip : public ::testing::TestWithParam<ClipCase> {};

// Refused with the figure of W's loudest sample, wherever in the file it is and whatever
// clipped first, and nothing left where the output was to go: no output, no temporary
// under any name, an earlier file as it was. On a disk too small for the output the
// refusal is still what is said, the disk full before the first clip or never filled;
// where nothing clips, the disk's failure is said, once.
TEST_P(GainsClip, IsRefusedWithTheWholeFilesFigureAndLeavesNothing) {
    const ClipCase& c = GetParam();
    TempDir dir;
    WriteFuma(dir / "in.amb", c);
    std::optional<FatCard> card;
    std::optional<SmallDisk> disk;
    std::string output = "out.wav";
    if (c.place == Place::Card) {
        card.emplace(dir / "card");
        if (!card->Mounted()) GTEST_SKIP() << "cannot mount a FAT card here";
        output = "card/out.wav";
    } else if (c.place == Place::SmallDisk) {
        disk.emplace(dir / "disk", kSmallDisk);
        if (!disk->Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
        output = "disk/out.wav";
    }
    const fs::path folder = (dir / output).parent_path();
    WriteFile(folder / "out.wav", kPrevious);
    const DirSnapshot before = Snapshot(folder);

    const Ran done =
        RunProgram(AmbimuxLine({"convert", "in.amb", "--to", "ambix", "--no-sync", "-o", output}),
                   {.cwd = dir.path()});
    std::int16_t loudest = 0;
    for (const auto& [frame, value] : c.loud) loudest = std::max(loudest, value);
    if (loudest == 0) {
        ExpectWriteFailedOnce(done, output, ENOSPC);
    } else {
        // How far the loudest W goes past the largest step, said rounded up to 0.01 dB.
        const double db = 20 * std::log10(loudest * std::sqrt(2.0) / 32767);
        char figure[16];
        std::snprintf(figure, sizeof figure, "%.2f", std::ceil(db * 100) / 100);
        EXPECT_EQ(done.status, 1);
        EXPECT_EQ(done.err, "ambimux: " + output + ": the gains would take samples up to " +
                                figure +
                                " dB past the full scale of 16-bit integer output; nothing was "
                                "written. Write float samples (--bits float), or lower the "
                                "level (--gain -" +
                                figure + ", or lower)\n");
    }
    EXPECT_EQ(Changes(before, Snapshot(folder)), "");
}

// 0.8 of full scale (1.13 as AmbiX) and full scale (1.41); at the file's ends, or both at
// its end, after more than the small disk holds.
constexpr std::size_t kLast = kClipFrames - 1;

INSTANTIATE_TEST_SUITE_P(
    Fault, GainsClip,
    ::testing::Values(
        ClipCase{"LoudestLast", Place::Beside, {{0, 26214}, {kLast, 32767}}},
        ClipCase{"LoudestFirst", Place::Beside, {{0, 32767}, {kLast, 26214}}},
        ClipCase{"OnACard", Place::Card, {{0, 26214}, {kLast, 32767}}},
        ClipCase{"DiskFullBeforeTheClip", Place::SmallDisk, {{kLast - 1, 26214}, {kLast, 32767}}},
        ClipCase{"DiskNeverFilled", Place::SmallDisk, {{0, 26214}, {kLast, 32767}}},
        ClipCase{"NoClipOnAFullDisk", Place::SmallDisk, {}}),
    [](const auto& p) { return std::string(p.param.name); });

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

class Interrupted : public LongJoin<::testing::TestWithParam<std::tuple<Disk, int>>> {};

TEST_P(Interrupted, StopsAndThrowsTheOutputAway) {
    const auto [disk, signo] = GetParam();
    Scene scene(inputs_->path());
    const Destination to(scene, disk);
    if (!to.Ready()) GTEST_SKIP() << kNoFuse;
    const DirSnapshot before = Snapshot(to.dir);
    Child child(Join(to.output), {.cwd = scene.dir.path()});
    StopPartWay(child, to.dir);
    // Sent by another process, as a user or a supervisor would: SIGPIPE and SIGXFSZ too,
    // which the kernel would raise only for a write of its own.
    child.Signal(signo);
    child.Signal(SIGCONT);
    const Ran done = child.Wait(60s);
    EXPECT_EQ(done.status, 128 + signo);
    EXPECT_EQ(done.err, "ambimux: " + to.output + ": interrupted; nothing was written\n");
    EXPECT_EQ(Changes(before, Snapshot(to.dir)), "");
}

// Every signal whose default ends the process and that comes from outside it: a hangup
// (the terminal or the ssh session gone), Ctrl-C, Ctrl-\ (SIGQUIT), SIGTERM, the user signals,
// timers, a CPU limit, and a real-time signal.
INSTANTIATE_TEST_SUITE_P(
    Fault, Interrupted,
    ::testing::Combine(::testing::Values(Disk::Local, Disk::Fat),
                       ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE,
                                         SIGRTMIN)),
    [](const auto& p) {
        const int signo = std::get<1>(p.param);
        const char* name = sigabbrev_np(signo);
        return std::string(std::get<0>(p.param) == Disk::Local ? "Local" : "Fat") +
               (name != nullptr ? name : "RT" + std::to_string(signo - SIGRTMIN));
    });

// A process killed outright runs no code of its own: what it was writing has no name, so
// nothing of it is left, and the earlier file was never touched.
class Killed : public LongJoin<> {};

TEST_F(Killed, LeavesNothingBehind) {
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
        child.Signal(SIGKILL);
        EXPECT_EQ(child.Wait(60s).status, 128 + SIGKILL);
        EXPECT_EQ(Changes(before, Snapshot(scene.dir.path())), "");
    }
}

// Where a file must have a name from the start, SIGKILL leaves it under the temporary
// one, and the next join neither takes it for its own nor stumbles over it.
TEST_F(Killed, OnAFatCardLeavesOneMarkedFileThatTheNextJoinLeavesAlone) {
    Scene scene(inputs_->path());
    const Destination to(scene, Disk::Fat);
    if (!to.Ready()) GTEST_SKIP() << kNoFuse;
    const FileState previous = StateOf(to.dir / "out.amb");
    Child killed(Join(to.output), {.cwd = scene.dir.path()});
    StopPartWay(killed, to.dir);
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait(60s).status, 128 + SIGKILL);

    const DirSnapshot left = Snapshot(to.dir);
    ASSERT_EQ(left.size(), 2u) << Changes({}, left);
    EXPECT_EQ(left.at("out.amb"), previous);
    const std::string stale =
        left.begin()->first == "out.amb" ? left.rbegin()->first : left.begin()->first;
    EXPECT_TRUE(std::regex_match(stale, std::regex(R"(\.out\.amb\.[0-9a-f]{16}\.tmp)"))) << stale;

    const Ran again = Child(Join(to.output), {.cwd = scene.dir.path()}).Wait(120s);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    const DirSnapshot after = Snapshot(to.dir);
    ASSERT_EQ(after.size(), 2u) << Changes(left, after);
    EXPECT_EQ(after.at(stale), left.at(stale));
    // fusefat garbles some large writes by itself: the size, not the samples, is ours.
    EXPECT_EQ(after.at("out.amb").size, kLongOutput);
}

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

// --- split: every file or none ------------------------------------------------------------

namespace {

// Long enough that a split is still writing well after the test has seen it start: four
// mono files of 12 MB.
constexpr std::size_t kSplitSamples = 6u << 20;
constexpr std::uintmax_t kMonoBytes = 44 + 2 * std::uintmax_t{kSplitSamples};
const char* const kMarks[] = {"W", "X", "Y", "Z"};

// What the process has handed to write(2) and its kind so far, from /proc/PID/io.
std::uintmax_t BytesWritten(const Child& child) {
    std::ifstream io("/proc/" + std::to_string(child.Pid()) + "/io");
    std::string key;
    std::uintmax_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

bool WaitForWritten(const Child& child, std::uintmax_t bytes, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (BytesWritten(child) >= bytes) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// The suite's inputs joined into set.amb, and earlier files at each of the names a split
// of it writes into `folder`.
class SplitFails : public WithInputs<kSplitSamples> {
  protected:
    void SetUp() override {
        ASSERT_EQ(RunProgram(Join("set.amb"), {.cwd = scene_.dir.path()}).status, 0);
    }
    static void WriteEarlier(const fs::path& folder) {
        for (const char* mark : kMarks)
            WriteFile(folder / ("part_" + std::string(mark) + ".wav"), kPrevious);
    }
    std::vector<std::string> Split(const std::string& prefix) const {
        return CommandLine(AMBIMUX_BINARY, {"split", "set.amb", "-o", prefix});
    }

    Scene scene_{inputs_->path(), false};
};

// Written one after another, the first file would be in place, the earlier one gone,
// before the disk filled with the second.
TEST_F(SplitFails, ADiskFullPartWayChangesNoFile) {
    SmallDisk disk(scene_.dir / "disk", kMonoBytes * 3 / 2);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    WriteEarlier(scene_.dir / "disk");
    const DirSnapshot before = Snapshot(scene_.dir / "disk");
    const Ran done = RunProgram(Split("disk/part"), {.cwd = scene_.dir.path()});
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find(std::strerror(ENOSPC)), std::string::npos) << done.err;
    EXPECT_EQ(Changes(before, Snapshot(scene_.dir / "disk")), "");
}

// Stopped once more than one file's bytes are out: one after another, the first would be
// in place by then.
TEST_F(SplitFails, AStopPartWayChangesNoFile) {
    WriteEarlier(scene_.dir.path());
    const DirSnapshot before = Snapshot(scene_.dir.path());
    Child child(Split("part"), {.cwd = scene_.dir.path()});
    ASSERT_TRUE(WaitForWritten(child, kMonoBytes * 3 / 2, 60s)) << "the split never got far";
    child.Signal(SIGINT);
    const Ran done = child.Wait(60s);
    EXPECT_EQ(done.status, 128 + SIGINT);
    EXPECT_EQ(Changes(before, Snapshot(scene_.dir.path())), "");
}

}  // namespace

// What the real `ambimux join` asks of the disk, and in what order, as strace sees it: the
// output's data synced before it takes its name, its folder synced after, on the test's
// own file system (a file without a name, linked in or renamed over an earlier output)
// and on a FAT card (a temporary name, renamed), by the window too; with --no-sync neither;
// in a folder that cannot be read, the whole file system synced instead. Then what it does
// when a file system fails those syncs for real, and a stop that comes while one is slow.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bformat/Plan.h"
#include "support/CommandTest.h"
#include "support/FatCard.h"
#include "support/HeldSync.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;

const std::vector<std::string> kInputs = {"w.wav", "x.wav", "y.wav", "z.wav"};
const Bytes kPrevious = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

// One system call as strace wrote it, its pieces put back together when another process
// or thread cut in between its start and its end.
struct Call {
    std::string name;
    std::string args;
    std::string result;
};

std::vector<Call> ReadTrace(const fs::path& log) {
    const Bytes bytes = ReadFile(log);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    static const std::regex whole(R"(^(\d+)\s+(\w+)\((.*)\)\s+= (.*)$)");
    static const std::regex started(R"(^(\d+)\s+(\w+)\((.*) <unfinished \.\.\.>$)");
    static const std::regex resumed(R"(^(\d+)\s+<\.\.\. (\w+) resumed>(.*)\)\s+= (.*)$)");
    std::map<std::string, std::string> pending;
    std::vector<Call> calls;
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, m, whole)) {
            calls.push_back({m[2], m[3], m[4]});
        } else if (std::regex_match(line, m, started)) {
            pending[m[1]] = m[3];
        } else if (std::regex_match(line, m, resumed)) {
            calls.push_back({m[2], pending[m[1]] + m[3].str(), m[4]});
        }
    }
    return calls;
}

// What a name or a descriptor stands for: the folder, the output's file while it has no
// name, a temporary name beside the output, the output's name, or itself when it is none
// of them.
std::string Role(const std::string& what, const fs::path& folder) {
    static const std::regex unnamed(R"(#\d+)");
    static const std::regex temporary(R"(\..+\.[0-9a-f]{16}\.tmp)");
    const fs::path path(what);
    if (path.is_absolute() && path == folder) return "folder";
    if (path.is_absolute() && path.parent_path() != folder) return what;
    std::string base = path.filename().string();
    if (std::regex_match(base, unnamed)) return "unnamed";
    if (std::regex_match(base, temporary)) return "temp";
    return base;
}

std::vector<std::string> Quoted(const std::string& args) {
    static const std::regex quoted(R"re("([^"]*)")re");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(args.begin(), args.end(), quoted);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// The calls in a few words each, as "fdatasync(unnamed) linkat(out.amb) fsync(folder)":
// a descriptor by the file strace -y names for it, a link or rename by the names it gives.
// A call that failed says so.
std::string Story(const std::vector<Call>& calls, const fs::path& folder) {
    // "7</dir/#1234>(deleted)" for a file without a name.
    static const std::regex descriptor(R"(^\d+<(.*)>(\(deleted\))?$)");
    std::string story;
    for (const Call& c : calls) {
        std::string what;
        std::smatch m;
        if (c.name == "fdatasync" || c.name == "fsync" || c.name == "syncfs") {
            what = std::regex_match(c.args, m, descriptor) ? Role(m[1], folder) : c.args;
        } else {
            const std::vector<std::string> names = Quoted(c.args);
            // linkat's first name is the /proc link to the file's descriptor.
            const std::size_t from = c.name == "linkat" ? 1 : 0;
            for (std::size_t i = from; i < names.size(); ++i) {
                if (i != from) what += '>';
                what += Role(names[i], folder);
            }
        }
        if (!story.empty()) story += ' ';
        story += c.name + "(" + what + ")" + (c.result == "0" ? "" : " = " + c.result);
    }
    return story;
}

void WriteInputs(const TempDir& dir) {
    for (std::size_t i = 0; i < kInputs.size(); ++i)
        WriteMonoWave(dir / kInputs[i], Signal(48000, static_cast<std::uint32_t>(i + 1)));
}

constexpr std::size_t kOutputSize = 80 + 4 * 2 * 48000;

std::vector<std::string> JoinInto(const TempDir& inputs, bool sync) {
    std::vector<std::string> args = {"join", "-q"};
    if (!sync) args.emplace_back("--no-sync");
    for (const std::string& name : kInputs) args.push_back((inputs / name).string());
    args.insert(args.end(), {"-o", "out.amb"});
    return AmbimuxLine(args);
}

// Names in `folder` that start with a dot: a temporary left behind.
std::vector<std::string> Hidden(const fs::path& folder) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.') left.push_back(entry.path());
    return left;
}

// `command` under strace, the calls that move names and sync files logged to `log`, with
// descriptors named. LeakSanitizer cannot work under ptrace, so a sanitized build checks
// for leaks in the untraced runs only.
std::vector<std::string> UnderStrace(const fs::path& log, const std::vector<std::string>& command) {
    const char* const sanitizer = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> argv = {
        "strace",
        "-f",
        "-y",
        "-e",
        "trace=fdatasync,fsync,syncfs,rename,renameat,renameat2,linkat",
        "-o",
        log.string(),
        "env",
        std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

struct Case {
    const char* name;
    bool fat;
    bool previous;
    bool sync;
    const char* story;
};

const Case kCases[] = {
    {"NewName", false, false, true, "fdatasync(unnamed) linkat(out.amb) fsync(folder)"},
    // The name is taken, so the file gets a temporary one to be renamed over it.
    {"Replaced", false, true, true,
     "fdatasync(unnamed) linkat(temp) rename(temp>out.amb) fsync(folder)"},
    {"FatNewName", true, false, true, "fdatasync(temp) rename(temp>out.amb) fsync(folder)"},
    {"FatReplaced", true, true, true, "fdatasync(temp) rename(temp>out.amb) fsync(folder)"},
    {"NewNameNoSync", false, false, false, "linkat(out.amb)"},
    {"ReplacedNoSync", false, true, false, "linkat(temp) rename(temp>out.amb)"},
    {"FatReplacedNoSync", true, true, false, "rename(temp>out.amb)"},
};

class Traced : public ::testing::TestWithParam<Case> {};

TEST_P(Traced, SyncsTheDataBeforeTheNameAndTheFolderAfter) {
    const Case& c = GetParam();
    TempDir dir;
    WriteInputs(dir);
    std::optional<FatCard> card;
    fs::path folder = fs::canonical(dir.path());
    if (c.fat) {
        card.emplace(folder / "card");
        if (!card->Mounted()) GTEST_SKIP() << kNoFuse;
        folder /= "card";
    }
    if (c.previous) WriteFile(folder / "out.amb", kPrevious);

    const fs::path log = dir / "trace";
    const Ran ran = RunProgram(UnderStrace(log, JoinInto(dir, c.sync)), {.cwd = folder});

    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(Story(ReadTrace(log), folder), c.story);
    // The output is the join's, and nothing is left beside it.
    EXPECT_EQ(ReadFile(folder / "out.amb").size(), kOutputSize);
    EXPECT_EQ(Hidden(folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Sync, Traced, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The window has no --no-sync: its conversion, clicked through by the benchmark's headless
// driver of the real window, syncs as the command does by default.
TEST(TracedWindow, AlwaysSyncs) {
    TempDir dir;
    WriteInputs(dir);
    const fs::path folder = fs::canonical(dir.path());
    WriteFile(folder / "out.amb", kPrevious);
    const fs::path log = dir / "trace";
    std::vector<std::string> window = kInputs;
    window.emplace_back("out.amb");
    const Ran ran =
        RunProgram(UnderStrace(log, CommandLine(WINDOW_DRIVER, window)), {.cwd = folder});

    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(Story(ReadTrace(log), folder),
              "fdatasync(unnamed) linkat(temp) rename(temp>out.amb) fsync(folder)");
    EXPECT_EQ(ReadFile(folder / "out.amb").size(), kOutputSize);
}

// A folder that may be written but not read (a drop box) cannot be opened to be synced:
// the whole file system is, through the output's own descriptor. Root may open any
// folder, so the join runs as nobody.
TEST(TracedDropBox, SyncsTheWholeFileSystem) {
    if (geteuid() != 0 || RunProgram({"setpriv", "--reuid=65534", "true"}).status != 0)
        GTEST_SKIP() << "acting as another user needs root and setpriv";
    TempDir dir;
    WriteInputs(dir);
    const fs::path root = fs::canonical(dir.path());
    fs::permissions(root, fs::perms(0755));
    const fs::path folder = root / "drop";
    fs::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    fs::permissions(folder, fs::perms(0333));
    const fs::path log = root / "trace";
    std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                       "--clear-groups"};
    for (const std::string& word : JoinInto(dir, true)) nobody.push_back(word);
    const Ran ran = RunProgram(UnderStrace(log, nobody), {.cwd = folder});

    ASSERT_EQ(ran.status, 0) << ran.err;
    // The kernel goes on naming the descriptor of a file made without a name as it was.
    EXPECT_EQ(Story(ReadTrace(log), folder), "fdatasync(unnamed) linkat(out.amb) syncfs(unnamed)");
    EXPECT_EQ(fs::file_size(folder / "out.amb"), kOutputSize);
}

// --- a file system that fails the syncs --------------------------------------------------

enum class Left { Previous, Nothing, New };

struct Failure {
    const char* name;
    const char* fails;  // data or folder
    bool previous;
    bool sync;
    int status;
    const char* err;
    Left left;
};

const char* const kDataLost =
    "ambimux: out.amb: finishing the output failed: Couldn't put the finished file in place "
    "(Input/output error); nothing was written\n";
const char* const kNameMayBeLost =
    "ambimux: out.amb: The file is in place, but its folder couldn't be synced to the disk "
    "(Input/output error); after a machine crash or power cut the name may lead to the old "
    "file, or to none\n";

const Failure kFailures[] = {
    {"DataOverAnEarlierOutput", "data", true, true, 1, kDataLost, Left::Previous},
    {"DataAtANewName", "data", false, true, 1, kDataLost, Left::Nothing},
    {"DataNotAskedFor", "data", true, false, 0, "", Left::New},
    {"FolderOverAnEarlierOutput", "folder", true, true, 3, kNameMayBeLost, Left::New},
    {"FolderAtANewName", "folder", false, true, 3, kNameMayBeLost, Left::New},
    {"FolderNotAskedFor", "folder", true, false, 0, "", Left::New},
};

class SyncFails : public ::testing::TestWithParam<Failure> {};

TEST_P(SyncFails, DataLostFailsTheJoinAndANameMayBeLostIsSaid) {
    const Failure& c = GetParam();
    TempDir dir;
    WriteInputs(dir);
    const FailingSyncMount mount(dir / "mnt", c.fails);
    if (!mount.Mounted()) GTEST_SKIP() << kNoFuseMount;
    const fs::path folder = dir / "mnt";
    if (c.previous) WriteFile(folder / "out.amb", kPrevious);

    const Ran ran = RunProgram(JoinInto(dir, c.sync), {.cwd = folder});
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.err, c.err);
    switch (c.left) {
        case Left::Previous:
            EXPECT_EQ(ReadFile(folder / "out.amb"), kPrevious);
            break;
        case Left::Nothing:
            EXPECT_FALSE(fs::exists(folder / "out.amb"));
            break;
        case Left::New:
            EXPECT_EQ(ReadFile(folder / "out.amb").size(), kOutputSize);
            break;
    }
    EXPECT_EQ(Hidden(folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Sync, SyncFails, ::testing::ValuesIn(kFailures),
                         [](const auto& p) { return std::string(p.param.name); });

// --- a split's set of files -------------------------------------------------------------

const std::vector<std::string> kParts = {"s_W.wav", "s_X.wav", "s_Y.wav", "s_Z.wav"};

// The four inputs joined into `dir`/set.amb, and split once into `dir`/new: the files a
// split of it writes.
void WriteSet(const TempDir& dir) {
    WriteInputs(dir);
    std::vector<std::string> join = {"join", "-q", "-o", "set.amb"};
    join.insert(join.end(), kInputs.begin(), kInputs.end());
    ASSERT_EQ(Ambimux(dir.path(), join).status, 0);
    fs::create_directory(dir / "new");
    ASSERT_EQ(Ambimux(dir / "new", {"split", "-q", "../set.amb", "-o", "s"}).status, 0);
}

// An earlier split's files, each of its own bytes.
void WriteOldParts(const fs::path& folder) {
    for (const std::string& name : kParts)
        WriteFile(folder / name, Bytes(name.begin(), name.end()));
}

std::vector<std::string> SplitInto(const TempDir& dir) {
    return AmbimuxLine({"split", "-q", (dir / "set.amb").string(), "-o", "s"});
}

struct SetCase {
    const char* name;
    bool previous;
    const char* story;
};

const SetCase kSetCases[] = {
    {"NewNames", false,
     "fdatasync(unnamed) fdatasync(unnamed) fdatasync(unnamed) fdatasync(unnamed) "
     "linkat(s_W.wav) linkat(s_X.wav) linkat(s_Y.wav) linkat(s_Z.wav) "
     "fsync(folder) fsync(folder) fsync(folder) fsync(folder)"},
    {"Replaced", true,
     "fdatasync(unnamed) fdatasync(unnamed) fdatasync(unnamed) fdatasync(unnamed) "
     "linkat(temp) linkat(temp) linkat(temp) linkat(temp) rename(temp>s_W.wav) "
     "rename(temp>s_X.wav) rename(temp>s_Y.wav) rename(temp>s_Z.wav) "
     "fsync(folder) fsync(folder) fsync(folder) fsync(folder)"},
};

class TracedSplit : public ::testing::TestWithParam<SetCase> {};

// A split's files take their names as one set: every one complete and on the disk before
// the first takes its name, those that replace a file linked in beside it, then the names
// taken back to back with nothing that waits on the disk between them, and the folder
// synced after the last.
TEST_P(TracedSplit, TakesItsNamesBackToBack) {
    const SetCase& c = GetParam();
    TempDir dir;
    WriteSet(dir);
    const fs::path folder = fs::canonical(dir.path()) / "out";
    fs::create_directory(folder);
    if (c.previous) WriteOldParts(folder);
    const fs::path log = dir / "trace";
    const Ran ran = RunProgram(UnderStrace(log, SplitInto(dir)), {.cwd = folder});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(Story(ReadTrace(log), folder), c.story);
    for (const std::string& name : kParts)
        EXPECT_EQ(ReadFile(folder / name), ReadFile(dir / "new" / name)) << name;
    EXPECT_EQ(Hidden(folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Sync, TracedSplit, ::testing::ValuesIn(kSetCases),
                         [](const auto& p) { return std::string(p.param.name); });

// What the folder holds, in a few words: each of the set's names as the earlier split's
// ("old"), the new one's ("new") or missing ("none"), and the temporary names beside them,
// each a whole new file.
std::string Held(const TempDir& dir, const fs::path& folder) {
    std::string held;
    for (const std::string& name : kParts) {
        const fs::path at = folder / name;
        held += name + ":";
        if (!fs::exists(at))
            held += "none ";
        else if (ReadFile(at) == ReadFile(dir / "new" / name))
            held += "new ";
        else
            held += ReadFile(at) == Bytes(name.begin(), name.end()) ? "old " : "other ";
    }
    std::size_t temps = 0;
    for (const std::string& hidden : Hidden(folder)) {
        const Bytes bytes = ReadFile(hidden);
        const bool whole = std::any_of(kParts.begin(), kParts.end(), [&](const std::string& n) {
            return bytes == ReadFile(dir / "new" / n);
        });
        held += whole ? "" : "(a temporary that is no whole file) ";
        ++temps;
    }
    return held + "temps:" + std::to_string(temps);
}

// Killed as it makes each of those calls in turn, before the call is done: what is left is
// what the README says a kill can leave. Before the first name is taken, the earlier set whole
// (with whole new files under temporary names once they are linked in); while the names are taken,
// the first so many new and the rest old; once the folder is synced, the new set whole. Never a
// partial file.
TEST(KilledSplit, LeavesWhatTheReadmeSays) {
    TempDir dir;
    WriteSet(dir);
    const char* const sanitizer = std::getenv("ASAN_OPTIONS");
    struct Point {
        const char* call;
        int nth;
        bool previous;
        std::string left;
    };
    const std::string old = "s_W.wav:old s_X.wav:old s_Y.wav:old s_Z.wav:old ";
    const std::string none = "s_W.wav:none s_X.wav:none s_Y.wav:none s_Z.wav:none ";
    const std::string all = "s_W.wav:new s_X.wav:new s_Y.wav:new s_Z.wav:new ";
    const std::vector<Point> points = {
        {"fdatasync", 1, true, old + "temps:0"},
        {"fdatasync", 4, true, old + "temps:0"},
        {"linkat", 1, true, old + "temps:0"},
        {"linkat", 4, true, old + "temps:3"},
        {"rename", 1, true, old + "temps:4"},
        {"rename", 2, true, "s_W.wav:new s_X.wav:old s_Y.wav:old s_Z.wav:old temps:3"},
        {"rename", 3, true, "s_W.wav:new s_X.wav:new s_Y.wav:old s_Z.wav:old temps:2"},
        {"rename", 4, true, "s_W.wav:new s_X.wav:new s_Y.wav:new s_Z.wav:old temps:1"},
        {"fsync", 1, true, all + "temps:0"},
        {"fdatasync", 2, false, none + "temps:0"},
        {"linkat", 1, false, none + "temps:0"},
        {"linkat", 2, false, "s_W.wav:new s_X.wav:none s_Y.wav:none s_Z.wav:none temps:0"},
        {"linkat", 4, false, "s_W.wav:new s_X.wav:new s_Y.wav:new s_Z.wav:none temps:0"},
        {"fsync", 1, false, all + "temps:0"},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(std::string(p.call) + " " + std::to_string(p.nth) +
                     (p.previous ? " over an earlier split" : " at new names"));
        const fs::path folder =
            dir / (std::string(p.call) + std::to_string(p.nth) + (p.previous ? "-over" : "-new"));
        fs::create_directory(folder);
        if (p.previous) WriteOldParts(folder);
        std::vector<std::string> argv = {
            "strace",
            "-f",
            "-o",
            "/dev/null",
            "-e",
            "inject=" + std::string(p.call) + ":signal=KILL:when=" + std::to_string(p.nth),
            "env",
            std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                ":detect_leaks=0"};
        for (const std::string& word : SplitInto(dir)) argv.push_back(word);
        const Ran ran = RunProgram(argv, {.cwd = folder});
        EXPECT_EQ(ran.status, 128 + SIGKILL) << ran.err;
        EXPECT_EQ(Held(dir, folder), p.left);
    }
}

// --- a stop while the disk is slow -----------------------------------------------------

// A stop asked for while the output's data is on its way to the disk, as the window asks
// for it (its close button, Escape): the file must not take its name after all.
TEST(HeldSync, AStopDuringTheLastSyncKeepsTheOutputFromItsName) {
    TempDir dir;
    WriteInputs(dir);
    const FailingSyncMount mount(dir / "mnt", "held-data");
    if (!mount.Mounted()) GTEST_SKIP() << kNoFuseMount;
    const fs::path folder = dir / "mnt";
    WriteFile(folder / "out.amb", kPrevious);
    bformat::Request request;
    for (const std::string& name : kInputs) request.inputs.push_back({(dir / name).string()});
    request.output = (folder / "out.amb").string();
    struct : bformat::Events {
        std::atomic<bool> stop = false;
        bool Cancelled() override { return stop; }
    } events;

    std::future<bool> held = std::async(
        std::launch::async, [&] { return mount.WhileHeld([&] { events.stop = true; }); });
    const bformat::PlanResult result = bformat::Plan(request).Run(events);
    EXPECT_TRUE(held.get());
    EXPECT_EQ(result.outcome, bformat::Outcome::Cancelled);
    EXPECT_EQ(ReadFile(folder / "out.amb"), kPrevious);
    EXPECT_EQ(Hidden(folder), std::vector<std::string>{});
}

struct HeldStop {
    const char* name;
    const char* holds;
    int status;
    const char* result;
    const char* err;
};

void PrintTo(const HeldStop& c, std::ostream* os) { *os << c.name; }

class BatchStoppedWhileHeld : public ::testing::TestWithParam<HeldStop> {};

// A batch's status comes from its takes: a signal while the last take's data is synced
// stops that take, which is thrown away; one while its folder is synced, the file already
// at its name, stops nothing.
TEST_P(BatchStoppedWhileHeld, SaysWhatBecameOfTheTake) {
    const HeldStop& c = GetParam();
    TempDir dir;
    fs::create_directory(dir / "card");
    for (std::size_t i = 0; i < kInputs.size(); ++i)
        WriteMonoWave(dir / "card" / ("take_" + kInputs[i]),
                      Signal(48000, static_cast<std::uint32_t>(i + 1)));
    const FailingSyncMount mount(dir / "mnt", c.holds);
    if (!mount.Mounted()) GTEST_SKIP() << kNoFuseMount;
    // Made in the folder beneath, which the mount shows as it is.
    fs::create_directory(dir / "mnt.backing" / "takes");
    const fs::path takes = dir / "mnt" / "takes";

    Child child(
        AmbimuxLine({"join", "--batch", (dir / "card").string(), "--out-dir", takes.string()}));
    ASSERT_TRUE(mount.WhileHeld([&] { child.Signal(SIGTERM); }));
    const Ran ran = child.Wait(std::chrono::seconds(60));
    EXPECT_EQ(ran.status, c.status) << ran.err;
    std::string err = c.err;
    if (const std::size_t at = err.find("TAKES"); at != std::string::npos)
        err.replace(at, 5, takes.string());
    EXPECT_EQ(ran.err, err);
    EXPECT_TRUE(ran.out.ends_with(std::string("  ") + c.result + "\n")) << ran.out;
    EXPECT_EQ(fs::exists(takes / "take.amb"), c.status == 0);
    EXPECT_EQ(Hidden(takes), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Sync, BatchStoppedWhileHeld,
    ::testing::Values(HeldStop{"DuringTheDataSync", "held-data", 128 + SIGTERM, "stopped",
                               "ambimux: TAKES/take.amb: interrupted; nothing was written\n"
                               "ambimux: interrupted; 1 take stopped and thrown away, none "
                               "left to begin\n"},
                      HeldStop{"DuringTheFolderSync", "held-folder", 0, "joined", ""}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

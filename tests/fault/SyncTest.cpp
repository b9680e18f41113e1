// What the real `ambimux join` asks of the disk, and in what order, as strace sees it: the
// output's data synced before it takes its name, its folder synced after, on the test's
// own file system (a file without a name, linked in or renamed over an earlier output)
// and on a FAT card (a temporary name, renamed); with --no-sync neither.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/FatCard.h"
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
    static const std::regex temporary(R"(\.out\.amb\.[0-9a-f]{16}\.tmp)");
    const fs::path path(what);
    if (path.is_absolute() && path == folder) return "folder";
    if (path.is_absolute() && path.parent_path() != folder) return what;
    const std::string base = path.filename().string();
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
        if (c.name == "fdatasync" || c.name == "fsync") {
            what = std::regex_match(c.args, m, descriptor) ? Role(m[1], folder) : c.args;
        } else {
            const std::vector<std::string> names = Quoted(c.args);
            // linkat's first name is the /proc link to the file's descriptor.
            const std::size_t from = c.name == "linkat" ? 1 : 0;
            for (std::size_t i = from; i < names.size(); ++i)
                what += (i == from ? "" : ">") + Role(names[i], folder);
        }
        if (!story.empty()) story += ' ';
        story += c.name + "(" + what + ")" + (c.result == "0" ? "" : " = " + c.result);
    }
    return story;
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
     "fdatasync(unnamed) linkat(out.amb) = -1 EEXIST (File exists) linkat(temp) "
     "rename(temp>out.amb) fsync(folder)"},
    {"FatNewName", true, false, true, "fdatasync(temp) rename(temp>out.amb) fsync(folder)"},
    {"FatReplaced", true, true, true, "fdatasync(temp) rename(temp>out.amb) fsync(folder)"},
    {"NewNameNoSync", false, false, false, "linkat(out.amb)"},
    {"ReplacedNoSync", false, true, false,
     "linkat(out.amb) = -1 EEXIST (File exists) linkat(temp) rename(temp>out.amb)"},
    {"FatReplacedNoSync", true, true, false, "rename(temp>out.amb)"},
};

class Traced : public ::testing::TestWithParam<Case> {};

TEST_P(Traced, SyncsTheDataBeforeTheNameAndTheFolderAfter) {
    const Case& c = GetParam();
    TempDir dir;
    for (std::size_t i = 0; i < kInputs.size(); ++i)
        WriteMonoWave(dir / kInputs[i], Signal(48000, static_cast<std::uint32_t>(i + 1)));
    std::optional<FatCard> card;
    fs::path folder = fs::canonical(dir.path());
    if (c.fat) {
        card.emplace(folder / "card");
        if (!card->Mounted()) GTEST_SKIP() << kNoFuse;
        folder /= "card";
    }
    if (c.previous) WriteFile(folder / "out.amb", kPrevious);

    std::vector<std::string> args = {"join"};
    if (!c.sync) args.emplace_back("--no-sync");
    for (const std::string& name : kInputs) args.push_back((dir / name).string());
    args.insert(args.end(), {"-o", "out.amb"});
    const fs::path log = dir / "trace";
    std::vector<std::string> traced = {
        "strace", "-f",        "-y", "-e", "trace=fdatasync,fsync,rename,renameat,renameat2,linkat",
        "-o",     log.string()};
    for (const std::string& word : CommandLine(AMBIMUX_BINARY, args)) traced.push_back(word);
    const Ran ran = RunProgram(traced, {.cwd = folder});

    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(Story(ReadTrace(log), folder), c.story);
    // The output is the join's, and nothing is left beside it.
    const Bytes out = ReadFile(folder / "out.amb");
    EXPECT_EQ(out.size(), 80u + 4 * 2 * 48000);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.') left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Sync, Traced, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

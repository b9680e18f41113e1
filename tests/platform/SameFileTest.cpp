// Two names of one file are found to be one file, however the second name reaches it; two
// files alike to the byte are not.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/SameFile.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;

struct Names {
    const char* label;
    // Makes a second name in `dir` for dir/a.wav, or something else, and returns it.
    std::string (*second)(const fs::path& dir);
    // What SameFile must answer for dir/a.wav and the second name, in either order.
    bool same;
};

const Names kCases[] = {
    {"Itself", [](const fs::path& d) { return (d / "a.wav").string(); }, true},
    {"ThroughDotAndDotDot",
     [](const fs::path& d) { return (d / "." / "sub" / ".." / "a.wav").string(); }, true},
    {"SymbolicLink",
     [](const fs::path& d) {
         // A relative link target is resolved from the link's own folder, so the bare name reaches
         // a.wav whatever the working directory.
         fs::create_symlink("a.wav", d / "link.wav");
         return (d / "link.wav").string();
     },
     true},
    {"LinkToALink",
     [](const fs::path& d) {
         fs::create_symlink("a.wav", d / "one.wav");
         // Two links must be followed here: two.wav leads to one.wav, and that to a.wav.
         fs::create_symlink(d / "one.wav", d / "two.wav");
         return (d / "two.wav").string();
     },
     true},
    {"HardLink",
     [](const fs::path& d) {
         fs::create_hard_link(d / "a.wav", d / "hard.wav");
         return (d / "hard.wav").string();
     },
     true},
    {"ACopy",
     [](const fs::path& d) {
         // The same four bytes in a file of its own, so a comparison by content would wrongly
         // match.
         fs::copy_file(d / "a.wav", d / "copy.wav");
         return (d / "copy.wav").string();
     },
     false},
    {"Missing", [](const fs::path& d) { return (d / "none.wav").string(); }, false},
    {"DanglingLink",
     [](const fs::path& d) {
         // Creating a link does not need its target to exist; this one leads nowhere.
         fs::create_symlink("none.wav", d / "dangling.wav");
         return (d / "dangling.wav").string();
     },
     false},
};

TEST(SameFile, KnowsAFileByWhatItIsNotByItsName) {
    for (const Names& c : kCases) {
        const TempDir dir;
        // The path through "sub/.." resolves only if sub exists.
        fs::create_directory(dir / "sub");
        WriteFile(dir / "a.wav", {'R', 'I', 'F', 'F'});
        // Called only after a.wav is written, since the hard link and the copy need it there.
        const std::string second = c.second(dir.path());
        const std::string first = (dir / "a.wav").string();
        EXPECT_EQ(platform::SameFile(first, second), c.same) << c.label;
        EXPECT_EQ(platform::SameFile(second, first), c.same) << c.label;
    }
}

TEST(SameFile, NothingIsNotTheSameAsNothing) {
    const TempDir dir;
    const std::string none = (dir / "none.wav").string();
    // The two strings are equal, so comparing names alone would say true.
    EXPECT_FALSE(platform::SameFile(none, none));
    EXPECT_FALSE(platform::IdentityOf(none));
}

}  // namespace

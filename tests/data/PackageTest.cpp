// The Debian package as dpkg installed it into a folder tree of its own: everything a
// desktop needs is in place, and the programs run from there, knowing nothing of the
// build folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

namespace fs = std::filesystem;
using testwave::TempDir;

// Checks the installed tree from outside, by running programs and comparing their output, exit
// status and files. RunTool starts a program as it is named, and Installed goes through it for a
// command under kRoot/usr/bin. The first tests question the tree with packaging and ELF tools; the
// last two run the installed command itself, the joining one in a temporary folder.
const fs::path kRoot = AMBIMUX_PACKAGE_ROOT;

using testwave::Ran;

Ran RunTool(const fs::path& program, const std::vector<std::string>& args,
            const fs::path& cwd = {}) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    testwave::RunOptions options;
    options.cwd = cwd;
    return testwave::RunProgram(argv, options);
}

Ran Installed(const std::string& program, const std::vector<std::string>& args,
              const fs::path& cwd = {}) {
    return RunTool(kRoot / "usr/bin" / program, args, cwd);
}

TEST(Package, DpkgHasItInstalledWithEverythingADesktopLooksFor) {
    // With --admindir the answer comes from the tree's own package database; without it dpkg-query
    // would report on the machine running the test.
    const Ran status = RunTool("dpkg-query", {"--admindir=" + (kRoot / "var/lib/dpkg").string(),
                                              "-W", "-f=${Status}", "ambimux"});
    // Wanted action, error flag and state. Comparing all three turns away a removed package whose
    // configuration is left: "deinstall ok config-files".
    EXPECT_EQ(status.out, "install ok installed") << status.err;

    const std::string id = AMBIMUX_APP_ID;
    for (const std::string& file : std::vector<std::string>{
             "usr/bin/ambimux", "usr/bin/ambimux-gui", "usr/share/applications/" + id + ".desktop",
             "usr/share/icons/hicolor/scalable/apps/" + id + ".svg",
             "usr/share/metainfo/" + id + ".metainfo.xml", "usr/share/man/man1/ambimux.1.gz",
             "usr/share/man/man1/ambimux-gui.1.gz", "usr/share/bash-completion/completions/ambimux",
             "usr/share/doc/ambimux/copyright", "usr/share/doc/ambimux/changelog.gz"})
        EXPECT_TRUE(fs::is_regular_file(kRoot / file)) << file;
}

TEST(Package, DependsOnTheLibrariesItLinksAndThisSystemHasThem) {
    const Ran depends = RunTool("dpkg-deb", {"-f", AMBIMUX_DEB, "Depends"});
    ASSERT_EQ(depends.status, 0) << depends.err;
    // A substring search, so versions after a name do no harm, and a name with a suffix, such as
    // libqt6core6t64, still counts as libqt6core6.
    for (const char* library : {"libc6", "libstdc++6", "libqt6core6", "libqt6widgets6"})
        EXPECT_NE(depends.out.find(library), std::string::npos) << library << " in " << depends.out;
    // Checks a dependency list against the packages installed here, versions included, and
    // nothing else (-I: not the set a Debian build assumes).
    const Ran check = RunTool("dpkg-checkbuilddeps", {"-I", "-d", depends.out, "/dev/null"});
    EXPECT_EQ(check.status, 0) << check.err;
}

TEST(Package, ProgramsLookForNothingInTheBuildFolder) {
    for (const char* program : {"ambimux", "ambimux-gui"}) {
        const Ran dynamic = RunTool("readelf", {"-d", (kRoot / "usr/bin" / program).string()});
        ASSERT_EQ(dynamic.status, 0) << dynamic.err;
        // Shows that readelf did print a dynamic section, so that finding no search path in it
        // below means something.
        EXPECT_NE(dynamic.out.find("(NEEDED)"), std::string::npos) << program;
        // Matches the tail of both (RPATH) and (RUNPATH), the two tags that give the loader extra
        // folders to search.
        EXPECT_EQ(dynamic.out.find("PATH)"), std::string::npos) << program << ":\n" << dynamic.out;
        const testwave::Bytes bytes = testwave::ReadFile(kRoot / "usr/bin" / program);
        const std::string build = AMBIMUX_BUILD_DIR;
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), build.begin(), build.end()), bytes.end())
            << program << " names " << build;
    }
}

TEST(Package, InstalledCommandTellsItsVersion) {
    const Ran version = Installed("ambimux", {"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "ambimux " AMBIMUX_VERSION "\n");
}

TEST(Package, InstalledCommandJoinsAsTheBuiltOneDoes) {
    const TempDir dir;
    const std::vector<std::string> inputs{"w.wav", "x.wav", "y.wav", "z.wav"};
    for (std::uint32_t c = 0; c < 4; ++c)
        testwave::WriteMonoWave(dir / inputs[c], testwave::Signal(4800, c + 1));

    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"--quad"}}) {
        const auto join = [&](const std::string& output) {
            std::vector<std::string> args{"join", "-q", "-o", output};
            args.insert(args.end(), inputs.begin(), inputs.end());
            args.insert(args.end(), mode.begin(), mode.end());
            return args;
        };
        const Ran installed = Installed("ambimux", join("installed.amb"), dir.path());
        ASSERT_EQ(installed.status, 0) << installed.err;
        // In the second round both names already hold the first round's files, so a failed run
        // must stop the test before old output is compared.
        ASSERT_EQ(RunTool(AMBIMUX_BINARY, join("built.amb"), dir.path()).status, 0);

        const testwave::Bytes output = testwave::ReadFile(dir / "installed.amb");
        // 4800 frames of 4 channels at 2 bytes make 38400 bytes, and a header comes on top.
        // Without this, two equally empty files would pass.
        EXPECT_GT(output.size(), 4800u * 4u * 2u);
        EXPECT_EQ(output, testwave::ReadFile(dir / "built.amb"));
    }
}

}  // namespace

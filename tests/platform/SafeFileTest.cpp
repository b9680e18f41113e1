#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/SafeFile.h"
#include "support/ByName.h"
#include "support/WaveBuilder.h"

using namespace testwave;
using platform::SafeFile;

namespace {

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w', ' ', 'f', 'i', 'l', 'e'};

void PutBytes(const SafeFile& file, const Bytes& bytes) {
    ASSERT_EQ(pwrite(file.Descriptor(), bytes.data(), bytes.size(), 0),
              static_cast<ssize_t>(bytes.size()));
}

std::size_t Entries(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

}  // namespace

// Until it is committed a new file has no name of its own, and the file at its name (if
// any) stays as it was; committed it is there whole, abandoned it leaves nothing behind.
// With an old file there the commit goes through a temporary name; without, straight to
// the name: both leave the folder holding the one file.
TEST(SafeFile, TakesItsNameOnlyAtCommit) {
    for (const bool oldThere : {false, true}) {
        for (const bool commit : {false, true}) {
            SCOPED_TRACE(std::string(oldThere ? "over a file, " : "new, ") +
                         (commit ? "committed" : "abandoned"));
            TempDir dir;
            const auto name = dir / "out";
            if (oldThere) WriteFile(name, kOld);
            auto file = SafeFile::Create(name.c_str(), true);
            ASSERT_NE(file, nullptr);
            PutBytes(*file, kNew);
            EXPECT_EQ(Entries(dir.path()), oldThere ? 1u : 0u);
            if (oldThere) {
                EXPECT_EQ(ReadFile(name), kOld);
            }
            if (commit) {
                EXPECT_EQ(file->Commit(static_cast<std::int64_t>(kNew.size())),
                          SafeFile::Placed::Durable);
            }
            file.reset();
            if (commit || oldThere) {
                EXPECT_EQ(ReadFile(name), commit ? kNew : kOld);
                EXPECT_EQ(Entries(dir.path()), 1u);
            } else {
                EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
            }
        }
    }
}

// The new file keeps the old one's permissions exactly, whatever the process's umask; a
// file new at its name gets what the umask leaves of read and write for all.
TEST(SafeFile, CarriesThePermissionsOver) {
    const mode_t umaskWas = umask(022);
    for (const mode_t old : {mode_t{0600}, mode_t{0640}, mode_t{0751}, mode_t{0666}}) {
        SCOPED_TRACE(old);
        TempDir dir;
        const auto name = dir / "out";
        WriteFile(name, kOld);
        ASSERT_EQ(chmod(name.c_str(), old), 0);
        auto file = SafeFile::Create(name.c_str(), false);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->Commit(0), SafeFile::Placed::Durable);
        EXPECT_EQ(std::filesystem::status(name).permissions(),
                  static_cast<std::filesystem::perms>(old));
    }
    TempDir dir;
    auto file = SafeFile::Create((dir / "new").c_str(), false);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Commit(0), SafeFile::Placed::Durable);
    EXPECT_EQ(std::filesystem::status(dir / "new").permissions(),
              static_cast<std::filesystem::perms>(0644));
    umask(umaskWas);
}

// A symbolic link at the name leads to the file it names: that file is replaced and the
// link stays a link.
TEST(SafeFile, ReplacesTheFileALinkNames) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    WriteFile(dir / "real" / "take.amb", kOld);
    std::filesystem::create_symlink("real/take.amb", dir / "link.amb");
    auto file = SafeFile::Create((dir / "link.amb").c_str(), true);
    ASSERT_NE(file, nullptr);
    PutBytes(*file, kNew);
    ASSERT_EQ(file->Commit(static_cast<std::int64_t>(kNew.size())), SafeFile::Placed::Durable);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.amb"));
    EXPECT_EQ(ReadFile(dir / "real" / "take.amb"), kNew);
    EXPECT_EQ(Entries(dir / "real"), 1u);
}

// Blocks reserved ahead of the writes, far past what was written, are all given back at
// the commit: the file holds its own bytes and no more.
TEST(SafeFile, GivesBackWhatItReservedPastTheEnd) {
    TempDir dir;
    const auto name = dir / "out";
    auto file = SafeFile::Create(name.c_str(), false);
    ASSERT_NE(file, nullptr);
    PutBytes(*file, kNew);
    file->Reserve(static_cast<std::int64_t>(kNew.size()));
    struct stat reserved {};
    ASSERT_EQ(fstat(file->Descriptor(), &reserved), 0);
    // Where the file system reserves nothing there is nothing to give back.
    if (reserved.st_blocks * 512 < (1 << 20)) GTEST_SKIP() << "no blocks reserved here";
    ASSERT_EQ(file->Commit(static_cast<std::int64_t>(kNew.size())), SafeFile::Placed::Durable);
    struct stat done {};
    ASSERT_EQ(stat(name.c_str(), &done), 0);
    EXPECT_EQ(done.st_size, static_cast<off_t>(kNew.size()));
    EXPECT_LT(done.st_blocks * 512, 1 << 16);
}

// A descriptor's name (/dev/fd/N, /proc/self/fd/N) leads to the file it holds open while
// that file has a name; once it is deleted, the link's text is "NAME (deleted)", which
// names no file of its own and must not become one.
TEST(SafeFile, ThroughADescriptorsNameNeedsAFileWithAName) {
    for (const std::string via : {"/dev/fd/", "/proc/self/fd/"}) {
        SCOPED_TRACE(via);
        TempDir dir;
        const auto name = dir / "held.amb";
        WriteFile(name, kOld);
        const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string path = via + std::to_string(fd);

        auto file = SafeFile::Create(path.c_str(), true);
        ASSERT_NE(file, nullptr);
        PutBytes(*file, kNew);
        ASSERT_EQ(file->Commit(static_cast<std::int64_t>(kNew.size())), SafeFile::Placed::Durable);
        file.reset();
        EXPECT_EQ(ReadFile(name), kNew);

        std::filesystem::remove(name);
        errno = 0;
        file = SafeFile::Create(path.c_str(), true);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(file, nullptr);
        file.reset();
        close(fd);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

struct Refusal {
    const char* name;
    std::string (*path)(const TempDir&);
    int reason;
};

class SafeFileRefuses : public testing::TestWithParam<Refusal> {};

// What cannot be replaced by a file is refused before anything is made, with the system's
// reason, and the folder is left as it was.
TEST_P(SafeFileRefuses, WithTheSystemsReason) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    errno = 0;
    EXPECT_EQ(SafeFile::Create(GetParam().path(dir).c_str(), true), nullptr);
    EXPECT_EQ(errno, GetParam().reason);
    EXPECT_EQ(Entries(dir.path()), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SafeFileRefuses,
    testing::Values(
        Refusal{"InMissingDirectory",
                [](const TempDir& d) { return (d / "none" / "out").string(); }, ENOENT},
        Refusal{"OverDirectory", [](const TempDir& d) { return (d / "sub").string(); }, EISDIR},
        Refusal{"NameEndingInASlash", [](const TempDir& d) { return (d / "new").string() + "/"; },
                EISDIR},
        Refusal{"OverFifo", [](const TempDir& d) { return (d / "fifo").string(); }, EINVAL}),
    ByName());

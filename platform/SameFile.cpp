/*
 * Answers questions about names by asking the file system: stat gives the identity two names are
 * compared by, and a briefly created probe file shows how a folder treats case.
 */
#include "platform/SameFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

namespace platform {

std::optional<FileIdentity> IdentityOf(const std::string& name) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool SameFile(const std::string& a, const std::string& b) {
    const auto first = IdentityOf(a);
    // Two empty optionals compare equal, so without testing `first` two missing names would pass
    // as one file.
    return first && first == IdentityOf(b);
}

bool FoldsCase(const std::string& folder) {
    std::mt19937_64 random{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, ".case-%016llx.tmp",
                  static_cast<unsigned long long>(random()));
    const std::string small = folder + "/" + name;
    std::string capitals = name;
    std::transform(capitals.begin(), capitals.end(), capitals.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The folder goes in front only now, so that its own letters keep their case.
    capitals.insert(0, folder + "/");
    // O_EXCL fails on an existing name, so the unlink below removes only a file made here.
    const int fd = open(small.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    // By name only: a file system through FUSE may give one file a number per name.
    struct stat st {};
    const bool folds = stat(capitals.c_str(), &st) == 0;
    close(fd);
    unlink(small.c_str());
    return folds;
}

}  // namespace platform

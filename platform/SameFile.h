#pragma once

// Whether two names lead to one file. A file is known by its device and inode, not by the
// name it was reached through: a symbolic link, a hard link, a relative path, `..` and
// `.` all reach the same file, and writing or reading it under one name is doing so under
// every other.

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file `name` leads to, symbolic links followed; none when nothing is there, or the
// system will not say (a folder on the way that cannot be searched).
std::optional<FileIdentity> IdentityOf(const std::string& name);

// True when both names lead to one file that exists.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace platform

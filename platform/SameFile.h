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

// Whether names in `folder` that differ only in the case of their letters lead to one
// file, as on the FAT and exFAT cards recorders write. Asked of the folder itself: a file
// made there for a moment under a new name in small letters is looked for under the same
// name in capitals. A folder that will not be asked (it cannot be written) is taken to fold
// case, the reading that loses nothing.
bool FoldsCase(const std::string& folder);

}  // namespace platform

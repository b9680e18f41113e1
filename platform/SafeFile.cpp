#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

// Offsets past 2 GiB must survive the trip into the system calls.
static_assert(sizeof(off_t) == 8);

namespace {

// How far ahead of the writes a created file's blocks are reserved, and the steps a synced
// file's data is sent to the disk in as it is written. Steps of 1 MiB already gain most
// of reserving; 8 MiB gains all, and leaves little to give back at the end.
constexpr off_t kStep = off_t{8} << 20;
// The kernel's own limit on symbolic links followed while resolving one name.
constexpr int kMaxLinkHops = 40;
// The longest single name the file systems we run on accept.
constexpr std::size_t kMaxNameLength = 255;

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Kept in plain values: a thread-local with a destructor registers it on first use, which
// takes memory, and where there is none glibc ends the whole process on the spot.
struct HeldRefusal {
    platform::Refusal::Reason reason;
    bool replacing;
    char folder[PATH_MAX];
};
thread_local HeldRefusal lastRefusal;

void Refuse(platform::Refusal::Reason reason) {
    const int error = errno;
    lastRefusal.reason = reason;
    errno = error;
}

// No regular file at the name: what stands there instead, where a user can tell.
platform::Refusal::Reason KindOf(mode_t mode) {
    using Reason = platform::Refusal::Reason;
    if (S_ISCHR(mode)) return Reason::CharacterDevice;
    if (S_ISBLK(mode)) return Reason::BlockDevice;
    if (S_ISSOCK(mode)) return Reason::Socket;
    if (S_ISFIFO(mode)) return Reason::Fifo;
    return Reason::None;
}

// An EACCES on the way says which folder would not take the new file: the folder the name
// is in, where its links lead.
void RefuseFolder(const std::string& path) {
    const int error = errno;
    struct stat st {};
    const bool replacing = stat(path.c_str(), &st) == 0;
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    const std::string folder =
        ec ? std::filesystem::path(path).parent_path().string() : real.parent_path().string();
    if (error == EACCES && access(folder.c_str(), W_OK | X_OK) != 0) {
        lastRefusal.reason = platform::Refusal::Reason::FolderNotWritable;
        lastRefusal.replacing = replacing;
        std::snprintf(lastRefusal.folder, sizeof lastRefusal.folder, "%s", folder.c_str());
    }
    errno = error;
}

std::string BaseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name through which a file without one can be linked into a directory.
std::string SelfPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Sticky and world-writable, as /tmp is: anyone may make names there, and remove only
// their own.
bool IsShared(const struct stat& dir) {
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (dir.st_mode & shared) == shared;
}

// The kernel's rule for sticky, world-writable folders such as /tmp (fs.protected_symlinks):
// a link there is followed only by its owner or for the folder's owner. Without it, anyone
// could plant a link at the name another user (root) is about to write and aim it at a
// file of theirs.
bool MayFollow(const std::string& link, const struct stat& linkStat) {
    if (linkStat.st_uid == geteuid()) return true;
    struct stat dir {};
    if (stat(DirectoryOf(link).c_str(), &dir) != 0) return false;
    return !IsShared(dir) || dir.st_uid == linkStat.st_uid;
}

// Replacing a symbolic link would cut it off from what it named; the user meant the file.
// A link refused by the rule above fails with EPERM.
bool FollowLinks(std::string& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (!MayFollow(path, st)) {
            errno = EPERM;
            Refuse(platform::Refusal::Reason::SharedLink);
            return false;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), target, sizeof target);
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) == sizeof target) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string next(target, static_cast<std::size_t>(n));
        if (next.empty() || next.front() != '/') next.insert(0, DirectoryOf(path) + '/');
        path = std::move(next);
    }
    errno = ELOOP;
    return false;
}

// The name of the file `path` leads to, through its symbolic links. The text of a link
// under /proc (/dev/fd/N) is a description, not always a path: a deleted file's ends in
// " (deleted)". So the file the name leads to must be the one the text names; a file
// without a name (deleted) or out of reach by it fails with ENOENT.
bool ResolveLinks(const std::string& path, std::string& resolved) {
    resolved = path;
    if (!FollowLinks(resolved)) return false;
    struct stat named {};
    // Nothing there yet, or a link to nothing: the file is made where the links lead.
    if (stat(path.c_str(), &named) != 0) return true;
    // What is no file is refused as what it is, whatever a link's text says.
    if (!S_ISREG(named.st_mode)) {
        resolved = path;
        return true;
    }
    struct stat found {};
    if (named.st_nlink > 0 && stat(resolved.c_str(), &found) == 0 && found.st_dev == named.st_dev &&
        found.st_ino == named.st_ino)
        return true;
    errno = ENOENT;
    if (named.st_nlink == 0) Refuse(platform::Refusal::Reason::Deleted);
    return false;
}

// A name beside the target that says what it is, for the moments a file needs one. The
// target's own name is shortened as far as needed for the whole to stay a legal name: a
// target near the length limit must not fail only because its temporary name is longer.
std::string TemporaryName(const std::string& target) {
    // One generator a thread: jobs running at once create their files at once.
    thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[22];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    const std::string base = BaseOf(target).substr(0, kMaxNameLength - 1 - std::strlen(suffix));
    return DirectoryOf(target) + "/." + base + suffix;
}

// What a file system that keeps no owners or permissions (FAT through FUSE) answers to a
// change of them: every file there has the same, the old one included.
bool CannotKeepAttributes(int error) {
    return error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

// The new file takes the old one's place: its owner and group where this process may give
// them (root may; anyone may pick a group of their own), and its permissions, except that
// set-user-ID and set-group-ID go only to a file of the same owner and group, or they
// would lend that owner's rights to the one who wrote the file.
bool TakeOverAttributes(int fd, const struct stat& old) {
    struct stat now {};
    if (fstat(fd, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && !CannotKeepAttributes(errno))
            return false;
        if (fstat(fd, &now) != 0) return false;
    }
    mode_t mode = old.st_mode & 07777;
    if (now.st_uid != old.st_uid) mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
    if (now.st_gid != old.st_gid) mode &= static_cast<mode_t>(~S_ISGID);
    return fchmod(fd, mode) == 0 || CannotKeepAttributes(errno);
}

}  // namespace

namespace platform {

Refusal::Reason SharedFolderProblem(const std::string& folder) {
    // Each folder on the way, from the first, as the kernel walks it: a link among them is
    // followed only as FollowLinks follows the output's own.
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        std::string prefix = folder.substr(0, end);
        if (!FollowLinks(prefix))
            return errno == EPERM ? Refusal::Reason::SharedLink : Refusal::Reason::None;
        if (end == std::string::npos) break;
    }
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(folder, ec);
    struct stat dir {};
    struct stat parent {};
    if (ec || stat(real.c_str(), &dir) != 0 || stat(real.parent_path().c_str(), &parent) != 0)
        return Refusal::Reason::None;
    const bool others = dir.st_uid != geteuid() && dir.st_uid != 0;
    return IsShared(parent) && others ? Refusal::Reason::SharedFolder : Refusal::Reason::None;
}

Refusal SafeFile::LastRefusal() {
    if (lastRefusal.reason != Refusal::Reason::FolderNotWritable)
        return {lastRefusal.reason, {}, false};
    return {lastRefusal.reason, lastRefusal.folder, lastRefusal.replacing};
}

std::unique_ptr<SafeFile> SafeFile::Create(const char* path, bool sync) {
    lastRefusal.reason = Refusal::Reason::None;
    std::unique_ptr<SafeFile> file = Open(path, sync);
    if (!file && lastRefusal.reason == Refusal::Reason::None) RefuseFolder(path);
    return file;
}

std::unique_ptr<SafeFile> SafeFile::Open(const char* path, bool sync) {
    std::unique_ptr<SafeFile> file(new SafeFile);
    file->sync = sync;
    if (!ResolveLinks(path, file->target)) return nullptr;
    if (file->target.empty() || file->target.back() == '/') {
        errno = EISDIR;
        return nullptr;
    }
    struct stat old {};
    const bool replacing = stat(file->target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        Refuse(KindOf(old.st_mode));
        return nullptr;
    }
    if (!replacing && errno != ENOENT) return nullptr;
    // Writing over a file is refused where emptying it would have been: replacing it by
    // name must not get round its protection.
    if (replacing && access(file->target.c_str(), W_OK) != 0) return nullptr;

    if (!file->CreateBeside(replacing ? old.st_mode & 0777 : 0666)) return nullptr;
    if (replacing && !TakeOverAttributes(file->fd, old)) return nullptr;
    return file;
}

SafeFile::~SafeFile() { Discard(); }

void SafeFile::Discard() {
    const int reason = errno;
    if (fd >= 0) close(fd);
    fd = -1;
    if (!tempPath.empty()) unlink(tempPath.c_str());
    tempPath.clear();
    errno = reason;
}

// A file with no name yet in the target's directory, or where the file system cannot
// hold one (FAT, exFAT, FUSE, network mounts) a file under a name that says it is
// temporary, to be removed on every path but success. `mode` is for the moments before
// its permissions are set, so that it is never more open than the file it replaces.
bool SafeFile::CreateBeside(mode_t mode) {
    fd = open(DirectoryOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    // A file without a name can only be given one through /proc; without it, Commit could
    // not put the finished file in place, so it gets a name from the start.
    if (fd >= 0 && access(SelfPath(fd).c_str(), F_OK) != 0) {
        close(fd);
        fd = -1;
        errno = EOPNOTSUPP;
    }
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        do {
            tempPath = TemporaryName(target);
            fd = open(tempPath.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EEXIST);
        if (fd < 0) tempPath.clear();
    }
    return fd >= 0;
}

// Without a reservation ext4 allocates a new file's blocks page by page as the data comes
// (delayed allocation), a large part of writing a new file (bench/README.md, "Writing the
// output").
// Where it fails (a disk nearly full, a file system without fallocate) it is not tried
// again. One that failed for space may still have taken part of what it asked for (ext4
// keeps what it found): that counts as reserved too, to be given back. One the file system
// does not offer took nothing, and there (FAT through FUSE) a truncation may be refused.
bool SafeFile::Reserve(std::int64_t end) {
    while (reserving && reserved < end) {
        reserving = fallocate(fd, FALLOC_FL_KEEP_SIZE, reserved, kStep) == 0;
        if (reserving || errno == ENOSPC || errno == EDQUOT) reserved += kStep;
    }
    return reserving;
}

// A file synced only once complete has all of it written to the disk after the last
// write, while nothing goes out during the writes, which costs about as long again as the
// writes (bench/README.md, "Writing the output"). Each step of the data sent on its way
// as soon as it is written leaves the final sync the last step and the metadata; where
// the file system refuses (it need not offer this), the final sync does it all, as before.
void SafeFile::Written(std::int64_t end) {
    while (sync && sending && end - sent >= kStep) {
        sending = sync_file_range(fd, sent, kStep, SYNC_FILE_RANGE_WRITE) == 0;
        sent += kStep;
    }
}

// What was reserved past the file's end goes back; a truncation to the file's own
// length frees it and changes nothing else.
bool SafeFile::GiveBackReserve(std::int64_t size) const {
    return reserved <= size || ftruncate(fd, static_cast<off_t>(size)) == 0;
}

// A name that moved before the data reached the disk could, after a power cut, stand for
// an empty or partial file where the old one was.
bool SafeFile::SyncData() const { return !sync || fdatasync(fd) == 0; }

// A file without a name linked in beside the target under a temporary one.
bool SafeFile::LinkBeside() {
    const std::string self = SelfPath(fd);
    for (;;) {
        tempPath = TemporaryName(target);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempPath.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST) {
            tempPath.clear();
            return false;
        }
    }
}

// Before a set takes its names: a file that will replace another gets a name beside it
// now, so that taking its own is a single rename.
bool SafeFile::NameBeside() {
    struct stat st {};
    return !tempPath.empty() || lstat(target.c_str(), &st) != 0 || LinkBeside();
}

// Gives the finished file its name: straight at the target when nothing is there,
// otherwise under a temporary name first, so that rename swaps it in whole.
bool SafeFile::Link() {
    if (tempPath.empty()) {
        if (linkat(AT_FDCWD, SelfPath(fd).c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) ==
            0)
            return true;
        if (errno != EEXIST || !LinkBeside()) return false;
    }
    return rename(tempPath.c_str(), target.c_str()) == 0;
}

// Until the folder is on the disk, so is not the new name. A file system that cannot
// sync a folder (EINVAL, EOPNOTSUPP on some FUSE and network mounts) makes nothing more
// durable than this. A folder that may be written but not read (a drop box) cannot be
// opened to be synced: then the whole file system is.
bool SafeFile::SyncFolder() const {
    if (!sync) return true;
    const int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno == EACCES && syncfs(fd) == 0;
    const bool synced = fsync(dir) == 0 || errno == EINVAL || errno == EOPNOTSUPP;
    const int reason = errno;
    close(dir);
    errno = reason;
    return synced;
}

bool SafeFile::Complete(std::int64_t size) {
    complete = GiveBackReserve(size) && SyncData();
    return complete;
}

SafeFile::Placed SafeFile::Commit(std::int64_t size) {
    if ((!complete && !Complete(size)) || !Link()) {
        // Thrown away now, so that no later call can still put it in place.
        Discard();
        return Placed::Failed;
    }
    tempPath.clear();
    return SyncFolder() ? Placed::Durable : Placed::NotDurable;
}

// The set is mixed from the first name taken to the last: nothing that waits on the disk
// (a sync of the data, or of a folder) comes between them.
SafeFile::SetPlaced SafeFile::CommitSet(std::span<SafeFile* const> files) {
    SetPlaced set{0, files.size(), true};
    for (std::size_t k = 0; k < files.size() && set.failed == files.size(); ++k) {
        if (!files[k]->complete) errno = EINVAL;
        if (!files[k]->complete || !files[k]->NameBeside()) set.failed = k;
    }
    if (set.failed == files.size())
        while (set.placed < files.size() && files[set.placed]->Link()) ++set.placed;
    if (set.placed < files.size() && set.failed == files.size()) set.failed = set.placed;
    int reason = errno;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (k >= set.placed) {
            files[k]->Discard();
            continue;
        }
        files[k]->tempPath.clear();
        if (files[k]->SyncFolder()) continue;
        if (set.failed == files.size()) reason = errno;
        set.durable = false;
    }
    errno = reason;
    return set;
}

}  // namespace platform

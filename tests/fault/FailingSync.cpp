// A FUSE file system over a folder that does everything that folder does, except syncing:
// `failing-sync data BACKING MOUNT` fails every fsync and fdatasync of a file with EIO, as
// a disk that loses a write does; `failing-sync folder BACKING MOUNT` fails every fsync of
// a folder. `held-data` and `held-folder` fail none, but hold each such sync as a slow disk
// would, for as long as the file BACKING.held that they make stands, so that a test can
// act while the program under test waits on the disk. What the program under test sees is
// the kernel's real answer to its real call.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string backing;
bool failData = false;
bool failFolder = false;
bool holdData = false;
bool holdFolder = false;

// Until the test removes the mark (or a test that forgot it has long given up).
void Hold() {
    const std::string mark = backing + ".held";
    const int fd = open(mark.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) close(fd);
    for (int waited = 0; waited < 2000 && access(mark.c_str(), F_OK) == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::string Real(const char* path) { return backing + path; }
int Result(int r) { return r < 0 ? -errno : r; }

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    return Result(lstat(Real(path).c_str(), st));
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    DIR* dir = opendir(Real(path).c_str());
    if (dir == nullptr) return -errno;
    while (const dirent* e = readdir(dir)) fill(buf, e->d_name, nullptr, 0, fuse_fill_dir_flags{});
    closedir(dir);
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    const int fd = open(Real(path).c_str(), fi->flags);
    if (fd < 0) return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    const int fd = open(Real(path).c_str(), fi->flags | O_CREAT, mode);
    if (fd < 0) return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int Fd(const fuse_file_info* fi) { return static_cast<int>(fi->fh); }

int Read(const char*, char* buf, size_t size, off_t at, fuse_file_info* fi) {
    return Result(static_cast<int>(pread(Fd(fi), buf, size, at)));
}

int Write(const char*, const char* buf, size_t size, off_t at, fuse_file_info* fi) {
    return Result(static_cast<int>(pwrite(Fd(fi), buf, size, at)));
}

int Release(const char*, fuse_file_info* fi) { return Result(close(Fd(fi))); }

int Sync(const char*, int dataOnly, fuse_file_info* fi) {
    if (failData) return -EIO;
    if (holdData) Hold();
    return Result(dataOnly != 0 ? fdatasync(Fd(fi)) : fsync(Fd(fi)));
}

int SyncFolder(const char* path, int, fuse_file_info*) {
    if (failFolder) return -EIO;
    if (holdFolder) Hold();
    const int fd = open(Real(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return -errno;
    const int r = Result(fsync(fd));
    close(fd);
    return r;
}

int Unlink(const char* path) { return Result(unlink(Real(path).c_str())); }

int Rename(const char* from, const char* to, unsigned int flags) {
    if (flags != 0) return -EINVAL;
    return Result(rename(Real(from).c_str(), Real(to).c_str()));
}

int Link(const char* from, const char* to) {
    return Result(link(Real(from).c_str(), Real(to).c_str()));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    return Result(fi != nullptr ? ftruncate(Fd(fi), size) : truncate(Real(path).c_str(), size));
}

int Chmod(const char* path, mode_t mode, fuse_file_info*) {
    return Result(chmod(Real(path).c_str(), mode));
}

int Chown(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
    return Result(lchown(Real(path).c_str(), uid, gid));
}

int StatFs(const char* path, struct statvfs* st) { return Result(statvfs(Real(path).c_str(), st)); }

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[1] : "";
    failData = mode == "data";
    failFolder = mode == "folder";
    holdData = mode == "held-data";
    holdFolder = mode == "held-folder";
    if (!failData && !failFolder && !holdData && !holdFolder) {
        std::fprintf(stderr,
                     "usage: failing-sync data|folder|held-data|held-folder BACKING MOUNT\n");
        return 2;
    }
    backing = argv[2];

    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.release = Release;
    ops.fsync = Sync;
    ops.fsyncdir = SyncFolder;
    ops.unlink = Unlink;
    ops.rename = Rename;
    ops.link = Link;
    ops.truncate = Truncate;
    ops.chmod = Chmod;
    ops.chown = Chown;
    ops.statfs = StatFs;
    // Single-threaded, in the background once mounted: the caller may use it as soon as
    // this process has returned.
    char* args[] = {argv[0], argv[3], const_cast<char*>("-s")};
    return fuse_main(3, args, &ops, nullptr);
}

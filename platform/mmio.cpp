#include "platform/mmio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "platform/LittleEndian.h"

// Offsets past 2 GiB must survive the trip into the system calls.
static_assert(sizeof(off_t) == 8);

namespace {

// Both buffers want to stay in cache: reading with every input open at once, and writing
// because every byte passes through the buffer twice, copied in and then by the kernel
// out again. Measured on 1.4 GB outputs, 256 KiB wrote about a third faster than 1 MiB.
constexpr std::size_t kReadBufferSize = std::size_t{64} * 1024;
constexpr std::size_t kWriteBufferSize = std::size_t{256} * 1024;
// The kernel's copy between a buffer and the page cache is markedly slower when the
// buffer's offset into its page differs from the file offset's by a few bytes, as a
// malloc'ed block's (16 bytes in) does from the buffer-sized steps the file is written in.
constexpr std::size_t kPageSize = 4096;
// How far ahead of the writes a created file's blocks are reserved. Steps of 1 MiB
// already gain most; 8 MiB gains all, and leaves little to give back at the end.
constexpr off_t kReserveStep = off_t{8} << 20;
// The kernel's own limit on symbolic links followed while resolving one name.
constexpr int kMaxLinkHops = 40;
// The longest single name the file systems we run on accept.
constexpr std::size_t kMaxNameLength = 255;

bool PreadAll(int fd, char* out, std::size_t count, std::int64_t offset, std::size_t& got) {
    got = 0;
    while (got < count) {
        const ssize_t n =
            pread(fd, out + got, count - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool PwriteAll(int fd, const char* data, std::size_t count, std::int64_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd, data + done, count - done,
                                 static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A device that takes nothing would otherwise be asked forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

struct PageAlignedDelete {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kPageSize}); }
};
using Buffer = std::unique_ptr<char[], PageAlignedDelete>;

Buffer AllocateBuffer(std::size_t size) {
    return Buffer(new (std::align_val_t{kPageSize}) char[size]());
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kernel's rule for sticky, world-writable folders such as /tmp (fs.protected_symlinks):
// a link there is followed only by its owner or for the folder's owner. Without it, anyone
// could plant a link at the name another user (root) is about to write and aim it at a
// file of theirs.
bool MayFollow(const std::string& link, const struct stat& linkStat) {
    if (linkStat.st_uid == geteuid()) return true;
    struct stat dir {};
    if (stat(DirectoryOf(link).c_str(), &dir) != 0) return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (dir.st_mode & shared) != shared || dir.st_uid == linkStat.st_uid;
}

// Replacing a symbolic link would cut it off from what it named; the user meant the file.
// A link refused by the rule above fails with EPERM.
bool FollowLinks(std::string& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (!MayFollow(path, st)) {
            errno = EPERM;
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

}  // namespace

struct MmioFile {
    int fd = -1;
    DWORD openFlags = 0;
    bool writable = false;

    // Set for a file opened with MMIO_CREATE: where it goes when it is complete, and the
    // temporary name it has meanwhile when the file system cannot hold a file with none.
    bool created = false;
    bool sync = true;
    std::string target;
    std::string tempPath;

    Buffer buf;
    std::size_t cap = 0;
    // A created file's blocks are reserved ahead of its writes, up to `reserved`. Without
    // it ext4 allocates them page by page as the data comes (delayed allocation), which
    // took about a quarter of writing a new 1.4 GB file here. Reserving only helps: where
    // it fails (a disk nearly full, a file system without fallocate) the writes go on
    // without it, and fail, if they do, for themselves.
    off_t reserved = 0;
    bool reserving = true;
    std::int64_t bufOffset = 0;  // file offset of buf[0]
    std::size_t next = 0;        // the current position is bufOffset + next
    std::size_t endRead = 0;     // buf[0, endRead) mirrors the file (or what will be written)
    std::size_t dirtyLo = 0;     // buf[dirtyLo, dirtyHi) has yet to be written out
    std::size_t dirtyHi = 0;
    std::size_t infoStart = 0;  // where bytes stored through mmioGetInfo began
    std::int64_t fileSize = 0;  // of what is on disk

    // The name through which a file without one can be linked into a directory.
    std::string SelfPath() const { return "/proc/self/fd/" + std::to_string(fd); }

    std::int64_t Position() const { return bufOffset + static_cast<std::int64_t>(next); }
    std::int64_t Size() const {
        return std::max(fileSize, bufOffset + static_cast<std::int64_t>(endRead));
    }

    void MarkDirty(std::size_t lo, std::size_t hi) {
        if (lo >= hi) return;
        if (dirtyLo == dirtyHi) {
            dirtyLo = lo;
            dirtyHi = hi;
        } else {
            // The gap between two dirty runs lies below endRead, so it mirrors the file and
            // writing it again is harmless.
            dirtyLo = std::min(dirtyLo, lo);
            dirtyHi = std::max(dirtyHi, hi);
        }
        endRead = std::max(endRead, hi);
    }

    bool Flush() {
        if (dirtyLo == dirtyHi) return true;
        const std::int64_t at = bufOffset + static_cast<std::int64_t>(dirtyLo);
        if (created) Reserve(at + static_cast<std::int64_t>(dirtyHi - dirtyLo));
        if (!PwriteAll(fd, buf.get() + dirtyLo, dirtyHi - dirtyLo, at)) return false;
        fileSize = std::max(fileSize, bufOffset + static_cast<std::int64_t>(dirtyHi));
        dirtyLo = dirtyHi = 0;
        return true;
    }

    void Reserve(std::int64_t end) {
        while (reserving && reserved < end) {
            reserving = fallocate(fd, FALLOC_FL_KEEP_SIZE, reserved, kReserveStep) == 0;
            if (reserving) reserved += kReserveStep;
        }
    }

    // What was reserved past the file's end goes back; a truncation to the file's own
    // length frees it and changes nothing else.
    bool GiveBackReserve() const { return reserved <= fileSize || ftruncate(fd, fileSize) == 0; }

    // Starts an empty buffer at `offset`, writing out what the old one held.
    bool Rebase(std::int64_t offset) {
        if (!Flush()) return false;
        bufOffset = offset;
        next = endRead = 0;
        return true;
    }

    bool Put(const char* data, std::size_t count) {
        while (count > 0) {
            if (next == cap && !Rebase(Position())) return false;
            const std::size_t n = std::min(cap - next, count);
            std::memcpy(buf.get() + next, data, n);
            MarkDirty(next, next + n);
            next += n;
            data += n;
            count -= n;
        }
        return true;
    }

    // Reads up to `count` bytes; false only on a system error.
    bool Get(char* out, std::size_t count, std::size_t& got) {
        got = 0;
        while (got < count) {
            if (next < endRead) {
                const std::size_t n = std::min(endRead - next, count - got);
                std::memcpy(out + got, buf.get() + next, n);
                next += n;
                got += n;
                continue;
            }
            if (!Rebase(Position())) return false;
            std::size_t n = 0;
            if (count - got >= cap) {
                // A request as large as the buffer gains nothing from passing through it.
                if (!PreadAll(fd, out + got, count - got, bufOffset, n)) return false;
                bufOffset += static_cast<std::int64_t>(n);
                got += n;
                return true;
            }
            if (!PreadAll(fd, buf.get(), cap, bufOffset, n)) return false;
            if (n == 0) return true;
            endRead = n;
        }
        return true;
    }

    bool Seek(std::int64_t offset) {
        if (offset >= bufOffset && offset <= bufOffset + static_cast<std::int64_t>(endRead)) {
            next = static_cast<std::size_t>(offset - bufOffset);
            return true;
        }
        return Rebase(offset);
    }

    // A name that moved before the data reached the disk could, after a power cut, stand for
    // an empty or partial file where the old one was.
    bool SyncData() const { return !sync || fdatasync(fd) == 0; }

    // Until the folder is on the disk, so is not the new name. A file system that cannot
    // sync a folder (EINVAL, EOPNOTSUPP on some FUSE and network mounts) makes nothing more
    // durable than this. A folder that may be written but not read (a drop box) cannot be
    // opened to be synced: then the whole file system is.
    bool SyncFolder() const {
        if (!sync) return true;
        const int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return errno == EACCES && syncfs(fd) == 0;
        const bool synced = fsync(dir) == 0 || errno == EINVAL || errno == EOPNOTSUPP;
        const int reason = errno;
        close(dir);
        errno = reason;
        return synced;
    }

    // Gives the finished file its name: straight at the target when nothing is there,
    // otherwise under a temporary name first, so that rename swaps it in whole.
    bool Commit() {
        if (!tempPath.empty()) return rename(tempPath.c_str(), target.c_str()) == 0;
        const std::string self = SelfPath();
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST) return false;
        for (;;) {
            tempPath = TemporaryName(target);
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempPath.c_str(), AT_SYMLINK_FOLLOW) == 0)
                break;
            if (errno != EEXIST) {
                tempPath.clear();
                return false;
            }
        }
        return rename(tempPath.c_str(), target.c_str()) == 0;
    }

    ~MmioFile() {
        if (fd >= 0) close(fd);
        if (!tempPath.empty()) unlink(tempPath.c_str());
    }
};

namespace {

HMMIO OpenForReading(const char* path, DWORD flags) {
    // O_NONBLOCK so that a FIFO with no writer is refused instead of waited on.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto file = std::make_unique<MmioFile>();
    file->fd = fd;
    struct stat st {};
    if (fstat(fd, &st) != 0) return nullptr;
    if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
        // Chunk search seeks; a stream cannot, and a directory has no bytes.
        errno = S_ISDIR(st.st_mode) ? EISDIR : ESPIPE;
        return nullptr;
    }
    if (fcntl(fd, F_SETFL, 0) != 0) return nullptr;
    file->openFlags = flags;
    file->fileSize = S_ISREG(st.st_mode) ? st.st_size : 0;
    file->cap = kReadBufferSize;
    file->buf = AllocateBuffer(file->cap);
    return file.release();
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

// A file with no name yet in the target's directory, or where the file system cannot
// hold one (FAT, exFAT, FUSE, network mounts) a file under a name that says it is
// temporary, to be removed on every path but success. `mode` is for the moments before
// its permissions are set, so that it is never more open than the file it replaces.
bool CreateBeside(MmioFile& file, mode_t mode) {
    const std::string dir = DirectoryOf(file.target);
    file.fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    // A file without a name can only be given one through /proc; without it, Close could
    // not put the finished file in place, so it gets a name from the start.
    if (file.fd >= 0 && access(file.SelfPath().c_str(), F_OK) != 0) {
        close(file.fd);
        file.fd = -1;
        errno = EOPNOTSUPP;
    }
    if (file.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        do {
            file.tempPath = TemporaryName(file.target);
            file.fd = open(file.tempPath.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        } while (file.fd < 0 && errno == EEXIST);
        if (file.fd < 0) file.tempPath.clear();
    }
    return file.fd >= 0;
}

HMMIO OpenForCreating(const char* path, DWORD flags) {
    auto file = std::make_unique<MmioFile>();
    if (!ResolveLinks(path, file->target)) return nullptr;
    if (file->target.empty() || file->target.back() == '/') {
        errno = EISDIR;
        return nullptr;
    }
    struct stat old {};
    const bool replacing = stat(file->target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    if (!replacing && errno != ENOENT) return nullptr;
    // Writing over a file is refused where emptying it would have been: replacing it by
    // name must not get round its protection.
    if (replacing && access(file->target.c_str(), W_OK) != 0) return nullptr;

    if (!CreateBeside(*file, replacing ? old.st_mode & 0777 : 0666)) return nullptr;
    if (replacing && !TakeOverAttributes(file->fd, old)) return nullptr;

    file->openFlags = flags;
    file->writable = true;
    file->created = true;
    file->sync = (flags & MMIO_NOSYNC) == 0;
    file->cap = kWriteBufferSize;
    file->buf = AllocateBuffer(file->cap);
    return file.release();
}

}  // namespace

HMMIO mmioOpenA(const char* path, MMIOINFO* info, DWORD flags) {
    errno = 0;
    // Buffers are always ours; a caller-supplied one is not supported.
    if (path == nullptr || info != nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    const DWORD access = flags & (MMIO_WRITE | MMIO_READWRITE);
    if ((flags & MMIO_CREATE) != 0 && access == MMIO_READWRITE) return OpenForCreating(path, flags);
    if ((flags & MMIO_CREATE) == 0 && access == MMIO_READ) return OpenForReading(path, flags);
    errno = EINVAL;
    return nullptr;
}

MMRESULT mmioClose(HMMIO h, UINT flags) {
    errno = 0;
    if (h == nullptr) return MMSYSERR_INVALPARAM;
    std::unique_ptr<MmioFile> file(h);
    if (!file->created) return MMSYSERR_NOERROR;
    if ((flags & MMIO_ABANDON) != 0) return MMSYSERR_NOERROR;
    if (!file->Flush() || !file->GiveBackReserve() || !file->SyncData() || !file->Commit()) {
        const int reason = errno;
        file.reset();
        errno = reason;
        return MMIOERR_CANNOTWRITE;
    }
    file->tempPath.clear();
    return file->SyncFolder() ? MMSYSERR_NOERROR : MMIOERR_NOTDURABLE;
}

LONG mmioRead(HMMIO h, char* buffer, LONG count) {
    errno = 0;
    if (h == nullptr || count < 0 || (buffer == nullptr && count > 0)) return -1;
    std::size_t got = 0;
    if (!h->Get(buffer, static_cast<std::size_t>(count), got) && got == 0) return -1;
    return static_cast<LONG>(got);
}

LONG mmioWrite(HMMIO h, const char* buffer, LONG count) {
    errno = 0;
    if (h == nullptr || !h->writable || count < 0 || (buffer == nullptr && count > 0)) return -1;
    if (!h->Put(buffer, static_cast<std::size_t>(count))) return -1;
    return count;
}

std::int64_t mmioSeek(HMMIO h, std::int64_t offset, int origin) {
    errno = 0;
    if (h == nullptr || origin != SEEK_SET || offset < 0) return -1;
    if (!h->Seek(offset)) return -1;
    return offset;
}

std::int64_t mmioFileSize(HMMIO h) {
    errno = 0;
    return h == nullptr ? -1 : h->Size();
}

namespace {

bool HasFormType(FOURCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

// The most chunks a search steps over. Writers put a handful side by side, a few dozen at
// most; past this many the walk is in something that only looks like chunks (2 GiB of
// zeros reads as 268 million empty ones) and would take seconds to reach its end.
constexpr int kMaxChunksPassed = 65536;

}  // namespace

MMRESULT mmioDescend(HMMIO h, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) {
    errno = 0;
    if (h == nullptr || chunk == nullptr) return MMIOERR_CHUNKNOTFOUND;
    const bool find = (flags & MMIO_FINDCHUNK) != 0;
    // All in 64 bits: a size near 4 GiB added to an offset must not wrap into a small one.
    const std::int64_t limit =
        parent != nullptr ? static_cast<std::int64_t>(parent->dwDataOffset) + parent->cksize
                          : INT64_MAX;
    for (int passed = 0; passed <= kMaxChunksPassed; ++passed) {
        const std::int64_t start = h->Position();
        if (start + 8 > limit) return MMIOERR_CHUNKNOTFOUND;
        unsigned char header[8];
        std::size_t got = 0;
        if (!h->Get(reinterpret_cast<char*>(header), sizeof header, got) || got != sizeof header)
            return MMIOERR_CHUNKNOTFOUND;
        const FOURCC id = le::Get32(header);
        const DWORD size = le::Get32(header + 4);
        const std::int64_t payload = start + 8;

        if (!find || id == chunk->ckid) {
            if (payload > UINT32_MAX) return MMIOERR_CHUNKNOTFOUND;
            FOURCC type = 0;
            if (HasFormType(id)) {
                unsigned char form[4];
                if (!h->Get(reinterpret_cast<char*>(form), sizeof form, got) || got != sizeof form)
                    return MMIOERR_CHUNKNOTFOUND;
                type = le::Get32(form);
            }
            *chunk = MMCKINFO{id, size, type, static_cast<DWORD>(payload), 0};
            return MMSYSERR_NOERROR;
        }

        // A chunk that claims more than its parent or the file holds is where the file's
        // sizes stop being true; searching on from its claimed end would only wander.
        const std::int64_t end = payload + size;
        if (end > limit || end > h->Size()) return MMIOERR_CHUNKNOTFOUND;
        if (!h->Seek(end + (size & 1))) return MMIOERR_CHUNKNOTFOUND;
    }
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO h, MMCKINFO* chunk, UINT /*flags*/) {
    errno = 0;
    if (h == nullptr || chunk == nullptr) return MMSYSERR_INVALPARAM;
    if ((chunk->dwFlags & MMIO_DIRTY) == 0) {
        const std::int64_t end =
            static_cast<std::int64_t>(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
        return h->Seek(end) ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
    }
    const std::int64_t end = h->Position();
    const std::int64_t size = end - static_cast<std::int64_t>(chunk->dwDataOffset);
    if (size < 0 || size > UINT32_MAX) {
        errno = EFBIG;
        return MMIOERR_CANNOTWRITE;
    }
    if (static_cast<DWORD>(size) != chunk->cksize) {
        unsigned char word[4];
        le::Put32(word, static_cast<DWORD>(size));
        if (!h->Seek(static_cast<std::int64_t>(chunk->dwDataOffset) - 4) ||
            !h->Put(reinterpret_cast<const char*>(word), sizeof word) || !h->Seek(end))
            return MMIOERR_CANNOTWRITE;
        chunk->cksize = static_cast<DWORD>(size);
    }
    if ((size & 1) != 0) {
        const char pad = 0;
        if (!h->Put(&pad, 1)) return MMIOERR_CANNOTWRITE;
    }
    chunk->dwFlags &= ~MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioCreateChunk(HMMIO h, MMCKINFO* chunk, UINT flags) {
    errno = 0;
    if (h == nullptr || chunk == nullptr || !h->writable) return MMSYSERR_INVALPARAM;
    const bool riff = (flags & MMIO_CREATERIFF) != 0;
    if (riff) chunk->ckid = FOURCC_RIFF;
    const std::int64_t payload = h->Position() + 8;
    if (payload > UINT32_MAX) {
        errno = EFBIG;
        return MMIOERR_CANNOTWRITE;
    }
    unsigned char header[12];
    le::Put32(header, chunk->ckid);
    le::Put32(header + 4, chunk->cksize);
    le::Put32(header + 8, chunk->fccType);
    if (!h->Put(reinterpret_cast<const char*>(header), riff ? 12 : 8)) return MMIOERR_CANNOTWRITE;
    chunk->dwDataOffset = static_cast<DWORD>(payload);
    chunk->dwFlags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

namespace {

void Describe(const MmioFile& f, MMIOINFO& info) {
    info.cchBuffer = static_cast<LONG>(f.cap);
    info.pchBuffer = f.buf.get();
    info.pchNext = f.buf.get() + f.next;
    info.pchEndRead = f.buf.get() + f.endRead;
    info.pchEndWrite = f.writable ? f.buf.get() + f.cap : f.buf.get();
    info.lBufOffset = f.bufOffset;
}

// Takes back the bytes a caller stored directly, if the block it hands back is sound.
bool TakeBack(MmioFile& f, const MMIOINFO& info) {
    if (info.pchBuffer != f.buf.get() || info.pchNext < f.buf.get() ||
        info.pchNext > f.buf.get() + f.cap)
        return false;
    const auto stored = static_cast<std::size_t>(info.pchNext - f.buf.get());
    if ((info.dwFlags & MMIO_DIRTY) != 0) {
        if (!f.writable) return false;
        f.MarkDirty(std::min(f.infoStart, stored), stored);
    } else if (stored > f.endRead) {
        // Past what the buffer holds, only stored bytes could stand there, and none were.
        return false;
    }
    f.next = stored;
    f.endRead = std::max(f.endRead, stored);
    return true;
}

}  // namespace

MMRESULT mmioGetInfo(HMMIO h, MMIOINFO* info, UINT /*flags*/) {
    errno = 0;
    if (h == nullptr || info == nullptr) return MMSYSERR_INVALPARAM;
    info->dwFlags = h->openFlags;
    Describe(*h, *info);
    h->infoStart = h->next;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioSetInfo(HMMIO h, const MMIOINFO* info, UINT /*flags*/) {
    errno = 0;
    if (h == nullptr || info == nullptr || !TakeBack(*h, *info)) return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioAdvance(HMMIO h, MMIOINFO* info, UINT flags) {
    errno = 0;
    if (h == nullptr || info == nullptr || flags != MMIO_WRITE || !h->writable ||
        !TakeBack(*h, *info))
        return MMSYSERR_INVALPARAM;
    if (!h->Rebase(h->Position())) return MMIOERR_CANNOTWRITE;
    info->dwFlags &= ~MMIO_DIRTY;
    Describe(*h, *info);
    h->infoStart = 0;
    return MMSYSERR_NOERROR;
}

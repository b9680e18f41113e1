#include "platform/mmio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/LittleEndian.h"
#include "platform/SafeFile.h"

// Offsets past 2 GiB must survive the trip into the system calls.
static_assert(sizeof(off_t) == 8);

namespace {

// Both buffers want to stay in cache: reading with every input open at once, and writing
// because every byte passes through the buffer twice, copied in and then by the kernel
// out again. Measured on 1.4 GB outputs, 256 KiB wrote about a third faster than 1 MiB.
constexpr std::size_t kReadBufferSize = std::size_t{64} * 1024;
constexpr std::size_t kWriteBufferSize = std::size_t{256} * 1024;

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
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kMmioPageSize}); }
};
using Buffer = std::unique_ptr<char[], PageAlignedDelete>;

Buffer AllocateBuffer(std::size_t size) {
    return Buffer(new (std::align_val_t{kMmioPageSize}) char[size]());
}

}  // namespace

struct MmioFile {
    int fd = -1;
    DWORD openFlags = 0;
    bool writable = false;

    // Of a file opened with MMIO_CREATE, which holds its descriptor and puts it in place.
    std::unique_ptr<platform::SafeFile> created;

    Buffer buf;
    std::size_t cap = 0;
    std::int64_t bufOffset = 0;  // file offset of buf[0]
    std::size_t next = 0;        // the current position is bufOffset + next
    std::size_t endRead = 0;     // buf[0, endRead) mirrors the file (or what will be written)
    std::size_t dirtyLo = 0;     // buf[dirtyLo, dirtyHi) has yet to be written out
    std::size_t dirtyHi = 0;
    std::size_t infoStart = 0;  // where bytes stored through mmioGetInfo began
    std::int64_t fileSize = 0;  // of what is on disk
    // Between writers of pieces on several threads: fileSize, and the reservation and
    // sending of the blocks.
    std::mutex pieces;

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
        if (created) created->Reserve(at + static_cast<std::int64_t>(dirtyHi - dirtyLo));
        if (!PwriteAll(fd, buf.get() + dirtyLo, dirtyHi - dirtyLo, at)) return false;
        fileSize = std::max(fileSize, bufOffset + static_cast<std::int64_t>(dirtyHi));
        if (created) created->Written(fileSize);
        dirtyLo = dirtyHi = 0;
        return true;
    }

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

    ~MmioFile() {
        if (!created && fd >= 0) close(fd);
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

HMMIO OpenForCreating(const char* path, DWORD flags) {
    auto file = std::make_unique<MmioFile>();
    file->created = platform::SafeFile::Create(path, (flags & MMIO_NOSYNC) == 0);
    if (!file->created) return nullptr;
    file->fd = file->created->Descriptor();
    file->openFlags = flags;
    file->writable = true;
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
    const platform::SafeFile::Placed placed =
        file->Flush() ? file->created->Commit(file->fileSize) : platform::SafeFile::Placed::Failed;
    // A file not put in place is thrown away; the reason it was not is the caller's.
    const int reason = errno;
    file.reset();
    errno = reason;
    switch (placed) {
        case platform::SafeFile::Placed::Durable:
            return MMSYSERR_NOERROR;
        case platform::SafeFile::Placed::NotDurable:
            return MMIOERR_NOTDURABLE;
        case platform::SafeFile::Placed::Failed:
            break;
    }
    return MMIOERR_CANNOTWRITE;
}

std::size_t mmioCloseSet(std::span<const HMMIO> handles, std::size_t& placed, bool& durable) {
    errno = 0;
    std::vector<std::unique_ptr<MmioFile>> files(handles.begin(), handles.end());
    std::vector<platform::SafeFile*> created;
    created.reserve(files.size());
    for (const auto& file : files) created.push_back(file->created.get());
    const platform::SafeFile::SetPlaced set = platform::SafeFile::CommitSet(created);
    // Files not put in place are thrown away; the reason the first was not is the caller's.
    const int reason = errno;
    files.clear();
    errno = reason;
    placed = set.placed;
    durable = set.durable;
    return set.failed;
}

MMRESULT mmioComplete(HMMIO h) {
    errno = 0;
    if (h == nullptr || !h->created) return MMSYSERR_INVALPARAM;
    return h->Flush() && h->created->Complete(h->fileSize) ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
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

LONG mmioReadAt(HMMIO h, char* buffer, LONG count, std::int64_t offset) {
    errno = 0;
    if (h == nullptr || count < 0 || offset < 0 || (buffer == nullptr && count > 0)) return -1;
    std::size_t got = 0;
    if (!PreadAll(h->fd, buffer, static_cast<std::size_t>(count), offset, got) && got == 0)
        return -1;
    return static_cast<LONG>(got);
}

LONG mmioWriteAt(HMMIO h, const char* buffer, LONG count, std::int64_t offset) {
    errno = 0;
    if (h == nullptr || !h->created || count < 0 || offset < 0 || (buffer == nullptr && count > 0))
        return -1;
    const std::int64_t end = offset + count;
    {
        const std::lock_guard lock(h->pieces);
        h->created->Reserve(end);
    }
    if (!PwriteAll(h->fd, buffer, static_cast<std::size_t>(count), offset)) return -1;
    // Pieces below this one may still be on their way: sending them on is only a head
    // start for the sync at the end, which takes whatever is left.
    const std::lock_guard lock(h->pieces);
    h->fileSize = std::max(h->fileSize, end);
    h->created->Written(h->fileSize);
    return count;
}

bool mmioReserve(HMMIO h, std::int64_t end) {
    if (h == nullptr || !h->created) return false;
    const std::lock_guard lock(h->pieces);
    return h->created->Reserve(end);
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

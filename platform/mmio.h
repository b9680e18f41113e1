#pragma once

// Buffered RIFF chunk I/O over POSIX file descriptors: the small set of multimedia
// file services the wave file is written against. Offsets are 64-bit inside; the chunk
// record keeps the 32-bit fields a RIFF file can express. Nothing here throws: failures
// come back as return values. After a failed call errno holds the system's reason, EFBIG
// for a size a RIFF file cannot express, or 0 when the system had no part in it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

using FOURCC = std::uint32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using MMRESULT = std::uint32_t;

// A four-character code as the u32 of its four ASCII bytes in file order.
constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return static_cast<FOURCC>(static_cast<unsigned char>(a)) |
           static_cast<FOURCC>(static_cast<unsigned char>(b)) << 8 |
           static_cast<FOURCC>(static_cast<unsigned char>(c)) << 16 |
           static_cast<FOURCC>(static_cast<unsigned char>(d)) << 24;
}

// The kernel's copy between a buffer and the page cache is markedly slower when the
// buffer's offset into its page differs from the file offset's by a few bytes, as a
// malloc'ed block's (16 bytes in) does from the buffer-sized steps the file is written in:
// the buffers here, and any a caller writes or reads at an offset, follow the file's pages.
inline constexpr std::size_t kMmioPageSize = 4096;

inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

// Open flags.
inline constexpr DWORD MMIO_READ = 0x00000000;
inline constexpr DWORD MMIO_WRITE = 0x00000001;  // also: mmioAdvance writes the buffer out
inline constexpr DWORD MMIO_READWRITE = 0x00000002;
inline constexpr DWORD MMIO_CREATE = 0x00001000;
inline constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
// Open flag of ours, with MMIO_CREATE: mmioClose puts the file in place without waiting
// for the disk. Faster, but a machine crash or power cut soon after may leave an empty or
// partial file at the name, where the old one was.
inline constexpr DWORD MMIO_NOSYNC = 0x00080000;
// Descend and create flags.
inline constexpr UINT MMIO_FINDCHUNK = 0x0010;
inline constexpr UINT MMIO_CREATERIFF = 0x0020;
// Buffer state: bytes were stored directly into the buffer. On a chunk record: the chunk
// was created here, so its ascend writes the real size.
inline constexpr DWORD MMIO_DIRTY = 0x10000000;
// Close flag of ours: a file opened with MMIO_CREATE is thrown away instead of being put
// in place of the file at its name.
inline constexpr UINT MMIO_ABANDON = 0x0100;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MMIOERR_CANNOTWRITE = 260;
inline constexpr MMRESULT MMIOERR_CANNOTSEEK = 261;
inline constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;
// Ours: the file is in place, its data on the disk, but its folder could not be synced,
// so after a machine crash or power cut the name may still lead to the old file, or none.
inline constexpr MMRESULT MMIOERR_NOTDURABLE = 288;

struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};

// The buffer state handed out by mmioGetInfo: bytes may be stored at pchNext up to
// pchEndWrite, then handed back with mmioAdvance or mmioSetInfo.
struct MMIOINFO {
    DWORD dwFlags;
    LONG cchBuffer;
    char* pchBuffer;
    char* pchNext;
    char* pchEndRead;
    char* pchEndWrite;
    std::int64_t lBufOffset;  // file offset of pchBuffer[0]
};

struct MmioFile;
using HMMIO = MmioFile*;

// MMIO_READ opens an existing regular file or character device; a FIFO, socket or
// directory is refused rather than waited on. MMIO_CREATE writes into a SafeFile
// (platform/SafeFile.h): a file that has no name until mmioClose puts it in place of the
// file at `path` (following a symbolic link to the file it names); until then any file
// at `path` is untouched. It fails as SafeFile::Create does.
HMMIO mmioOpenA(const char* path, MMIOINFO* info, DWORD flags);
// Flushes and closes. A created file is put in place unless MMIO_ABANDON is given: its
// data synced to the disk first and its folder after, unless it was opened with
// MMIO_NOSYNC. MMIOERR_NOTDURABLE means it is in place but the folder could not be synced;
// any other non-zero result means it could not be put in place, and it is gone.
MMRESULT mmioClose(HMMIO h, UINT flags);
// Of a file opened with MMIO_CREATE: everything mmioClose does before it puts the file in
// place (its buffer written out, its data synced unless MMIO_NOSYNC), so that several files
// can be complete before any takes its name. Non-zero when that failed.
MMRESULT mmioComplete(HMMIO h);
// mmioClose of several files opened with MMIO_CREATE, each mmioComplete'd (nothing written
// since), put in place as one set (platform/SafeFile.h, CommitSet): every handle closed; the first
// that could not be put in place, errno its reason, or the count when all were. Those before it are
// in place where `placed` says so; `durable` whether their folders were synced.
std::size_t mmioCloseSet(std::span<const HMMIO> handles, std::size_t& placed, bool& durable);

// Returns the count read (less at the end of the file), or -1 on error.
LONG mmioRead(HMMIO h, char* buffer, LONG count);
// Returns the count written, or -1 on error.
LONG mmioWrite(HMMIO h, const char* buffer, LONG count);
// For several threads at once, each with pieces of its own: `count` bytes at `offset`,
// past the buffer, which holds nothing there. Calls of one kind may run side by side on one
// file, and nothing else may meanwhile. A write reserves and sends on the file's blocks as
// the buffer's do. Return as mmioRead and mmioWrite.
LONG mmioReadAt(HMMIO h, char* buffer, LONG count, std::int64_t offset);
LONG mmioWriteAt(HMMIO h, const char* buffer, LONG count, std::int64_t offset);
// Of a file opened with MMIO_CREATE: its blocks reserved up to `end` now, as writes would
// reserve them ahead of themselves. Whether they are: where the file system does not offer
// it, or has no room for them, the writes go on without.
bool mmioReserve(HMMIO h, std::int64_t end);
// SEEK_SET only; returns the new position, or -1.
std::int64_t mmioSeek(HMMIO h, std::int64_t offset, int origin);
// The file's length, bytes still in the buffer included (0 for a character device); -1
// without a handle.
std::int64_t mmioFileSize(HMMIO h);

// With MMIO_FINDCHUNK, steps over at most 65536 chunks to find the one asked for.
MMRESULT mmioDescend(HMMIO h, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
MMRESULT mmioAscend(HMMIO h, MMCKINFO* chunk, UINT flags);
MMRESULT mmioCreateChunk(HMMIO h, MMCKINFO* chunk, UINT flags);

MMRESULT mmioGetInfo(HMMIO h, MMIOINFO* info, UINT flags);
MMRESULT mmioSetInfo(HMMIO h, const MMIOINFO* info, UINT flags);
MMRESULT mmioAdvance(HMMIO h, MMIOINFO* info, UINT flags);

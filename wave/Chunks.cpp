/*
 * Copies one chunk's payload out of a wave file open for reading, wherever among the chunks it
 * stands, then returns to the samples.
 */
#include <algorithm>
#include <climits>

#include "wave/DrelWaveFile.h"

DrelWaveFile::ChunkFound DrelWaveFile::ReadChunk(FOURCC id, std::uint32_t limit,
                                                 std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (handle == nullptr || mode != kModeRead) return ChunkFound::None;
    ChunkFound found = ChunkFound::None;
    MMCKINFO chunk{};
    chunk.ckid = id;
    if (mmioSeek(handle, static_cast<std::int64_t>(riffChunk.dwDataOffset) + 4, SEEK_SET) != -1 &&
        mmioDescend(handle, &chunk, &riffChunk, MMIO_FINDCHUNK) == 0) {
        // The size is the file's claim; only what it holds is read, and never more than
        // the caller can bear.
        if (chunk.cksize > std::min<std::uint32_t>(limit, INT32_MAX)) {
            found = ChunkFound::TooLarge;
        } else {
            bytes.resize(chunk.cksize);
            const LONG got = mmioRead(handle, reinterpret_cast<char*>(bytes.data()),
                                      static_cast<LONG>(chunk.cksize));
            // Trimmed to what arrived: a chunk claiming 100 bytes with 60 left gives 60, still
            // reported as Read.
            bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            found = ChunkFound::Read;
        }
    }
    // Goes to the first sample, not to where reading had got, and dataLeft stays as it was, so
    // call this before the first Read.
    mmioSeek(handle, dataChunk.dwDataOffset, SEEK_SET);
    return found;
}

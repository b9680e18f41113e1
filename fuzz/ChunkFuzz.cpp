// Walks the input as a tree of RIFF chunks with descend and ascend, and searches it for
// the chunks a wave file needs, checking that every chunk found lies where it can.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "Expect.h"
#include "MemoryFile.h"
#include "platform/mmio.h"
#include "wave/ChunkIds.h"

namespace {

constexpr int kMaxDepth = 4;

bool HasFormType(FOURCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

// The first payload byte a child of `parent` can have.
std::int64_t FirstChildPayload(const MMCKINFO& parent) {
    return static_cast<std::int64_t>(parent.dwDataOffset) + (HasFormType(parent.ckid) ? 4 : 0) + 8;
}

void CheckFound(const MMCKINFO& chunk, const MMCKINFO* parent, std::int64_t fileSize) {
    // The header was read whole, so the payload cannot start past the end of the file.
    Expect(chunk.dwDataOffset >= 8 && chunk.dwDataOffset <= fileSize);
    if (parent == nullptr) return;
    Expect(chunk.dwDataOffset >= FirstChildPayload(*parent));
    // The header lies inside the parent, even where the payload claims more.
    Expect(chunk.dwDataOffset <= static_cast<std::int64_t>(parent->dwDataOffset) + parent->cksize);
}

void Walk(HMMIO h, const MMCKINFO& parent, int depth, std::int64_t fileSize) {
    std::array<char, 64> payload;
    for (;;) {
        MMCKINFO chunk{};
        if (mmioDescend(h, &chunk, &parent, 0) != MMSYSERR_NOERROR) return;
        CheckFound(chunk, &parent, fileSize);
        if (HasFormType(chunk.ckid) && depth < kMaxDepth) {
            Walk(h, chunk, depth + 1, fileSize);
        } else {
            const LONG want = static_cast<LONG>(std::min<DWORD>(chunk.cksize, payload.size()));
            const LONG got = mmioRead(h, payload.data(), want);
            Expect(got >= 0 && got <= want);
        }
        if (mmioAscend(h, &chunk, 0) != MMSYSERR_NOERROR) return;
    }
}

void Find(HMMIO h, const MMCKINFO& riff, FOURCC id, std::int64_t fileSize) {
    if (mmioSeek(h, static_cast<std::int64_t>(riff.dwDataOffset) + 4, SEEK_SET) == -1) return;
    MMCKINFO chunk{};
    chunk.ckid = id;
    if (mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return;
    Expect(chunk.ckid == id);
    CheckFound(chunk, &riff, fileSize);
    Expect(mmioAscend(h, &chunk, 0) == MMSYSERR_NOERROR);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    const auto fileSize = static_cast<std::int64_t>(size);
    HMMIO h = mmioOpenA(file.Path(), nullptr, MMIO_ALLOCBUF | MMIO_READ);
    Expect(h != nullptr);

    MMCKINFO top{};
    if (mmioDescend(h, &top, nullptr, 0) == MMSYSERR_NOERROR) {
        CheckFound(top, nullptr, fileSize);
        if (HasFormType(top.ckid)) {
            Walk(h, top, 1, fileSize);
            Find(h, top, wave::kFmtId, fileSize);
            Find(h, top, wave::kDataId, fileSize);
            Find(h, top, FOURCC_LIST, fileSize);
        }
    }
    mmioClose(h, 0);
    return 0;
}

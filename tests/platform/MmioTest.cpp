#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mmio.h"
#include "support/ByName.h"
#include "support/WaveBuilder.h"

using namespace testwave;

namespace {

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kAbcd = mmioFOURCC('a', 'b', 'c', 'd');
constexpr FOURCC kEfgh = mmioFOURCC('e', 'f', 'g', 'h');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr DWORD kCreateFlags = MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_CREATE;
constexpr DWORD kReadFlags = MMIO_ALLOCBUF | MMIO_READ;

// The current position, as the buffer state tells it.
std::int64_t Position(HMMIO h) {
    MMIOINFO info{};
    EXPECT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
    return info.lBufOffset + (info.pchNext - info.pchBuffer);
}

void ExpectChunk(const MMCKINFO& c, FOURCC id, DWORD size, FOURCC type, DWORD offset, DWORD flags) {
    EXPECT_EQ(c.ckid, id);
    EXPECT_EQ(c.cksize, size);
    EXPECT_EQ(c.fccType, type);
    EXPECT_EQ(c.dwDataOffset, offset);
    EXPECT_EQ(c.dwFlags, flags);
}

Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

LONG Write(HMMIO h, const Bytes& b) {
    return mmioWrite(h, reinterpret_cast<const char*>(b.data()), static_cast<LONG>(b.size()));
}

// A created WAVE file with its data chunk begun, 20 bytes in; null if any step failed.
HMMIO StartWaveData(const std::string& name, MMCKINFO& riff, MMCKINFO& data) {
    HMMIO h = mmioOpenA(name.c_str(), nullptr, kCreateFlags);
    riff.fccType = kWave;
    data.ckid = kData;
    if (h != nullptr && (mmioCreateChunk(h, &riff, MMIO_CREATERIFF) != MMSYSERR_NOERROR ||
                         mmioCreateChunk(h, &data, 0) != MMSYSERR_NOERROR)) {
        mmioClose(h, MMIO_ABANDON);
        return nullptr;
    }
    return h;
}

}  // namespace

// Every step of building a small RIFF file: where each call leaves the position and what it
// leaves in the chunk record, then the bytes that reach the disk.
TEST(Mmio, CreateAndAscendPatchSizesAndWritePadBytes) {
    TempDir dir;
    const auto name = (dir / "chunks.riff").string();
    HMMIO h = mmioOpenA(name.c_str(), nullptr, kCreateFlags);
    ASSERT_NE(h, nullptr);

    MMCKINFO riff{};
    riff.fccType = kWave;
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    // The size counts from the form type on, so the payload offset is the form type's.
    ExpectChunk(riff, FOURCC_RIFF, 0, kWave, 8, MMIO_DIRTY);
    EXPECT_EQ(Position(h), 12);

    MMCKINFO odd{};
    odd.ckid = kAbcd;
    ASSERT_EQ(mmioCreateChunk(h, &odd, 0), MMSYSERR_NOERROR);
    ExpectChunk(odd, kAbcd, 0, 0, 20, MMIO_DIRTY);
    EXPECT_EQ(Position(h), 20);
    ASSERT_EQ(Write(h, {1, 2, 3}), 3);
    ASSERT_EQ(mmioAscend(h, &odd, 0), MMSYSERR_NOERROR);
    ExpectChunk(odd, kAbcd, 3, 0, 20, 0);
    EXPECT_EQ(Position(h), 24) << "past the pad byte";

    // A size declared right at creation needs no patch; the ascend must not disturb it.
    MMCKINFO even{};
    even.ckid = kEfgh;
    even.cksize = 4;
    ASSERT_EQ(mmioCreateChunk(h, &even, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(Write(h, {4, 5, 6, 7}), 4);
    ASSERT_EQ(mmioAscend(h, &even, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(Position(h), 36);
    ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.cksize, 28u);
    EXPECT_EQ(Position(h), 36);

    // Descended records carry no mark: ascending them moves, and writes nothing.
    ASSERT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
    MMCKINFO again{};
    ASSERT_EQ(mmioDescend(h, &again, nullptr, 0), MMSYSERR_NOERROR);
    ExpectChunk(again, FOURCC_RIFF, 28, kWave, 8, 0);
    EXPECT_EQ(Position(h), 12);
    MMCKINFO first{};
    ASSERT_EQ(mmioDescend(h, &first, &again, 0), MMSYSERR_NOERROR);
    ExpectChunk(first, kAbcd, 3, 0, 20, 0);
    EXPECT_EQ(Position(h), 20);
    ASSERT_EQ(mmioAscend(h, &first, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(Position(h), 24);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

    const Bytes expected =
        WaveBuilder().Chunk("abcd", {1, 2, 3}).Chunk("efgh", {4, 5, 6, 7}).Build();
    EXPECT_EQ(ReadFile(name), expected);
}

TEST(Mmio, SeekReturnsTheNewPositionAndRefusesWhatItCannotDo) {
    TempDir dir;
    WriteFile(dir / "f", Pattern(200000));
    HMMIO h = mmioOpenA((dir / "f").c_str(), nullptr, kReadFlags);
    ASSERT_NE(h, nullptr);
    // Inside the buffer, far past it, back to the start, and past the end of the file.
    for (std::int64_t to : {10, 150000, 0, 65536, 300000}) {
        EXPECT_EQ(mmioSeek(h, to, SEEK_SET), to);
        EXPECT_EQ(Position(h), to);
    }
    EXPECT_EQ(mmioSeek(h, -1, SEEK_SET), -1);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), -1);
    EXPECT_EQ(mmioSeek(nullptr, 0, SEEK_SET), -1);
    mmioClose(h, 0);
}

// Reads in pieces that straddle the read buffer's edges, and one larger than the buffer.
TEST(Mmio, ReadsDeliverTheFileWhateverThePieces) {
    TempDir dir;
    const Bytes content = Pattern(300001);
    WriteFile(dir / "f", content);
    for (std::size_t piece : {1u, 4095u, 65536u, 65537u, 200000u}) {
        HMMIO h = mmioOpenA((dir / "f").c_str(), nullptr, kReadFlags);
        ASSERT_NE(h, nullptr);
        Bytes got(content.size() + 10);
        std::size_t at = 0;
        for (;;) {
            const LONG n = mmioRead(h, reinterpret_cast<char*>(got.data() + at),
                                    static_cast<LONG>(std::min(piece, got.size() - at)));
            ASSERT_GE(n, 0);
            if (n == 0) break;
            at += static_cast<std::size_t>(n);
        }
        got.resize(at);
        EXPECT_EQ(got, content) << "pieces of " << piece;
        mmioClose(h, 0);
    }
}

// Bytes stored straight into the buffer, as the wave file stores samples, around the points
// where the buffer fills and is written out: nothing lost, nothing doubled, and the chunk's
// size word patched even when it lies in a buffer long gone.
TEST(Mmio, DirectStoresAreWrittenOutAtEveryBufferBoundary) {
    TempDir dir;
    const auto name = (dir / "big.riff").string();
    HMMIO probe = mmioOpenA(name.c_str(), nullptr, kCreateFlags);
    ASSERT_NE(probe, nullptr);
    MMIOINFO info{};
    ASSERT_EQ(mmioGetInfo(probe, &info, 0), MMSYSERR_NOERROR);
    const auto cap = static_cast<std::size_t>(info.cchBuffer);
    mmioClose(probe, MMIO_ABANDON);
    ASSERT_GE(cap, 64u * 1024u);

    // The header takes 20 bytes of the first buffer.
    for (std::size_t n : {cap - 21, cap - 20, cap - 19, 2 * cap - 20, 2 * cap + 3}) {
        SCOPED_TRACE(n);
        MMCKINFO riff{}, data{};
        HMMIO h = StartWaveData(name, riff, data);
        ASSERT_NE(h, nullptr);

        const Bytes payload = Pattern(n);
        ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
        for (std::uint8_t byte : payload) {
            if (info.pchNext == info.pchEndWrite) {
                info.dwFlags |= MMIO_DIRTY;
                ASSERT_EQ(mmioAdvance(h, &info, MMIO_WRITE), MMSYSERR_NOERROR);
                ASSERT_EQ(info.pchEndWrite - info.pchNext, info.cchBuffer);
            }
            *info.pchNext++ = static_cast<char>(byte);
        }
        info.dwFlags |= MMIO_DIRTY;
        ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(Position(h), static_cast<std::int64_t>(20 + n));
        ASSERT_EQ(mmioAscend(h, &data, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(data.cksize, n);
        ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

        EXPECT_EQ(ReadFile(name), WaveBuilder().Data(payload).Build());
    }
}

// A file of many buffers, its blocks reserved ahead of the writes: a read through the
// handle, or a size word patched far behind, meets every byte written before it, and the
// file ends where its data does.
TEST(Mmio, ReadsAndPatchesMeetEveryWriteBeforeThem) {
    TempDir dir;
    const auto name = (dir / "many.riff").string();
    const Bytes payload = Pattern(3'000'001);
    MMCKINFO riff{}, data{};
    HMMIO h = StartWaveData(name, riff, data);
    ASSERT_NE(h, nullptr);
    // Pieces of every size the callers use, and odd ones, across many buffers.
    for (std::size_t at = 0, piece = 1; at < payload.size(); piece = piece * 3 % 300'007 + 1) {
        const std::size_t n = std::min(piece, payload.size() - at);
        ASSERT_EQ(Write(h, Bytes(payload.begin() + static_cast<std::ptrdiff_t>(at),
                                 payload.begin() + static_cast<std::ptrdiff_t>(at + n))),
                  static_cast<LONG>(n));
        at += n;
    }
    ASSERT_EQ(mmioSeek(h, 20 + 1'000'000, SEEK_SET), 20 + 1'000'000);
    Bytes back(70'000);
    ASSERT_EQ(mmioRead(h, reinterpret_cast<char*>(back.data()), 70'000), 70'000);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), payload.begin() + 1'000'000));
    ASSERT_EQ(mmioSeek(h, 20 + static_cast<std::int64_t>(payload.size()), SEEK_SET),
              20 + static_cast<std::int64_t>(payload.size()));
    ASSERT_EQ(mmioAscend(h, &data, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(ReadFile(name), WaveBuilder().Data(payload).Build());
    // Nor does it keep the disk space reserved past its end.
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_LT(st.st_blocks * 512, st.st_size + 1'000'000);
}

// A write that fails part-way through a file of many buffers (here at the file-size limit,
// with blocks reserved past it) fails the calls after it and the close: the file is
// thrown away and the old one stays.
TEST(Mmio, AWriteThatFailsPartWayFailsEveryCallAfterIt) {
    TempDir dir;
    const auto name = (dir / "out").string();
    const Bytes old = {'o', 'l', 'd'};
    WriteFile(name, old);
    constexpr rlim_t kLimit = 1'000'000;
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto restore = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = kLimit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    HMMIO h = mmioOpenA(name.c_str(), nullptr, kCreateFlags);
    ASSERT_NE(h, nullptr);
    const Bytes piece = Pattern(100'000);
    std::size_t written = 0;
    while (written < 4 * kLimit && Write(h, piece) == 100'000) written += piece.size();
    const int reason = errno;
    const LONG after = Write(h, piece);
    const int afterReason = errno;
    const MMRESULT closed = mmioClose(h, 0);
    const int closeReason = errno;
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, restore);

    // Said by the write whose buffer could not go out.
    EXPECT_LT(written, kLimit + 256 * 1024);
    EXPECT_EQ(reason, EFBIG);
    EXPECT_EQ(after, -1);
    EXPECT_EQ(afterReason, EFBIG);
    EXPECT_EQ(closed, MMIOERR_CANNOTWRITE);
    EXPECT_EQ(closeReason, EFBIG);
    EXPECT_EQ(ReadFile(name), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A size word is only a claim. A search for a chunk must end on every file, at the first
// chunk whose claim cannot be true, and no claim may wrap an offset round 32 bits.
struct LyingFile {
    const char* name;
    Bytes file;
    bool found;
};

class MmioFindChunk : public testing::TestWithParam<LyingFile> {};

TEST_P(MmioFindChunk, EndsOnEveryFile) {
    TempDir dir;
    WriteFile(dir / "f", GetParam().file);
    HMMIO h = mmioOpenA((dir / "f").c_str(), nullptr, kReadFlags);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, 0), MMSYSERR_NOERROR);
    MMCKINFO data{};
    data.ckid = kData;
    const MMRESULT r = mmioDescend(h, &data, &riff, MMIO_FINDCHUNK);
    EXPECT_EQ(r == MMSYSERR_NOERROR, GetParam().found);
    if (GetParam().found) {
        EXPECT_EQ(data.ckid, kData);
        EXPECT_EQ(Position(h), data.dwDataOffset);
    }
    mmioClose(h, 0);
}

const Bytes kTwo = {1, 2};

INSTANTIATE_TEST_SUITE_P(
    Sizes, MmioFindChunk,
    testing::Values(
        LyingFile{"HonestChunksBeforeIt",
                  WaveBuilder().Chunk("JUNK", {1, 2, 3}).Chunk("LIST", {}).Data(kTwo).Build(),
                  true},
        // Claims 100 bytes inside a RIFF of 30: the data behind it lies outside the RIFF.
        LyingFile{"SkippedChunkReachesPastItsParent",
                  WaveBuilder().Chunk("JUNK", {0, 0}, 100).Data(kTwo).RiffSize(30).Build(), false},
        LyingFile{"SkippedChunkReachesPastTheFile",
                  WaveBuilder().Chunk("JUNK", {0, 0}, 4000).Data(kTwo).Build(), false},
        // 20 + 0xFFFFFFF0 wraps to 4 in 32 bits, which would send the search back to the
        // start for ever.
        LyingFile{"SkippedSizeWrapsThirtyTwoBits",
                  WaveBuilder()
                      .Chunk("JUNK", {0, 0}, 0xFFFFFFF0u)
                      .Data(kTwo)
                      .RiffSize(0xFFFFFFFFu)
                      .Build(),
                  false},
        LyingFile{"ParentClaimsMoreThanTheFile",
                  WaveBuilder().Chunk("JUNK", {0, 0}).RiffSize(0xFFFFFFFFu).Build(), false},
        // A chunk that is found may claim more than the file holds: a cut-off recording.
        LyingFile{
            "FoundChunkReachesPastTheFile",
            WaveBuilder().Chunk("data", {1, 2, 3, 4}, 0xFFFFFFFFu).RiffSize(0xFFFFFFFFu).Build(),
            true},
        LyingFile{"HeaderCutShort",
                  [] {
                      Bytes b = WaveBuilder().Chunk("JUNK", {}).Build();
                      b.insert(b.end(), {'d', 'a', 't'});
                      return b;
                  }(),
                  false}),
    ByName());

struct Refusal {
    const char* name;
    std::string (*path)(const TempDir&);
    DWORD flags;
    int reason;
};

class MmioOpenRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(MmioOpenRefuses, WithTheSystemsReason) {
    TempDir dir;
    WriteFile(dir / "file", {});
    std::filesystem::create_directory(dir / "sub");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    errno = 0;
    EXPECT_EQ(mmioOpenA(GetParam().path(dir).c_str(), nullptr, GetParam().flags), nullptr);
    EXPECT_EQ(errno, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MmioOpenRefuses,
    testing::Values(
        Refusal{"MissingFile", [](const TempDir& d) { return (d / "none").string(); }, kReadFlags,
                ENOENT},
        Refusal{"Directory", [](const TempDir& d) { return (d / "sub").string(); }, kReadFlags,
                EISDIR},
        // A FIFO with no writer would block for ever; it is refused at once.
        Refusal{"Fifo", [](const TempDir& d) { return (d / "fifo").string(); }, kReadFlags, ESPIPE},
        // As the safe file refuses it, whose own tests walk the rest.
        Refusal{"CreateOverDirectory", [](const TempDir& d) { return (d / "sub").string(); },
                kCreateFlags, EISDIR},
        Refusal{"WriteWithoutCreate", [](const TempDir& d) { return (d / "file").string(); },
                MMIO_ALLOCBUF | MMIO_READWRITE, EINVAL}),
    ByName());

// Until it is closed, a created file has no name of its own and the file at its name stays
// as it was; abandoned, it leaves nothing behind.
TEST(Mmio, CreatedFileTakesItsNameOnlyAtClose) {
    TempDir dir;
    const auto name = (dir / "out").string();
    const Bytes old = {'o', 'l', 'd'};
    for (UINT closeFlags : {UINT{MMIO_ABANDON}, UINT{0}}) {
        WriteFile(name, old);
        HMMIO h = mmioOpenA(name.c_str(), nullptr, kCreateFlags);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(Write(h, Pattern(5000)), 5000);
        MMIOINFO info{};
        ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
        info.dwFlags |= MMIO_DIRTY;
        ASSERT_EQ(mmioAdvance(h, &info, MMIO_WRITE), MMSYSERR_NOERROR);
        EXPECT_EQ(ReadFile(name), old);
        ASSERT_EQ(mmioClose(h, closeFlags), MMSYSERR_NOERROR);
        EXPECT_EQ(ReadFile(name), closeFlags == MMIO_ABANDON ? old : Pattern(5000));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// The chunk I/O never writes through a buffer state that is not its own.
TEST(Mmio, ForeignBufferStatesAreRefused) {
    TempDir dir;
    HMMIO h = mmioOpenA((dir / "out").c_str(), nullptr, kCreateFlags);
    ASSERT_NE(h, nullptr);
    char elsewhere[16];
    MMIOINFO foreign{};
    foreign.pchBuffer = foreign.pchNext = elsewhere;
    foreign.pchEndWrite = elsewhere + sizeof elsewhere;
    foreign.dwFlags = MMIO_DIRTY;
    EXPECT_NE(mmioSetInfo(h, &foreign, 0), MMSYSERR_NOERROR);
    EXPECT_NE(mmioAdvance(h, &foreign, MMIO_WRITE), MMSYSERR_NOERROR);

    MMIOINFO own{};
    ASSERT_EQ(mmioGetInfo(h, &own, 0), MMSYSERR_NOERROR);
    own.pchNext = own.pchEndWrite + 1;
    own.dwFlags |= MMIO_DIRTY;
    EXPECT_NE(mmioSetInfo(h, &own, 0), MMSYSERR_NOERROR);
    mmioClose(h, MMIO_ABANDON);
}

#include "wave/DrelWaveFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr FOURCC kFact = mmioFOURCC('f', 'a', 'c', 't');

char* Bytes(void* p) { return static_cast<char*>(p); }
const char* Bytes(const void* p) { return static_cast<const char*>(p); }

}  // namespace

DrelWaveFile::DrelWaveFile() = default;
DrelWaveFile::~DrelWaveFile() { Abandon(); }

HRESULT DrelWaveFile::Fail(HRESULT hr, const char* message) {
    lastError = message;
    systemError = 0;
    return hr;
}

HRESULT DrelWaveFile::FailSystem(HRESULT hr, const char* message) {
    const int reason = errno;
    Fail(hr, message);
    systemError = reason;
    return hr;
}

HRESULT DrelWaveFile::Open(const char* fileName, const WAVEFORMATEXTENSIBLE* writeFormat,
                           std::int32_t openMode) {
    // A handle left open would hold its descriptor, and a write its temporary file, for
    // the life of the program. This also leaves a fresh buffer state, so nothing of an
    // earlier file's buffer is ever written through.
    Abandon();
    mode = openMode;
    systemError = 0;
    if (mode != kModeRead) {
        if (writeFormat == nullptr) return E_INVALIDARG;
        handle = mmioOpenA(fileName, nullptr, MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_CREATE);
        if (handle == nullptr) {
            systemError = errno;
            return E_FAIL;
        }
        const HRESULT hr = WriteHeader(*writeFormat);
        if (Failed(hr)) {
            Abandon();
            return hr;
        }
        return StartData();
    }

    if (fileName == nullptr) return E_INVALIDARG;
    format.reset();
    handle = mmioOpenA(fileName, nullptr, MMIO_ALLOCBUF | MMIO_READ);
    const int openError = errno;
    HRESULT hr = ParseHeader();
    if (Failed(hr)) {
        // A file that would not open fails as one that is no wave file; why it would not
        // open is the system's reason.
        if (handle == nullptr)
            systemError = openError;
        else
            mmioClose(handle, 0);
        handle = nullptr;
        return hr;
    }
    hr = StartData();
    if (Failed(hr)) return hr;
    dataSize = dataChunk.cksize;
    const std::int64_t after = mmioFileSize(handle) - std::int64_t{dataChunk.dwDataOffset};
    dataHeld = static_cast<std::uint32_t>(std::clamp<std::int64_t>(after, 0, dataSize));
    return S_OK;
}

HRESULT DrelWaveFile::ParseHeader() {
    std::array<std::uint8_t, wave::kExRecordSize> local{};
    format.reset();

    if (mmioDescend(handle, &riffChunk, nullptr, 0) != 0)
        return FailSystem(E_FAIL, "Couldn't Enter Riff");
    if (riffChunk.ckid != FOURCC_RIFF || riffChunk.fccType != kWave)
        return Fail(E_FAIL, "Not a Valid Wave File");

    MMCKINFO fmt{};
    fmt.ckid = kFmt;
    if (mmioDescend(handle, &fmt, &riffChunk, MMIO_FINDCHUNK) != 0)
        return Fail(E_FAIL, "Couldn't Find Format Chunk");
    if (mmioRead(handle, Bytes(local.data()), wave::kPcmRecordSize) != wave::kPcmRecordSize)
        return Fail(E_FAIL, "FMT Chunk too small!");

    const WAVEFORMATEX header = wave::DecodeEx(local);
    switch (header.wFormatTag) {
        case WAVE_FORMAT_PCM:
            isExtensible = 0;
            isBFormat = 0;
            break;
        case WAVE_FORMAT_EXTENSIBLE:
            // A failed read leaves the count at 0, which the extensible check refuses.
            mmioRead(handle, Bytes(&local[16]), 2);
            isExtensible = 1;
            break;
        default:
            return Fail(E_FAIL, "NOT PCM or EXTENSIBLE PCM!");
    }

    format = std::make_unique<wave::FormatBlock>(local);
    const std::size_t extra = format->Extra().size();
    if (extra != 0) {
        // Only what the chunk itself holds counts: bytes past its end belong to the next.
        const std::size_t inChunk =
            fmt.cksize > wave::kExRecordSize ? fmt.cksize - wave::kExRecordSize : 0;
        const LONG wanted = static_cast<LONG>(std::min(extra, inChunk));
        const LONG got = mmioRead(handle, Bytes(format->Extra().data()), wanted);
        if (header.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
            (got < 0 || static_cast<std::size_t>(got) != extra)) {
            isBFormat = 0;
            return Fail(E_FAIL, "EXTENSIBLE, BUT NOT PCM!");
        }
    }

    if (header.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        // Shorter than an extensible record, the block has no sub-format to compare.
        const auto ext = format->Extensible();
        isBFormat = ext && ext->SubFormat == SUBTYPE_AMBISONIC_B_FORMAT_PCM ? 1 : 0;
        if (!ext || (ext->SubFormat != KSDATAFORMAT_SUBTYPE_PCM && isBFormat == 0))
            return Fail(E_FAIL, "EXTENSIBLE, BUT NOT PCM!");
    }

    if (mmioAscend(handle, &fmt, 0) != 0) {
        format.reset();
        return Fail(E_FAIL, "Couldn't Ascend out of FMT chunk");
    }
    return S_OK;
}

HRESULT DrelWaveFile::StartData() {
    if (handle == nullptr) return Fail(CO_E_NOTINITIALIZED, "Lost MMIO Handle");

    if (mode != kModeRead) {
        dataChunk.ckid = kData;
        dataChunk.cksize = 0;
        if (mmioCreateChunk(handle, &dataChunk, 0) != 0)
            return FailSystem(E_FAIL, "Couldn't create 'data' chunk");
        MMIOINFO info{};
        if (mmioGetInfo(handle, &info, 0) != 0)
            return FailSystem(E_FAIL, "Couldn't get Write File Info");
        writeInfo = info;
        return S_OK;
    }

    // Until a data chunk is found, reads deliver nothing rather than another file's bytes.
    dataChunk.cksize = 0;
    if (mmioSeek(handle, static_cast<std::int64_t>(riffChunk.dwDataOffset) + 4, SEEK_SET) == -1)
        return Fail(E_FAIL, "Couldn't seek past FMT chunk");
    MMCKINFO found{};
    found.ckid = kData;
    if (mmioDescend(handle, &found, &riffChunk, MMIO_FINDCHUNK) != 0)
        return Fail(E_FAIL, "Can't find 'data' chunk");
    dataChunk = found;
    mmioSeek(handle, dataChunk.dwDataOffset, SEEK_SET);
    return S_OK;
}

HRESULT DrelWaveFile::Read(void* buffer, std::uint32_t sizeToRead, std::uint32_t* sizeRead) {
    if (handle == nullptr) return Fail(CO_E_NOTINITIALIZED, "Lost Wave File Handle");
    if (buffer == nullptr || sizeRead == nullptr)
        return Fail(E_INVALIDARG, "Invalid Read Arguments");

    *sizeRead = 0;
    const std::uint32_t n = std::min(sizeToRead, dataChunk.cksize);
    dataChunk.cksize -= n;
    // One call covers any block a caller reads; a count past what one call can carry
    // takes more.
    std::uint32_t delivered = 0;
    while (delivered < n) {
        const auto piece = static_cast<LONG>(std::min<std::uint32_t>(n - delivered, INT32_MAX));
        const LONG got = mmioRead(handle, Bytes(buffer) + delivered, piece);
        if (got < 0) systemError = errno;
        if (got <= 0) break;
        delivered += static_cast<std::uint32_t>(got);
        if (got < piece) break;
    }
    // A file cut short delivers less than its data chunk declares; what it could not
    // supply reads as silence, never as what the buffer held before.
    std::memset(Bytes(buffer) + delivered, 0, sizeToRead - delivered);
    *sizeRead = delivered;
    return S_OK;
}

HRESULT DrelWaveFile::WriteHeader(const WAVEFORMATEXTENSIBLE& writeFormat) {
    const std::uint32_t factValue = 0xFFFFFFFF;

    riffChunk.fccType = kWave;
    riffChunk.cksize = 0;
    if (mmioCreateChunk(handle, &riffChunk, MMIO_CREATERIFF) != 0)
        return FailSystem(E_FAIL, "Couldn't create RIFF chunk");

    dataChunk.ckid = kFmt;
    dataChunk.cksize = 0;
    if (mmioCreateChunk(handle, &dataChunk, 0) != 0)
        return FailSystem(E_FAIL, "mmioCreate fmt chunk failure");
    const auto record = wave::Encode(writeFormat);
    if (writeFormat.Format.wFormatTag == WAVE_FORMAT_PCM) {
        if (mmioWrite(handle, Bytes(record.data()), wave::kPcmRecordSize) != wave::kPcmRecordSize)
            return Fail(E_FAIL, "Couldn't write PCM Format Chunk");
    } else {
        // The record holds 40 bytes; a cbSize claiming more has nothing behind it to write.
        const std::size_t size = wave::kExRecordSize + writeFormat.Format.cbSize;
        if (size > record.size() || mmioWrite(handle, Bytes(record.data()),
                                              static_cast<LONG>(size)) != static_cast<LONG>(size))
            return Fail(E_FAIL, "Couldn't write WAVE_EX Format Chunk");
    }
    if (mmioAscend(handle, &dataChunk, 0) != 0)
        return Fail(E_FAIL, "Couldn't ascend out of fmt into RIFF");

    MMCKINFO fact{};
    fact.ckid = kFact;
    if (mmioCreateChunk(handle, &fact, 0) != 0) return Fail(E_FAIL, "Couldn't create 'fact' chunk");
    std::uint8_t value[4];
    for (int i = 0; i < 4; ++i) value[i] = static_cast<std::uint8_t>(factValue >> (8 * i));
    if (mmioWrite(handle, Bytes(value), 4) != 4) return Fail(E_FAIL, "Couldn't write 'fact' chunk");
    if (mmioAscend(handle, &fact, 0) != 0)
        return Fail(E_FAIL, "Couldn't ascend out of 'fact' chunk");
    return S_OK;
}

HRESULT DrelWaveFile::Write(std::uint32_t sizeToWrite, const void* data,
                            std::uint32_t* sizeWritten) {
    if (handle == nullptr) return Fail(CO_E_NOTINITIALIZED, "Lost mmio handle!");
    if (sizeWritten == nullptr || data == nullptr)
        return Fail(E_INVALIDARG, "Pointer Error in Write!");
    *sizeWritten = 0;
    if (!WriteLive()) {
        Abandon();
        return Fail(E_FAIL, "Data chunk not started");
    }

    const char* from = Bytes(data);
    std::uint32_t left = sizeToWrite;
    while (left > 0) {
        if (writeInfo.pchNext == writeInfo.pchEndWrite) {
            writeInfo.dwFlags |= MMIO_DIRTY;
            if (mmioAdvance(handle, &writeInfo, MMIO_WRITE) != 0)
                return FailSystem(E_FAIL, "Couldn't advance IO buffer");
        }
        const auto room = static_cast<std::uint32_t>(writeInfo.pchEndWrite - writeInfo.pchNext);
        const std::uint32_t n = std::min(room, left);
        std::memcpy(writeInfo.pchNext, from, n);
        writeInfo.pchNext += n;
        from += n;
        left -= n;
        *sizeWritten += n;
    }
    return S_OK;
}

HRESULT DrelWaveFile::Close() {
    if (mode == kModeRead) {
        if (handle != nullptr) mmioClose(handle, 0);
        handle = nullptr;
        return S_OK;
    }

    writeInfo.dwFlags |= MMIO_DIRTY;
    if (handle == nullptr) return Fail(CO_E_NOTINITIALIZED, "Lost mm handle!");
    if (!WriteLive()) {
        Abandon();
        return Fail(E_FAIL, "Data chunk not started");
    }
    if (mmioSetInfo(handle, &writeInfo, 0) != 0) return FailSystem(E_FAIL, "Couldn't set info");
    if (mmioAscend(handle, &dataChunk, 0) != 0)
        return FailSystem(E_FAIL, "couldn't ascend out of 'data' chunk");
    if (mmioAscend(handle, &riffChunk, 0) != 0)
        return FailSystem(E_FAIL, "couldn't ascend out of Riff chunk");
    mmioSeek(handle, 0, SEEK_SET);
    if (mmioDescend(handle, &riffChunk, nullptr, 0) != 0)
        return FailSystem(E_FAIL, "couldn't descend into Riff chunk");
    dataChunk.ckid = kFact;
    if (mmioDescend(handle, &dataChunk, &riffChunk, MMIO_FINDCHUNK) == 0) {
        const std::uint8_t zero[4] = {};
        mmioWrite(handle, Bytes(zero), 4);
        mmioAscend(handle, &dataChunk, 0);
    }
    if (mmioAscend(handle, &riffChunk, 0) != 0)
        return FailSystem(E_FAIL, "couldn't ascend out of Riff chunk");

    const MMRESULT placed = mmioClose(handle, 0);
    handle = nullptr;
    writeInfo = MMIOINFO{};
    if (placed != 0) return FailSystem(E_FAIL, "Couldn't put the finished file in place");
    return S_OK;
}

void DrelWaveFile::Abandon() {
    if (handle != nullptr) mmioClose(handle, MMIO_ABANDON);
    handle = nullptr;
    writeInfo = MMIOINFO{};
}

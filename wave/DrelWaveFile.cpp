#include "wave/DrelWaveFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/LittleEndian.h"
#include "wave/ChunkIds.h"

namespace {

// A 32-bit size that stands for one kept elsewhere, or for none at all.
constexpr std::uint32_t kSizeUnknown = 0xFFFFFFFF;
// The ds64 we write: RIFF size, data size and frame count, then a table length of 0.
constexpr std::uint32_t kDs64Size = 28;
constexpr std::uint64_t kDs64ChunkBytes = 8 + kDs64Size;

// The fmt payload a record is written as: a PCM record's 16 bytes, or the extended
// record with its cbSize extra bytes.
std::size_t FmtSize(const WAVEFORMATEXTENSIBLE& record) {
    return record.Format.wFormatTag == WAVE_FORMAT_PCM ? wave::kPcmRecordSize
                                                       : wave::kExRecordSize + record.Format.cbSize;
}

// The chunks between fact and data, headers and pad bytes included.
std::uint64_t ExtraBytes(const std::vector<DrelWaveFile::ExtraChunk>& chunks) {
    std::uint64_t bytes = 0;
    for (const auto& c : chunks) bytes += 8 + c.bytes.size() + (c.bytes.size() & 1);
    return bytes;
}

// The whole file as RIFF: header, fmt (padded), fact, the extra chunks, data header,
// samples (padded).
std::uint64_t RiffFileBytes(const WAVEFORMATEXTENSIBLE& record, std::uint64_t extraBytes,
                            std::uint64_t dataBytes) {
    const std::size_t fmt = FmtSize(record);
    return 12 + 8 + fmt + (fmt & 1) + 12 + extraBytes + 8 + dataBytes + (dataBytes & 1);
}

// A file whose format tag is neither PCM nor extensible (the float record of a mono file)
// gives its length in frames in the fact chunk, where its readers look for it. An
// extensible record says what its samples are in its sub-format, and holds 0 there as the
// B-format convention writes it.
bool FactCountsFrames(const WAVEFORMATEXTENSIBLE& record) {
    return record.Format.wFormatTag != WAVE_FORMAT_PCM &&
           record.Format.wFormatTag != WAVE_FORMAT_EXTENSIBLE;
}

// Every text a failure leaves in lastError, in one place. The window shows them as they
// stand, so they keep their words and their capitals.
struct MessageText {
    DrelWaveFile::Message message;
    const char* text;
};
using Message = DrelWaveFile::Message;
constexpr MessageText kMessages[] = {
    // Reading: the outer chunk
    {Message::EnterRiff, "Couldn't Enter Riff"},
    {Message::NotWave, "Not a Valid Wave File"},
    {Message::NoDs64, "RF64 or BW64 file without a 'ds64' chunk"},
    {Message::Ds64TooSmall, "'ds64' chunk too small!"},
    // Reading: the format
    {Message::NoFormat, "Couldn't Find Format Chunk"},
    {Message::FormatTooSmall, "FMT Chunk too small!"},
    {Message::NotPcm, "NOT PCM or EXTENSIBLE PCM!"},
    {Message::ExtensibleNotPcm, "EXTENSIBLE, BUT NOT PCM!"},
    {Message::ValidBitsPastContainer, "More valid bits than each sample holds"},
    {Message::AscendFormat, "Couldn't Ascend out of FMT chunk"},
    // Reading: the samples
    {Message::LostReadHandle, "Lost MMIO Handle"},
    {Message::SeekPastFormat, "Couldn't seek past FMT chunk"},
    {Message::NoData, "Can't find 'data' chunk"},
    {Message::LostWaveHandle, "Lost Wave File Handle"},
    {Message::ReadArguments, "Invalid Read Arguments"},
    // Writing: the header
    {Message::CreateRiff, "Couldn't create RIFF chunk"},
    {Message::CreateFormat, "mmioCreate fmt chunk failure"},
    {Message::WritePcmFormat, "Couldn't write PCM Format Chunk"},
    {Message::WriteExFormat, "Couldn't write WAVE_EX Format Chunk"},
    {Message::AscendIntoRiff, "Couldn't ascend out of fmt into RIFF"},
    {Message::CreateFact, "Couldn't create 'fact' chunk"},
    {Message::WriteFact, "Couldn't write 'fact' chunk"},
    {Message::AscendFact, "Couldn't ascend out of 'fact' chunk"},
    {Message::WriteRf64Header, "Couldn't write RF64 header"},
    {Message::WriteExtraChunk, "Couldn't write the recorder's chunks"},
    {Message::CreateData, "Couldn't create 'data' chunk"},
    {Message::GetWriteInfo, "Couldn't get Write File Info"},
    // Writing: the samples
    {Message::LostWriteHandle, "Lost mmio handle!"},
    {Message::WritePointer, "Pointer Error in Write!"},
    {Message::DataNotStarted, "Data chunk not started"},
    {Message::AdvanceBuffer, "Couldn't advance IO buffer"},
    // Writing: finishing the file
    {Message::LostCloseHandle, "Lost mm handle!"},
    {Message::SetInfo, "Couldn't set info"},
    {Message::AscendData, "couldn't ascend out of 'data' chunk"},
    {Message::AscendRiff, "couldn't ascend out of Riff chunk"},
    {Message::DescendRiff, "couldn't descend into Riff chunk"},
    {Message::DataSizeDiffers, "Data written differs from the size planned"},
    {Message::PlaceFile, "Couldn't put the finished file in place"},
    {Message::SyncFolder, "The file is in place, but its folder couldn't be synced to the disk"},
};

constexpr bool InOrder() {
    for (std::size_t i = 0; i < std::size(kMessages); ++i)
        if (static_cast<std::size_t>(kMessages[i].message) != i) return false;
    return std::size(kMessages) == static_cast<std::size_t>(Message::Count);
}
static_assert(InOrder(), "kMessages lists every Message once, in order");

char* Bytes(void* p) { return static_cast<char*>(p); }
const char* Bytes(const void* p) { return static_cast<const char*>(p); }

}  // namespace

DrelWaveFile::DrelWaveFile() = default;
DrelWaveFile::~DrelWaveFile() { Abandon(); }

HRESULT DrelWaveFile::Fail(HRESULT hr, Message message) {
    lastError = kMessages[static_cast<std::size_t>(message)].text;
    systemError = 0;
    refusal = {};
    return hr;
}

HRESULT DrelWaveFile::FailSystem(HRESULT hr, Message message) {
    const int reason = errno;
    Fail(hr, message);
    systemError = reason;
    return hr;
}

HRESULT DrelWaveFile::Open(const char* fileName, const WAVEFORMATEXTENSIBLE* writeFormat,
                           std::int32_t openMode) {
    return OpenPlanned(fileName, writeFormat, openMode, std::nullopt);
}

HRESULT DrelWaveFile::Open(const char* fileName, const WAVEFORMATEXTENSIBLE* writeFormat,
                           std::int32_t openMode, std::uint64_t dataBytes) {
    return OpenPlanned(fileName, writeFormat, openMode, dataBytes);
}

HRESULT DrelWaveFile::OpenPlanned(const char* fileName, const WAVEFORMATEXTENSIBLE* writeFormat,
                                  std::int32_t openMode, std::optional<std::uint64_t> dataBytes) {
    // A handle left open would hold its descriptor, and a write its temporary file, for
    // the life of the program. This also leaves a fresh buffer state, so nothing of an
    // earlier file's buffer is ever written through.
    Abandon();
    mode = openMode;
    systemError = 0;
    refusal = {};
    syncFailed = false;
    unopened = false;
    container = wave::Container::Riff;
    if (mode != kModeRead) return OpenForWriting(fileName, writeFormat, dataBytes);

    if (fileName == nullptr) return E_INVALIDARG;
    format.reset();
    dataSize = dataHeld = dataLeft = 0;
    dataSizeGuessed = false;
    handle = mmioOpenA(fileName, nullptr, MMIO_ALLOCBUF | MMIO_READ);
    const int openError = errno;
    HRESULT hr = ParseHeader();
    if (Failed(hr)) {
        // A file that would not open fails as one that is no wave file; why it would not
        // open is the system's reason.
        unopened = handle == nullptr;
        if (unopened)
            systemError = openError;
        else
            mmioClose(handle, 0);
        handle = nullptr;
        return hr;
    }
    hr = StartData();
    if (Failed(hr)) return hr;
    MeasureData();
    return S_OK;
}

void DrelWaveFile::MeasureData() {
    std::uint64_t declared = dataChunk.cksize;
    bool unknown = declared == kSizeUnknown;
    if (container != wave::Container::Riff && unknown) {
        declared = dataSize64;
        unknown = declared == UINT64_MAX;
    }
    const std::int64_t end = mmioFileSize(handle);
    const std::uint64_t after =
        end > dataChunk.dwDataOffset ? static_cast<std::uint64_t>(end) - dataChunk.dwDataOffset : 0;
    dataSizeGuessed = unknown || (declared == 0 && after != 0);
    dataSize = dataSizeGuessed ? after : declared;
    dataHeld = std::min(dataSize, after);
    dataLeft = dataSize;
}

std::uint64_t DrelWaveFile::Frames() const {
    const std::uint32_t frameBytes = format ? wave::FrameBytes(format->Header()) : 0;
    return frameBytes != 0 ? dataHeld / frameBytes : 0;
}

HRESULT DrelWaveFile::OpenForWriting(const char* fileName, const WAVEFORMATEXTENSIBLE* writeFormat,
                                     std::optional<std::uint64_t> dataBytes) {
    if (writeFormat == nullptr) return E_INVALIDARG;
    handle =
        mmioOpenA(fileName, nullptr,
                  MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_CREATE | (syncOnClose ? 0 : MMIO_NOSYNC));
    if (handle == nullptr) {
        systemError = errno;
        refusal = platform::SafeFile::LastRefusal();
        return E_FAIL;
    }
    plannedBytes = dataBytes;
    bytesWritten = 0;
    pieceFailed = false;
    factFrameBytes = FactCountsFrames(*writeFormat) ? writeFormat->Format.nBlockAlign : 0;
    if (dataBytes &&
        RiffFileBytes(*writeFormat, ExtraBytes(extraChunks), *dataBytes) > rf64Threshold)
        container = wave::Container::Rf64;
    const HRESULT hr = container == wave::Container::Rf64 ? WriteRf64Header(*writeFormat)
                                                          : WriteHeader(*writeFormat);
    if (Failed(hr)) {
        Abandon();
        return hr;
    }
    return StartData();
}

HRESULT DrelWaveFile::ParseHeader() {
    format.reset();
    HRESULT hr = EnterRiff();
    if (Failed(hr)) return hr;
    if (container != wave::Container::Riff) {
        hr = ReadSizes64();
        if (Failed(hr)) return hr;
    }
    MMCKINFO fmt{};
    fmt.ckid = wave::kFmtId;
    if (mmioDescend(handle, &fmt, &riffChunk, MMIO_FINDCHUNK) != 0)
        return Fail(E_FAIL, Message::NoFormat);
    hr = ReadFormat(fmt);
    if (Failed(hr)) return hr;
    if (mmioAscend(handle, &fmt, 0) != 0) {
        format.reset();
        return Fail(E_FAIL, Message::AscendFormat);
    }
    return S_OK;
}

HRESULT DrelWaveFile::EnterRiff() {
    if (mmioDescend(handle, &riffChunk, nullptr, 0) != 0)
        return FailSystem(E_FAIL, Message::EnterRiff);
    switch (riffChunk.ckid) {
        case FOURCC_RIFF:
            container = wave::Container::Riff;
            break;
        case wave::kRf64Id:
        case wave::kBw64Id: {
            container =
                riffChunk.ckid == wave::kRf64Id ? wave::Container::Rf64 : wave::Container::Bw64;
            // The file services read a form type only after "RIFF".
            std::uint8_t form[4] = {};
            if (mmioRead(handle, Bytes(form), 4) != 4)
                return FailSystem(E_FAIL, Message::EnterRiff);
            riffChunk.fccType = le::Get32(form);
            break;
        }
        default:
            return Fail(E_FAIL, Message::NotWave);
    }
    if (riffChunk.fccType != wave::kWaveForm) return Fail(E_FAIL, Message::NotWave);
    return S_OK;
}

HRESULT DrelWaveFile::ReadSizes64() {
    MMCKINFO ds64{};
    ds64.ckid = wave::kDs64Id;
    if (mmioDescend(handle, &ds64, &riffChunk, MMIO_FINDCHUNK) != 0)
        return Fail(E_FAIL, Message::NoDs64);
    // The RIFF size, then the data size; the rest is of no use to a reader of samples.
    std::uint8_t sizes[16] = {};
    if (ds64.cksize < sizeof sizes || mmioRead(handle, Bytes(sizes), sizeof sizes) != sizeof sizes)
        return Fail(E_FAIL, Message::Ds64TooSmall);
    dataSize64 = le::Get64(sizes + 8);
    // The format is searched for from the first chunk on, wherever `ds64` stood; a seek
    // that failed would leave the search nothing to find, which says as much.
    mmioSeek(handle, static_cast<std::int64_t>(riffChunk.dwDataOffset) + 4, SEEK_SET);
    return S_OK;
}

HRESULT DrelWaveFile::ReadFormat(const MMCKINFO& fmt) {
    std::array<std::uint8_t, wave::kExRecordSize> local{};
    if (mmioRead(handle, Bytes(local.data()), wave::kPcmRecordSize) != wave::kPcmRecordSize)
        return Fail(E_FAIL, Message::FormatTooSmall);

    const WAVEFORMATEX header = wave::DecodeEx(local);
    switch (header.wFormatTag) {
        case WAVE_FORMAT_PCM:
        case WAVE_FORMAT_IEEE_FLOAT:
            // Whatever follows these records describes nothing a reader of samples needs.
            isExtensible = 0;
            isBFormat = 0;
            break;
        case WAVE_FORMAT_EXTENSIBLE:
            // A failed read leaves the count at 0, which the extensible check refuses.
            mmioRead(handle, Bytes(&local[16]), 2);
            isExtensible = 1;
            break;
        default:
            return Fail(E_FAIL, Message::NotPcm);
    }

    format = std::make_unique<wave::FormatBlock>(local);
    const std::size_t extra = format->Extra().size();
    if (extra != 0) {
        // Only what the chunk itself holds counts: bytes past its end belong to the next.
        const std::size_t inChunk =
            fmt.cksize > wave::kExRecordSize ? fmt.cksize - wave::kExRecordSize : 0;
        const LONG wanted = static_cast<LONG>(std::min(extra, inChunk));
        const LONG got = mmioRead(handle, Bytes(format->Extra().data()), wanted);
        // A count claiming more than the chunk holds does no harm as long as the chunk
        // holds the fields the samples are described by.
        if (header.wFormatTag == WAVE_FORMAT_EXTENSIBLE && got < wave::kExtensibleExtraSize) {
            isBFormat = 0;
            return Fail(E_FAIL, Message::ExtensibleNotPcm);
        }
    }
    return ReadSampleFormat(header.wFormatTag);
}

HRESULT DrelWaveFile::ReadSampleFormat(std::uint16_t tag) {
    const std::uint16_t bits = format->Header().wBitsPerSample;
    if (tag != WAVE_FORMAT_EXTENSIBLE) {
        samples = {tag == WAVE_FORMAT_IEEE_FLOAT ? wave::Encoding::Float : wave::Encoding::Integer,
                   bits, bits};
        return S_OK;
    }
    // Shorter than an extensible record, the block has no sub-format to compare.
    const auto ext = format->Extensible();
    const auto meaning = ext ? wave::SubFormatOf(ext->SubFormat) : std::nullopt;
    isBFormat = meaning && meaning->bFormat ? 1 : 0;
    if (!meaning) return Fail(E_FAIL, Message::ExtensibleNotPcm);
    // Writers that leave the valid bits at 0 mean all of them.
    const std::uint16_t valid = ext->wValidBitsPerSample != 0 ? ext->wValidBitsPerSample : bits;
    // Bits a sample does not have cannot carry the signal: such a header is wrong, and
    // which of its numbers is right is a guess.
    if (valid > bits) return Fail(E_FAIL, Message::ValidBitsPastContainer);
    samples = {meaning->encoding, bits, valid};
    return S_OK;
}

HRESULT DrelWaveFile::StartData() {
    if (handle == nullptr) return Fail(CO_E_NOTINITIALIZED, Message::LostReadHandle);

    if (mode != kModeRead) {
        // RF64's data size stands in ds64; a RIFF file's is set when it is closed.
        dataChunk.ckid = wave::kDataId;
        dataChunk.cksize = container == wave::Container::Rf64 ? kSizeUnknown : 0;
        if (mmioCreateChunk(handle, &dataChunk, 0) != 0)
            return FailSystem(E_FAIL, Message::CreateData);
        MMIOINFO info{};
        if (mmioGetInfo(handle, &info, 0) != 0) return FailSystem(E_FAIL, Message::GetWriteInfo);
        writeInfo = info;
        return S_OK;
    }

    // Until a data chunk is found, reads deliver nothing rather than another file's bytes.
    dataLeft = 0;
    if (mmioSeek(handle, static_cast<std::int64_t>(riffChunk.dwDataOffset) + 4, SEEK_SET) == -1)
        return Fail(E_FAIL, Message::SeekPastFormat);
    MMCKINFO found{};
    found.ckid = wave::kDataId;
    if (mmioDescend(handle, &found, &riffChunk, MMIO_FINDCHUNK) != 0)
        return Fail(E_FAIL, Message::NoData);
    dataChunk = found;
    mmioSeek(handle, dataChunk.dwDataOffset, SEEK_SET);
    return S_OK;
}

HRESULT DrelWaveFile::Read(void* buffer, std::uint32_t sizeToRead, std::uint32_t* sizeRead) {
    if (handle == nullptr) return Fail(CO_E_NOTINITIALIZED, Message::LostWaveHandle);
    if (buffer == nullptr || sizeRead == nullptr) return Fail(E_INVALIDARG, Message::ReadArguments);

    *sizeRead = 0;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(sizeToRead, dataLeft));
    dataLeft -= n;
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

std::uint32_t DrelWaveFile::ReadAt(std::uint64_t offset, void* buffer,
                                   std::uint32_t sizeToRead) const {
    const std::uint64_t left = offset < dataSize ? dataSize - offset : 0;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(sizeToRead, left));
    std::uint32_t delivered = 0;
    while (handle != nullptr && delivered < n) {
        const auto piece = static_cast<LONG>(std::min<std::uint32_t>(n - delivered, INT32_MAX));
        const LONG got = mmioReadAt(handle, Bytes(buffer) + delivered, piece,
                                    static_cast<std::int64_t>(DataStart() + offset + delivered));
        if (got <= 0) break;
        delivered += static_cast<std::uint32_t>(got);
        if (got < piece) break;
    }
    std::memset(Bytes(buffer) + delivered, 0, sizeToRead - delivered);
    return delivered;
}

HRESULT DrelWaveFile::WriteHeader(const WAVEFORMATEXTENSIBLE& writeFormat) {
    riffChunk.fccType = wave::kWaveForm;
    riffChunk.cksize = 0;
    if (mmioCreateChunk(handle, &riffChunk, MMIO_CREATERIFF) != 0)
        return FailSystem(E_FAIL, Message::CreateRiff);
    // The fact value is set when the file is closed.
    return WriteChunksBeforeData(writeFormat, kSizeUnknown);
}

// Its sizes are final from the start: the outer chunk says "see ds64", and ds64 holds
// the whole file's size, the data's and the frame count.
HRESULT DrelWaveFile::WriteRf64Header(const WAVEFORMATEXTENSIBLE& writeFormat) {
    const std::uint64_t data = *plannedBytes;
    const std::uint32_t frameBytes = wave::FrameBytes(writeFormat.Format);
    const std::uint64_t frames = frameBytes != 0 ? data / frameBytes : 0;

    riffChunk.ckid = wave::kRf64Id;
    riffChunk.cksize = kSizeUnknown;
    std::uint8_t form[4];
    le::Put32(form, wave::kWaveForm);
    if (mmioCreateChunk(handle, &riffChunk, 0) != 0 || mmioWrite(handle, Bytes(form), 4) != 4)
        return FailSystem(E_FAIL, Message::WriteRf64Header);

    MMCKINFO ds64{};
    ds64.ckid = wave::kDs64Id;
    ds64.cksize = kDs64Size;
    std::uint8_t sizes[kDs64Size] = {};
    le::Put64(sizes,
              kDs64ChunkBytes + RiffFileBytes(writeFormat, ExtraBytes(extraChunks), data) - 8);
    le::Put64(sizes + 8, data);
    le::Put64(sizes + 16, frames);
    // The table's length stays 0: no other chunk needs a 64-bit size.
    if (mmioCreateChunk(handle, &ds64, 0) != 0 ||
        mmioWrite(handle, Bytes(sizes), kDs64Size) != static_cast<LONG>(kDs64Size) ||
        mmioAscend(handle, &ds64, 0) != 0)
        return FailSystem(E_FAIL, Message::WriteRf64Header);

    // The frame count where it fits, as in ds64; otherwise "see ds64".
    return WriteChunksBeforeData(
        writeFormat, frames < kSizeUnknown ? static_cast<std::uint32_t>(frames) : kSizeUnknown);
}

// What follows the outer chunk in either container: fmt, fact, then the extra chunks.
HRESULT DrelWaveFile::WriteChunksBeforeData(const WAVEFORMATEXTENSIBLE& writeFormat,
                                            std::uint32_t factValue) {
    HRESULT hr = WriteFormatChunk(writeFormat);
    if (!Failed(hr)) hr = WriteFactChunk(factValue);
    if (!Failed(hr)) hr = WriteExtraChunks();
    return hr;
}

HRESULT DrelWaveFile::WriteFormatChunk(const WAVEFORMATEXTENSIBLE& writeFormat) {
    MMCKINFO fmt{};
    fmt.ckid = wave::kFmtId;
    if (mmioCreateChunk(handle, &fmt, 0) != 0) return FailSystem(E_FAIL, Message::CreateFormat);
    const auto record = wave::Encode(writeFormat);
    const std::size_t size = FmtSize(writeFormat);
    const bool pcm = writeFormat.Format.wFormatTag == WAVE_FORMAT_PCM;
    // The record holds 40 bytes; a cbSize claiming more has nothing behind it to write.
    if (size > record.size() ||
        mmioWrite(handle, Bytes(record.data()), static_cast<LONG>(size)) != static_cast<LONG>(size))
        return Fail(E_FAIL, pcm ? Message::WritePcmFormat : Message::WriteExFormat);
    if (mmioAscend(handle, &fmt, 0) != 0) return Fail(E_FAIL, Message::AscendIntoRiff);
    return S_OK;
}

HRESULT DrelWaveFile::WriteFactChunk(std::uint32_t value) {
    MMCKINFO fact{};
    fact.ckid = wave::kFactId;
    if (mmioCreateChunk(handle, &fact, 0) != 0) return Fail(E_FAIL, Message::CreateFact);
    std::uint8_t bytes[4];
    le::Put32(bytes, value);
    if (mmioWrite(handle, Bytes(bytes), 4) != 4) return Fail(E_FAIL, Message::WriteFact);
    if (mmioAscend(handle, &fact, 0) != 0) return Fail(E_FAIL, Message::AscendFact);
    return S_OK;
}

HRESULT DrelWaveFile::WriteExtraChunks() {
    for (const ExtraChunk& c : extraChunks) {
        if (c.bytes.size() > INT32_MAX) return Fail(E_FAIL, Message::WriteExtraChunk);
        MMCKINFO chunk{};
        chunk.ckid = c.id;
        const auto size = static_cast<LONG>(c.bytes.size());
        if (mmioCreateChunk(handle, &chunk, 0) != 0 ||
            mmioWrite(handle, Bytes(c.bytes.data()), size) != size ||
            mmioAscend(handle, &chunk, 0) != 0)
            return FailSystem(E_FAIL, Message::WriteExtraChunk);
    }
    return S_OK;
}

HRESULT DrelWaveFile::Write(std::uint32_t sizeToWrite, const void* data,
                            std::uint32_t* sizeWritten) {
    if (handle == nullptr) return Fail(CO_E_NOTINITIALIZED, Message::LostWriteHandle);
    if (sizeWritten == nullptr || data == nullptr) return Fail(E_INVALIDARG, Message::WritePointer);
    *sizeWritten = 0;
    if (!WriteLive()) {
        Abandon();
        return Fail(E_FAIL, Message::DataNotStarted);
    }
    const char* from = Bytes(data);
    std::uint32_t left = sizeToWrite;
    while (left > 0) {
        std::uint8_t* at = nullptr;
        std::uint32_t room = 0;
        if (const HRESULT hr = DataRoom(&at, &room); Failed(hr)) return hr;
        const std::uint32_t n = std::min(room, left);
        std::memcpy(at, from, n);
        Stored(n);
        from += n;
        left -= n;
        *sizeWritten += n;
    }
    return S_OK;
}

HRESULT DrelWaveFile::DataRoom(std::uint8_t** at, std::uint32_t* room) {
    if (handle == nullptr) return Fail(CO_E_NOTINITIALIZED, Message::LostWriteHandle);
    if (at == nullptr || room == nullptr) return Fail(E_INVALIDARG, Message::WritePointer);
    if (!WriteLive()) {
        Abandon();
        return Fail(E_FAIL, Message::DataNotStarted);
    }
    if (writeInfo.pchNext == writeInfo.pchEndWrite) {
        writeInfo.dwFlags |= MMIO_DIRTY;
        if (mmioAdvance(handle, &writeInfo, MMIO_WRITE) != 0)
            return FailSystem(E_FAIL, Message::AdvanceBuffer);
    }
    *at = reinterpret_cast<std::uint8_t*>(writeInfo.pchNext);
    *room = static_cast<std::uint32_t>(writeInfo.pchEndWrite - writeInfo.pchNext);
    return S_OK;
}

void DrelWaveFile::Stored(std::uint32_t bytes) {
    writeInfo.pchNext += bytes;
    bytesWritten += bytes;
}

HRESULT DrelWaveFile::WriteDataAt(std::uint64_t offset, const void* data, std::uint32_t count) {
    const auto at = static_cast<std::int64_t>(DataStart() + offset);
    if (handle != nullptr && WriteLive() && count <= INT32_MAX &&
        mmioWriteAt(handle, Bytes(data), static_cast<LONG>(count), at) == static_cast<LONG>(count))
        return S_OK;
    const int reason = errno;
    const std::lock_guard lock(pieceFailure);
    if (!pieceFailed) {
        pieceFailed = true;
        errno = reason;
        FailSystem(E_FAIL, Message::AdvanceBuffer);
    }
    return E_FAIL;
}

bool DrelWaveFile::ReserveData(std::uint64_t bytes) {
    return mmioReserve(handle, static_cast<std::int64_t>(DataStart() + bytesWritten + bytes));
}

HRESULT DrelWaveFile::DataWritten(std::uint64_t bytes) {
    if (handle == nullptr) return Fail(CO_E_NOTINITIALIZED, Message::LostWriteHandle);
    if (!WriteLive()) {
        Abandon();
        return Fail(E_FAIL, Message::DataNotStarted);
    }
    const auto end = static_cast<std::int64_t>(DataStart() + bytesWritten + bytes);
    if (mmioSeek(handle, end, SEEK_SET) != end) return FailSystem(E_FAIL, Message::AdvanceBuffer);
    if (mmioGetInfo(handle, &writeInfo, 0) != 0) return FailSystem(E_FAIL, Message::GetWriteInfo);
    bytesWritten += bytes;
    return S_OK;
}

HRESULT DrelWaveFile::Close() {
    if (mode == kModeRead) {
        if (handle != nullptr) mmioClose(handle, 0);
        handle = nullptr;
        return S_OK;
    }

    if (!completed) {
        if (const HRESULT hr = Complete(); Failed(hr)) return hr;
    }
    const MMRESULT placed = mmioClose(handle, 0);
    handle = nullptr;
    writeInfo = MMIOINFO{};
    completed = false;
    if (placed == MMIOERR_NOTDURABLE) {
        syncFailed = true;
        return FailSystem(S_FALSE, Message::SyncFolder);
    }
    if (placed != 0) return FailSystem(E_FAIL, Message::PlaceFile);
    return S_OK;
}

std::size_t DrelWaveFile::CloseSet(std::span<DrelWaveFile* const> files) {
    std::vector<HMMIO> handles;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (!files[k]->completed && Failed(files[k]->Complete())) return k;
        handles.push_back(files[k]->handle);
    }
    std::size_t placed = 0;
    bool durable = true;
    const std::size_t failed = mmioCloseSet(handles, placed, durable);
    for (std::size_t k = 0; k < files.size(); ++k) {
        DrelWaveFile& file = *files[k];
        file.handle = nullptr;
        file.writeInfo = MMIOINFO{};
        file.completed = false;
        if (k == failed) file.FailSystem(E_FAIL, Message::PlaceFile);
        if (k < placed && !durable) {
            file.syncFailed = true;
            file.FailSystem(S_FALSE, Message::SyncFolder);
        }
    }
    return failed;
}

HRESULT DrelWaveFile::Complete() {
    writeInfo.dwFlags |= MMIO_DIRTY;
    if (handle == nullptr) return Fail(CO_E_NOTINITIALIZED, Message::LostCloseHandle);
    if (!WriteLive()) {
        Abandon();
        return Fail(E_FAIL, Message::DataNotStarted);
    }
    if (mmioSetInfo(handle, &writeInfo, 0) != 0) return FailSystem(E_FAIL, Message::SetInfo);
    const HRESULT hr = container == wave::Container::Rf64 ? CloseRf64() : CloseRiff();
    if (Failed(hr)) return hr;
    if (mmioComplete(handle) != 0) return FailSystem(E_FAIL, Message::PlaceFile);
    completed = true;
    return S_OK;
}

HRESULT DrelWaveFile::CloseRiff() {
    if (mmioAscend(handle, &dataChunk, 0) != 0) return FailSystem(E_FAIL, Message::AscendData);
    if (mmioAscend(handle, &riffChunk, 0) != 0) return FailSystem(E_FAIL, Message::AscendRiff);
    mmioSeek(handle, 0, SEEK_SET);
    if (mmioDescend(handle, &riffChunk, nullptr, 0) != 0)
        return FailSystem(E_FAIL, Message::DescendRiff);
    dataChunk.ckid = wave::kFactId;
    if (mmioDescend(handle, &dataChunk, &riffChunk, MMIO_FINDCHUNK) == 0) {
        std::uint8_t value[4];
        le::Put32(value, factFrameBytes != 0 ? static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                                   bytesWritten / factFrameBytes, kSizeUnknown))
                                             : 0);
        mmioWrite(handle, Bytes(value), 4);
        mmioAscend(handle, &dataChunk, 0);
    }
    if (mmioAscend(handle, &riffChunk, 0) != 0) return FailSystem(E_FAIL, Message::AscendRiff);
    return S_OK;
}

// The sizes were written first; the samples must have filled exactly what they promised.
HRESULT DrelWaveFile::CloseRf64() {
    if (bytesWritten != plannedBytes) {
        Abandon();
        return Fail(E_FAIL, Message::DataSizeDiffers);
    }
    const char pad = 0;
    if ((bytesWritten & 1) != 0 && mmioWrite(handle, &pad, 1) != 1)
        return FailSystem(E_FAIL, Message::AscendData);
    return S_OK;
}

void DrelWaveFile::Abandon() {
    if (handle != nullptr) mmioClose(handle, MMIO_ABANDON);
    handle = nullptr;
    completed = false;
    writeInfo = MMIOINFO{};
}

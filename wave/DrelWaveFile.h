#pragma once

// One wave file, opened either for reading (an input channel) or for writing (the
// multichannel output). Reads RIFF, RF64 and BW64 files of integer or float samples;
// writes RIFF, or RF64 when the output will not fit 4 GiB. Never throws: every operation
// returns an HRESULT and, on failure, keeps a fixed English text in lastError.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/SafeFile.h"
#include "platform/hresult.h"
#include "platform/mmio.h"
#include "wave/SampleFormat.h"
#include "wave/WaveFormat.h"

class DrelWaveFile {
  public:
    static constexpr std::int32_t kModeRead = 1;
    static constexpr std::int32_t kModeWrite = 2;

    DrelWaveFile();
    // A file still open is abandoned: a write never completed must not take the place of
    // the file at its name, nor leave anything behind.
    ~DrelWaveFile();
    DrelWaveFile(const DrelWaveFile&) = delete;
    DrelWaveFile& operator=(const DrelWaveFile&) = delete;

    // mode 1 reads `fileName`; any other mode creates it from `writeFormat`. A created
    // file takes the place of any file at that name only when Close succeeds. A file still
    // open on this object is abandoned first.
    HRESULT Open(const char* fileName, const WAVEFORMATEXTENSIBLE* writeFormat, std::int32_t mode);
    // Creates `fileName` for exactly `dataBytes` of samples, as Open does for writing. An
    // output whose RIFF form would pass 4 GiB - 1 is written as RF64, its final sizes first;
    // then Close fails, and throws the file away, unless `dataBytes` were written. One that
    // fits is the RIFF file Open writes.
    HRESULT Open(const char* fileName, const WAVEFORMATEXTENSIBLE* writeFormat, std::int32_t mode,
                 std::uint64_t dataBytes);
    // For tests: outputs whose RIFF form would pass `fileBytes` become RF64, so that small
    // files take that path. Holds for every later Open on this object.
    void SetRf64Threshold(std::uint64_t fileBytes) { rf64Threshold = fileBytes; }
    // Chunks written after `fact` and before `data`, as given: the recorder's bext and
    // iXML an output carries. Holds for every later Open on this object, and counts in
    // the sizes that decide between RIFF and RF64.
    struct ExtraChunk {
        FOURCC id;
        std::vector<std::uint8_t> bytes;
    };
    void SetExtraChunks(std::vector<ExtraChunk> chunks) { extraChunks = std::move(chunks); }
    // Off: a written file is put in place without waiting for the disk (see MMIO_NOSYNC).
    // Holds for every later Open on this object.
    void SetSync(bool on) { syncOnClose = on; }
    // Reports the bytes actually delivered; the rest of `sizeToRead` is zeroed.
    HRESULT Read(void* buffer, std::uint32_t sizeToRead, std::uint32_t* sizeRead);
    // As Read would deliver them, `sizeToRead` bytes `offset` bytes into the data, the
    // rest zeroed: the count delivered. It moves nothing Read goes by, and may run beside
    // itself and Read on other threads.
    std::uint32_t ReadAt(std::uint64_t offset, void* buffer, std::uint32_t sizeToRead) const;
    HRESULT Write(std::uint32_t sizeToWrite, const void* data, std::uint32_t* sizeWritten);
    // For a writer that would otherwise build its bytes elsewhere only for Write to copy
    // them: the room in the file's own buffer, `*room` bytes at `*at`, the buffer written
    // out first when it is full. Stored then counts the first `bytes` of the room as
    // written, as Write would have.
    HRESULT DataRoom(std::uint8_t** at, std::uint32_t* room);
    void Stored(std::uint32_t bytes);
    // For writers of the data in pieces, each on a thread of its own and in no order:
    // `count` bytes `offset` bytes into the data, where nothing was written yet. Calls of
    // it may run side by side, and nothing else on this file may meanwhile; the first that
    // fails is the one LastError and SystemError tell. Once all are done, DataWritten
    // counts the data's first `bytes` as written, as Write would have, and writing goes on
    // after them.
    HRESULT WriteDataAt(std::uint64_t offset, const void* data, std::uint32_t count);
    // Before pieces: the blocks of the data's first `bytes` reserved at once, where the
    // pieces' own reservations, each taking the file from the other writers, would stall
    // them. False where they could not be: a file system without reservations may also
    // refuse, or fill with zeros, a write past the file's end, which pieces out of order
    // make; on a disk without room for them, writes in order fail where they always did.
    bool ReserveData(std::uint64_t bytes);
    HRESULT DataWritten(std::uint64_t bytes);
    // Where the samples start in the file, once its data chunk is found or begun.
    std::uint64_t DataStart() const { return dataChunk.dwDataOffset; }
    // Everything Close does for a written file but put it in place: its sizes written, its
    // data on the disk (unless not syncing). Then Close only puts it in place, so that
    // several files can be whole before any of them takes its name.
    HRESULT Complete();
    // S_FALSE when the written file is in place but its folder could not be synced:
    // SyncFailed, LastError and SystemError say so.
    HRESULT Close();
    // Close of several written files as one set: each made complete (if not yet), then all
    // put in place as nearly at once as names allow (platform/SafeFile.h, CommitSet). The
    // first that failed, LastError and SystemError saying why, or the count when none did;
    // the files before it are in place when the failure came after every one was complete.
    // Those in place whose folder could not be synced say SyncFailed.
    static std::size_t CloseSet(std::span<DrelWaveFile* const> files);
    // Throws away the file being written (any file at its name stays as it was), or
    // closes the file being read.
    void Abandon();

    const wave::FormatBlock* Format() const { return format.get(); }
    // The bytes the data chunk declares, from `ds64` in an RF64 or BW64 file. When the
    // size is unknown (0xFFFFFFFF in a RIFF file, or 0 with bytes after it, as unfinished
    // recordings and pipe writers leave it) the bytes from the chunk's start to the end
    // of the file.
    std::uint64_t DataSize() const { return dataSize; }
    // True when DataSize was taken to the end of the file for want of a true size.
    bool DataSizeGuessed() const { return dataSizeGuessed; }
    // Of DataSize, the bytes the file really holds: less when a recording was cut short.
    std::uint64_t DataHeld() const { return dataHeld; }
    // Of DataHeld, the whole frames (wave::FrameBytes each): what a reader of the samples
    // gets, whatever bytes past them the file holds.
    std::uint64_t Frames() const;
    // As the header says; which of them can be used is for the caller to judge.
    wave::SampleFormat Samples() const { return samples; }
    // Of the file being read, or being written.
    wave::Container Container() const { return container; }

    // Of a file being read: the first chunk `id` at the top level (a recorder's `bext` or
    // `iXML`), read into `bytes` when it holds at most `limit` bytes. Call it before the
    // first Read; reading then starts at the data as before.
    enum class ChunkFound : std::uint8_t { None, Read, TooLarge };
    ChunkFound ReadChunk(FOURCC id, std::uint32_t limit, std::vector<std::uint8_t>& bytes);
    bool IsExtensible() const { return isExtensible != 0; }
    // Either B-format sub-format, PCM or float.
    bool IsBFormat() const { return isBFormat != 0; }
    const std::string& LastError() const { return lastError; }
    std::int32_t Mode() const { return mode; }
    bool IsOpen() const { return handle != nullptr; }
    // errno of the system call behind the latest failure, 0 when there was none.
    int SystemError() const { return systemError; }
    // The latest Open for reading could not open the file at all (SystemError says why),
    // where any other failure found a file that is no wave file it reads.
    bool Unopened() const { return unopened; }
    // Of a file that could not be created: what the file layer found at its name.
    const platform::Refusal& OutputRefusal() const { return refusal; }
    // The latest Close put the file in place, its data on the disk, but could not sync its
    // folder: after a machine crash or power cut the name may lead to the old file, or none.
    bool SyncFailed() const { return syncFailed; }

    // What went wrong, one for each text lastError can hold.
    enum class Message : std::uint8_t {
        EnterRiff,
        NotWave,
        NoDs64,
        Ds64TooSmall,
        NoFormat,
        FormatTooSmall,
        NotPcm,
        ExtensibleNotPcm,
        ValidBitsPastContainer,
        AscendFormat,
        LostReadHandle,
        SeekPastFormat,
        NoData,
        LostWaveHandle,
        ReadArguments,
        CreateRiff,
        CreateFormat,
        WritePcmFormat,
        WriteExFormat,
        AscendIntoRiff,
        CreateFact,
        WriteFact,
        AscendFact,
        WriteRf64Header,
        WriteExtraChunk,
        CreateData,
        GetWriteInfo,
        LostWriteHandle,
        WritePointer,
        DataNotStarted,
        AdvanceBuffer,
        LostCloseHandle,
        SetInfo,
        AscendData,
        AscendRiff,
        DescendRiff,
        DataSizeDiffers,
        PlaceFile,
        SyncFolder,
        Count
    };

  private:
    HRESULT ParseHeader();
    HRESULT EnterRiff();
    HRESULT ReadSizes64();
    HRESULT ReadFormat(const MMCKINFO& fmt);
    HRESULT ReadSampleFormat(std::uint16_t tag);
    void MeasureData();
    HRESULT OpenPlanned(const char* fileName, const WAVEFORMATEXTENSIBLE* writeFormat,
                        std::int32_t mode, std::optional<std::uint64_t> dataBytes);
    HRESULT OpenForWriting(const char* fileName, const WAVEFORMATEXTENSIBLE* writeFormat,
                           std::optional<std::uint64_t> dataBytes);
    HRESULT StartData();
    HRESULT WriteHeader(const WAVEFORMATEXTENSIBLE& writeFormat);
    HRESULT WriteRf64Header(const WAVEFORMATEXTENSIBLE& writeFormat);
    HRESULT WriteChunksBeforeData(const WAVEFORMATEXTENSIBLE& writeFormat, std::uint32_t factValue);
    HRESULT WriteFormatChunk(const WAVEFORMATEXTENSIBLE& writeFormat);
    HRESULT WriteFactChunk(std::uint32_t value);
    HRESULT WriteExtraChunks();
    HRESULT CloseRiff();
    HRESULT CloseRf64();
    HRESULT Fail(HRESULT hr, Message message);
    // For a failure of the file services: keeps their errno as well.
    HRESULT FailSystem(HRESULT hr, Message message);
    bool WriteLive() const { return writeInfo.pchBuffer != nullptr; }

    std::unique_ptr<wave::FormatBlock> format;
    HMMIO handle = nullptr;
    MMCKINFO dataChunk{};
    MMCKINFO riffChunk{};
    std::uint64_t dataSize = 0;
    std::uint64_t dataHeld = 0;
    // Of the data chunk, the bytes reads have yet to deliver.
    std::uint64_t dataLeft = 0;
    bool dataSizeGuessed = false;
    wave::SampleFormat samples;
    wave::Container container = wave::Container::Riff;
    // The 64-bit data size of an RF64 or BW64 file's `ds64`.
    std::uint64_t dataSize64 = 0;
    MMIOINFO writeInfo{};
    // Of the file being written: the data size it was opened for, if it was, and the bytes
    // written so far.
    std::optional<std::uint64_t> plannedBytes;
    std::uint64_t bytesWritten = 0;
    // Which of the pieces written side by side failed first, if one did.
    std::mutex pieceFailure;
    bool pieceFailed = false;
    // A frame's bytes, where the fact chunk counts the frames written; 0 where it says 0.
    std::uint32_t factFrameBytes = 0;
    std::uint64_t rf64Threshold = 0xFFFFFFFF;
    std::vector<ExtraChunk> extraChunks;
    bool syncOnClose = true;
    bool syncFailed = false;
    bool unopened = false;
    // Complete has run: Close only puts the file in place.
    bool completed = false;
    std::int32_t mode = 0;
    std::int32_t isExtensible = 0;
    std::int32_t isBFormat = 0;
    std::string lastError;
    int systemError = 0;
    platform::Refusal refusal;
};

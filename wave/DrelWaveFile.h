#pragma once

// One wave file, opened either for reading (an input channel) or for writing (the
// four-channel output). Never throws: every operation returns an HRESULT and, on
// failure, keeps a fixed English text in lastError.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/hresult.h"
#include "platform/mmio.h"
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
    // Reports the bytes actually delivered; the rest of `sizeToRead` is zeroed.
    HRESULT Read(void* buffer, std::uint32_t sizeToRead, std::uint32_t* sizeRead);
    HRESULT Write(std::uint32_t sizeToWrite, const void* data, std::uint32_t* sizeWritten);
    HRESULT Close();
    // Throws away the file being written (any file at its name stays as it was), or
    // closes the file being read.
    void Abandon();

    const wave::FormatBlock* Format() const { return format.get(); }
    std::uint32_t DataSize() const { return dataSize; }
    // Of DataSize, the bytes the file really holds: less when a recording was cut short.
    std::uint32_t DataHeld() const { return dataHeld; }
    bool IsExtensible() const { return isExtensible != 0; }
    bool IsBFormat() const { return isBFormat != 0; }
    const std::string& LastError() const { return lastError; }
    std::int32_t Mode() const { return mode; }
    bool IsOpen() const { return handle != nullptr; }
    // errno of the system call behind the latest failure, 0 when there was none.
    int SystemError() const { return systemError; }

  private:
    HRESULT ParseHeader();
    HRESULT StartData();
    HRESULT WriteHeader(const WAVEFORMATEXTENSIBLE& writeFormat);
    HRESULT Fail(HRESULT hr, const char* message);
    // For a failure of the file services: keeps their errno as well.
    HRESULT FailSystem(HRESULT hr, const char* message);
    bool WriteLive() const { return writeInfo.pchBuffer != nullptr; }

    std::unique_ptr<wave::FormatBlock> format;
    HMMIO handle = nullptr;
    MMCKINFO dataChunk{};
    MMCKINFO riffChunk{};
    std::uint32_t dataSize = 0;
    std::uint32_t dataHeld = 0;
    MMIOINFO writeInfo{};
    std::int32_t mode = 0;
    std::int32_t isExtensible = 0;
    std::int32_t isBFormat = 0;
    std::string lastError;
    int systemError = 0;
};

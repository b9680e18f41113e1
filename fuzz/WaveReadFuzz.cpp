// Opens the input as a wave file and reads it the way the conversion does: block by
// block from the start of the data chunk until its declared size is spent.

#include <array>
#include <cstdint>
#include <cstdlib>

#include "MemoryFile.h"
#include "bformat/Engine.h"
#include "wave/DrelWaveFile.h"

namespace {

// Past the first empty read the conversion only goes on reading nothing until W's
// declared size is spent: nothing more to learn, and far too slow.
void ReadAll(DrelWaveFile& wave) {
    std::array<std::uint8_t, bformat::kBlockBytes> block;
    std::uint64_t left = wave.DataSize();
    while (left != 0) {
        const auto want =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(left, bformat::kBlockBytes));
        std::uint32_t got = want + 1;
        if (wave.Read(block.data(), want, &got) != S_OK || got > want) std::abort();
        if (got == 0) break;
        left -= want;
    }
}

void OpenAndRead(DrelWaveFile& wave, const char* path) {
    const HRESULT hr = wave.Open(path, nullptr, DrelWaveFile::kModeRead);
    if (Failed(hr)) {
        // Every refusal of a named file says why.
        if (wave.LastError().empty()) std::abort();
        // Left open by a failed search for the data chunk: it must read as empty.
        if (wave.IsOpen()) {
            std::array<std::uint8_t, 16> probe;
            std::uint32_t got = 1;
            if (wave.Read(probe.data(), sizeof probe, &got) != S_OK || got != 0) std::abort();
        }
    } else {
        const wave::FormatBlock* format = wave.Format();
        if (format == nullptr) std::abort();
        const WAVEFORMATEX header = format->Header();
        if (format->Bytes().size() != wave::kExRecordSize + header.cbSize) std::abort();
        if (wave.IsBFormat() && !wave.IsExtensible()) std::abort();
        if (wave.DataHeld() > wave.DataSize()) std::abort();
        ReadAll(wave);
    }
    wave.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    DrelWaveFile wave;
    OpenAndRead(wave, file.Path());
    // The window opens the same object again for every conversion.
    OpenAndRead(wave, file.Path());
    return 0;
}

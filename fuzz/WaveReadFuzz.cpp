// Opens the input as a wave file (RIFF, RF64 or BW64) and reads it the way the conversion
// does: the recorder's chunks first, as the output's metadata is gathered, then block by
// block from the start of the data chunk until its declared size is spent, each block
// taken as numbers in its own sample format.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "Expect.h"
#include "MemoryFile.h"
#include "bformat/Engine.h"
#include "bformat/Samples.h"
#include "meta/Bext.h"
#include "meta/Ixml.h"
#include "wave/ChunkIds.h"
#include "wave/DrelWaveFile.h"

namespace {

// Small enough that the fuzzer's inputs reach past it.
constexpr std::uint32_t kSmallLimit = 64;

using Block = std::array<std::uint8_t, bformat::kBlockBytes>;

// Integer samples never pass full scale, whatever their bytes; float ones may.
void CheckSamples(const DrelWaveFile& wave, const Block& block, std::uint32_t bytes) {
    const wave::SampleFormat format = bformat::AsRead(wave.Samples());
    if (!bformat::Accepted(wave.Samples())) return;
    const std::size_t count = bytes / format.Bytes();
    std::array<double, bformat::kBlockBytes / 2> values;
    bformat::Decode(block.data(), format, count, 1.0, values.data());
    if (format.encoding != wave::Encoding::Integer) return;
    const double full = bformat::FullScale(format);
    for (std::size_t i = 0; i < count; ++i) Expect(values[i] >= -full && values[i] < full);
    Expect(bformat::Peak(block.data(), format, count) < full);
}

// Past the first empty read the conversion only goes on reading nothing until W's
// declared size is spent: nothing more to learn, and far too slow. The first block read
// is kept, to be compared with a reading that found the recorder's chunks first.
std::vector<std::uint8_t> ReadAll(DrelWaveFile& wave) {
    Block block;
    std::vector<std::uint8_t> first;
    std::uint64_t left = wave.DataSize();
    while (left != 0) {
        const auto want =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(left, bformat::kBlockBytes));
        std::uint32_t got = want + 1;
        Expect(wave.Read(block.data(), want, &got) == S_OK && got <= want);
        if (first.empty()) first.assign(block.begin(), block.begin() + got);
        if (got == 0) break;
        CheckSamples(wave, block, got);
        left -= want;
    }
    return first;
}

// A chunk is read whole or not at all, never past the limit it is given.
std::vector<std::uint8_t> Chunk(DrelWaveFile& wave, FOURCC id) {
    std::vector<std::uint8_t> small;
    const auto smallFound = wave.ReadChunk(id, kSmallLimit, small);
    std::vector<std::uint8_t> bytes;
    const auto found = wave.ReadChunk(id, meta::kMaxChunkBytes, bytes);
    Expect(small.size() <= kSmallLimit && bytes.size() <= meta::kMaxChunkBytes);
    Expect((smallFound == DrelWaveFile::ChunkFound::None) ==
           (found == DrelWaveFile::ChunkFound::None));
    if (smallFound == DrelWaveFile::ChunkFound::Read) Expect(small == bytes);
    if (found != DrelWaveFile::ChunkFound::Read) Expect(bytes.empty());
    return bytes;
}

void CheckRecorderChunks(DrelWaveFile& wave) {
    const std::vector<std::uint8_t> bext = Chunk(wave, wave::kBextId);
    const auto parsed = meta::Bext::Parse(bext);
    Expect(parsed.has_value() == (bext.size() >= meta::kBextFixedSize));
    if (parsed) {
        const std::vector<std::uint8_t> carried = parsed->WithHistoryLine("A=PCM");
        Expect(std::equal(bext.begin(), bext.begin() + meta::kBextFixedSize, carried.begin()));
        Expect(parsed->Originator().size() <= 32 && parsed->Description().size() <= 256);
    }
    const std::vector<std::uint8_t> ixml = Chunk(wave, wave::kIxmlId);
    const std::string_view xml(reinterpret_cast<const char*>(ixml.data()), ixml.size());
    // What the reader takes for iXML, the rewrite takes too, and the other way round.
    Expect(meta::TrackNames(xml).has_value() == meta::RewriteTracks(xml, {}).has_value());
}

std::vector<std::uint8_t> OpenAndRead(DrelWaveFile& wave, const char* path, bool chunksFirst) {
    std::vector<std::uint8_t> first;
    const HRESULT hr = wave.Open(path, nullptr, DrelWaveFile::kModeRead);
    if (Failed(hr)) {
        // Every refusal of a named file says why.
        Expect(!wave.LastError().empty());
        // Left open by a failed search for the data chunk: it must read as empty.
        if (wave.IsOpen()) {
            std::array<std::uint8_t, 16> probe;
            std::uint32_t got = 1;
            Expect(wave.Read(probe.data(), sizeof probe, &got) == S_OK && got == 0);
        }
    } else {
        const wave::FormatBlock* format = wave.Format();
        Expect(format != nullptr);
        const WAVEFORMATEX header = format->Header();
        Expect(format->Bytes().size() == wave::kExRecordSize + header.cbSize);
        Expect(!wave.IsBFormat() || wave.IsExtensible());
        Expect(wave.DataHeld() <= wave.DataSize());
        // Only a 64-bit size, or one taken to the end of the file, passes 32 bits.
        Expect(wave.Container() != wave::Container::Riff || wave.DataSizeGuessed() ||
               wave.DataSize() < 0xFFFFFFFFu);
        if (chunksFirst) CheckRecorderChunks(wave);
        first = ReadAll(wave);
    }
    wave.Close();
    return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    DrelWaveFile wave;
    const std::vector<std::uint8_t> plain = OpenAndRead(wave, file.Path(), false);
    // The window opens the same object again for every conversion, and gathers the
    // recorder's chunks before it reads: the samples must be the same.
    Expect(OpenAndRead(wave, file.Path(), true) == plain);
    return 0;
}

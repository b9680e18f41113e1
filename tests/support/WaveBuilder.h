#pragma once

// Builds wave files inside the tests, byte by byte, so that every broken field a test
// relies on is written out where the test can say why.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "wave/SampleFormat.h"
#include "wave/WaveFormat.h"

namespace testwave {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::uint16_t v);
void Put32(Bytes& b, std::uint32_t v);
void Put64(Bytes& b, std::uint64_t v);
std::uint16_t Get16(const Bytes& b, std::size_t at);
std::uint32_t Get32(const Bytes& b, std::size_t at);
std::uint64_t Get64(const Bytes& b, std::size_t at);
Bytes SampleBytes(const std::vector<std::int16_t>& samples);

// A 16-byte PCM record (tag 1).
Bytes PcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);
// An extensible record: 40 bytes with cbSize 22, or `cbSize` and that many extra bytes.
Bytes ExtensibleFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                       const wave::Guid& subFormat, std::uint32_t mask = 0,
                       std::optional<std::uint16_t> cbSize = std::nullopt);

class WaveBuilder {
  public:
    // A chunk with the size word its payload implies, or `declared` in its place; a pad
    // byte follows an odd payload unless `pad` is false.
    WaveBuilder& Chunk(const std::string& id, const Bytes& payload,
                       std::optional<std::uint32_t> declared = std::nullopt, bool pad = true);
    WaveBuilder& Fmt(const Bytes& record) { return Chunk("fmt ", record); }
    WaveBuilder& Data(const Bytes& payload) { return Chunk("data", payload); }
    WaveBuilder& Data(const std::vector<std::int16_t>& samples) {
        return Data(SampleBytes(samples));
    }
    // Overrides the RIFF size word, which otherwise counts everything after it.
    WaveBuilder& RiffSize(std::uint32_t size);
    // The outer chunk's id: "RIFF", or "RF64"/"BW64" with a Ds64 chunk first.
    WaveBuilder& Outer(const std::string& id);
    // A 28-byte `ds64` chunk: the RIFF size, the data size, the sample count, no table.
    WaveBuilder& Ds64(std::uint64_t riffSize, std::uint64_t dataSize, std::uint64_t samples);
    WaveBuilder& FormType(const std::string& type);

    Bytes Build() const;
    void WriteTo(const std::filesystem::path& path) const;

  private:
    Bytes body_;
    std::optional<std::uint32_t> riffSize_;
    std::string formType_ = "WAVE";
    std::string outer_ = "RIFF";
};

// A plain 16-bit mono PCM file: the input every conversion expects.
Bytes MonoWave(const std::vector<std::int16_t>& samples, std::uint32_t rate = 48000);
void WriteMonoWave(const std::filesystem::path& path, const std::vector<std::int16_t>& samples,
                   std::uint32_t rate = 48000);
// A 16-bit mono file whose data chunk declares `bytes` and holds them as a hole in the
// file: silence of any length, on no disk space.
void WriteSparseSilence(const std::filesystem::path& path, std::uint32_t bytes,
                        std::uint32_t rate = 48000);
// Samples of `format` from numbers in its own scale (integers in steps, float as a fraction
// of full scale), as a file holds them. Integers must lie in the format's range.
Bytes EncodeSamples(const std::vector<double>& values, wave::SampleFormat format);
// The `count` samples of `format` at `at`, `stride` bytes apart, as numbers in its scale.
std::vector<double> DecodeSamples(const Bytes& bytes, std::size_t at, std::size_t count,
                                  std::size_t stride, wave::SampleFormat format);
// A mono file of `format` with the simplest record a reader takes for it: PCM (tag 1)
// for integers, IEEE float (tag 3) for float.
Bytes MonoWave(const std::vector<double>& values, wave::SampleFormat format,
               std::uint32_t rate = 48000);
// `count` samples, different for each `seed`, spanning the whole 16-bit range.
std::vector<std::int16_t> Signal(std::size_t count, std::uint32_t seed);

// A recorder's `bext` payload: the fixed part laid out field by field (description,
// originator, reference, date, time, time reference, version 2), then `history`.
Bytes BextPayload(std::uint64_t timeReference, const std::string& originator,
                  const std::string& history);
// A recorder's iXML document with one TRACK per name, and a project and scene that a
// rewrite must keep.
std::string IxmlDocument(const std::vector<std::string>& trackNames);
Bytes TextBytes(const std::string& text);
// The ids of a RIFF file's top-level chunks in file order, and the payload of the first
// with `id` (empty when there is none), walked by their size words.
std::vector<std::string> ChunkIds(const Bytes& file);
Bytes ChunkPayload(const Bytes& file, const std::string& id);

Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace testwave

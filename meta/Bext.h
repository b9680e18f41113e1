#pragma once

// The broadcast audio extension chunk (`bext`, EBU Tech 3285) as recorders write it: a
// fixed part of 602 bytes, then the coding history, lines of text that say how the audio
// came to be what it is. It is carried from input to output as bytes; only the fields
// ambimux reads or appends to are decoded.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace meta {

// The most of a recorder's chunk (bext, iXML) that is read into memory: real ones hold a
// few kilobytes; a larger one is left behind, with a word, rather than read whole.
inline constexpr std::uint32_t kMaxChunkBytes = 1024 * 1024;

// Description 256, originator 32, originator reference 32, date 10, time 8, time
// reference 8, version 2, UMID 64, loudness 10, reserved 180.
inline constexpr std::size_t kBextFixedSize = 602;

class Bext {
  public:
    // Nothing when the chunk is shorter than its fixed part: such a chunk has no time
    // reference to carry.
    static std::optional<Bext> Parse(std::span<const std::uint8_t> chunk);

    // Samples since midnight at the file's rate: where the recording starts.
    std::uint64_t TimeReference() const;
    std::string Originator() const;
    std::string Description() const;
    std::string CodingHistory() const;

    // The chunk with `line` added to the end of its coding history, each line ending in
    // CR LF as the history's own do; even in length, as every chunk
    // ambimux carries is (see RewriteTracks).
    std::vector<std::uint8_t> WithHistoryLine(std::string_view line) const;
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  private:
    explicit Bext(std::span<const std::uint8_t> chunk) : bytes_(chunk.begin(), chunk.end()) {}
    std::string Text(std::size_t at, std::size_t size) const;

    std::vector<std::uint8_t> bytes_;
};

// The coding-history line that describes a file ambimux wrote, in the form of EBU R 98:
// "A=PCM,F=48000,W=24,M=4ch,T=ambimux 0.1.0".
std::string HistoryLine(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels,
                        std::string_view version);

}  // namespace meta

#pragma once

// The bytes of a `fmt ` chunk: the format records as they stand in the file, the
// sub-formats we know, the speaker bits, and the building of the output format.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "wave/SampleFormat.h"

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr std::uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

namespace wave {
// A GUID in file order: a u32 and two u16 little-endian, then eight single bytes.
using Guid = std::array<std::uint8_t, 16>;
}  // namespace wave

// 00000001-0000-0010-8000-00AA00389B71
inline constexpr wave::Guid KSDATAFORMAT_SUBTYPE_PCM = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// 00000003-0000-0010-8000-00AA00389B71
inline constexpr wave::Guid KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// 00000001-0721-11D3-8644-C8C1CA000000: Ambisonic B-format, channels W, X, Y, Z.
inline constexpr wave::Guid SUBTYPE_AMBISONIC_B_FORMAT_PCM = {
    0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
// 00000003-0721-11D3-8644-C8C1CA000000: the same, in IEEE float samples.
inline constexpr wave::Guid SUBTYPE_AMBISONIC_B_FORMAT_IEEE_FLOAT = {
    0x03, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};

// Bit n of dwChannelMask names SPEAKER_NAMES[n].
inline constexpr std::array<std::string_view, 18> SPEAKER_NAMES = {"SPEAKER_FRONT_LEFT",
                                                                   "SPEAKER_FRONT_RIGHT",
                                                                   "SPEAKER_FRONT_CENTER",
                                                                   "SPEAKER_LOW_FREQUENCY",
                                                                   "SPEAKER_BACK_LEFT",
                                                                   "SPEAKER_BACK_RIGHT",
                                                                   "SPEAKER_FRONT_LEFT_OF_CENTER",
                                                                   "SPEAKER_FRONT_RIGHT_OF_CENTER",
                                                                   "SPEAKER_BACK_CENTER",
                                                                   "SPEAKER_SIDE_LEFT",
                                                                   "SPEAKER_SIDE_RIGHT",
                                                                   "SPEAKER_TOP_CENTER",
                                                                   "SPEAKER_TOP_FRONT_LEFT",
                                                                   "SPEAKER_TOP_FRONT_CENTER",
                                                                   "SPEAKER_TOP_FRONT_RIGHT",
                                                                   "SPEAKER_TOP_BACK_LEFT",
                                                                   "SPEAKER_TOP_BACK_CENTER",
                                                                   "SPEAKER_TOP_BACK_RIGHT"};

// 16 bytes on disk.
struct PCMWAVEFORMAT {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
};

// 18 bytes on disk, then cbSize extra bytes.
struct WAVEFORMATEX : PCMWAVEFORMAT {
    std::uint16_t cbSize;
};

// 40 bytes on disk: the extended record with cbSize 22.
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    std::uint16_t wValidBitsPerSample;
    std::uint32_t dwChannelMask;
    wave::Guid SubFormat;
};

namespace wave {

inline constexpr std::size_t kPcmRecordSize = 16;
inline constexpr std::size_t kExRecordSize = 18;
inline constexpr std::size_t kExtensibleRecordSize = 40;
inline constexpr std::uint16_t kExtensibleExtraSize = 22;

// The record's bytes exactly as they stand in a file.
std::array<std::uint8_t, kExtensibleRecordSize> Encode(const WAVEFORMATEXTENSIBLE& record);
// The first 18 bytes of a format block, decoded. `bytes` holds at least 18.
WAVEFORMATEX DecodeEx(std::span<const std::uint8_t> bytes);

// A format read from a file: one block of 18 + cbSize bytes holding an extended record.
class FormatBlock {
  public:
    // `header` is the 18-byte record whose cbSize gives the size of the extra part.
    explicit FormatBlock(std::span<const std::uint8_t, kExRecordSize> header);

    WAVEFORMATEX Header() const { return DecodeEx(bytes_); }
    std::span<std::uint8_t> Extra() { return std::span(bytes_).subspan(kExRecordSize); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    // The extensible fields, when the block is long enough to hold them.
    std::optional<WAVEFORMATEXTENSIBLE> Extensible() const;

  private:
    std::vector<std::uint8_t> bytes_;
};

// The bytes of one frame: a whole number of bytes for each sample of each channel, as
// samples are stored, whatever the record's block align says. 0 for a record of no
// channels.
constexpr std::uint32_t FrameBytes(const WAVEFORMATEX& f) {
    return std::uint32_t{f.nChannels} * ((f.wBitsPerSample + 7u) / 8u);
}

// What a sub-format identifier means: the samples' encoding, whether it marks the
// channels as B-format, and its name for people. Empty for an identifier we do not know.
struct SubFormatMeaning {
    Encoding encoding;
    bool bFormat;
    std::string_view name;
};
std::optional<SubFormatMeaning> SubFormatOf(const Guid& subFormat);

// How an output says what its channels are. B-format: the B-format identifier (W, X, Y,
// Z, no speaker positions); Quad: four speakers, front and back, left and right; Plain:
// channels that are no speakers, as AmbiX sets and single-channel files are. Simplest: not
// extensible at all, the record every reader takes for one channel: PCM (tag 1, 16 bytes)
// for integers, IEEE float (tag 3, no extra bytes) for float.
enum class Marking : std::uint8_t { BFormat, Quad, Plain, Simplest };

// The 40-byte extensible record of an output (but for Simplest): valid bits equal to the
// container, the PCM or float identifier of the marking. The caller has checked that the byte rate
// (rate x channels x bytes) fits 32 bits.
WAVEFORMATEXTENSIBLE OutputFormat(std::uint32_t rate, std::uint16_t channels, SampleFormat samples,
                                  Marking marking);

// The outer chunk of a file: plain RIFF, whose sizes are 32-bit, or one of the two
// whose sizes past 4 GiB stand in a `ds64` chunk (EBU Tech 3306, ITU-R BS.2088).
enum class Container : std::uint8_t { Riff, Rf64, Bw64 };

}  // namespace wave

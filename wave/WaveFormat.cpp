/*
 * Converts wave format records between structs and little-endian bytes, tells what a sub-format
 * GUID means, and builds the record for an output. FormatBlock keeps raw bytes and decodes them as
 * an extensible record on request, through DecodeEx for the base fields. Encode and the decoders
 * share the same byte offsets, so a layout change must be made in both.
 */
#include "wave/WaveFormat.h"

#include <algorithm>

#include "platform/LittleEndian.h"

namespace wave {

// Each field is put at its own offset, so neither struct padding nor the host's byte order reaches
// the result.
std::array<std::uint8_t, kExtensibleRecordSize> Encode(const WAVEFORMATEXTENSIBLE& record) {
    std::array<std::uint8_t, kExtensibleRecordSize> b{};
    const WAVEFORMATEX& f = record.Format;
    le::Put16(&b[0], f.wFormatTag);
    le::Put16(&b[2], f.nChannels);
    le::Put32(&b[4], f.nSamplesPerSec);
    le::Put32(&b[8], f.nAvgBytesPerSec);
    le::Put16(&b[12], f.nBlockAlign);
    le::Put16(&b[14], f.wBitsPerSample);
    le::Put16(&b[16], f.cbSize);
    le::Put16(&b[18], record.wValidBitsPerSample);
    le::Put32(&b[20], record.dwChannelMask);
    std::copy(record.SubFormat.begin(), record.SubFormat.end(), b.begin() + 24);
    return b;
}

// Reads bytes 0 to 17 without checking the length, so the caller must pass at least 18.
WAVEFORMATEX DecodeEx(std::span<const std::uint8_t> b) {
    WAVEFORMATEX f{};
    f.wFormatTag = le::Get16(&b[0]);
    f.nChannels = le::Get16(&b[2]);
    f.nSamplesPerSec = le::Get32(&b[4]);
    f.nAvgBytesPerSec = le::Get32(&b[8]);
    f.nBlockAlign = le::Get16(&b[12]);
    f.wBitsPerSample = le::Get16(&b[14]);
    f.cbSize = le::Get16(&b[16]);
    return f;
}

FormatBlock::FormatBlock(std::span<const std::uint8_t, kExRecordSize> header)
    : bytes_(header.begin(), header.end()) {
    // Bytes past the header start as zeros: a size field of 22 gives 18 + 22 = 40 bytes.
    bytes_.resize(kExRecordSize + le::Get16(&header[16]));
}

std::optional<WAVEFORMATEXTENSIBLE> FormatBlock::Extensible() const {
    // Must come before the reads below, which reach byte 39.
    if (bytes_.size() < kExtensibleRecordSize) return std::nullopt;
    WAVEFORMATEXTENSIBLE r{};
    r.Format = DecodeEx(bytes_);
    r.wValidBitsPerSample = le::Get16(&bytes_[18]);
    r.dwChannelMask = le::Get32(&bytes_[20]);
    std::copy_n(bytes_.begin() + 24, r.SubFormat.size(), r.SubFormat.begin());
    return r;
}

std::optional<SubFormatMeaning> SubFormatOf(const Guid& subFormat) {
    struct Known {
        const Guid* id;
        SubFormatMeaning meaning;
    };
    static constexpr std::array<Known, 4> kKnown = {{
        {&KSDATAFORMAT_SUBTYPE_PCM, {Encoding::Integer, false, "PCM"}},
        {&KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, {Encoding::Float, false, "IEEE float"}},
        {&SUBTYPE_AMBISONIC_B_FORMAT_PCM, {Encoding::Integer, true, "B-format PCM"}},
        {&SUBTYPE_AMBISONIC_B_FORMAT_IEEE_FLOAT, {Encoding::Float, true, "B-format IEEE float"}},
    }};
    for (const Known& k : kKnown)
        if (*k.id == subFormat) return k.meaning;
    return std::nullopt;
}

WAVEFORMATEXTENSIBLE OutputFormat(std::uint32_t rate, std::uint16_t channels, SampleFormat samples,
                                  Marking marking) {
    const bool isFloat = samples.encoding == Encoding::Float;
    WAVEFORMATEXTENSIBLE r{};
    WAVEFORMATEX& f = r.Format;
    f.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = samples.bits;
    // Four 24-bit channels give 4 * 3 = 12 bytes a frame, and at 48000 Hz 576000 bytes a second.
    f.nBlockAlign = static_cast<std::uint16_t>(channels * samples.Bytes());
    f.nAvgBytesPerSec = f.nBlockAlign * rate;
    f.cbSize = kExtensibleExtraSize;
    // The plain tag carries no extension, so the size is 0 and the extensible fields stay zero.
    if (marking == Marking::Simplest) {
        f.wFormatTag = isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
        f.cbSize = 0;
        return r;
    }
    // Declares the whole container valid, whatever samples.validBits says: 20 bits in 24 go out as
    // 24.
    r.wValidBitsPerSample = samples.bits;
    if (marking == Marking::BFormat)
        r.SubFormat =
            isFloat ? SUBTYPE_AMBISONIC_B_FORMAT_IEEE_FLOAT : SUBTYPE_AMBISONIC_B_FORMAT_PCM;
    else
        r.SubFormat = isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    // FL FR BL BR. The B-format's channels are no speakers, and neither are plain ones.
    r.dwChannelMask = marking == Marking::Quad ? 0x33 : 0;
    return r;
}

}  // namespace wave

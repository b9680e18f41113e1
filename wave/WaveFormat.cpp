#include "wave/WaveFormat.h"

#include <algorithm>

namespace wave {

namespace {

void Put16(std::uint8_t* b, std::uint16_t v) {
    b[0] = static_cast<std::uint8_t>(v);
    b[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t Get16(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | b[1] << 8); }

std::uint32_t Get32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace

std::array<std::uint8_t, kExtensibleRecordSize> Encode(const WAVEFORMATEXTENSIBLE& record) {
    std::array<std::uint8_t, kExtensibleRecordSize> b{};
    const WAVEFORMATEX& f = record.Format;
    Put16(&b[0], f.wFormatTag);
    Put16(&b[2], f.nChannels);
    Put32(&b[4], f.nSamplesPerSec);
    Put32(&b[8], f.nAvgBytesPerSec);
    Put16(&b[12], f.nBlockAlign);
    Put16(&b[14], f.wBitsPerSample);
    Put16(&b[16], f.cbSize);
    Put16(&b[18], record.wValidBitsPerSample);
    Put32(&b[20], record.dwChannelMask);
    std::copy(record.SubFormat.begin(), record.SubFormat.end(), b.begin() + 24);
    return b;
}

WAVEFORMATEX DecodeEx(std::span<const std::uint8_t> b) {
    WAVEFORMATEX f{};
    f.wFormatTag = Get16(&b[0]);
    f.nChannels = Get16(&b[2]);
    f.nSamplesPerSec = Get32(&b[4]);
    f.nAvgBytesPerSec = Get32(&b[8]);
    f.nBlockAlign = Get16(&b[12]);
    f.wBitsPerSample = Get16(&b[14]);
    f.cbSize = Get16(&b[16]);
    return f;
}

FormatBlock::FormatBlock(std::span<const std::uint8_t, kExRecordSize> header)
    : bytes_(header.begin(), header.end()) {
    bytes_.resize(kExRecordSize + Get16(&header[16]));
}

std::optional<WAVEFORMATEXTENSIBLE> FormatBlock::Extensible() const {
    if (bytes_.size() < kExtensibleRecordSize) return std::nullopt;
    WAVEFORMATEXTENSIBLE r{};
    r.Format = DecodeEx(bytes_);
    r.wValidBitsPerSample = Get16(&bytes_[18]);
    r.dwChannelMask = Get32(&bytes_[20]);
    std::copy_n(bytes_.begin() + 24, r.SubFormat.size(), r.SubFormat.begin());
    return r;
}

void BuildFormat(WAVEFORMATEXTENSIBLE& record, std::uint32_t sampleRate, std::int8_t kind) {
    struct Layout {
        std::uint16_t channels;
        std::uint32_t mask;
        const Guid* subFormat;
    };
    static constexpr std::array<Layout, 6> kLayouts = {{
        {4, 0x33, &KSDATAFORMAT_SUBTYPE_PCM},   // FL FR BL BR
        {5, 0x37, &KSDATAFORMAT_SUBTYPE_PCM},   // + FC
        {6, 0x137, &KSDATAFORMAT_SUBTYPE_PCM},  // + FC BC
        {7, 0x637, &KSDATAFORMAT_SUBTYPE_PCM},  // + FC SL SR
        {8, 0, &KSDATAFORMAT_SUBTYPE_PCM},
        {4, 0, &SUBTYPE_AMBISONIC_B_FORMAT_PCM},
    }};
    if (kind >= 0 && static_cast<std::size_t>(kind) < kLayouts.size()) {
        const Layout& l = kLayouts[static_cast<std::size_t>(kind)];
        record.Format.nChannels = l.channels;
        record.dwChannelMask = l.mask;
        record.SubFormat = *l.subFormat;
    }
    WAVEFORMATEX& f = record.Format;
    f.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.nSamplesPerSec = sampleRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<std::uint16_t>(f.nChannels * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = static_cast<std::uint32_t>(f.nBlockAlign) * f.nSamplesPerSec;
    f.cbSize = kExtensibleExtraSize;
    record.wValidBitsPerSample = 16;
}

}  // namespace wave

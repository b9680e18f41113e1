/*
 * Makes wave files in memory for tests and takes them apart again. Little-endian helpers append
 * and read single fields; the format and sample functions use them to make payloads, and the
 * builder appends these as chunks to one body in the order of the calls. The outer header is put
 * in front only when the file is built, because its size depends on the finished body. In the
 * other direction a chunk walker finds ids and payloads in finished bytes, and samples are decoded
 * back to numbers. Helpers for metadata payloads, whole files and temporary folders complete the
 * set.
 */
#include "support/WaveBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/LittleEndian.h"

namespace testwave {

namespace {

// The type of the value sets the width of the field, so a caller must pass exactly the type it
// wants written.
template <class T>
void Append(Bytes& b, T v) {
    std::uint8_t word[sizeof(T)];
    le::Put(word, v);
    // One at a time: GCC 12 at -O3 warns falsely on inserting the range.
    for (const std::uint8_t byte : word) b.push_back(byte);
}

template <class T>
T At(const Bytes& b, std::size_t at) {
    // A field may end exactly at the end of the bytes: in 12 bytes a 32-bit read at 8 succeeds and
    // one at 9 throws, so a test fails with a message instead of reading stray memory.
    if (at + sizeof(T) > b.size()) throw std::out_of_range("read past the bytes");
    return le::Get<T>(b.data() + at);
}

}  // namespace

void Put16(Bytes& b, std::uint16_t v) { Append(b, v); }
void Put32(Bytes& b, std::uint32_t v) { Append(b, v); }
void Put64(Bytes& b, std::uint64_t v) { Append(b, v); }
std::uint16_t Get16(const Bytes& b, std::size_t at) { return At<std::uint16_t>(b, at); }
std::uint32_t Get32(const Bytes& b, std::size_t at) { return At<std::uint32_t>(b, at); }
std::uint64_t Get64(const Bytes& b, std::size_t at) { return At<std::uint64_t>(b, at); }

Bytes SampleBytes(const std::vector<std::int16_t>& samples) {
    Bytes b;
    b.reserve(samples.size() * 2);
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE and is written FE FF.
    for (std::int16_t s : samples) Put16(b, static_cast<std::uint16_t>(s));
    return b;
}

Bytes PcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes b;
    // Bytes in one frame of all channels: 4 channels of 24 bits give 12. The byte rate below is
    // built on it, 96000 for 48000 Hz mono at 16 bits.
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    Put16(b, WAVE_FORMAT_PCM);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * align);
    Put16(b, align);
    Put16(b, bits);
    return b;
}

Bytes ExtensibleFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                       const wave::Guid& subFormat, std::uint32_t mask,
                       std::optional<std::uint16_t> cbSize) {
    Bytes b = PcmFormat(channels, rate, bits);
    // Replaces the PCM tag with 0xFFFE, low byte first; the other 14 bytes have the same layout in
    // both kinds of record.
    b[0] = 0xFE;
    b[1] = 0xFF;
    if (cbSize) {
        Put16(b, *cbSize);
        Bytes extra;
        Put16(extra, bits);
        Put32(extra, mask);
        extra.insert(extra.end(), subFormat.begin(), subFormat.end());
        // The whole extra part is 2 + 4 + 16 = 22 bytes, here cut or filled with zeros to the
        // length asked for. A cbSize of 21 loses the last byte of the sub-format and gives a
        // record of 16 + 2 + 21 = 39 bytes; 0 leaves just 18.
        extra.resize(*cbSize, 0);
        b.insert(b.end(), extra.begin(), extra.end());
        return b;
    }
    Put16(b, wave::kExtensibleExtraSize);
    Put16(b, bits);
    Put32(b, mask);
    b.insert(b.end(), subFormat.begin(), subFormat.end());
    return b;
}

WaveBuilder& WaveBuilder::Chunk(const std::string& id, const Bytes& payload,
                                std::optional<std::uint32_t> declared, bool pad) {
    // A reader expects the size word four bytes after the id starts, so an id of another length
    // would shift everything behind it.
    if (id.size() != 4) throw std::invalid_argument("chunk id must be four characters");
    body_.insert(body_.end(), id.begin(), id.end());
    // Only the size word follows `declared`; the payload is written as it is. Ten bytes declared
    // as 16 therefore make a chunk that promises more than it holds.
    Put32(body_, declared.value_or(static_cast<std::uint32_t>(payload.size())));
    body_.insert(body_.end(), payload.begin(), payload.end());
    // The pad depends on the real payload, not the declared size, and is not counted in the size
    // word.
    if (pad && payload.size() % 2 != 0) body_.push_back(0);
    return *this;
}

WaveBuilder& WaveBuilder::RiffSize(std::uint32_t size) {
    riffSize_ = size;
    return *this;
}

WaveBuilder& WaveBuilder::Outer(const std::string& id) {
    if (id.size() != 4) throw std::invalid_argument("chunk id must be four characters");
    outer_ = id;
    return *this;
}

WaveBuilder& WaveBuilder::Ds64(std::uint64_t riffSize, std::uint64_t dataSize,
                               std::uint64_t samples) {
    // 8 + 8 + 8 + 4 = 28 bytes, the last word being the length of the empty table. Chunks keep the
    // order of the calls, so call this before the others for a file that needs it first.
    Bytes payload;
    Put64(payload, riffSize);
    Put64(payload, dataSize);
    Put64(payload, samples);
    Put32(payload, 0);
    return Chunk("ds64", payload);
}

WaveBuilder& WaveBuilder::FormType(const std::string& type) {
    formType_ = type;
    return *this;
}

Bytes WaveBuilder::Build() const {
    Bytes b(outer_.begin(), outer_.end());
    // Counts the form type and the body but not the eight bytes of id and size before them. For
    // 300 mono samples of 16 bits the body is 24 + 8 + 600 = 632 bytes, the word 636 and the file
    // 644.
    Put32(b, riffSize_.value_or(static_cast<std::uint32_t>(4 + body_.size())));
    b.insert(b.end(), formType_.begin(), formType_.end());
    b.insert(b.end(), body_.begin(), body_.end());
    return b;
}

void WaveBuilder::WriteTo(const std::filesystem::path& path) const { WriteFile(path, Build()); }

Bytes MonoWave(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    return WaveBuilder().Fmt(PcmFormat(1, rate, 16)).Data(samples).Build();
}

void WriteMonoWave(const std::filesystem::path& path, const std::vector<std::int16_t>& samples,
                   std::uint32_t rate) {
    WriteFile(path, MonoWave(samples, rate));
}

void WriteSparseSilence(const std::filesystem::path& path, std::uint32_t bytes,
                        std::uint32_t rate) {
    // The header alone is 12 + 24 + 8 = 44 bytes. Its RIFF size must be set by hand to 44 - 8 = 36
    // plus the silence, because the builder sees an empty data payload and would count only the
    // 36.
    const Bytes header = WaveBuilder()
                             .Fmt(PcmFormat(1, rate, 16))
                             .Chunk("data", Bytes{}, bytes, false)
                             .RiffSize(36 + bytes)
                             .Build();
    WriteFile(path, header);
    // Growing the file adds bytes that read as zero, which is silence in 16-bit PCM, without
    // writing them.
    std::filesystem::resize_file(path, header.size() + bytes);
}

Bytes EncodeSamples(const std::vector<double>& values, wave::SampleFormat format) {
    Bytes b;
    const std::size_t size = format.bits / 8u;
    for (const double v : values) {
        std::uint64_t bits = 0;
        if (format.encoding == wave::Encoding::Integer) {
            // Two's complement of the whole number, its low `size` bytes.
            bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
        } else if (size == 4) {
            // Narrowed to float first, so that the four bytes copied are the pattern of a 32-bit
            // float and not half of a double.
            const float f = static_cast<float>(v);
            std::uint32_t u = 0;
            std::memcpy(&u, &f, 4);
            bits = u;
        } else {
            // What remains is taken as a 64-bit float, so a float format must have 32 or 64 bits.
            std::memcpy(&bits, &v, 8);
        }
        // Low byte first, and only as many bytes as the format has: -2 in 24 bits becomes FE FF
        // FF.
        for (std::size_t i = 0; i < size; ++i)
            b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return b;
}

std::vector<double> DecodeSamples(const Bytes& bytes, std::size_t at, std::size_t count,
                                  std::size_t stride, wave::SampleFormat format) {
    std::vector<double> values;
    const std::size_t size = format.bits / 8u;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint64_t bits = 0;
        // The checked access throws when `count` or `stride` leads past the end of the bytes.
        for (std::size_t i = 0; i < size; ++i)
            bits |= std::uint64_t{bytes.at(at + k * stride + i)} << (8 * i);
        if (format.encoding == wave::Encoding::Integer) {
            // Moves the sample's sign bit up to bit 63, so that the signed shift back fills the
            // top with copies of it. For 16 bits the shift is 48, and 0xFFFE comes back as -2
            // instead of 65534.
            const unsigned shift = static_cast<unsigned>(64 - 8 * size);
            values.push_back(
                static_cast<double>(static_cast<std::int64_t>(bits << shift) >> shift));
        } else if (size == 4) {
            float f = 0;
            const auto u = static_cast<std::uint32_t>(bits);
            std::memcpy(&f, &u, 4);
            values.push_back(f);
        } else {
            double d = 0;
            std::memcpy(&d, &bits, 8);
            values.push_back(d);
        }
    }
    return values;
}

Bytes MonoWave(const std::vector<double>& values, wave::SampleFormat format, std::uint32_t rate) {
    Bytes record = PcmFormat(1, rate, format.bits);
    // Both tags fit in the low byte, so the high one stays 0.
    if (format.encoding == wave::Encoding::Float) record[0] = WAVE_FORMAT_IEEE_FLOAT;
    return WaveBuilder().Fmt(record).Data(EncodeSamples(values, format)).Build();
}

std::vector<std::int16_t> Signal(std::size_t count, std::uint32_t seed) {
    std::vector<std::int16_t> s(count);
    // Multiplying sets neighbouring seeds far apart from the start. Unsigned arithmetic wraps, so
    // a seed gives the same samples on every run.
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (auto& v : s) {
        state = state * 1664525u + 1013904223u;
        // Takes the upper half of the state, since the low bits of such a generator repeat after
        // short periods.
        v = static_cast<std::int16_t>(state >> 16);
    }
    return s;
}

Bytes BextPayload(std::uint64_t timeReference, const std::string& originator,
                  const std::string& history) {
    // Zeros fill whatever the texts leave free in their fields. The texts are copied without a
    // length check, so `originator` must fit in its 32 bytes.
    Bytes b(602, 0);
    const auto put = [&b](std::size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(0, "Scene1 Take3");              // Description, 256 bytes
    put(256, originator);                // Originator, 32 bytes
    put(288, "REF0001");                 // OriginatorReference, 32 bytes
    put(320, "2026-12-01");              // OriginationDate, 10 bytes
    put(330, "10:00:00");                // OriginationTime, 8 bytes
    for (std::size_t i = 0; i < 8; ++i)  // TimeReference, low then high 32 bits
        b[338 + i] = static_cast<std::uint8_t>(timeReference >> (8 * i));
    b[346] = 2;  // Version
    // The history starts right after the 602 fixed bytes and may make the payload odd; the
    // builder's pad byte takes care of that.
    b.insert(b.end(), history.begin(), history.end());
    return b;
}

std::string IxmlDocument(const std::vector<std::string>& trackNames) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION>"
        "<PROJECT>Forest</PROJECT><SCENE>1</SCENE><TAKE>3</TAKE><TRACK_LIST><TRACK_COUNT>" +
        std::to_string(trackNames.size()) + "</TRACK_COUNT>";
    // Channel indexes count from 1. Names go in as they stand, so they must hold no markup
    // characters such as & or <.
    for (std::size_t i = 0; i < trackNames.size(); ++i)
        xml += "<TRACK><CHANNEL_INDEX>" + std::to_string(i + 1) + "</CHANNEL_INDEX><NAME>" +
               trackNames[i] + "</NAME></TRACK>";
    return xml + "</TRACK_LIST></BWFXML>\n";
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

namespace {

// Calls `each(id, at, size)` for every top-level chunk that fits the file.
template <typename Each>
void WalkChunks(const Bytes& file, Each each) {
    // Starts behind the outer id, its size and the form type, 12 bytes, and stops when fewer than
    // the eight bytes of a chunk header are left.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(at),
                             file.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::size_t size = Get32(file, at + 4);
        // A chunk declared longer than the file is still reported, with its size limited to the
        // bytes present, so callers can copy it without running past the end. Returning true ends
        // the walk.
        if (each(id, at + 8, std::min(size, file.size() - at - 8))) return;
        // Steps by the declared size plus a pad byte after an odd one: from 12, a chunk of 5 bytes
        // leads to 12 + 8 + 5 + 1 = 26. A size past the end of the file ends the loop.
        at += 8 + size + (size & 1);
    }
}

}  // namespace

std::vector<std::string> ChunkIds(const Bytes& file) {
    std::vector<std::string> ids;
    WalkChunks(file, [&](const std::string& id, std::size_t, std::size_t) {
        ids.push_back(id);
        return false;
    });
    return ids;
}

Bytes ChunkPayload(const Bytes& file, const std::string& id) {
    Bytes payload;
    WalkChunks(file, [&](const std::string& found, std::size_t at, std::size_t size) {
        if (found != id) return false;
        payload.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(at + size));
        // Stops at the first match, so a later chunk with the same id is ignored.
        return true;
    });
    return payload;
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempDir::TempDir() {
    // The call below replaces the six X in place, so the pattern must be a writable string and
    // holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "ambimux-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code a failed removal is dropped instead of thrown, which in a destructor
    // would end the test run.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testwave

#include "meta/Bext.h"

#include <algorithm>

namespace meta {

namespace {

constexpr std::size_t kDescriptionAt = 0;
constexpr std::size_t kDescriptionSize = 256;
constexpr std::size_t kOriginatorAt = 256;
constexpr std::size_t kOriginatorSize = 32;
constexpr std::size_t kTimeReferenceAt = 338;

}  // namespace

std::optional<Bext> Bext::Parse(std::span<const std::uint8_t> chunk) {
    if (chunk.size() < kBextFixedSize) return std::nullopt;
    return Bext(chunk);
}

std::uint64_t Bext::TimeReference() const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i)
        value |= std::uint64_t{bytes_[kTimeReferenceAt + i]} << (8 * i);
    return value;
}

// The fixed-size fields are ASCII padded with NULs; a field may also fill its whole size.
std::string Bext::Text(std::size_t at, std::size_t size) const {
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(at);
    const auto end = std::find(begin, begin + static_cast<std::ptrdiff_t>(size), 0);
    return std::string(begin, end);
}

std::string Bext::Originator() const { return Text(kOriginatorAt, kOriginatorSize); }
std::string Bext::Description() const { return Text(kDescriptionAt, kDescriptionSize); }
std::string Bext::CodingHistory() const {
    return Text(kBextFixedSize, bytes_.size() - kBextFixedSize);
}

std::vector<std::uint8_t> Bext::WithHistoryLine(std::string_view line) const {
    std::string history = CodingHistory();
    if (!history.empty() && !history.ends_with("\r\n")) history += "\r\n";
    history.append(line);
    history += "\r\n";
    // An even length needs no pad byte after the chunk; the NUL that makes it even ends
    // the history, as NULs after the text do in recorders' chunks.
    if (history.size() % 2 != 0) history += '\0';
    // Sized once and filled: growing the vector by insert trips GCC 12's bounds warning.
    std::vector<std::uint8_t> out(kBextFixedSize + history.size());
    std::copy_n(bytes_.begin(), kBextFixedSize, out.begin());
    std::copy(history.begin(), history.end(), out.begin() + kBextFixedSize);
    return out;
}

std::string HistoryLine(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels,
                        std::string_view version) {
    const std::string mode = channels == 1   ? "mono"
                             : channels == 2 ? "stereo"
                                             : std::to_string(channels) + "ch";
    return "A=PCM,F=" + std::to_string(rate) + ",W=" + std::to_string(bits) + ",M=" + mode +
           ",T=ambimux " + std::string(version);
}

}  // namespace meta

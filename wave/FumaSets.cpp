#include "wave/FumaSets.h"

#include <array>

namespace wave {

namespace {

// Horizontal and mixed orders leave channels out, never reorder them.
constexpr std::array<std::string_view, 9> kSets = {
    "WXY",      "WXYZ",      "WXYUV",       "WXYZUV",           "WXYUVPQ",
    "WXYZUVPQ", "WXYZRSTUV", "WXYZRSTUVPQ", "WXYZRSTUVKLMNOPQ",
};

}  // namespace

std::optional<std::string_view> FumaSet(std::size_t channels) {
    for (const std::string_view set : kSets)
        if (set.size() == channels) return set;
    return std::nullopt;
}

std::span<const std::string_view> FumaSets() { return kSets; }

}  // namespace wave

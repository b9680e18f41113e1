#include "cli/Text.h"

#include <cinttypes>
#include <cstdio>

namespace cli {

std::string Duration(std::uint64_t frames, std::uint32_t rate) {
    if (rate == 0) return "unknown";
    const std::uint64_t ms = frames * 1000 / rate;
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64,
                  ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

}  // namespace cli

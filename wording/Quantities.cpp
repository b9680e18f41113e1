#include "wording/Quantities.h"

#include <cinttypes>
#include <cstdio>

namespace wording {

std::string SampleText(wave::SampleFormat format) {
    std::string text = std::to_string(format.bits) + "-bit " +
                       (format.encoding == wave::Encoding::Float ? "float" : "integer");
    if (format.validBits != format.bits)
        text += " (" + std::to_string(format.validBits) + " valid bits)";
    return text;
}

std::string Duration(std::uint64_t frames, std::uint32_t rate) {
    // The divisions below need a rate above zero.
    if (rate == 0) return "unknown";
    // In two steps, so that no count of frames overflows on the way.
    const std::uint64_t ms = frames / rate * 1000 + frames % rate * 1000 / rate;
    char text[48];
    // For 100000 frames at 44100, 2 whole seconds and a remainder of 11800 give 2267 ms, hence
    // "0:00:02.267"; hours do not wrap into days.
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64,
                  ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

std::string Samples(std::uint64_t n) {
    std::string text = std::to_string(n);
    // Zero takes the plural.
    text += n == 1 ? " sample" : " samples";
    return text;
}

std::string Millimetres(double metres) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", metres * 1000);
    return text;
}

}  // namespace wording

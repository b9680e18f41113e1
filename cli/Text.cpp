#include "cli/Text.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "wave/DrelWaveFile.h"
#include "wave/Reason.h"

namespace cli {

std::string InputProblem(const DrelWaveFile& wave) {
    return InputProblem(bformat::FailureOf(wave));
}

std::string InputProblem(const bformat::FileFailure& failure) {
    if (failure.system == ESPIPE)
        return "ambimux needs a file it can seek in, not a pipe or FIFO; save the stream to a "
               "file first";
    return wave::WithReason(failure.text, failure.system);
}

std::string SampleText(wave::SampleFormat format) {
    std::string text = std::to_string(format.bits) + "-bit " +
                       (format.encoding == wave::Encoding::Float ? "float" : "integer");
    if (format.validBits != format.bits)
        text += " (" + std::to_string(format.validBits) + " valid bits)";
    return text;
}

std::string Duration(std::uint64_t frames, std::uint32_t rate) {
    if (rate == 0) return "unknown";
    const std::uint64_t ms = frames * 1000 / rate;
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64,
                  ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

}  // namespace cli

/*
 * Joins a wave file's failure text with the strerror reason for its errno; an errno of 0 leaves
 * the text unchanged.
 */
#include "wave/Reason.h"

#include <cstring>

#include "wave/DrelWaveFile.h"

namespace wave {

std::string WithReason(const DrelWaveFile& wave) {
    return WithReason(wave.LastError(), wave.SystemError());
}

std::string WithReason(const std::string& text, int system) {
    if (system == 0) return text;
    const std::string reason = std::strerror(system);
    return text.empty() ? reason : text + " (" + reason + ")";
}

}  // namespace wave

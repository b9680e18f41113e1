#include "wave/Reason.h"

#include <cstring>

#include "wave/DrelWaveFile.h"

namespace wave {

std::string WithReason(const DrelWaveFile& wave) {
    const std::string& text = wave.LastError();
    if (wave.SystemError() == 0) return text;
    const std::string reason = std::strerror(wave.SystemError());
    return text.empty() ? reason : text + " (" + reason + ")";
}

}  // namespace wave

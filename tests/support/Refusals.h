#pragma once

// Inputs the wave file refuses when it opens them, each with the words it refuses them
// with: the wave file's own tests read them, the hostile-input tests feed them to the
// conversion.

#include <vector>

#include "support/WaveBuilder.h"

namespace testwave {

struct Refusal {
    const char* name;
    Bytes bytes;
    const char* message;
    // The format record had been read when the file was refused, and is still shown.
    bool keepsFormat;
    // Only the samples are missing: the header was sound, so the file stays open.
    bool staysOpen;
};

std::vector<Refusal> Refusals();

}  // namespace testwave

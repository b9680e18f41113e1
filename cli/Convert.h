#pragma once

// `ambimux convert` and `ambimux split`: a multichannel file from one convention into the
// other, and into one mono file per channel. The exit statuses are join's, 2 for usage.

#include <optional>
#include <string>

#include "bformat/Layout.h"
#include "cli/Commands.h"
#include "dsp/Capsules.h"
#include "wave/SampleFormat.h"

namespace cli {

// `from` says what the input is, where a file marked B-format is FuMa; `aformat`, instead of
// it, that IN's four channels are a tetrahedral microphone's capsules.
struct ConvertOptions : WriteOptions {
    std::string input;
    bformat::Convention to = bformat::Convention::Ambix;
};

int Convert(const ConvertOptions& options);

struct SplitOptions {
    std::string input;
    // PREFIX_W.wav ... for FuMa, PREFIX_ACN0.wav ... for AmbiX, PREFIX_1.wav ... otherwise.
    std::string prefix;
    std::optional<bformat::Convention> from;
    bool sync = true;
    bool quiet = false;
};

int Split(const SplitOptions& options);

}  // namespace cli

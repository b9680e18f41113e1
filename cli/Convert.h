#pragma once

// `ambimux convert` and `ambimux split`: a multichannel file from one convention into the
// other, and into one mono file per channel. The exit statuses are join's, 2 for usage.

#include "cli/Commands.h"

namespace cli {

// Of the request: `source` names IN, whose channels are counted from its header; `from`
// says what IN is, where a file marked B-format is FuMa; `aformat`, instead of it, that IN's
// four channels are a tetrahedral microphone's capsules; `form` the convention to write.
int Convert(const Job& job);

// Of the request: `source` names IN; `output` is the start of the files' names,
// PREFIX_W.wav ... for FuMa, PREFIX_ACN0.wav ... for AmbiX, PREFIX_1.wav ... otherwise.
int Split(const Job& job);

}  // namespace cli

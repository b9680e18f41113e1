#pragma once

// `ambimux check`: a look at B-format files — each channel's levels, the convention the
// levels show against the one the file is marked as, where the sound comes from (as a
// whole and per segment), the loudness of W, and a picture of it all. Exit status 0 when
// every file was read, 1 when one could not be, 2 for usage.

#include <optional>
#include <string>
#include <vector>

#include "bformat/Layout.h"

namespace cli {

struct CheckOptions {
    std::vector<std::string> files;
    // How to read the files, over their marking and their levels.
    std::optional<bformat::Convention> from;
    double segmentSeconds = 1;
    bool json = false;
    // The picture's file, for one FILE.
    std::string png;
    bool quiet = false;
};

int Check(const CheckOptions& options);

}  // namespace cli

#pragma once

// `ambimux join --batch`: every complete set in some folders joined, each into a file of
// its own, several at once.

#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "takes/TakeSets.h"

namespace cli {

struct BatchOptions {
    std::vector<std::string> folders;
    std::string outDir;
    unsigned jobs = 1;
    // The tracks of each take by track numbers that are its set's channels.
    std::optional<takes::Tracks> tracks;
};

// Joins each set found into `outDir`/<take>.amb with the options of `common` (its inputs
// and output aside), going on past a take that fails; a table of the takes on standard
// output at the end unless quiet. Returns 0 when every take was joined, 1 when any was
// not, 3 when all were but the disk would not say it holds them all, 128 + the signal when
// stopped by one.
int JoinBatch(const BatchOptions& batch, const JoinJob& common);

}  // namespace cli

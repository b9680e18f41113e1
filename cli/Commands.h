#pragma once

// `ambimux join` and `ambimux peak`: the window's conversion and peak scan, from a shell.
// Each returns the exit status: 0 done (warnings allowed), 1 failed, 3 written but not
// known to be on the disk, 128 + the signal when stopped by one.

#include <optional>
#include <string>
#include <vector>

#include "bformat/Request.h"

namespace cli {

// In FuMa order (W, X, Y, Z, ...), of one of the sets; each a file, or parts joined by `+`.
using InputNames = std::vector<std::string>;

// The request as the command begins every job's, before its options: a gain that would
// take an integer output past full scale refused, progress told once per block.
bformat::Request CommandRequest();

// A job as the command line asks it: the request its options bind onto, and whether to
// show progress and the summary.
struct Job {
    bformat::Request request = CommandRequest();
    bool quiet = false;
};

// The request's mono inputs from `inputs` once the files are looked for.
struct JoinJob : Job {
    InputNames inputs;
};

int Join(const JoinJob& job);

class Report;
struct Written;

// The join alone, its events told to `report`, which names the output; prints nothing on
// standard output. Returns the exit status, and fills `joined` when the output was written
// (0 or kNotDurable).
int JoinWith(const JoinJob& job, Report& report, Written& joined);
int Peak(const InputNames& inputs, bool quiet);

}  // namespace cli

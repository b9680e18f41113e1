#pragma once

// `ambimux join` and `ambimux peak`: the window's conversion and peak scan, from a shell.
// Each returns the exit status: 0 done (warnings allowed), 1 failed, 3 written but not
// known to be on the disk, 128 + the signal when stopped by one.

#include <optional>
#include <string>
#include <vector>

#include "bformat/Request.h"
#include "dsp/Capsules.h"
#include "wave/SampleFormat.h"

namespace cli {

// In FuMa order (W, X, Y, Z, ...), of one of the sets; each a file, or parts joined by `+`.
using InputNames = std::vector<std::string>;

// What join and convert both ask: of the output they write, and of what they read.
struct WriteOptions {
    std::string output;
    // In dB, on every channel.
    double gain = 0;
    // The output's samples; the inputs' widest when not given.
    std::optional<wave::SampleFormat> samples;
    bool dither = true;
    // Off: OUT takes its name without waiting for the disk.
    bool sync = true;
    bool quiet = false;
    // The inputs' convention, where the command is told it.
    std::optional<bformat::Convention> from;
    // The inputs are a tetrahedral microphone's four capsules.
    std::optional<dsp::AFormat> aformat;
};

// The request's share of what `options` ask; every gain is checked for headroom.
void Ask(bformat::Request& request, const WriteOptions& options);

struct JoinOptions : WriteOptions {
    InputNames inputs;
    bool quad = false;
    // The full-sphere sets in ACN order with SN3D weights instead of FuMa.
    bool ambix = false;
    // W's bext and iXML carried over; the bare layout without.
    bool metadata = true;
    bool normalise = false;
    // The inputs joined in the places given, whatever their names mark.
    bool asGiven = false;
};

int Join(const JoinOptions& options);
// What the options ask the output to be written as.
bformat::Form FormOf(const JoinOptions& options);

class Report;
struct Written;

// The join alone, its events told to `report`, which names the output; prints nothing on
// standard output. Returns the exit status, and fills `joined` when the output was written
// (0 or kNotDurable).
int JoinWith(const JoinOptions& options, Report& report, Written& joined);
int Peak(const InputNames& inputs, bool quiet);

}  // namespace cli

#pragma once

// A job as a front end asks for it, in its own terms: which files, which set in which
// convention, what to write it as, the level and the samples. What that means (the set,
// the channels' order, names and gains, the passes over the inputs) is the plan's to say
// (see Plan.h), so that every front end means the same by the same request.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bformat/Choices.h"
#include "bformat/Engine.h"
#include "bformat/Layout.h"
#include "dsp/Capsules.h"
#include "wave/SampleFormat.h"

namespace bformat {

struct Request {
    // Mono inputs, one per channel of a FuMa set in its order, their count saying which
    // set: each a file, or the files of a take split across several, in the order they
    // continue.
    std::vector<std::vector<std::string>> inputs;
    // Instead of `inputs`: every channel of this one file, `sourceChannels` of them.
    std::string source;
    std::uint16_t sourceChannels = 0;
    // The source's convention, where known. Mono inputs are FuMa in FuMa's order unless
    // this says AmbiX: then they are the set in ACN order.
    std::optional<Convention> from;
    // Instead: the four inputs, or the source's four channels, are a tetrahedral
    // microphone's capsules, to be written as first-order B-format (Fuma or Ambix).
    std::optional<dsp::AFormat> aformat;

    Form form = Form::Fuma;
    // The file written; for Split, the start of each file's name: PREFIX_W.wav ...
    std::string output;
    // On every channel.
    double gainDb = 0;
    // The output's samples; the inputs' widest when not given.
    std::optional<wave::SampleFormat> samples;
    // Numbers between two output steps rounded with triangular dither, or plainly.
    bool dither = true;
    // W's bext and iXML carried to the output, made to describe it.
    bool metadata = true;
    // Off: the output takes its name without waiting for the disk.
    bool sync = true;
    // Scaled to the peak: by `normVal` (Q15, 32768 is unity) where given, otherwise by
    // the gain a pass over the inputs measures first.
    bool normalise = false;
    std::optional<std::int64_t> normVal;

    // The checks wanted of the job.
    struct Checks {
        // A gain that would take an integer output past its full scale is refused, nothing
        // put in place: the write measures it on the way, with no pass of its own.
        bool headroom = false;
        // Mono inputs whose names mark channels of one take are refused where the marks
        // are not the channels of the places given, or leave channels out; off, they are
        // joined in the places given, for files whose names lie.
        bool names = true;
    };
    Checks checks;

    // Only how often progress is reported, in bytes of W.
    std::uint32_t blockBytes = kBlockBytes;
};

}  // namespace bformat

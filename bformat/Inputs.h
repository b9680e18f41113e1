#pragma once

// A job's inputs opened and found fit to be joined sample for sample: each file once, every
// part of the channel's count of channels and of a format the engine takes, one rate, and
// what is worth saying about their sizes before the work starts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bformat/Events.h"
#include "bformat/Source.h"
#include "wave/SampleFormat.h"

namespace bformat {

// What the inputs are, once opened and found fit to be joined sample for sample.
struct InputSet {
    std::vector<wave::SampleFormat> formats;  // each input's, as it is read
    wave::SampleFormat widest;
    wave::SampleFormat output;
    std::uint32_t rate = 0;
    std::uint64_t frames = 0;  // W's whole samples
};

// Opens the inputs and checks that they can be joined sample for sample into an output of
// `output` samples (their widest when not given). On any refusal, what was opened is closed
// again and the event is reported. Where `tellInputs` is false, what is worth saying about
// them (their formats, sizes) is left to a later pass over them.
std::optional<InputSet> OpenInputs(const Channels& inputs, std::optional<wave::SampleFormat> output,
                                   Events& events, bool tellInputs = true);
void CloseAll(const Channels& inputs);

// The input that is the file at `output`, by any name: another name (a link, a relative
// path) for an input is still that input, and creating the output would empty it before it
// is read.
std::optional<Slot> OutputAmongInputs(const Channels& inputs, const std::string& output);

// The bytes of one frame of every input.
std::size_t FrameBytesOf(const InputSet& set);

// Where the inputs are A-format capsules, the work ends with the shortest: see
// event::CapsuleLong.
void EndWithShortest(const Channels& inputs, InputSet& set);
// Each input longer than the work, before it starts: past W's end, or the shortest
// capsule's where they are `capsules`.
void ReportLong(const Channels& inputs, const InputSet& set, bool capsules, Events& events);
// Each input that could not supply every sample `reader` asked of it.
void ReportShort(const Channels& inputs, const SourceReader& reader, Events& events);

}  // namespace bformat

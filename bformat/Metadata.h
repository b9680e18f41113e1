#pragma once

// What an output carries of its recorder's chunks: W's bext, with one line added to its
// coding history for the file ambimux wrote, and W's iXML, its track list rewritten to
// name the output's channels. Read from the inputs before their samples are.

#include <string>
#include <vector>

#include "wave/DrelWaveFile.h"
#include "wave/WaveFormat.h"

namespace bformat {

class Events;
struct Channel;

// The chunks for an output of `format` whose channels are called `names`, in order.
// Reports what of W's chunks had to be left behind, and any other input whose time
// reference is not W's.
std::vector<DrelWaveFile::ExtraChunk> CarriedChunks(const std::vector<Channel>& inputs,
                                                    const std::vector<std::string>& names,
                                                    const WAVEFORMATEXTENSIBLE& format,
                                                    Events& events);

// Where the parts of a channel carry bext, each must start where the one before it ended
// (its time reference plus its samples); one that does not is reported, once per file.
void CheckPartsContinue(const std::vector<Channel>& inputs, Events& events);

}  // namespace bformat

#pragma once

// The four-character codes of the chunks a wave file is made of, each written once: the
// reader and writer of the file, the recorder's chunks carried into an output, and the
// tools that look into them all name a chunk by these.

#include "platform/mmio.h"

namespace wave {

// The form type of a RIFF, RF64 or BW64 file of samples.
inline constexpr FOURCC kWaveForm = mmioFOURCC('W', 'A', 'V', 'E');
// The outer chunks whose sizes past 4 GiB stand in `ds64`.
inline constexpr FOURCC kRf64Id = mmioFOURCC('R', 'F', '6', '4');
inline constexpr FOURCC kBw64Id = mmioFOURCC('B', 'W', '6', '4');
inline constexpr FOURCC kDs64Id = mmioFOURCC('d', 's', '6', '4');
inline constexpr FOURCC kFmtId = mmioFOURCC('f', 'm', 't', ' ');
inline constexpr FOURCC kFactId = mmioFOURCC('f', 'a', 'c', 't');
inline constexpr FOURCC kDataId = mmioFOURCC('d', 'a', 't', 'a');
// A recorder's broadcast extension and its iXML.
inline constexpr FOURCC kBextId = mmioFOURCC('b', 'e', 'x', 't');
inline constexpr FOURCC kIxmlId = mmioFOURCC('i', 'X', 'M', 'L');

}  // namespace wave

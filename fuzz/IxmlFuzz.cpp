// Gives arbitrary text to the iXML reader and rewriter: the first byte says how many
// channels the output has, the rest is the chunk. Whatever the reader takes for iXML, the
// rewrite must take too, and the document it makes must read back as exactly the output's
// tracks, and stay as it is when rewritten again; what the reader refuses, the rewrite
// refuses.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Expect.h"
#include "bformat/Engine.h"
#include "meta/Ixml.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t channels = data[0] % (bformat::kMaxChannels + 1);
    std::vector<std::string> names;
    for (std::size_t c = 0; c < channels; ++c) names.emplace_back(1, wave::kFumaLetters[c]);
    const std::string_view xml(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto read = meta::TrackNames(xml);
    const auto rewritten = meta::RewriteTracks(xml, names);
    Expect(read.has_value() == rewritten.has_value());
    if (!rewritten) return 0;
    Expect(meta::TrackNames(*rewritten) == names);
    Expect(meta::RewriteTracks(*rewritten, names) == rewritten);
    return 0;
}

#pragma once

// iXML (the production recorders' XML chunk): read its track names, and give it a track
// list that describes the channels of the file it now travels in. Read and written with
// a real XML parser, so that the rest of the document passes through as XML, not as text
// edited by hand.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace meta {

// The document with its TRACK_LIST replaced by one track per name, in order; nothing when
// the text is not an iXML document (it does not parse, or its root is not BWFXML). Even in
// length, as every chunk ambimux carries is: a chunk of odd length is followed by a pad
// byte, which one reader of RF64 files (libsndfile) does not step over, and then finds no
// data chunk. Memory running out throws std::bad_alloc, as it does for the rest of the
// program.
std::optional<std::string> RewriteTracks(std::string_view xml, std::span<const std::string> names);

// The NAME of each TRACK in the document's TRACK_LIST, in order; nothing when the text is
// not an iXML document.
std::optional<std::vector<std::string>> TrackNames(std::string_view xml);

}  // namespace meta

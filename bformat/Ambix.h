#pragma once

// The two conventions B-format files are found in. FuMa (the `.amb` files ambimux writes):
// channels W X Y Z R S T U V K L M N O P Q, W at -3 dB. AmbiX: channels in ACN order with
// SN3D weights. Neither uses the Condon-Shortley phase, so going from one to the other is
// a reordering and one gain per channel.

#include <cstddef>
#include <optional>
#include <span>

#include "bformat/Layout.h"

namespace bformat {

struct AmbixChannel {
    // The FuMa channel that ACN channel k is made from, and by how much it is multiplied.
    char fuma;
    double gain;
};

// ACN 0 to 15: the full-sphere sets of orders 1, 2 and 3 are its first 4, 9 and 16 rows.
std::span<const AmbixChannel> AmbixChannels(std::size_t channels);

// The order of a full-sphere set of `channels` (1 for 4, 2 for 9, 3 for 16); none for the
// horizontal and mixed-order sets, which have no AmbiX form.
std::optional<int> FullSphereOrder(std::size_t channels);

}  // namespace bformat

#include "bformat/Ambix.h"

#include <array>
#include <cmath>

namespace bformat {

namespace {

// SN3D over FuMa's weights, channel by channel. FuMa scaled each channel so that its
// largest value over the sphere is 1 (W apart, at 1/sqrt 2); SN3D does not.
const std::array<AmbixChannel, 16> kAcn = {{
    {'W', std::sqrt(2.0)},
    {'Y', 1.0},
    {'Z', 1.0},
    {'X', 1.0},
    {'V', std::sqrt(3.0) / 2},
    {'T', std::sqrt(3.0) / 2},
    {'R', 1.0},
    {'S', std::sqrt(3.0) / 2},
    {'U', std::sqrt(3.0) / 2},
    {'Q', std::sqrt(5.0 / 8)},
    {'O', std::sqrt(5.0) / 3},
    {'M', std::sqrt(32.0 / 45)},
    {'K', 1.0},
    {'L', std::sqrt(32.0 / 45)},
    {'N', std::sqrt(5.0) / 3},
    {'P', std::sqrt(5.0 / 8)},
}};

}  // namespace

std::optional<int> FullSphereOrder(std::size_t channels) {
    switch (channels) {
        case 4:
            return 1;
        case 9:
            return 2;
        case 16:
            return 3;
        default:
            return std::nullopt;
    }
}

std::span<const AmbixChannel> AmbixChannels(std::size_t channels) {
    return std::span(kAcn).first(FullSphereOrder(channels) ? channels : 0);
}

}  // namespace bformat

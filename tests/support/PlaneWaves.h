#pragma once

// Plane waves from known directions, encoded from first principles both ways: by the FuMa
// encoding equations and by the real spherical harmonics in SN3D (what an AmbiX channel
// holds), so that a conversion is checked against the physics, not against a table.

#include <cstddef>
#include <map>
#include <numbers>
#include <vector>

namespace testwave {

struct Direction {
    double azimuth;    // radians, counterclockwise from straight ahead
    double elevation;  // radians, up from the horizontal
};

// Each FuMa channel of a wave from `d`, by its letter: each channel's largest value over
// the sphere is 1, W's is 1/sqrt 2.
std::map<char, double> FumaEncode(Direction d);

// The real spherical harmonic of ACN k = l(l+1)+m in SN3D, without the Condon-Shortley
// phase.
double Sn3d(int acn, Direction d);

// `frames` samples of Gaussian noise of RMS `level`, the same for the same seed: a signal
// that fills the band the sound field is read over.
std::vector<double> Noise(std::size_t frames, double level, unsigned seed);

// Straight ahead, the back, both sides, straight up and down, and directions between.
inline const std::vector<Direction> kDirections = {
    {0, 0},
    {std::numbers::pi, 0},
    {std::numbers::pi / 2, 0},
    {-std::numbers::pi / 2, 0},
    {0, std::numbers::pi / 2},
    {0, -std::numbers::pi / 2},
    {std::numbers::pi / 4, std::numbers::pi / 6},
    {2.5, -0.7},
    {-2.1, 1.2},
    {0.3, 0.05},
};

}  // namespace testwave

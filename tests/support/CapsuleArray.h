#pragma once

// A tetrahedral microphone in a plane wave, from first principles: each capsule an ideal
// cardioid at some radius from the centre, pointing outward. A capsule at angle g from the
// wave's direction gives 0.5 + 0.5 cos g of it, r cos g / c earlier than the centre would;
// for a sinusoid both are exact in the time domain.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/PlaneWaves.h"

namespace testwave {

struct Vector {
    double x;  // ahead
    double y;  // to the left
    double z;  // up
};

Vector Toward(Direction d);
double Dot(Vector a, Vector b);

// Where a capsule points, by its name (FLU, FRD, BLD, BRU, FLD, FRU, BLU, BRD): front or
// back at azimuth +-45 or +-135 degrees, up or down at elevation +-35.26 degrees, the
// angle whose tangent is 1 / sqrt 2.
Vector CapsuleAt(std::string_view name);

// Where it points once the microphone is hung upside down: turned half a turn about its
// front axis.
Vector Inverted(Vector v);

inline constexpr double kSpeedOfSound = 343.0;

// The four capsules' signals, `frames` samples at `rate`, of a sinusoid of `frequency` Hz
// and amplitude 1 at the centre from `from`, starting at `phase`.
std::array<std::vector<double>, 4> CapsuleSignals(const std::array<Vector, 4>& at, Direction from,
                                                  double frequency, double radius,
                                                  std::uint32_t rate, std::size_t frames,
                                                  double phase = 0);

// A sinusoid's part in `samples`, which hold whole periods of it: the amplitudes of
// sin(w n + phase) and cos(w n + phase).
struct Tone {
    double inPhase;
    double quadrature;
};
Tone Measure(const double* samples, std::size_t count, double frequency, std::uint32_t rate,
             std::size_t firstFrame, double phase = 0);

}  // namespace testwave

/*
 * Builds the signals that four capsules give for a plane sinusoid, and measures a sinusoid's
 * amplitudes back out of a run of samples. Arrival and capsule directions become unit vectors
 * through Toward, so Dot of two of them is the cosine that sets both a capsule's gain and its time
 * lead. Measure takes the frequency, rate and phase that CapsuleSignals was given, so both count
 * time from the same frame 0.
 */
#include "support/CapsuleArray.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace testwave {

Vector Toward(Direction d) {
    return {std::cos(d.azimuth) * std::cos(d.elevation),
            std::sin(d.azimuth) * std::cos(d.elevation), std::sin(d.elevation)};
}

double Dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector CapsuleAt(std::string_view name) {
    // Only the length is checked: any first letter but F counts as back, any second but L as
    // right, any third but U as down.
    if (name.size() != 3) throw std::invalid_argument(std::string(name));
    const double degree = std::numbers::pi / 180;
    const double front = name[0] == 'F' ? 45 * degree : 135 * degree;
    const double azimuth = name[1] == 'L' ? front : -front;
    const double up = std::atan(1 / std::numbers::sqrt2);
    return Toward({azimuth, name[2] == 'U' ? up : -up});
}

Vector Inverted(Vector v) { return {v.x, -v.y, -v.z}; }

std::array<std::vector<double>, 4> CapsuleSignals(const std::array<Vector, 4>& at, Direction from,
                                                  double frequency, double radius,
                                                  std::uint32_t rate, std::size_t frames,
                                                  double phase) {
    const Vector s = Toward(from);
    const double w = 2 * std::numbers::pi * frequency;
    std::array<std::vector<double>, 4> signals;
    for (std::size_t c = 0; c < at.size(); ++c) {
        const double cosine = Dot(at[c], s);
        const double gain = 0.5 + 0.5 * cosine;
        // Seconds, positive when the capsule faces the wave: a radius of 0.0343 m and a cosine of
        // 1 give 0.0001 s.
        const double advance = radius * cosine / kSpeedOfSound;
        signals[c].resize(frames);
        for (std::size_t n = 0; n < frames; ++n)
            signals[c][n] = gain * std::sin(w * (static_cast<double>(n) / rate + advance) + phase);
    }
    return signals;
}

Tone Measure(const double* samples, std::size_t count, double frequency, std::uint32_t rate,
             std::size_t firstFrame, double phase) {
    const double w = 2 * std::numbers::pi * frequency / rate;
    Tone t{0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        // firstFrame is the place of samples[0] in the whole signal, so a window cut from its
        // middle keeps the phase.
        const double angle = w * static_cast<double>(firstFrame + i) + phase;
        t.inPhase += samples[i] * std::sin(angle);
        t.quadrature += samples[i] * std::cos(angle);
    }
    // Over whole periods sine squared averages 1/2, hence the factor 2; a count of 0 gives NaN.
    t.inPhase *= 2.0 / static_cast<double>(count);
    t.quadrature *= 2.0 / static_cast<double>(count);
    return t;
}

}  // namespace testwave

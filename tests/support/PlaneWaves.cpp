/*
 * Computes reference channel gains for a wave from a given direction, in closed form for FuMa and
 * from Legendre functions for SN3D, and makes repeatable noise to carry them. The two encoders
 * share no code or constants, so an error in one does not hide in the other.
 */
#include "support/PlaneWaves.h"

#include <cmath>
#include <cstdlib>
#include <random>

namespace testwave {

using std::cos;
using std::sin;
using std::sqrt;

std::map<char, double> FumaEncode(Direction d) {
    const double a = d.azimuth;
    const double c = cos(d.elevation);
    const double s = sin(d.elevation);
    // The square roots bring the peaks to 1: in L, c * (5 * s * s - 1) peaks in size at 1.377
    // where c * c is 4/15, and sqrt(135 / 256) is 0.726.
    return {
        {'W', 1 / sqrt(2.0)},
        {'X', cos(a) * c},
        {'Y', sin(a) * c},
        {'Z', s},
        {'R', (3 * s * s - 1) / 2},
        {'S', cos(a) * sin(2 * d.elevation)},
        {'T', sin(a) * sin(2 * d.elevation)},
        {'U', cos(2 * a) * c * c},
        {'V', sin(2 * a) * c * c},
        {'K', s * (5 * s * s - 3) / 2},
        {'L', sqrt(135.0 / 256) * cos(a) * c * (5 * s * s - 1)},
        {'M', sqrt(135.0 / 256) * sin(a) * c * (5 * s * s - 1)},
        {'N', sqrt(27.0 / 4) * cos(2 * a) * s * c * c},
        {'O', sqrt(27.0 / 4) * sin(2 * a) * s * c * c},
        {'P', cos(3 * a) * c * c * c},
        {'Q', sin(3 * a) * c * c * c},
    };
}

namespace {

// Works in double because 13! no longer fits a 32-bit int.
double Factorial(int n) { return n <= 1 ? 1 : n * Factorial(n - 1); }

}  // namespace

// std::assoc_legendre leaves the Condon-Shortley phase out, as both conventions do.
double Sn3d(int acn, Direction d) {
    // Degree l holds the numbers l * l to l * l + 2 * l: for acn 5, l is 2 and m is 5 - 4 - 2 =
    // -1.
    const int l = static_cast<int>(std::floor(std::sqrt(acn)));
    const int m = acn - l * l - l;
    const int am = std::abs(m);
    // For acn 5 this is sqrt(2 * 1! / 3!) = 0.577.
    const double norm = std::sqrt((m == 0 ? 1.0 : 2.0) * Factorial(l - am) / Factorial(l + am));
    const double legendre =
        std::assoc_legendre(static_cast<unsigned>(l), static_cast<unsigned>(am), sin(d.elevation));
    const double angular = m < 0 ? sin(am * d.azimuth) : cos(am * d.azimuth);
    return norm * legendre * angular;
}

std::vector<double> Noise(std::size_t frames, double level, unsigned seed) {
    // A new generator for each call, so no earlier call shifts the sequence.
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(0, level);
    std::vector<double> s(frames);
    for (double& v : s) v = normal(gen);
    return s;
}

}  // namespace testwave

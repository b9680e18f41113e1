#include "dsp/Filters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace dsp {

// Through the bilinear transform s = k (1 - 1/z) / (1 + 1/z), which maps the left half-plane
// into the unit circle: a stable analog filter stays stable. A first-order filter is mapped
// as one, so that no pole lands on z = -1 to be cancelled only by rounding.
Biquad Bilinear(std::array<double, 3> n, std::array<double, 3> d, double k) {
    const bool second = n[2] != 0 || d[2] != 0;
    // The coefficients of 1, 1/z, 1/z^2 after multiplying through by (1 + 1/z)^order.
    const auto map = [&](const std::array<double, 3>& p) -> std::array<double, 3> {
        if (!second) return {p[0] + p[1] * k, p[0] - p[1] * k, 0};
        const double k2 = k * k;
        return {p[0] + p[1] * k + p[2] * k2, 2 * (p[0] - p[2] * k2), p[0] - p[1] * k + p[2] * k2};
    };
    const auto b = map(n);
    const auto a = map(d);
    return {b[0] / a[0], b[1] / a[0], b[2] / a[0], a[1] / a[0], a[2] / a[0]};
}

namespace {

// The analog corner that the transform's warping brings to `corner`.
double Warped(double corner, std::uint32_t rate) {
    return 2.0 * rate * std::tan(std::numbers::pi * corner / rate);
}

}  // namespace

Biquad HighPass(double corner, std::uint32_t rate) {
    const double w = Warped(corner, rate);
    return Bilinear({0, 0, 1}, {w * w, std::numbers::sqrt2 * w, 1}, 2.0 * rate);
}

Biquad LowPass(double corner, std::uint32_t rate) {
    const double w = Warped(corner, rate);
    return Bilinear({w * w, 0, 0}, {w * w, std::numbers::sqrt2 * w, 1}, 2.0 * rate);
}

void Settle(Biquad& f) {
    constexpr double kNegligible = 1e-200;
    if (std::abs(f.s1) < kNegligible && std::abs(f.s2) < kNegligible) f.s1 = f.s2 = 0;
}

}  // namespace dsp

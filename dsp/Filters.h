#pragma once

// Second-order filters, designed from their analog forms: the A-format correction and
// high-pass, and the band a sound-field reading is taken over.

#include <array>
#include <cstddef>
#include <cstdint>

namespace dsp {

// A second-order section in transposed direct form II.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double s1 = 0, s2 = 0;

    double Step(double x) {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // On a copy, so that the state stays in registers rather than being stored at every
    // sample in case `out` overlaps it.
    void Run(const double* in, double* out, std::size_t n) {
        Biquad f = *this;
        for (std::size_t i = 0; i < n; ++i) out[i] = f.Step(in[i]);
        *this = f;
    }
};

// The largest count of channels RunBands takes.
inline constexpr std::size_t kMaxBands = 4;

// `n` samples of each of `count` channels (at most kMaxBands) through its own high-pass and
// then its own low-pass, written to out[c] (which may be in[c]). Each section's next output
// waits on its last: stepping them all side by side lets the processor overlap them, where
// one after another each waits alone. The numbers are those Run gives.
void RunBands(std::size_t count, Biquad* highs, Biquad* lows, const double* const* in,
              double* const* out, std::size_t n);

// The analog filter (n0 + n1 s + n2 s^2) / (d0 + d1 s + d2 s^2) at a sample rate of k / 2.
Biquad Bilinear(std::array<double, 3> n, std::array<double, 3> d, double k);

// Butterworth sections: -3 dB at the corner, which lies below half the rate.
Biquad HighPass(double corner, std::uint32_t rate);
Biquad LowPass(double corner, std::uint32_t rate);

// A filter's state left to decay through silence reaches subnormal numbers, on which the
// processor is many times slower; far below any sample's step it is as good as 0.
void Settle(Biquad& f);

}  // namespace dsp

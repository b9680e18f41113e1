// The band filters of the sound-field readings, run for every channel at once: where the
// processor's vectors hold four doubles, the four channels' sections step side by side in
// one vector, each lane a channel, so that a frame costs one section's wait rather than
// four. Highway re-includes this file once per target (foreach_target.h); the dispatch
// lives in the HWY_ONCE part at the end.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/Bands.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <array>

#include "dsp/Filters.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Each section on a copy, so that its state stays in registers rather than being stored at
// every sample in case `out` overlaps it; its numbers are those Run gives.
void RunEach(std::size_t count, Biquad* highs, Biquad* lows, const double* const* in,
             double* const* out, std::size_t n) {
    std::array<Biquad, kMaxBands> h{}, l{};
    std::copy(highs, highs + count, h.begin());
    std::copy(lows, lows + count, l.begin());
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < count; ++c) out[c][i] = l[c].Step(h[c].Step(in[c][i]));
    std::copy(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(count), highs);
    std::copy(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(count), lows);
}

#if HWY_MAX_BYTES >= 32 && HWY_TARGET != HWY_SCALAR

using D = hn::CappedTag<double, kMaxBands>;
using V = hn::Vec<D>;

// Four sections, a channel to each lane, stepped as Biquad::Step steps one: the same
// operations in the same order, none fused, so that each lane's numbers are Run's.
struct Sections {
    V b0, b1, b2, a1, a2, s1, s2;

    Sections(const Biquad* f, std::size_t count) {
        const D d;
        HWY_ALIGN std::array<double, kMaxBands> b0v{}, b1v{}, b2v{}, a1v{}, a2v{}, s1v{}, s2v{};
        for (std::size_t c = 0; c < count; ++c) {
            b0v[c] = f[c].b0;
            b1v[c] = f[c].b1;
            b2v[c] = f[c].b2;
            a1v[c] = f[c].a1;
            a2v[c] = f[c].a2;
            s1v[c] = f[c].s1;
            s2v[c] = f[c].s2;
        }
        b0 = hn::Load(d, b0v.data());
        b1 = hn::Load(d, b1v.data());
        b2 = hn::Load(d, b2v.data());
        a1 = hn::Load(d, a1v.data());
        a2 = hn::Load(d, a2v.data());
        s1 = hn::Load(d, s1v.data());
        s2 = hn::Load(d, s2v.data());
    }

    V Step(V x) {
        const V y = hn::Add(hn::Mul(b0, x), s1);
        s1 = hn::Add(hn::Sub(hn::Mul(b1, x), hn::Mul(a1, y)), s2);
        s2 = hn::Sub(hn::Mul(b2, x), hn::Mul(a2, y));
        return y;
    }

    void Keep(Biquad* f, std::size_t count) const {
        const D d;
        HWY_ALIGN std::array<double, kMaxBands> s1v{}, s2v{};
        hn::Store(s1, d, s1v.data());
        hn::Store(s2, d, s2v.data());
        for (std::size_t c = 0; c < count; ++c) {
            f[c].s1 = s1v[c];
            f[c].s2 = s2v[c];
        }
    }
};

// Frames taken a chunk at a time: each chunk's samples turned frame by frame into one
// vector of its channels, filtered, and turned back.
constexpr std::size_t kChunk = 256;

void RunSideBySide(std::size_t count, Biquad* highs, Biquad* lows, const double* const* in,
                   double* const* out, std::size_t n) {
    const D d;
    Sections high(highs, count);
    Sections low(lows, count);
    HWY_ALIGN std::array<double, kChunk * kMaxBands> frames{};
    for (std::size_t at = 0; at < n; at += kChunk) {
        const std::size_t m = std::min(kChunk, n - at);
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t c = 0; c < count; ++c) frames[i * kMaxBands + c] = in[c][at + i];
        for (std::size_t i = 0; i < m; ++i) {
            double* frame = frames.data() + i * kMaxBands;
            hn::Store(low.Step(high.Step(hn::Load(d, frame))), d, frame);
        }
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t c = 0; c < count; ++c) out[c][at + i] = frames[i * kMaxBands + c];
    }
    high.Keep(highs, count);
    low.Keep(lows, count);
}

#endif

}  // namespace

void RunBandsOn(std::size_t count, Biquad* highs, Biquad* lows, const double* const* in,
                double* const* out, std::size_t n) {
#if HWY_MAX_BYTES >= 32 && HWY_TARGET != HWY_SCALAR
    if (hn::Lanes(D()) == kMaxBands) return RunSideBySide(count, highs, lows, in, out, n);
#endif
    RunEach(count, highs, lows, in, out, n);
}

}  // namespace dsp::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace dsp {

HWY_EXPORT(RunBandsOn);

void RunBands(std::size_t count, Biquad* highs, Biquad* lows, const double* const* in,
              double* const* out, std::size_t n) {
    HWY_DYNAMIC_DISPATCH(RunBandsOn)(count, highs, lows, in, out, n);
}

}  // namespace dsp

#endif  // HWY_ONCE

#include "bformat/Samples.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace bformat {

// Samples are copied in and out as the host's numbers: wave files are little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

using wave::Encoding;

std::int32_t Load24(const std::uint8_t* p) {
    const auto u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                   static_cast<std::uint32_t>(p[2]) << 16;
    // The top byte's sign bit spreads over the high byte of the 32-bit value.
    return static_cast<std::int32_t>(u << 8) >> 8;
}

template <class T>
T Load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Store(std::uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

void Store24(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
    p[2] = static_cast<std::uint8_t>(u >> 16);
}

// Calls `use` with a loader that reads one sample of `format` as a double.
template <class Use>
void WithLoader(wave::SampleFormat format, Use use) {
    if (format.encoding == Encoding::Float) {
        if (format.bits == 64)
            use(std::size_t{8}, [](const std::uint8_t* p) { return Load<double>(p); });
        else
            use(std::size_t{4},
                [](const std::uint8_t* p) { return static_cast<double>(Load<float>(p)); });
        return;
    }
    switch (format.bits) {
        case 24:
            use(std::size_t{3},
                [](const std::uint8_t* p) { return static_cast<double>(Load24(p)); });
            return;
        case 32:
            use(std::size_t{4},
                [](const std::uint8_t* p) { return static_cast<double>(Load<std::int32_t>(p)); });
            return;
        default:
            use(std::size_t{2},
                [](const std::uint8_t* p) { return static_cast<double>(Load<std::int16_t>(p)); });
    }
}

}  // namespace

bool Accepted(wave::SampleFormat format) {
    if (format.encoding == Encoding::Float) return format.bits == 32 || format.bits == 64;
    return format.bits == 16 || format.bits == 24 || format.bits == 32;
}

wave::SampleFormat Widest(std::span<const wave::SampleFormat> formats) {
    std::uint16_t integerBits = 0;
    std::uint16_t floatBits = 0;
    for (const wave::SampleFormat f : formats) {
        std::uint16_t& widest = f.encoding == Encoding::Float ? floatBits : integerBits;
        widest = std::max(widest, f.bits);
    }
    if (floatBits == 0) return AsRead({Encoding::Integer, integerBits, integerBits});
    if (floatBits == 32 && integerBits <= 24) return wave::kFloat32;
    return wave::kFloat64;
}

double FullScale(wave::SampleFormat format) {
    return format.encoding == Encoding::Float ? 1.0 : std::ldexp(1.0, format.bits - 1);
}

void Decode(const std::uint8_t* bytes, wave::SampleFormat from, std::size_t count, double factor,
            double* values) {
    WithLoader(from, [&](std::size_t size, auto load) {
        for (std::size_t i = 0; i < count; ++i) values[i] = load(bytes + i * size) * factor;
    });
}

double Peak(const std::uint8_t* bytes, wave::SampleFormat format, std::size_t count) {
    // Only the most negative integer reaches full scale; float full scale counts.
    const double limit = format.encoding == Encoding::Float
                             ? std::numeric_limits<double>::infinity()
                             : FullScale(format) - 1;
    double peak = 0;
    WithLoader(format, [&](std::size_t size, auto load) {
        for (std::size_t i = 0; i < count; ++i) {
            const double magnitude = std::abs(load(bytes + i * size));
            // NaN compares false and is passed over.
            if (magnitude > peak && magnitude <= limit) peak = magnitude;
        }
    });
    return peak;
}

Encoder::Encoder(wave::SampleFormat to, Rounding rounding, std::uint64_t seed)
    : to_(AsRead(to)), rounding_(rounding), state_(seed) {}

// splitmix64: a full-period generator whose every output is well mixed, so its two halves
// serve as two independent uniform numbers.
double Encoder::Triangular() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    constexpr double kUnit = 1.0 / 4294967296.0;
    return static_cast<double>(z >> 32) * kUnit - static_cast<double>(z & 0xFFFFFFFFu) * kUnit;
}

template <class Store>
void Encoder::EncodeInteger(const double* values, std::size_t count, std::uint8_t* out,
                            std::size_t stride, Store store) {
    const double high = FullScale(to_) - 1;
    const double low = -FullScale(to_);
    for (std::size_t i = 0; i < count; ++i) {
        const double v = values[i];
        double q = 0;
        if (std::isnan(v)) {
            ++notANumber_;
        } else {
            q = rounding_ == Rounding::Down ? std::floor(v) : std::nearbyint(v);
            if (q > high || q < low) {
                ++clipped_;
                q = q > high ? high : low;
            } else if (rounding_ == Rounding::Dither && q != v) {
                q = std::clamp(std::nearbyint(v + Triangular()), low, high);
            }
        }
        store(out + i * stride, static_cast<std::int32_t>(q));
    }
}

void Encoder::EncodeFloat32(const double* values, std::size_t count, std::uint8_t* out,
                            std::size_t stride) {
    constexpr double kMax = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < count; ++i) {
        double v = values[i];
        if (std::isfinite(v) && std::abs(v) > kMax) {
            ++clipped_;
            v = v > 0 ? kMax : -kMax;
        }
        Store(out + i * stride, static_cast<float>(v));
    }
}

void Encoder::Encode(const double* values, std::size_t count, std::uint8_t* out,
                     std::size_t stride) {
    if (to_.encoding == Encoding::Float) {
        if (to_.bits == 32) {
            EncodeFloat32(values, count, out, stride);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) Store(out + i * stride, values[i]);
        return;
    }
    switch (to_.bits) {
        case 24:
            EncodeInteger(values, count, out, stride, Store24);
            return;
        case 32:
            EncodeInteger(values, count, out, stride,
                          [](std::uint8_t* p, std::int32_t v) { Store(p, v); });
            return;
        default:
            EncodeInteger(values, count, out, stride, [](std::uint8_t* p, std::int32_t v) {
                Store(p, static_cast<std::int16_t>(v));
            });
    }
}

std::optional<std::int64_t> NormValFor(double peak, wave::SampleFormat format) {
    if (!(peak > 0)) return std::nullopt;
    const double factor = std::clamp(std::floor(FullScale(format) / peak), 1.0, kMaxFactor);
    return static_cast<std::int64_t>(factor) * 32768;
}

}  // namespace bformat

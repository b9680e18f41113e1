// The per-sample work runs over whole blocks in SIMD through Highway. Each kernel is built
// for every instruction set Highway targets here and chosen when first called, for the
// processor it runs on: the program is built for any x86-64, as a distribution builds it,
// yet uses AVX2 or AVX-512 where they are. So Highway re-includes this file once per target
// (foreach_target.h), and what is not a kernel lives in the HWY_ONCE part at the end.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "bformat/Samples.cpp"
#include "bformat/Samples.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace bformat::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using DU = hn::Rebind<std::uint64_t, D>;

// Samples are copied in and out as the host's numbers: wave files are little-endian.
static_assert(std::endian::native == std::endian::little);

// The kernels' vector loads and stores are unaligned; the last few samples of a block go one
// at a time through these.
template <class T>
T LoadOne(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void StoreOne(std::uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

std::int32_t Load24(const std::uint8_t* p) {
    const auto u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                   static_cast<std::uint32_t>(p[2]) << 16;
    // The top byte's sign bit spreads over the high byte of the 32-bit value.
    return static_cast<std::int32_t>(u << 8) >> 8;
}

void Store24(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
    p[2] = static_cast<std::uint8_t>(u >> 16);
}

template <class T>
const T* As(const std::uint8_t* p) {
    return reinterpret_cast<const T*>(p);
}

template <class T>
T* As(std::uint8_t* p) {
    return reinterpret_cast<T*>(p);
}

#if HWY_TARGET != HWY_SCALAR
// Samples of 3 bytes in vectors of 32-bit lanes, one sample to a lane. Byte shuffles reach
// only within a 128-bit block, so each block takes its four samples' 12 bytes, three of the
// block's words, gathered across blocks first (moved back when stored). A vector of them is
// read and written whole, a quarter more than its samples' bytes, which the next vector or
// the block's tail writes over: the vector loops stop that far short of the end.
using DW = hn::ScalableTag<std::uint32_t>;
using DB = hn::Repartition<std::uint8_t, DW>;

// Lane k of a table for TableLookupLanes: rule(k).
template <class Rule>
constexpr std::array<std::int32_t, hn::MaxLanes(DW())> Words(Rule rule) {
    std::array<std::int32_t, hn::MaxLanes(DW())> words{};
    for (std::size_t k = 0; k < words.size(); ++k) words[k] = static_cast<std::int32_t>(rule(k));
    return words;
}

// Functions alone: on some of Highway's targets a vector's size is not known when compiled,
// and such a vector can be neither a member nor an array's element.
struct Triples {
    static constexpr std::size_t kLanes = hn::MaxLanes(DW());

    // Whether the vector of samples from `at`, read or written with the quarter more it
    // spans, stays inside a block of `count`.
    static bool Fits(std::size_t at, std::size_t count) {
        return (at + kLanes) * 3 + kLanes <= count * 3;
    }

    // The samples at `p` in the lanes' low 24 bits, the top byte 0.
    static hn::Vec<DW> Load(const std::uint8_t* p) {
        constexpr std::uint8_t Z = 0x80;
        alignas(16) static constexpr std::uint8_t kLow[16] = {0, 1, 2, Z, 3, 4,  5,  Z,
                                                              6, 7, 8, Z, 9, 10, 11, Z};
        return Spread(p, kLow);
    }

    // The samples at `p` in the lanes' high 24 bits, the low byte 0: as 32-bit integers,
    // 2^8 times the samples' values.
    static hn::Vec<DW> LoadHigh(const std::uint8_t* p) {
        constexpr std::uint8_t Z = 0x80;
        alignas(16) static constexpr std::uint8_t kHigh[16] = {Z, 0, 1, 2, Z, 3, 4,  5,
                                                               Z, 6, 7, 8, Z, 9, 10, 11};
        return Spread(p, kHigh);
    }

    // The lanes' low 24 bits written one after another at `p`; the top bytes are left out.
    static void Store(hn::Vec<DW> v, std::uint8_t* p) {
        alignas(16) static constexpr std::uint8_t kPack[16] = {0,  1,  2,  4,  5, 6, 8, 9,
                                                               10, 12, 13, 14, 0, 0, 0, 0};
        // Lane k of the result takes word k / 3 x 4 + k % 3 of the packed blocks.
        HWY_ALIGN static constexpr auto kGather =
            Words([](std::size_t k) { return k < kLanes / 4 * 3 ? k / 3 * 4 + k % 3 : 0; });
        const DB db;
        auto w =
            hn::BitCast(DW(), hn::TableLookupBytes(hn::BitCast(db, v), hn::LoadDup128(db, kPack)));
        if constexpr (kLanes > 4)
            w = hn::TableLookupLanes(w, hn::SetTableIndices(DW(), kGather.data()));
        hn::StoreU(hn::BitCast(db, w), db, p);
    }

  private:
    static hn::Vec<DW> Spread(const std::uint8_t* p, const std::uint8_t* bytes) {
        // Lane k of the result takes word k / 4 x 3 + k % 4 of the samples, the fourth lane of
        // a block the third word again.
        HWY_ALIGN static constexpr auto kSpread =
            Words([](std::size_t k) { return k / 4 * 3 + std::min<std::size_t>(k % 4, 2); });
        const DB db;
        auto w = hn::BitCast(DW(), hn::LoadU(db, p));
        if constexpr (kLanes > 4)
            w = hn::TableLookupLanes(w, hn::SetTableIndices(DW(), kSpread.data()));
        return hn::BitCast(DW(),
                           hn::TableLookupBytesOr0(hn::BitCast(db, w), hn::LoadDup128(db, bytes)));
    }
};
#endif

template <class T>
hn::Vec<D> Widen(hn::Vec<hn::Rebind<T, D>> raw) {
    const D d;
    if constexpr (sizeof(T) == 2)
        return hn::PromoteTo(d, hn::PromoteTo(hn::Rebind<std::int32_t, D>(), raw));
    else
        return hn::PromoteTo(d, raw);
}

// Integers of 16 or 32 bits and 32-bit floats, lane by lane to doubles, times `factor`.
template <class T>
void DecodeLanes(const std::uint8_t* in, std::size_t count, double factor, double* values) {
    const D d;
    const hn::Rebind<T, D> dt;
    const std::size_t n = hn::Lanes(d);
    const auto f = hn::Set(d, factor);
    std::size_t i = 0;
    for (; i + n <= count; i += n)
        hn::StoreU(hn::Mul(Widen<T>(hn::LoadU(dt, As<T>(in) + i)), f), d, values + i);
    for (; i < count; ++i) values[i] = static_cast<double>(LoadOne<T>(in + i * sizeof(T))) * factor;
}

void Decode24(const std::uint8_t* bytes, std::size_t count, double factor, double* values) {
    std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const D d;
    const hn::RebindToSigned<DW> di;
    const hn::Rebind<std::int32_t, D> dh;
    const std::size_t n = hn::Lanes(d);
    const auto f = hn::Set(d, factor);
    for (; Triples::Fits(i, count); i += Triples::kLanes) {
        // The sample's sign bit spreads over the top byte as the lane shifts down.
        const auto v = hn::ShiftRight<8>(hn::BitCast(di, Triples::LoadHigh(bytes + i * 3)));
        hn::StoreU(hn::Mul(hn::PromoteTo(d, hn::LowerHalf(dh, v)), f), d, values + i);
        hn::StoreU(hn::Mul(hn::PromoteTo(d, hn::UpperHalf(dh, v)), f), d, values + i + n);
    }
#endif
    for (; i < count; ++i) values[i] = static_cast<double>(Load24(bytes + i * 3)) * factor;
}

}  // namespace

void DecodeBlock(const std::uint8_t* bytes, wave::Encoding encoding, std::uint16_t bits,
                 std::size_t count, double factor, double* values) {
    if (encoding == wave::Encoding::Float) {
        if (bits == 32) return DecodeLanes<float>(bytes, count, factor, values);
        const D d;
        const std::size_t n = hn::Lanes(d);
        const auto f = hn::Set(d, factor);
        std::size_t i = 0;
        for (; i + n <= count; i += n)
            hn::StoreU(hn::Mul(hn::LoadU(d, As<double>(bytes) + i), f), d, values + i);
        for (; i < count; ++i) values[i] = LoadOne<double>(bytes + i * 8) * factor;
        return;
    }
    switch (bits) {
        case 24:
            return Decode24(bytes, count, factor, values);
        case 32:
            return DecodeLanes<std::int32_t>(bytes, count, factor, values);
        default:
            return DecodeLanes<std::int16_t>(bytes, count, factor, values);
    }
}

namespace {

// splitmix64's step and its two mixing multipliers.
constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kMix1 = 0xBF58476D1CE4E5B9ull;
constexpr std::uint64_t kMix2 = 0x94D049BB133111EBull;
constexpr double kUnit = 1.0 / 4294967296.0;

std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * kMix1;
    z = (z ^ (z >> 27)) * kMix2;
    return z ^ (z >> 31);
}

// The difference of two independent uniform numbers, the two halves of one mixed word:
// triangular noise of one step either way. Each half times 2^-32, and their difference,
// are exact, so the noise is the same number however it is computed.
double Triangular(std::uint64_t z) {
    return static_cast<double>(z >> 32) * kUnit - static_cast<double>(z & 0xFFFFFFFFu) * kUnit;
}

// Highway multiplies 64-bit lanes natively where the processor can (AVX-512) and from
// 32-bit halves elsewhere.
hn::Vec<DU> MixLanes(hn::Vec<DU> z) {
    const DU du;
    z = hn::Mul(hn::Xor(z, hn::ShiftRight<30>(z)), hn::Set(du, kMix1));
    z = hn::Mul(hn::Xor(z, hn::ShiftRight<27>(z)), hn::Set(du, kMix2));
    return hn::Xor(z, hn::ShiftRight<31>(z));
}

// A 32-bit whole number in each lane as a double, exactly: its bits under the exponent of
// 2^52, less 2^52.
hn::Vec<D> Whole32(hn::Vec<DU> u) {
    const D d;
    const DU du;
    constexpr std::uint64_t kTwo52 = 0x4330000000000000ull;
    return hn::Sub(hn::BitCast(d, hn::Or(u, hn::Set(du, kTwo52))), hn::Set(d, 4503599627370496.0));
}

hn::Vec<D> TriangularLanes(hn::Vec<DU> z) {
    const D d;
    const DU du;
    const auto high = Whole32(hn::ShiftRight<32>(z));
    const auto low = Whole32(hn::And(z, hn::Set(du, 0xFFFFFFFFu)));
    return hn::Sub(hn::Mul(high, hn::Set(d, kUnit)), hn::Mul(low, hn::Set(d, kUnit)));
}

// One number as Encoder documents it; the vector path below must give the same.
std::int32_t EncodeOne(double v, double low, double high, Rounding rounding, Encoder::Carry& c) {
    if (std::isnan(v)) {
        ++c.notANumber;
        return 0;
    }
    double q = rounding == Rounding::Down ? std::floor(v) : std::nearbyint(v);
    if (q > high || q < low) {
        ++c.clipped;
        q = q > high ? high : low;
    } else if (rounding == Rounding::Dither && q != v) {
        q = std::clamp(std::nearbyint(v + Triangular(Mix(c.state += kGamma))), low, high);
    }
    return static_cast<std::int32_t>(q);
}

// Rounds, clips and dithers a vector of numbers as EncodeOne does each. Noise is drawn for
// the whole vector at once when every lane takes it, the usual case under a gain; a vector
// where only some do (samples on a step among others) goes lane by lane.
class IntegerLanes {
  public:
    IntegerLanes(double low, double high, Rounding rounding, Encoder::Carry& carry)
        : low_(low), high_(high), rounding_(rounding), carry_(carry) {
        // Lane k draws the generator's (k + 1)-th number from here.
        for (std::size_t k = 0; k < hn::Lanes(D()); ++k) steps_[k] = (k + 1) * kGamma;
    }

    hn::Vec<D> Encode(const double* at) {
        const D d;
        const auto v = hn::LoadU(d, at);
        const auto lowV = hn::Set(d, low_);
        const auto highV = hn::Set(d, high_);
        const auto nan = hn::IsNaN(v);
        const auto q = rounding_ == Rounding::Down ? hn::Floor(v) : hn::Round(v);
        const auto out = hn::Or(hn::Gt(q, highV), hn::Lt(q, lowV));
        if (rounding_ == Rounding::Dither) {
            const auto noisy = hn::AndNot(hn::Or(nan, out), hn::Ne(q, v));
            if (!hn::AllFalse(d, noisy)) {
                if (!hn::AllTrue(d, noisy)) return OneByOne(at);
                const DU du;
                const auto z = hn::Add(hn::Set(du, carry_.state), hn::Load(du, steps_));
                carry_.state += hn::Lanes(d) * kGamma;
                const auto t = TriangularLanes(MixLanes(z));
                return hn::Min(hn::Max(hn::Round(hn::Add(v, t)), lowV), highV);
            }
        }
        carry_.notANumber += hn::CountTrue(d, nan);
        carry_.clipped += hn::CountTrue(d, out);
        return hn::IfThenZeroElse(nan, hn::Min(hn::Max(q, lowV), highV));
    }

    std::int32_t One(double v) { return EncodeOne(v, low_, high_, rounding_, carry_); }

  private:
    hn::Vec<D> OneByOne(const double* at) {
        const D d;
        HWY_ALIGN double q[hn::MaxLanes(D())];
        for (std::size_t k = 0; k < hn::Lanes(d); ++k) q[k] = One(at[k]);
        return hn::Load(d, q);
    }

    double low_;
    double high_;
    Rounding rounding_;
    Encoder::Carry& carry_;
    HWY_ALIGN std::uint64_t steps_[hn::MaxLanes(DU())];
};

// Integers of 16 or 32 bits, stored lane by lane.
template <class T>
void EncodeLanes(const double* values, std::size_t count, T* out, IntegerLanes& lanes) {
    const D d;
    const hn::Rebind<std::int32_t, D> d32;
    const std::size_t n = hn::Lanes(d);
    std::size_t i = 0;
    for (; i + n <= count; i += n) {
        const auto q = hn::DemoteTo(d32, lanes.Encode(values + i));
        if constexpr (sizeof(T) == 2)
            hn::StoreU(hn::DemoteTo(hn::Rebind<std::int16_t, D>(), q),
                       hn::Rebind<std::int16_t, D>(), out + i);
        else
            hn::StoreU(q, d32, out + i);
    }
    for (; i < count; ++i)
        StoreOne(reinterpret_cast<std::uint8_t*>(out + i), static_cast<T>(lanes.One(values[i])));
}

void Encode24(const double* values, std::size_t count, std::uint8_t* out, IntegerLanes& lanes) {
    std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::RebindToSigned<DW> di;
    const hn::Rebind<std::int32_t, D> dh;
    const std::size_t n = hn::Lanes(D());
    for (; Triples::Fits(i, count); i += Triples::kLanes) {
        // Two statements: the halves draw their noise in the samples' order.
        const auto low = hn::DemoteTo(dh, lanes.Encode(values + i));
        const auto high = hn::DemoteTo(dh, lanes.Encode(values + i + n));
        Triples::Store(hn::BitCast(DW(), hn::Combine(di, high, low)), out + i * 3);
    }
#endif
    for (; i < count; ++i) Store24(out + i * 3, lanes.One(values[i]));
}

}  // namespace

void EncodeIntegerBlock(const double* values, std::size_t count, std::uint8_t* out,
                        std::uint16_t bits, Rounding rounding, Encoder::Carry& carry) {
    const double full = std::ldexp(1.0, bits - 1);
    IntegerLanes lanes(-full, full - 1, rounding, carry);
    switch (bits) {
        case 24:
            return Encode24(values, count, out, lanes);
        case 32:
            return EncodeLanes(values, count, As<std::int32_t>(out), lanes);
        default:
            return EncodeLanes(values, count, As<std::int16_t>(out), lanes);
    }
}

void EncodeFloat32Block(const double* values, std::size_t count, std::uint8_t* out,
                        Encoder::Carry& carry) {
    constexpr double kMax = std::numeric_limits<float>::max();
    std::size_t i = 0;
    // Highway's narrowing without vectors clamps an infinity to the largest float: there,
    // every number goes the way of the last few.
#if HWY_TARGET != HWY_SCALAR
    const D d;
    const hn::Rebind<float, D> df;
    const std::size_t n = hn::Lanes(d);
    const auto max = hn::Set(d, kMax);
    for (; i + n <= count; i += n) {
        const auto v = hn::LoadU(d, values + i);
        const auto past = hn::And(hn::IsFinite(v), hn::Gt(hn::Abs(v), max));
        carry.clipped += hn::CountTrue(d, past);
        hn::StoreU(hn::DemoteTo(df, hn::IfThenElse(past, hn::CopySign(max, v), v)), df,
                   As<float>(out) + i);
    }
#endif
    for (; i < count; ++i) {
        double v = values[i];
        if (std::isfinite(v) && std::abs(v) > kMax) {
            ++carry.clipped;
            v = v > 0 ? kMax : -kMax;
        }
        StoreOne(out + i * 4, static_cast<float>(v));
    }
}

// A NaN's magnitude bits lie above infinity's; setting its quiet bit is what widening it
// to a double and narrowing it back does, and changes a quiet one not at all.
void QuietenBlock(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    constexpr std::uint32_t kMagnitude = 0x7FFFFFFFu;
    constexpr std::uint32_t kInfinity = 0x7F800000u;
    constexpr std::uint32_t kQuiet = 0x00400000u;
    const hn::ScalableTag<std::uint32_t> du;
    const std::size_t n = hn::Lanes(du);
    const auto magnitude = hn::Set(du, kMagnitude);
    const auto infinity = hn::Set(du, kInfinity);
    const auto quiet = hn::Set(du, kQuiet);
    std::size_t i = 0;
    for (; i + n <= count; i += n) {
        const auto v = hn::LoadU(du, As<std::uint32_t>(in) + i);
        const auto nan = hn::Gt(hn::And(v, magnitude), infinity);
        hn::StoreU(hn::Or(v, hn::IfThenElseZero(nan, quiet)), du, As<std::uint32_t>(out) + i);
    }
    for (; i < count; ++i) {
        const auto v = LoadOne<std::uint32_t>(in + i * 4);
        StoreOne(out + i * 4, (v & kMagnitude) > kInfinity ? v | kQuiet : v);
    }
}

void ExtendBlock(const double* values, std::size_t count, double* lowest, double* highest) {
    const D d;
    const std::size_t n = hn::Lanes(d);
    auto low = hn::Set(d, *lowest);
    auto high = hn::Set(d, *highest);
    std::size_t i = 0;
    for (; i + n <= count; i += n) {
        const auto v = hn::LoadU(d, values + i);
        const auto nan = hn::IsNaN(v);
        low = hn::Min(low, hn::IfThenElse(nan, low, v));
        high = hn::Max(high, hn::IfThenElse(nan, high, v));
    }
    *lowest = hn::GetLane(hn::MinOfLanes(d, low));
    *highest = hn::GetLane(hn::MaxOfLanes(d, high));
    // NaN compares false both ways: it moves neither end.
    for (; i < count; ++i) {
        if (values[i] < *lowest) *lowest = values[i];
        if (values[i] > *highest) *highest = values[i];
    }
}

namespace {

template <class T>
void InterleaveLanes(const std::uint8_t* const* from, std::size_t channels, std::size_t frames,
                     std::uint8_t* out) {
    const hn::ScalableTag<T> d;
    const std::size_t n = hn::Lanes(d);
    T* to = As<T>(out);
    std::size_t i = 0;
    for (; i + n <= frames; i += n) {
        const auto a = hn::LoadU(d, As<T>(from[0]) + i);
        const auto b = hn::LoadU(d, As<T>(from[1]) + i);
        if (channels == 2) {
            hn::StoreInterleaved2(a, b, d, to + 2 * i);
            continue;
        }
        const auto c = hn::LoadU(d, As<T>(from[2]) + i);
        if (channels == 3)
            hn::StoreInterleaved3(a, b, c, d, to + 3 * i);
        else
            hn::StoreInterleaved4(a, b, c, hn::LoadU(d, As<T>(from[3]) + i), d, to + 4 * i);
    }
    for (; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            std::memcpy(out + (i * channels + c) * sizeof(T), from[c] + i * sizeof(T), sizeof(T));
}

template <std::size_t kSize>
void InterleaveBytes(const std::uint8_t* const* from, std::size_t channels, std::size_t frames,
                     std::uint8_t* out) {
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            std::memcpy(out + (i * channels + c) * kSize, from[c] + i * kSize, kSize);
}

// Four channels of 3 bytes: a frame is three words, w | x << 24, x >> 8 | y << 16 and
// y >> 16 | z << 8.
void InterleaveFour24(const std::uint8_t* const* from, std::size_t frames, std::uint8_t* out) {
    const std::uint8_t* w = from[0];
    const std::uint8_t* x = from[1];
    const std::uint8_t* y = from[2];
    const std::uint8_t* z = from[3];
    std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const DW dw;
    for (; Triples::Fits(i, frames); i += Triples::kLanes) {
        const auto vw = Triples::Load(w + i * 3);
        const auto vx = Triples::Load(x + i * 3);
        const auto vy = Triples::Load(y + i * 3);
        const auto vz = Triples::Load(z + i * 3);
        hn::StoreInterleaved3(hn::Or(vw, hn::ShiftLeft<24>(vx)),
                              hn::Or(hn::ShiftRight<8>(vx), hn::ShiftLeft<16>(vy)),
                              hn::Or(hn::ShiftRight<16>(vy), hn::ShiftLeft<8>(vz)), dw,
                              As<std::uint32_t>(out + i * 12));
    }
#endif
    // The channels written out: GCC at -O2 leaves a loop over them rolled, reloading each
    // pointer every sample.
    for (; i < frames; ++i) {
        std::memcpy(out + i * 12, w + i * 3, 3);
        std::memcpy(out + i * 12 + 3, x + i * 3, 3);
        std::memcpy(out + i * 12 + 6, y + i * 3, 3);
        std::memcpy(out + i * 12 + 9, z + i * 3, 3);
    }
}

template <std::size_t kSize, class T>
void Interleave(const std::uint8_t* const* from, std::size_t channels, std::size_t frames,
                std::uint8_t* out) {
    if (channels >= 2 && channels <= 4)
        InterleaveLanes<T>(from, channels, frames, out);
    else
        InterleaveBytes<kSize>(from, channels, frames, out);
}

}  // namespace

void InterleaveBlock(const std::uint8_t* const* from, std::size_t channels, std::size_t size,
                     std::size_t frames, std::uint8_t* out) {
    // A mono file's frames are its samples as they stand.
    if (channels == 1) {
        std::memcpy(out, from[0], frames * size);
        return;
    }
    switch (size) {
        case 2:
            return Interleave<2, std::uint16_t>(from, channels, frames, out);
        case 3:
            if (channels == 4) return InterleaveFour24(from, frames, out);
            return InterleaveBytes<3>(from, channels, frames, out);
        case 4:
            return Interleave<4, std::uint32_t>(from, channels, frames, out);
        default:
            return Interleave<8, std::uint64_t>(from, channels, frames, out);
    }
}

namespace {

template <class T>
void DeinterleaveFour(const std::uint8_t* frames, std::size_t count, const std::uint16_t* places,
                      std::size_t used, std::uint8_t* const* outs) {
    const hn::ScalableTag<T> d;
    const std::size_t n = hn::Lanes(d);
    std::size_t i = 0;
    for (; i + n <= count; i += n) {
        hn::Vec<decltype(d)> a, b, c, e;
        hn::LoadInterleaved4(d, As<T>(frames) + 4 * i, a, b, c, e);
        for (std::size_t k = 0; k < used; ++k) {
            T* to = As<T>(outs[k]) + i;
            switch (places[k]) {
                case 0:
                    hn::StoreU(a, d, to);
                    break;
                case 1:
                    hn::StoreU(b, d, to);
                    break;
                case 2:
                    hn::StoreU(c, d, to);
                    break;
                default:
                    hn::StoreU(e, d, to);
            }
        }
    }
    for (; i < count; ++i)
        for (std::size_t k = 0; k < used; ++k)
            std::memcpy(outs[k] + i * sizeof(T), frames + (4 * i + places[k]) * sizeof(T),
                        sizeof(T));
}

// The four samples of a frame of 3-byte samples from its three words: a, a >> 24 | b << 8,
// b >> 16 | c << 16 and c >> 8, each in the low 24 bits.
void DeinterleaveFour24(const std::uint8_t* frames, std::size_t count, const std::uint16_t* places,
                        std::size_t used, std::uint8_t* const* outs) {
    std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const DW dw;
    for (; Triples::Fits(i, count); i += Triples::kLanes) {
        hn::Vec<DW> a, b, c;
        hn::LoadInterleaved3(dw, As<std::uint32_t>(frames) + 3 * i, a, b, c);
        for (std::size_t k = 0; k < used; ++k) {
            std::uint8_t* to = outs[k] + i * 3;
            switch (places[k]) {
                case 0:
                    Triples::Store(a, to);
                    break;
                case 1:
                    Triples::Store(hn::Or(hn::ShiftRight<24>(a), hn::ShiftLeft<8>(b)), to);
                    break;
                case 2:
                    Triples::Store(hn::Or(hn::ShiftRight<16>(b), hn::ShiftLeft<16>(c)), to);
                    break;
                default:
                    Triples::Store(hn::ShiftRight<8>(c), to);
            }
        }
    }
#endif
    for (; i < count; ++i)
        for (std::size_t k = 0; k < used; ++k)
            std::memcpy(outs[k] + i * 3, frames + (4 * i + places[k]) * 3, 3);
}

// Any count of channels: a sample's size known when compiled lets each copy be a move or
// two instead of a call, which is most of the time a 24-bit file takes otherwise.
template <std::size_t kSize>
void DeinterleaveBytes(const std::uint8_t* frames, std::size_t count, std::size_t channelsPerFrame,
                       const std::uint16_t* places, std::size_t used, std::uint8_t* const* outs) {
    const std::size_t frameBytes = channelsPerFrame * kSize;
    for (std::size_t k = 0; k < used; ++k) {
        const std::uint8_t* from = frames + places[k] * kSize;
        std::uint8_t* to = outs[k];
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(to + i * kSize, from + i * frameBytes, kSize);
    }
}

}  // namespace

void DeinterleaveBlock(const std::uint8_t* frames, std::size_t count, std::size_t channelsPerFrame,
                       std::size_t size, const std::uint16_t* places, std::size_t used,
                       std::uint8_t* const* outs) {
    if (channelsPerFrame == 4) {
        switch (size) {
            case 2:
                return DeinterleaveFour<std::uint16_t>(frames, count, places, used, outs);
            case 3:
                return DeinterleaveFour24(frames, count, places, used, outs);
            case 4:
                return DeinterleaveFour<std::uint32_t>(frames, count, places, used, outs);
            default:
                return DeinterleaveFour<std::uint64_t>(frames, count, places, used, outs);
        }
    }
    switch (size) {
        case 2:
            return DeinterleaveBytes<2>(frames, count, channelsPerFrame, places, used, outs);
        case 3:
            return DeinterleaveBytes<3>(frames, count, channelsPerFrame, places, used, outs);
        case 4:
            return DeinterleaveBytes<4>(frames, count, channelsPerFrame, places, used, outs);
        default:
            return DeinterleaveBytes<8>(frames, count, channelsPerFrame, places, used, outs);
    }
}

}  // namespace bformat::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bformat {

HWY_EXPORT(DecodeBlock);
HWY_EXPORT(EncodeIntegerBlock);
HWY_EXPORT(EncodeFloat32Block);
HWY_EXPORT(ExtendBlock);
HWY_EXPORT(QuietenBlock);
HWY_EXPORT(InterleaveBlock);
HWY_EXPORT(DeinterleaveBlock);

using wave::Encoding;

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
    HWY_DYNAMIC_DISPATCH(DecodeBlock)(bytes, from.encoding, from.bits, count, factor, values);
}

void Extend(const double* values, std::size_t count, double& lowest, double& highest) {
    HWY_DYNAMIC_DISPATCH(ExtendBlock)(values, count, &lowest, &highest);
}

bool Unchanged(wave::SampleFormat from, wave::SampleFormat to, double factor) {
    return from.encoding == Encoding::Integer && AsRead(from) == AsRead(to) && factor == 1.0;
}

bool OnlyQuietened(wave::SampleFormat from, wave::SampleFormat to, double factor) {
    return from.encoding == Encoding::Float && AsRead(from) == AsRead(to) && from.bits == 32 &&
           factor == 1.0;
}

void Quieten(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(QuietenBlock)(in, count, out);
}

void Interleave(std::span<const std::uint8_t* const> channels, std::size_t size, std::size_t frames,
                std::uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(InterleaveBlock)(channels.data(), channels.size(), size, frames, out);
}

void Deinterleave(const std::uint8_t* frames, std::size_t count, std::size_t channelsPerFrame,
                  std::size_t size, std::span<const std::uint16_t> places,
                  std::span<std::uint8_t* const> outs) {
    HWY_DYNAMIC_DISPATCH(DeinterleaveBlock)
    (frames, count, channelsPerFrame, size, places.data(), places.size(), outs.data());
}

double Peak(const std::uint8_t* bytes, wave::SampleFormat format, std::size_t count) {
    // Only the most negative integer reaches full scale; float full scale counts.
    const double limit = format.encoding == Encoding::Float
                             ? std::numeric_limits<double>::infinity()
                             : FullScale(format) - 1;
    constexpr std::size_t kChunk = 1024;
    double values[kChunk];
    double peak = 0;
    for (std::size_t at = 0; at < count; at += kChunk) {
        const std::size_t n = std::min(kChunk, count - at);
        Decode(bytes + at * format.Bytes(), format, n, 1.0, values);
        for (std::size_t i = 0; i < n; ++i) {
            const double magnitude = std::abs(values[i]);
            // NaN compares false and is passed over.
            if (magnitude > peak && magnitude <= limit) peak = magnitude;
        }
    }
    return peak;
}

Encoder::Encoder(wave::SampleFormat to, Rounding rounding, std::uint64_t seed)
    : to_(AsRead(to)), rounding_(rounding) {
    carry_.state = seed;
}

void Encoder::Encode(const double* values, std::size_t count, std::uint8_t* out) {
    if (to_.encoding == Encoding::Integer) {
        HWY_DYNAMIC_DISPATCH(EncodeIntegerBlock)(values, count, out, to_.bits, rounding_, carry_);
        return;
    }
    if (to_.bits == 32)
        HWY_DYNAMIC_DISPATCH(EncodeFloat32Block)(values, count, out, carry_);
    else
        std::memcpy(out, values, count * sizeof(double));
}

std::optional<std::int64_t> NormValFor(double peak, wave::SampleFormat format) {
    if (!(peak > 0)) return std::nullopt;
    const double factor = std::clamp(std::floor(FullScale(format) / peak), 1.0, kMaxFactor);
    return static_cast<std::int64_t>(factor) * 32768;
}

}  // namespace bformat

#endif  // HWY_ONCE

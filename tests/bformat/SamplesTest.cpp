// The per-sample kernels against the rules they implement, one sample at a time as written
// here: rounding, clipping, NaN, and the dither's generator (splitmix64 from its
// definition), over lengths and mixes that reach every vector width's tail and every path
// a vector of lanes can take. The bytes must not depend on how a block is divided.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "bformat/Samples.h"
#include "support/EveryTarget.h"

namespace {

using bformat::Rounding;
using wave::SampleFormat;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// splitmix64, as published: the state steps by the golden ratio's odd constant; each
// number is the state mixed.
struct SplitMix {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

struct Model {
    std::vector<std::int64_t> values;
    std::uint64_t clipped = 0;
    std::uint64_t notANumber = 0;
};

// The integer encoder's rule, sample by sample: a number on a step is kept, one past the
// range is clipped and counted, NaN is 0 and counted; otherwise rounding, and for dither
// the nearest step to the number plus the difference of the two halves of the next draw,
// held in range.
Model Expected(const std::vector<double>& in, unsigned bits, Rounding rounding,
               std::uint64_t seed) {
    const double high = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
    const double low = -high - 1;
    SplitMix g{seed};
    Model m;
    for (const double v : in) {
        if (std::isnan(v)) {
            ++m.notANumber;
            m.values.push_back(0);
            continue;
        }
        double q = rounding == Rounding::Down ? std::floor(v) : std::nearbyint(v);
        if (q > high || q < low) {
            ++m.clipped;
            q = std::clamp(q, low, high);
        } else if (rounding == Rounding::Dither && q != v) {
            const std::uint64_t z = g.Next();
            const double t = static_cast<double>(z >> 32) / 4294967296.0 -
                             static_cast<double>(z & 0xFFFFFFFFu) / 4294967296.0;
            q = std::clamp(std::nearbyint(v + t), low, high);
        }
        m.values.push_back(static_cast<std::int64_t>(q));
    }
    return m;
}

std::vector<std::int64_t> ReadIntegers(const std::vector<std::uint8_t>& bytes, unsigned bits) {
    const std::size_t size = bits / 8;
    std::vector<std::int64_t> out;
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
        std::uint64_t u = 0;
        for (std::size_t k = 0; k < size; ++k) u |= std::uint64_t{bytes[at + k]} << (8 * k);
        const unsigned shift = 64 - bits;
        out.push_back(static_cast<std::int64_t>(u << shift) >> shift);
    }
    return out;
}

// Numbers of every kind a block meets, in runs that fill whole vectors with one kind and
// runs that mix kinds inside a vector: between steps, on steps, past either end, NaN, and
// half-way (ties go to even).
std::vector<double> Mixture(unsigned bits, std::size_t count) {
    const double top = std::ldexp(1.0, static_cast<int>(bits) - 1);
    std::vector<double> v;
    std::uint32_t s = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        s = s * 1664525u + 1013904223u;
        const double r = static_cast<double>(s >> 8) / 16777216.0;  // [0, 1)
        const std::size_t run = (i / 37) % 6;
        const std::size_t kind = run == 5 ? (s >> 4) % 6 : run;
        switch (kind) {
            case 0:
                v.push_back((r * 2 - 1) * top * 0.9);
                break;
            case 1:
                v.push_back(std::floor((r * 2 - 1) * 1000));
                break;
            case 2:
                v.push_back((r < 0.5 ? -1 : 1) * top * (1.0 + r));
                break;
            case 3:
                v.push_back(kNaN);
                break;
            case 4:
                v.push_back(std::floor(r * 100) + 0.5);
                break;
            default:
                v.push_back(r < 0.5 ? top - 1 + r : -top - r);  // beside both ends
        }
    }
    return v;
}

TEST(Encoder, IntegersFollowTheRuleSampleBySampleHoweverTheBlockIsCut) {
    const std::uint64_t seed = 0x2545F4914F6CDD1Dull * 3;
    for (const unsigned bits : {16u, 24u, 32u}) {
        for (const Rounding rounding : {Rounding::Down, Rounding::Nearest, Rounding::Dither}) {
            for (const std::size_t count : {std::size_t{1}, std::size_t{7}, std::size_t{4099}}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, rounding "
                                                << static_cast<int>(rounding) << ", " << count);
                const std::vector<double> in = Mixture(bits, count);
                const Model want = Expected(in, bits, rounding, seed);
                const SampleFormat to{wave::Encoding::Integer, static_cast<std::uint16_t>(bits),
                                      static_cast<std::uint16_t>(bits)};
                // At once, and in pieces of every size from 1 up, which start vectors
                // at every offset.
                for (const std::size_t piece :
                     {count, std::size_t{1}, std::size_t{3}, std::size_t{13}}) {
                    bformat::Encoder e(to, rounding, seed);
                    std::vector<std::uint8_t> out(count * bits / 8);
                    for (std::size_t at = 0; at < count; at += piece)
                        e.Encode(in.data() + at, std::min(piece, count - at),
                                 out.data() + at * bits / 8);
                    ASSERT_EQ(ReadIntegers(out, bits), want.values) << "pieces of " << piece;
                    EXPECT_EQ(e.Clipped(), want.clipped);
                    EXPECT_EQ(e.NotANumber(), want.notANumber);
                }
            }
        }
    }
}

// Float output keeps every number a 32-bit float holds, NaN and infinities as they are,
// and clips finite numbers past its range, counted.
TEST(Encoder, Float32ClipsOnlyFiniteNumbersPastItsRange) {
    constexpr double kMax = std::numeric_limits<float>::max();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<double> in;
    for (std::size_t i = 0; i < 101; ++i) {
        const double kinds[] = {0.25, -1.0 / 3, 1e300, -1e300, kInf, -kInf, kNaN, kMax, 1e-300};
        in.push_back(kinds[i % std::size(kinds)] * (i % 2 == 0 ? 1 : 1 + 1e-9));
    }
    bformat::Encoder e(wave::kFloat32, Rounding::Dither, 1);
    std::vector<std::uint8_t> out(in.size() * 4);
    e.Encode(in.data(), in.size(), out.data());
    std::uint64_t clipped = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        float got;
        std::memcpy(&got, out.data() + i * 4, 4);
        const double v = in[i];
        const bool past = std::isfinite(v) && std::abs(v) > kMax;
        clipped += past;
        if (std::isnan(v))
            EXPECT_TRUE(std::isnan(got)) << i;
        else
            EXPECT_EQ(got, static_cast<float>(past ? std::copysign(kMax, v) : v)) << i;
    }
    EXPECT_EQ(e.Clipped(), clipped);
    EXPECT_EQ(e.NotANumber(), 0u);
}

// Every format read back as its own numbers, times the factor, exactly.
TEST(Decode, EveryFormatGivesItsNumbersTimesTheFactor) {
    const std::size_t count = 1031;
    for (const SampleFormat f :
         {wave::kInt16, wave::kInt24, wave::kInt32, wave::kFloat32, wave::kFloat64}) {
        std::vector<std::uint8_t> bytes(count * f.Bytes());
        std::vector<double> want(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t* p = bytes.data() + i * f.Bytes();
            const auto k = static_cast<std::int64_t>(i * 2654435761u % 65536) - 32768;
            if (f == wave::kFloat32) {
                const float v = static_cast<float>(k) / 32768.0f;
                std::memcpy(p, &v, 4);
                want[i] = v;
            } else if (f == wave::kFloat64) {
                const double v = static_cast<double>(k) / 3;
                std::memcpy(p, &v, 8);
                want[i] = v;
            } else {
                // The top bytes carry the sign: the widest values of the format.
                const std::int64_t v =
                    k * (std::int64_t{1} << (f.bits - 16)) + static_cast<std::int64_t>(i % 2);
                for (std::size_t b = 0; b < f.Bytes(); ++b)
                    p[b] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * b));
                want[i] = static_cast<double>(v);
            }
        }
        std::vector<double> got(count);
        bformat::Decode(bytes.data(), f, count, -0.75, got.data());
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(got[i], want[i] * -0.75) << f.bits << " " << i;
    }
}

// Samples of each size into frames of each count of channels and back, against the frames
// written byte by byte.
TEST(Interleave, FramesHoldEachChannelInOrderAndComeApartAgain) {
    for (const std::size_t size : {2u, 3u, 4u, 8u}) {
        for (const std::size_t channels : {1u, 2u, 3u, 4u, 5u, 9u, 16u}) {
            const std::size_t frames = 67;
            std::vector<std::vector<std::uint8_t>> in(channels);
            std::vector<const std::uint8_t*> from;
            std::vector<std::uint8_t> want(frames * channels * size);
            for (std::size_t c = 0; c < channels; ++c) {
                for (std::size_t i = 0; i < frames * size; ++i)
                    in[c].push_back(static_cast<std::uint8_t>(c * 31 + i * 7 + 1));
                from.push_back(in[c].data());
                for (std::size_t i = 0; i < frames; ++i)
                    std::memcpy(want.data() + (i * channels + c) * size, in[c].data() + i * size,
                                size);
            }
            std::vector<std::uint8_t> out(want.size());
            bformat::Interleave(from, size, frames, out.data());
            ASSERT_EQ(out, want) << size << " bytes, " << channels << " channels";

            // Some of the channels, in another order, as a conversion takes them.
            std::vector<std::uint16_t> places;
            for (std::size_t c = channels; c-- > 0;)
                if (c % 2 == 0 || channels <= 4) places.push_back(static_cast<std::uint16_t>(c));
            std::vector<std::vector<std::uint8_t>> back(places.size(),
                                                        std::vector<std::uint8_t>(frames * size));
            std::vector<std::uint8_t*> outs;
            for (auto& b : back) outs.push_back(b.data());
            bformat::Deinterleave(out.data(), frames, channels, size, places, outs);
            for (std::size_t k = 0; k < places.size(); ++k)
                ASSERT_EQ(back[k], in[places[k]]) << size << " bytes, channel " << places[k];
        }
    }
}

}  // namespace

namespace {

// The ends of a range over lengths that leave tails of every size, NaN passed over wherever
// it stands, the range given at the start kept where the numbers stay inside it.
TEST(Extend, TakesInEveryNumberButNaN) {
    for (const std::size_t count : {0u, 1u, 5u, 8u, 63u}) {
        for (std::size_t low_at = 0; low_at < std::max<std::size_t>(count, 1); ++low_at) {
            std::vector<double> v(count);
            for (std::size_t i = 0; i < count; ++i)
                v[i] = i % 3 == 1 ? kNaN : std::sin(static_cast<double>(i)) * 3;
            if (count != 0) v[low_at] = -50.0 - static_cast<double>(low_at);
            double want_low = -1;
            double want_high = 2;
            for (const double x : v) {
                if (std::isnan(x)) continue;
                want_low = std::min(want_low, x);
                want_high = std::max(want_high, x);
            }
            double low = -1;
            double high = 2;
            bformat::Extend(v.data(), count, low, high);
            EXPECT_EQ(low, want_low) << count << " " << low_at;
            EXPECT_EQ(high, want_high) << count << " " << low_at;
        }
    }
}

}  // namespace

namespace {

using testwave::OnEveryTarget;

// Every count up to past two of the widest vectors of 3-byte samples and their slack, so that
// each width meets every tail, then `longest`.
std::vector<std::size_t> Counts(std::size_t from, std::size_t longest) {
    std::vector<std::size_t> counts(49 - from);
    std::iota(counts.begin(), counts.end(), from);
    counts.push_back(longest);
    return counts;
}

// Bytes of no pattern, both signs of every width among them.
std::vector<std::uint8_t> Noise(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

TEST(Kernels, IntegersDecodeAndEncodeByTheRuleOnEveryTarget) {
    OnEveryTarget([] {
        for (const unsigned bits : {16u, 24u, 32u}) {
            const auto width = static_cast<std::uint16_t>(bits);
            const SampleFormat format{wave::Encoding::Integer, width, width};
            for (const std::size_t count : Counts(0, 1031)) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << count);
                const std::vector<std::uint8_t> bytes = Noise(count * bits / 8, 7);
                const std::vector<std::int64_t> numbers = ReadIntegers(bytes, bits);
                std::vector<double> got(count);
                bformat::Decode(bytes.data(), format, count, -0.75, got.data());
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(got[i], static_cast<double>(numbers[i]) * -0.75) << i;

                const std::vector<double> in = Mixture(bits, count);
                for (const Rounding rounding :
                     {Rounding::Down, Rounding::Nearest, Rounding::Dither}) {
                    const Model want = Expected(in, bits, rounding, 99);
                    for (const std::size_t piece : {count, std::size_t{5}}) {
                        bformat::Encoder e(format, rounding, 99);
                        std::vector<std::uint8_t> out(count * bits / 8);
                        for (std::size_t at = 0; at < count; at += piece)
                            e.Encode(in.data() + at, std::min(piece, count - at),
                                     out.data() + at * bits / 8);
                        ASSERT_EQ(ReadIntegers(out, bits), want.values)
                            << "rounding " << static_cast<int>(rounding) << ", pieces of " << piece;
                        EXPECT_EQ(e.Clipped(), want.clipped);
                        EXPECT_EQ(e.NotANumber(), want.notANumber);
                    }
                }
            }
        }
    });
}

// A 32-bit float at a factor of one is written as its own bits, but for a signalling NaN,
// whose quiet bit is set: as converting it writes it, for every bit pattern and length.
TEST(Kernels, FloatsAreQuietenedAsConvertingThemWritesThemOnEveryTarget) {
    const SampleFormat float32{wave::Encoding::Float, 32, 32};
    ASSERT_TRUE(bformat::OnlyQuietened(float32, float32, 1.0));
    ASSERT_FALSE(bformat::OnlyQuietened(float32, float32, 0.5));
    ASSERT_FALSE(bformat::OnlyQuietened({wave::Encoding::Float, 64, 64}, float32, 1.0));
    // Both infinities and zeros, the largest, a subnormal, quiet and signalling NaNs of
    // either sign with payloads, then random words, some NaN among them.
    const std::vector<std::uint32_t> special = {0x7F800000, 0xFF800000, 0x00000000, 0x80000000,
                                                0x7F7FFFFF, 0x00000001, 0x7FC00000, 0xFFC12345,
                                                0x7F800001, 0xFFA00000, 0x7FBFFFFF};
    OnEveryTarget([&] {
        for (const std::size_t count : Counts(0, 1031)) {
            SCOPED_TRACE(count);
            std::vector<std::uint8_t> bytes = Noise(count * 4, 11);
            if (count != 0)
                std::memcpy(bytes.data(), special.data(), std::min(count, special.size()) * 4);
            std::vector<std::uint8_t> got(count * 4);
            bformat::Quieten(bytes.data(), count, got.data());

            std::vector<double> values(count);
            bformat::Decode(bytes.data(), float32, count, 1.0, values.data());
            std::vector<std::uint8_t> converted(count * 4);
            bformat::Encoder(float32, Rounding::Nearest, 1)
                .Encode(values.data(), count, converted.data());
            for (std::size_t i = 0; i < count; ++i) {
                std::uint32_t in = 0;
                std::uint32_t out = 0;
                std::memcpy(&in, bytes.data() + i * 4, 4);
                std::memcpy(&out, got.data() + i * 4, 4);
                const bool nan = (in & 0x7F800000u) == 0x7F800000u && (in & 0x007FFFFFu) != 0;
                ASSERT_EQ(out, nan ? in | 0x00400000u : in) << i;
            }
            EXPECT_EQ(got, converted);
        }
    });
}

// Which samples of a frame a deinterleave takes: every one in some order, fewer than all,
// one twice.
std::vector<std::vector<std::uint16_t>> PlaceSets(std::size_t channels) {
    std::vector<std::vector<std::uint16_t>> sets(4);
    for (std::size_t c = 0; c < channels; ++c) {
        sets[0].push_back(static_cast<std::uint16_t>((c + 1) % channels));
        sets[1].push_back(static_cast<std::uint16_t>(channels - 1 - c));
        if (c % 2 == 1) sets[2].push_back(static_cast<std::uint16_t>(c));
    }
    sets[3] = {static_cast<std::uint16_t>(channels - 1), static_cast<std::uint16_t>(channels / 2),
               static_cast<std::uint16_t>(channels - 1)};
    if (sets[2].empty()) sets.erase(sets.begin() + 2);
    return sets;
}

// Frames of every size of sample and count of channels, each sample's bytes where the frame
// layout puts them and taken out again from there, on every target.
TEST(Kernels, FramesOfEveryWidthAndLengthOnEveryTarget) {
    OnEveryTarget([] {
        for (const std::size_t size : {2u, 3u, 4u, 8u}) {
            for (std::size_t channels = 1; channels <= 16; ++channels) {
                for (const std::size_t frames : Counts(1, 131)) {
                    SCOPED_TRACE(testing::Message() << size << " bytes, " << channels
                                                    << " channels, " << frames << " frames");
                    std::vector<std::vector<std::uint8_t>> in;
                    std::vector<const std::uint8_t*> from;
                    for (std::size_t c = 0; c < channels; ++c) {
                        in.push_back(Noise(frames * size, static_cast<std::uint32_t>(c)));
                        from.push_back(in.back().data());
                    }
                    std::vector<std::uint8_t> want(frames * channels * size);
                    for (std::size_t i = 0; i < frames; ++i)
                        for (std::size_t c = 0; c < channels; ++c)
                            std::memcpy(want.data() + (i * channels + c) * size,
                                        in[c].data() + i * size, size);
                    std::vector<std::uint8_t> out(want.size());
                    bformat::Interleave(from, size, frames, out.data());
                    ASSERT_EQ(out, want);

                    for (const std::vector<std::uint16_t>& places : PlaceSets(channels)) {
                        std::vector<std::vector<std::uint8_t>> back(
                            places.size(), std::vector<std::uint8_t>(frames * size));
                        std::vector<std::uint8_t*> outs;
                        for (auto& b : back) outs.push_back(b.data());
                        bformat::Deinterleave(out.data(), frames, channels, size, places, outs);
                        for (std::size_t k = 0; k < places.size(); ++k)
                            ASSERT_EQ(back[k], in[places[k]]) << "place " << k;
                    }
                }
            }
        }
    });
}

}  // namespace

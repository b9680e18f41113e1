// The band filters of the sound-field readings give, for every channel, the numbers its own
// high-pass and then low-pass section give run alone, on every instruction set: whether the
// channels step side by side in one vector or one after another, however a stream is cut
// into calls, and written over their input.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <vector>

#include "dsp/Filters.h"
#include "support/EveryTarget.h"

namespace {

constexpr std::uint32_t kRate = 48000;

// A different signal in each channel: a channel put in another's lane shows.
std::vector<double> Signal(std::size_t channel, std::size_t n) {
    std::vector<double> v(n);
    std::uint64_t z = 0x9E3779B97F4A7C15ull * (channel + 1);
    for (double& x : v) {
        z ^= z << 13;
        z ^= z >> 7;
        z ^= z << 17;
        x = static_cast<double>(z >> 11) / 9007199254740992.0 - 0.5;
    }
    return v;
}

TEST(Bands, EveryChannelGetsWhatItsOwnSectionsGiveAlone) {
    testwave::OnEveryTarget([] {
        for (std::size_t count = 1; count <= dsp::kMaxBands; ++count) {
            for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{255},
                                        std::size_t{256}, std::size_t{257}, std::size_t{1000}}) {
                SCOPED_TRACE(testing::Message() << count << " channels, " << n << " frames");
                std::vector<dsp::Biquad> highs, lows, aloneHighs, aloneLows;
                std::vector<std::vector<double>> in, out(count), alone(count);
                std::array<const double*, dsp::kMaxBands> from{};
                std::array<double*, dsp::kMaxBands> to{};
                for (std::size_t c = 0; c < count; ++c) {
                    // Corners of their own, so that each lane has its own coefficients.
                    highs.push_back(dsp::HighPass(100.0 + 50.0 * static_cast<double>(c), kRate));
                    lows.push_back(dsp::LowPass(2000.0 + 500.0 * static_cast<double>(c), kRate));
                    in.push_back(Signal(c, n));
                    out[c].resize(n);
                    alone[c].resize(n);
                }
                aloneHighs = highs;
                aloneLows = lows;
                for (std::size_t c = 0; c < count; ++c) {
                    from[c] = in[c].data();
                    to[c] = out[c].data();
                    aloneHighs[c].Run(in[c].data(), alone[c].data(), n);
                    aloneLows[c].Run(alone[c].data(), alone[c].data(), n);
                }
                dsp::RunBands(count, highs.data(), lows.data(), from.data(), to.data(), n);
                for (std::size_t c = 0; c < count; ++c) {
                    EXPECT_EQ(out[c], alone[c]) << "channel " << c;
                    EXPECT_EQ(highs[c].s1, aloneHighs[c].s1);
                    EXPECT_EQ(highs[c].s2, aloneHighs[c].s2);
                    EXPECT_EQ(lows[c].s1, aloneLows[c].s1);
                    EXPECT_EQ(lows[c].s2, aloneLows[c].s2);
                }
            }
        }
    });
}

// A stream cut into calls of odd lengths, each written over its own input, carries the
// sections' state from call to call.
TEST(Bands, AStreamInPiecesAndInPlaceIsTheStreamWhole) {
    testwave::OnEveryTarget([] {
        constexpr std::size_t kCount = dsp::kMaxBands;
        constexpr std::size_t kFrames = 3001;
        std::array<std::vector<double>, kCount> whole, pieces;
        std::array<dsp::Biquad, kCount> highs, lows;
        for (std::size_t c = 0; c < kCount; ++c) {
            whole[c] = Signal(c, kFrames);
            pieces[c] = whole[c];
            highs[c] = dsp::HighPass(200, kRate);
            lows[c] = dsp::LowPass(2000, kRate);
        }
        std::array<dsp::Biquad, kCount> wholeHighs = highs, wholeLows = lows;
        std::array<const double*, kCount> from{};
        std::array<double*, kCount> to{};
        for (std::size_t c = 0; c < kCount; ++c) to[c] = whole[c].data();
        for (std::size_t c = 0; c < kCount; ++c) from[c] = to[c];
        dsp::RunBands(kCount, wholeHighs.data(), wholeLows.data(), from.data(), to.data(), kFrames);
        for (std::size_t at = 0, step = 1; at < kFrames; at += step, step = step * 3 + 1) {
            const std::size_t n = std::min(step, kFrames - at);
            for (std::size_t c = 0; c < kCount; ++c) to[c] = pieces[c].data() + at;
            for (std::size_t c = 0; c < kCount; ++c) from[c] = to[c];
            dsp::RunBands(kCount, highs.data(), lows.data(), from.data(), to.data(), n);
        }
        for (std::size_t c = 0; c < kCount; ++c) EXPECT_EQ(pieces[c], whole[c]) << "channel " << c;
    });
}

}  // namespace

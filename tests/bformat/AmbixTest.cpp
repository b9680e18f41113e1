#include <gtest/gtest.h>

#include <cmath>

#include "bformat/Ambix.h"
#include "bformat/Layout.h"
#include "support/PlaneWaves.h"

namespace {

using testwave::Direction;
using testwave::FumaEncode;
using testwave::kDirections;
using testwave::Sn3d;

TEST(Ambix, FumaWavesBecomeSn3dHarmonicsInAcnOrder) {
    for (const std::size_t channels : {4u, 9u, 16u}) {
        const auto table = bformat::AmbixChannels(channels);
        ASSERT_EQ(table.size(), channels);
        for (const Direction d : kDirections) {
            const auto fuma = FumaEncode(d);
            for (std::size_t k = 0; k < channels; ++k) {
                const double converted = fuma.at(table[k].fuma) * table[k].gain;
                EXPECT_NEAR(converted, Sn3d(static_cast<int>(k), d), 1e-12)
                    << "ACN " << k << " from " << table[k].fuma << " at (" << d.azimuth << ", "
                    << d.elevation << ")";
                // And back: the inverse gain gives the FuMa wave again.
                EXPECT_NEAR(Sn3d(static_cast<int>(k), d) / table[k].gain, fuma.at(table[k].fuma),
                            1e-12);
            }
        }
    }
}

TEST(Ambix, EachFumaChannelIsUsedOnce) {
    const auto table = bformat::AmbixChannels(16);
    std::string used;
    for (const auto& c : table) used += c.fuma;
    std::sort(used.begin(), used.end());
    std::string all(wave::kFumaLetters);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(used, all);
    // The lower orders take their channels from their own order's letters only.
    for (const auto& c : bformat::AmbixChannels(4))
        EXPECT_NE(wave::kFumaLetters.substr(0, 4).find(c.fuma), std::string::npos);
    for (const auto& c : bformat::AmbixChannels(9))
        EXPECT_NE(wave::kFumaLetters.substr(0, 9).find(c.fuma), std::string::npos);
}

TEST(Ambix, OnlyFullSphereSetsHaveAnAmbixForm) {
    for (std::size_t n = 0; n <= 17; ++n) {
        const bool full = n == 4 || n == 9 || n == 16;
        EXPECT_EQ(bformat::FullSphereOrder(n).has_value(), full) << n;
        EXPECT_EQ(bformat::AmbixChannels(n).size(), full ? n : 0) << n;
    }
}

// The reordering the commands use, both ways: a FuMa set of a plane wave becomes the SN3D
// harmonics in ACN order, and those become the FuMa set again.
TEST(Layout, ConvertingBetweenConventionsBothWays) {
    for (const std::size_t channels : {4u, 9u, 16u}) {
        const auto toAmbix = bformat::Converting(channels, bformat::Convention::Ambix);
        const auto toFuma = bformat::Converting(channels, bformat::Convention::Fuma);
        ASSERT_TRUE(toAmbix && toFuma);
        const std::string_view set = *wave::FumaSet(channels);
        for (const Direction d : kDirections) {
            const auto fuma = FumaEncode(d);
            for (std::size_t k = 0; k < channels; ++k) {
                EXPECT_NEAR(fuma.at(set[toAmbix->from[k]]) * toAmbix->gain[k],
                            Sn3d(static_cast<int>(k), d), 1e-12)
                    << channels << " ACN " << k;
                EXPECT_NEAR(Sn3d(static_cast<int>(toFuma->from[k]), d) * toFuma->gain[k],
                            fuma.at(set[k]), 1e-12)
                    << channels << " " << set[k];
            }
        }
    }
    for (const std::size_t mixed : {3u, 5u, 6u, 7u, 8u, 11u})
        EXPECT_FALSE(bformat::Converting(mixed, bformat::Convention::Ambix)) << mixed;
}

TEST(Layout, FumaSetsByTheirCount) {
    std::size_t sets = 0;
    for (std::size_t n = 0; n <= 17; ++n) {
        const auto set = wave::FumaSet(n);
        if (!set) continue;
        ++sets;
        ASSERT_EQ(set->size(), n);
        // In FuMa order, each letter once: a subsequence of the whole third-order set.
        std::size_t at = 0;
        for (const char c : *set) {
            at = wave::kFumaLetters.find(c, at);
            ASSERT_NE(at, std::string_view::npos) << *set;
            ++at;
        }
    }
    EXPECT_EQ(sets, wave::FumaSets().size());
    EXPECT_EQ(*wave::FumaSet(11), "WXYZRSTUVPQ");
    EXPECT_FALSE(wave::FumaSet(10));
}

// What a gain makes of a channel's extremes, at the edge of a 16-bit file's steps; the same
// level measured at 16 bits and written at 24 has steps between them.
TEST(Layout, OvershootAtTheEdgeOfTheSteps) {
    struct Case {
        bformat::Extremes e;
        double gain;
        std::optional<double> db;
        bool over24;
    };
    const Case cases[] = {
        {{-1, 21844}, 1.5, std::nullopt, false},                      // 32766
        {{-1, 21845}, 1.5, 20 * std::log10(32767.5 / 32767), false},  // rounds to 32768
        {{-21845, 1}, 1.5, std::nullopt, false},                      // ties to even -32768
        {{-21846, 1}, 1.5, 20 * std::log10(32769.0 / 32768), true},
        // The most negative step has no positive twin: brought up by any gain past 1 it
        // is past the bottom.
        {{-32768, 0}, 1.0001, 20 * std::log10(1.0001), true},
        {{-32768, 32767}, 1.0, std::nullopt, false},
        {{1, -1}, 100.0, std::nullopt, false},  // no samples at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.e.lowest) + " " + std::to_string(c.e.highest));
        const double gains[] = {1.0, c.gain};
        const bformat::Extremes channels[] = {{-1, 1}, c.e};
        const auto over = bformat::Overshoot(channels, wave::kInt16, gains, wave::kInt16);
        ASSERT_EQ(over.has_value(), c.db.has_value());
        if (c.db) {
            EXPECT_NEAR(*over, *c.db, 1e-9);
        }
        EXPECT_EQ(bformat::Overshoot(channels, wave::kInt16, gains, wave::kInt24).has_value(),
                  c.over24);
        // Float holds any level.
        EXPECT_FALSE(bformat::Overshoot(channels, wave::kInt16, gains, wave::kFloat32));
    }
}

}  // namespace

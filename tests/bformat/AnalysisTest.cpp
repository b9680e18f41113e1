// The sound-field analysis against fields built here from the encoding equations: plane
// waves from known directions, two sources at once, sound from everywhere, each in FuMa,
// SN3D and N3D; and the picture drawn from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "bformat/Analysis.h"
#include "picture/Picture.h"
#include "support/Brightest.h"
#include "support/PlaneWaves.h"

namespace {

using bformat::Convention;
using bformat::FieldAnalysis;
using bformat::FieldResult;
using bformat::FieldSetup;
using bformat::Weighting;
using testwave::Direction;
using testwave::Noise;

constexpr std::uint32_t kRate = 48000;
constexpr double kDeg = 180 / std::numbers::pi;

// A set's channels as the file holds them, a row of samples each.
using Channels = std::vector<std::vector<double>>;

// Adds a plane wave carrying `s` from `d` to a first-order set in `w`'s weighting: FuMa's
// W X Y Z, or ACN order (W Y Z X) in SN3D or N3D.
void AddWave(Channels& set, const std::vector<double>& s, Direction d, Weighting w) {
    const auto fuma = testwave::FumaEncode(d);
    std::array<double, 4> gains{};
    if (w == Weighting::Fuma) {
        gains = {fuma.at('W'), fuma.at('X'), fuma.at('Y'), fuma.at('Z')};
    } else {
        const double n3d = w == Weighting::N3d ? std::sqrt(3.0) : 1.0;
        for (int acn = 0; acn < 4; ++acn)
            gains[static_cast<std::size_t>(acn)] = testwave::Sn3d(acn, d) * (acn == 0 ? 1 : n3d);
    }
    set.resize(4, std::vector<double>(s.size()));
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t i = 0; i < s.size(); ++i) set[c][i] += gains[c] * s[i];
}

FieldResult Analyse(const Channels& set, FieldSetup setup, std::size_t block = 4096) {
    setup.channels = set.size();
    setup.rate = kRate;
    FieldAnalysis analysis(setup);
    for (std::size_t from = 0; from < set[0].size(); from += block) {
        const std::size_t n = std::min(block, set[0].size() - from);
        std::vector<const double*> at;
        for (const auto& c : set) at.push_back(c.data() + from);
        analysis.Add(at, n);
    }
    return analysis.Result();
}

std::optional<Convention> ConventionOf(Weighting w) {
    return w == Weighting::Fuma ? Convention::Fuma : Convention::Ambix;
}

// The angle between two directions, in degrees.
double Apart(double az1, double el1, double az2, double el2) {
    const auto unit = [](double az, double el) {
        return std::array<double, 3>{std::cos(az / kDeg) * std::cos(el / kDeg),
                                     std::sin(az / kDeg) * std::cos(el / kDeg),
                                     std::sin(el / kDeg)};
    };
    const auto a = unit(az1, el1);
    const auto b = unit(az2, el2);
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(std::clamp(dot, -1.0, 1.0)) * kDeg;
}

class PlaneWave : public ::testing::TestWithParam<Weighting> {};

// Every direction of the table, up, down and behind among them, is found within a degree,
// with no diffuseness, and the levels name the weighting the set was built in.
TEST_P(PlaneWave, IsFoundWhereItCameFrom) {
    const Weighting w = GetParam();
    for (const Direction d : testwave::kDirections) {
        SCOPED_TRACE(::testing::Message() << d.azimuth * kDeg << ", " << d.elevation * kDeg);
        Channels set;
        AddWave(set, Noise(kRate / 2, 0.1, 7), d, w);
        FieldSetup setup;
        setup.convention = ConventionOf(w);
        setup.n3d = w == Weighting::N3d;
        const FieldResult r = Analyse(set, setup);
        EXPECT_LT(Apart(r.direction.azimuthDeg, r.direction.elevationDeg, d.azimuth * kDeg,
                        d.elevation * kDeg),
                  1.0)
            << r.direction.azimuthDeg << ", " << r.direction.elevationDeg;
        EXPECT_LT(r.direction.diffuseness, 0.01);
        EXPECT_EQ(r.levels, w);
    }
}

INSTANTIATE_TEST_SUITE_P(Weightings, PlaneWave,
                         ::testing::Values(Weighting::Fuma, Weighting::Sn3d, Weighting::N3d),
                         [](const auto& p) {
                             return p.param == Weighting::Fuma   ? "Fuma"
                                    : p.param == Weighting::Sn3d ? "Sn3d"
                                                                 : "N3d";
                         });

// Unmarked, a set is read as its levels say: FuMa as FuMa (W X Y Z), SN3D and N3D as AmbiX
// (W Y Z X); silence says nothing and is read as AmbiX, the form a full-sphere set has
// when nothing marks it.
TEST(Levels, DecideHowAnUnmarkedSetIsRead) {
    const Direction d{0.7, 0.3};
    struct Case {
        Weighting built;
        double level;
        Weighting levels;
        Convention readAs;
        Weighting readWeighting;
    };
    for (const Case c :
         {Case{Weighting::Fuma, 0.1, Weighting::Fuma, Convention::Fuma, Weighting::Fuma},
          Case{Weighting::Sn3d, 0.1, Weighting::Sn3d, Convention::Ambix, Weighting::Sn3d},
          Case{Weighting::N3d, 0.1, Weighting::N3d, Convention::Ambix, Weighting::N3d},
          Case{Weighting::Fuma, 0, Weighting::Unclear, Convention::Ambix, Weighting::Sn3d},
          // Below the silence floor: dither, not sound.
          Case{Weighting::Fuma, 1e-5, Weighting::Unclear, Convention::Ambix, Weighting::Sn3d}}) {
        SCOPED_TRACE(c.level);
        Channels set;
        AddWave(set, Noise(kRate / 4, c.level, 3), d, c.built);
        const FieldResult r = Analyse(set, {});
        EXPECT_EQ(r.levels, c.levels) << r.levelRatio;
        EXPECT_EQ(r.readAs, c.readAs);
        EXPECT_EQ(r.readWeighting, c.readWeighting);
        if (c.level > 1e-3) {
            EXPECT_LT(Apart(r.direction.azimuthDeg, r.direction.elevationDeg, d.azimuth * kDeg,
                            d.elevation * kDeg),
                      1.0);
        } else {
            EXPECT_TRUE(std::isnan(r.direction.azimuthDeg));
            EXPECT_TRUE(std::isnan(r.levelRatio));
        }
    }
}

// Two uncorrelated sources: the stronger is where the sound comes from. The intensity
// adds the weaker's in by its share of the power, so 20 dB below it moves the direction
// by under a degree, 10 dB below by under six (atan 0.1); the map's brightest cell is on
// the stronger either way.
TEST(TwoSources, TheStrongerIsFound) {
    const Direction strong{0.5, 0.2};
    const Direction weak{-1.9, -0.4};
    for (const double weakDb : {-20.0, -10.0}) {
        SCOPED_TRACE(weakDb);
        Channels set;
        AddWave(set, Noise(kRate / 2, 0.1, 11), strong, Weighting::Sn3d);
        AddWave(set, Noise(kRate / 2, 0.1 * std::pow(10, weakDb / 20), 12), weak, Weighting::Sn3d);
        FieldSetup setup;
        setup.convention = Convention::Ambix;
        const FieldResult r = Analyse(set, setup);
        const double off = Apart(r.direction.azimuthDeg, r.direction.elevationDeg,
                                 strong.azimuth * kDeg, strong.elevation * kDeg);
        EXPECT_LT(off, weakDb < -15 ? 1.0 : 6.0);
        const auto brightest = static_cast<std::size_t>(
            std::max_element(r.map.energy.begin(), r.map.energy.end()) - r.map.energy.begin());
        const std::size_t cell = brightest % bformat::EnergyMap::kColumns;
        const std::size_t line = brightest / bformat::EnergyMap::kColumns;
        const auto col = static_cast<double>(cell);
        const auto row = static_cast<double>(line);
        EXPECT_LT(Apart(bformat::EnergyMap::AzimuthOf(col), bformat::EnergyMap::ElevationOf(row),
                        strong.azimuth * kDeg, strong.elevation * kDeg),
                  2.0);
    }
}

// Uncorrelated noise from directions spread evenly over the sphere is diffuse; its levels
// still show the weighting.
TEST(Diffuse, NoiseFromEverywhereIsDiffuse) {
    Channels set;
    constexpr int kSources = 64;
    for (int k = 0; k < kSources; ++k) {
        // Points of a Fibonacci lattice: even over the sphere.
        const double z = 1 - (2 * k + 1.0) / kSources;
        const Direction d{
            std::fmod(k * std::numbers::pi * (3 - std::sqrt(5.0)), 2 * std::numbers::pi),
            std::asin(z)};
        AddWave(set, Noise(kRate / 2, 0.02, 100 + static_cast<unsigned>(k)), d, Weighting::Fuma);
    }
    const FieldResult r = Analyse(set, {});
    EXPECT_GT(r.direction.diffuseness, 0.9);
    EXPECT_EQ(r.levels, Weighting::Fuma) << r.levelRatio;
}

// A source that moves after the first second is found in each segment; the segments start
// where they should, and how the blocks fall does not change a figure.
TEST(Segments, FollowTheSource) {
    const Direction first{2.8, 0.1};
    const Direction then{-0.6, 0.9};
    Channels set;
    Channels later;
    AddWave(set, Noise(kRate, 0.1, 5), first, Weighting::Fuma);
    AddWave(later, Noise(kRate, 0.1, 6), then, Weighting::Fuma);
    for (std::size_t c = 0; c < 4; ++c)
        set[c].insert(set[c].end(), later[c].begin(), later[c].end());
    FieldSetup setup;
    setup.convention = Convention::Fuma;
    setup.segmentSeconds = 0.5;
    const FieldResult r = Analyse(set, setup);
    ASSERT_EQ(r.segments.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(r.segments[k].startSeconds, 0.5 * static_cast<double>(k));
        const Direction d = k < 2 ? first : then;
        // The band filters carry a few milliseconds of the first source into the third.
        EXPECT_LT(Apart(r.segments[k].direction.azimuthDeg, r.segments[k].direction.elevationDeg,
                        d.azimuth * kDeg, d.elevation * kDeg),
                  1.0)
            << k;
    }
    for (const std::size_t block : {std::size_t{1}, std::size_t{777}, set[0].size()}) {
        const FieldResult again = Analyse(set, setup, block);
        EXPECT_NEAR(again.direction.azimuthDeg, r.direction.azimuthDeg, 1e-9) << block;
        EXPECT_NEAR(again.segments[2].direction.diffuseness, r.segments[2].direction.diffuseness,
                    1e-9);
        EXPECT_NEAR(*again.loudnessLufs, *r.loudnessLufs, 1e-9);
    }
}

// Peak and RMS of a sine of known amplitude: 20 log10 a and 20 log10 (a / sqrt 2); a
// channel of zeros is silent at minus infinity, one at -90 dBFS silent all the same.
TEST(Channels, PeakAndRmsInDbfs) {
    Channels set(4, std::vector<double>(kRate / 2));
    for (std::size_t i = 0; i < set[0].size(); ++i) {
        const double phase = 2 * std::numbers::pi * 1000 * static_cast<double>(i) / kRate;
        set[0][i] = 0.5 * std::sin(phase);
        set[1][i] = 0.25 * std::cos(phase);
        set[3][i] = std::pow(10, -90.0 / 20) * std::sqrt(2.0) * std::sin(phase);
    }
    const FieldResult r = Analyse(set, {});
    ASSERT_EQ(r.channels.size(), 4u);
    EXPECT_NEAR(r.channels[0].peakDbfs, 20 * std::log10(0.5), 0.01);
    EXPECT_NEAR(r.channels[0].rmsDbfs, 20 * std::log10(0.5 / std::sqrt(2.0)), 0.01);
    EXPECT_NEAR(r.channels[1].peakDbfs, 20 * std::log10(0.25), 0.01);
    EXPECT_FALSE(r.channels[0].silent);
    EXPECT_TRUE(r.channels[2].silent);
    EXPECT_EQ(r.channels[2].peakDbfs, -HUGE_VAL);
    EXPECT_NEAR(r.channels[3].rmsDbfs, -90, 0.01);
    EXPECT_TRUE(r.channels[3].silent);
}

// The picture is the size it says, and its brightest place on the map is the source.
TEST(Picture, BrightestWhereTheSoundComesFrom) {
    for (const Direction d : {Direction{0.6, 0.3}, Direction{-2.6, -0.5}, Direction{1.6, 0}}) {
        SCOPED_TRACE(::testing::Message() << d.azimuth * kDeg << ", " << d.elevation * kDeg);
        Channels set;
        AddWave(set, Noise(kRate / 4, 0.1, 9), d, Weighting::Fuma);
        FieldSetup setup;
        setup.convention = Convention::Fuma;
        const picture::Image image = picture::Draw(Analyse(set, setup), "a plane wave");
        ASSERT_EQ(image.width, picture::kWidth);
        ASSERT_EQ(image.height, picture::kHeight);
        ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.stride * image.height));
        const testwave::MapPlace found = testwave::Brightest(image.width, [&](int x, int y) {
            return reinterpret_cast<const std::uint32_t*>(
                image.pixels.data() + static_cast<std::size_t>(y * image.stride))[x];
        });
        const double az = found.azimuthDeg;
        const double el = found.elevationDeg;
        EXPECT_LT(Apart(az, el, d.azimuth * kDeg, d.elevation * kDeg), 2.0) << az << ", " << el;
    }
}

}  // namespace

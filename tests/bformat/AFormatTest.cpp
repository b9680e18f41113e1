#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bformat/Layout.h"
#include "dsp/Capsules.h"
#include "support/CapsuleArray.h"
#include "support/PlaneWaves.h"

namespace {

using dsp::AFormat;
using dsp::AFormatDecoder;
using testwave::CapsuleAt;
using testwave::Direction;
using testwave::Vector;

constexpr std::uint32_t kRate = 48000;
constexpr double kRadius = 0.015;
// Long enough for the correction and the high-pass to settle before anything is measured.
constexpr std::size_t kSettle = 4800;
// Whole periods of every frequency measured below, at kRate.
constexpr std::size_t kWindow = 960;

std::array<Vector, 4> Capsules(const std::array<const char*, 4>& names, bool inverted = false) {
    std::array<Vector, 4> at{};
    for (std::size_t c = 0; c < 4; ++c)
        at[c] = inverted ? testwave::Inverted(CapsuleAt(names[c])) : CapsuleAt(names[c]);
    return at;
}

const std::array<const char*, 4> kUsual = {"FLU", "FRD", "BLD", "BRU"};

// W X Y Z in FuMa's scale: the sinusoid's part in each, over `window` frames (whole
// periods of it) after `settle`.
std::array<testwave::Tone, 4> Decode(const AFormat& a, const std::array<Vector, 4>& at,
                                     Direction from, double frequency, std::size_t settle = kSettle,
                                     std::size_t window = kWindow) {
    auto signals = testwave::CapsuleSignals(at, from, frequency, kRadius, kRate, settle + window);
    AFormatDecoder decoder(a, kRate);
    const std::array<double*, 4> channels = {signals[0].data(), signals[1].data(),
                                             signals[2].data(), signals[3].data()};
    decoder.Process(channels, settle + window);
    std::array<testwave::Tone, 4> tones{};
    for (std::size_t c = 0; c < 4; ++c)
        tones[c] = testwave::Measure(signals[c].data() + settle, window, frequency, kRate, settle);
    return tones;
}

double Amplitude(testwave::Tone t) { return std::hypot(t.inPhase, t.quadrature); }

// The direction the intensity W.X, W.Y, W.Z points: for sinusoids, the mean of each
// product over whole periods is half the sum of the products of their two parts.
Vector Intensity(const std::array<testwave::Tone, 4>& t) {
    const auto product = [&](std::size_t c) {
        return t[0].inPhase * t[c].inPhase + t[0].quadrature * t[c].quadrature;
    };
    return {product(1), product(2), product(3)};
}

double DegreesBetween(Vector a, Vector b) {
    const double cosine =
        testwave::Dot(a, b) / std::sqrt(testwave::Dot(a, a) * testwave::Dot(b, b));
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / std::numbers::pi;
}

std::string Where(Direction d) {
    std::string where = "from (";
    return where.append(std::to_string(d.azimuth))
        .append(", ")
        .append(std::to_string(d.elevation))
        .append(")");
}

// At 100 Hz a 15 mm array is coincident to within a fraction of a degree of phase: the
// output is the encoding equations', with the correction and without.
TEST(AFormat, LowFrequenciesComeOutAsTheEncodingEquationsSay) {
    const auto ambix = bformat::Converting(4, bformat::Convention::Ambix);
    ASSERT_TRUE(ambix.has_value());
    for (const bool corrected : {false, true}) {
        AFormat a;
        if (corrected) a.radius = kRadius;
        for (const Direction d : testwave::kDirections) {
            const auto tones = Decode(a, Capsules(kUsual), d, 100);
            const auto fuma = testwave::FumaEncode(d);
            for (std::size_t c = 0; c < 4; ++c) {
                EXPECT_NEAR(tones[c].inPhase, fuma.at(wave::kFumaLetters[c]), 0.003)
                    << wave::kFumaLetters[c] << ' ' << Where(d) << " corrected " << corrected;
                EXPECT_NEAR(tones[c].quadrature, 0, 0.03) << Where(d);
            }
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_NEAR(tones[ambix->from[k]].inPhase * ambix->gain[k],
                            testwave::Sn3d(static_cast<int>(k), d), 0.004)
                    << "ACN " << k << ' ' << Where(d);
            EXPECT_LT(DegreesBetween(Intensity(tones), testwave::Toward(d)), 1.0) << Where(d);
        }
    }
}

// Each order of either tetrahedron's names, upright or hung upside down: the decoder told
// how the microphone was recorded finds the source where it is.
TEST(AFormat, EveryCapsuleOrderAndInversionFindsTheSameDirection) {
    const std::vector<std::array<const char*, 4>> orders = {
        kUsual,
        {"BRU", "BLD", "FRD", "FLU"},
        {"FRD", "FLU", "BRU", "BLD"},
        {"FLD", "FRU", "BLU", "BRD"},
        {"BRD", "FLD", "BLU", "FRU"},
    };
    for (const auto& names : orders) {
        const auto parsed = dsp::ParseCapsules(std::string(names[0]) + "," + names[1] + "," +
                                               names[2] + "," + names[3]);
        ASSERT_TRUE(std::holds_alternative<dsp::CapsuleOrder>(parsed)) << names[0];
        for (const bool inverted : {false, true}) {
            AFormat a;
            a.capsules = std::get<dsp::CapsuleOrder>(parsed);
            a.inverted = inverted;
            a.radius = kRadius;
            for (const Direction d : testwave::kDirections) {
                const auto tones = Decode(a, Capsules(names, inverted), d, 200);
                EXPECT_LT(DegreesBetween(Intensity(tones), testwave::Toward(d)), 1.0)
                    << names[0] << names[1] << names[2] << names[3] << " inverted " << inverted
                    << ' ' << Where(d);
                EXPECT_NEAR(tones[0].inPhase, 1 / std::numbers::sqrt2, 0.003);
            }
        }
    }
}

// Directions spread evenly over the sphere (a Fibonacci spiral), each wave on its own:
// independent waves add in power, so the mean of each one's power is a diffuse field's.
std::vector<Direction> Spread(std::size_t count) {
    std::vector<Direction> all;
    const double golden = std::numbers::pi * (3 - std::sqrt(5.0));
    for (std::size_t i = 0; i < count; ++i) {
        const double z = 1 - (2.0 * static_cast<double>(i) + 1) / static_cast<double>(count);
        all.push_back({golden * static_cast<double>(i), std::asin(z)});
    }
    return all;
}

// The diffuse-field level of W and of X, Y, Z together, in dB against what the encoding
// equations give (W's power 1/2 and X, Y, Z's 1 for every direction).
std::pair<double, double> DiffuseLevels(const AFormat& a, double frequency) {
    const auto directions = Spread(100);
    double w = 0;
    double xyz = 0;
    for (const Direction d : directions) {
        const auto tones = Decode(a, Capsules(kUsual), d, frequency, 64);
        w += std::pow(Amplitude(tones[0]), 2);
        for (std::size_t c = 1; c < 4; ++c) xyz += std::pow(Amplitude(tones[c]), 2);
    }
    const auto n = static_cast<double>(directions.size());
    return {10 * std::log10(w / n / 0.5), 10 * std::log10(xyz / n)};
}

// A 15 mm array: its sums lose their coincidence as the spacing nears a wavelength. The
// correction holds W and X, Y, Z flat to within 0.75 dB up to 3 kHz, where the matrix
// alone leaves X, Y, Z high by more than a dB, and keeps them within 1.5 dB above it,
// where the matrix alone is 2 to 5 dB off.
TEST(AFormat, TheCorrectionKeepsTheDiffuseFieldFlat) {
    AFormat matrixOnly;
    AFormat corrected;
    corrected.radius = kRadius;
    std::printf("diffuse-field level, 15 mm (dB): Hz, W and XYZ by the matrix, then corrected\n");
    for (const double f : {100.0, 1000.0, 2000.0, 3000.0, 5000.0, 8000.0, 16000.0}) {
        const auto [w0, xyz0] = DiffuseLevels(matrixOnly, f);
        const auto [w, xyz] = DiffuseLevels(corrected, f);
        std::printf("%6.0f  %6.2f %6.2f  %6.2f %6.2f\n", f, w0, xyz0, w, xyz);
        const double tolerance = f <= 3000 ? 0.75 : 1.5;
        EXPECT_LT(std::abs(w), tolerance) << f << " Hz";
        EXPECT_LT(std::abs(xyz), tolerance) << f << " Hz";
        if (f == 3000) {
            EXPECT_GT(xyz0, 1.0);
            EXPECT_LT(w0, -0.5);
        }
    }
}

// One block or many of any size: the filters carry their state across.
TEST(AFormat, BlocksOfAnySizeGiveTheSameOutput) {
    AFormat a;
    a.radius = kRadius;
    a.highPass = 80;
    const std::size_t frames = 5000;
    const auto signals =
        testwave::CapsuleSignals(Capsules(kUsual), {2.5, -0.7}, 1234, kRadius, kRate, frames);
    auto whole = signals;
    AFormatDecoder one(a, kRate);
    one.Process(
        std::array<double*, 4>{whole[0].data(), whole[1].data(), whole[2].data(), whole[3].data()},
        frames);
    auto pieces = signals;
    AFormatDecoder many(a, kRate);
    for (std::size_t at = 0, size = 1; at < frames; at += size, size = size * 3 + 1) {
        size = std::min(size, frames - at);
        many.Process(std::array<double*, 4>{pieces[0].data() + at, pieces[1].data() + at,
                                            pieces[2].data() + at, pieces[3].data() + at},
                     size);
    }
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(whole[c], pieces[c]) << c;
}

// A float input's NaN or infinity is that frame's alone: the frames after it are what they
// would be had the frame been silence.
TEST(AFormat, ANumberThatIsNoneStaysInItsFrame) {
    AFormat a;
    a.radius = kRadius;
    a.highPass = 80;
    const std::size_t frames = 400;
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        auto broken =
            testwave::CapsuleSignals(Capsules(kUsual), {0, 0}, 440, kRadius, kRate, frames);
        auto silent = broken;
        broken[2][100] = bad;
        for (auto& capsule : silent) capsule[100] = 0;
        for (auto* signals : {&broken, &silent})
            AFormatDecoder(a, kRate).Process(
                std::array<double*, 4>{(*signals)[0].data(), (*signals)[1].data(),
                                       (*signals)[2].data(), (*signals)[3].data()},
                frames);
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_FALSE(std::isfinite(broken[c][100])) << c;
            broken[c][100] = silent[c][100];
            EXPECT_EQ(broken[c], silent[c]) << c;
        }
    }
}

// A second-order Butterworth high-pass, 1 / sqrt(1 + (corner / f)^4) of what the same
// microphone gives without it.
TEST(AFormat, TheHighPassTakesOutWhatIsBelowItsCorner) {
    AFormat plain;
    AFormat highPassed;
    highPassed.highPass = 80;
    for (const double f : {20.0, 40.0, 80.0, 200.0, 1000.0}) {
        const auto without = Decode(plain, Capsules(kUsual), {0.3, 0.05}, f, 24000, 4800);
        const auto with = Decode(highPassed, Capsules(kUsual), {0.3, 0.05}, f, 24000, 4800);
        const double expected = 1 / std::sqrt(1 + std::pow(80 / f, 4));
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(Amplitude(with[c]) / Amplitude(without[c]), expected, 0.01 * expected)
                << wave::kFumaLetters[c] << ' ' << f << " Hz";
    }
}

TEST(AFormat, CapsuleNamesAreFourOfOneTetrahedron) {
    using dsp::CapsuleProblem;
    struct Case {
        const char* text;
        CapsuleProblem problem;
        const char* name;
    };
    const Case cases[] = {
        {"FLU,FRD,BLD", CapsuleProblem::NotFour, ""},
        {"FLU,FRD,BLD,BRU,FLD", CapsuleProblem::NotFour, ""},
        {"", CapsuleProblem::UnknownName, ""},
        {"FLU,FRD,BLD,", CapsuleProblem::UnknownName, ""},
        {"FLU,FRD,BLD,XYZ", CapsuleProblem::UnknownName, "XYZ"},
        {"FLU FRD BLD BRU", CapsuleProblem::UnknownName, "FLU FRD BLD BRU"},
        {"FLU,frd,FRD,BRU", CapsuleProblem::Repeated, "FRD"},
        {"FLU,FRD,BLD,BRD", CapsuleProblem::MixedSets, "BRD"},
        {"FLD,FRU,BLD,BRU", CapsuleProblem::MixedSets, "BLD"},
    };
    for (const Case& c : cases) {
        const auto parsed = dsp::ParseCapsules(c.text);
        ASSERT_TRUE(std::holds_alternative<dsp::CapsuleRefusal>(parsed)) << c.text;
        const auto& refusal = std::get<dsp::CapsuleRefusal>(parsed);
        EXPECT_EQ(refusal.problem, c.problem) << c.text;
        EXPECT_EQ(refusal.name, c.name) << c.text;
    }
    const auto lower = dsp::ParseCapsules("brd,blu,fru,fld");
    ASSERT_TRUE(std::holds_alternative<dsp::CapsuleOrder>(lower));
    const dsp::CapsuleOrder expected = {dsp::Capsule::BRD, dsp::Capsule::BLU, dsp::Capsule::FRU,
                                        dsp::Capsule::FLD};
    EXPECT_EQ(std::get<dsp::CapsuleOrder>(lower), expected);
    std::string names;
    for (const auto c : dsp::kUsualCapsules)
        names.append(names.empty() ? "" : ",").append(dsp::CapsuleName(c));
    EXPECT_EQ(names, "FLU,FRD,BLD,BRU");
}

// A calibration sheet's matrix, commented, comma- and space-separated: each input's
// impulse comes out as that column, whatever the capsule order says; hung upside down, Y
// and Z change sign.
TEST(MatrixFile, IsUsedAsWritten) {
    const dsp::Matrix m = {{{0.35, 0.36, 0.34, 0.37},
                            {0.9, 0.8, -0.85, -0.95},
                            {0.88, -0.9, 0.87, -0.86},
                            {1e-1, -0.91, -0.92, 0.93}}};
    const auto read = dsp::ParseMatrix(
        "# measured, serial 0001\n\n 0.35 0.36\t0.34 +0.37\n0.9,0.8,-0.85,-0.95\r\n"
        "0.88 -0.9 0.87 -0.86 # Y\n1e-1 -0.91 -0.92 0.93");
    ASSERT_TRUE(std::holds_alternative<dsp::Matrix>(read));
    EXPECT_EQ(std::get<dsp::Matrix>(read), m);
    for (const bool inverted : {false, true}) {
        AFormat a;
        a.matrix = m;
        a.capsules = {dsp::Capsule::BRU, dsp::Capsule::BLD, dsp::Capsule::FRD, dsp::Capsule::FLU};
        a.inverted = inverted;
        AFormatDecoder decoder(a, kRate);
        std::array<std::vector<double>, 4> in;
        for (auto& channel : in) channel.assign(4, 0.0);
        for (std::size_t c = 0; c < 4; ++c) in[c][c] = 1;
        decoder.Process(
            std::array<double*, 4>{in[0].data(), in[1].data(), in[2].data(), in[3].data()}, 4);
        for (std::size_t row = 0; row < 4; ++row)
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_EQ(in[row][c], (inverted && row >= 2 ? -1 : 1) * m[row][c]) << row << c;
    }
}

TEST(MatrixFile, AMalformedOneIsRefusedWithItsLine) {
    using dsp::MatrixProblem;
    const std::string row = "1 0 0 0\n";
    struct Case {
        std::string text;
        MatrixProblem problem;
        std::size_t line;
        std::string word;
        std::size_t count;
    };
    const Case cases[] = {
        {row + "1 0 0\n" + row + row, MatrixProblem::RowLength, 2, "", 3},
        {row + "# x\n\n1 0 0 0 0\n" + row + row, MatrixProblem::RowLength, 4, "", 5},
        {row + row + "1 0 x 0\n" + row, MatrixProblem::NotANumber, 3, "x", 0},
        {"1 0 0 0.5e\n", MatrixProblem::NotANumber, 1, "0.5e", 0},
        {"1;0;0;0\n", MatrixProblem::NotANumber, 1, "1;0;0;0", 0},
        {row + row + row + "1 0 0 inf\n", MatrixProblem::NotFinite, 4, "inf", 0},
        {"nan 0 0 0\n", MatrixProblem::NotFinite, 1, "nan", 0},
        {"1e999 0 0 0\n", MatrixProblem::NotFinite, 1, "1e999", 0},
        {row + row + row, MatrixProblem::TooFewRows, 0, "", 3},
        {"", MatrixProblem::TooFewRows, 0, "", 0},
        {row + row + row + row + "\n" + row, MatrixProblem::TooManyRows, 6, "", 0},
    };
    for (const Case& c : cases) {
        const auto read = dsp::ParseMatrix(c.text);
        ASSERT_TRUE(std::holds_alternative<dsp::MatrixRefusal>(read)) << c.text;
        const auto& refusal = std::get<dsp::MatrixRefusal>(read);
        EXPECT_EQ(refusal.problem, c.problem) << c.text;
        EXPECT_EQ(refusal.line, c.line) << c.text;
        EXPECT_EQ(refusal.word, c.word) << c.text;
        EXPECT_EQ(refusal.count, c.count) << c.text;
    }
}

// The matrix as text, each number to seventeen figures, which read back exactly.
std::string TextOf(const dsp::Matrix& m) {
    std::ostringstream text;
    text.precision(17);
    for (const auto& row : m)
        text << row[0] << ' ' << row[1] << ' ' << row[2] << ' ' << row[3] << '\n';
    return text.str();
}

// A matrix that loses a direction is no microphone's, however it is written; one whose rows
// are of very different sizes still decodes every direction. A UTF-8 byte-order mark, as
// some editors write, is passed over; UTF-16 is named.
TEST(MatrixFile, OnlyAMatrixOfFullRankIsTaken) {
    using dsp::MatrixProblem;
    const dsp::Matrix cardioid = dsp::CardioidMatrix(dsp::kUsualCapsules);
    dsp::Matrix flat = cardioid;  // Z lost: horizontal only
    flat[3] = {0, 0, 0, 0};
    dsp::Matrix copied = cardioid;  // X written twice, Y lost
    copied[2] = copied[1];
    dsp::Matrix mixed = cardioid;  // Z made of W and X, a sum of rows
    for (std::size_t c = 0; c < 4; ++c) mixed[3][c] = 2 * cardioid[0][c] - cardioid[1][c];
    dsp::Matrix faint = cardioid;  // Y a ten-millionth of the rest: lost in noise
    for (double& v : faint[2]) v *= 1e-7;
    dsp::Matrix small = cardioid;  // W a thousandth of the rest: quiet, but there
    for (double& v : small[0]) v *= 1e-3;
    struct Case {
        std::string text;
        std::optional<MatrixProblem> problem;
        std::size_t rank;
    };
    const std::string identity = "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
    const Case cases[] = {
        {TextOf(cardioid), std::nullopt, 4},
        {TextOf(small), std::nullopt, 4},
        {identity, std::nullopt, 4},
        {"\xEF\xBB\xBF" + identity, std::nullopt, 4},
        {TextOf(dsp::Matrix{}), MatrixProblem::AllZero, 0},
        {TextOf(flat), MatrixProblem::Singular, 3},
        {TextOf(copied), MatrixProblem::Singular, 3},
        {TextOf(mixed), MatrixProblem::Singular, 3},
        {TextOf(faint), MatrixProblem::Singular, 3},
        {"1 1 1 1\n2 2 2 2\n-1 -1 -1 -1\n0.5 0.5 0.5 0.5\n", MatrixProblem::Singular, 1},
        {"\xFF\xFE" + identity, MatrixProblem::Utf16, 0},
        {"\xFE\xFF" + identity, MatrixProblem::Utf16, 0},
    };
    for (const Case& c : cases) {
        const auto read = dsp::ParseMatrix(c.text);
        if (!c.problem) {
            ASSERT_TRUE(std::holds_alternative<dsp::Matrix>(read)) << c.text;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<dsp::MatrixRefusal>(read)) << c.text;
        EXPECT_EQ(std::get<dsp::MatrixRefusal>(read).problem, *c.problem) << c.text;
        EXPECT_EQ(std::get<dsp::MatrixRefusal>(read).count, c.rank) << c.text;
    }
    EXPECT_EQ(std::get<dsp::Matrix>(dsp::ParseMatrix(TextOf(cardioid))), cardioid);
    EXPECT_EQ(std::get<dsp::Matrix>(dsp::ParseMatrix("\xEF\xBB\xBF" + identity)),
              std::get<dsp::Matrix>(dsp::ParseMatrix(identity)));
}

TEST(AFormat, RadiusAndCornerMustBeUsable) {
    const double nan = std::nan("");
    for (const double r : {0.0, -0.01, 1e-163, 0.000999, 0.1001, nan, HUGE_VAL}) {
        AFormat a;
        a.radius = r;
        EXPECT_EQ(dsp::Check(a, kRate), dsp::AFormatProblem::RadiusOutOfRange) << r;
    }
    for (const double hz : {0.0, -20.0, 24000.0, nan}) {
        AFormat a;
        a.highPass = hz;
        EXPECT_EQ(dsp::Check(a, kRate), dsp::AFormatProblem::HighPassOutOfRange) << hz;
    }
    for (const double r : {dsp::kMinRadius, dsp::kMaxRadius}) {
        AFormat a;
        a.radius = r;
        a.highPass = 23999;
        EXPECT_EQ(dsp::Check(a, kRate), std::nullopt) << r;
    }
}

}  // namespace

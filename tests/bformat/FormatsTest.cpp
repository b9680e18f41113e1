// The engine over every sample format: what each input format becomes in each output
// format, the dither, clipping, refusals, sets of other sizes, and the peak and gain.
// Expected values come from the encoding rules, computed here: exact integer arithmetic
// where both formats are integers, the float's own value otherwise.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "bformat/Engine.h"
#include "support/EventRecorder.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
using wave::SampleFormat;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// An output's bytes before its samples: RIFF and its form type (12), fmt with the 40-byte
// extensible record (8 + 40), fact (8 + 4), and the data chunk's own header (8).
constexpr std::size_t kHeaderBytes = 12 + 8 + 40 + 8 + 4 + 8;

struct Named {
    const char* name;
    SampleFormat format;
};
const Named kFormats[] = {{"Int16", wave::kInt16},
                          {"Int24", wave::kInt24},
                          {"Int32", wave::kInt32},
                          {"Float32", wave::kFloat32},
                          {"Float64", wave::kFloat64}};

bool IsFloat(SampleFormat f) { return f.encoding == wave::Encoding::Float; }

// Values worth converting in each format: both ends of the range, the steps around zero,
// values that fall half-way and beside half-way between the steps of narrower formats,
// and for float, values past full scale and NaN.
std::vector<double> EdgeValues(SampleFormat f) {
    if (IsFloat(f)) {
        std::vector<double> v = {0.0,
                                 0.5,
                                 -0.5,
                                 1.0,
                                 -1.0,
                                 1.5,
                                 -2.0,
                                 1e-6,
                                 -0.999999,
                                 0.25 + 1e-9,
                                 3.0517578125e-05,
                                 1.52587890625e-05,
                                 kNaN,
                                 -1.0 / 3};
        if (f.bits == 64) v.push_back(1e300);  // past what a 32-bit float holds
        return v;
    }
    const double top = std::ldexp(1.0, f.bits - 1);
    std::vector<double> v = {0, 1, -1, top - 1, -top, 12345, -12345};
    if (f.bits > 16) {
        // Half a 16-bit step and one and a half, the step below, and beside them.
        const double half = std::ldexp(1.0, f.bits - 17);
        for (const double k : {1.0, 3.0, -1.0, -3.0, 5.0})
            for (const double d : {-1.0, 0.0, 1.0}) v.push_back(k * half + d);
    }
    if (f.bits > 24) {
        const double half = std::ldexp(1.0, f.bits - 25);  // half a 24-bit step
        for (const double d : {-1.0, 0.0, 1.0}) v.insert(v.end(), {half + d, 3 * half + d});
    }
    return v;
}

// Ties to even, as the nearest step: exact for every integer of up to 53 bits.
double Nearest(double v) { return std::nearbyint(v); }

struct Expectation {
    double value;
    bool clipped;
    bool notANumber;
};

// What `v` of `from` becomes in `to`, rounded to the nearest step.
Expectation Expect(double v, SampleFormat from, SampleFormat to) {
    if (!IsFloat(to)) {
        if (std::isnan(v)) return {0, false, true};
        const double top = std::ldexp(1.0, to.bits - 1);
        double q;
        if (!IsFloat(from) && from.bits <= to.bits) {
            q = v * std::ldexp(1.0, to.bits - from.bits);  // widening: a shift
        } else if (!IsFloat(from)) {
            // Narrowing integers: the quotient by a power of two, to the nearest, ties even.
            const auto shift = static_cast<unsigned>(from.bits - to.bits);
            const auto n = static_cast<std::int64_t>(v);
            const std::int64_t floor = n >> shift;  // rounds toward minus infinity
            const std::int64_t rest = n - (floor << shift);
            const std::int64_t half = std::int64_t{1} << (shift - 1);
            q = static_cast<double>(floor + (rest > half || (rest == half && (floor & 1)) ? 1 : 0));
        } else {
            q = Nearest(v * top);
        }
        if (q > top - 1) return {top - 1, true, false};
        if (q < -top) return {-top, true, false};
        return {q, false, false};
    }
    const double scaled = IsFloat(from) ? v : v / std::ldexp(1.0, from.bits - 1);
    if (to.bits == 32) {
        constexpr double kMax = std::numeric_limits<float>::max();
        if (std::isfinite(scaled) && std::abs(scaled) > kMax) return {kMax, true, false};
        return {static_cast<float>(scaled), false, false};
    }
    return {scaled, false, false};
}

// The values as a file of `format` holds them: a 32-bit float keeps 24 bits of each.
std::vector<double> Stored(const std::vector<double>& values, SampleFormat format) {
    return DecodeSamples(EncodeSamples(values, format), 0, values.size(), format.bits / 8u, format);
}

struct Job {
    TempDir dir;
    std::vector<DrelWaveFile> in;
    DrelWaveFile out;
    bformat::ConvertJob job;

    Job(const std::vector<std::vector<double>>& values, const std::vector<SampleFormat>& formats,
        std::uint32_t rate = 48000)
        : in(values.size()) {
        for (std::size_t c = 0; c < values.size(); ++c) {
            const auto name = dir / ("in" + std::to_string(c) + ".wav");
            WriteFile(name, MonoWave(values[c], formats[c], rate));
            job.inputs.push_back({&in[c], name.string()});
        }
        job.output = &out;
        job.outputName = (dir / "out.amb").string();
    }

    std::vector<double> Channel(std::size_t c, std::size_t frames, SampleFormat f) const {
        const std::size_t size = f.bits / 8u;
        return DecodeSamples(ReadFile(job.outputName), kHeaderBytes + c * size, frames,
                             job.inputs.size() * size, f);
    }
};

std::vector<double> Ramp(std::size_t count, double from, double step) {
    std::vector<double> v(count);
    for (std::size_t k = 0; k < count; ++k) v[k] = from + step * static_cast<double>(k);
    return v;
}

using Pair = std::tuple<Named, Named>;

class EveryFormat : public ::testing::TestWithParam<Pair> {};

// Four inputs of one format, written in another without dither: every sample is what the
// encoding rules make of it, and what was clipped or was NaN is counted.
TEST_P(EveryFormat, BecomesWhatTheRulesSay) {
    const SampleFormat from = std::get<0>(GetParam()).format;
    const SampleFormat to = std::get<1>(GetParam()).format;
    const std::vector<double> w = EdgeValues(from);
    const double unit = IsFloat(from) ? 1.0 / 65536 : std::ldexp(1.0, from.bits - 16);
    std::vector<std::vector<double>> values = {w, Ramp(w.size(), -3 * unit, unit / 4),
                                               Ramp(w.size(), 0, unit * 1000), w};
    // Integer inputs take whole numbers.
    if (!IsFloat(from))
        for (auto& v : values[1]) v = std::floor(v);
    for (auto& v : values) v = Stored(v, from);
    Job j(values, {from, from, from, from});
    j.job.samples = to;
    j.job.dither = false;
    Recorder r;
    const bformat::ConvertResult result = bformat::Convert(j.job, r);
    ASSERT_EQ(result.outcome, bformat::Outcome::Done);
    EXPECT_EQ(result.samples, to);
    EXPECT_EQ(result.frames, w.size());

    std::uint64_t clipped = 0;
    std::uint64_t notANumber = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        const std::vector<double> got = j.Channel(c, w.size(), to);
        for (std::size_t k = 0; k < w.size(); ++k) {
            const Expectation e = Expect(values[c][k], from, to);
            clipped += e.clipped;
            notANumber += e.notANumber;
            if (std::isnan(e.value))
                EXPECT_TRUE(std::isnan(got[k])) << "channel " << c << " sample " << k;
            else
                EXPECT_EQ(got[k], e.value) << "channel " << c << " of " << values[c][k];
        }
    }
    std::vector<std::string> said;
    if (clipped + notANumber != 0)
        said.push_back("clipped " + std::to_string(clipped) + " nan " + std::to_string(notANumber));
    EXPECT_EQ(r.said, said);

    const Bytes file = ReadFile(j.job.outputName);
    EXPECT_EQ(file.size(), kHeaderBytes + 4 * w.size() * (to.bits / 8u));
    EXPECT_EQ(Get16(file, 34), to.bits);       // bits per sample
    EXPECT_EQ(Get16(file, 38), to.bits);       // valid bits
    EXPECT_EQ(file[44], IsFloat(to) ? 3 : 1);  // the sub-format: float or PCM
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Combine(::testing::ValuesIn(kFormats),
                                            ::testing::ValuesIn(kFormats)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "To" +
                                    std::get<1>(p.param).name;
                         });

// 24-bit samples written as 16: the error of each is within a step and a half of the exact
// value and within one step of plain rounding; on average it is nothing; its spread is that
// of triangular noise of one step plus rounding (1/6 + 1/12 = 1/4 of a step squared).
// Samples that need no rounding pass as they are, and the same inputs give the same bytes.
TEST(Dither, IsTriangularSeededAndOnlyWhereRoundingIs) {
    constexpr std::size_t kCount = 200000;
    std::vector<double> w(kCount);
    std::uint32_t state = 7;
    for (auto& v : w) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<double>(static_cast<std::int32_t>(state) >> 9);  // 23 bits and sign
    }
    std::vector<double> exact(kCount);
    for (std::size_t k = 0; k < kCount; ++k) exact[k] = std::floor(w[k] / 256) * 256;
    Job j({w, exact, w, w}, {wave::kInt24, wave::kInt24, wave::kInt24, wave::kInt24});
    j.job.samples = wave::kInt16;
    Recorder r;
    ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
    const Bytes first = ReadFile(j.job.outputName);

    const std::vector<double> got = j.Channel(0, kCount, wave::kInt16);
    double sum = 0;
    double squares = 0;
    std::size_t dithered = 0;
    for (std::size_t k = 0; k < kCount; ++k) {
        const double x = w[k] / 256;
        if (x >= 32767 || x <= -32768) continue;  // held at the ends of the range
        const double e = got[k] - x;
        ASSERT_LT(std::abs(e), 1.5) << x;
        ASSERT_LE(std::abs(got[k] - Nearest(x)), 1) << x;
        sum += e;
        squares += e * e;
        dithered += got[k] != Nearest(x);
    }
    EXPECT_NEAR(sum / kCount, 0, 0.01);
    EXPECT_NEAR(squares / kCount, 0.25, 0.01);
    EXPECT_GT(dithered, kCount / 10);
    // X needed no rounding, so it has none of the noise.
    const std::vector<double> x = j.Channel(1, kCount, wave::kInt16);
    for (std::size_t k = 0; k < kCount; ++k) ASSERT_EQ(x[k], exact[k] / 256) << k;
    // Channels get noise of their own: W and Y, of the same samples, differ.
    EXPECT_NE(j.Channel(2, kCount, wave::kInt16), got);

    ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
    EXPECT_EQ(ReadFile(j.job.outputName), first);
    // Whatever the reads: progress blocks do not change the noise.
    j.job.blockBytes = 3000;
    ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
    EXPECT_EQ(ReadFile(j.job.outputName), first);
}

// Inputs of different formats are read at the narrowest format that holds them all
// exactly, and that is said once.
TEST(Widest, HoldsEveryInputExactly) {
    struct Case {
        std::vector<SampleFormat> formats;
        SampleFormat widest;
    };
    const Case cases[] = {
        {{wave::kInt16, wave::kInt16, wave::kInt16, wave::kInt16}, wave::kInt16},
        {{wave::kInt16, wave::kInt24, wave::kInt16, wave::kInt16}, wave::kInt24},
        {{wave::kInt24, wave::kInt32, wave::kInt16, wave::kInt16}, wave::kInt32},
        {{wave::kInt16, wave::kFloat32, wave::kInt24, wave::kInt16}, wave::kFloat32},
        // A 32-bit integer does not fit a 32-bit float's 24-bit mantissa.
        {{wave::kInt32, wave::kFloat32, wave::kInt16, wave::kInt16}, wave::kFloat64},
        {{wave::kInt16, wave::kFloat64, wave::kInt16, wave::kInt16}, wave::kFloat64},
    };
    for (const Case& c : cases) {
        // As many of each format's edge values as the shortest list has.
        constexpr std::size_t frames = 12;
        std::vector<std::vector<double>> values;
        for (const SampleFormat f : c.formats) {
            std::vector<double> v = EdgeValues(f);
            v.resize(frames);
            values.push_back(Stored(v, f));
        }
        Job j(values, c.formats);
        Recorder r;
        const bformat::ConvertResult result = bformat::Convert(j.job, r);
        ASSERT_EQ(result.outcome, bformat::Outcome::Done);
        EXPECT_EQ(result.samples, c.widest);
        std::vector<std::string> said;
        if (c.widest != c.formats[0])
            said.push_back("widest " + std::to_string(static_cast<int>(c.widest.encoding)) + " " +
                           std::to_string(c.widest.bits));
        EXPECT_EQ(r.said, said);
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const std::vector<double> got = j.Channel(ch, frames, c.widest);
            for (std::size_t k = 0; k < frames; ++k) {
                const Expectation e = Expect(values[ch][k], c.formats[ch], c.widest);
                EXPECT_FALSE(e.clipped);
                if (!std::isnan(e.value)) {
                    EXPECT_EQ(got[k], e.value) << ch << " " << k;
                }
            }
        }
    }
}

// A set of any size is interleaved in its order, on the straight path and the converting
// one alike.
TEST(Channels, AnyNumberAreInterleavedInOrder) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{3}, std::size_t{6}, std::size_t{16}}) {
        for (const SampleFormat out : {wave::kInt24, wave::kFloat32}) {
            std::vector<std::vector<double>> values;
            for (std::size_t c = 0; c < n; ++c)
                values.push_back(Ramp(5000, static_cast<double>(c) * 100000, 3));
            Job j(values, std::vector<SampleFormat>(n, wave::kInt24));
            j.job.samples = out;
            Recorder r;
            ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
            const Bytes file = ReadFile(j.job.outputName);
            EXPECT_EQ(Get16(file, 22), n);
            for (std::size_t c = 0; c < n; ++c) {
                const std::vector<double> got = j.Channel(c, 5000, out);
                for (std::size_t k = 0; k < 5000; k += 499)
                    ASSERT_EQ(got[k], Expect(values[c][k], wave::kInt24, out).value)
                        << n << " channels, channel " << c;
            }
        }
    }
}

// What the engine does not take is refused before anything is written, naming the input.
TEST(Refusals, SayWhichInputAndWhy) {
    struct Case {
        const char* what;
        Bytes record;  // of the X input
        std::uint32_t rateOfW;
        std::optional<SampleFormat> output;
        std::string said;
    };
    const auto record = [](std::uint16_t tag, std::uint16_t bits, std::uint32_t rate) {
        Bytes b = PcmFormat(1, rate, bits);
        b[0] = static_cast<std::uint8_t>(tag);
        return b;
    };
    const Case cases[] = {
        {"8-bit", record(1, 8, 48000), 48000, std::nullopt, "unsuitable X 1"},
        {"64-bit integer", record(1, 64, 48000), 48000, std::nullopt, "unsuitable X 1"},
        {"20 bits in a 20-bit container", record(1, 20, 48000), 48000, std::nullopt,
         "unsuitable X 1"},
        {"16-bit float", record(3, 16, 48000), 48000, std::nullopt, "unsuitable X 1"},
        {"X at another rate", record(1, 16, 44100), 48000, std::nullopt, "unsuitable X 2"},
        // W's rate is blamed on W, though X differs from it.
        {"W at 0 Hz", record(1, 16, 48000), 0, std::nullopt, "rate W 0 0"},
        // 2^28 Hz: four 32-bit float channels need 2^32 bytes a second, four 16-bit 2^31.
        {"W too fast for float", record(1, 16, 1u << 28), 1u << 28, wave::kFloat32,
         "rate W 268435456 4294967296"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job j({Ramp(100, 0, 1), {}, Ramp(100, 0, 1), Ramp(100, 0, 1)},
              {wave::kInt16, wave::kInt16, wave::kInt16, wave::kInt16}, c.rateOfW);
        WaveBuilder().Fmt(c.record).Data(Bytes(64)).WriteTo(j.job.inputs[1].parts[0].name);
        j.job.samples = c.output;
        WriteFile(j.job.outputName, Bytes{'o', 'l', 'd'});
        Recorder r;
        EXPECT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Failed);
        EXPECT_EQ(r.said, std::vector<std::string>{c.said});
        EXPECT_EQ(ReadFile(j.job.outputName), (Bytes{'o', 'l', 'd'}));
        for (const DrelWaveFile& w : j.in) EXPECT_FALSE(w.IsOpen());
    }
    // The same rate at 16 bits fits the header.
    Job j({Ramp(100, 0, 1), Ramp(100, 0, 1), Ramp(100, 0, 1), Ramp(100, 0, 1)},
          {wave::kInt16, wave::kInt16, wave::kInt16, wave::kInt16}, 1u << 28);
    Recorder r;
    EXPECT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
}

// A 24-bit container with 20 valid bits holds 24-bit samples whose lowest bits are 0: it is
// read as the container, like an extensible float or B-format input.
TEST(Inputs, ExtensibleRecordsAndFewerValidBitsAreReadAsTheContainer) {
    const std::vector<double> values = {16, -4096, 8388592, -8388608, 0};
    Job j({values, values, values, values},
          {wave::kInt24, wave::kInt24, wave::kInt24, wave::kInt24});
    Bytes twenty = ExtensibleFormat(1, 48000, 24, KSDATAFORMAT_SUBTYPE_PCM);
    twenty[18] = 20;  // valid bits
    WaveBuilder()
        .Fmt(twenty)
        .Data(EncodeSamples(values, wave::kInt24))
        .WriteTo(j.job.inputs[1].parts[0].name);
    WaveBuilder()
        .Fmt(ExtensibleFormat(1, 48000, 24, SUBTYPE_AMBISONIC_B_FORMAT_PCM))
        .Data(EncodeSamples(values, wave::kInt24))
        .WriteTo(j.job.inputs[2].parts[0].name);
    std::vector<double> floats;
    for (const double v : values) floats.push_back(v / 8388608);
    WaveBuilder()
        .Fmt(ExtensibleFormat(1, 48000, 32, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT))
        .Data(EncodeSamples(floats, wave::kFloat32))
        .WriteTo(j.job.inputs[3].parts[0].name);
    Recorder r;
    const bformat::ConvertResult result = bformat::Convert(j.job, r);
    ASSERT_EQ(result.outcome, bformat::Outcome::Done);
    // 24-bit integers beside float: a 32-bit float holds them all.
    EXPECT_EQ(result.samples, wave::kFloat32);
    EXPECT_EQ(r.said, std::vector<std::string>{"widest 1 32"});
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(j.Channel(c, 5, wave::kFloat32), floats) << c;
}

// The peak in the scale of the inputs' widest format, and the whole-factor gain at that
// format's full scale.
TEST(Peak, IsInTheWidestFormatsScale) {
    struct Case {
        std::vector<SampleFormat> formats;
        std::vector<double> peaks;  // the largest magnitude of each input
        double peak;
        SampleFormat scale;
    };
    const Case cases[] = {
        {{wave::kInt16, wave::kInt16, wave::kInt16, wave::kInt16},
         {1000, 20000, 5, 0},
         20000,
         wave::kInt16},
        // 1000 in 16 bits is 256000 in 24.
        {{wave::kInt16, wave::kInt24, wave::kInt16, wave::kInt16},
         {1000, 200000, 5, 0},
         256000,
         wave::kInt24},
        {{wave::kFloat32, wave::kInt16, wave::kInt16, wave::kInt16},
         {0.25, 4096, 0, 0},
         0.25,
         wave::kFloat32},
        {{wave::kFloat64, wave::kFloat64, wave::kInt32, wave::kInt16},
         {0.5, 1.5, 1 << 30, 0},
         1.5,
         wave::kFloat64},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<double>> values;
        for (std::size_t i = 0; i < 4; ++i)
            // The most negative integer and NaN do not count.
            values.push_back(
                {c.peaks[i] / 2, -c.peaks[i],
                 IsFloat(c.formats[i]) ? kNaN : -std::ldexp(1.0, c.formats[i].bits - 1)});
        Job j(values, c.formats);
        Recorder r;
        const bformat::PeakResult result = bformat::MeasurePeak(j.job.inputs, 8192, r);
        ASSERT_EQ(result.outcome, bformat::Outcome::Done);
        EXPECT_EQ(result.peak, c.peak);
        EXPECT_EQ(result.format, c.scale);
    }
}

TEST(Peak, GivesAWholeFactorAtFullScale) {
    struct Case {
        double peak;
        SampleFormat format;
        std::optional<std::int64_t> normVal;
    };
    const Case cases[] = {
        {20000, wave::kInt16, 32768},
        {100, wave::kInt16, 10715136},
        {4194304, wave::kInt24, 65536},
        {1000, wave::kInt24, 8388 * 32768ll},
        {1, wave::kInt32, (1ll << 31) * 32768},
        {0.3, wave::kFloat32, 3 * 32768},
        {1.0, wave::kFloat64, 32768},
        // A float past full scale is not brought down; a tiny one is brought up by at most
        // what a 32-bit integer could be.
        {2.5, wave::kFloat32, 32768},
        {1e-20, wave::kFloat64, (1ll << 31) * 32768},
        {0, wave::kFloat32, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bformat::NormValFor(c.peak, c.format), c.normVal) << c.peak;
}

// Normalising a 24-bit set multiplies by the whole factor exactly, and what passes full
// scale is clipped and counted.
TEST(Peak, NormalisingMultipliesExactly) {
    const std::vector<double> w = {1000, -999, 3, -8388608, 0};
    Job j({w, Ramp(5, -500, 250), Ramp(5, 7, 1), Ramp(5, 0, 0)},
          {wave::kInt24, wave::kInt24, wave::kInt24, wave::kInt24});
    Recorder r;
    const bformat::PeakResult peak = bformat::MeasurePeak(j.job.inputs, 8192, r);
    ASSERT_EQ(peak.peak, 1000);
    j.job.normalise = true;
    j.job.normVal = *bformat::NormValFor(peak.peak, peak.format);
    ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
    EXPECT_EQ(j.Channel(0, 5, wave::kInt24),
              (std::vector<double>{8388000, -8379612, 25164, -8388608, 0}));
    EXPECT_EQ(r.said, std::vector<std::string>{"clipped 1 nan 0"});
}

// What an input lost while the work ran is silence in the output, which keeps the length
// it was given at the start; for W too, whose shortfall is then not a length cut short.
TEST(Changes, AnInputCutWhileReadIsPaddedAndCounted) {
    // Once the inputs are open and measured, and before their samples are read, the input
    // loses all past its 600000th.
    struct Cutting : Recorder {
        std::string path;
        void Begin(std::uint64_t total) override {
            Recorder::Begin(total);
            std::filesystem::resize_file(path, 44 + 2 * 600000);
        }
    };
    for (const std::size_t input : {std::size_t{0}, std::size_t{2}}) {
        Job j(
            {Ramp(700000, 0, 0.03125), Ramp(700000, 1, 0), Ramp(700000, 2, 0), Ramp(700000, 3, 0)},
            {wave::kInt16, wave::kInt16, wave::kInt16, wave::kInt16});
        Cutting r;
        r.path = j.job.inputs[input].parts[0].name;
        ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
        const std::string letter(1, "WXYZ"[input]);
        EXPECT_EQ(r.said, std::vector<std::string>{"short " + letter + " 100000"});
        EXPECT_EQ(ReadFile(j.job.outputName).size(), 80u + 8u * 700000u);
        const std::vector<double> got = j.Channel(input, 700000, wave::kInt16);
        EXPECT_NE(got[599999], 0);
        EXPECT_EQ(got[600000], 0);
        EXPECT_EQ(got[699999], 0);
    }
}

}  // namespace

namespace {

// The output's size is known before its first byte: past the threshold (4 GiB, lowered
// here) it is RF64, its ds64 giving the sizes; below it, the 80-byte RIFF header.
TEST(Containers, TheSizeKnownAtTheStartChoosesRf64) {
    for (const bool rf64 : {false, true}) {
        Job j({Ramp(3000, 0, 1), Ramp(3000, 5, 1), Ramp(3000, 9, 1), Ramp(3000, 2, 1)},
              {wave::kInt24, wave::kInt24, wave::kInt24, wave::kInt24});
        if (rf64) j.out.SetRf64Threshold(0);
        Recorder r;
        ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
        const Bytes file = ReadFile(j.job.outputName);
        const std::uint64_t data = std::uint64_t{3000} * 4 * 3;
        ASSERT_EQ(std::string(file.begin(), file.begin() + 4), rf64 ? "RF64" : "RIFF");
        if (rf64) {
            EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "ds64");
            EXPECT_EQ(Get64(file, 28), data);
            EXPECT_EQ(Get64(file, 36), 3000u);
        } else {
            EXPECT_EQ(file.size(), kHeaderBytes + data);
        }
        DrelWaveFile back;
        ASSERT_EQ(back.Open(j.job.outputName.c_str(), nullptr, DrelWaveFile::kModeRead), S_OK);
        EXPECT_EQ(back.DataSize(), data);
        EXPECT_EQ(back.Samples(), wave::kInt24);
        back.Close();
    }
}

// A W whose samples no file could hold four times over is refused before anything is
// written. Needs a file system that holds a sparse file of 2^62 bytes (tmpfs does).
TEST(Containers, AnOutputPastWhatOffsetsAddressIsRefused) {
    const std::filesystem::path shm = "/dev/shm";
    std::error_code error;
    if (!std::filesystem::is_directory(shm, error)) GTEST_SKIP() << "no /dev/shm";
    Job j({Ramp(10, 0, 1), Ramp(10, 0, 1), Ramp(10, 0, 1), Ramp(10, 0, 1)},
          {wave::kInt16, wave::kInt16, wave::kInt16, wave::kInt16});
    const std::filesystem::path w = shm / ("ambimux-huge-" + std::to_string(getpid()) + ".wav");
    constexpr std::uint64_t kData = std::uint64_t{1} << 62;  // 2^61 frames: 2^64 bytes out
    const Bytes head = WaveBuilder()
                           .Outer("RF64")
                           .Ds64(kData + 80, kData, kData / 2)
                           .Fmt(PcmFormat(1, 48000, 16))
                           .Chunk("data", {}, 0xFFFFFFFF, false)
                           .RiffSize(0xFFFFFFFF)
                           .Build();
    WriteFile(w, head);
    std::filesystem::resize_file(w, head.size() + kData, error);
    if (error) {
        std::filesystem::remove(w);
        GTEST_SKIP() << "/dev/shm does not hold a sparse file of 2^62 bytes: " << error.message();
    }
    j.job.inputs[0].parts[0].name = w.string();
    WriteFile(j.job.outputName, Bytes{'o', 'l', 'd'});
    Recorder r;
    EXPECT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Failed);
    std::filesystem::remove(w);
    EXPECT_EQ(r.said, std::vector<std::string>{"too large"});
    EXPECT_EQ(ReadFile(j.job.outputName), (Bytes{'o', 'l', 'd'}));
}

}  // namespace

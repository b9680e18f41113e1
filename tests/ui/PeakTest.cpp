// The peak scan and the gain it gives.

#include "support/ExpectedTexts.h"
#include "ui/Window.h"

namespace {

using namespace testwave;

// One row of the peak table: the four inputs in the order W, X, Y, Z, and the gain expected from
// them. normVal is fixed point with 32768 as unity, and in these rows it is 32768 times the whole
// quotient of 32767 and the peak. A peak of 8000 goes 4 times into 32767, so 4 * 32768 = 131072.
struct PeakCase {
    std::string name;
    std::array<Samples, 4> in;
    std::int32_t normVal;
};
// GoogleTest finds this by argument-dependent lookup; without it, a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const PeakCase& c, std::ostream* os) { *os << c.name; }

class Peaks : public Window, public ::testing::WithParamInterface<PeakCase> {};

TEST_P(Peaks, GainFromTheLoudestSample) {
    WriteInputs(GetParam().in);
    ChooseAll(Out());
    // The second run starts from the NormVal the first one left, so an equal result shows that the
    // gain comes from the files alone and does not build up.
    for (int run = 0; run < 2; ++run) {
        Normalise();
        EXPECT_EQ(Messages(), Said{});
        EXPECT_EQ(form.NormVal, GetParam().normVal);
        const std::string caption = "NormVal = " + std::to_string(GetParam().normVal);
        EXPECT_EQ(form.lNormVal->Caption(), caption);
        // The label has to grow with its number: 10715136 has more digits than the start value
        // 32767, and a narrower label would cut it off.
        EXPECT_GE(form.lNormVal->width(),
                  QFontMetrics(form.lNormVal->font()).horizontalAdvance(form.lNormVal->text()));
    }
    // An output is chosen, yet a scan must not create it.
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Peaks,
    ::testing::Values(
        PeakCase{"FullScale",
                 {Samples{1, 32767, -5}, Samples{3, 3, 3}, Samples{-3, 0, 0}, Samples{0, 0, 0}},
                 32768},
        PeakCase{"FullScaleNegative",
                 {Samples{1, 2}, Samples{3, 4}, Samples{-32767, 2}, Samples{0, 0}},
                 32768},
        PeakCase{"EightThousandInX",
                 {Samples{100, -7999}, Samples{5, 8000}, Samples{-3, 7000}, Samples{0, 1}},
                 131072},
        PeakCase{"MinusFullScaleDoesNotCount",
                 {Samples{-32768, 100}, Samples{-100, 50}, Samples{-32768, 99}, Samples{7, -32768}},
                 10715136},
        // The loudest sample lies in the second block.
        PeakCase{"SecondBlock",
                 {[] {
                      // The only loud sample is at index 5000, and it is negative. A scan that
                      // stopped before it would find a peak of 10, and one that ignored the sign
                      // would miss it too. By magnitude 16000 goes twice into 32767, hence 65536.
                      Samples s(6000, 10);
                      s[5000] = -16000;
                      return s;
                  }(),
                  Samples(6000, 1), Samples(6000, 2), Samples(6000, 3)},
                 65536}),
    [](const auto& p) { return p.param.name; });

TEST_F(Window, SilentInputsKeepTheGain) {
    // Y's one sample is -32768, which does not count towards the peak, so all four inputs are
    // silent to the scan even though Y is not zero.
    WriteInputs({Samples(500, 0), Samples(500, 0), Samples{-32768}, Samples(500, 0)});
    ChooseAll(Out());
    Normalise();
    // Y is short as well; that is said before the silence is.
    EXPECT_EQ(Messages(), (Said{{kWaveSizeError, kWaveSizeError},
                                {"The W, X, Y and Z files are silent: there is no peak to "
                                 "normalise to.",
                                 "Error"}}));
    // With no peak there is nothing to divide by, so NormVal keeps its start value.
    EXPECT_EQ(form.NormVal, 32767);
    EXPECT_EQ(form.lNormVal->Caption(), "NormVal = 32767");
}

TEST_F(Window, PeakScanRefusesWhatTheConversionRefuses) {
    WriteInputs({Signal(500, 1), Signal(500, 2), Signal(500, 3), Signal(500, 4)});
    // 1000 samples in two channels are 500 frames, as long as the other inputs, so the channel
    // count is the only thing to complain about.
    WaveBuilder().Fmt(PcmFormat(2, 48000, 16)).Data(Signal(1000, 1)).WriteTo(In('Y'));
    ChooseAll(Out());
    // Counted before the scan, so that a file left open on the refusal path shows up as a
    // difference.
    const std::size_t descriptors = OpenDescriptors();
    Normalise();
    EXPECT_EQ(Messages(),
              (Said{{"The Y file \"" + In('Y').string() +
                         "\" has 2 channels; every input must be mono, of 16-, 24- or "
                         "32-bit integer or 32- or 64-bit float samples, at W's sample rate.",
                     "Error"}}));
    EXPECT_EQ(form.NormVal, 32767);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// A row gives only W's samples; the test fills X, Y and Z with 100, -100 and 0. A row that
// normalises first must therefore have no counted sample in w above 100 in magnitude, or the gain
// is no longer 327, and exactly one sample that clips, as the expected warning says.
struct ScaleCase {
    std::string name;
    bool normaliseFirst;
    Samples w;
    Samples expected;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class Scaled : public Window, public ::testing::WithParamInterface<ScaleCase> {};

// With cbNormalise checked every sample is scaled by NormVal, clipped rather than wrapped.
TEST_P(Scaled, ConversionAppliesNormValWithSaturation) {
    const ScaleCase& c = GetParam();
    const std::array<Samples, 4> in = {c.w, Samples(c.w.size(), 100), Samples(c.w.size(), -100),
                                       Samples(c.w.size(), 0)};
    WriteInputs(in);
    ChooseAll(Out());
    // Without the scan, NormVal is still 32767 when the conversion reads it.
    if (c.normaliseFirst) Normalise();
    form.cbNormalise->SetChecked(true);
    Convert();
    // Nothing is clipped without a word: after normalising, -32768 times 327 is.
    const Said clipped = {{"The output file \"" + Out().string() +
                               "\" was written, but 1 sample past full scale was clipped.",
                           "Warning"}};
    EXPECT_EQ(Messages(), c.normaliseFirst ? clipped : Said{});
    // 100 and -100 at the start value: the shift rounds toward minus infinity.
    const std::int16_t x = c.normaliseFirst ? 32700 : 99;
    const std::int16_t y = c.normaliseFirst ? -32700 : -100;
    const std::array<Samples, 4> out = {c.expected, Samples(c.w.size(), x), Samples(c.w.size(), y),
                                        Samples(c.w.size(), 0)};
    // The output is compared as a whole file, so a wrong header fails here as a wrong sample does.
    EXPECT_EQ(ReadFile(Out()), Expected(out, c.w.size(), true));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Scaled,
    ::testing::Values(
        // Peak 100 gives 327 times: full scale negative stays there instead of wrapping to 0.
        ScaleCase{"AfterNormalising",
                  true,
                  {-32768, 100, -100, 50, 1, 0},
                  {-32768, 32700, -32700, 16350, 327, 0}},
        // The start value 32767 is just under unity, rounding toward minus infinity.
        ScaleCase{"StartValue", false, {1, -1, 32767, -32768, 0}, {0, -1, 32766, -32767, 0}}),
    [](const auto& p) { return p.param.name; });

}  // namespace

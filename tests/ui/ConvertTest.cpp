// What a conversion writes: every format the command takes, the lengths, the recorder's
// chunks, and the command's own bytes for each sub-format and choice of samples.

#include "support/ExpectedTexts.h"
#include "ui/Window.h"

namespace {

using namespace testwave;

class EndToEnd : public Window, public ::testing::WithParamInterface<bool> {};

TEST_P(EndToEnd, FourInputsOfASecondBecomeOneFile) {
    const bool bFormat = GetParam();
    const std::array<Samples, 4> in = {Signal(48000, 1), Signal(48000, 2), Signal(48000, 3),
                                       Signal(48000, 4)};
    WriteInputs(in);
    ChooseAll(Out());
    if (!bFormat) form.rgSubFormat->Item(0)->click();
    EXPECT_EQ(form.rgSubFormat->ItemIndex(), bFormat ? 1 : 0);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "again into the same name");
        Convert();
        EXPECT_EQ(Messages(), Said{});
        EXPECT_EQ(ReadFile(Out()), Expected(in, 48000, bFormat));
        EXPECT_EQ(form.outFormat.Format.nSamplesPerSec, 48000u);
        EXPECT_EQ(form.outFormat.dwChannelMask, bFormat ? 0u : 0x33u);
        // The bar counts W's bytes, ends full and is reset.
        EXPECT_EQ(form.ProgressBar1->Max(), 96000u);
        ASSERT_GE(barValues.size(), 2u);
        EXPECT_EQ(barValues[barValues.size() - 2], 96000);
        EXPECT_EQ(barValues.back(), 0);
        EXPECT_EQ(form.ProgressBar1->Position(), 0u);
        // Nothing is forgotten: the same names convert again.
        EXPECT_TRUE(form.btnConvert->Enabled());
        EXPECT_EQ(form.ebWFile->Text(), In('W').string());
        EXPECT_EQ(form.ebBFile->Text(), Out().string());
    }
    EXPECT_EQ(Listing(dir.path()),
              (std::set<std::string>{"W.wav", "X.wav", "Y.wav", "Z.wav", "out.amb"}));
}

INSTANTIATE_TEST_SUITE_P(SubFormats, EndToEnd, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "BFormat" : "Quad"; });

struct FormatSet {
    const char* name;
    std::array<wave::SampleFormat, 4> inputs;
    wave::SampleFormat output;  // the widest of them
    bool bFormat;
};
void PrintTo(const FormatSet& c, std::ostream* os) { *os << c.name; }

class Formats : public Window, public ::testing::WithParamInterface<FormatSet> {};

// Every input the command takes, the window takes; the output has the inputs' widest
// format, each sample widened exactly, in the header of that format.
TEST_P(Formats, ConvertInTheWidestOfTheInputsFormats) {
    const FormatSet& c = GetParam();
    constexpr std::size_t kFrames = 5000;
    std::array<std::vector<double>, 4> in;
    Bytes interleaved;
    for (std::size_t ch = 0; ch < 4; ++ch) {
        const bool isFloat = c.inputs[ch].encoding == wave::Encoding::Float;
        const double full = std::ldexp(1.0, c.inputs[ch].bits - 1);
        // Below full scale by a fraction a 16-bit sample does not have; a float one as a
        // 32-bit float holds it.
        for (const std::int16_t s : Signal(kFrames, static_cast<std::uint32_t>(ch + 1))) {
            const double v = s / 32768.0 * 0.999;
            in[ch].push_back(isFloat ? static_cast<float>(v) : std::floor(v * full));
        }
        WriteFile(In("WXYZ"[ch]), MonoWave(in[ch], c.inputs[ch]));
    }
    const bool outFloat = c.output.encoding == wave::Encoding::Float;
    for (std::size_t k = 0; k < kFrames; ++k) {
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const wave::SampleFormat f = c.inputs[ch];
            const double inFull =
                f.encoding == wave::Encoding::Float ? 1.0 : std::ldexp(1.0, f.bits - 1);
            const double outFull = outFloat ? 1.0 : std::ldexp(1.0, c.output.bits - 1);
            const Bytes sample = EncodeSamples({in[ch][k] / inFull * outFull}, c.output);
            interleaved.insert(interleaved.end(), sample.begin(), sample.end());
        }
    }
    const wave::Guid& guid =
        c.bFormat
            ? (outFloat ? SUBTYPE_AMBISONIC_B_FORMAT_IEEE_FLOAT : SUBTYPE_AMBISONIC_B_FORMAT_PCM)
            : (outFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM);
    const Bytes expected =
        WaveBuilder()
            .Fmt(ExtensibleFormat(4, 48000, c.output.bits, guid, c.bFormat ? 0 : 0x33))
            .Chunk("fact", Bytes{0, 0, 0, 0})
            .Data(interleaved)
            .Build();
    ChooseAll(Out());
    if (!c.bFormat) form.rgSubFormat->Item(0)->click();
    Convert();
    EXPECT_EQ(Messages(), Said{});
    EXPECT_EQ(ReadFile(Out()), expected);
    EXPECT_EQ(form.outFormat.Format.wBitsPerSample, c.output.bits);
    // The bar counts W's bytes.
    EXPECT_EQ(form.ProgressBar1->Max(), kFrames * (c.inputs[0].bits / 8u));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Formats,
    ::testing::Values(FormatSet{"TwentyFourBit",
                                {wave::kInt24, wave::kInt24, wave::kInt24, wave::kInt24},
                                wave::kInt24,
                                true},
                      FormatSet{"Float",
                                {wave::kFloat32, wave::kFloat32, wave::kFloat32, wave::kFloat32},
                                wave::kFloat32,
                                true},
                      FormatSet{"FloatQuad",
                                {wave::kFloat32, wave::kFloat32, wave::kFloat32, wave::kFloat32},
                                wave::kFloat32,
                                false},
                      FormatSet{"SixteenAndTwentyFourBit",
                                {wave::kInt16, wave::kInt24, wave::kInt16, wave::kInt16},
                                wave::kInt24,
                                true},
                      FormatSet{"ThirtyTwoBitAndFloat",
                                {wave::kInt32, wave::kFloat32, wave::kInt24, wave::kInt16},
                                wave::kFloat64,
                                true}),
    [](const auto& p) { return std::string(p.param.name); });

struct LengthCase {
    std::string name;
    std::array<std::size_t, 4> samples;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class Lengths : public Window, public ::testing::WithParamInterface<LengthCase> {};

// The output always has W's length; longer inputs are cut to it without a word.
TEST_P(Lengths, OutputTakesWsLength) {
    const auto& n = GetParam().samples;
    const std::array<Samples, 4> in = {Signal(n[0], 5), Signal(n[1], 6), Signal(n[2], 7),
                                       Signal(n[3], 8)};
    WriteInputs(in);
    ChooseAll(Out());
    Convert();
    EXPECT_EQ(Messages(), Said{});
    EXPECT_EQ(ReadFile(Out()), Expected(in, n[0], true));
    EXPECT_EQ(form.ProgressBar1->Max(), 2 * n[0]);
    if (n[0] != 0) {
        ASSERT_GE(barValues.size(), 2u);
        EXPECT_EQ(barValues[barValues.size() - 2], static_cast<int>(2 * n[0]));
    }
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, Lengths,
                         ::testing::Values(LengthCase{"EmptyW", {0, 0, 0, 0}},
                                           LengthCase{"EmptyWLongerOthers", {0, 100, 100, 100}},
                                           LengthCase{"OneShortBlock", {2000, 2000, 2000, 2000}},
                                           LengthCase{"XLongerThanW", {5000, 9000, 5000, 5000}}),
                         [](const auto& p) { return p.param.name; });

// One file may be chosen for several slots, but a conversion of it is refused before
// anything is written, as the command refuses it.
TEST_F(Window, SameFileInSeveralInputSlotsIsRefused) {
    const Samples w = Signal(10000, 1);
    const Samples z = Signal(10000, 4);
    WriteMonoWave(In('W'), w);
    WriteMonoWave(In('Z'), z);
    Choose('W', In('W'));
    Choose('X', In('W'));
    Choose('Y', In('W'));
    Choose('Z', In('Z'));
    Choose('B', Out());
    Convert();
    // The first slot that repeats another is named, with the file it repeats.
    EXPECT_EQ(
        Messages(),
        (Said{{"The X file \"" + In('W').string() + "\" is the same file as \"" + In('W').string() +
                   "\", the W file; each slot must hold a recording of its "
                   "own. Nothing was written.",
               "Error"}}));
    EXPECT_EQ(form.lStatus->Caption(), "Nothing was written to out.amb.");
    EXPECT_FALSE(fs::exists(Out()));
}

// A short input is padded with silence and said once, however many blocks it misses.
TEST_F(Window, ShortInputsArePaddedAndSaidOnceEach) {
    const std::array<Samples, 4> in = {Signal(48000, 1), Signal(30000, 2), Signal(48000, 3),
                                       Signal(100, 4)};
    WriteInputs(in);
    ChooseAll(Out());
    Convert();
    EXPECT_EQ(Messages(),
              (Said{{kWaveSizeError, kWaveSizeError}, {kWaveSizeError, kWaveSizeError}}));
    EXPECT_EQ(ReadFile(Out()), Expected(in, 48000, true));
}

// An odd W data size ends on half a sample: whole frames only.
TEST_F(Window, OddDataSizeWritesWholeFramesOnly) {
    const Samples w = Signal(2000, 1);
    Bytes odd = SampleBytes(w);
    odd.push_back(0x55);
    WaveBuilder().Fmt(PcmFormat(1, 48000, 16)).Data(odd).WriteTo(In('W'));
    const std::array<Samples, 4> in = {w, Signal(2000, 2), Signal(2000, 3), Signal(2000, 4)};
    for (char s : std::string("XYZ")) WriteMonoWave(In(s), in[static_cast<std::size_t>(s - 'W')]);
    ChooseAll(Out());
    Convert();
    EXPECT_EQ(Messages(), Said{});
    EXPECT_EQ(ReadFile(Out()), Expected(in, 2000, true));
}

// The window carries the recorder's chunks as the command does: W's bext with one more line
// of coding history, and its iXML naming the output's channels.
TEST_F(Window, CarriesTheRecordersChunks) {
    const std::array<Samples, 4> in = {Signal(2000, 1), Signal(2000, 2), Signal(2000, 3),
                                       Signal(2000, 4)};
    WriteInputs(in);
    const Bytes bext = BextPayload(172800000, "ZOOM F6", "");
    WaveBuilder()
        .Fmt(PcmFormat(1, 48000, 16))
        .Chunk("bext", bext)
        .Data(in[0])
        .Chunk("iXML", TextBytes(IxmlDocument({"Tr1"})))
        .WriteTo(In('W'));
    ChooseAll(Out());
    Convert();
    EXPECT_EQ(Messages(), Said{});
    const Bytes out = ReadFile(Out());
    EXPECT_EQ(ChunkIds(out), (std::vector<std::string>{"fmt ", "fact", "bext", "iXML", "data"}));
    const Bytes carried = ChunkPayload(out, "bext");
    EXPECT_EQ(std::string(carried.begin() + 602, carried.end()),
              "A=PCM,F=48000,W=16,M=4ch,T=ambimux " AMBIMUX_VERSION "\r\n");
    const Bytes ixml = ChunkPayload(out, "iXML");
    EXPECT_NE(std::string(ixml.begin(), ixml.end()).find("<NAME>Y</NAME>"), std::string::npos);
    const Bytes bare = Expected(in, 2000, true);
    EXPECT_EQ(ChunkPayload(out, "data"), ChunkPayload(bare, "data"));
}

struct Deliverable {
    int subFormat;
    int samples;
    // What the command is given for the same job.
    std::vector<std::string> options;
    // Inputs at full scale, which AmbiX's W gain takes past an integer output's full
    // scale: the window refuses the job as the command does.
    bool loud = false;
    // The slots read as capsules, with this radius in millimetres.
    bool aformat = false;
    std::string radius = {};
};
void PrintTo(const Deliverable& d, std::ostream* os) {
    *os << d.subFormat << "/" << d.samples << (d.loud ? " loud" : "")
        << (d.aformat ? " A-format " + d.radius : "");
}

class Deliverables : public Window, public ::testing::WithParamInterface<Deliverable> {};

// Each sub-format and each choice of samples writes what the command writes for the same
// job, to the byte, from 24-bit inputs that every choice but their own must convert.
TEST_P(Deliverables, WriteTheCommandsBytes) {
    const Deliverable& d = GetParam();
    // Capsules' files are numbered: a name of a B-format channel is no capsule's.
    const auto input = [&](std::size_t c) {
        return d.aformat ? dir / ("cap_" + std::to_string(c + 1) + ".wav") : In("WXYZ"[c]);
    };
    for (std::size_t c = 0; c < 4; ++c) {
        Bytes data;
        std::uint32_t x = 12345u + static_cast<std::uint32_t>(c);
        for (int i = 0; i < 3000; ++i) {
            x = x * 1103515245u + 12345u;
            // A quiet take stays below half of full scale.
            const std::int32_t sample = static_cast<std::int32_t>(x) >> (d.loud ? 8 : 10);
            for (int byte = 0; byte < 3; ++byte)
                data.push_back(
                    static_cast<std::uint8_t>(static_cast<std::uint32_t>(sample) >> (8 * byte)));
        }
        WaveBuilder().Fmt(PcmFormat(1, 48000, 24)).Data(data).WriteTo(input(c));
    }
    for (std::size_t c = 0; c < 4; ++c) Choose("WXYZ"[c], input(c));
    Choose('B', Out());
    form.rgSubFormat->SetItemIndex(d.subFormat);
    form.rgSamples->SetItemIndex(d.samples);
    form.cbAFormat->SetChecked(d.aformat);
    form.ebRadius->SetText(d.radius);
    Convert();

    std::vector<std::string> args = {"join"};
    for (std::size_t c = 0; c < 4; ++c) args.push_back(input(c).string());
    args.insert(args.end(), d.options.begin(), d.options.end());
    args.insert(args.end(), {"-o", (dir / "by-command.amb").string()});
    const Ran ran = RunProgram(CommandLine(AMBIMUX_BINARY, args));
    // Float holds any level.
    if (d.loud && d.samples != 4) {
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(Messages(),
                  (Said{{"Nothing was written to \"" + Out().string() +
                             "\": its samples would go up to 3.01 dB past the full scale of "
                             "24-bit integer output. Choose 32-bit float samples, or lower the "
                             "level.",
                         "Error"}}));
        EXPECT_FALSE(fs::exists(Out()));
        EXPECT_EQ(form.lStatus->Caption(), "Nothing was written to out.amb.");
        return;
    }
    EXPECT_EQ(Messages(), Said{});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ReadFile(Out()), ReadFile(dir / "by-command.amb"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Deliverables,
    ::testing::Values(
        Deliverable{1, 0, {}}, Deliverable{1, 1, {"--bits", "16"}},
        Deliverable{1, 2, {"--bits", "24"}}, Deliverable{1, 3, {"--bits", "32"}},
        Deliverable{1, 4, {"--bits", "float"}}, Deliverable{0, 0, {"--quad"}},
        Deliverable{0, 1, {"--quad", "--bits", "16"}},
        Deliverable{0, 4, {"--quad", "--bits", "float"}}, Deliverable{2, 0, {"--ambix"}},
        Deliverable{2, 1, {"--ambix", "--bits", "16"}},
        Deliverable{2, 4, {"--ambix", "--bits", "float"}}, Deliverable{2, 0, {"--ambix"}, true},
        Deliverable{2, 4, {"--ambix", "--bits", "float"}, true},
        Deliverable{1, 0, {"--from", "a-format"}, false, true, ""},
        Deliverable{1, 2, {"--from", "a-format", "--radius", "15"}, false, true, "15"},
        Deliverable{2,
                    4,
                    {"--from", "a-format", "--ambix", "--radius", "12.5", "--bits", "float"},
                    false,
                    true,
                    "12.5"}));

// What the A-format choice cannot do is refused before anything is written, in a box; a
// job without a radius says once on the status line that nothing was corrected, and a
// warning names the slot, as the window shows it.
TEST_F(Window, AFormatInputs) {
    const std::array<Samples, 4> capsules = {Signal(4800, 1), Signal(4800, 2), Signal(4900, 3),
                                             Signal(4800, 4)};
    // Files named as B-format's channels are no capsules.
    WriteInputs(capsules);
    ChooseAll(Out());
    form.cbAFormat->SetChecked(true);
    form.rgSamples->SetItemIndex(4);
    Convert();
    EXPECT_EQ(Messages(), (Said{{"Nothing was written to \"" + Out().string() +
                                     "\": the files' names mark B-format channels (W.wav is W, "
                                     "X.wav is X, Y.wav is Y, Z.wav is Z), not capsules. Clear "
                                     "\"A-format inputs\" to join them as B-format.",
                                 "Error"}}));
    EXPECT_FALSE(fs::exists(Out()));
    // Numbered out of order, they are refused by their numbers.
    for (std::size_t c = 0; c < 4; ++c)
        WriteMonoWave(dir / ("cap_" + std::to_string(c + 1) + ".wav"), capsules[c]);
    for (std::size_t c = 0; c < 4; ++c)
        Choose("WXYZ"[c], dir / ("cap_" + std::string(1, "2134"[c]) + ".wav"));
    Convert();
    EXPECT_EQ(Messages(), (Said{{"Nothing was written to \"" + Out().string() +
                                     "\": cap_2.wav is capsule 2 by its number but was chosen "
                                     "for the slot of capsule 1; cap_1.wav is capsule 1 by its "
                                     "number but was chosen for the slot of capsule 2. Choose "
                                     "each capsule's file for the slot of its number.",
                                 "Error"}}));
    EXPECT_FALSE(fs::exists(Out()));
    for (std::size_t c = 0; c < 4; ++c)
        Choose("WXYZ"[c], dir / ("cap_" + std::to_string(c + 1) + ".wav"));
    form.cbAFormat->SetChecked(true);
    form.rgSamples->SetItemIndex(4);
    EXPECT_EQ(form.lLetterY->Hint(), "BLD");
    struct Case {
        int subFormat;
        std::string radius;
        Said said;
    };
    const std::vector<Case> refused = {
        {0,
         "",
         {{"A-format inputs are written as B-Format or AmbiX, not as Quad: choose one of those.",
           "Error"}}},
        {1,
         "15mm",
         {{"The radius \"15mm\" is not a number of millimetres; leave it empty for none.",
           "Error"}}},
        {1,
         "150",
         {{"Nothing was written to \"" + Out().string() +
               "\": the capsules' radius of 150 mm is not from 1 to 100 mm.",
           "Error"}}},
        {1,
         "1e-160",
         {{"Nothing was written to \"" + Out().string() +
               "\": the capsules' radius of 1e-160 mm is not from 1 to 100 mm.",
           "Error"}}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.radius);
        form.rgSubFormat->SetItemIndex(c.subFormat);
        form.ebRadius->SetText(c.radius);
        Convert();
        EXPECT_EQ(Messages(), c.said);
        EXPECT_FALSE(fs::exists(Out()));
    }
    form.rgSubFormat->SetItemIndex(1);
    form.ebRadius->SetText("");
    Convert();
    EXPECT_EQ(Messages(), Said{});
    EXPECT_EQ(form.lStatus->Caption(),
              "Wrote out.amb: 4800 frames, 0:00:00.100, B-Format, 32-bit float. No radius given: "
              "the capsules are taken as coincident, and their spacing is not corrected for. The "
              "Y file runs 100 samples (0:00:00.002) past the end of the shortest capsule, the "
              "W file: the output ends where that one does, as every channel is decoded from all "
              "four.");
    form.cbAFormat->SetChecked(false);
    EXPECT_EQ(form.lLetterY->Hint(), "");
}

}  // namespace

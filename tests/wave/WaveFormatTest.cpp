#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "wave/WaveFormat.h"

namespace {

// A GUID from its text: the first three groups are stored little-endian, the rest as
// written.
wave::Guid FromText(const std::string& text) {
    unsigned a = 0, b = 0, c = 0, d[8] = {};
    EXPECT_EQ(std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &a, &b, &c, &d[0],
                          &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7]),
              11);
    wave::Guid g{};
    for (int i = 0; i < 4; ++i)
        g[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
    g[4] = static_cast<std::uint8_t>(b);
    g[5] = static_cast<std::uint8_t>(b >> 8);
    g[6] = static_cast<std::uint8_t>(c);
    g[7] = static_cast<std::uint8_t>(c >> 8);
    for (std::size_t i = 0; i < 8; ++i) g[8 + i] = static_cast<std::uint8_t>(d[i]);
    return g;
}

}  // namespace

TEST(WaveFormat, SubFormatsAreTheirGuidsInFileOrder) {
    EXPECT_EQ(KSDATAFORMAT_SUBTYPE_PCM, FromText("00000001-0000-0010-8000-00AA00389B71"));
    EXPECT_EQ(SUBTYPE_AMBISONIC_B_FORMAT_PCM, FromText("00000001-0721-11D3-8644-C8C1CA000000"));
    EXPECT_EQ(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, FromText("00000003-0000-0010-8000-00AA00389B71"));
    EXPECT_EQ(SUBTYPE_AMBISONIC_B_FORMAT_IEEE_FLOAT,
              FromText("00000003-0721-11D3-8644-C8C1CA000000"));
}

TEST(WaveFormat, SubFormatsAreKnownByWhatTheyMean) {
    struct Case {
        const char* text;
        wave::Encoding encoding;
        bool bFormat;
        const char* name;
    };
    for (const Case& c : {
             Case{"00000001-0000-0010-8000-00AA00389B71", wave::Encoding::Integer, false, "PCM"},
             Case{"00000003-0000-0010-8000-00AA00389B71", wave::Encoding::Float, false,
                  "IEEE float"},
             Case{"00000001-0721-11D3-8644-C8C1CA000000", wave::Encoding::Integer, true,
                  "B-format PCM"},
             Case{"00000003-0721-11D3-8644-C8C1CA000000", wave::Encoding::Float, true,
                  "B-format IEEE float"},
         }) {
        SCOPED_TRACE(c.text);
        const auto meaning = wave::SubFormatOf(FromText(c.text));
        ASSERT_TRUE(meaning.has_value());
        EXPECT_EQ(meaning->encoding, c.encoding);
        EXPECT_EQ(meaning->bFormat, c.bFormat);
        EXPECT_EQ(meaning->name, c.name);
    }
    // ADPCM, and the B-format identifier with another sample kind.
    EXPECT_FALSE(wave::SubFormatOf(FromText("00000002-0000-0010-8000-00AA00389B71")));
    EXPECT_FALSE(wave::SubFormatOf(FromText("00000002-0721-11D3-8644-C8C1CA000000")));
}

// Each output format's record: figures from first principles, identifier by marking.
TEST(OutputFormat, FillsTheRecordForEachFormatAndMarking) {
    struct Case {
        wave::SampleFormat samples;
        wave::Marking marking;
        std::uint16_t channels;
        std::uint32_t mask;
        const char* guid;
    };
    for (const Case& c : {
             Case{wave::kInt16, wave::Marking::BFormat, 4, 0,
                  "00000001-0721-11D3-8644-C8C1CA000000"},
             Case{wave::kInt24, wave::Marking::BFormat, 4, 0,
                  "00000001-0721-11D3-8644-C8C1CA000000"},
             Case{wave::kInt32, wave::Marking::Quad, 4, 0x33,
                  "00000001-0000-0010-8000-00AA00389B71"},
             Case{wave::kFloat32, wave::Marking::BFormat, 4, 0,
                  "00000003-0721-11D3-8644-C8C1CA000000"},
             Case{wave::kFloat32, wave::Marking::Quad, 4, 0x33,
                  "00000003-0000-0010-8000-00AA00389B71"},
             Case{wave::kFloat64, wave::Marking::Plain, 16, 0,
                  "00000003-0000-0010-8000-00AA00389B71"},
             Case{wave::kInt24, wave::Marking::Plain, 1, 0, "00000001-0000-0010-8000-00AA00389B71"},
         }) {
        SCOPED_TRACE(std::to_string(c.samples.bits) + " bits, " + std::to_string(c.channels) +
                     " channels, " + c.guid);
        const WAVEFORMATEXTENSIBLE r = wave::OutputFormat(96000, c.channels, c.samples, c.marking);
        EXPECT_EQ(r.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(r.Format.nChannels, c.channels);
        EXPECT_EQ(r.Format.nSamplesPerSec, 96000u);
        EXPECT_EQ(r.Format.nBlockAlign, c.channels * c.samples.bits / 8);
        EXPECT_EQ(r.Format.nAvgBytesPerSec, 96000u * c.channels * c.samples.bits / 8);
        EXPECT_EQ(r.Format.wBitsPerSample, c.samples.bits);
        EXPECT_EQ(r.Format.cbSize, 22);
        EXPECT_EQ(r.wValidBitsPerSample, c.samples.bits);
        EXPECT_EQ(r.dwChannelMask, c.mask);
        EXPECT_EQ(r.SubFormat, FromText(c.guid));
    }
}

// A 16-bit output is what it always was, to the byte.
TEST(OutputFormat, SixteenBitsEqualsTheFormatBuiltBefore) {
    for (const auto& [kind, marking] : {std::pair{wave::kFormatBFormat, wave::Marking::BFormat},
                                        std::pair{wave::kFormatQuad, wave::Marking::Quad}}) {
        for (const std::uint32_t rate : {44100u, 48000u, 192000u}) {
            WAVEFORMATEXTENSIBLE built{};
            wave::BuildFormat(built, rate, kind);
            EXPECT_EQ(wave::Encode(wave::OutputFormat(rate, 4, wave::kInt16, marking)),
                      wave::Encode(built));
        }
    }
}

TEST(WaveFormat, SpeakerNamesFollowTheMaskBits) {
    ASSERT_EQ(SPEAKER_NAMES.size(), 18u);
    EXPECT_EQ(SPEAKER_NAMES[0], "SPEAKER_FRONT_LEFT");
    EXPECT_EQ(SPEAKER_NAMES[3], "SPEAKER_LOW_FREQUENCY");
    EXPECT_EQ(SPEAKER_NAMES[4], "SPEAKER_BACK_LEFT");
    EXPECT_EQ(SPEAKER_NAMES[8], "SPEAKER_BACK_CENTER");
    EXPECT_EQ(SPEAKER_NAMES[10], "SPEAKER_SIDE_RIGHT");
    EXPECT_EQ(SPEAKER_NAMES[17], "SPEAKER_TOP_BACK_RIGHT");
}

struct Kind {
    std::int8_t kind;
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint32_t mask;
    const wave::Guid* subFormat;
};

class BuildFormatKinds : public testing::TestWithParam<Kind> {};

TEST_P(BuildFormatKinds, FillsTheRecord) {
    const Kind& k = GetParam();
    WAVEFORMATEXTENSIBLE r{};
    wave::BuildFormat(r, k.rate, k.kind);
    EXPECT_EQ(r.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(r.Format.nChannels, k.channels);
    EXPECT_EQ(r.Format.nSamplesPerSec, k.rate);
    EXPECT_EQ(r.Format.nBlockAlign, k.channels * 2);
    EXPECT_EQ(r.Format.nAvgBytesPerSec, k.rate * k.channels * 2);
    EXPECT_EQ(r.Format.wBitsPerSample, 16);
    EXPECT_EQ(r.Format.cbSize, 22);
    EXPECT_EQ(r.wValidBitsPerSample, 16);
    EXPECT_EQ(r.dwChannelMask, k.mask);
    EXPECT_EQ(r.SubFormat, *k.subFormat);
}

INSTANTIATE_TEST_SUITE_P(All, BuildFormatKinds,
                         testing::Values(Kind{0, 44100, 4, 0x33, &KSDATAFORMAT_SUBTYPE_PCM},
                                         Kind{1, 48000, 5, 0x37, &KSDATAFORMAT_SUBTYPE_PCM},
                                         Kind{2, 48000, 6, 0x137, &KSDATAFORMAT_SUBTYPE_PCM},
                                         Kind{3, 96000, 7, 0x637, &KSDATAFORMAT_SUBTYPE_PCM},
                                         Kind{4, 22050, 8, 0, &KSDATAFORMAT_SUBTYPE_PCM},
                                         Kind{5, 48000, 4, 0, &SUBTYPE_AMBISONIC_B_FORMAT_PCM}),
                         [](const testing::TestParamInfo<Kind>& p) {
                             return "Kind" + std::to_string(p.param.kind);
                         });

// An unknown kind leaves channels, mask and sub-format as they were and derives the rest
// from them.
TEST(BuildFormat, UnknownKindsKeepWhatTheRecordHeld) {
    for (std::int8_t kind :
         {std::int8_t{6}, std::int8_t{127}, std::int8_t{-1}, std::int8_t{-128}}) {
        SCOPED_TRACE(static_cast<int>(kind));
        WAVEFORMATEXTENSIBLE zero{};
        wave::BuildFormat(zero, 48000, kind);
        EXPECT_EQ(zero.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(zero.Format.nChannels, 0);
        EXPECT_EQ(zero.Format.nBlockAlign, 0);
        EXPECT_EQ(zero.Format.nAvgBytesPerSec, 0u);
        EXPECT_EQ(zero.Format.nSamplesPerSec, 48000u);
        EXPECT_EQ(zero.Format.wBitsPerSample, 16);
        EXPECT_EQ(zero.Format.cbSize, 22);
        EXPECT_EQ(zero.wValidBitsPerSample, 16);

        WAVEFORMATEXTENSIBLE held{};
        wave::BuildFormat(held, 44100, wave::kFormatBFormat);
        wave::BuildFormat(held, 8000, kind);
        EXPECT_EQ(held.Format.nChannels, 4);
        EXPECT_EQ(held.SubFormat, SUBTYPE_AMBISONIC_B_FORMAT_PCM);
        EXPECT_EQ(held.Format.nAvgBytesPerSec, 64000u);
    }
}

TEST(WaveFormat, EncodeWritesTheRecordAsTheFileHoldsIt) {
    WAVEFORMATEXTENSIBLE r{};
    wave::BuildFormat(r, 48000, wave::kFormatBFormat);
    const std::array<std::uint8_t, 40> expected = {
        0xFE, 0xFF, 0x04, 0x00, 0x80, 0xBB, 0x00, 0x00, 0x00, 0xDC, 0x05, 0x00, 0x08, 0x00,
        0x10, 0x00, 0x16, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
    EXPECT_EQ(wave::Encode(r), expected);
    const WAVEFORMATEX back = wave::DecodeEx(expected);
    EXPECT_EQ(back.nSamplesPerSec, 48000u);
    EXPECT_EQ(back.nAvgBytesPerSec, 384000u);
    EXPECT_EQ(back.cbSize, 22);
}

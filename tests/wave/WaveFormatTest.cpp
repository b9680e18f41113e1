/*
 * Checks the wave format records against values worked out separately: identifiers from their GUID
 * text, fields from arithmetic on rate, channels and bits, and encoded records from literal bytes.
 * FromText puts GUID text into file byte order, and its result serves both as the expected
 * identifier and as the input to SubFormatOf. Records from OutputFormat are checked field by
 * field, then as the 40 bytes Encode makes of them. DecodeEx reads the basic fields back from one
 * of those same byte arrays.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "wave/WaveFormat.h"

namespace {

// A GUID from its text: the first three groups are stored little-endian, the rest as
// written.
wave::Guid FromText(const std::string& text) {
    unsigned a = 0, b = 0, c = 0, d[8] = {};
    // The widths do the splitting where the text has no dash: 00AA00389B71 is read as 00, AA, 00,
    // 38, 9B, 71. Eleven conversions mean that every group was found; a mistyped GUID that stops
    // the scan early fails here.
    EXPECT_EQ(std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &a, &b, &c, &d[0],
                          &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7]),
              11);
    wave::Guid g{};
    // Lowest byte first: 0x00000003 becomes 03 00 00 00.
    for (int i = 0; i < 4; ++i)
        g[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
    // The cast keeps the low byte, so 0x0721 is stored as 21 07, and 0x11D3 below as D3 11.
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
        // An assertion that ends the test, because the lines below dereference the optional.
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
        // 0x33 sets bits 0, 1, 4 and 5: front left, front right, back left, back right. The
        // B-format and plain cases expect 0, which assigns no channel to a speaker.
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
        // Bytes in one frame: 4 channels of 24 bits give 4 * 24 / 8 = 12.
        EXPECT_EQ(r.Format.nBlockAlign, c.channels * c.samples.bits / 8);
        // The largest case, 16 channels of 64 bits, multiplies to 98304000 before the division,
        // which still fits in 32 bits.
        EXPECT_EQ(r.Format.nAvgBytesPerSec, 96000u * c.channels * c.samples.bits / 8);
        EXPECT_EQ(r.Format.wBitsPerSample, c.samples.bits);
        // The bytes that follow cbSize itself: 2 for the valid bits, 4 for the mask, 16 for the
        // identifier. With the 18 before them they make the 40 that Encode returns.
        EXPECT_EQ(r.Format.cbSize, 22);
        EXPECT_EQ(r.wValidBitsPerSample, c.samples.bits);
        EXPECT_EQ(r.dwChannelMask, c.mask);
        EXPECT_EQ(r.SubFormat, FromText(c.guid));
    }
}

// An entry's index is the number of its mask bit, so a changed order would name the wrong
// speakers. The size is asserted first because index 17 is read below.
TEST(WaveFormat, SpeakerNamesFollowTheMaskBits) {
    ASSERT_EQ(SPEAKER_NAMES.size(), 18u);
    EXPECT_EQ(SPEAKER_NAMES[0], "SPEAKER_FRONT_LEFT");
    EXPECT_EQ(SPEAKER_NAMES[3], "SPEAKER_LOW_FREQUENCY");
    EXPECT_EQ(SPEAKER_NAMES[4], "SPEAKER_BACK_LEFT");
    EXPECT_EQ(SPEAKER_NAMES[8], "SPEAKER_BACK_CENTER");
    EXPECT_EQ(SPEAKER_NAMES[10], "SPEAKER_SIDE_RIGHT");
    EXPECT_EQ(SPEAKER_NAMES[17], "SPEAKER_TOP_BACK_RIGHT");
}

// The 16-bit four-channel records to the byte: tag 0xFFFE, 4 channels, the rate, the
// byte rate (rate x 8), block align 8, 16 bits, cbSize 22, 16 valid bits, the mask, the
// identifier. Decoding the bytes gives the fields back.
TEST(WaveFormat, EncodeWritesTheRecordAsTheFileHoldsIt) {
    // 48000 Hz is 0xBB80, stored as 80 BB 00 00; 384000 bytes a second is 0x05DC00, stored as 00
    // DC 05 00.
    const std::array<std::uint8_t, 40> bFormat48k = {
        0xFE, 0xFF, 0x04, 0x00, 0x80, 0xBB, 0x00, 0x00, 0x00, 0xDC, 0x05, 0x00, 0x08, 0x00,
        0x10, 0x00, 0x16, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
    // 44100 Hz is 0xAC44, 352800 bytes a second 0x056220; the four speakers are 0x33.
    const std::array<std::uint8_t, 40> quad44k = {
        0xFE, 0xFF, 0x04, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x20, 0x62, 0x05, 0x00, 0x08, 0x00,
        0x10, 0x00, 0x16, 0x00, 0x10, 0x00, 0x33, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    EXPECT_EQ(wave::Encode(wave::OutputFormat(48000, 4, wave::kInt16, wave::Marking::BFormat)),
              bFormat48k);
    EXPECT_EQ(wave::Encode(wave::OutputFormat(44100, 4, wave::kInt16, wave::Marking::Quad)),
              quad44k);
    // The result is a plain WAVEFORMATEX, which has no room for valid bits, mask or identifier, so
    // the comparison ends at cbSize.
    const WAVEFORMATEX back = wave::DecodeEx(bFormat48k);
    EXPECT_EQ(back.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(back.nChannels, 4);
    EXPECT_EQ(back.nSamplesPerSec, 48000u);
    EXPECT_EQ(back.nAvgBytesPerSec, 384000u);
    EXPECT_EQ(back.nBlockAlign, 8);
    EXPECT_EQ(back.wBitsPerSample, 16);
    EXPECT_EQ(back.cbSize, 22);
}

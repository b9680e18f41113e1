// Writing every output format in both containers: the header to the byte, built here from
// the layouts themselves; RF64 chosen before the first byte, from the size the file will
// have; and an RF64 file refused at Close unless it holds what its header promised.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/WaveBuilder.h"
#include "wave/DrelWaveFile.h"

using namespace testwave;

namespace {

constexpr std::int32_t kWrite = DrelWaveFile::kModeWrite;
constexpr std::uint32_t kMinus1 = 0xFFFFFFFF;

Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 29 + 3);
    return b;
}

Bytes Word32(std::uint32_t v) {
    Bytes b;
    Put32(b, v);
    return b;
}

// In two calls, as the samples of a job come: what Close checks is everything written,
// not the last call. No call for no data.
void WriteInTwo(DrelWaveFile& out, const Bytes& data) {
    const std::size_t half = data.size() / 2;
    for (const auto& [at, n] :
         {std::pair{std::size_t{0}, half}, std::pair{half, data.size() - half}}) {
        if (n == 0) continue;
        std::uint32_t written = 0;
        ASSERT_EQ(out.Write(static_cast<std::uint32_t>(n), data.data() + at, &written), S_OK);
        ASSERT_EQ(written, n);
    }
}

struct Output {
    const char* name;
    wave::SampleFormat samples;
    wave::Marking marking;
    std::uint16_t channels;
    const wave::Guid* guid;
    std::uint32_t mask;
    std::size_t dataBytes;
    bool rf64;
};

// The file as it must be: the RIFF layout of 80 bytes before the samples, or the RF64
// one of 116 (a 36-byte ds64 in between, the fact holding the frame count).
Bytes Expected(const Output& o, const Bytes& data) {
    const Bytes fmt = ExtensibleFormat(o.channels, 48000, o.samples.bits, *o.guid, o.mask);
    if (!o.rf64) return WaveBuilder().Fmt(fmt).Chunk("fact", Word32(0)).Data(data).Build();
    const std::uint64_t frames = data.size() / (std::size_t{o.channels} * o.samples.Bytes());
    const std::uint64_t fileBytes = 116 + data.size() + data.size() % 2;
    return WaveBuilder()
        .Outer("RF64")
        .RiffSize(kMinus1)
        .Ds64(fileBytes - 8, data.size(), frames)
        .Fmt(fmt)
        .Chunk("fact", Word32(static_cast<std::uint32_t>(frames)))
        .Chunk("data", data, kMinus1)
        .Build();
}

class WriteFormats : public testing::TestWithParam<Output> {};

TEST_P(WriteFormats, HeaderAndSamplesToTheByte) {
    const Output& o = GetParam();
    TempDir dir;
    const auto name = dir / "out.amb";
    const Bytes data = Pattern(o.dataBytes);
    const WAVEFORMATEXTENSIBLE record = wave::OutputFormat(48000, o.channels, o.samples, o.marking);
    DrelWaveFile out;
    // Every file past its header is RF64 for this object.
    if (o.rf64) out.SetRf64Threshold(0);
    ASSERT_EQ(out.Open(name.c_str(), &record, kWrite, data.size()), S_OK) << out.LastError();
    EXPECT_EQ(out.Container(), o.rf64 ? wave::Container::Rf64 : wave::Container::Riff);
    WriteInTwo(out, data);
    ASSERT_EQ(out.Close(), S_OK) << out.LastError();
    EXPECT_EQ(ReadFile(name), Expected(o, data));

    DrelWaveFile in;
    ASSERT_EQ(in.Open(name.c_str(), nullptr, DrelWaveFile::kModeRead), S_OK) << in.LastError();
    EXPECT_EQ(in.Container(), o.rf64 ? wave::Container::Rf64 : wave::Container::Riff);
    EXPECT_EQ(in.Samples(), o.samples);
    EXPECT_EQ(in.IsBFormat(), o.marking == wave::Marking::BFormat);
    EXPECT_EQ(in.DataSize(), data.size());
    EXPECT_FALSE(in.DataSizeGuessed());
}

// The frames each layout writes.
constexpr std::size_t kFrames = 300;

std::vector<Output> Outputs() {
    const std::vector<Output> formats = {
        {"Int16BFormat", wave::kInt16, wave::Marking::BFormat, 4, &SUBTYPE_AMBISONIC_B_FORMAT_PCM,
         0, 8 * kFrames, false},
        {"Int24BFormat", wave::kInt24, wave::Marking::BFormat, 4, &SUBTYPE_AMBISONIC_B_FORMAT_PCM,
         0, 12 * kFrames, false},
        {"Int32BFormat", wave::kInt32, wave::Marking::BFormat, 4, &SUBTYPE_AMBISONIC_B_FORMAT_PCM,
         0, 16 * kFrames, false},
        {"Float32BFormat", wave::kFloat32, wave::Marking::BFormat, 4,
         &SUBTYPE_AMBISONIC_B_FORMAT_IEEE_FLOAT, 0, 16 * kFrames, false},
        {"Int16Quad", wave::kInt16, wave::Marking::Quad, 4, &KSDATAFORMAT_SUBTYPE_PCM, 0x33,
         8 * kFrames, false},
        {"Int24Quad", wave::kInt24, wave::Marking::Quad, 4, &KSDATAFORMAT_SUBTYPE_PCM, 0x33,
         12 * kFrames, false},
        {"Float32Quad", wave::kFloat32, wave::Marking::Quad, 4, &KSDATAFORMAT_SUBTYPE_IEEE_FLOAT,
         0x33, 16 * kFrames, false},
        {"Int32Plain", wave::kInt32, wave::Marking::Plain, 9, &KSDATAFORMAT_SUBTYPE_PCM, 0,
         36 * kFrames, false},
        {"Float32Plain", wave::kFloat32, wave::Marking::Plain, 1, &KSDATAFORMAT_SUBTYPE_IEEE_FLOAT,
         0, 4 * kFrames, false},
        // One 24-bit sample: the data chunk is padded to an even size.
        {"Int24OddSize", wave::kInt24, wave::Marking::Plain, 1, &KSDATAFORMAT_SUBTYPE_PCM, 0, 3,
         false},
        {"Empty", wave::kInt24, wave::Marking::BFormat, 4, &SUBTYPE_AMBISONIC_B_FORMAT_PCM, 0, 0,
         false},
    };
    std::vector<Output> all;
    for (Output o : formats) {
        all.push_back(o);
        o.rf64 = true;
        all.push_back(o);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(All, WriteFormats, testing::ValuesIn(Outputs()), [](const auto& p) {
    return std::string(p.param.name) + (p.param.rf64 ? "Rf64" : "Riff");
});

// The float record of a mono file is of a format other than PCM, whose readers take its
// length from the fact chunk: it counts the frames there. A PCM record's holds 0.
TEST(WriteFormats, AMonoFloatFileCountsItsFramesInFact) {
    const struct {
        wave::SampleFormat samples;
        std::uint32_t fact;
    } cases[] = {
        {wave::kFloat32, 300}, {wave::kFloat64, 300}, {wave::kInt16, 0}, {wave::kInt24, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples.bits);
        TempDir dir;
        const auto name = dir / "mono.wav";
        const auto record = wave::OutputFormat(48000, 1, c.samples, wave::Marking::Simplest);
        const Bytes data = Pattern(std::size_t{300} * c.samples.Bytes());
        DrelWaveFile out;
        ASSERT_EQ(out.Open(name.c_str(), &record, kWrite, data.size()), S_OK);
        WriteInTwo(out, data);
        ASSERT_EQ(out.Close(), S_OK) << out.LastError();
        const Bytes file = ReadFile(name);
        const Bytes id = {'f', 'a', 'c', 't'};
        const auto at = std::search(file.begin(), file.end(), id.begin(), id.end());
        ASSERT_NE(at, file.end());
        EXPECT_EQ(Get32(file, static_cast<std::size_t>(at - file.begin()) + 8), c.fact);
    }
}

// The three headers a user meets most, spelt out: 24-bit and float B-format at 48 kHz,
// and the RF64 form of the 24-bit one, each for 1000 frames.
TEST(WriteFormats, HeadersSpeltOut) {
    const Bytes b24 = {
        'R',  'I',  'F',  'F',  0x28, 0x2F, 0x00, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',  't',
        ' ',  0x28, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x04, 0x00, 0x80, 0xBB, 0x00, 0x00,  // 48000 Hz
        0x00, 0xCA, 0x08, 0x00, 0x0C, 0x00, 0x18, 0x00,  // 576000 bytes/s, align 12, 24 bits
        0x16, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00,  // cbSize 22, 24 valid bits, mask 0
        0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00,
        0x00, 'f',  'a',  'c',  't',  0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 'd',  'a',
        't',  'a',  0xE0, 0x2E, 0x00, 0x00};
    const Bytes f32 = {
        'R',  'I',  'F',  'F',  0xC8, 0x3E, 0x00, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',  't',
        ' ',  0x28, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x04, 0x00, 0x80, 0xBB, 0x00, 0x00,  // 48000 Hz
        0x00, 0xB8, 0x0B, 0x00, 0x10, 0x00, 0x20, 0x00,  // 768000 bytes/s, align 16, 32 bits
        0x16, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00,  // cbSize 22, 32 valid bits, mask 0
        0x03, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00,
        0x00, 'f',  'a',  'c',  't',  0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 'd',  'a',
        't',  'a',  0x80, 0x3E, 0x00, 0x00};
    const Bytes rf64 = {'R',  'F',  '6',  '4',  0xFF, 0xFF, 0xFF, 0xFF, 'W',  'A',
                        'V',  'E',  'd',  's',  '6',  '4',  0x1C, 0x00, 0x00, 0x00,  // 28 bytes
                        0x4C, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // RIFF size 12108
                        0xE0, 0x2E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // data size 12000
                        0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 1000 frames
                        0x00, 0x00, 0x00, 0x00,                          // no table
                        'f',  'm',  't',  ' ',  0x28, 0x00, 0x00, 0x00, 0xFE, 0xFF,
                        0x04, 0x00, 0x80, 0xBB, 0x00, 0x00, 0x00, 0xCA, 0x08, 0x00,
                        0x0C, 0x00, 0x18, 0x00, 0x16, 0x00, 0x18, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11,
                        0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00, 'f',  'a',
                        'c',  't',  0x04, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00,  // 1000
                        'd',  'a',  't',  'a',  0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* name;
        wave::SampleFormat samples;
        bool rf64;
        const Bytes& header;
    };
    for (const Case& c :
         {Case{"24-bit", wave::kInt24, false, b24}, Case{"float", wave::kFloat32, false, f32},
          Case{"24-bit RF64", wave::kInt24, true, rf64}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto name = dir / "out.amb";
        const auto record = wave::OutputFormat(48000, 4, c.samples, wave::Marking::BFormat);
        const Bytes data(std::size_t{1000} * 4 * c.samples.Bytes(), 0);
        DrelWaveFile out;
        if (c.rf64) out.SetRf64Threshold(0);
        ASSERT_EQ(out.Open(name.c_str(), &record, kWrite, data.size()), S_OK);
        WriteInTwo(out, data);
        ASSERT_EQ(out.Close(), S_OK) << out.LastError();
        const Bytes file = ReadFile(name);
        ASSERT_EQ(file.size(), c.header.size() + data.size());
        EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.header.size())),
                  c.header);
    }
}

// The layout is chosen from the size the file will have: RIFF while its last byte stays
// within 4 GiB - 1, RF64 from one byte more. Nothing of either is written here.
TEST(WriteFormats, Rf64FromTheFirstByteThatWouldNotFit) {
    struct Case {
        std::uint64_t dataBytes;
        wave::Container container;
    };
    const auto record = wave::OutputFormat(48000, 4, wave::kInt24, wave::Marking::BFormat);
    for (const Case& c : {// The largest that fits: a file of 0xFFFFFFFE bytes.
                          Case{0xFFFFFFFFull - 81, wave::Container::Riff},
                          Case{0xFFFFFFFFull - 79, wave::Container::Rf64},
                          // Odd sizes: the pad byte counts.
                          Case{0xFFFFFFFFull - 82, wave::Container::Riff},
                          Case{0xFFFFFFFFull - 80, wave::Container::Rf64},
                          Case{1ull << 40, wave::Container::Rf64}}) {
        SCOPED_TRACE(c.dataBytes);
        TempDir dir;
        DrelWaveFile out;
        ASSERT_EQ(out.Open((dir / "out.amb").c_str(), &record, kWrite, c.dataBytes), S_OK);
        EXPECT_EQ(out.Container(), c.container);
        out.Abandon();
    }
}

// An RF64 header states its sizes before the samples come: a file that does not hold
// exactly those is not finished, and an earlier file at its name stays.
TEST(WriteFormats, Rf64RefusedUnlessItHoldsWhatItPromised) {
    const auto record = wave::OutputFormat(48000, 4, wave::kInt16, wave::Marking::BFormat);
    for (const std::size_t actual : {std::size_t{0}, std::size_t{792}, std::size_t{808}}) {
        SCOPED_TRACE(actual);
        TempDir dir;
        const auto name = dir / "out.amb";
        WriteFile(name, {'o', 'l', 'd'});
        DrelWaveFile out;
        out.SetRf64Threshold(0);
        ASSERT_EQ(out.Open(name.c_str(), &record, kWrite, 800), S_OK);
        WriteInTwo(out, Pattern(actual));
        EXPECT_EQ(out.Close(), E_FAIL);
        EXPECT_EQ(out.LastError(), "Data written differs from the size planned");
        EXPECT_FALSE(out.IsOpen());
        EXPECT_EQ(ReadFile(name), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

}  // namespace

// Reading every sample format and container a recorder writes: what the header says of the
// samples, the 64-bit sizes of RF64 and BW64 files, and data sizes that were never written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/ExpectedTexts.h"
#include "support/WaveBuilder.h"
#include "wave/DrelWaveFile.h"

using namespace testwave;

namespace {

constexpr std::int32_t kRead = DrelWaveFile::kModeRead;

Bytes Drain(DrelWaveFile& f) {
    Bytes all;
    Bytes buf(4096);
    for (std::uint32_t got = 1; got != 0;) {
        EXPECT_EQ(f.Read(buf.data(), static_cast<std::uint32_t>(buf.size()), &got), S_OK);
        all.insert(all.end(), buf.begin(), buf.begin() + got);
    }
    return all;
}

// `file`, written out and opened for reading.
struct Opened {
    TempDir dir;
    DrelWaveFile f;
    HRESULT hr;
    explicit Opened(const Bytes& file) {
        WriteFile(dir / "in.wav", file);
        hr = f.Open((dir / "in.wav").c_str(), nullptr, kRead);
    }
};

Bytes WithTag(Bytes record, std::uint16_t tag) {
    record[0] = static_cast<std::uint8_t>(tag);
    record[1] = static_cast<std::uint8_t>(tag >> 8);
    return record;
}

Bytes WithValidBits(Bytes record, std::uint16_t valid) {
    record[18] = static_cast<std::uint8_t>(valid);
    record[19] = static_cast<std::uint8_t>(valid >> 8);
    return record;
}

// Any bytes: the reader hands over the data chunk whatever its samples are.
const Bytes kData = [] {
    Bytes b(600);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return b;
}();

struct Described {
    const char* name;
    Bytes record;
    wave::SampleFormat samples;
    bool extensible;
    bool bFormat;
};

class SampleFormats : public testing::TestWithParam<Described> {};

TEST_P(SampleFormats, AreReadAsTheHeaderSays) {
    const Described& d = GetParam();
    Opened in(WaveBuilder().Fmt(d.record).Data(kData).Build());
    DrelWaveFile& f = in.f;
    ASSERT_EQ(in.hr, S_OK) << f.LastError();
    EXPECT_EQ(f.Samples(), d.samples);
    EXPECT_EQ(f.IsExtensible(), d.extensible);
    EXPECT_EQ(f.IsBFormat(), d.bFormat);
    EXPECT_EQ(f.Container(), wave::Container::Riff);
    EXPECT_FALSE(f.DataSizeGuessed());
    EXPECT_EQ(f.DataSize(), kData.size());
    EXPECT_EQ(Drain(f), kData);
}

constexpr auto kInt = wave::Encoding::Integer;
constexpr auto kFloat = wave::Encoding::Float;

INSTANTIATE_TEST_SUITE_P(
    Headers, SampleFormats,
    testing::Values(
        Described{"Pcm24", PcmFormat(1, 48000, 24), wave::kInt24, false, false},
        Described{"Pcm32", PcmFormat(1, 48000, 32), wave::kInt32, false, false},
        // Eight bits are for the caller to refuse: the file is a sound wave file.
        Described{"Pcm8", PcmFormat(1, 48000, 8), {kInt, 8, 8}, false, false},
        Described{"FloatTag32", WithTag(PcmFormat(1, 48000, 32), WAVE_FORMAT_IEEE_FLOAT),
                  wave::kFloat32, false, false},
        // As most writers give it: 18 bytes, cbSize 0.
        Described{"FloatTag64WithCbSize",
                  [] {
                      Bytes b = WithTag(PcmFormat(1, 48000, 64), WAVE_FORMAT_IEEE_FLOAT);
                      Put16(b, 0);
                      return b;
                  }(),
                  wave::kFloat64, false, false},
        Described{"ExtensiblePcm24", ExtensibleFormat(1, 48000, 24, KSDATAFORMAT_SUBTYPE_PCM),
                  wave::kInt24, true, false},
        Described{"ExtensiblePcm20In24",
                  WithValidBits(ExtensibleFormat(1, 48000, 24, KSDATAFORMAT_SUBTYPE_PCM), 20),
                  {kInt, 24, 20},
                  true,
                  false},
        // Writers that leave the valid bits at 0 mean the whole container.
        Described{"ExtensibleValidBitsZero",
                  WithValidBits(ExtensibleFormat(1, 48000, 32, KSDATAFORMAT_SUBTYPE_PCM), 0),
                  wave::kInt32, true, false},
        Described{"ExtensibleFloat32",
                  ExtensibleFormat(1, 48000, 32, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), wave::kFloat32,
                  true, false},
        Described{"ExtensibleFloat64",
                  ExtensibleFormat(1, 96000, 64, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), wave::kFloat64,
                  true, false},
        Described{"BFormatPcm24", ExtensibleFormat(1, 48000, 24, SUBTYPE_AMBISONIC_B_FORMAT_PCM),
                  wave::kInt24, true, true},
        Described{"BFormatFloat32",
                  ExtensibleFormat(4, 48000, 32, SUBTYPE_AMBISONIC_B_FORMAT_IEEE_FLOAT),
                  {kFloat, 32, 32},
                  true,
                  true}),
    [](const auto& p) { return std::string(p.param.name); });

// More valid bits than each sample has: which of the header's numbers is wrong is a guess.
TEST(SampleFormats, MoreValidBitsThanTheContainerAreRefused) {
    for (const auto& [bits, valid] : {std::pair{16, 17}, std::pair{24, 25}, std::pair{32, 48}}) {
        SCOPED_TRACE(valid);
        const Bytes record = WithValidBits(
            ExtensibleFormat(1, 48000, static_cast<std::uint16_t>(bits), KSDATAFORMAT_SUBTYPE_PCM),
            static_cast<std::uint16_t>(valid));
        Opened in(WaveBuilder().Fmt(record).Data(kData).Build());
        EXPECT_EQ(in.hr, E_FAIL);
        EXPECT_EQ(in.f.LastError(), "More valid bits than each sample holds");
    }
}

// ---------------------------------------------------------------------------------------
// RF64 and BW64: the sizes stand in `ds64`, the 32-bit words say 0xFFFFFFFF.

constexpr std::uint32_t kMinus1 = 0xFFFFFFFF;

Bytes Rf64(const std::string& outer, std::uint64_t dataSize, const Bytes& data,
           std::uint32_t dataWord = kMinus1) {
    return WaveBuilder()
        .Outer(outer)
        .RiffSize(kMinus1)
        .Ds64(4 + 36 + 24 + 8 + dataSize, dataSize, dataSize / 2)
        .Fmt(PcmFormat(1, 48000, 16))
        .Chunk("data", data, dataWord)
        .Build();
}

TEST(Rf64Read, SizesComeFromDs64) {
    struct Case {
        const char* name;
        Bytes file;
        wave::Container container;
        std::uint64_t size;
        Bytes delivered;
    };
    const Bytes cut(kData.begin(), kData.begin() + 100);
    for (const Case& c : {
             Case{"RF64", Rf64("RF64", kData.size(), kData), wave::Container::Rf64, kData.size(),
                  kData},
             Case{"BW64", Rf64("BW64", kData.size(), kData), wave::Container::Bw64, kData.size(),
                  kData},
             // The 32-bit word is the size when it is not the placeholder.
             Case{"DataWordHoldsTheSize", Rf64("RF64", 999999, kData, 100), wave::Container::Rf64,
                  100, cut},
             // ds64 promises more than the file holds: a recording cut short.
             Case{"CutShort", Rf64("RF64", 5000, kData), wave::Container::Rf64, 5000, kData},
         }) {
        SCOPED_TRACE(c.name);
        Opened in(c.file);
        DrelWaveFile& f = in.f;
        ASSERT_EQ(in.hr, S_OK) << f.LastError();
        EXPECT_EQ(f.Container(), c.container);
        EXPECT_EQ(f.DataSize(), c.size);
        EXPECT_EQ(f.DataHeld(), c.delivered.size());
        EXPECT_FALSE(f.DataSizeGuessed());
        EXPECT_EQ(f.Samples(), wave::kInt16);
        EXPECT_EQ(Drain(f), c.delivered);
    }
}

// A data size past 4 GiB, on a sparse file that really is that long.
TEST(Rf64Read, DataPast4GiB) {
    constexpr std::uint64_t kSize = 5ull << 30 | 6;
    TempDir dir;
    const auto name = dir / "long.wav";
    const Bytes header = Rf64("RF64", kSize, kData);
    WriteFile(name, header);
    const std::uint64_t start = header.size() - kData.size();
    ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(start + kSize)), 0);
    DrelWaveFile f;
    ASSERT_EQ(f.Open(name.c_str(), nullptr, kRead), S_OK) << f.LastError();
    EXPECT_EQ(f.DataSize(), kSize);
    EXPECT_EQ(f.DataHeld(), kSize);
    Bytes first(kData.size());
    std::uint32_t got = 0;
    ASSERT_EQ(f.Read(first.data(), static_cast<std::uint32_t>(first.size()), &got), S_OK);
    EXPECT_EQ(got, kData.size());
    EXPECT_EQ(first, kData);
}

// ---------------------------------------------------------------------------------------
// Sizes never written: unfinished recordings and pipe writers.

TEST(UnknownDataSize, IsTakenToTheEndOfTheFile) {
    struct Case {
        const char* name;
        Bytes file;
        std::uint64_t size;
        bool guessed;
    };
    const Bytes pcm = PcmFormat(1, 48000, 16);
    for (const Case& c : {
             Case{"Minus1", WaveBuilder().Fmt(pcm).Chunk("data", kData, kMinus1).Build(),
                  kData.size(), true},
             // A RIFF size never written either, as a pipe writer leaves both.
             Case{"Minus1Twice",
                  WaveBuilder().RiffSize(kMinus1).Fmt(pcm).Chunk("data", kData, kMinus1).Build(),
                  kData.size(), true},
             Case{"ZeroWithSamplesAfterIt", WaveBuilder().Fmt(pcm).Chunk("data", kData, 0).Build(),
                  kData.size(), true},
             Case{"ZeroAndNothingAfterIt", WaveBuilder().Fmt(pcm).Data(Bytes{}).Build(), 0, false},
             Case{"Rf64Ds64SaysZero", Rf64("RF64", 0, kData), kData.size(), true},
             Case{"Rf64Ds64SaysMinus1", Rf64("RF64", UINT64_MAX, kData), kData.size(), true},
         }) {
        SCOPED_TRACE(c.name);
        Opened in(c.file);
        DrelWaveFile& f = in.f;
        ASSERT_EQ(in.hr, S_OK) << f.LastError();
        EXPECT_EQ(f.DataSize(), c.size);
        EXPECT_EQ(f.DataHeld(), c.size);
        EXPECT_EQ(f.DataSizeGuessed(), c.guessed);
        EXPECT_EQ(Drain(f).size(), c.size);
    }
}

// ---------------------------------------------------------------------------------------
// Refusals of containers that are not what they say.

TEST(Rf64Read, RefusesWithItsMessage) {
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    const Bytes pcm = PcmFormat(1, 48000, 16);
    for (const Case& c : {
             Case{"NoDs64",
                  WaveBuilder().Outer("RF64").RiffSize(kMinus1).Fmt(pcm).Data(kData).Build(),
                  kNoDs64},
             Case{"Ds64OfEightBytes",
                  WaveBuilder()
                      .Outer("BW64")
                      .Chunk("ds64", Bytes(8, 0))
                      .Fmt(pcm)
                      .Chunk("data", kData, kMinus1)
                      .Build(),
                  kDs64Small},
             Case{"NotWave", WaveBuilder().Outer("RF64").FormType("AVI ").Build(), kNotWave},
             // The file ends before its form type.
             Case{"CutAfterTheSize", {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF}, kEnterRiff},
             Case{"OtherOuterChunk", WaveBuilder().Outer("RF32").Fmt(pcm).Data(kData).Build(),
                  kNotWave},
         }) {
        SCOPED_TRACE(c.name);
        Opened in(c.file);
        EXPECT_EQ(in.hr, E_FAIL);
        EXPECT_EQ(in.f.LastError(), c.message);
        EXPECT_FALSE(in.f.IsOpen());
    }
}

// Searching for the data chunk gives up after 65536 chunks: a file full of zeros reads as
// hundreds of millions of empty ones, and no writer puts that many side by side.
TEST(ChunkSearch, GivesUpInAFileOfEmptyChunks) {
    // Before the data chunk: fmt, then the empty chunks.
    for (const auto& [empty, found] : {std::pair{65535, true}, std::pair{65537, false}}) {
        SCOPED_TRACE(empty);
        Bytes file = WaveBuilder().RiffSize(kMinus1).Fmt(PcmFormat(1, 48000, 16)).Build();
        file.resize(file.size() + 8 * static_cast<std::size_t>(empty), 0);
        const Bytes data = WaveBuilder().Data(kData).Build();
        file.insert(file.end(), data.begin() + 12, data.end());
        Opened in(file);
        EXPECT_EQ(in.hr, found ? S_OK : E_FAIL);
        EXPECT_EQ(in.f.LastError(), found ? "" : kNoData);
    }
}

}  // namespace

// A file's frames are the whole ones its data holds: a whole number of bytes for each
// sample of each channel, whatever the block align claims, and no more than a recording
// cut short holds; bytes past the last whole frame count for none.
TEST(Frames, AreTheWholeFramesTheDataHolds) {
    struct Case {
        const char* name;
        Bytes record;
        std::uint16_t blockAlign;  // as the header claims it
        std::size_t held;
        std::optional<std::uint32_t> declared;
        std::uint64_t frames;
    };
    const Case cases[] = {
        {"StereoSixteenBits", PcmFormat(2, 48000, 16), 4, 4 * 5 + 3, std::nullopt, 5},
        {"BlockAlignLies", PcmFormat(2, 48000, 16), 3, 4 * 5, std::nullopt, 5},
        {"TwelveBitsTakeTwoBytes", PcmFormat(1, 48000, 12), 2, 2 * 7 + 1, std::nullopt, 7},
        {"FourChannels24Bits", PcmFormat(4, 48000, 24), 12, 12 * 3, std::nullopt, 3},
        {"CutShort", PcmFormat(1, 48000, 16), 2, 2 * 9, 2 * 1000, 9},
        {"NoData", PcmFormat(2, 48000, 16), 4, 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Bytes record = c.record;
        record[12] = static_cast<std::uint8_t>(c.blockAlign);
        WaveBuilder()
            .Fmt(record)
            .Chunk("data", Bytes(c.held, 0x11), c.declared, false)
            .WriteTo(dir / "in.wav");
        DrelWaveFile in;
        ASSERT_EQ(in.Open((dir / "in.wav").c_str(), nullptr, DrelWaveFile::kModeRead), S_OK);
        EXPECT_EQ(in.Frames(), c.frames);
    }
}

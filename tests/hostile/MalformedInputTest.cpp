// Broken, cut-short and strange inputs, through the wave file and through the conversion:
// each is refused with the wave file's own message (or read as far as it is sound), and a
// refused input leaves no output and nothing changed in its directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Conversion.h"
#include "bformat/Engine.h"
#include "support/DirSnapshot.h"
#include "support/ExpectedTexts.h"
#include "support/Refusals.h"
#include "support/WaveBuilder.h"
#include "wave/ChunkIds.h"

namespace {

using namespace hostile;

constexpr std::uint32_t kMinus1 = 0xFFFFFFFF;

struct Malformed {
    const char* what;
    Bytes bytes;
    const char* message;
};

void PrintTo(const Malformed& m, std::ostream* os) { *os << m.what; }

std::vector<Malformed> MalformedFiles() {
    const Bytes samples = SampleBytes(kSignal);
    Bytes adpcm = PcmFormat(1, 48000, 4);
    adpcm[0] = 2;  // WAVE_FORMAT_ADPCM

    std::vector<Malformed> files = {
        {"data only inside a LIST",
         WaveBuilder()
             .Fmt(Pcm())
             .Chunk("LIST",
                    [&] {
                        Bytes list = {'I', 'N', 'F', 'O', 'd', 'a', 't', 'a'};
                        Put32(list, static_cast<std::uint32_t>(samples.size()));
                        list.insert(list.end(), samples.begin(), samples.end());
                        return list;
                    }())
             .Build(),
         kNoData},
        // RIFF sizes that stop short of the chunks they contain.
        {"RIFF size 0", WaveBuilder().RiffSize(0).Fmt(Pcm()).Data(samples).Build(), kNoFmt},
        {"RIFF size covers the form type only",
         WaveBuilder().RiffSize(4).Fmt(Pcm()).Data(samples).Build(), kNoFmt},
        {"RIFF size ends inside fmt header",
         WaveBuilder().RiffSize(4 + 6).Fmt(Pcm()).Data(samples).Build(), kNoFmt},
        {"RIFF size ends before data",
         WaveBuilder().RiffSize(4 + 24).Fmt(Pcm()).Data(samples).Build(), kNoData},
        // Sizes that throw the chunk search off before it reaches fmt.
        {"junk size 0xFFFFFFFF before fmt",
         WaveBuilder().Chunk("junk", {1, 2, 3, 4}, 0xFFFFFFFF).Fmt(Pcm()).Data(samples).Build(),
         kNoFmt},
        {"junk size past the end of the file before fmt",
         WaveBuilder().Chunk("junk", {1, 2, 3, 4}, 100000).Fmt(Pcm()).Data(samples).Build(),
         kNoFmt},
        {"odd junk size with its pad byte missing",
         WaveBuilder()
             .Chunk("junk", {1, 2, 3}, std::nullopt, false)
             .Fmt(Pcm())
             .Data(samples)
             .Build(),
         kNoFmt},
        // fmt sizes that do not describe the record.
        {"fmt size 0", WaveBuilder().Chunk("fmt ", {}).Data(samples).Build(), kNotPcm},
        {"fmt size 0xFFFFFFFF",
         WaveBuilder().Chunk("fmt ", Pcm(), 0xFFFFFFFF).Data(samples).Build(), kNoData},
        {"fmt size past the end of the file",
         WaveBuilder().Chunk("fmt ", Pcm(), 100000).Data(samples).Build(), kNoData},
        {"two fmt chunks, the first ADPCM",
         WaveBuilder().Fmt(adpcm).Fmt(Pcm()).Data(samples).Build(), kNotPcm},
        {"extensible cbSize 22 in an 18-byte chunk, data after it",
         [&] {
             Bytes r = ExtensibleFormat(1, 48000, 16, KSDATAFORMAT_SUBTYPE_PCM);
             r.resize(18);  // the chunk ends where the extra part should begin
             return WaveBuilder().Fmt(r).Data(samples).Build();
         }(),
         kExtNotPcm},
    };
    // The 64-bit containers: sizes in a ds64 chunk that must be found, and whole.
    const auto rf64 = [&](const char* outer) {
        return WaveBuilder().Outer(outer).RiffSize(kMinus1);
    };
    const Bytes sizes = [] {
        Bytes b;
        Put64(b, 1000);
        Put64(b, 200);
        return b;
    }();
    files.push_back({"BW64 without ds64", rf64("BW64").Fmt(Pcm()).Data(samples).Build(), kNoDs64});
    files.push_back({"RF64 with ds64 only inside a LIST",
                     rf64("RF64")
                         .Chunk("LIST",
                                [&] {
                                    Bytes list = {'I', 'N', 'F', 'O', 'd', 's', '6', '4'};
                                    Put32(list, static_cast<std::uint32_t>(sizes.size()));
                                    list.insert(list.end(), sizes.begin(), sizes.end());
                                    return list;
                                }())
                         .Fmt(Pcm())
                         .Chunk("data", samples, kMinus1)
                         .Build(),
                     kNoDs64});
    files.push_back({"RF64 ds64 of 15 bytes",
                     rf64("RF64")
                         .Chunk("ds64", Bytes(sizes.begin(), sizes.begin() + 15))
                         .Fmt(Pcm())
                         .Chunk("data", samples, kMinus1)
                         .Build(),
                     kDs64Small});
    files.push_back(
        {"RF64 ds64 claiming 16 bytes the file ends in",
         rf64("RF64").Chunk("ds64", Bytes(sizes.begin(), sizes.begin() + 9), 16).Build(),
         kDs64Small});
    // A size the search for fmt cannot step over.
    files.push_back({"RF64 ds64 size 0xFFFFFFFF before fmt",
                     rf64("RF64")
                         .Chunk("ds64", sizes, kMinus1)
                         .Fmt(Pcm())
                         .Chunk("data", samples, kMinus1)
                         .Build(),
                     kNoFmt});
    for (const Refusal& r : Refusals()) files.push_back({r.name, r.bytes, r.message});
    return files;
}

class MalformedInput : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedInput, WaveFileRefusesItWithItsMessage) {
    TempDir dir;
    const auto path = (dir / "in.wav").string();
    WriteFile(path, GetParam().bytes);
    DrelWaveFile wave;
    const HRESULT hr = wave.Open(path.c_str(), nullptr, DrelWaveFile::kModeRead);
    EXPECT_TRUE(Failed(hr));
    EXPECT_EQ(wave.LastError(), GetParam().message);
    // Whatever state the refusal left, reading yields nothing and closing is clean.
    std::array<std::uint8_t, 64> buffer{};
    std::uint32_t got = 0;
    wave.Read(buffer.data(), sizeof buffer, &got);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(wave.Close(), S_OK);
    EXPECT_FALSE(wave.IsOpen());
}

TEST_P(MalformedInput, ConversionSaysSoAndWritesNothing) {
    for (const Slot slot : {Slot::W, Slot::Z}) {
        SCOPED_TRACE(bformat::Letter(slot));
        TempDir inputs;
        const auto path = (inputs / "in.wav").string();
        WriteFile(path, GetParam().bytes);
        ExpectRefused(slot, path, GetParam().message);
        EXPECT_EQ(ReadFile(path), GetParam().bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, MalformedInput, ::testing::ValuesIn(MalformedFiles()),
                         CaseName<Malformed>);

// A valid file cut at every one of its first 100 bytes. The layout: RIFF header 0-11,
// fmt header 12-19, fmt record 20-35, data header 36-43, samples from 44.
const char* ExpectedForPrefix(std::size_t n) {
    if (n < 12) return kEnterRiff;
    if (n < 20) return kNoFmt;
    if (n < 36) return kFmtSmall;
    if (n < 44) return kNoData;
    return nullptr;
}

TEST(CutShort, EveryPrefixOfTheFirstHundredBytes) {
    const Bytes whole = MonoWave(kSignal);
    ASSERT_GT(whole.size(), 100u);
    ASSERT_EQ(Get32(whole, 36), wave::kDataId);
    for (std::size_t n = 0; n < 100; ++n) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        TempDir inputs;
        const auto path = (inputs / "in.wav").string();
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        WriteFile(path, cut);

        DrelWaveFile wave;
        const HRESULT hr = wave.Open(path.c_str(), nullptr, DrelWaveFile::kModeRead);
        if (const char* message = ExpectedForPrefix(n)) {
            EXPECT_TRUE(Failed(hr));
            EXPECT_EQ(wave.LastError(), message);
            wave.Close();
            ExpectRefused(Slot::X, path, message);
        } else {
            // The header is whole; the data chunk declares more than is left of it.
            ASSERT_EQ(hr, S_OK);
            EXPECT_EQ(wave.DataSize(), kSamples * 2);
            std::vector<std::uint8_t> buffer(kSamples * 2 + 2, 0xAA);
            std::uint32_t got = 0;
            ASSERT_EQ(wave.Read(buffer.data(), kSamples * 2, &got), S_OK);
            EXPECT_EQ(got, n - 44);
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, whole.begin() + 44));
            wave.Close();

            Conversion c(Slot::X, path);
            ASSERT_EQ(c.Run(), bformat::Outcome::Done);
            const std::uint64_t missing = kSamples - (n - 44) / 2;
            EXPECT_EQ(c.events.said,
                      std::vector<std::string>{"short X " + std::to_string(missing)});
        }
        EXPECT_EQ(ReadFile(path), cut);
    }
}

// An RF64 file cut at every byte of its header and a little way into its samples. The
// layout: RF64 header 0-11, ds64 header 12-19, its sizes 20-35 and the rest of it 36-47,
// fmt header 48-55, fmt record 56-71, data header 72-79, samples from 80.
const char* ExpectedForRf64Prefix(std::size_t n) {
    if (n < 12) return kEnterRiff;
    if (n < 20) return kNoDs64;
    if (n < 36) return kDs64Small;
    if (n < 56) return kNoFmt;
    if (n < 72) return kFmtSmall;
    if (n < 80) return kNoData;
    return nullptr;
}

TEST(CutShort, EveryPrefixOfAnRf64Header) {
    const Bytes samples = SampleBytes(kSignal);
    const Bytes whole = WaveBuilder()
                            .Outer("RF64")
                            .RiffSize(kMinus1)
                            .Ds64(4 + 36 + 24 + 8 + samples.size(), samples.size(), kSamples)
                            .Fmt(Pcm())
                            .Chunk("data", samples, kMinus1)
                            .Build();
    ASSERT_EQ(Get32(whole, 72), wave::kDataId);
    for (std::size_t n = 0; n < 120; ++n) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        TempDir inputs;
        const auto path = (inputs / "in.wav").string();
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        WriteFile(path, cut);
        if (const char* message = ExpectedForRf64Prefix(n)) {
            DrelWaveFile wave;
            EXPECT_TRUE(Failed(wave.Open(path.c_str(), nullptr, DrelWaveFile::kModeRead)));
            EXPECT_EQ(wave.LastError(), message);
            wave.Close();
            ExpectRefused(Slot::W, path, message);
        } else {
            // ds64 declares every sample: the recording was cut short, and W's length is
            // what it holds.
            Conversion c(Slot::W, path);
            const DirSnapshot before = Snapshot(inputs.path());
            ASSERT_EQ(c.Run(), bformat::Outcome::Done);
            const std::uint64_t held = (n - 80) / 2;
            const std::string missing = std::to_string(kSamples - held);
            std::vector<std::string> said;
            if (held < kSamples) {
                said.push_back("cut short W " + missing);
                for (const char* other : {"X", "Y", "Z"})
                    said.push_back(std::string("long ") + other + " " + missing);
            }
            EXPECT_EQ(c.events.said, said);
            EXPECT_EQ(Changes(before, Snapshot(inputs.path())), "");
        }
        EXPECT_EQ(ReadFile(path), cut);
    }
}

// RF64 files whose ds64 disagrees with the file and with the 32-bit sizes: the 32-bit
// data size counts where it is not 0xFFFFFFFF, else ds64's, read no further than the file
// holds; ds64's RIFF size and table describe nothing a reader of samples needs.
struct Disagreeing {
    const char* what;
    Slot slot;
    std::uint64_t riffSize;
    std::uint64_t dataSize;
    std::uint32_t dataWord;
    std::uint32_t tableLength;
    bformat::Outcome outcome;
    std::vector<std::string> said;
    // The samples of the file under test that reach the output.
    std::uint64_t frames;
};

void PrintTo(const Disagreeing& d, std::ostream* os) { *os << d.what; }

Bytes Rf64Of(const Disagreeing& d, const Bytes& samples) {
    Bytes ds64;
    Put64(ds64, d.riffSize);
    Put64(ds64, d.dataSize);
    Put64(ds64, d.dataSize / 2);
    Put32(ds64, d.tableLength);
    return WaveBuilder()
        .Outer("RF64")
        .RiffSize(kMinus1)
        .Chunk("ds64", ds64)
        .Fmt(Pcm())
        .Chunk("data", samples, d.dataWord)
        .Build();
}

class Ds64Disagrees : public ::testing::TestWithParam<Disagreeing> {};

TEST_P(Ds64Disagrees, IsReadAsFarAsItIsSound) {
    const Disagreeing& d = GetParam();
    TempDir inputs;
    const auto path = (inputs / "in.wav").string();
    const Bytes samples = SampleBytes(kSignal);
    const Bytes file = Rf64Of(d, samples);
    WriteFile(path, file);
    Conversion c(d.slot, path);
    const DirSnapshot before = Snapshot(c.dir.path());
    EXPECT_EQ(c.Run(), d.outcome);
    EXPECT_EQ(c.events.said, d.said);
    EXPECT_EQ(ReadFile(path), file);
    if (d.outcome != bformat::Outcome::Done) {
        EXPECT_EQ(Changes(before, Snapshot(c.dir.path())), "");
        return;
    }
    const Bytes out = ReadFile(c.job.outputName);
    const std::size_t frames = (out.size() - 80) / 8;
    const std::size_t channel = static_cast<std::size_t>(d.slot);
    ASSERT_EQ(frames, d.slot == Slot::W ? d.frames : kSamples);
    for (std::size_t k = 0; k < frames; ++k) {
        const auto got = static_cast<std::int16_t>(Get16(out, 80 + 8 * k + 2 * channel));
        ASSERT_EQ(got, k < d.frames ? kSignal[k] : 0) << k;
    }
}

constexpr std::uint64_t kFileRiffSize = 4 + 36 + 24 + 8 + 2 * kSamples;

std::string CutShortW(std::uint64_t declaredBytes) {
    return "cut short W " + std::to_string(declaredBytes / 2 - kSamples);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, Ds64Disagrees,
    ::testing::Values(Disagreeing{"data size past the end of the file",
                                  Slot::X,
                                  kFileRiffSize,
                                  std::uint64_t{1} << 40,
                                  kMinus1,
                                  0,
                                  bformat::Outcome::Done,
                                  {},
                                  kSamples},
                      // A recording cut short: the output ends where W's samples do.
                      Disagreeing{"W's data size past the end of the file",
                                  Slot::W,
                                  kFileRiffSize,
                                  std::uint64_t{1} << 40,
                                  kMinus1,
                                  0,
                                  bformat::Outcome::Done,
                                  {CutShortW(std::uint64_t{1} << 40)},
                                  kSamples},
                      Disagreeing{"data size past 2^63",
                                  Slot::X,
                                  kFileRiffSize,
                                  (std::uint64_t{1} << 63) + 2,
                                  kMinus1,
                                  0,
                                  bformat::Outcome::Done,
                                  {},
                                  kSamples},
                      Disagreeing{"W's data size past 2^63",
                                  Slot::W,
                                  kFileRiffSize,
                                  (std::uint64_t{1} << 63) + 2,
                                  kMinus1,
                                  0,
                                  bformat::Outcome::Done,
                                  {CutShortW((std::uint64_t{1} << 63) + 2)},
                                  kSamples},
                      Disagreeing{"W's data size 2^64 - 2",
                                  Slot::W,
                                  kFileRiffSize,
                                  ~std::uint64_t{1},
                                  kMinus1,
                                  0,
                                  bformat::Outcome::Done,
                                  {CutShortW(~std::uint64_t{1})},
                                  kSamples},
                      Disagreeing{"data size smaller than the samples",
                                  Slot::X,
                                  kFileRiffSize,
                                  60,
                                  kMinus1,
                                  0,
                                  bformat::Outcome::Done,
                                  {"short X 70"},
                                  30},
                      Disagreeing{"W's data size smaller than the samples",
                                  Slot::W,
                                  kFileRiffSize,
                                  60,
                                  kMinus1,
                                  0,
                                  bformat::Outcome::Done,
                                  {"long X 70", "long Y 70", "long Z 70"},
                                  30},
                      Disagreeing{"data size 0, taken to the end of the file",
                                  Slot::X,
                                  kFileRiffSize,
                                  0,
                                  kMinus1,
                                  0,
                                  bformat::Outcome::Done,
                                  {"unknown size X 100"},
                                  kSamples},
                      Disagreeing{"a 32-bit data size that ds64 contradicts",
                                  Slot::X,
                                  kFileRiffSize,
                                  60,
                                  2 * kSamples,
                                  0,
                                  bformat::Outcome::Done,
                                  {},
                                  kSamples},
                      Disagreeing{"RIFF size smaller than the chunks",
                                  Slot::X,
                                  12,
                                  2 * kSamples,
                                  kMinus1,
                                  0,
                                  bformat::Outcome::Done,
                                  {},
                                  kSamples},
                      Disagreeing{"RIFF size past the end of the file",
                                  Slot::W,
                                  std::uint64_t{1} << 62,
                                  2 * kSamples,
                                  kMinus1,
                                  0,
                                  bformat::Outcome::Done,
                                  {},
                                  kSamples},
                      Disagreeing{"table length that does not fit the chunk",
                                  Slot::X,
                                  kFileRiffSize,
                                  2 * kSamples,
                                  kMinus1,
                                  0xFFFFFFFF,
                                  bformat::Outcome::Done,
                                  {},
                                  kSamples}),
    CaseName<Disagreeing>);

// Files that are odd but sound: read in full, and converted sample for sample.
struct Odd {
    const char* what;
    Bytes bytes;
    std::vector<std::int16_t> samples;
};

void PrintTo(const Odd& o, std::ostream* os) { *os << o.what; }

std::vector<Odd> OddButSoundFiles() {
    const Bytes samples = SampleBytes(kSignal);
    Bytes pcm18 = Pcm();
    pcm18.resize(18, 0);  // a PCM record with a cbSize of 0, as many editors write it
    Bytes rate44k = PcmFormat(1, 44100, 16);
    Bytes longExtra = ExtensibleFormat(1, 48000, 16, KSDATAFORMAT_SUBTYPE_PCM, 0, 65535);
    // A 40-byte extensible record whose cbSize claims the whole 16-bit range: every field
    // the samples are described by is there all the same.
    Bytes claimsAll = ExtensibleFormat(1, 48000, 16, KSDATAFORMAT_SUBTYPE_PCM);
    claimsAll[16] = 0xFF;
    claimsAll[17] = 0xFF;
    return {
        {"junk chunk of size 0 first",
         WaveBuilder().Chunk("junk", {}).Fmt(Pcm()).Data(samples).Build(), kSignal},
        {"odd junk chunk with its pad byte",
         WaveBuilder().Chunk("junk", {1, 2, 3}).Fmt(Pcm()).Data(samples).Build(), kSignal},
        {"fmt after data", WaveBuilder().Data(samples).Fmt(Pcm()).Build(), kSignal},
        {"fmt of 18 bytes", WaveBuilder().Fmt(pcm18).Data(samples).Build(), kSignal},
        {"two fmt chunks, the first wins",
         WaveBuilder().Fmt(Pcm()).Fmt(rate44k).Data(samples).Build(), kSignal},
        {"extensible cbSize 22",
         WaveBuilder()
             .Fmt(ExtensibleFormat(1, 48000, 16, KSDATAFORMAT_SUBTYPE_PCM))
             .Data(samples)
             .Build(),
         kSignal},
        {"extensible cbSize 65535 with every extra byte present",
         WaveBuilder().Fmt(longExtra).Data(samples).Build(), kSignal},
        {"extensible cbSize 65535 in a 40-byte chunk",
         WaveBuilder().Fmt(claimsAll).Data(samples).Build(), kSignal},
        {"RIFF size 0xFFFFFFFF",
         WaveBuilder().RiffSize(0xFFFFFFFF).Fmt(Pcm()).Data(samples).Build(), kSignal},
        {"LIST chunk between fmt and data",
         WaveBuilder().Fmt(Pcm()).Chunk("LIST", {'I', 'N', 'F', 'O'}).Data(samples).Build(),
         kSignal},
    };
}

class OddInput : public ::testing::TestWithParam<Odd> {};

TEST_P(OddInput, IsReadAndConverted) {
    TempDir inputs;
    const auto path = (inputs / "in.wav").string();
    WriteFile(path, GetParam().bytes);
    Conversion c(Slot::Y, path);
    ASSERT_EQ(c.Run(), bformat::Outcome::Done);
    EXPECT_TRUE(c.events.said.empty());
    const Bytes out = ReadFile(c.job.outputName);
    const auto& expected = GetParam().samples;
    ASSERT_EQ(out.size(), 80 + 8 * expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(static_cast<std::int16_t>(Get16(out, 80 + 8 * k + 4)), expected[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(Hostile, OddInput, ::testing::ValuesIn(OddButSoundFiles()), CaseName<Odd>);

// A data chunk that declares more than the file holds, up to the largest size a RIFF
// file can state: reading delivers what is there, then nothing, and never fails.
// (0xFFFFFFFF, which stands for a size never written, is taken to the end of the file.)
TEST(CutShort, DataSizeBeyondTheFile) {
    for (const std::uint32_t declared : {202u, 100000u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(declared);
        TempDir dir;
        const auto path = (dir / "in.wav").string();
        const Bytes samples = SampleBytes(kSignal);
        WaveBuilder().Fmt(Pcm()).Chunk("data", samples, declared).WriteTo(path);
        DrelWaveFile wave;
        ASSERT_EQ(wave.Open(path.c_str(), nullptr, DrelWaveFile::kModeRead), S_OK);
        EXPECT_EQ(wave.DataSize(), declared);
        EXPECT_EQ(wave.DataHeld(), std::min<std::size_t>(declared, samples.size()));
        std::vector<std::uint8_t> buffer(bformat::kBlockBytes);
        std::uint32_t got = 0;
        ASSERT_EQ(wave.Read(buffer.data(), bformat::kBlockBytes, &got), S_OK);
        EXPECT_EQ(got, samples.size());
        ASSERT_EQ(wave.Read(buffer.data(), bformat::kBlockBytes, &got), S_OK);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(wave.Close(), S_OK);
    }
}

// Opens `path` for reading on another thread and answers with the refusal's message, so
// that an input which blocks fails the test instead of hanging it.
std::future<std::string> OpenAway(const std::string& path) {
    std::promise<std::string> answer;
    std::future<std::string> result = answer.get_future();
    // Detached: a reader stuck in the kernel must not hold the test up when it fails.
    std::thread([path, answer = std::move(answer)]() mutable {
        DrelWaveFile wave;
        const HRESULT hr = wave.Open(path.c_str(), nullptr, DrelWaveFile::kModeRead);
        wave.Close();
        answer.set_value(Failed(hr) ? wave.LastError() : std::string("accepted"));
    }).detach();
    return result;
}

// Names that are not regular files.
struct Special {
    const char* what;
    std::string path;  // relative names are made inside the test's directory
    const char* message;
};

void PrintTo(const Special& s, std::ostream* os) { *os << s.what; }

class SpecialInput : public ::testing::TestWithParam<Special> {};

TEST_P(SpecialInput, IsRefusedAtOnce) {
    TempDir dir;
    std::string path = GetParam().path;
    if (path.front() != '/') path = (dir / path).string();
    if (GetParam().path == "folder") {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    auto refusal = OpenAway(path);
    ASSERT_EQ(refusal.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(refusal.get(), GetParam().message);
    ExpectRefused(Slot::Y, path, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Hostile, SpecialInput,
                         ::testing::Values(Special{"a name that does not exist", "missing.wav",
                                                   kEnterRiff},
                                           Special{"a directory", "folder", kEnterRiff},
                                           Special{"/dev/null", "/dev/null", kEnterRiff},
                                           Special{"/dev/zero", "/dev/zero", kNotWave},
                                           Special{"/dev/urandom", "/dev/urandom", kNotWave}),
                         CaseName<Special>);

// A FIFO reads only once a writer comes, and its bytes cannot be searched: it must be
// refused, whether a writer is there or not, and never waited on.
TEST(Fifo, IsRefusedWithOrWithoutAWriter) {
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "with a writer" : "without a writer");
        TempDir dir;
        const auto path = (dir / "in.wav").string();
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        // Opened read-write, the FIFO has a writer that never writes nor closes.
        const int held = writer ? open(path.c_str(), O_RDWR | O_NONBLOCK) : -1;
        if (writer) {
            ASSERT_GE(held, 0);
        }
        auto refusal = OpenAway(path);
        const bool ready = refusal.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!ready) {
            // Unblock the reader so the test can end and say what went wrong.
            const int unblock = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (unblock >= 0) close(unblock);
        }
        ASSERT_TRUE(ready) << "opening a FIFO waited";
        EXPECT_EQ(refusal.get(), kEnterRiff);
        ExpectRefused(Slot::W, path, kEnterRiff);
        if (held >= 0) close(held);
    }
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/ByName.h"
#include "support/DirSnapshot.h"
#include "support/ExpectedTexts.h"
#include "support/Process.h"
#include "support/Refusals.h"
#include "support/WaveBuilder.h"
#include "wave/DrelWaveFile.h"

using namespace testwave;
namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kRead = DrelWaveFile::kModeRead;
constexpr std::int32_t kWrite = DrelWaveFile::kModeWrite;

// The 16-bit four-channel record of an output.
WAVEFORMATEXTENSIBLE Built(std::uint32_t rate, wave::Marking marking) {
    return wave::OutputFormat(rate, 4, wave::kInt16, marking);
}

WAVEFORMATEXTENSIBLE PcmRecord() {
    WAVEFORMATEXTENSIBLE r = Built(48000, wave::Marking::Quad);
    r.Format.wFormatTag = WAVE_FORMAT_PCM;
    return r;
}

// Tag 3 with one extra byte: written as 19 bytes and a pad byte.
WAVEFORMATEXTENSIBLE OddExtraRecord() {
    WAVEFORMATEXTENSIBLE r = Built(48000, wave::Marking::Quad);
    r.Format.wFormatTag = 3;
    r.Format.cbSize = 1;
    return r;
}

// The finished file as it must be, put together independently of the writer.
Bytes Expected(const Bytes& fmtPayload, const Bytes& data) {
    return WaveBuilder().Fmt(fmtPayload).Chunk("fact", {0, 0, 0, 0}).Data(data).Build();
}

// Writes `data` in `piece`-sized calls (all at once for 0) and closes.
void WriteWave(const std::string& name, const WAVEFORMATEXTENSIBLE& record, const Bytes& data,
               std::size_t piece = 0) {
    DrelWaveFile f;
    ASSERT_EQ(f.Open(name.c_str(), &record, kWrite), S_OK) << f.LastError();
    if (piece == 0) piece = std::max<std::size_t>(data.size(), 1);
    for (std::size_t at = 0; at < data.size(); at += piece) {
        const auto n = static_cast<std::uint32_t>(std::min(piece, data.size() - at));
        std::uint32_t written = 0;
        ASSERT_EQ(f.Write(n, data.data() + at, &written), S_OK) << f.LastError();
        ASSERT_EQ(written, n);
    }
    ASSERT_EQ(f.Close(), S_OK) << f.LastError();
    EXPECT_FALSE(f.IsOpen());
}

// Everything the file's data chunk delivers, in blocks of `block`.
Bytes ReadAll(DrelWaveFile& f, std::uint32_t block = 8192) {
    Bytes all;
    Bytes buf(block);
    for (;;) {
        std::uint32_t got = 0;
        EXPECT_EQ(f.Read(buf.data(), block, &got), S_OK);
        if (got == 0) return all;
        all.insert(all.end(), buf.begin(), buf.begin() + got);
    }
}

mode_t PermissionsOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// The size of the chunk I/O's write buffer, where writes first reach the disk.
std::size_t WriteBufferSize() {
    TempDir dir;
    HMMIO h =
        mmioOpenA((dir / "probe").c_str(), nullptr, MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_CREATE);
    MMIOINFO info{};
    mmioGetInfo(h, &info, 0);
    mmioClose(h, MMIO_ABANDON);
    return static_cast<std::size_t>(info.cchBuffer);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The bytes of a finished file.

struct Layout {
    const char* name;
    WAVEFORMATEXTENSIBLE record;
    Bytes fmtPayload;
    std::size_t dataBytes;
    std::size_t piece;
    std::size_t fileSize;
};

class DrelWaveFileLayout : public testing::TestWithParam<Layout> {};

TEST_P(DrelWaveFileLayout, IsExactToTheByte) {
    const Layout& l = GetParam();
    TempDir dir;
    const auto name = (dir / "out.wav").string();
    const Bytes data = SampleBytes(Signal(l.dataBytes / 2 + 1, 7));
    const Bytes samples(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(l.dataBytes));
    WriteWave(name, l.record, samples, l.piece);

    const Bytes file = ReadFile(name);
    ASSERT_EQ(file.size(), l.fileSize);
    EXPECT_EQ(Get32(file, 4), l.fileSize - 8) << "RIFF size";
    EXPECT_EQ(Get32(file, l.fileSize - l.dataBytes - l.dataBytes % 2 - 4), l.dataBytes);
    EXPECT_EQ(file, Expected(l.fmtPayload, samples));
}

const Bytes kBFormat48k = ExtensibleFormat(4, 48000, 16, SUBTYPE_AMBISONIC_B_FORMAT_PCM, 0);
const Bytes kQuad44k = ExtensibleFormat(4, 44100, 16, KSDATAFORMAT_SUBTYPE_PCM, 0x33);
const Bytes kOddExtra = [] {
    Bytes b = PcmFormat(4, 48000, 16);
    b[0] = 3;
    Put16(b, 1);
    b.push_back(16);  // the low byte of wValidBitsPerSample
    return b;
}();

INSTANTIATE_TEST_SUITE_P(
    Files, DrelWaveFileLayout,
    testing::Values(
        // Header only: RIFF size 72, data size 0, fact value 0.
        Layout{"NoSamples", Built(48000, wave::Marking::BFormat), kBFormat48k, 0, 0, 80},
        Layout{"OneWriteOf32768", Built(48000, wave::Marking::BFormat), kBFormat48k, 32768, 0,
               32848},
        Layout{"OneByteIsPadded", Built(48000, wave::Marking::BFormat), kBFormat48k, 1, 0, 82},
        // The 16-byte record: fact at 36, data header at 48, samples from 56.
        Layout{"PcmRecord", PcmRecord(), PcmFormat(4, 48000, 16), 8, 0, 64},
        Layout{"OddExtraBytesArePadded", OddExtraRecord(), kOddExtra, 4, 0, 64},
        // Many buffers' worth, in the blocks the conversion writes, ending on an odd byte:
        // the data size word is patched long after its buffer was written out.
        Layout{"ManyBuffersInBlocks", Built(44100, wave::Marking::Quad), kQuad44k,
               3 * 1024 * 1024 + 1, 32768, 80 + 3 * 1024 * 1024 + 2}),
    ByName());

TEST(DrelWaveFileLayout, HeaderOfTheBFormatFile) {
    TempDir dir;
    const auto name = (dir / "out.amb").string();
    WriteWave(name, Built(48000, wave::Marking::BFormat), {});
    const Bytes expected = {'R',  'I',  'F',  'F',  72,   0,    0,    0,    'W',  'A',  'V',  'E',
                            'f',  'm',  't',  ' ',  40,   0,    0,    0,    0xFE, 0xFF, 4,    0,
                            0x80, 0xBB, 0,    0,    0,    0xDC, 0x05, 0,    8,    0,    16,   0,
                            22,   0,    16,   0,    0,    0,    0,    0,    0x01, 0x00, 0x00, 0x00,
                            0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00,
                            'f',  'a',  'c',  't',  4,    0,    0,    0,    0,    0,    0,    0,
                            'd',  'a',  't',  'a',  0,    0,    0,    0};
    EXPECT_EQ(ReadFile(name), expected);
}

// ---------------------------------------------------------------------------------------
// What stands at the output's name before, and what stands there after.

TEST(DrelWaveFileReplace, ReplacesAnExistingFileAndKeepsItsPermissions) {
    TempDir dir;
    const auto name = dir / "out.wav";
    WriteFile(name, Bytes(100000, 0x55));  // longer than what replaces it
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    const Bytes data = SampleBytes(Signal(1000, 1));
    WriteWave(name.string(), Built(48000, wave::Marking::BFormat), data);
    EXPECT_EQ(ReadFile(name), Expected(kBFormat48k, data));
    EXPECT_EQ(PermissionsOf(name), 0640u);
    EXPECT_EQ(Listing(dir.path()).size(), 1u);
}

TEST(DrelWaveFileReplace, NewFileHasThePermissionsTheUmaskAllows) {
    for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        TempDir dir;
        const mode_t previous = umask(mask);
        WriteWave((dir / "out.wav").string(), Built(48000, wave::Marking::BFormat), {1, 2});
        umask(previous);
        EXPECT_EQ(PermissionsOf(dir / "out.wav"), 0666u & ~mask) << std::oct << mask;
    }
}

TEST(DrelWaveFileReplace, ThroughASymbolicLinkTheFileItNamesIsReplaced) {
    TempDir dir;
    fs::create_directory(dir / "takes");
    WriteFile(dir / "takes" / "real.wav", {'o', 'l', 'd'});
    fs::create_symlink("takes/real.wav", dir / "out.wav");
    const Bytes data = SampleBytes(Signal(10, 2));
    WriteWave((dir / "out.wav").string(), Built(48000, wave::Marking::BFormat), data);
    EXPECT_TRUE(fs::is_symlink(dir / "out.wav"));
    EXPECT_EQ(ReadFile(dir / "takes" / "real.wav"), Expected(kBFormat48k, data));
    EXPECT_EQ(Listing(dir / "takes").size(), 1u);
}

// A name at the length limit leaves no room for a longer temporary name beside it.
TEST(DrelWaveFileReplace, ANameAsLongAsTheSystemAllows) {
    TempDir dir;
    const auto name = dir / (std::string(251, 'n') + ".wav");
    WriteFile(name, {'o', 'l', 'd'});
    WriteWave(name.string(), Built(48000, wave::Marking::BFormat), {1, 2});
    EXPECT_EQ(ReadFile(name), Expected(kBFormat48k, {1, 2}));
    EXPECT_EQ(Listing(dir.path()).size(), 1u);
}

TEST(DrelWaveFileReplace, NamesWithSpacesAndUtf8ReadAndWrite) {
    TempDir dir;
    for (const char* base :
         {"B format take 1.amb", "Aufnahme \xC3\xBC\xE2\x80\x93 \xE7\xA9\xBA.wav"}) {
        const auto name = (dir / base).string();
        const Bytes data = SampleBytes(Signal(500, 3));
        WriteWave(name, Built(48000, wave::Marking::BFormat), data);
        DrelWaveFile f;
        ASSERT_EQ(f.Open(name.c_str(), nullptr, kRead), S_OK) << f.LastError();
        EXPECT_TRUE(f.IsBFormat());
        EXPECT_EQ(ReadAll(f), data);
        EXPECT_EQ(f.Close(), S_OK);
    }
}

// Every way a write can end short of a finished file leaves the old file as it was and
// nothing else beside it.
struct Unfinished {
    const char* name;
    std::function<void(const std::string& name, const std::string& other)> write;
};

class DrelWaveFileUnfinished : public testing::TestWithParam<Unfinished> {};

TEST_P(DrelWaveFileUnfinished, LeavesTheOldFileUntouched) {
    TempDir dir;
    const auto name = (dir / "out.wav").string();
    const Bytes old = MonoWave(Signal(100, 9));
    WriteFile(name, old);
    GetParam().write(name, (dir / "other.wav").string());
    EXPECT_EQ(ReadFile(name), old);
    EXPECT_FALSE(fs::exists(dir / "other.wav"));
    EXPECT_EQ(Listing(dir.path()).size(), 1u);
}

void OpenAndWrite(DrelWaveFile& f, const std::string& name) {
    const auto record = Built(48000, wave::Marking::BFormat);
    ASSERT_EQ(f.Open(name.c_str(), &record, kWrite), S_OK);
    const Bytes data = SampleBytes(Signal(700000, 4));  // more than one buffer
    std::uint32_t written = 0;
    ASSERT_EQ(f.Write(static_cast<std::uint32_t>(data.size()), data.data(), &written), S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DrelWaveFileUnfinished,
    testing::Values(
        Unfinished{"Abandoned",
                   [](const std::string& name, const std::string&) {
                       DrelWaveFile f;
                       OpenAndWrite(f, name);
                       f.Abandon();
                       EXPECT_FALSE(f.IsOpen());
                   }},
        Unfinished{"DestroyedWhileOpen",
                   [](const std::string& name, const std::string&) {
                       DrelWaveFile f;
                       OpenAndWrite(f, name);
                   }},
        // Opening again abandons the write in progress; the second one is abandoned too.
        Unfinished{"ReopenedWhileOpen",
                   [](const std::string& name, const std::string& other) {
                       DrelWaveFile f;
                       OpenAndWrite(f, name);
                       OpenAndWrite(f, other);
                       f.Abandon();
                   }},
        Unfinished{"HeaderCannotBeWritten",
                   [](const std::string& name, const std::string&) {
                       // cbSize claims more bytes than the record holds.
                       auto record = Built(48000, wave::Marking::BFormat);
                       record.Format.cbSize = 23;
                       DrelWaveFile f;
                       EXPECT_EQ(f.Open(name.c_str(), &record, kWrite), E_FAIL);
                       EXPECT_EQ(f.LastError(), "Couldn't write WAVE_EX Format Chunk");
                       EXPECT_FALSE(f.IsOpen());
                   }}),
    ByName());

TEST(DrelWaveFileUnfinished, NoDescriptorOutlivesTheObject) {
    TempDir dir;
    WriteMonoWave(dir / "in.wav", Signal(10, 1));
    const auto record = Built(48000, wave::Marking::BFormat);
    const std::size_t before = OpenDescriptors();
    {
        DrelWaveFile f;
        ASSERT_EQ(f.Open((dir / "out.wav").c_str(), &record, kWrite), S_OK);
        ASSERT_EQ(f.Open((dir / "in.wav").c_str(), nullptr, kRead), S_OK);
        ASSERT_EQ(f.Open((dir / "in.wav").c_str(), nullptr, kRead), S_OK);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// ---------------------------------------------------------------------------------------
// Failures while writing. The disk "fills" at a chosen byte, so each step that reaches it
// fails with the system's reason; the old file survives every one.

struct DiskFull {
    const char* name;
    // The limit and the data size, from the write buffer's size.
    rlim_t (*limit)(std::size_t buffer);
    std::size_t (*dataBytes)(std::size_t buffer);
    bool writeFails;
    const char* message;
};

class DrelWaveFileDiskFull : public testing::TestWithParam<DiskFull> {};

TEST_P(DrelWaveFileDiskFull, FailsAtTheStepThatReachesTheLimit) {
    const DiskFull& c = GetParam();
    const std::size_t buffer = WriteBufferSize();
    TempDir dir;
    const auto name = (dir / "out.wav").string();
    const Bytes old = {'o', 'l', 'd'};
    WriteFile(name, old);
    const Bytes data = SampleBytes(Signal(c.dataBytes(buffer) / 2 + 1, 5));
    const auto n = static_cast<std::uint32_t>(c.dataBytes(buffer));
    const auto record = Built(48000, wave::Marking::BFormat);

    DrelWaveFile f;
    {
        FileSizeLimit limit(c.limit(buffer));
        ASSERT_EQ(f.Open(name.c_str(), &record, kWrite), S_OK);
        std::uint32_t written = 0;
        const HRESULT wrote = f.Write(n, data.data(), &written);
        if (c.writeFails) {
            EXPECT_EQ(wrote, E_FAIL);
            // What fitted in the first buffer behind the 80-byte header was stored.
            EXPECT_EQ(written, buffer - 80);
        } else {
            ASSERT_EQ(wrote, S_OK);
            EXPECT_EQ(f.Close(), E_FAIL);
        }
    }
    EXPECT_EQ(f.LastError(), c.message);
    EXPECT_EQ(f.SystemError(), EFBIG);
    f.Abandon();
    EXPECT_EQ(ReadFile(name), old);
    EXPECT_EQ(Listing(dir.path()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DrelWaveFileDiskFull,
    testing::Values(
        DiskFull{"BufferCannotBeWrittenOut", [](std::size_t) -> rlim_t { return 1000; },
                 [](std::size_t b) { return b + 100; }, true, "Couldn't advance IO buffer"},
        // The last samples do not fit, found when the data size is patched.
        DiskFull{"DataSizeCannotBeWritten", [](std::size_t b) -> rlim_t { return b + 100; },
                 [](std::size_t b) { return b + 1000; }, false,
                 "couldn't ascend out of 'data' chunk"},
        // Everything fits but the pad byte after an odd count.
        DiskFull{"PadByteCannotBeWritten", [](std::size_t b) -> rlim_t { return 80 + b + 1001; },
                 [](std::size_t b) { return b + 1001; }, false,
                 "couldn't ascend out of Riff chunk"},
        // A small file is held in the buffer until the very end.
        DiskFull{"FinishedFileCannotBeWritten", [](std::size_t) -> rlim_t { return 40; },
                 [](std::size_t) -> std::size_t { return 100; }, false,
                 "Couldn't put the finished file in place"}),
    ByName());

TEST(DrelWaveFileWrite, FinishedFileWithNowhereToGo) {
    TempDir dir;
    fs::create_directory(dir / "gone");
    const auto name = (dir / "gone" / "out.wav").string();
    const auto record = Built(48000, wave::Marking::BFormat);
    DrelWaveFile f;
    ASSERT_EQ(f.Open(name.c_str(), &record, kWrite), S_OK);
    fs::remove(dir / "gone");  // empty: the file being written has no name yet
    EXPECT_EQ(f.Close(), E_FAIL);
    EXPECT_EQ(f.LastError(), "Couldn't put the finished file in place");
    EXPECT_EQ(f.SystemError(), ENOENT);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(Listing(dir.path()).size(), 0u);
}

TEST(DrelWaveFileWrite, CallsWithoutAnOpenFile) {
    DrelWaveFile f;
    EXPECT_EQ(f.Mode(), 0);
    std::uint32_t count = 77;
    const char byte = 1;
    EXPECT_EQ(f.Write(1, &byte, &count), CO_E_NOTINITIALIZED);
    EXPECT_EQ(f.LastError(), "Lost mmio handle!");
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(f.Read(&count, 4, &count), CO_E_NOTINITIALIZED);
    EXPECT_EQ(f.LastError(), "Lost Wave File Handle");
    EXPECT_EQ(count, 77u);
    // Never opened, Close takes the writing path.
    EXPECT_EQ(f.Close(), CO_E_NOTINITIALIZED);
    EXPECT_EQ(f.LastError(), kLostHandle);
    EXPECT_EQ(f.Mode(), 0);
}

TEST(DrelWaveFileWrite, ArgumentsAndRepeatedCalls) {
    TempDir dir;
    const auto name = (dir / "out.wav").string();
    const auto record = Built(48000, wave::Marking::BFormat);
    DrelWaveFile f;
    ASSERT_EQ(f.Open(name.c_str(), &record, kWrite), S_OK);
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.Mode(), kWrite);

    std::uint32_t count = 77;
    const char byte = 1;
    EXPECT_EQ(f.Write(1, nullptr, &count), E_INVALIDARG);
    EXPECT_EQ(f.LastError(), "Pointer Error in Write!");
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(f.Write(1, &byte, nullptr), E_INVALIDARG);
    EXPECT_EQ(f.LastError(), "Pointer Error in Write!");
    EXPECT_EQ(f.Write(0, &byte, &count), S_OK);
    EXPECT_EQ(count, 0u);

    ASSERT_EQ(f.Close(), S_OK);
    EXPECT_EQ(f.Close(), CO_E_NOTINITIALIZED);
    EXPECT_EQ(f.LastError(), kLostHandle);
    EXPECT_EQ(f.Mode(), kWrite);
    EXPECT_EQ(ReadFile(name).size(), 80u);
}

TEST(DrelWaveFileWrite, FileThatCannotBeCreatedLeavesTheLastErrorAsItWas) {
    TempDir dir;
    const auto record = Built(48000, wave::Marking::BFormat);
    DrelWaveFile f;
    f.Close();  // "Lost mm handle!"
    EXPECT_EQ(f.Open((dir / "none" / "out.wav").c_str(), &record, kWrite), E_FAIL);
    EXPECT_EQ(f.LastError(), kLostHandle);
    EXPECT_EQ(f.SystemError(), ENOENT);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Mode(), kWrite);
}

TEST(DrelWaveFileWrite, ProtectedFileIsRefusedAsItWouldBeEmptied) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // room for a new file: only the old one is shut
    const auto name = dir / "out.wav";
    const Bytes old = {'o', 'l', 'd'};
    WriteFile(name, old);
    ASSERT_EQ(chmod(name.c_str(), 0444), 0);
    const auto refused = [&] {
        const auto record = Built(48000, wave::Marking::BFormat);
        DrelWaveFile f;
        return f.Open(name.c_str(), &record, kWrite) == E_FAIL && f.SystemError() == EACCES;
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(refused());
    } else {
        // Root may write any file: the refusal is seen by a user who may not.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            _exit(refused() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(ReadFile(name), old);
    EXPECT_EQ(Listing(dir.path()).size(), 1u);
}

// Writing needs a data chunk begun on this file; a file opened for reading has none.
TEST(DrelWaveFileWrite, WriteWithoutADataChunkBegunFailsCleanly) {
    TempDir dir;
    WriteMonoWave(dir / "in.wav", Signal(10, 1));
    DrelWaveFile f;
    ASSERT_EQ(f.Open((dir / "in.wav").c_str(), nullptr, kRead), S_OK);
    std::uint32_t count = 77;
    const char byte = 1;
    EXPECT_EQ(f.Write(1, &byte, &count), E_FAIL);
    EXPECT_EQ(f.LastError(), "Data chunk not started");
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(ReadFile(dir / "in.wav"), MonoWave(Signal(10, 1)));
}

// ---------------------------------------------------------------------------------------
// Reading: which files are taken, and what each refusal says.

struct Input {
    const char* name;
    Bytes file;
    HRESULT result;
    const char* message;  // empty when accepted
    bool extensible;
    bool bFormat;
    bool keepsFormat;
    bool staysOpen;
    Bytes samples;  // what an accepted file delivers
};

const Bytes kSamples = SampleBytes(Signal(300, 11));
const Bytes kPcm = PcmFormat(1, 48000, 16);
const Bytes kExtPcm = ExtensibleFormat(1, 48000, 16, KSDATAFORMAT_SUBTYPE_PCM);
const Bytes kExtB = ExtensibleFormat(1, 48000, 16, SUBTYPE_AMBISONIC_B_FORMAT_PCM);

Input Accept(const char* name, Bytes file, bool ext = false, bool b = false,
             Bytes samples = kSamples) {
    return Input{name, std::move(file), S_OK, "", ext, b, true, true, std::move(samples)};
}

Input Refuse(const char* name, Bytes file, const char* message, bool keepsFormat = false) {
    return Input{name, std::move(file), E_FAIL, message, false, false, keepsFormat, false, {}};
}

// Refused for want of sample data: the header was sound, so the file stays open.
Input RefuseData(const char* name, Bytes file) {
    return Input{name, std::move(file), E_FAIL, kNoData, false, false, true, true, {}};
}

class DrelWaveFileRead : public testing::TestWithParam<Input> {};

TEST_P(DrelWaveFileRead, AcceptsOrRefuses) {
    const Input& in = GetParam();
    TempDir dir;
    const auto name = dir / "in.wav";
    WriteFile(name, in.file);
    DrelWaveFile f;
    const HRESULT hr = f.Open(name.c_str(), nullptr, kRead);
    EXPECT_EQ(hr, in.result);
    EXPECT_EQ(f.LastError(), in.message);
    EXPECT_EQ(f.Format() != nullptr, in.keepsFormat);
    EXPECT_EQ(f.Mode(), kRead);
    EXPECT_EQ(f.IsOpen(), in.staysOpen);
    if (Failed(hr)) return;
    EXPECT_EQ(f.IsExtensible(), in.extensible);
    EXPECT_EQ(f.IsBFormat(), in.bFormat);
    EXPECT_EQ(f.DataSize(), in.samples.size());
    EXPECT_EQ(ReadAll(f), in.samples);
    EXPECT_EQ(f.Close(), S_OK);
    EXPECT_FALSE(f.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Files, DrelWaveFileRead,
    testing::Values(
        Accept("Fmt16", WaveBuilder().Fmt(kPcm).Data(kSamples).Build()),
        // Two extra bytes after a PCM record are skipped, whatever they hold.
        Accept("Fmt18", WaveBuilder()
                            .Fmt([] {
                                Bytes b = kPcm;
                                Put16(b, 0x1234);
                                return b;
                            }())
                            .Data(kSamples)
                            .Build()),
        Accept("Fmt40Pcm", WaveBuilder().Fmt(kExtPcm).Data(kSamples).Build(), true, false),
        Accept("Fmt40BFormat", WaveBuilder().Fmt(kExtB).Data(kSamples).Build(), true, true),
        // More extra bytes than the extensible fields need.
        Accept("Fmt48",
               WaveBuilder()
                   .Fmt(ExtensibleFormat(1, 48000, 16, KSDATAFORMAT_SUBTYPE_PCM, 0, 30))
                   .Data(kSamples)
                   .Build(),
               true),
        Accept("DataBeforeFmt", WaveBuilder().Data(kSamples).Fmt(kPcm).Build()),
        Accept("ChunksAndPadBytesBeforeData", WaveBuilder()
                                                  .Chunk("LIST", {'I', 'N', 'F', 'O'})
                                                  .Chunk("JUNK", {1, 2, 3})
                                                  .Fmt(kPcm)
                                                  .Chunk("bext", {9})
                                                  .Data(kSamples)
                                                  .Build()),
        Accept("OddSizedData", WaveBuilder().Fmt(kPcm).Data(Bytes{1, 2, 3}).Build(), false, false,
               {1, 2, 3}),
        Accept("EmptyData", WaveBuilder().Fmt(kPcm).Data(Bytes{}).Build(), false, false, {}),
        // Recorders that never patched it leave the RIFF size at its largest.
        Accept("RiffSizeNeverPatched",
               WaveBuilder().Fmt(kPcm).Data(kSamples).RiffSize(0xFFFFFFFFu).Build()),

        Refuse("ExtensibleWithoutCbSize",
               WaveBuilder()
                   .Data(kSamples)
                   .Fmt([] {
                       Bytes b = kPcm;
                       b[0] = 0xFE;
                       b[1] = 0xFF;
                       return b;
                   }())
                   .Build(),
               kExtNotPcm, true),
        // cbSize 22 in a chunk of 24 bytes: the sub-format would have to come from the
        // chunk after it, whose header here is forged to read as the PCM identifier's
        // middle. It must not be taken.
        Refuse(
            "ExtraBytesPastTheFmtChunk",
            [] {
                WaveBuilder w;
                w.Data(kSamples).Chunk("fmt ", Bytes(kExtPcm.begin(), kExtPcm.begin() + 24));
                w.Chunk(std::string("\x01\x00\x00\x00", 4), {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71},
                        0x00100000);
                return w.Build();
            }(),
            kExtNotPcm, true),
        // Sizes that lie end the search for the data chunk instead of sending it astray.
        RefuseData(
            "ChunkClaimsPastTheFile",
            WaveBuilder().Fmt(kPcm).Chunk("JUNK", {0, 0}, 0xFFFFFFF0u).Data(kSamples).Build()),
        RefuseData("ChunkClaimsPastTheRiff", WaveBuilder()
                                                 .Fmt(kPcm)
                                                 .Chunk("JUNK", {0, 0}, 200)
                                                 .Data(kSamples)
                                                 .RiffSize(40)
                                                 .Build())),
    ByName());

// The refusals the hostile-input tests also feed to the conversion.
std::vector<Input> SharedRefusals() {
    std::vector<Input> inputs;
    for (Refusal& r : Refusals())
        inputs.push_back(Input{r.name,
                               std::move(r.bytes),
                               E_FAIL,
                               r.message,
                               false,
                               false,
                               r.keepsFormat,
                               r.staysOpen,
                               {}});
    return inputs;
}

INSTANTIATE_TEST_SUITE_P(Refused, DrelWaveFileRead, testing::ValuesIn(SharedRefusals()), ByName());

// A file without a data chunk stays open, delivers nothing, and closes.
TEST(DrelWaveFileRead, WithoutADataChunkReadsDeliverNothing) {
    TempDir dir;
    WriteMonoWave(dir / "first.wav", Signal(5000, 1));
    WriteFile(dir / "nodata.wav", WaveBuilder().Fmt(kPcm).Build());
    DrelWaveFile f;
    ASSERT_EQ(f.Open((dir / "first.wav").c_str(), nullptr, kRead), S_OK);
    ASSERT_EQ(f.Close(), S_OK);
    EXPECT_EQ(f.Open((dir / "nodata.wav").c_str(), nullptr, kRead), E_FAIL);
    EXPECT_TRUE(f.IsOpen());
    Bytes buf(100, 0xAA);
    std::uint32_t got = 77;
    EXPECT_EQ(f.Read(buf.data(), 100, &got), S_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(buf, Bytes(100, 0));
    EXPECT_EQ(f.Close(), S_OK);
    EXPECT_FALSE(f.IsOpen());
}

TEST(DrelWaveFileRead, MissingFile) {
    TempDir dir;
    DrelWaveFile f;
    EXPECT_EQ(f.Open((dir / "none.wav").c_str(), nullptr, kRead), E_FAIL);
    EXPECT_EQ(f.LastError(), kEnterRiff);
    EXPECT_EQ(f.SystemError(), ENOENT);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Close(), S_OK);
    EXPECT_EQ(f.Close(), S_OK);
}

TEST(DrelWaveFileRead, NoNameLeavesTheLastErrorAsItWas) {
    DrelWaveFile f;
    f.Close();  // "Lost mm handle!"
    EXPECT_EQ(f.Open(nullptr, nullptr, kRead), E_INVALIDARG);
    EXPECT_EQ(f.LastError(), kLostHandle);
    EXPECT_EQ(f.Mode(), kRead);
}

TEST(DrelWaveFileRead, InvalidArguments) {
    TempDir dir;
    WriteMonoWave(dir / "in.wav", Signal(10, 1));
    DrelWaveFile f;
    ASSERT_EQ(f.Open((dir / "in.wav").c_str(), nullptr, kRead), S_OK);
    std::uint32_t got = 77;
    char buf[4];
    EXPECT_EQ(f.Read(nullptr, 4, &got), E_INVALIDARG);
    EXPECT_EQ(f.LastError(), "Invalid Read Arguments");
    EXPECT_EQ(f.Read(buf, 4, nullptr), E_INVALIDARG);
    EXPECT_EQ(f.LastError(), "Invalid Read Arguments");
    f.Close();
}

// Blocks as the conversion reads them, from a whole data chunk and from one cut short.
TEST(DrelWaveFileRead, BlocksReportWhatWasDelivered) {
    struct Case {
        const char* name;
        std::size_t declared;
        std::size_t held;
        std::vector<std::uint32_t> counts;
    };
    for (const Case& c :
         {Case{"Whole", 10000, 10000, {8192, 1808, 0}}, Case{"CutShort", 10000, 3000, {3000, 0, 0}},
          Case{"CutInTheSecondBlock", 10000, 9000, {8192, 808, 0}}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes samples = SampleBytes(Signal(c.held / 2, 6));
        WriteFile(dir / "in.wav",
                  WaveBuilder()
                      .Fmt(kPcm)
                      .Chunk("data", samples, static_cast<std::uint32_t>(c.declared))
                      .Build());
        DrelWaveFile f;
        ASSERT_EQ(f.Open((dir / "in.wav").c_str(), nullptr, kRead), S_OK);
        EXPECT_EQ(f.DataSize(), c.declared);
        std::size_t at = 0;
        for (std::uint32_t expected : c.counts) {
            Bytes buf(8192, 0xAA);
            std::uint32_t got = 77;
            ASSERT_EQ(f.Read(buf.data(), 8192, &got), S_OK);
            ASSERT_EQ(got, expected);
            EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + got,
                                   samples.begin() + static_cast<std::ptrdiff_t>(at)));
            // What the file could not supply is silence, not what the buffer held.
            EXPECT_EQ(Bytes(buf.begin() + got, buf.end()), Bytes(8192 - got, 0));
            at += got;
        }
        f.Close();
    }
}

// The object opens file after file; each open for reading replaces the format it holds.
TEST(DrelWaveFileRead, ReopeningReplacesTheFormat) {
    TempDir dir;
    WriteFile(dir / "b.wav", WaveBuilder().Fmt(kExtB).Data(kSamples).Build());
    WriteMonoWave(dir / "m.wav", Signal(10, 1), 44100);
    DrelWaveFile f;
    ASSERT_EQ(f.Open((dir / "b.wav").c_str(), nullptr, kRead), S_OK);
    EXPECT_TRUE(f.IsBFormat());
    ASSERT_EQ(f.Close(), S_OK);
    ASSERT_EQ(f.Open((dir / "m.wav").c_str(), nullptr, kRead), S_OK);
    EXPECT_FALSE(f.IsExtensible());
    EXPECT_FALSE(f.IsBFormat());
    EXPECT_EQ(f.Format()->Header().nSamplesPerSec, 44100u);
    EXPECT_EQ(f.Format()->Bytes().size(), 18u);
    EXPECT_EQ(f.DataSize(), 20u);
    f.Close();
}

// What we write reads back through our own reader as it was written.
TEST(DrelWaveFileRead, WrittenFilesReadBack) {
    TempDir dir;
    const Bytes data = SampleBytes(Signal(40000, 8));
    for (const auto& record :
         {Built(48000, wave::Marking::BFormat), Built(44100, wave::Marking::Quad), PcmRecord()}) {
        const auto name = (dir / "out.wav").string();
        WriteWave(name, record, data, 32768);
        DrelWaveFile f;
        ASSERT_EQ(f.Open(name.c_str(), nullptr, kRead), S_OK) << f.LastError();
        const WAVEFORMATEX h = f.Format()->Header();
        EXPECT_EQ(h.nChannels, 4);
        EXPECT_EQ(h.nSamplesPerSec, record.Format.nSamplesPerSec);
        EXPECT_EQ(f.IsBFormat(), record.SubFormat == SUBTYPE_AMBISONIC_B_FORMAT_PCM &&
                                     record.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(ReadAll(f), data);
        f.Close();
    }
}

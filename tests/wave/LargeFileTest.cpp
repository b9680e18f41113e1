// One real output past 4 GiB, written as the conversion writes it: RF64 from the size
// alone, every block where it belongs across the 4 GiB line, and read back with its
// 64-bit sizes by our reader and by the peers. It needs the disk space, and skips
// (saying why) without it. Labelled "large" so that a run can leave it out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

#include "support/Process.h"
#include "support/WaveBuilder.h"
#include "wave/DrelWaveFile.h"

using namespace testwave;

namespace {

constexpr std::uint64_t kFrameBytes = 12;  // four channels of 24 bits
constexpr std::uint64_t kFrames = (1ull << 32) / kFrameBytes + 1000;
constexpr std::uint64_t kDataBytes = kFrames * kFrameBytes;
constexpr std::uint64_t kHeaderBytes = 116;
constexpr std::size_t kBlock = 12 << 20;  // whole frames

// Each block starts with its own number, so a block lost, repeated or misplaced shows.
void Stamp(Bytes& block, std::uint64_t n) {
    for (int i = 0; i < 8; ++i)
        block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
}

Bytes PreadAt(int fd, std::uint64_t offset, std::size_t n) {
    Bytes b(n);
    EXPECT_EQ(pread(fd, b.data(), n, static_cast<off_t>(offset)), static_cast<ssize_t>(n));
    return b;
}

TEST(LargeFile, Rf64Past4GiBIsWrittenAndReadBack) {
    TempDir dir;
    struct statvfs fs {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &fs), 0);
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    // Room for the file and a margin for everyone else on the disk.
    if (free < kHeaderBytes + kDataBytes + (1ull << 30))
        GTEST_SKIP() << "needs 5 GiB free in " << dir.path() << ", has " << (free >> 20) << " MiB";

    const auto name = dir / "long take.amb";
    const auto record = wave::OutputFormat(48000, 4, wave::kInt24, wave::Marking::BFormat);
    Bytes block(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) block[i] = static_cast<std::uint8_t>(i * 31 + 7);
    {
        DrelWaveFile out;
        ASSERT_EQ(out.Open(name.c_str(), &record, DrelWaveFile::kModeWrite, kDataBytes), S_OK);
        ASSERT_EQ(out.Container(), wave::Container::Rf64);
        std::uint64_t n = 0;
        for (std::uint64_t at = 0; at < kDataBytes; at += kBlock, ++n) {
            Stamp(block, n);
            const auto size =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlock, kDataBytes - at));
            std::uint32_t written = 0;
            ASSERT_EQ(out.Write(size, block.data(), &written), S_OK) << out.LastError();
        }
        ASSERT_EQ(out.Close(), S_OK) << out.LastError();
    }

    const int fd = open(name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_END), static_cast<off_t>(kHeaderBytes + kDataBytes));
    const Bytes header = PreadAt(fd, 0, kHeaderBytes);
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 8),
              (Bytes{'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Get64(header, 20), kHeaderBytes + kDataBytes - 8);
    EXPECT_EQ(Get64(header, 28), kDataBytes);
    EXPECT_EQ(Get64(header, 36), kFrames);
    EXPECT_EQ(Get32(header, 108), 0x61746164u);  // "data"
    EXPECT_EQ(Get32(header, 112), 0xFFFFFFFFu);
    // The first block, the last before the 4 GiB line, and the last, which crosses it.
    const std::uint64_t last = (kDataBytes - 1) / kBlock;
    ASSERT_EQ(last, (std::uint64_t{1} << 32) / kBlock);
    for (const std::uint64_t n : {std::uint64_t{0}, last - 1, last}) {
        SCOPED_TRACE(n);
        Bytes expected(block.begin(), block.begin() + 16);
        Stamp(expected, n);
        EXPECT_EQ(PreadAt(fd, kHeaderBytes + n * kBlock, 16), expected);
    }
    // Across the file's 4 GiB line and the data's, and the last bytes.
    for (const std::uint64_t at : {(std::uint64_t{1} << 32) - kHeaderBytes - 8,
                                   (std::uint64_t{1} << 32) - 8, kDataBytes - 16}) {
        SCOPED_TRACE(at);
        const auto from = block.begin() + static_cast<std::ptrdiff_t>(at - last * kBlock);
        EXPECT_EQ(PreadAt(fd, kHeaderBytes + at, 16), Bytes(from, from + 16));
    }
    close(fd);

    DrelWaveFile in;
    ASSERT_EQ(in.Open(name.c_str(), nullptr, DrelWaveFile::kModeRead), S_OK) << in.LastError();
    EXPECT_EQ(in.Container(), wave::Container::Rf64);
    EXPECT_EQ(in.DataSize(), kDataBytes);
    EXPECT_EQ(in.DataHeld(), kDataBytes);
    EXPECT_EQ(in.Samples(), wave::kInt24);
    EXPECT_TRUE(in.IsBFormat());
    in.Close();

    const std::string frames = std::to_string(kFrames);
    if (OnPath("sox")) {
        EXPECT_EQ(RunProgram({"sox", "--i", "-s", name}).out, frames + "\n");
    }
    if (OnPath("ffprobe")) {
        EXPECT_EQ(RunProgram({"ffprobe", "-v", "error", "-show_entries",
                              "stream=channels,duration_ts", "-of", "default=nw=1", name})
                      .out,
                  "channels=4\nduration_ts=" + frames + "\n");
    }
    if (OnPath("sndfile-info")) {
        const std::string info = RunProgram({"sndfile-info", name}).out;
        EXPECT_NE(info.find("Frames      : " + frames + "\n"), std::string::npos) << info;
        EXPECT_NE(info.find("format : pcm (Ambisonic B)"), std::string::npos) << info;
    }
}

}  // namespace

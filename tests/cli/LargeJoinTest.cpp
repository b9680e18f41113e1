// One real join whose output passes 4 GiB: four 16-bit inputs of a little over 1 GiB each
// (sparse, silent but for a few samples near their ends) become an RF64 file in which those
// samples stand where they belong, read back with its 64-bit sizes. (SoX reads it too, but
// takes a minute to find its length; the peers are tried on small RF64 files.) It needs the disk
// space, and skips (saying why) without it. Labelled "large" so that a run can leave it out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

#include "support/CommandTest.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"
#include "wave/DrelWaveFile.h"

using namespace testwave;

namespace {

// One frame more than 4 GiB of output holds, and a thousand more.
constexpr std::uint64_t kFrames = (1ull << 32) / 8 + 1000;
constexpr std::uint64_t kHeaderBytes = 116;  // RF64 with a 40-byte fmt
constexpr std::uint64_t kInputHeader = 44;
// Frames given a value of their own: the last, and one just before the 4 GiB line.
constexpr std::uint64_t kMarked[] = {kFrames - 1, (1ull << 32) / 8 - 20};

TEST(LargeJoin, PastFourGiBIsRf64WithEverySampleInPlace) {
    TempDir dir;
    struct statvfs fs {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &fs), 0);
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    const std::uint64_t output = kHeaderBytes + 8 * kFrames;
    if (free < output + (1ull << 30))
        GTEST_SKIP() << "needs " << ((output >> 20) + 1024) << " MiB free in " << dir.path()
                     << ", has " << (free >> 20) << " MiB";

    std::vector<std::string> args = {"join"};
    for (int c = 0; c < 4; ++c) {
        const auto path = dir / (std::string(1, "wxyz"[c]) + ".wav");
        WriteSparseSilence(path, static_cast<std::uint32_t>(2 * kFrames));
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        for (const std::uint64_t frame : kMarked) {
            const auto value = static_cast<std::uint16_t>(frame * 4 + static_cast<unsigned>(c));
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                                           static_cast<std::uint8_t>(value >> 8)};
            ASSERT_EQ(pwrite(fd, bytes, 2, static_cast<off_t>(kInputHeader + 2 * frame)), 2);
        }
        close(fd);
        args.push_back(path.string());
    }
    const auto out = dir / "long take.amb";
    args.insert(args.end(), {"-o", out.string()});
    const Ran ran = RunProgram(AmbimuxLine(args));
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out, out.string() + ": " + std::to_string(kFrames) +
                           " frames, 3:06:24.831, W X Y Z, FuMa first order, 16-bit integer\n");

    const int fd = open(out.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Bytes head(kHeaderBytes);
    ASSERT_EQ(pread(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "RF64");
    EXPECT_EQ(Get32(head, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Get64(head, 20), output - 8);   // the RIFF size in ds64
    EXPECT_EQ(Get64(head, 28), 8 * kFrames);  // the data size
    EXPECT_EQ(Get64(head, 36), kFrames);
    for (const std::uint64_t frame : kMarked) {
        Bytes got(8);
        ASSERT_EQ(pread(fd, got.data(), 8, static_cast<off_t>(kHeaderBytes + 8 * frame)), 8);
        for (unsigned c = 0; c < 4; ++c)
            EXPECT_EQ(Get16(got, 2 * c), static_cast<std::uint16_t>(frame * 4 + c)) << frame;
    }
    close(fd);
    DrelWaveFile back;
    ASSERT_EQ(back.Open(out.c_str(), nullptr, DrelWaveFile::kModeRead), S_OK);
    EXPECT_EQ(back.Container(), wave::Container::Rf64);
    EXPECT_EQ(back.DataSize(), 8 * kFrames);
    back.Close();
}

}  // namespace

// Chunks an output carries between `fact` and `data` (a recorder's bext and iXML): laid
// out as RIFF lays out any chunk, counted in the sizes of both containers, and read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/WaveBuilder.h"
#include "wave/ChunkIds.h"
#include "wave/DrelWaveFile.h"

using namespace testwave;

namespace {

Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST(ExtraChunks, GoBetweenFactAndDataInBothContainers) {
    // An odd length, so that the pad byte after it counts.
    const Bytes bext = BextPayload(172800000, "ZOOM F6", "A=PCM,F=48000,W=24,M=mono\r\n");
    ASSERT_EQ(bext.size() % 2, 1u);
    const Bytes ixml = TextBytes(IxmlDocument({"W", "X", "Y", "Z"}));
    Bytes data(std::size_t{4} * 3 * 50);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const auto record = wave::OutputFormat(48000, 4, wave::kInt24, wave::Marking::BFormat);

    for (const bool rf64 : {false, true}) {
        TempDir dir;
        const std::string name = (dir / "out.amb").string();
        DrelWaveFile out;
        if (rf64) out.SetRf64Threshold(0);
        out.SetExtraChunks({{wave::kBextId, bext}, {wave::kIxmlId, ixml}});
        ASSERT_EQ(out.Open(name.c_str(), &record, DrelWaveFile::kModeWrite, data.size()), S_OK);
        std::uint32_t written = 0;
        ASSERT_EQ(out.Write(static_cast<std::uint32_t>(data.size()), data.data(), &written), S_OK);
        ASSERT_EQ(out.Close(), S_OK) << out.LastError();

        const Bytes file = ReadFile(name);
        // RIFF: 12 + fmt 48 + fact 12; RF64 adds ds64's 36.
        std::size_t at = rf64 ? 108 : 72;
        EXPECT_EQ(Slice(file, at - 12, 4), TextBytes("fact"));
        EXPECT_EQ(Slice(file, at, 4), TextBytes("bext"));
        EXPECT_EQ(Get32(file, at + 4), bext.size());
        EXPECT_EQ(Slice(file, at + 8, bext.size()), bext);
        at += 8 + bext.size();
        EXPECT_EQ(file[at], 0) << "pad byte";
        at += 1;
        EXPECT_EQ(Slice(file, at, 4), TextBytes("iXML"));
        EXPECT_EQ(Slice(file, at + 8, ixml.size()), ixml);
        at += 8 + ixml.size() + ixml.size() % 2;
        EXPECT_EQ(Slice(file, at, 4), TextBytes("data"));
        EXPECT_EQ(Get32(file, at + 4), rf64 ? 0xFFFFFFFFu : data.size());
        EXPECT_EQ(Slice(file, at + 8, data.size()), data);
        EXPECT_EQ(file.size(), at + 8 + data.size());
        if (rf64) {
            // ds64's RIFF size counts every byte after the first eight.
            std::uint64_t riff = 0;
            for (std::size_t i = 0; i < 8; ++i) riff |= std::uint64_t{file[20 + i]} << (8 * i);
            EXPECT_EQ(riff, file.size() - 8);
        } else {
            EXPECT_EQ(Get32(file, 4), file.size() - 8);
        }

        DrelWaveFile in;
        ASSERT_EQ(in.Open(name.c_str(), nullptr, DrelWaveFile::kModeRead), S_OK) << in.LastError();
        Bytes got;
        EXPECT_EQ(in.ReadChunk(wave::kIxmlId, 1 << 20, got), DrelWaveFile::ChunkFound::Read);
        EXPECT_EQ(got, ixml);
        EXPECT_EQ(in.ReadChunk(wave::kBextId, 1 << 20, got), DrelWaveFile::ChunkFound::Read);
        EXPECT_EQ(got, bext);
        EXPECT_EQ(in.ReadChunk(wave::kBextId, 100, got), DrelWaveFile::ChunkFound::TooLarge);
        EXPECT_EQ(in.ReadChunk(FOURCC_LIST, 100, got), DrelWaveFile::ChunkFound::None);
        // Reading starts at the samples all the same.
        Bytes samples(data.size());
        std::uint32_t read = 0;
        ASSERT_EQ(in.Read(samples.data(), static_cast<std::uint32_t>(samples.size()), &read), S_OK);
        EXPECT_EQ(samples, data);
    }
}

}  // namespace

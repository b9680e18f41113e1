#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "bformat/Engine.h"
#include "support/EventRecorder.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;

// Writes `channels` into one file per slot, slot c cut into parts at `cuts[c]` (none: one
// file), and joins them into `out`.
struct PartsJob {
    TempDir dir;
    std::deque<DrelWaveFile> waves;
    DrelWaveFile out;
    bformat::ConvertJob job;

    PartsJob(const std::vector<std::vector<std::int16_t>>& channels,
             const std::vector<std::vector<std::size_t>>& cuts) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            std::vector<bformat::Part> parts;
            std::size_t from = 0;
            std::vector<std::size_t> ends = cuts[c];
            ends.push_back(channels[c].size());
            for (const std::size_t to : ends) {
                // Appended piece by piece: GCC 12 at -O3 warns falsely on "c" + a string.
                std::string file = "c";
                file += std::to_string(c);
                file += '_';
                file += std::to_string(from);
                const auto name = dir / file;
                const auto begin = channels[c].begin();
                WriteMonoWave(name,
                              std::vector<std::int16_t>(begin + static_cast<std::ptrdiff_t>(from),
                                                        begin + static_cast<std::ptrdiff_t>(to)));
                parts.push_back({&waves.emplace_back(), name.string(), 0});
                from = to;
            }
            job.inputs.emplace_back(parts, 1);
        }
        job.output = &out;
        job.outputName = (dir / "out.amb").string();
    }
};

std::vector<std::vector<std::int16_t>> Take(std::size_t frames) {
    return {Signal(frames, 1), Signal(frames, 2), Signal(frames, 3), Signal(frames, 4)};
}

// A take continued across files gives the bytes the whole take gives, wherever each slot's
// files end, a part ending inside a read or on its edge.
TEST(Parts, ContinuingFilesGiveTheWholeTakesBytes) {
    const auto take = Take(200000);
    PartsJob whole(take, {{}, {}, {}, {}});
    testwave::Recorder r;
    ASSERT_EQ(bformat::Convert(whole.job, r).outcome, bformat::Outcome::Done);
    const Bytes expected = ReadFile(whole.job.outputName);

    PartsJob parts(take, {{65536}, {1, 99999}, {131071, 131072, 131073}, {}});
    testwave::Recorder q;
    const bformat::ConvertResult result = bformat::Convert(parts.job, q);
    ASSERT_EQ(result.outcome, bformat::Outcome::Done);
    EXPECT_EQ(result.frames, 200000u);
    EXPECT_TRUE(q.said.empty());
    EXPECT_EQ(ReadFile(parts.job.outputName), expected);
    for (const DrelWaveFile& w : parts.waves) EXPECT_FALSE(w.IsOpen());
}

// Every slot's total decides: a slot whose parts add up short of W's is padded, one longer
// has its end left unused.
TEST(Parts, TheirTotalIsTheChannelsLength) {
    auto take = Take(1000);
    take[1].resize(900);
    take[2].resize(1100, 5);
    PartsJob j(take, {{400}, {300, 600}, {1000}, {}});
    testwave::Recorder r;
    ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
    EXPECT_EQ(r.said, (std::vector<std::string>{"long Y 100", "short X 100"}));
}

TEST(Parts, OfAnotherFormatAreRefusedBeforeWriting) {
    PartsJob j(Take(1000), {{500}, {}, {}, {}});
    // The second part of W as 24-bit samples.
    WriteFile(j.job.inputs[0].parts[1].name, MonoWave(std::vector<double>(500, 7), wave::kInt24));
    WriteFile(j.job.outputName, Bytes{'o', 'l', 'd'});
    testwave::Recorder r;
    EXPECT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Failed);
    EXPECT_EQ(r.said, std::vector<std::string>{"unsuitable W 3"});
    EXPECT_EQ(ReadFile(j.job.outputName), (Bytes{'o', 'l', 'd'}));
    for (const DrelWaveFile& w : j.waves) EXPECT_FALSE(w.IsOpen());
}

// The channels of one file, taken in another order: the file is opened once and each
// channel comes from its own place in the frame.
TEST(Sources, ChannelsOfOneFileInAnyOrder) {
    const auto take = Take(70000);
    PartsJob first(take, {{}, {}, {}, {}});
    testwave::Recorder r;
    ASSERT_EQ(bformat::Convert(first.job, r).outcome, bformat::Outcome::Done);

    DrelWaveFile in;
    DrelWaveFile out;
    bformat::ConvertJob job;
    for (const std::uint16_t c :
         {std::uint16_t{3}, std::uint16_t{1}, std::uint16_t{0}, std::uint16_t{2}})
        job.inputs.emplace_back(std::vector<bformat::Part>{{&in, first.job.outputName, c}}, 4);
    job.output = &out;
    job.outputName = (first.dir / "reordered.amb").string();
    ASSERT_EQ(bformat::Convert(job, r).outcome, bformat::Outcome::Done);
    EXPECT_TRUE(r.said.empty());
    const Bytes file = ReadFile(job.outputName);
    ASSERT_EQ(file.size(), 80u + 70000u * 8);
    const std::size_t order[] = {3, 1, 0, 2};
    for (std::size_t k = 0; k < 70000; k += 997)
        for (std::size_t c = 0; c < 4; ++c)
            ASSERT_EQ(static_cast<std::int16_t>(Get16(file, 80 + 8 * k + 2 * c)), take[order[c]][k])
                << k << " " << c;
    EXPECT_FALSE(in.IsOpen());
}

// One channel of a file of four, as a mono file: the simplest record, the same samples.
TEST(Sources, OneChannelAsAMonoFile) {
    const auto take = Take(3000);
    PartsJob first(take, {{}, {}, {}, {}});
    testwave::Recorder r;
    ASSERT_EQ(bformat::Convert(first.job, r).outcome, bformat::Outcome::Done);
    DrelWaveFile in;
    DrelWaveFile out;
    bformat::ConvertJob job;
    job.inputs.emplace_back(std::vector<bformat::Part>{{&in, first.job.outputName, 2}}, 4);
    job.output = &out;
    job.outputName = (first.dir / "y.wav").string();
    job.marking = wave::Marking::Simplest;
    ASSERT_EQ(bformat::Convert(job, r).outcome, bformat::Outcome::Done);
    Bytes expected = MonoWave(take[2]);
    const Bytes file = ReadFile(job.outputName);
    // The same but for the fact chunk every output has: 12 bytes after fmt.
    ASSERT_EQ(file.size(), expected.size() + 12);
    EXPECT_EQ(Get16(file, 20), 1u);  // PCM
    EXPECT_EQ(Get32(file, 16), 16u);
    EXPECT_TRUE(std::equal(expected.begin() + 44, expected.end(), file.begin() + 56));
}

}  // namespace

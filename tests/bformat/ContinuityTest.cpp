// A take split across files: where its parts carry bext, each must start where the one
// before it ended, or it may be another take's.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "bformat/Engine.h"
#include "support/EventRecorder.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;

constexpr std::uint64_t kStart = 36000ull * 48000;

struct PartSpec {
    std::size_t frames;
    // The part's bext time reference, if it has a bext.
    std::optional<std::uint64_t> start;
};

// Built by appending: GCC 12 at -O3 warns falsely when a string is put in front of another.
std::string PartFile(char slot, std::size_t part) {
    std::string name(1, slot);
    name += std::to_string(part);
    name += ".wav";
    return name;
}

struct ContinuityJob {
    TempDir dir;
    std::deque<DrelWaveFile> waves;
    DrelWaveFile out;
    bformat::ConvertJob job;

    explicit ContinuityJob(const std::vector<std::vector<PartSpec>>& channels) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            std::vector<bformat::Part> parts;
            for (std::size_t p = 0; p < channels[c].size(); ++p) {
                const PartSpec& part = channels[c][p];
                const auto name = dir / PartFile("WXYZ"[c], p);
                WaveBuilder file;
                file.Fmt(PcmFormat(1, 48000, 16));
                if (part.start) file.Chunk("bext", BextPayload(*part.start, "F6", ""));
                file.Data(Signal(part.frames, static_cast<std::uint32_t>(c))).WriteTo(name);
                parts.push_back({&waves.emplace_back(), name.string(), 0});
            }
            job.inputs.emplace_back(parts, 1);
        }
        job.output = &out;
        job.outputName = (dir / "out.amb").string();
    }
    std::string Name(char slot, int part) const {
        return (dir / PartFile(slot, static_cast<std::size_t>(part))).string();
    }
};

TEST(Continuity, APartThatDoesNotStartWhereTheOneBeforeEndedIsSaid) {
    ContinuityJob j({
        // Continues, then starts 480 samples late.
        {{1000, kStart}, {1000, kStart + 1000}, {1000, kStart + 2480}},
        // A part without bext cannot be checked, nor the one after it.
        {{1500, kStart}, {1500, std::nullopt}, {0, kStart + 9}},
        // Starts 100 samples before the first part ends.
        {{2000, kStart}, {1000, kStart + 1900}},
        // One file: nothing to continue.
        {{3000, kStart}},
    });
    testwave::Recorder r;
    ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
    const auto said = [&](const std::string& s) {
        return std::count(r.said.begin(), r.said.end(), s);
    };
    EXPECT_EQ(said("part W " + j.Name('W', 2) + " 480"), 1);
    EXPECT_EQ(said("part Y " + j.Name('Y', 1) + " -100"), 1);
    EXPECT_EQ(std::count_if(r.said.begin(), r.said.end(),
                            [](const std::string& s) { return s.starts_with("part "); }),
              2)
        << testing::PrintToString(r.said);
}

}  // namespace

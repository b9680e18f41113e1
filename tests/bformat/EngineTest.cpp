#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bformat/Engine.h"
#include "support/EventRecorder.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
using bformat::Slot;

struct Job {
    TempDir dir;
    std::array<DrelWaveFile, 4> in;
    DrelWaveFile out;
    bformat::ConvertJob job;

    explicit Job(const std::array<std::vector<std::int16_t>, 4>& samples) {
        for (std::size_t c = 0; c < 4; ++c) {
            const auto name = dir / (std::string(1, "wxyz"[c]) + ".wav");
            WriteMonoWave(name, samples[c]);
            job.inputs.push_back({&in[c], name.string()});
        }
        job.output = &out;
        job.outputName = (dir / "out.amb").string();
    }
};

// Frame k of the output (every `step`-th of `frames`) is W[k], X[k], Y[k], Z[k].
void ExpectFrames(const Bytes& file, const std::array<std::vector<std::int16_t>, 4>& s,
                  std::size_t frames, std::size_t step) {
    for (std::size_t k = 0; k < frames; k += step)
        for (std::size_t c = 0; c < 4; ++c)
            ASSERT_EQ(static_cast<std::int16_t>(Get16(file, 80 + 8 * k + 2 * c)), s[c][k])
                << "frame " << k << " channel " << c;
}

TEST(Engine, InterleavesFourInputsInOrder) {
    const std::array<std::vector<std::int16_t>, 4> s = {Signal(48000, 1), Signal(48000, 2),
                                                        Signal(48000, 3), Signal(48000, 4)};
    Job j(s);
    Recorder r;
    ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
    EXPECT_TRUE(r.said.empty());
    EXPECT_EQ(r.max, 96000u);
    // Eleven blocks of 8192 bytes, then one of 5888.
    ASSERT_EQ(r.advances.size(), 12u);
    for (std::size_t b = 0; b < 11; ++b) EXPECT_EQ(r.advances[b], 8192u * (b + 1));
    EXPECT_EQ(r.advances.back(), 96000u);

    const Bytes file = ReadFile(j.job.outputName);
    ASSERT_EQ(file.size(), 80u + 384000u);
    EXPECT_EQ(Get32(file, 76), 384000u);
    ExpectFrames(file, s, 48000, 1);
}

// Blocks set only how often progress comes: the file is the same for every block size,
// and progress steps by whole blocks up to W's size, odd or even.
TEST(Engine, BlockSizeChangesProgressOnly) {
    for (const std::size_t samples : {std::size_t{300001}, std::size_t{70000}}) {
        std::array<std::vector<std::int16_t>, 4> s = {Signal(samples, 1), Signal(samples, 2),
                                                      Signal(samples, 3), Signal(samples, 4)};
        Job j(s);
        // An odd W: one byte more than whole samples.
        Bytes odd = SampleBytes(s[0]);
        odd.push_back(0x7F);
        WaveBuilder().Fmt(PcmFormat(1, 48000, 16)).Data(odd).WriteTo(j.job.inputs[0].parts[0].name);
        // Progress counts W's whole samples; the odd byte is none.
        const std::uint64_t total = 2 * samples;

        std::optional<Bytes> first;
        for (const std::uint32_t blockBytes : {8192u, 65536u, 1u << 20, 1000u, 3u}) {
            SCOPED_TRACE(std::to_string(samples) + " samples, blocks of " +
                         std::to_string(blockBytes));
            j.job.blockBytes = blockBytes;
            Recorder r;
            ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
            EXPECT_TRUE(r.said.empty());
            const std::uint64_t step = blockBytes & ~1u;
            ASSERT_EQ(r.advances.size(), (total + step - 1) / step);
            for (std::size_t b = 0; b + 1 < r.advances.size(); ++b)
                ASSERT_EQ(r.advances[b], step * (b + 1));
            EXPECT_EQ(r.advances.back(), total);

            const Bytes file = ReadFile(j.job.outputName);
            EXPECT_EQ(file.size(), 80u + 8u * samples);
            if (!first) {
                ExpectFrames(file, s, samples, 997);
                first = file;
            }
            EXPECT_EQ(file, *first);
        }
    }
}

// The channels a gain changes are converted a step ahead of the write, beside the ones
// copied as read: over many steps, each frame still takes its own samples of both.
TEST(Engine, GainsMeetTheirOwnFramesOverManySteps) {
    constexpr std::size_t kSamples = 1000003;  // four steps of 2 MiB, and part of a fifth
    const std::array<std::vector<std::int16_t>, 4> s = {Signal(kSamples, 5), Signal(kSamples, 6),
                                                        Signal(kSamples, 7), Signal(kSamples, 8)};
    Job j(s);
    j.job.gains = {0.75, 1, 1, 0.5};
    j.job.dither = false;
    j.job.headroom = true;
    Recorder r;
    ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
    EXPECT_TRUE(r.said.empty());

    std::array<std::vector<std::int16_t>, 4> expected = s;
    for (std::size_t k = 0; k < kSamples; ++k) {
        expected[0][k] = static_cast<std::int16_t>(std::nearbyint(s[0][k] * 0.75));
        expected[3][k] = static_cast<std::int16_t>(std::nearbyint(s[3][k] * 0.5));
    }
    const Bytes file = ReadFile(j.job.outputName);
    ASSERT_EQ(file.size(), 80u + 8u * kSamples);
    ExpectFrames(file, expected, kSamples, 1);
}

TEST(Engine, ShortAndLongInputsAreCountedInSamples) {
    const std::array<std::vector<std::int16_t>, 4> s = {Signal(200000, 1), Signal(150000, 2),
                                                        Signal(200100, 3), Signal(7, 4)};
    Job j(s);
    Recorder r;
    ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
    EXPECT_EQ(r.said, (std::vector<std::string>{"long Y 100", "short X 50000", "short Z 199993"}));
    const Bytes file = ReadFile(j.job.outputName);
    ASSERT_EQ(file.size(), 80u + 8u * 200000u);
    // What a short input lacks is silence.
    for (std::size_t k = 149990; k < 150010; ++k)
        EXPECT_EQ(static_cast<std::int16_t>(Get16(file, 80 + 8 * k + 2)), k < 150000 ? s[1][k] : 0);
    EXPECT_EQ(Get16(file, 80 + 8 * 7 + 6), 0u);

    r = Recorder{};
    const bformat::PeakResult peak = bformat::MeasurePeak(j.job.inputs, bformat::kBlockBytes, r);
    EXPECT_EQ(peak.outcome, bformat::Outcome::Done);
    EXPECT_EQ(r.said, (std::vector<std::string>{"short X 50000", "short Z 199993"}));
}

// Where the data chunk's samples start in a RIFF file, walked by the chunks' size words.
std::size_t DataOffset(const Bytes& file) {
    std::size_t at = 12;
    while (at + 8 <= file.size() && std::memcmp(file.data() + at, "data", 4) != 0) {
        const std::uint32_t size = Get32(file, at + 4);
        at += 8 + size + (size & 1);
    }
    return at + 8;
}

// Where every input is a mono file taken as it stands, the steps are written side by side
// and out of turn: over many steps each frame still lands at its place, behind chunks that
// start the data at no whole page, an input that ends inside a step is padded with silence
// and counted, progress comes block by block, and what the watch finds is added in order.
TEST(Engine, StepsWrittenSideBySideKeepTheirPlacesAndTheirOrder) {
    constexpr std::size_t kSamples = 2363617;  // 18 MiB of output, and an odd frame count
    constexpr std::size_t kShort = 787209;
    const std::array<std::vector<std::int16_t>, 4> s = {Signal(kSamples, 11), Signal(kShort, 12),
                                                        Signal(kSamples, 13), Signal(kSamples, 14)};
    Job j(s);
    WaveBuilder()
        .Fmt(PcmFormat(1, 48000, 16))
        .Chunk("iXML", TextBytes(IxmlDocument({"W"})))
        .Data(SampleBytes(s[0]))
        .WriteTo(j.job.inputs[0].parts[0].name);
    // Each look keeps what it was shown; the findings put it together.
    std::vector<std::int16_t> seenW, seenX;
    std::uint64_t next = 0;
    j.job.watch = [&](const bformat::Block& block, std::uint64_t first,
                      std::size_t frames) -> bformat::Finding {
        const auto* w = reinterpret_cast<const std::int16_t*>(block.Bytes(0));
        const auto* x = reinterpret_cast<const std::int16_t*>(block.Bytes(1));
        return [&, first, w = std::vector(w, w + frames), x = std::vector(x, x + frames)] {
            EXPECT_EQ(first, next);
            next += w.size();
            seenW.insert(seenW.end(), w.begin(), w.end());
            seenX.insert(seenX.end(), x.begin(), x.end());
        };
    };
    Recorder r;
    ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
    EXPECT_EQ(r.said, (std::vector<std::string>{"short X " + std::to_string(kSamples - kShort)}));
    ASSERT_EQ(r.advances.size(), (2 * kSamples + 8191) / 8192);
    for (std::size_t b = 0; b + 1 < r.advances.size(); ++b)
        ASSERT_EQ(r.advances[b], 8192u * (b + 1)) << "block " << b;
    EXPECT_EQ(r.advances.back(), 2 * kSamples);

    std::array<std::vector<std::int16_t>, 4> expected = s;
    expected[1].resize(kSamples, 0);
    EXPECT_EQ(seenW, expected[0]);
    EXPECT_EQ(seenX, expected[1]);
    const Bytes file = ReadFile(j.job.outputName);
    const std::size_t data = DataOffset(file);
    ASSERT_NE(data % 4096, 80u);
    ASSERT_EQ(file.size(), data + 8 * kSamples);
    for (std::size_t k = 0; k < kSamples; ++k)
        for (std::size_t c = 0; c < 4; ++c)
            ASSERT_EQ(static_cast<std::int16_t>(Get16(file, data + 8 * k + 2 * c)), expected[c][k])
                << "frame " << k << " channel " << c;
}

// What a look throws in a lane, or where what it found is added, on the caller, stops every
// lane and is thrown on the caller once they have all ended, as it would be had the steps
// been taken in turn; nothing takes the output's name. Memory running out in a lane is not
// that: the lane gives its piece back, and the others, or the caller, take it.
TEST(Engine, WhatALaneThrowsIsThrownOnTheCaller) {
    constexpr std::size_t kSamples = std::size_t{1} << 21;  // 16 MiB of output, 16 steps
    const std::array<std::vector<std::int16_t>, 4> s = {Signal(kSamples, 1), Signal(kSamples, 2),
                                                        Signal(kSamples, 3), Signal(kSamples, 4)};
    for (const bool inLane : {true, false}) {
        Job j(s);
        std::atomic<int> looks = 0;
        int adds = 0;
        j.job.watch = [&](const bformat::Block&, std::uint64_t, std::size_t) -> bformat::Finding {
            if (inLane && ++looks == 5) throw std::runtime_error("looked");
            return [&] {
                if (!inLane && ++adds == 5) throw std::runtime_error("added");
            };
        };
        Recorder r;
        EXPECT_THROW(bformat::Convert(j.job, r), std::runtime_error) << inLane;
        EXPECT_FALSE(std::filesystem::exists(j.job.outputName)) << inLane;
    }
}

TEST(Engine, APieceALaneHadNoMemoryForIsTakenByAnother) {
    constexpr std::size_t kSamples = std::size_t{1} << 21;
    const std::array<std::vector<std::int16_t>, 4> s = {Signal(kSamples, 1), Signal(kSamples, 2),
                                                        Signal(kSamples, 3), Signal(kSamples, 4)};
    // One lane runs short once; then every lane runs short on its first look, so that the
    // last pieces given back are the caller's. Told by thread, not by the looks' count, which
    // the lanes' timing orders.
    const std::thread::id caller = std::this_thread::get_id();
    for (const bool everyLane : {false, true}) {
        Job j(s);
        std::mutex held;
        std::set<std::thread::id> ranShort;
        std::vector<std::uint64_t> found;
        j.job.watch = [&](const bformat::Block&, std::uint64_t first,
                          std::size_t) -> bformat::Finding {
            const std::thread::id self = std::this_thread::get_id();
            const std::scoped_lock lock(held);
            if (self != caller && (everyLane || ranShort.empty()) && ranShort.insert(self).second)
                throw std::bad_alloc();
            return [&found, first] { found.push_back(first); };
        };
        Recorder r;
        ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done) << everyLane;
        ExpectFrames(ReadFile(j.job.outputName), s, kSamples, 997);
        // Every piece looked at once, in order.
        ASSERT_EQ(found.size(), 16u) << everyLane;
        for (std::size_t k = 0; k < found.size(); ++k) EXPECT_EQ(found[k], k * (kSamples / 16));
        EXPECT_EQ(r.advances.back(), 2 * kSamples);
    }
}

// A W cut short (its data chunk declares more than the file holds) is not padded out to
// what it promised: the work ends where its samples do, and the shortfall is said.
TEST(Engine, WCutShortEndsTheWork) {
    const std::array<std::vector<std::int16_t>, 4> s = {Signal(120000, 1), Signal(120000, 2),
                                                        Signal(130000, 3), Signal(120000, 4)};
    Job j(s);
    WaveBuilder()
        .Fmt(PcmFormat(1, 48000, 16))
        .Chunk("data", SampleBytes(s[0]), 200000 * 2)  // the recorder stopped before its sizes
        .WriteTo(j.job.inputs[0].parts[0].name);
    Recorder r;
    ASSERT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Done);
    EXPECT_EQ(r.said, (std::vector<std::string>{"cut short W 80000", "long Y 10000"}));
    EXPECT_EQ(r.max, 240000u);
    const Bytes file = ReadFile(j.job.outputName);
    ASSERT_EQ(file.size(), 80u + 8u * 120000u);
    ExpectFrames(file, s, 120000, 13);

    r = Recorder{};
    EXPECT_EQ(bformat::MeasurePeak(j.job.inputs, bformat::kBlockBytes, r).outcome,
              bformat::Outcome::Done);
    EXPECT_EQ(r.said, (std::vector<std::string>{"cut short W 80000"}));
}

// A stopped conversion leaves no output, and the file already at its name as it was: in
// its one step, or among many written side by side.
TEST(Engine, CancelledConversionWritesNothing) {
    for (const std::size_t samples : {std::size_t{200000}, std::size_t{2500000}}) {
        SCOPED_TRACE(std::to_string(samples) + " samples");
        const std::array<std::vector<std::int16_t>, 4> s = {Signal(samples, 1), Signal(100, 2),
                                                            Signal(samples, 3), Signal(samples, 4)};
        Job j(s);
        const Bytes old(1234, 5);
        WriteFile(j.job.outputName, old);
        Recorder r;
        r.stopAfter = 20;
        EXPECT_EQ(bformat::Convert(j.job, r).outcome, bformat::Outcome::Cancelled);
        EXPECT_EQ(ReadFile(j.job.outputName), old);
        // Nothing is said of a short input whose file was never written.
        EXPECT_TRUE(r.said.empty());
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(j.dir.path()))
            ++files;
        EXPECT_EQ(files, 5u);
    }
}

TEST(Engine, NormValIsAWholeMultipleOfUnity) {
    const std::pair<double, std::optional<std::int64_t>> cases[] = {
        {32767, 32768}, {20000, 32768},  {16384, 65536},  {16000, 65536},
        {8000, 131072}, {100, 10715136}, {1, 1073741824}, {0, std::nullopt},
    };
    for (const auto& [peak, normVal] : cases)
        EXPECT_EQ(bformat::NormValFor(peak, wave::kInt16), normVal) << peak;
}

}  // namespace

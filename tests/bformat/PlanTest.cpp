// What a request means: the set, the channels' order, names and gains, the passes, and the
// requests that have no plan; then the passes as a run announces them, and a write that
// finds its gains clip.

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bformat/Plan.h"
#include "support/EventRecorder.h"
#include "support/PlaneWaves.h"
#include "support/SmallDisk.h"
#include "support/WaveBuilder.h"

namespace {

using bformat::Form;
using bformat::Pass;
using bformat::Unplannable;

// `count` mono inputs named by their FuMa letters.
bformat::Request Mono(std::size_t count, Form form) {
    bformat::Request r;
    const std::string_view set = wave::FumaSet(count).value_or("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (std::size_t c = 0; c < count; ++c) r.inputs.push_back({std::string(1, set[c]) + ".wav"});
    r.form = form;
    r.output = "out.amb";
    return r;
}

bformat::Request Source(std::uint16_t channels, std::optional<bformat::Convention> from,
                        Form form) {
    bformat::Request r;
    r.source = "in.wav";
    r.sourceChannels = channels;
    r.from = from;
    r.form = form;
    r.output = "out";
    return r;
}

struct Case {
    const char* name;
    bformat::Request request;
    std::optional<Unplannable> problem;
    // Each output channel: the input (or the source's channel) it is read from, its name.
    std::vector<std::size_t> from;
    std::vector<std::string> names;
    // Only where gains apply: each channel's.
    std::vector<double> gains;
    std::vector<Pass> passes;
};

// The first-order set in AmbiX: ACN 0 to 3 are W Y Z X, and SN3D's W is FuMa's times the
// square root of 2 (FuMa writes W at -3 dB); the first order's other weights are 1.
const double kRoot2 = std::sqrt(2.0);

bformat::Request With(bformat::Request r, double gainDb, bool normalise, bool headroom) {
    r.gainDb = gainDb;
    r.normalise = normalise;
    r.checks.headroom = headroom;
    return r;
}

bformat::Request FromAmbix(bformat::Request r) {
    r.from = bformat::Convention::Ambix;
    return r;
}

class Plans : public ::testing::TestWithParam<Case> {};

TEST_P(Plans, SayWhatTheRequestMeans) {
    const Case& c = GetParam();
    const bformat::Plan plan(c.request);
    ASSERT_EQ(plan.Problem(), c.problem);
    if (c.problem) return;
    std::vector<std::size_t> from;
    std::vector<std::string> names;
    std::vector<double> gains;
    for (const bformat::PlannedChannel& ch : plan.Channels()) {
        from.push_back(ch.input);
        names.push_back(ch.name);
        if (plan.AppliesGains()) gains.push_back(ch.gain);
    }
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(names, c.names);
    ASSERT_EQ(gains.size(), c.gains.size());
    for (std::size_t k = 0; k < gains.size(); ++k) EXPECT_NEAR(gains[k], c.gains[k], 1e-12) << k;
    EXPECT_EQ(plan.Passes(), c.passes);
}

const double kUp6 = std::pow(10.0, 6.0 / 20);

INSTANTIATE_TEST_SUITE_P(
    Requests, Plans,
    ::testing::Values(
        Case{
            "fuma", Mono(4, Form::Fuma), {}, {0, 1, 2, 3}, {"W", "X", "Y", "Z"}, {}, {Pass::Write}},
        Case{
            "quad", Mono(4, Form::Quad), {}, {0, 1, 2, 3}, {"W", "X", "Y", "Z"}, {}, {Pass::Write}},
        Case{"ambix",
             Mono(4, Form::Ambix),
             {},
             {0, 2, 3, 1},
             {"ACN0", "ACN1", "ACN2", "ACN3"},
             {kRoot2, 1, 1, 1},
             {Pass::Write}},
        // A gain past unity into integers is measured as it is written, where the request
        // asks: no pass of its own.
        Case{"ambixChecked",
             With(Mono(4, Form::Ambix), 0, false, true),
             {},
             {0, 2, 3, 1},
             {"ACN0", "ACN1", "ACN2", "ACN3"},
             {kRoot2, 1, 1, 1},
             {Pass::Write}},
        // AmbiX inputs in ACN order: FuMa reorders them and undoes SN3D's W; AmbiX takes
        // them as they stand.
        Case{"ambixInputsToFuma",
             FromAmbix(Mono(4, Form::Fuma)),
             {},
             {0, 3, 1, 2},
             {"W", "X", "Y", "Z"},
             {1 / kRoot2, 1, 1, 1},
             {Pass::Write}},
        Case{"ambixInputsAsAmbix",
             FromAmbix(Mono(4, Form::Ambix)),
             {},
             {0, 1, 2, 3},
             {"ACN0", "ACN1", "ACN2", "ACN3"},
             {},
             {Pass::Write}},
        Case{"ambixInputsOfNoAmbixSet",
             FromAmbix(Mono(6, Form::Fuma)),
             Unplannable::NoAmbixForm,
             {},
             {},
             {},
             {}},
        Case{"gainUp",
             With(Mono(3, Form::Fuma), 6, false, true),
             {},
             {0, 1, 2},
             {"W", "X", "Y"},
             {kUp6, kUp6, kUp6},
             {Pass::Write}},
        Case{"gainDown",
             With(Mono(3, Form::Fuma), -6, false, true),
             {},
             {0, 1, 2},
             {"W", "X", "Y"},
             {1 / kUp6, 1 / kUp6, 1 / kUp6},
             {Pass::Write}},
        // No gain: the normalising one alone is never past what the peak allows.
        Case{"normalise",
             With(Mono(4, Form::Fuma), 0, true, true),
             {},
             {0, 1, 2, 3},
             {"W", "X", "Y", "Z"},
             {},
             {Pass::Peak, Pass::Write}},
        Case{"normaliseGained",
             With(Mono(4, Form::Fuma), -20, true, true),
             {},
             {0, 1, 2, 3},
             {"W", "X", "Y", "Z"},
             {0.1, 0.1, 0.1, 0.1},
             {Pass::Peak, Pass::Write}},
        Case{"noSet", Mono(2, Form::Fuma), Unplannable::NoSet, {}, {}, {}, {}},
        Case{"quadOfThree", Mono(3, Form::Quad), Unplannable::QuadNeedsFour, {}, {}, {}, {}},
        Case{"ambixOfFive", Mono(5, Form::Ambix), Unplannable::NoAmbixForm, {}, {}, {}, {}},
        // One file's channels, converted.
        Case{"toAmbix",
             Source(4, bformat::Convention::Fuma, Form::Ambix),
             {},
             {0, 2, 3, 1},
             {"ACN0", "ACN1", "ACN2", "ACN3"},
             {kRoot2, 1, 1, 1},
             {Pass::Write}},
        Case{"toFuma",
             Source(4, bformat::Convention::Ambix, Form::Fuma),
             {},
             {0, 3, 1, 2},
             {"W", "X", "Y", "Z"},
             {1 / kRoot2, 1, 1, 1},
             {Pass::Write}},
        Case{"unknown",
             Source(4, std::nullopt, Form::Ambix),
             Unplannable::ConventionUnknown,
             {},
             {},
             {},
             {}},
        Case{"already",
             Source(9, bformat::Convention::Ambix, Form::Ambix),
             Unplannable::NothingToConvert,
             {},
             {},
             {},
             {}},
        Case{"sixToAmbix",
             Source(6, bformat::Convention::Fuma, Form::Ambix),
             Unplannable::NoAmbixForm,
             {},
             {},
             {},
             {}},
        // Split: a file per channel, named as the convention says, all from one pass.
        Case{"splitFuma",
             Source(3, bformat::Convention::Fuma, Form::Split),
             {},
             {0, 1, 2},
             {"W", "X", "Y"},
             {},
             {Pass::Write}},
        Case{"splitAmbix",
             Source(4, bformat::Convention::Ambix, Form::Split),
             {},
             {0, 1, 2, 3},
             {"ACN0", "ACN1", "ACN2", "ACN3"},
             {},
             {Pass::Write}},
        Case{"splitUnknown",
             Source(2, std::nullopt, Form::Split),
             {},
             {0, 1},
             {"1", "2"},
             {},
             {Pass::Write}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Plans, SplitWritesAFileNamedForEachChannel) {
    const bformat::Plan plan(Source(3, bformat::Convention::Fuma, Form::Split));
    std::vector<std::string> outputs;
    for (const bformat::WritePass& w : plan.Writes()) outputs.push_back(w.output);
    EXPECT_EQ(outputs, (std::vector<std::string>{"out_W.wav", "out_X.wav", "out_Y.wav"}));
}

// The passes as they start, each with its place among them: the peak, then the write,
// which refuses on its way gains that clip, with no pass of its own.
struct Passes : testwave::Recorder {
    std::vector<std::string> started;
    void Tell(const bformat::Event& event) override {
        if (const auto* s = std::get_if<bformat::PassStart>(&event))
            started.push_back(std::to_string(static_cast<int>(s->pass)) + " " +
                              std::to_string(s->number) + "/" + std::to_string(s->of));
        Recorder::Tell(event);
    }
};

TEST(Plans, AnnounceEachPassAsItStarts) {
    const testwave::TempDir dir;
    bformat::Request request;
    for (std::uint32_t c = 0; c < 4; ++c) {
        const std::string name = (dir / (std::string(1, "WXYZ"[c]) + ".wav")).string();
        // Full scale: the peak allows no gain, and -12 dB keeps even AmbiX's W below unity.
        testwave::WriteMonoWave(name, testwave::Signal(1000, c));
        request.inputs.push_back({name});
    }
    request.output = (dir / "out.amb").string();
    request.form = Form::Ambix;
    request.normalise = true;
    request.checks.headroom = true;
    for (const double db : {0.0, -12.0}) {
        request.gainDb = db;
        bformat::Plan plan(request);
        ASSERT_EQ(plan.Passes(), (std::vector<Pass>{Pass::Peak, Pass::Write}));
        Passes events;
        const bformat::PlanResult result = plan.Run(events);
        EXPECT_EQ(events.started, (std::vector<std::string>{"0 1/2", "1 2/2"}));
        if (db < 0) {
            EXPECT_EQ(result.outcome, bformat::Outcome::Done);
            EXPECT_EQ(result.written, std::vector<std::string>{request.output});
        } else {
            // W at unity in AmbiX is past full scale: refused by the write.
            EXPECT_EQ(result.outcome, bformat::Outcome::Failed);
            EXPECT_TRUE(result.written.empty());
            EXPECT_FALSE(std::filesystem::exists(request.output));
        }
    }
}

// Bytes in use on the file system that holds `dir`.
std::uintmax_t UsedBytes(const std::filesystem::path& dir) {
    struct statvfs st {};
    if (statvfs(dir.c_str(), &st) != 0) return 0;
    return std::uintmax_t{st.f_blocks - st.f_bfree} * st.f_frsize;
}

// The disk's use at every block, and the figure of the refusal.
struct Watched : testwave::Recorder {
    std::filesystem::path disk;
    std::uintmax_t mostUsed = 0;
    std::vector<double> clips;
    void Tell(const bformat::Event& event) override {
        if (const auto* clip = std::get_if<bformat::event::GainsClip>(&event))
            clips.push_back(clip->overDb);
        Recorder::Tell(event);
    }
    void Advance(std::uint64_t done) override {
        mostUsed = std::max(mostUsed, UsedBytes(disk));
        Recorder::Advance(done);
    }
};

// Gains that clip in the write's first step end the writing there: the rest of a long
// input, 2 MiB of output, is only read for the figure, which is its loudest sample's, at
// the end, and the output takes no room on the disk meanwhile, nor after.
TEST(Plans, AWriteStopsOnceItsGainsClipAndReadsOnForTheFigure) {
    const testwave::TempDir dir;
    const testwave::SmallDisk disk(dir / "disk", 16u << 20);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    constexpr std::size_t kFrames = 262144;
    bformat::Request request;
    for (std::uint32_t c = 0; c < 4; ++c) {
        const std::string name = (dir / (std::string(1, "WXYZ"[c]) + ".wav")).string();
        std::vector<std::int16_t> samples = testwave::Signal(kFrames, c);
        if (c == 0) {
            for (std::int16_t& v : samples) v = static_cast<std::int16_t>(v / 4);
            samples.front() = 26214;  // 0.8 of full scale: 1.13 as AmbiX's W
            samples.back() = -32768;  // 1.41 below
        }
        testwave::WriteMonoWave(name, samples);
        request.inputs.push_back({name});
    }
    request.output = (dir / "disk" / "out.wav").string();
    request.form = Form::Ambix;
    request.checks.headroom = true;
    request.sync = false;
    Watched events;
    events.disk = dir / "disk";
    const std::uintmax_t empty = UsedBytes(events.disk);

    const bformat::PlanResult result = bformat::Plan(request).Run(events);
    EXPECT_EQ(result.outcome, bformat::Outcome::Failed);
    // -32768 times the square root of 2 against the lowest step.
    ASSERT_EQ(events.clips.size(), 1u);
    EXPECT_NEAR(events.clips[0], 20 * std::log10(std::sqrt(2.0)), 1e-9);
    ASSERT_FALSE(events.advances.empty());
    EXPECT_EQ(events.advances.back(), kFrames * 2);
    EXPECT_LT(events.mostUsed - empty, 64u << 10);
    EXPECT_EQ(UsedBytes(events.disk), empty);
    EXPECT_TRUE(std::filesystem::is_empty(events.disk));
}

// What a write tells of its inputs' levels.
struct Levels : testwave::Recorder {
    std::vector<double> ratios;
    void Tell(const bformat::Event& event) override {
        if (const auto* levels = std::get_if<bformat::event::LevelsDisagree>(&event))
            ratios.push_back(levels->ratio);
        Recorder::Tell(event);
    }
};

// The levels are measured over spans of the stream wherever its steps are cut: a long
// 24-bit take, its level changing along it and its end inside a span, finds the same
// ratio, to the last bit, written side by side from single files as read in turn from W in
// two parts, in steps that cut a span in two.
TEST(Plans, TheLevelsAreTheSameHoweverTheStepsAreCut) {
    const testwave::TempDir dir;
    constexpr std::size_t kFrames = 9 * 65536 + 5000;
    constexpr std::size_t kCut = 200001;
    // A tenth of full scale, in 24-bit steps.
    const std::vector<double> w = testwave::Noise(kFrames, 0x800000 / 10.0, 3);
    // SN3D's weights for a wave from one direction, their level swaying along the take.
    const std::array<double, 3> xyz = {0.6, 0.64, 0.48};
    std::array<std::vector<double>, 4> channels = {w, w, w, w};
    for (std::size_t i = 0; i < kFrames; ++i) {
        // A level of its own every 20000 frames.
        const std::size_t stretch = i / 20000;
        const double sway = 1 + 0.1 * std::sin(static_cast<double>(stretch));
        for (std::size_t c = 1; c < 4; ++c) channels[c][i] = w[i] * xyz[c - 1] * sway;
    }
    const auto write = [&](const std::string& name, const std::vector<double>& values) {
        const std::string path = (dir / name).string();
        testwave::WriteFile(path, testwave::MonoWave(values, wave::kInt24));
        return path;
    };
    bformat::Request whole;
    for (std::size_t c = 0; c < 4; ++c)
        whole.inputs.push_back({write(std::string(1, "WXYZ"[c]) + ".wav", channels[c])});
    bformat::Request parted = whole;
    parted.inputs[0] = {write("W1.wav", {w.begin(), w.begin() + kCut}),
                        write("W2.wav", {w.begin() + kCut, w.end()})};
    whole.output = (dir / "whole.amb").string();
    parted.output = (dir / "parted.amb").string();
    whole.sync = parted.sync = false;
    // Steps of 100000 frames: the second ends inside the span from 196608.
    parted.blockBytes = 300000;

    Levels sides, turns;
    ASSERT_EQ(bformat::Plan(whole).Run(sides).outcome, bformat::Outcome::Done);
    ASSERT_EQ(bformat::Plan(parted).Run(turns).outcome, bformat::Outcome::Done);
    ASSERT_EQ(sides.ratios.size(), 1u);
    ASSERT_EQ(turns.ratios.size(), 1u);
    EXPECT_NEAR(sides.ratios[0], 1, 0.1);
    EXPECT_EQ(sides.ratios[0], turns.ratios[0]);
    EXPECT_EQ(testwave::ReadFile(whole.output), testwave::ReadFile(parted.output));
}

// A long file split side by side: each channel's every sample in its own file, in order,
// from a file whose samples start at no whole page and end inside a step.
TEST(Plans, ALongFileIsSplitWhole) {
    const testwave::TempDir dir;
    constexpr std::size_t kFrames = 1000003;  // 11 MiB of 24-bit frames of four channels
    std::array<testwave::Bytes, 4> channels;
    testwave::Bytes frames;
    std::uint32_t state = 1;
    for (std::size_t k = 0; k < kFrames; ++k)
        for (testwave::Bytes& channel : channels) {
            state = state * 1664525u + 1013904223u;
            for (const std::uint32_t shift : {8u, 16u, 24u}) {
                channel.push_back(static_cast<std::uint8_t>(state >> shift));
                frames.push_back(channel.back());
            }
        }
    bformat::Request request;
    request.source = (dir / "take.amb").string();
    request.sourceChannels = 4;
    request.from = bformat::Convention::Fuma;
    request.form = Form::Split;
    request.output = (dir / "take").string();
    request.sync = false;
    testwave::WaveBuilder()
        .Fmt(testwave::PcmFormat(4, 48000, 24))
        .Chunk("iXML", testwave::TextBytes(testwave::IxmlDocument({"W", "X", "Y", "Z"})))
        .Data(frames)
        .WriteTo(request.source);

    testwave::Recorder events;
    ASSERT_EQ(bformat::Plan(request).Run(events).outcome, bformat::Outcome::Done);
    EXPECT_EQ(events.said, std::vector<std::string>{});
    for (std::size_t c = 0; c < 4; ++c) {
        const auto name = dir / ("take_" + std::string(1, "WXYZ"[c]) + ".wav");
        EXPECT_EQ(testwave::ChunkPayload(testwave::ReadFile(name), "data"), channels[c]) << name;
    }
}

}  // namespace

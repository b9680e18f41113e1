#include "bformat/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
using bformat::Slot;

// Records every event as a line, so a test states the whole story it expects.
struct Recorder : bformat::Events {
    std::vector<std::string> said;
    std::uint32_t max = 0;
    std::vector<std::uint32_t> advances;

    void InputOpenFailed(Slot s, const std::string&, const DrelWaveFile& w) override {
        said.push_back(std::string("open ") + bformat::Letter(s) + ": " + w.LastError());
    }
    void InputUnsuitable(Slot s, const std::string&, bformat::Unsuitable why, const WAVEFORMATEX&,
                         std::uint32_t) override {
        said.push_back(std::string("unsuitable ") + bformat::Letter(s) + " " +
                       std::to_string(static_cast<int>(why)));
    }
    void OutputIsInput(Slot s, const std::string&) override {
        said.push_back(std::string("output is ") + bformat::Letter(s));
    }
    void OutputTooLarge(std::uint64_t) override { said.push_back("too large"); }
    void OutputOpenFailed(const std::string&, const DrelWaveFile&) override {
        said.push_back("output open failed");
    }
    void InputShort(Slot s, const std::string&, std::uint64_t n) override {
        said.push_back(std::string("short ") + bformat::Letter(s) + " " + std::to_string(n));
    }
    void InputLong(Slot s, const std::string&, std::uint64_t n) override {
        said.push_back(std::string("long ") + bformat::Letter(s) + " " + std::to_string(n));
    }
    void WriteFailed(const std::string&, const DrelWaveFile&) override { said.push_back("write failed"); }
    void CloseFailed(const std::string&, const DrelWaveFile&) override { said.push_back("close failed"); }
    void Begin(std::uint32_t total) override { max = total; }
    void Advance(std::uint32_t done) override { advances.push_back(done); }
    void End() override {}
};

struct Job {
    TempDir dir;
    std::array<DrelWaveFile, 4> in;
    DrelWaveFile out;
    bformat::ConvertJob job;
    WAVEFORMATEXTENSIBLE format{};

    explicit Job(const std::array<std::vector<std::int16_t>, 4>& samples) {
        for (std::size_t c = 0; c < 4; ++c) {
            const auto name = dir / (std::string(1, "wxyz"[c]) + ".wav");
            WriteMonoWave(name, samples[c]);
            job.inputs[c] = {&in[c], name.string()};
        }
        job.output = &out;
        job.outputName = (dir / "out.amb").string();
    }
};

TEST(Engine, InterleavesFourInputsInOrder) {
    const std::array<std::vector<std::int16_t>, 4> s = {Signal(48000, 1), Signal(48000, 2),
                                                        Signal(48000, 3), Signal(48000, 4)};
    Job j(s);
    Recorder r;
    ASSERT_EQ(bformat::Convert(j.job, j.format, r), bformat::Outcome::Done);
    EXPECT_TRUE(r.said.empty());
    EXPECT_EQ(r.max, 96000u);
    EXPECT_EQ(r.advances.size(), 12u);

    const Bytes file = ReadFile(j.job.outputName);
    ASSERT_EQ(file.size(), 80u + 384000u);
    EXPECT_EQ(Get32(file, 76), 384000u);
    for (std::size_t k = 0; k < 48000; ++k)
        for (std::size_t c = 0; c < 4; ++c)
            ASSERT_EQ(static_cast<std::int16_t>(Get16(file, 80 + 8 * k + 2 * c)), s[c][k]);
}

}  // namespace

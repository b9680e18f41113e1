#pragma once

// An engine event listener for tests: every event becomes a line of `said`, so a test
// states the whole story it expects; progress is kept apart.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bformat/Engine.h"

namespace testwave {

struct Recorder : bformat::Events {
    std::vector<std::string> said;
    std::uint64_t max = 0;
    std::vector<std::uint64_t> advances;

    void InputOpenFailed(bformat::Slot s, const std::string&, const DrelWaveFile& w) override {
        said.push_back(std::string("open ") + bformat::Letter(s) + ": " + w.LastError());
    }
    void InputUnsuitable(bformat::Slot s, const std::string&, bformat::Unsuitable why,
                         const DrelWaveFile&, std::uint32_t) override {
        said.push_back(std::string("unsuitable ") + bformat::Letter(s) + " " +
                       std::to_string(static_cast<int>(why)));
    }
    void RateUnusable(bformat::Slot s, const std::string&, std::uint32_t rate,
                      std::uint64_t bytesPerSecond) override {
        said.push_back(std::string("rate ") + bformat::Letter(s) + " " + std::to_string(rate) +
                       " " + std::to_string(bytesPerSecond));
    }
    void FormatsDiffer(wave::SampleFormat widest) override {
        said.push_back("widest " + std::to_string(static_cast<int>(widest.encoding)) + " " +
                       std::to_string(widest.bits));
    }
    void InputSizeUnknown(bformat::Slot s, const std::string&, std::uint64_t n) override {
        said.push_back(std::string("unknown size ") + bformat::Letter(s) + " " + std::to_string(n));
    }
    void OutputIsInput(bformat::Slot s, const std::string&) override {
        said.push_back(std::string("output is ") + bformat::Letter(s));
    }
    void OutputTooLarge(std::uint64_t) override { said.push_back("too large"); }
    void OutputOpenFailed(const std::string&, const DrelWaveFile&) override {
        said.push_back("output open failed");
    }
    void InputCutShort(bformat::Slot s, const std::string&, std::uint64_t n) override {
        said.push_back(std::string("cut short ") + bformat::Letter(s) + " " + std::to_string(n));
    }
    void InputShort(bformat::Slot s, const std::string&, std::uint64_t n) override {
        said.push_back(std::string("short ") + bformat::Letter(s) + " " + std::to_string(n));
    }
    void InputLong(bformat::Slot s, const std::string&, std::uint64_t n) override {
        said.push_back(std::string("long ") + bformat::Letter(s) + " " + std::to_string(n));
    }
    void Clipped(std::uint64_t clipped, std::uint64_t notANumber) override {
        said.push_back("clipped " + std::to_string(clipped) + " nan " + std::to_string(notANumber));
    }
    void ChunkLeftBehind(const std::string&, const char* chunk,
                         bformat::ChunkProblem why) override {
        said.push_back(std::string("left behind ") + chunk +
                       (why == bformat::ChunkProblem::TooLarge ? " too large" : " malformed"));
    }
    void TimeReferenceDiffers(bformat::Slot s, const std::string&, std::int64_t n) override {
        said.push_back(std::string("time reference ") + bformat::Letter(s) + " " +
                       std::to_string(n));
    }
    void PartDoesNotContinue(bformat::Slot s, const std::string& file, std::int64_t n) override {
        said.push_back(std::string("part ") + bformat::Letter(s) + " " + file + " " +
                       std::to_string(n));
    }
    void WriteFailed(const std::string&, const DrelWaveFile&) override {
        said.push_back("write failed");
    }
    void CloseFailed(const std::string&, const DrelWaveFile&) override {
        said.push_back("close failed");
    }
    void Begin(std::uint64_t total) override { max = total; }
    void Advance(std::uint64_t done) override { advances.push_back(done); }
    void End() override {}
    // Stops the work once this many blocks are done.
    std::optional<std::size_t> stopAfter;
    bool Cancelled() override { return stopAfter && advances.size() >= *stopAfter; }
};

}  // namespace testwave

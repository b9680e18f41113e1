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
    std::uint32_t max = 0;
    std::vector<std::uint32_t> advances;

    void InputOpenFailed(bformat::Slot s, const std::string&, const DrelWaveFile& w) override {
        said.push_back(std::string("open ") + bformat::Letter(s) + ": " + w.LastError());
    }
    void InputUnsuitable(bformat::Slot s, const std::string&, bformat::Unsuitable why,
                         const WAVEFORMATEX&, std::uint32_t) override {
        said.push_back(std::string("unsuitable ") + bformat::Letter(s) + " " +
                       std::to_string(static_cast<int>(why)));
    }
    void OutputIsInput(bformat::Slot s, const std::string&) override {
        said.push_back(std::string("output is ") + bformat::Letter(s));
    }
    void OutputTooLarge(std::uint64_t) override { said.push_back("too large"); }
    void OutputOpenFailed(const std::string&, const DrelWaveFile&) override {
        said.push_back("output open failed");
    }
    void InputShort(bformat::Slot s, const std::string&, std::uint64_t n) override {
        said.push_back(std::string("short ") + bformat::Letter(s) + " " + std::to_string(n));
    }
    void InputLong(bformat::Slot s, const std::string&, std::uint64_t n) override {
        said.push_back(std::string("long ") + bformat::Letter(s) + " " + std::to_string(n));
    }
    void WriteFailed(const std::string&, const DrelWaveFile&) override {
        said.push_back("write failed");
    }
    void CloseFailed(const std::string&, const DrelWaveFile&) override {
        said.push_back("close failed");
    }
    void Begin(std::uint32_t total) override { max = total; }
    void Advance(std::uint32_t done) override { advances.push_back(done); }
    void End() override {}
    // Stops the work once this many blocks are done.
    std::optional<std::size_t> stopAfter;
    bool Cancelled() override { return stopAfter && advances.size() >= *stopAfter; }
};

}  // namespace testwave

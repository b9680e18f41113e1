/*
 * Turns the typed events of an engine run into short strings that compare with ==. Tell unpacks
 * the variant and overload resolution picks the On for its type, which appends one line; a type
 * with no overload of its own falls to the template at the end and leaves no trace. Begin and
 * Advance bypass said, and the number of Advance calls is what Cancelled weighs against stopAfter.
 * Nothing is ever cleared, so a recorder used for two runs holds the lines of both.
 */
#pragma once

// An engine event listener for tests: every event becomes a line of `said`, so a test
// states the whole story it expects; progress is kept apart.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bformat/Engine.h"

namespace testwave {

struct Recorder : bformat::Events {
    std::vector<std::string> said;
    std::uint64_t max = 0;
    // One entry for each Advance call, in order; Cancelled relies on its size, not on the values.
    std::vector<std::uint64_t> advances;

    void Tell(const bformat::Event& event) override {
        // The generic lambda is compiled once for each alternative, so the On overload is chosen
        // by the event's static type.
        std::visit([this](const auto& e) { On(e); }, event);
    }
    void Begin(std::uint64_t total) override { max = total; }
    void Advance(std::uint64_t done) override { advances.push_back(done); }
    // Stops the work once this many blocks are done.
    std::optional<std::size_t> stopAfter;
    // Unset, it never stops the work; 0 stops it before any Advance, and 2 from the second Advance
    // on.
    bool Cancelled() override { return stopAfter && advances.size() >= *stopAfter; }

  private:
    // A string rather than a char, because adding a char to a literal such as "open " would move
    // the pointer instead of joining text.
    static std::string L(bformat::Slot s) { return std::string(1, bformat::Letter(s)); }
    // "-480" for 480 samples before.
    static std::string Signed(bformat::event::Distance d) {
        // The sign comes from the flag alone, so a distance of 0 with before set reads "-0".
        std::string text = d.before ? "-" : "";
        text += std::to_string(d.samples);
        return text;
    }

    void On(const bformat::event::InputOpenFailed& e) {
        said.push_back("open " + L(e.slot) + ": " + e.failure.text);
    }
    void On(const bformat::event::InputUnsuitable& e) {
        // The reason is written as its number, so reordering the enumerators in the engine changes
        // the text that tests expect.
        said.push_back("unsuitable " + L(e.slot) + " " + std::to_string(static_cast<int>(e.why)));
    }
    void On(const bformat::event::RateUnusable& e) {
        said.push_back("rate " + L(e.slot) + " " + std::to_string(e.rate) + " " +
                       std::to_string(e.bytesPerSecond));
    }
    void On(const bformat::event::FormatsDiffer& e) {
        said.push_back("widest " + std::to_string(static_cast<int>(e.widest.encoding)) + " " +
                       std::to_string(e.widest.bits));
    }
    void On(const bformat::event::InputSizeUnknown& e) {
        said.push_back("unknown size " + L(e.slot) + " " + std::to_string(e.samples));
    }
    void On(const bformat::event::OutputIsInput& e) { said.push_back("output is " + L(e.slot)); }
    void On(const bformat::event::OutputTooLarge&) { said.push_back("too large"); }
    void On(const bformat::event::OutputOpenFailed&) { said.push_back("output open failed"); }
    void On(const bformat::event::InputCutShort& e) {
        said.push_back("cut short " + L(e.slot) + " " + std::to_string(e.missingSamples));
    }
    void On(const bformat::event::InputShort& e) {
        said.push_back("short " + L(e.slot) + " " + std::to_string(e.missingSamples));
    }
    void On(const bformat::event::InputLong& e) {
        said.push_back("long " + L(e.slot) + " " + std::to_string(e.unusedSamples));
    }
    void On(const bformat::event::Clipped& e) {
        // Both counts are written even when one is zero, as in "clipped 0 nan 3".
        said.push_back("clipped " + std::to_string(e.clipped) + " nan " +
                       std::to_string(e.notANumber));
    }
    void On(const bformat::event::ChunkLeftBehind& e) {
        // Every problem other than TooLarge is told as malformed, so a new kind of problem would
        // need its own word here.
        said.push_back("left behind " + e.chunk +
                       (e.why == bformat::ChunkProblem::TooLarge ? " too large" : " malformed"));
    }
    void On(const bformat::event::TimeCodeNotCarried& e) {
        said.push_back("time code of " + L(e.slot) + " not carried");
    }
    void On(const bformat::event::TimeReferenceDiffers& e) {
        said.push_back("time reference " + L(e.slot) + " " + Signed(e.distance));
    }
    void On(const bformat::event::PartDoesNotContinue& e) {
        said.push_back("part " + L(e.slot) + " " + e.file + " " + Signed(e.distance));
    }
    void On(const bformat::event::WriteFailed&) { said.push_back("write failed"); }
    void On(const bformat::event::CloseFailed&) { said.push_back("close failed"); }
    // The passes of a plan, and what only a plan says, are the plan tests' to tell.
    template <class Other>
    void On(const Other&) {}
};

}  // namespace testwave

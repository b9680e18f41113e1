#pragma once

// The one place in the engine that starts threads. A pass is an ordered pipeline: pieces
// of the stream from a fixed pool are read, taken through the stages and handed to the
// sinks. Progress and the question whether to stop stay on the caller's thread; a thread
// the system does not give is never waited for, its work done by the caller instead; what
// any thread throws stops the others and is thrown on the caller once they have ended.
//
// Two configurations:
// - In turn: a pipeline whose stations each take one piece per turn, the read, each stage
//   that runs in order, then the sinks with the stages that only look beside them; the
//   pool holds one piece per station, so each piece is in one station at a time.
// - Side by side (lanes): where no stage runs in order, every input is read at any place
//   and every sink writes at a place, each lane takes the next piece, reads it, takes it
//   through the stages and writes it at its place; the caller counts progress and takes
//   the findings in the stream's order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "bformat/Events.h"
#include "bformat/Inputs.h"
#include "bformat/Source.h"
#include "bformat/Stage.h"

namespace bformat {

enum class Outcome { Done, Failed, Cancelled };

// The bytes of every input a piece holds in turn, when blocks are small, and side by side.
inline constexpr std::size_t kStepBytes = std::size_t{2} << 20;
inline constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// W's frames in pieces of whole blocks: about `pieceBytes` of all the inputs, or one block
// when blocks are larger, or all of them when they are fewer: a short take's buffers are
// its own size. Progress comes once per block, counted in W's bytes.
class ReadSteps {
  public:
    ReadSteps(std::uint64_t frames, const InputSet& set, std::uint32_t blockBytes,
              std::size_t pieceBytes = kStepBytes);

    std::size_t ReadFrames() const { return readFrames_; }
    std::uint64_t TotalFrames() const { return frames_; }
    std::uint64_t TotalBytes() const { return frames_ * bytesPerSample_; }
    std::uint64_t Count() const { return (frames_ + readFrames_ - 1) / readFrames_; }
    // The frames of piece `step`, of Count().
    std::size_t Frames(std::uint64_t step) const;

    // Counts `frames` as done, with one Advance for every block they held.
    void Done(std::size_t frames, Events& events);

  private:
    std::uint64_t frames_;
    std::uint64_t done_ = 0;
    std::uint32_t bytesPerSample_;
    std::size_t blockFrames_;
    std::size_t readFrames_;
};

// Takes a piece after the stages, in the stream's order; false stops the pass, failed.
using Take = std::function<bool(const Piece& piece)>;

// Every piece in turn, through `stages`, to `take`. Progress begins here; the caller ends it.
Outcome RunInTurn(ReadSteps& steps, SourceReader& reader, std::span<Stage* const> stages,
                  const Take& take, Events& events);

// Every piece side by side, written at its place in each of `sinks`, whose room each
// reserves first. None where that cannot be: a stage runs in order, a sink cannot write at
// a place or reserve, or no lane got a thread and its memory; then the caller takes the
// pieces in turn. `failed` is set to the sink whose write failed first.
std::optional<Outcome> RunInLanes(ReadSteps& steps, SourceReader& reader,
                                  std::span<Stage* const> stages, std::span<Sink* const> sinks,
                                  Events& events, std::optional<std::size_t>& failed);

}  // namespace bformat

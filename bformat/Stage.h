#pragma once

// What happens to a piece of the stream between its read and its sinks, and where its frames
// go: the two seams of the pipeline (bformat/Pipeline.h). A new kind of work on the samples
// is a Stage, a new kind of output a Sink; neither starts a thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bformat/Events.h"
#include "bformat/Source.h"

namespace bformat {

// What a look at one piece found, to be added to what was found in the pieces before it;
// none where there is nothing to add.
using Finding = std::function<void()>;

// One piece of the stream, from the pipeline's fixed pool: frames [first, first + frames) of
// every input as read, and what the stages made of them, owned by the piece for as long as
// it is in the pool, so that no stage's result is kept anywhere a later piece could reach.
struct Piece {
    Block read;
    std::uint64_t first = 0;
    std::size_t frames = 0;
    // Each output channel's samples in the output's format, where a sink takes them: in
    // `read` where no stage changes a channel, in `made` where one does. A stage that makes
    // another count of channels sets as many.
    std::vector<const std::uint8_t*> channels;
    std::vector<std::vector<std::uint8_t>> made;
    // A stage found, by this piece, that the stream goes past what the output can hold:
    // nothing from here on is written.
    bool overRange = false;
    // What the stages that only look found, taken in the stream's order.
    Finding found;
};

// What is done to every piece's channels: a change of level or convention, a matrix, a
// filter, a look that measures. Stages run in the order the list gives them.
class Stage {
  public:
    // What the pipeline must know to decide where and when a stage may run.
    struct Needs {
        // It keeps state from one piece to the next (a filter, dither's generator) or its
        // result depends on the order pieces come in: it takes every piece in order, one at
        // a time, and the pieces cannot be taken side by side.
        bool inOrder = false;
        // It only reads the piece, changing nothing a sink or a later stage reads: it runs
        // beside the sinks, on the same piece.
        bool onlyLooks = false;
    };

    virtual ~Stage() = default;
    virtual Needs Says() const = 0;
    // Gives a piece of the pool, of at most `frames`, the room for what the stage makes, and
    // points the piece's channels at it: once, before the stream starts.
    virtual void Prepare(Piece& piece, std::size_t frames) = 0;
    virtual void Process(Piece& piece) = 0;
};

// Where the frames go, piece after piece: a wave file, one of split's mono files.
class Sink {
  public:
    // The pieces taken at their places, in any order, by several threads at once: room
    // reserved for the whole stream first.
    class Placed {
      public:
        virtual ~Placed() = default;
        // False where the room could not be had: then the pieces are appended in order.
        virtual bool Reserve() = 0;
        // The bytes a piece of `frames` needs to be built in before it is written.
        virtual std::size_t RoomFor(std::size_t frames) const = 0;
        virtual bool WriteAt(const Piece& piece, std::uint8_t* room) = 0;
        // Once every piece is written at its place.
        virtual bool Written() = 0;
    };

    virtual ~Sink() = default;
    // The piece's frames after those before it; false where the write fell short.
    virtual bool Append(const Piece& piece) = 0;
    // How it takes pieces at their places; none where it can only append.
    virtual Placed* AtPlaces() { return nullptr; }
    // Everything held is made complete and lasting, under no name yet: every sink of a job
    // completes before the first commits.
    virtual bool Complete() = 0;
    // Takes the names of `sinks`, this one among them and all of its kind, as one set, as
    // nearly at once as names allow: the first that failed, or their count.
    virtual std::size_t CommitSet(std::span<Sink* const> sinks) = 0;
    // Throws away what was written: nothing is left at its name but what was there.
    virtual void Abandon() = 0;
    virtual const std::string& Name() const = 0;
    // Why the last call failed.
    virtual FileFailure Failure() const = 0;
};

}  // namespace bformat

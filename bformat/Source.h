#pragma once

// Where a channel's samples come from: one or more parts that continue one another (a
// take a recorder split across files), each one channel of a wave file. A join's inputs
// are mono files of one part each; a conversion takes every channel of one file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "wave/DrelWaveFile.h"
#include "wave/SampleFormat.h"

namespace bformat {

struct Part {
    DrelWaveFile* wave;
    std::string name;
    // Which of the file's channels.
    std::uint16_t channel = 0;
};

struct Channel {
    // All of one mono file.
    Channel(DrelWaveFile* wave, std::string name) : parts{{wave, std::move(name), 0}} {}
    Channel(std::vector<Part> continuing, std::uint16_t channelsPerFile)
        : parts(std::move(continuing)), fileChannels(channelsPerFile) {}

    // In the order they are read. Channels whose parts are the same wave files, in the same
    // order, share them, each file opened and read once; a wave file is shared whole or not
    // at all.
    std::vector<Part> parts;
    // How many channels each part's file must hold.
    std::uint16_t fileChannels = 1;
};
// In the set's order, W first: W's length and rate are the output's.
using Channels = std::vector<Channel>;

// One step's frames of every channel, each in its own format, as SourceReader reads them.
class Block {
  public:
    const std::uint8_t* Bytes(std::size_t c) const { return bytes_[c].get(); }
    wave::SampleFormat Format(std::size_t c) const { return formats_[c]; }
    std::size_t Count() const { return formats_.size(); }

  private:
    friend class SourceReader;
    std::vector<wave::SampleFormat> formats_;
    // Left as the allocator gives them: every read writes each byte it is asked for, the
    // zeros past an input's end included, and a block's pages are first touched by the
    // thread that reads into it.
    std::vector<std::unique_ptr<std::uint8_t[]>> bytes_;
    // Where ReadAt reads a file of several channels, one for each such run, its frames as
    // the file holds them: made with the block, so that a block ReadAt is given needs no
    // more memory once it is made.
    std::vector<std::unique_ptr<std::uint8_t[]>> runFrames_;
    std::size_t capacity_ = 0;  // frames
};

// Reads the same frames of every channel, each in its own format, from part to part: each
// file once, however many of its channels are used, straight into the channel's own
// buffer when it is a mono file feeding one channel. A part gives its whole frames and no
// more; what a channel lacks after its last part is zero, and counted. Blocks are apart from
// the reader, so that one is read while another is used.
class SourceReader {
  public:
    SourceReader(const Channels& channels, std::span<const wave::SampleFormat> formats,
                 std::size_t maxFrames);

    // Room for `frames`, at most the most a Read is given.
    Block NewBlock(std::size_t frames) const;
    // The same, for ReadAt.
    Block NewBlockAt(std::size_t frames) const;
    void Read(std::size_t frames, Block& into);

    // The samples channel c could not supply, of all it was asked for.
    std::uint64_t Missing(std::size_t c) const { return runs_[runOf_[c]].missing; }

    // Whether every channel's file is of one part: then any frames can be read at any time,
    // by ReadAt, into a block NewBlockAt made.
    bool Positional() const;
    // The `frames` from frame `first` on, as Read would have them there, adding to `missing`
    // (one count per channel) the samples they lack. It moves nothing Read goes by, and may
    // run beside itself on other threads; Count then adds what they lacked to Missing.
    void ReadAt(std::uint64_t first, std::size_t frames, Block& into,
                std::span<std::uint64_t> missing) const;
    void Count(std::span<const std::uint64_t> missing);

  private:
    // One run of parts, read frame by frame for every channel it feeds.
    struct Run {
        std::vector<DrelWaveFile*> parts;
        std::uint32_t frameBytes = 0;
        std::size_t part = 0;
        std::uint64_t left = 0;  // whole frames still to come from the current part
        std::uint64_t missing = 0;
        std::vector<std::size_t> channels;  // fed by it, with their place in its frame
        std::vector<std::uint16_t> places;
        std::vector<std::uint8_t> frames;  // interleaved, unless it feeds one mono channel
    };
    void ReadRun(Run& run, std::uint8_t* to, std::size_t frames);
    // `frames` of the run's frames at `from` to its channels' places from frame `first` on.
    void Spread(const Run& run, const std::uint8_t* from, std::size_t first, std::size_t frames,
                Block& into) const;

    std::vector<wave::SampleFormat> formats_;
    std::size_t maxFrames_;
    std::vector<Run> runs_;
    std::vector<std::size_t> runOf_;
};

// A file's whole frames: what the join counts, however many bytes past them it holds.
std::uint64_t HeldFrames(const DrelWaveFile& wave, std::uint32_t frameBytes);

}  // namespace bformat

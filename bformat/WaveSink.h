#pragma once

// A wave file as a sink: the pieces' channels it holds interleaved straight into the
// file's own buffer, or, where its room is reserved, built a piece at a time and written
// at their place.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bformat/Stage.h"
#include "wave/DrelWaveFile.h"

namespace bformat {

class WaveSink final : public Sink, public Sink::Placed {
  public:
    // The output `file`, opened, at `name`, holding `channels` of the pieces, in order,
    // `frames` of them in all.
    WaveSink(DrelWaveFile& file, const std::string& name, std::span<const std::size_t> channels,
             std::size_t sampleBytes, std::uint64_t frames);

    bool Append(const Piece& piece) override;
    Sink::Placed* AtPlaces() override { return this; }
    bool Complete() override;
    std::size_t CommitSet(std::span<Sink* const> sinks) override;
    void Abandon() override;
    const std::string& Name() const override { return name_; }
    FileFailure Failure() const override;

    bool Reserve() override;
    std::size_t RoomFor(std::size_t frames) const override;
    bool WriteAt(const Piece& piece, std::uint8_t* room) override;
    bool Written() override;

  private:
    // Frames [first, first + count) of the piece, interleaved at `out`.
    void Put(const Piece& piece, std::size_t first, std::size_t count, std::uint8_t* out) const;
    std::uint64_t DataBytes() const { return frames_ * frameBytes_; }

    DrelWaveFile& file_;
    std::string name_;
    std::vector<std::size_t> channels_;
    std::size_t sampleBytes_;
    std::size_t frameBytes_;
    std::uint64_t frames_;
};

}  // namespace bformat

/*
 * Lays chosen channels of each piece out as interleaved frames in a wave file, by one of two
 * routes that share Put. Append adds pieces in call order at the file's running end; WriteAt
 * computes each piece's place from its first frame, so it needs no running position. Reserve and
 * Written bracket the second route with the same byte total, fixed by the frame count given at
 * construction.
 */
#include "bformat/WaveSink.h"

#include <algorithm>
#include <array>

#include "bformat/Engine.h"
#include "bformat/Samples.h"
#include "platform/mmio.h"

namespace bformat {

WaveSink::WaveSink(DrelWaveFile& file, const std::string& name,
                   std::span<const std::size_t> channels, std::size_t sampleBytes,
                   std::uint64_t frames)
    : file_(file),
      name_(name),
      channels_(channels.begin(), channels.end()),
      sampleBytes_(sampleBytes),
      frameBytes_(channels.size() * sampleBytes),
      frames_(frames) {}

void WaveSink::Put(const Piece& piece, std::size_t first, std::size_t count,
                   std::uint8_t* out) const {
    // Holds at most kMaxChannels pointers, so channels_ must not be longer.
    std::array<const std::uint8_t*, kMaxChannels> at{};
    for (std::size_t k = 0; k < channels_.size(); ++k)
        at[k] = piece.channels[channels_[k]] + first * sampleBytes_;
    Interleave({at.data(), channels_.size()}, sampleBytes_, count, out);
}

// Straight into the file's own buffer, whole frames at a time: one copy fewer than building
// them apart. A frame the buffer's end would cut goes through Write.
bool WaveSink::Append(const Piece& piece) {
    std::size_t done = 0;
    while (done < piece.frames) {
        std::uint8_t* at = nullptr;
        std::uint32_t room = 0;
        if (Failed(file_.DataRoom(&at, &room))) return false;
        // With 6-byte frames and 20 bytes of room, n is 3 and 18 bytes are filled; if 2 then
        // remain, n is 0 and the next frame goes through Write.
        const std::size_t n = std::min(piece.frames - done, room / frameBytes_);
        if (n == 0) {
            std::array<std::uint8_t, kMaxChannels * sizeof(double)> one{};
            Put(piece, done, 1, one.data());
            std::uint32_t written = 0;
            const auto bytes = static_cast<std::uint32_t>(frameBytes_);
            // A short write counts as failure too, since it would leave part of a frame.
            if (Failed(file_.Write(bytes, one.data(), &written)) || written != bytes) return false;
            ++done;
            continue;
        }
        Put(piece, done, n, at);
        file_.Stored(static_cast<std::uint32_t>(n * frameBytes_));
        done += n;
    }
    return true;
}

bool WaveSink::Complete() { return !Failed(file_.Complete()); }
std::size_t WaveSink::CommitSet(std::span<Sink* const> sinks) {
    std::vector<DrelWaveFile*> files;
    // A sink of another type throws std::bad_cast here, before CloseSet is reached.
    for (Sink* s : sinks) files.push_back(&dynamic_cast<WaveSink&>(*s).file_);
    return DrelWaveFile::CloseSet(files);
}
void WaveSink::Abandon() { file_.Abandon(); }
FileFailure WaveSink::Failure() const { return FailureOf(file_); }

bool WaveSink::Reserve() { return file_.ReserveData(DataBytes()); }

// The frames start at their place's offset into its page (see kMmioPageSize).
std::size_t WaveSink::RoomFor(std::size_t frames) const {
    return frames * frameBytes_ + kMmioPageSize;
}

bool WaveSink::WriteAt(const Piece& piece, std::uint8_t* room) {
    const std::uint64_t at = piece.first * frameBytes_;
    std::uint8_t* to = room;
    // Unsigned wraparound keeps this right when the address exceeds the file position: with
    // 4096-byte pages, position 5000 and address 8192 give a shift of 904. The shift is always
    // under a page, which RoomFor's extra page covers.
    to += (file_.DataStart() + at - reinterpret_cast<std::uintptr_t>(to)) % kMmioPageSize;
    Put(piece, 0, piece.frames, to);
    return !Failed(
        file_.WriteDataAt(at, to, static_cast<std::uint32_t>(piece.frames * frameBytes_)));
}

bool WaveSink::Written() { return !Failed(file_.DataWritten(DataBytes())); }

}  // namespace bformat

/*
 * Builds the bext and iXML chunks an output carries from the first part of the first input, and
 * checks the inputs' time references against each other and from part to part. Both public
 * functions read bext through BextOf, which separates a chunk that is absent from one that cannot
 * be used. Problems go to Events and stop nothing: a chunk that cannot be carried is left out and
 * the rest goes on. CarriedChunks needs at least one input, and both functions take the format and
 * parts of each input as already there.
 */
#include "bformat/Metadata.h"

#include <optional>
#include <set>
#include <string_view>

#include "bformat/Engine.h"
#include "meta/Bext.h"
#include "meta/Ixml.h"
#include "wave/ChunkIds.h"

namespace bformat {

namespace {

// At most one of the two fields is set. Both empty means the file has no bext chunk, which callers
// treat as nothing to report.
struct ReadBext {
    std::optional<meta::Bext> bext;
    // Why a chunk that is there could not be used.
    std::optional<ChunkProblem> problem;
};

std::uint32_t RateOf(const DrelWaveFile& wave) { return wave.Format()->Header().nSamplesPerSec; }

ReadBext BextOf(DrelWaveFile& wave) {
    std::vector<std::uint8_t> bytes;
    switch (wave.ReadChunk(wave::kBextId, meta::kMaxChunkBytes, bytes)) {
        case DrelWaveFile::ChunkFound::None:
            return {};
        case DrelWaveFile::ChunkFound::TooLarge:
            return {std::nullopt, ChunkProblem::TooLarge};
        case DrelWaveFile::ChunkFound::Read:
            break;
    }
    auto bext = meta::Bext::Parse(bytes);
    if (!bext) return {std::nullopt, ChunkProblem::Malformed};
    return {std::move(bext), std::nullopt};
}

// The first input after W that carries a bext is said, once: the time code it holds is not
// the output's.
void TellTimeCodeLost(const std::vector<Channel>& inputs, Events& events) {
    // Starts at 1 because the caller has already found no bext in input 0.
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        const Part& first = inputs[i].parts.front();
        if (!BextOf(*first.wave).bext) continue;
        events.Tell(event::TimeCodeNotCarried{static_cast<Slot>(i), first.name,
                                              inputs.front().parts.front().name});
        return;
    }
}

}  // namespace

std::vector<DrelWaveFile::ExtraChunk> CarriedChunks(const std::vector<Channel>& inputs,
                                                    const std::vector<std::string>& names,
                                                    const WAVEFORMATEXTENSIBLE& format,
                                                    Events& events) {
    std::vector<DrelWaveFile::ExtraChunk> chunks;
    const Part& w = inputs.front().parts.front();
    const ReadBext bextOfW = BextOf(*w.wave);
    if (bextOfW.problem) events.Tell(event::ChunkLeftBehind{w.name, "bext", *bextOfW.problem});
    if (bextOfW.bext) {
        const std::string line =
            meta::HistoryLine(format.Format.nSamplesPerSec, format.Format.wBitsPerSample,
                              format.Format.nChannels, AMBIMUX_VERSION);
        chunks.push_back({wave::kBextId, bextOfW.bext->WithHistoryLine(line)});
    }

    std::vector<std::uint8_t> bytes;
    switch (w.wave->ReadChunk(wave::kIxmlId, meta::kMaxChunkBytes, bytes)) {
        case DrelWaveFile::ChunkFound::None:
            break;
        case DrelWaveFile::ChunkFound::TooLarge:
            events.Tell(event::ChunkLeftBehind{w.name, "iXML", ChunkProblem::TooLarge});
            break;
        case DrelWaveFile::ChunkFound::Read: {
            // The view points into `bytes`, so the rewritten text is copied into a vector of its
            // own before `bytes` goes.
            const std::string_view xml(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (const auto rewritten = meta::RewriteTracks(xml, names))
                chunks.push_back({wave::kIxmlId,
                                  std::vector<std::uint8_t>(rewritten->begin(), rewritten->end())});
            else
                events.Tell(event::ChunkLeftBehind{w.name, "iXML", ChunkProblem::Malformed});
            break;
        }
    }

    if (!bextOfW.bext) {
        // A bext of W that was too large or malformed has been reported above, so the lost time
        // code is told only where W had none at all.
        if (!bextOfW.problem) TellTimeCodeLost(inputs, events);
        return chunks;
    }
    // Inputs of one take share its start; another start may mean another take.
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        const Part& first = inputs[i].parts.front();
        const ReadBext other = BextOf(*first.wave);
        if (!other.bext) continue;
        // Both references count samples, so the distance is given with the rate of W to be turned
        // into time.
        const event::Distance distance =
            event::DistanceOf(other.bext->TimeReference(), bextOfW.bext->TimeReference());
        if (distance.samples != 0)
            events.Tell(event::TimeReferenceDiffers{static_cast<Slot>(i), first.name, distance,
                                                    RateOf(*inputs[0].parts.front().wave)});
    }
    return chunks;
}

void CheckPartsContinue(const std::vector<Channel>& inputs, Events& events) {
    std::set<std::string> told;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Channel& channel = inputs[i];
        // Where the part before ends, by its bext; unknown when it has none. (Two plain
        // values: GCC 12 takes an optional here for one read uninitialised.)
        bool known = false;
        std::uint64_t end = 0;
        for (const Part& part : channel.parts) {
            const ReadBext read = BextOf(*part.wave);
            if (!read.bext) {
                // With no bext the end of this part is unknown, so the next part is not compared
                // with anything.
                known = false;
                continue;
            }
            const std::uint64_t start = read.bext->TimeReference();
            // A part starting at 1000 with 500 frames ends at 1500: a next part at 1500 passes,
            // one at 1600 is told. The insert comes last so that only names with a mismatch enter
            // the set.
            if (known && start != end && told.insert(part.name).second)
                events.Tell(event::PartDoesNotContinue{static_cast<Slot>(i), part.name,
                                                       event::DistanceOf(start, end),
                                                       RateOf(*part.wave)});
            const std::uint64_t frameBytes =
                std::uint64_t{part.wave->Samples().Bytes()} * channel.fileChannels;
            // The end is counted from this part's own start, so one gap does not make every later
            // part differ. With 3-byte samples and 4 channels a frame is 12 bytes, and 1200 bytes
            // held are 100 frames. A frame size of 0 would divide by zero, so it counts as no
            // frames.
            end = start + (frameBytes != 0 ? part.wave->DataHeld() / frameBytes : 0);
            known = true;
        }
    }
}

}  // namespace bformat

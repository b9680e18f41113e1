#pragma once

// What a job reports on the way, each a plain value: the engine words nothing, and each
// front end says what it cares about in its own voice.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "bformat/Analysis.h"
#include "bformat/Layout.h"
#include "dsp/Capsules.h"
#include "platform/SafeFile.h"
#include "wave/DrelWaveFile.h"
#include "wave/FumaSets.h"
#include "wave/SampleFormat.h"

namespace bformat {

// A channel's place in the set. The first four are the first-order set's W, X, Y, Z.
enum class Slot : std::uint8_t { W, X, Y, Z };
inline constexpr std::size_t kMaxChannels = wave::kFumaLetters.size();
constexpr char Letter(Slot s) { return wave::kFumaLetters[static_cast<std::size_t>(s)]; }

// Why a recorder's chunk in W was not carried to the output.
enum class ChunkProblem {
    // Larger than is ever read into memory (meta::kMaxChunkBytes).
    TooLarge,
    // A bext shorter than its fixed part, or iXML that is no XML document.
    Malformed,
};

// Why an input was refused before anything was written.
// PartDiffers: a part after the first whose sample format is not the first part's.
enum class Unsuitable { ChannelCount, SampleFormat, RateDiffers, PartDiffers };

// The passes a plan makes over the inputs: the peak that a normalising gain is measured
// from, and the writes, which check a gain's headroom on the way; or a look at the sound
// field alone.
enum class Pass : std::uint8_t { Peak, Write, Field };

struct PassStart {
    Pass pass = Pass::Write;
    // Its place among the plan's passes, from 1, and how many there are.
    std::size_t number = 1;
    std::size_t of = 1;
    // Of a write: the file it makes, the first where it makes several.
    std::string output;
};

// Why a file could not be opened, read, written or put in place, as the wave file said
// it: its own text, the system's reason (0 for none) and, for an output, what the file
// layer found at the name it refused.
struct FileFailure {
    std::string text;
    int system = 0;
    platform::Refusal refusal;
    // An input that could not be opened at all, for the system's reason.
    bool unopened = false;
};
FileFailure FailureOf(const DrelWaveFile& wave);

// What happens on the way, each a plain value for a front end to word or pass over. A
// slot is an input's place among the channels the job reads, in the output's order.
namespace event {
// The file could not be opened as a wave file.
struct InputOpenFailed {
    Slot slot;
    std::string file;
    FileFailure failure;
};
// A wave file, but not one the engine takes: what its header says.
struct InputUnsuitable {
    Slot slot;
    std::string file;
    Unsuitable why;
    std::uint16_t channels;
    std::uint32_t rate;
    wave::SampleFormat samples;
    std::uint32_t rateOfW;
};
// The rate the output would take from W is one no reader takes: 0, or one whose
// `bytesPerSecond` (rate x the output's channels x its bytes per sample) does not fit the
// header's 32 bits.
struct RateUnusable {
    Slot slot;
    std::string file;
    std::uint32_t rate;
    std::uint64_t bytesPerSecond;
};
// Once, before the work starts, when the inputs' sample formats differ: they are read at
// `widest`, each widened exactly.
struct FormatsDiffer {
    wave::SampleFormat widest;
};
// Before the work starts, for each input whose data chunk gives no size (0xFFFFFFFF, or 0
// with samples after it): it is read to the end of the file, `samples` in all.
struct InputSizeUnknown {
    Slot slot;
    std::string file;
    std::uint64_t samples;
};
struct OutputIsInput {
    Slot slot;
    std::string file;
};
// `bytes` is the size the output would have (at most what 64 bits count), more than
// kMaxFileSize.
struct OutputTooLarge {
    std::uint64_t bytes;
};
struct OutputOpenFailed {
    std::string file;
    FileFailure failure;
};
// Once, before the work starts, when W's data chunk declares more samples than the file
// holds (a recording cut short): the work ends where W's samples do.
struct InputCutShort {
    Slot slot;
    std::string file;
    std::uint64_t missingSamples;
};
// Once per input that could not supply every sample asked of it, after a conversion or
// scan that ran to its end: they were taken as silence. For inputs after W, what they lack
// of W's length; for W itself, what it lost while it was read.
struct InputShort {
    Slot slot;
    std::string file;
    std::uint64_t missingSamples;
};
// Once per input longer than W, before the work starts: whole samples past W's end.
struct InputLong {
    Slot slot;
    std::string file;
    std::uint64_t unusedSamples;
};
// Once per capsule longer than the shortest, before the work starts, where the inputs are
// A-format: every channel is decoded from all four, so that one padded with silence would
// spoil them all past its end. The work ends where the shortest (the first of them, if
// several) does; `unusedSamples` past that are not used.
struct CapsuleLong {
    Slot slot;
    std::string file;
    std::uint64_t unusedSamples;
    Slot shortestSlot;
    std::string shortest;
    std::uint32_t rate;
};
// After a conversion that ran to its end, when samples had to be changed to fit the
// output: `clipped` were past its range and were set to its end, `notANumber` were NaN and
// were written as 0.
struct Clipped {
    std::uint64_t clipped;
    std::uint64_t notANumber;
};
// W's `chunk` ("bext" or "iXML") is left out of the output.
struct ChunkLeftBehind {
    std::string file;
    std::string chunk;
    ChunkProblem why;
};
// How far one time reference lies from another, `samples` after it or, where `before`, before
// it, exactly: bext counts in 64 unsigned bits, and the difference of two takes 65.
struct Distance {
    std::uint64_t samples = 0;
    bool before = false;
};
constexpr Distance DistanceOf(std::uint64_t to, std::uint64_t from) {
    return to < from ? Distance{from - to, true} : Distance{to - from, false};
}
// Another input's bext puts its start `distance` from W's, at W's `rate`: it may be of
// another take.
struct TimeReferenceDiffers {
    Slot slot;
    std::string file;
    Distance distance;
    std::uint32_t rate;
};
// W carries no bext, but the input of `slot` does: the output's recorder chunks are W's
// alone, so it has no time reference. Another channel's is not taken in its stead: which
// file it came from would decide what the output says, and W, missing it, may have been
// edited since it was recorded.
struct TimeCodeNotCarried {
    Slot slot;
    std::string file;
    std::string fileOfW;
};
// A part of a channel split across files starts `distance` from the end of the part before
// it by their bext time references, at its `rate`: it may not continue it.
struct PartDoesNotContinue {
    Slot slot;
    std::string file;
    Distance distance;
    std::uint32_t rate;
};
// A write fell short; the output is abandoned.
struct WriteFailed {
    std::string file;
    FileFailure failure;
};
// Finishing the output failed; it is abandoned.
struct CloseFailed {
    std::string file;
    FileFailure failure;
};
// Normalising found the inputs silent (a peak of 0): they are written without gain.
struct Silent {};
// Refused, nothing put in place: the gains would take samples up to `overDb` past the full
// scale of `samples`; a level of `fitsDb` in all, given in place of the one asked for and,
// where `normalised`, of the normalising gain, would take none past it.
struct GainsClip {
    double overDb;
    double fitsDb;
    bool normalised;
    wave::SampleFormat samples;
};
// An A-format job's radius or high-pass cannot be used at the inputs' `rate`; nothing is
// written.
// `value` is the radius in metres or the high-pass's corner in Hz, as `why` says.
struct AFormatUnusable {
    dsp::AFormatProblem why;
    std::uint32_t rate;
    double value;
};
// The output is in place, but the disk would not say it holds it.
struct SyncFailed {
    std::string file;
    FileFailure failure;
};

// Refused before anything is read, unless the request takes its inputs as given: every
// input's name marks a channel of one take, and some marks are not the channel of the place
// their input was given in. Each such input, with the channel its name says and its place's.
struct NamesDisagree {
    struct Input {
        std::string file;
        char named;
        char given;
    };
    std::vector<Input> inputs;
};
// Refused before anything is read, unless the request takes its inputs as given: the
// inputs' marks call for channels that none of them is, which their count hides (three
// inputs marked W, X and Z). Each such channel's letter, and the file its mark would name.
struct ChannelsMissing {
    struct Channel {
        char letter;
        std::string file;
    };
    std::vector<Channel> channels;
};
// Refused before anything is read, unless the request takes its inputs as given: capsules'
// files numbered as one take's (`take_1.wav` ... `take_4.wav`), some not in the place of
// their number. Each such file, with its number and the place it was given in.
struct CapsulesMisnumbered {
    struct Input {
        std::string file;
        std::size_t numbered;
        Slot given;
    };
    std::vector<Input> inputs;
};
// Refused before anything is read, unless the request takes its inputs as given: the files
// given as capsules are named as one take's B-format channels (`take_W.wav` ...). Each file
// with the channel its name says.
struct CapsulesNamedAsChannels {
    struct Input {
        std::string file;
        char named;
    };
    std::vector<Input> inputs;
};
// Refused before anything is read: two names lead to one file, among the inputs or among
// one channel's parts (the same path, a link, another name). `file` is read for `slot`,
// `first` for `firstSlot` (the same slot for two parts of one channel).
struct InputTwice {
    Slot slot;
    std::string file;
    Slot firstSlot;
    std::string first;
};
// After a write: two inputs that are different files hold the same samples, every one,
// and not only silence.
struct SameSamples {
    Slot slot;
    std::string file;
    Slot firstSlot;
    std::string first;
};
// After a write: over the band where first-order microphones are accurate, X, Y and Z
// hold `ratio` times W's energy, which shows `shown`, not the weighting of `readAs`, the
// convention the inputs were taken to be in.
struct LevelsDisagree {
    Convention readAs;
    Weighting shown;
    double ratio;
};
// After a write: the four inputs are rather a tetrahedral microphone's capsules than
// B-format: of near-equal levels, strongly and positively alike, and making a sound field's
// levels when decoded as capsules.
struct LikeCapsules {};
// Before a write: an AmbiX file is to take a name that ends in `.amb`, the name of a FuMa
// file; it is written all the same.
struct AmbixNamedAmb {
    std::string file;
};
}  // namespace event

using Event =
    std::variant<PassStart, event::InputOpenFailed, event::InputUnsuitable, event::RateUnusable,
                 event::FormatsDiffer, event::InputSizeUnknown, event::OutputIsInput,
                 event::OutputTooLarge, event::OutputOpenFailed, event::InputCutShort,
                 event::InputShort, event::InputLong, event::CapsuleLong, event::Clipped,
                 event::ChunkLeftBehind, event::TimeReferenceDiffers, event::TimeCodeNotCarried,
                 event::PartDoesNotContinue, event::WriteFailed, event::CloseFailed, event::Silent,
                 event::GainsClip, event::AFormatUnusable, event::SyncFailed, event::NamesDisagree,
                 event::ChannelsMissing, event::CapsulesMisnumbered, event::CapsulesNamedAsChannels,
                 event::InputTwice, event::SameSamples, event::LevelsDisagree, event::LikeCapsules,
                 event::AmbixNamedAmb>;

// A front end's ear: every event through Tell, progress through the rest. Each has a
// default that does nothing, so a front end takes only what it words.
class Events {
  public:
    virtual ~Events() = default;

    virtual void Tell(const Event& /*event*/) {}

    // Progress over the bytes of W's samples: Begin once, Advance after each block, End
    // last.
    virtual void Begin(std::uint64_t /*totalBytes*/) {}
    virtual void Advance(std::uint64_t /*doneBytes*/) {}
    virtual void End() {}
    // Looked at before each read of the inputs; true stops the work and abandons the
    // output.
    virtual bool Cancelled() { return false; }
};

}  // namespace bformat

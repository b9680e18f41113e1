#pragma once

// The B-format assembly and the peak scan, over N mono input wave files (each a channel in
// its own sample format) and one output with a sample format of its own. The engine
// words nothing: what happens on the way is reported through Events, and each front end
// says it in its own voice.
//
// The output's samples are the inputs' widest format (see Widest in Samples.h) unless the
// job names another. Where every input already has the output's format and no gain is
// applied, the inputs' bytes are interleaved as they stand; otherwise every sample is
// taken through a double, which holds each input value exactly, scaled by the gain and
// written in the output's format (see Encoder).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "bformat/Analysis.h"
#include "bformat/Layout.h"
#include "bformat/Samples.h"
#include "bformat/Source.h"
#include "dsp/Capsules.h"
#include "platform/SafeFile.h"
#include "wave/DrelWaveFile.h"
#include "wave/SampleFormat.h"
#include "wave/WaveFormat.h"

namespace bformat {

// A channel's place in the set. The first four are the first-order set's W, X, Y, Z.
enum class Slot : std::uint8_t { W, X, Y, Z };
inline constexpr std::size_t kMaxChannels = wave::kFumaLetters.size();
constexpr char Letter(Slot s) { return wave::kFumaLetters[static_cast<std::size_t>(s)]; }

// How often progress is reported by default: once per 8192 bytes of W.
inline constexpr std::uint32_t kBlockBytes = 8192;
inline constexpr std::uint32_t kHeaderSize = 80;
// The largest file the system's 64-bit signed offsets can address. Past 4 GiB the output
// is RF64, which the wave file chooses from the size it is given before the first byte.
inline constexpr std::uint64_t kMaxFileSize = 0x7FFFFFFFFFFFFFFFull;

// Handed each block of frames a pass reads and the inputs' widest format, in whose scale a
// measurement is given.
using BlockUse =
    std::function<void(const Block& block, std::size_t frames, wave::SampleFormat widest)>;

// What a look at one block found, to be added to what was found in the blocks before it;
// none where there is nothing to add.
using Finding = std::function<void()>;
// Shown a block and the frame of the inputs it starts at. Blocks are looked at on threads
// of their own where the system gives them, several at once and out of turn; what each
// look finds is added in the blocks' order, one at a time. A look must touch nothing the
// write does.
using BlockWatch =
    std::function<Finding(const Block& block, std::uint64_t first, std::size_t frames)>;

struct ConvertJob {
    Channels inputs;
    DrelWaveFile* output = nullptr;
    std::string outputName;
    // How the output says what its channels are.
    wave::Marking marking = wave::Marking::BFormat;
    // The output's samples; the inputs' widest format when not given.
    std::optional<wave::SampleFormat> samples;
    // How a number between two output steps is rounded: with dither unless turned off.
    // A gain that is not a whole factor, applied where the formats match, rounds down.
    bool dither = true;
    // W's bext and iXML go to the output, made to describe it.
    bool metadata = true;
    bool normalise = false;
    // One factor per channel, each multiplying its channel on the way (a change of
    // convention, a level); none when empty. Samples that fall between steps are rounded as
    // `dither` says.
    std::vector<double> gains = {};
    // The output's channels by name, as its iXML track list gives them: the first-order
    // set's W, X, Y, Z ... where not given.
    std::vector<std::string> channelNames = {};
    // Q15 gain (32768 is unity), applied when `normalise` is set.
    std::int64_t normVal = kFirstNormVal;
    // Only how often progress is reported (once per block of W's bytes): the inputs are
    // read in larger pieces, and the bytes written do not depend on it.
    std::uint32_t blockBytes = kBlockBytes;
    // Where the inputs are a tetrahedral microphone's four capsules: how they become W X Y
    // Z, and which of those each output channel is (before its gain).
    std::optional<dsp::AFormat> aformat;
    std::vector<std::size_t> decoded = {};
    // Where the gains may take a sample past an integer output's full scale: the write
    // measures the channels that could go past it as it converts them. Once they have, it
    // writes no more, reads on to the end for how far the whole input goes, says GainsClip
    // and fails, every output abandoned; a write that fails meanwhile is said only if they
    // never do, the refusal being the answer the job would have had on any disk.
    bool headroom = false;
    // Shown every block the write reads, while it is written: what is measured on the way,
    // with no pass of its own.
    BlockWatch watch = {};
};

enum class Outcome { Done, Failed, Cancelled };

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
// scale of `samples`.
struct GainsClip {
    double overDb;
    wave::SampleFormat samples;
};
// An A-format job's radius or high-pass cannot be used at the inputs' `rate`; nothing is
// written.
struct AFormatUnusable {
    dsp::AFormatProblem why;
    std::uint32_t rate;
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
                 event::InputShort, event::InputLong, event::Clipped, event::ChunkLeftBehind,
                 event::TimeReferenceDiffers, event::TimeCodeNotCarried, event::PartDoesNotContinue,
                 event::WriteFailed, event::CloseFailed, event::Silent, event::GainsClip,
                 event::AFormatUnusable, event::SyncFailed, event::NamesDisagree,
                 event::ChannelsMissing, event::InputTwice, event::SameSamples,
                 event::LevelsDisagree, event::AmbixNamedAmb>;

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

struct ConvertResult {
    Outcome outcome = Outcome::Failed;
    // The format built for the output (the window keeps it); zeroed when none was built.
    WAVEFORMATEXTENSIBLE format{};
    wave::SampleFormat samples = wave::kInt16;
    // The frames written: W's samples.
    std::uint64_t frames = 0;
};

// Writes the inputs as one file of as many channels.
ConvertResult Convert(const ConvertJob& job, Events& events);

// One of several files a pass writes, in place of the job's output: the job's channels it
// holds, in order, marked and carrying chunks as the job says.
struct Output {
    DrelWaveFile* file;
    std::string name;
    std::vector<std::size_t> channels;
};

// Writes every output from one pass over the inputs. None takes its name before all are
// complete: on any failure, or a stop, before or during the writes, every file at their
// names stays as it was. `result.format` is the last output's.
ConvertResult ConvertEach(const ConvertJob& job, std::span<const Output> outputs, Events& events);

// One read of every input, block by block, for a measurement: `use` is handed each block's
// `frames` and the inputs' widest format, in whose scale a
// measurement is given. The inputs are opened, checked and closed as for a conversion;
// where `tellInputs` is false, what is worth saying about them (their formats, sizes,
// lengths) is left to a later pass over them.
struct ScanResult {
    Outcome outcome = Outcome::Failed;
    wave::SampleFormat widest = wave::kInt16;
};
ScanResult Scan(const Channels& inputs, std::uint32_t blockBytes, Events& events, bool tellInputs,
                const BlockUse& use);

struct PeakResult {
    Outcome outcome = Outcome::Failed;
    // The largest sample magnitude over all inputs, in the scale of `format`, the inputs'
    // widest (see Peak in Samples.h for what counts).
    double peak = 0;
    wave::SampleFormat format = wave::kInt16;
    // Every sample was NaN: such inputs have no peak, not even silence's.
    bool onlyNaN = false;
};

// Each a Scan.
PeakResult MeasurePeak(const Channels& inputs, std::uint32_t blockBytes, Events& events,
                       bool tellInputs = true);

// The sound field the inputs hold, as `setup` says to read it; its channel count and rate
// are the inputs'.
struct FieldRun {
    Outcome outcome = Outcome::Failed;
    FieldResult field;
};

FieldRun MeasureField(const Channels& inputs, FieldSetup setup, std::uint32_t blockBytes,
                      Events& events);

}  // namespace bformat

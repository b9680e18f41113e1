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
#include <vector>

#include "bformat/Analysis.h"
#include "bformat/Events.h"
#include "bformat/Layout.h"
#include "bformat/Pipeline.h"
#include "bformat/Samples.h"
#include "bformat/Source.h"
#include "dsp/Capsules.h"
#include "wave/DrelWaveFile.h"
#include "wave/SampleFormat.h"
#include "wave/WaveFormat.h"

namespace bformat {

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
    // measures the channels that could go past it as it converts them (integers at the
    // normalising gain alone saturate, float samples are measured at any gain). Once they have, it
    // writes no more, reads on to the end for how far the whole input goes, says GainsClip
    // and fails, every output abandoned; a write that fails meanwhile is said only if they
    // never do, the refusal being the answer the job would have had on any disk.
    bool headroom = false;
    // The level asked for, in dB: with the normalising gain, what a refusal's level that
    // fits is lowered from.
    double levelDb = 0;
    // Shown every block the write reads, while it is written: what is measured on the way,
    // with no pass of its own.
    BlockWatch watch = {};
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
// holds, in order, how it is marked and whether it carries W's chunks.
struct Output {
    DrelWaveFile* file;
    std::string name;
    std::vector<std::size_t> channels;
    wave::Marking marking = wave::Marking::BFormat;
    bool metadata = true;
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

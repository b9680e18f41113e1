#pragma once

// The B-format assembly and the peak scan, over four input wave files and one output.
// The engine words nothing: what happens on the way is reported through Events, and
// each front end says it in its own voice.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "wave/DrelWaveFile.h"
#include "wave/WaveFormat.h"

namespace bformat {

enum class Slot : std::uint8_t { W, X, Y, Z };
inline constexpr std::array<Slot, 4> kSlots = {Slot::W, Slot::X, Slot::Y, Slot::Z};
constexpr char Letter(Slot s) { return "WXYZ"[static_cast<int>(s)]; }

enum class SubFormat { Quad, BFormat };

// The block the window reads from each input per step (4096 samples).
inline constexpr std::uint32_t kBlockBytes = 8192;
// The largest data chunk a RIFF file can carry behind our 80-byte header.
inline constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFull;
inline constexpr std::uint32_t kHeaderSize = 80;
inline constexpr std::int32_t kUnityNormVal = 32768;

struct Channel {
    DrelWaveFile* wave;
    std::string name;
};
using Channels = std::array<Channel, 4>;

struct ConvertJob {
    Channels inputs;
    DrelWaveFile* output = nullptr;
    std::string outputName;
    SubFormat subFormat = SubFormat::BFormat;
    bool normalise = false;
    std::int32_t normVal = 32767;
    // Only how often progress is reported (once per block of W's bytes): the inputs are
    // read 128 KiB at a time, or a block at a time when blocks are larger, and the bytes
    // written do not depend on it.
    std::uint32_t blockBytes = kBlockBytes;
};

enum class Outcome { Done, Failed, Cancelled };

// Why an input was refused before anything was written.
enum class Unsuitable { ChannelCount, Bits, Rate };

class Events {
  public:
    virtual ~Events() = default;

    // `wave.LastError()` says why the file could not be opened as a wave file.
    virtual void InputOpenFailed(Slot slot, const std::string& file, const DrelWaveFile& wave) = 0;
    // The input is a wave file, but not 16-bit mono PCM at W's rate.
    virtual void InputUnsuitable(Slot slot, const std::string& file, Unsuitable why,
                                 const WAVEFORMATEX& format, std::uint32_t rateOfW) = 0;
    virtual void OutputIsInput(Slot slot, const std::string& file) = 0;
    // `bytes` is the size the output would have.
    virtual void OutputTooLarge(std::uint64_t bytes) = 0;
    virtual void OutputOpenFailed(const std::string& file, const DrelWaveFile& wave) = 0;
    // Once per short input, after a conversion or scan that ran to its end: the samples
    // that were missing and were taken as silence. For W, the samples its data chunk
    // declares but the file does not hold: the work ends where W's samples do.
    virtual void InputShort(Slot slot, const std::string& file, std::uint64_t missingSamples) = 0;
    // Once per input longer than W, before the work starts: samples past W's end.
    virtual void InputLong(Slot slot, const std::string& file, std::uint64_t unusedSamples) = 0;
    // A write fell short; the output is abandoned.
    virtual void WriteFailed(const std::string& file, const DrelWaveFile& wave) = 0;
    // Finishing the output failed; it is abandoned.
    virtual void CloseFailed(const std::string& file, const DrelWaveFile& wave) = 0;

    // Progress over W's data bytes: Begin once, Advance after each block, End last.
    virtual void Begin(std::uint32_t totalBytes) = 0;
    virtual void Advance(std::uint32_t doneBytes) = 0;
    virtual void End() = 0;
    // Looked at before each read of the inputs; true stops the work and abandons the
    // output.
    virtual bool Cancelled() { return false; }
};

// Writes the four inputs as one four-channel file. `outFormat` receives the format built
// for the output (the window keeps it).
Outcome Convert(const ConvertJob& job, WAVEFORMATEXTENSIBLE& outFormat, Events& events);

struct PeakResult {
    Outcome outcome = Outcome::Failed;
    // The largest sample magnitude over all four inputs; -32768 does not count.
    std::int16_t peak = 0;
};

PeakResult MeasurePeak(const Channels& inputs, std::uint32_t blockBytes, Events& events);

// The Q15 gain that brings `peak` up by a whole factor: (32768 / peak) * 32768. None
// for a peak of 0, which no gain can bring up.
std::optional<std::int32_t> NormValFor(std::int16_t peak);

// One sample scaled by a Q15 gain, clipped to the 16-bit range.
std::int16_t Scale(std::int16_t sample, std::int32_t normVal);

}  // namespace bformat

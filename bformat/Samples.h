#pragma once

// Samples of every format the engine takes, as numbers: reading a file's bytes, writing
// them in the output's format (rounding, dither and clipping counted), the peak and the
// whole-factor gain. The numbers are doubles, which hold every 32-bit integer and every
// 32-bit float exactly: widening a sample never changes its value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "wave/SampleFormat.h"

namespace bformat {

// Integer samples of 16, 24 or 32 bits and float samples of 32 or 64 bits, by their
// container: fewer valid bits than the container hold a value of the container's width
// whose lowest bits are zero, so it is read as the container.
bool Accepted(wave::SampleFormat format);

// The format a sample is read and written as: its container.
constexpr wave::SampleFormat AsRead(wave::SampleFormat format) {
    return {format.encoding, format.bits, format.bits};
}

// The narrowest format that holds every sample of every one of `formats` exactly: the
// widest integer when all are integer; 32-bit float when the integers fit its 24-bit
// mantissa and no float is wider; 64-bit float otherwise (a 32-bit integer does not fit
// a 32-bit float).
wave::SampleFormat Widest(std::span<const wave::SampleFormat> formats);

// 2^(bits - 1) for integers, 1.0 for float: the magnitude a sample of the format reaches
// at full scale.
double FullScale(wave::SampleFormat format);

// `count` samples of `from` as numbers multiplied by `factor`: FullScale(to) /
// FullScale(from) takes them to another format's scale, exactly, being a power of two;
// a gain may be folded in.
void Decode(const std::uint8_t* bytes, wave::SampleFormat from, std::size_t count, double factor,
            double* values);

// Widens [lowest, highest] to take in `count` numbers; NaN moves neither end.
void Extend(const double* values, std::size_t count, double& lowest, double& highest);

// Whether samples of `from` multiplied by `factor` are written in `to` as the same bytes,
// whatever the rounding, so that converting them can be left out: integers of the same
// width at a factor of one. Not float, whose signalling NaN comes out quietened.
bool Unchanged(wave::SampleFormat from, wave::SampleFormat to, double factor);
// Whether they come out as the same bits but for a signalling NaN, quietened: 32-bit float
// at a factor of one, which Quieten writes for a fraction of what converting costs.
bool OnlyQuietened(wave::SampleFormat from, wave::SampleFormat to, double factor);
// `count` 32-bit float samples at `out` as decoding them at a factor of one and encoding
// them as 32-bit float would: the same bits, a signalling NaN's quiet bit set.
void Quieten(const std::uint8_t* in, std::size_t count, std::uint8_t* out);

// `frames` samples of `size` bytes from each of `channels`, written at `out` as frames
// holding one sample of each channel in order.
void Interleave(std::span<const std::uint8_t* const> channels, std::size_t size, std::size_t frames,
                std::uint8_t* out);

// The inverse: sample `places[i]` of each frame of `channelsPerFrame` samples of `size`
// bytes at `frames`, written one after another at `outs[i]`.
void Deinterleave(const std::uint8_t* frames, std::size_t count, std::size_t channelsPerFrame,
                  std::size_t size, std::span<const std::uint16_t> places,
                  std::span<std::uint8_t* const> outs);

// The largest magnitude among `count` samples, in the format's own scale. An integer
// format's most negative value has no positive twin and does not count; nor does NaN.
double Peak(const std::uint8_t* bytes, wave::SampleFormat format, std::size_t count);

// How a number between two integer steps becomes one of them.
enum class Rounding : std::uint8_t {
    Down,     // toward minus infinity, as a right shift does: a normalising gain alone
    Nearest,  // to the nearest step, ties to even
    Dither,   // to the nearest step after adding triangular (TPDF) noise of one step
};

// Writes the numbers of one output channel in the output's format. Integer output: a
// number on a step is written as it is, whatever the rounding; one past the range is
// clipped to it and counted (dither that would carry an in-range number past it is held
// back, uncounted); NaN is written as 0 and counted. Float output: a finite number past the
// 32-bit range is clipped and counted; NaN and infinities are written as they are.
class Encoder {
  public:
    // `seed` starts the dither's own generator: the same seed gives the same noise, so
    // the same inputs always give the same bytes.
    Encoder(wave::SampleFormat to, Rounding rounding, std::uint64_t seed);

    // Writes `count` numbers one after another at `out`. The noise goes on from where the
    // last call left it, so that the bytes do not depend on how the numbers are divided.
    void Encode(const double* values, std::size_t count, std::uint8_t* out);

    std::uint64_t Clipped() const { return carry_.clipped; }
    std::uint64_t NotANumber() const { return carry_.notANumber; }

    // What encoding carries from one call to the next. The dither's generator is
    // splitmix64: its n-th number mixes `seed + n x its odd step` alone, so numbers are
    // drawn many at a time, in the order the samples that take them come.
    struct Carry {
        std::uint64_t state = 0;
        std::uint64_t clipped = 0;
        std::uint64_t notANumber = 0;
    };

  private:
    wave::SampleFormat to_;
    Rounding rounding_;
    Carry carry_;
};

// The largest whole factor a gain may have: what a 32-bit integer peak of 1 gives.
inline constexpr double kMaxFactor = 2147483648.0;

// The Q15 gain (32768 is unity) that brings `peak`, in `format`'s scale, up by a whole
// factor: floor(FullScale / peak) x 32768, at least unity (a float peak past full scale
// is not brought down), at most kMaxFactor. For 16 bits, (32768 / peak) x 32768. None for
// a peak of 0, which no gain can bring up.
std::optional<std::int64_t> NormValFor(double peak, wave::SampleFormat format);
// The Q15 gain a job has until a peak is measured: the largest below unity, as the window
// first shows it.
inline constexpr std::int64_t kFirstNormVal = 32767;
// The factor a Q15 gain stands for.
constexpr double GainOf(std::int64_t normVal) { return static_cast<double>(normVal) / 32768; }

}  // namespace bformat

// Runs a whole conversion over four inputs cut from the fuzzer's bytes (or the four channels
// of one file), of any sample format, with the choices (sub-format, output format, scaling, gain,
// dither, metadata, block size, FuMa or AmbiX order and weights) taken from them too, and checks
// the outcome: a finished output reads back in the format it was made in, with the size its frames
// need, holding frame by frame what the wave file reads from each input taken to that format (the
// samples clipped or NaN counted exactly as the engine reports them); a refused or failed one
// leaves the earlier file at the output's name as it was.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Expect.h"
#include "MemoryFile.h"
#include "ScratchDir.h"
#include "bformat/Plan.h"
#include "bformat/Samples.h"

namespace {

// W's data chunk may claim up to 4 GiB; past this the run costs more than it teaches.
constexpr std::uint32_t kMaxDataSize = 256 * 1024;

struct Quiet : bformat::Events {
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    std::uint64_t clipped = 0;
    std::uint64_t notANumber = 0;
    bool began = false;
    bool ended = false;

    void Tell(const bformat::Event& event) override {
        std::visit([this](const auto& e) { On(e); }, event);
    }
    void On(const bformat::event::InputOpenFailed& e) { Expect(!e.failure.text.empty()); }
    void On(const bformat::event::InputUnsuitable& e) {
        Expect(e.why != bformat::Unsuitable::RateDiffers || e.rate != e.rateOfW);
    }
    void On(const bformat::event::RateUnusable& e) {
        Expect(e.slot == bformat::Slot::W && (e.rate == 0 || e.bytesPerSecond > 0xFFFFFFFFu));
    }
    void On(const bformat::event::InputCutShort& e) {
        Expect(e.slot == bformat::Slot::W && e.missingSamples > 0);
    }
    void On(const bformat::event::InputShort& e) {
        // The files do not change while they are read: only inputs after W can be short.
        Expect(e.slot != bformat::Slot::W && e.missingSamples > 0);
    }
    void On(const bformat::event::Clipped& e) {
        Expect(e.clipped + e.notANumber > 0);
        clipped = e.clipped;
        notANumber = e.notANumber;
    }
    template <class Other>
    void On(const Other& /*e*/) {}
    void Begin(std::uint64_t bytes) override {
        Expect(!began);
        began = true;
        total = bytes;
    }
    void Advance(std::uint64_t bytes) override {
        Expect(began && bytes > done && bytes <= total);
        done = bytes;
    }
    void End() override { ended = true; }
};

// Where an output channel is read from: one of a file's channels.
struct Source {
    std::string path;
    std::uint16_t fileChannels = 1;
    std::uint16_t channel = 0;
};

// What the conversion must have taken from one input: `frames` samples of `size` bytes,
// read in one go, with whatever the file could not supply as silence.
std::vector<std::uint8_t> Expected(const Source& source, std::uint64_t frames, std::uint32_t size) {
    std::vector<std::uint8_t> bytes(frames * size);
    if (bytes.empty()) return bytes;
    const std::uint16_t fileChannels = source.fileChannels;
    DrelWaveFile wave;
    Expect(wave.Open(source.path.c_str(), nullptr, DrelWaveFile::kModeRead) == S_OK);
    if (fileChannels == 1) {
        std::uint32_t got = 0;
        Expect(wave.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &got) == S_OK);
        return bytes;
    }
    // One channel of a file of several: its samples of the whole frames the file holds.
    const std::uint32_t frameBytes = fileChannels * size;
    std::vector<std::uint8_t> file(frames * frameBytes);
    std::uint32_t got = 0;
    Expect(wave.Read(file.data(), static_cast<std::uint32_t>(file.size()), &got) == S_OK);
    for (std::uint64_t k = 0; k < got / frameBytes; ++k)
        std::memcpy(bytes.data() + k * size, file.data() + k * frameBytes + source.channel * size,
                    size);
    return bytes;
}

wave::SampleFormat ReadFormat(const char* path) {
    DrelWaveFile wave;
    Expect(wave.Open(path, nullptr, DrelWaveFile::kModeRead) == S_OK);
    return bformat::AsRead(wave.Samples());
}

// The output as the wave file reads it: its format must be the one the result names, and
// its data as many bytes as the frames need.
std::vector<std::uint8_t> ReadOutput(const std::string& path, const bformat::PlanResult& result,
                                     std::size_t channels) {
    DrelWaveFile wave;
    Expect(wave.Open(path.c_str(), nullptr, DrelWaveFile::kModeRead) == S_OK);
    Expect(wave.Samples() == result.samples && wave.IsExtensible());
    Expect(wave.Format()->Header().nChannels == channels);
    const std::uint64_t bytes = channels * result.samples.Bytes() * result.frames;
    Expect(wave.DataSize() == bytes && wave.DataHeld() == bytes);
    std::vector<std::uint8_t> data(bytes);
    if (bytes == 0) return data;
    std::uint32_t got = 0;
    Expect(wave.Read(data.data(), static_cast<std::uint32_t>(bytes), &got) == S_OK && got == bytes);
    return data;
}

// A little-endian integer sample of `size` bytes, sign-extended.
std::int64_t Integer(const std::uint8_t* p, std::uint32_t size) {
    std::uint64_t u = 0;
    for (std::uint32_t i = 0; i < size; ++i) u |= std::uint64_t{p[i]} << (8 * i);
    const unsigned shift = 64 - 8 * size;
    return static_cast<std::int64_t>(u << shift) >> shift;
}

// One sample as the number it stands for, in its format's own scale.
double Value(const std::uint8_t* p, wave::SampleFormat format) {
    if (format.encoding == wave::Encoding::Integer)
        return static_cast<double>(Integer(p, format.Bytes()));
    if (format.bits == 32) {
        float f;
        std::memcpy(&f, p, sizeof f);
        return f;
    }
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

// 2^(bits - 1) for integers, 1 for float.
double FullScale(wave::SampleFormat format) {
    return format.encoding == wave::Encoding::Float ? 1.0 : std::ldexp(1.0, format.bits - 1);
}

// What the conversion must write for `x`, a sample already in the output's scale, and
// whether it had to be clipped; for integers rounded by dither, the step below and above
// within which it must lie.
struct Written {
    double low;
    double high;
    bool clipped;
};
Written Expect1(double x, wave::SampleFormat out, bformat::Rounding rounding) {
    if (out.encoding == wave::Encoding::Float) {
        constexpr double kMax = std::numeric_limits<float>::max();
        if (out.bits == 64 || !std::isfinite(x)) return {x, x, false};
        if (std::abs(x) > kMax) return {std::copysign(kMax, x), std::copysign(kMax, x), true};
        const double f = static_cast<float>(x);
        return {f, f, false};
    }
    const double high = FullScale(out) - 1;
    const double low = -FullScale(out);
    if (std::isnan(x)) return {0, 0, false};
    const double q = rounding == bformat::Rounding::Down ? std::floor(x) : std::nearbyint(x);
    if (q > high || q < low) return {std::clamp(q, low, high), std::clamp(q, low, high), true};
    if (rounding != bformat::Rounding::Dither || q == x) return {q, q, false};
    // Triangular noise of one step either way, then the nearest step, kept in range.
    return {std::max(low, std::nearbyint(x - 1)), std::min(high, std::nearbyint(x + 1)), false};
}

struct Counts {
    std::uint64_t clipped = 0;
    std::uint64_t notANumber = 0;
};

// Checks the output's frames against what the wave file reads from each input: the same
// bytes where every input has the output's format and no gain applies, otherwise each
// sample taken to the output's scale by the gain and written as Expect1 says. Returns the
// samples that had to be clipped or were NaN.
// `gains` are the channels' own, empty where none apply.
Counts ExpectFrames(const std::vector<std::uint8_t>& data, const std::vector<Source>& sources,
                    const std::vector<double>& gains, bool dither,
                    const bformat::PlanResult& result, double gain) {
    const wave::SampleFormat out = result.samples;
    const std::size_t channels = sources.size();
    std::vector<wave::SampleFormat> formats;
    std::vector<std::vector<std::uint8_t>> expected;
    for (const Source& source : sources) {
        formats.push_back(ReadFormat(source.path.c_str()));
        expected.push_back(Expected(source, result.frames, formats.back().Bytes()));
    }
    const bool same =
        std::all_of(formats.begin(), formats.end(), [&](wave::SampleFormat f) { return f == out; });
    const bool ownGains = !gains.empty();
    const auto rounding = same && !ownGains ? bformat::Rounding::Down
                          : dither          ? bformat::Rounding::Dither
                                            : bformat::Rounding::Nearest;
    Counts counts;
    for (std::uint64_t k = 0; k < result.frames; ++k) {
        for (std::size_t c = 0; c < channels; ++c) {
            const std::uint8_t* got = data.data() + (channels * k + c) * out.Bytes();
            const std::uint8_t* in = expected[c].data() + k * formats[c].Bytes();
            if (same && gain == 1.0 && !ownGains) {
                Expect(std::memcmp(got, in, out.Bytes()) == 0);
                continue;
            }
            const double own = ownGains ? gains[c] : 1.0;
            const double x =
                Value(in, formats[c]) * (FullScale(out) / FullScale(formats[c]) * gain * own);
            const double y = Value(got, out);
            const Written w = Expect1(x, out, rounding);
            if (std::isnan(w.low))
                Expect(std::isnan(y));
            else
                Expect(y >= w.low && y <= w.high);
            counts.clipped += w.clipped ? 1u : 0u;
            counts.notANumber += out.encoding == wave::Encoding::Integer && std::isnan(x) ? 1u : 0u;
        }
    }
    return counts;
}

}  // namespace

std::uint32_t Take(const std::uint8_t*& data, std::size_t& size, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n && size > 0; ++i, --size)
        v |= static_cast<std::uint32_t>(*data++) << (8 * i);
    return v;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchDir dir;
    const std::uint32_t flags = Take(data, size, 1);
    const auto normVal = static_cast<std::int32_t>(Take(data, size, 4));
    const std::uint32_t blockWord = Take(data, size, 2);
    // Its top bit: the channels are the four of one file, as `convert` reads them.
    const bool oneFile = (blockWord & 0x8000) != 0;
    const std::uint32_t blockBytes = blockWord & 0x7FFF;
    std::array<std::size_t, 4> lengths{};
    for (auto& n : lengths) n = Take(data, size, 2);
    lengths[3] = size;  // Z takes the rest

    std::vector<std::unique_ptr<MemoryFile>> files;
    bformat::Request request;
    const bool ambix = (flags & 0x80) != 0;
    if (oneFile) {
        // As convert takes it: FuMa into AmbiX, or back.
        files.push_back(std::make_unique<MemoryFile>(data, size));
        request.source = files[0]->Path();
        request.sourceChannels = 4;
        request.from = ambix ? bformat::Convention::Fuma : bformat::Convention::Ambix;
    } else {
        for (std::size_t c = 0; c < 4; ++c) {
            const std::size_t n = std::min(lengths[c], size);
            files.push_back(std::make_unique<MemoryFile>(data, n));
            data += n;
            size -= n;
            request.inputs.push_back({files.back()->Path()});
        }
    }
    Quiet events;
    {
        DrelWaveFile w;
        const bool big = w.Open(files[0]->Path(), nullptr, DrelWaveFile::kModeRead) == S_OK &&
                         w.DataSize() > kMaxDataSize;
        w.Close();
        if (big) return 0;
    }

    const std::string output = dir.path + "/out.amb";
    const std::vector<std::uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    std::ofstream(output, std::ios::binary)
        .write(reinterpret_cast<const char*>(earlier.data()),
               static_cast<std::streamsize>(earlier.size()));

    request.output = output;
    request.form = ambix                          ? bformat::Form::Ambix
                   : !oneFile && (flags & 1) != 0 ? bformat::Form::Quad
                                                  : bformat::Form::Fuma;
    request.normalise = (flags & 2) != 0;
    request.normVal = normVal;
    request.dither = (flags & 4) != 0;
    request.metadata = (flags & 8) != 0;
    // The inputs' widest format, or any of the others.
    constexpr std::array<wave::SampleFormat, 5> kFormats = {
        wave::kInt16, wave::kInt24, wave::kInt32, wave::kFloat32, wave::kFloat64};
    if (const std::uint32_t pick = (flags >> 4) % 6; pick != 0)
        request.samples = kFormats[pick - 1];
    if (blockBytes != 0) request.blockBytes = blockBytes;
    bformat::Plan plan(request);
    Expect(!plan.Problem());
    const bformat::PlanResult result = plan.Run(events);
    Expect(result.outcome != bformat::Outcome::Cancelled);

    const std::vector<std::uint8_t> written = ReadWhole(output);
    if (result.outcome == bformat::Outcome::Failed) {
        Expect(written == earlier);
    } else {
        Expect(events.began && events.ended && events.done == events.total);
        Expect(!request.samples || *request.samples == result.samples);
        std::vector<Source> sources;
        std::vector<double> gains;
        for (const bformat::PlannedChannel& c : plan.Channels()) {
            sources.push_back(oneFile
                                  ? Source{request.source, 4, static_cast<std::uint16_t>(c.input)}
                                  : Source{request.inputs[c.input].front()});
            if (plan.AppliesGains()) gains.push_back(c.gain);
        }
        const double gain = request.normalise ? bformat::GainOf(normVal) : 1.0;
        const Counts counts = ExpectFrames(ReadOutput(output, result, 4), sources, gains,
                                           request.dither, result, gain);
        Expect(counts.clipped == events.clipped && counts.notANumber == events.notANumber);
    }
    unlink(output.c_str());
    Expect(ScratchDir::EntriesIn(dir.path) == 0);
    return 0;
}

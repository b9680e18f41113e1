// Runs a whole conversion over four inputs cut from the fuzzer's bytes, with the choices
// (sub-format, scaling, gain, block size) taken from them too, and checks the outcome: a
// finished output has the size its frames need and, where every input has one format,
// holds frame by frame what the wave file reads from each input (scaled by the gain when
// one is applied); a refused or failed one leaves the earlier file at the output's name as
// it was.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MemoryFile.h"
#include "ScratchDir.h"
#include "bformat/Engine.h"

namespace {

// W's data chunk may claim up to 4 GiB; past this the run costs more than it teaches.
constexpr std::uint32_t kMaxDataSize = 256 * 1024;

void Expect(bool holds) {
    if (!holds) std::abort();
}

struct Quiet : bformat::Events {
    std::uint64_t declaredOfW = 0;
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    bool began = false;
    bool ended = false;

    void InputOpenFailed(bformat::Slot, const std::string&, const DrelWaveFile& w) override {
        Expect(!w.LastError().empty());
    }
    void InputUnsuitable(bformat::Slot, const std::string&, bformat::Unsuitable,
                         const DrelWaveFile& w, std::uint32_t) override {
        Expect(w.IsOpen());
    }
    void RateUnusable(bformat::Slot slot, const std::string&, std::uint32_t rate,
                      std::uint64_t bytesPerSecond) override {
        Expect(slot == bformat::Slot::W && (rate == 0 || bytesPerSecond > 0xFFFFFFFFu));
    }
    void FormatsDiffer(wave::SampleFormat) override {}
    void InputSizeUnknown(bformat::Slot, const std::string&, std::uint64_t) override {}
    void OutputIsInput(bformat::Slot, const std::string&) override {}
    void OutputTooLarge(std::uint64_t) override {}
    void OutputOpenFailed(const std::string&, const DrelWaveFile&) override {}
    void InputCutShort(bformat::Slot slot, const std::string&, std::uint64_t missing) override {
        Expect(slot == bformat::Slot::W && missing > 0);
    }
    void InputShort(bformat::Slot slot, const std::string&, std::uint64_t missing) override {
        // The files do not change while they are read: only inputs after W can be short.
        Expect(slot != bformat::Slot::W && missing > 0);
    }
    void InputLong(bformat::Slot, const std::string&, std::uint64_t) override {}
    void Clipped(std::uint64_t clipped, std::uint64_t notANumber) override {
        Expect(clipped + notANumber > 0);
    }
    void WriteFailed(const std::string&, const DrelWaveFile&) override {}
    void CloseFailed(const std::string&, const DrelWaveFile&) override {}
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

// What the conversion must have taken from one input: `frames` samples of `size` bytes,
// read in one go, with whatever the file could not supply as silence.
std::vector<std::uint8_t> Expected(const char* path, std::uint64_t frames, std::uint32_t size) {
    std::vector<std::uint8_t> bytes(frames * size);
    if (bytes.empty()) return bytes;
    DrelWaveFile wave;
    Expect(wave.Open(path, nullptr, DrelWaveFile::kModeRead) == S_OK);
    std::uint32_t got = 0;
    Expect(wave.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &got) == S_OK);
    wave.Close();
    return bytes;
}

// A little-endian integer sample of `size` bytes, sign-extended.
std::int64_t Integer(const std::uint8_t* p, std::uint32_t size) {
    std::uint64_t u = 0;
    for (std::uint32_t i = 0; i < size; ++i) u |= std::uint64_t{p[i]} << (8 * i);
    const unsigned shift = 64 - 8 * size;
    return static_cast<std::int64_t>(u << shift) >> shift;
}

// A gain applied where the formats match: the product shifted down 15 bits (rounding
// toward minus infinity), clipped to the format's range.
std::int64_t Scaled(std::int64_t sample, std::int32_t normVal, std::uint32_t size) {
    const std::int64_t high = (std::int64_t{1} << (8 * size - 1)) - 1;
    return std::clamp((sample * normVal) >> 15, -high - 1, high);
}

// Checks the output's frames against what the wave file reads from each input, where
// every input has one format (no conversion but the gain).
void ExpectFrames(const std::vector<std::uint8_t>& written, const bformat::ConvertJob& job,
                  const bformat::ConvertResult& result, std::int32_t normVal) {
    const std::uint32_t size = result.samples.Bytes();
    const bool scaled = job.normalise && normVal != 32768;
    if (scaled && result.samples.encoding == wave::Encoding::Float) return;
    std::array<std::vector<std::uint8_t>, 4> expected;
    for (std::size_t c = 0; c < 4; ++c)
        expected[c] = Expected(job.inputs[c].parts[0].name.c_str(), result.frames, size);
    for (std::uint64_t k = 0; k < result.frames; ++k) {
        for (std::size_t c = 0; c < 4; ++c) {
            const std::uint8_t* got = written.data() + bformat::kHeaderSize + (4 * k + c) * size;
            const std::uint8_t* in = expected[c].data() + k * size;
            if (scaled)
                Expect(Integer(got, size) == Scaled(Integer(in, size), normVal, size));
            else
                Expect(std::memcmp(got, in, size) == 0);
        }
    }
}

// Whether every input has the same sample format, as the wave file reads it.
bool OneFormat(const bformat::ConvertJob& job) {
    std::optional<wave::SampleFormat> first;
    for (const bformat::Channel& c : job.inputs) {
        DrelWaveFile wave;
        Expect(wave.Open(c.parts[0].name.c_str(), nullptr, DrelWaveFile::kModeRead) == S_OK);
        const wave::SampleFormat f = bformat::AsRead(wave.Samples());
        wave.Close();
        if (first && f != *first) return false;
        first = f;
    }
    return true;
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
    const std::uint32_t blockBytes = Take(data, size, 2);
    std::array<std::size_t, 4> lengths{};
    for (auto& n : lengths) n = Take(data, size, 2);
    lengths[3] = size;  // Z takes the rest

    std::vector<std::unique_ptr<MemoryFile>> files;
    bformat::ConvertJob job;
    std::array<DrelWaveFile, 4> in;
    for (std::size_t c = 0; c < 4; ++c) {
        const std::size_t n = std::min(lengths[c], size);
        files.push_back(std::make_unique<MemoryFile>(data, n));
        data += n;
        size -= n;
        job.inputs.push_back({&in[c], files.back()->Path()});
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

    DrelWaveFile out;
    job.output = &out;
    job.outputName = output;
    job.subFormat = (flags & 1) != 0 ? bformat::SubFormat::Quad : bformat::SubFormat::BFormat;
    job.normalise = (flags & 2) != 0;
    job.normVal = normVal;
    if (blockBytes != 0) job.blockBytes = blockBytes;
    const bformat::ConvertResult result = bformat::Convert(job, events);
    Expect(result.outcome != bformat::Outcome::Cancelled);
    for (const DrelWaveFile& w : in) Expect(!w.IsOpen());
    Expect(!out.IsOpen());

    const std::vector<std::uint8_t> written = ReadWhole(output);
    if (result.outcome == bformat::Outcome::Failed) {
        Expect(written == earlier);
    } else {
        Expect(events.began && events.ended && events.done == events.total);
        Expect(written.size() == bformat::kHeaderSize + 4 * result.samples.Bytes() * result.frames);
        if (OneFormat(job)) ExpectFrames(written, job, result, normVal);
    }
    unlink(output.c_str());
    Expect(ScratchDir::EntriesIn(dir.path) == 0);
    return 0;
}

// Runs a whole conversion over four inputs cut from the fuzzer's bytes, with the choices
// (sub-format, scaling, gain, block size) taken from them too, and checks the outcome: a
// finished output holds, frame by frame, what the wave file reads from each input, and a
// refused or failed one leaves the earlier file at the output's name as it was.

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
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
    std::uint32_t total = 0;
    std::uint32_t done = 0;
    bool began = false;
    bool ended = false;

    void InputOpenFailed(bformat::Slot, const std::string&, const DrelWaveFile& w) override {
        Expect(!w.LastError().empty());
    }
    void InputUnsuitable(bformat::Slot, const std::string&, bformat::Unsuitable,
                         const WAVEFORMATEX&, std::uint32_t) override {}
    void OutputIsInput(bformat::Slot, const std::string&) override {}
    void OutputTooLarge(std::uint64_t) override {}
    void OutputOpenFailed(const std::string&, const DrelWaveFile&) override {}
    void InputShort(bformat::Slot slot, const std::string&, std::uint64_t missing) override {
        // W is never padded: its shortfall is what its data chunk declared beyond its end.
        if (slot == bformat::Slot::W)
            Expect(missing == declaredOfW / 2 - total / 2 && missing > 0);
        else
            Expect(missing > 0 && missing <= total / 2);
    }
    void InputLong(bformat::Slot, const std::string&, std::uint64_t) override {}
    void WriteFailed(const std::string&, const DrelWaveFile&) override {}
    void CloseFailed(const std::string&, const DrelWaveFile&) override {}
    void Begin(std::uint32_t bytes) override {
        Expect(!began);
        began = true;
        total = bytes;
    }
    void Advance(std::uint32_t bytes) override {
        Expect(began && bytes > done && bytes <= total);
        done = bytes;
    }
    void End() override { ended = true; }
};

// What the conversion must have taken from one input: W's data size in bytes, read in
// one go, with whatever the file could not supply as silence.
std::vector<std::int16_t> Expected(const char* path, std::uint32_t bytes) {
    std::vector<std::int16_t> samples(bytes / 2 + 1);
    DrelWaveFile wave;
    Expect(wave.Open(path, nullptr, DrelWaveFile::kModeRead) == S_OK);
    std::uint32_t got = 0;
    Expect(wave.Read(samples.data(), bytes, &got) == S_OK);
    wave.Close();
    return samples;
}

std::uint32_t Take(const std::uint8_t*& data, std::size_t& size, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n && size > 0; ++i, --size)
        v |= static_cast<std::uint32_t>(*data++) << (8 * i);
    return v;
}

}  // namespace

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
        job.inputs[c] = {&in[c], files.back()->Path()};
    }
    Quiet events;
    {
        DrelWaveFile w;
        if (w.Open(files[0]->Path(), nullptr, DrelWaveFile::kModeRead) == S_OK) {
            if (w.DataSize() > kMaxDataSize) return 0;
            events.declaredOfW = w.DataSize();
        }
        w.Close();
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
    WAVEFORMATEXTENSIBLE format{};
    const bformat::Outcome outcome = bformat::Convert(job, format, events);
    Expect(outcome != bformat::Outcome::Cancelled);
    for (const DrelWaveFile& w : in) Expect(!w.IsOpen());
    Expect(!out.IsOpen());

    const std::vector<std::uint8_t> written = ReadWhole(output);
    if (outcome == bformat::Outcome::Failed) {
        Expect(written == earlier);
    } else {
        Expect(events.began && events.ended && events.done == events.total);
        const std::uint32_t frames = events.total / 2;
        Expect(written.size() == bformat::kHeaderSize + std::size_t{8} * frames);
        std::array<std::vector<std::int16_t>, 4> expected;
        for (std::size_t c = 0; c < 4; ++c) expected[c] = Expected(files[c]->Path(), events.total);
        for (std::uint32_t k = 0; k < frames; ++k) {
            for (std::size_t c = 0; c < 4; ++c) {
                std::int16_t sample = 0;
                std::memcpy(&sample, written.data() + bformat::kHeaderSize + 8 * k + 2 * c, 2);
                const std::int16_t want =
                    job.normalise ? bformat::Scale(expected[c][k], normVal) : expected[c][k];
                Expect(sample == want);
            }
        }
    }
    unlink(output.c_str());
    Expect(ScratchDir::EntriesIn(dir.path) == 0);
    return 0;
}

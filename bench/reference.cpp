// The least a program can do to join four mono wave files: read(2) each input in 1 MiB
// blocks, interleave, write(2). It stands for the best this machine can do, for the
// benchmark to hold ambimux against; it checks only what it needs to find the samples.
// The header it writes is the one ambimux writes for B-format, built here byte by byte.
//
// With --lanes, the fastest way found here to join them, whatever it would take to make
// a program of it: the file's blocks reserved whole first (posix_fallocate, as the
// preallocated write floor does), then three threads, each taking every third piece of the
// output on its own, reading that piece of every input with pread(2), interleaving it in
// its own buffer (in its own core's cache) and writing it at its place with pwrite(2).
// Nothing is handed between threads and nothing waits on order: the kernel takes one
// write to a file at a time, and each thread reads and interleaves while the others write.
// The bytes are the plain reference's. It checks nothing on the way, reports nothing and
// cannot be stopped, so no program that does can be expected to be faster.
//
//   reference [--lanes] 16|24|float W X Y Z OUT

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "io.h"

namespace {

constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kChannels = 4;

struct SampleFormat {
    std::uint16_t bytes;
    bool isFloat;
};

std::uint32_t Le32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void Put16(unsigned char* b, std::uint16_t v) {
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

[[noreturn]] void Refuse(const char* what, const char* file) {
    errno = EINVAL;
    bench::Die(what, file);
}

// Leaves `fd` at the first sample; returns the data chunk's size, and the sample rate and
// block alignment of the `fmt ` chunk met on the way.
std::uint32_t SeekToData(int fd, const char* file, std::uint32_t& rate, std::uint16_t& align) {
    unsigned char head[12];
    if (bench::ReadFull(fd, reinterpret_cast<char*>(head), 12, file) != 12 ||
        std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        Refuse("not a wave file", file);
    for (;;) {
        unsigned char chunk[8];
        if (bench::ReadFull(fd, reinterpret_cast<char*>(chunk), 8, file) != 8)
            Refuse("no data chunk", file);
        const std::uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) return size;
        std::uint32_t skip = size + (size & 1);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            if (bench::ReadFull(fd, reinterpret_cast<char*>(fmt), 16, file) != 16)
                Refuse("fmt chunk cut short", file);
            rate = Le32(fmt + 4);
            align = static_cast<std::uint16_t>(fmt[12] | fmt[13] << 8);
            skip -= 16;
        }
        if (lseek(fd, static_cast<off_t>(skip), SEEK_CUR) < 0) bench::Die("seek", file);
    }
}

// RIFF, a 40-byte extensible `fmt ` (valid bits = bits, mask 0, the B-format PCM or float
// sub-format GUID 0000000n-0721-11D3-8644-C8C1CA000000), a `fact` of 0, and `data`.
std::array<unsigned char, 80> Header(SampleFormat f, std::uint32_t rate, std::uint32_t data) {
    std::array<unsigned char, 80> h{};
    const auto align = static_cast<std::uint16_t>(kChannels * f.bytes);
    const auto bits = static_cast<std::uint16_t>(8 * f.bytes);
    std::memcpy(&h[0], "RIFF", 4);
    Put32(&h[4], 72 + data);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    Put32(&h[16], 40);
    Put16(&h[20], 0xFFFE);
    Put16(&h[22], kChannels);
    Put32(&h[24], rate);
    Put32(&h[28], rate * align);
    Put16(&h[32], align);
    Put16(&h[34], bits);
    Put16(&h[36], 22);
    Put16(&h[38], bits);
    Put32(&h[40], 0);
    Put32(&h[44], f.isFloat ? 3 : 1);
    Put16(&h[48], 0x0721);
    Put16(&h[50], 0x11D3);
    const unsigned char tail[8] = {0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
    std::memcpy(&h[52], tail, 8);
    std::memcpy(&h[60], "fact", 4);
    Put32(&h[64], 4);
    std::memcpy(&h[72], "data", 4);
    Put32(&h[76], data);
    return h;
}

using Channels = std::array<const char*, kChannels>;

// One frame after the other: the samples of W, X, Y and Z, `S` bytes each, as they are.
// The channels' pointers are taken first: stores through a char pointer may alias
// anything, the array itself included, which would have them reloaded per sample.
template <std::size_t S>
void Interleave(const Channels& channels, char* frames, std::size_t count) {
    const char* const w = channels[0];
    const char* const x = channels[1];
    const char* const y = channels[2];
    const char* const z = channels[3];
    for (std::size_t i = 0; i < count; ++i) {
        char* const frame = frames + kChannels * S * i;
        std::memcpy(frame, w + S * i, S);
        std::memcpy(frame + S, x + S * i, S);
        std::memcpy(frame + 2 * S, y + S * i, S);
        std::memcpy(frame + 3 * S, z + S * i, S);
    }
}

void InterleaveAny(SampleFormat f, const Channels& channels, char* frames, std::size_t count) {
    if (f.bytes == 2) Interleave<2>(channels, frames, count);
    if (f.bytes == 3) Interleave<3>(channels, frames, count);
    if (f.bytes == 4) Interleave<4>(channels, frames, count);
}

void Join(SampleFormat f, const std::array<int, kChannels>& in, char** names, std::size_t total,
          int out, const char* outName) {
    const std::size_t blockBytes = kBlock / f.bytes * f.bytes;
    std::array<std::vector<char>, kChannels> block;
    for (auto& b : block) b.resize(blockBytes);
    std::vector<char> frames(blockBytes * kChannels);
    for (std::size_t done = 0; done < total;) {
        const std::size_t want = std::min(blockBytes, total - done);
        for (std::size_t c = 0; c < kChannels; ++c) {
            const std::size_t got = bench::ReadFull(in[c], block[c].data(), want, names[c]);
            std::memset(block[c].data() + got, 0, want - got);
        }
        InterleaveAny(f, {block[0].data(), block[1].data(), block[2].data(), block[3].data()},
                      frames.data(), want / f.bytes);
        bench::WriteFull(out, frames.data(), want * kChannels, outName);
        done += want;
    }
}

constexpr std::size_t kLanes = 3;
// Frames in a lane's piece: 256 KiB of each 16-bit input, the fastest here of 32 KiB to
// 1 MiB in every format. A multiple of the page in every format, so that each piece's
// place in the file has the page offset of the first.
constexpr std::size_t kPieceFrames = 1 << 17;

struct PageFree {
    void operator()(char* p) const { std::free(p); }
};

void JoinInLanes(SampleFormat f, const std::array<int, kChannels>& in,
                 const std::array<std::uint64_t, kChannels>& dataAt, char** names,
                 std::size_t total, int out, std::uint64_t headerBytes, const char* outName) {
    const std::size_t pieceBytes = kPieceFrames * f.bytes;
    const std::size_t pieces = (total + pieceBytes - 1) / pieceBytes;
    const auto lane = [&](std::size_t first) {
        std::vector<char> block(pieceBytes * kChannels);
        // The frames start at the header's page offset, as their place in the file does:
        // the kernel's copy into the page cache is slower where the two differ.
        constexpr std::size_t kPage = 4096;
        const std::unique_ptr<char, PageFree> page(
            static_cast<char*>(std::aligned_alloc(kPage, pieceBytes * kChannels + kPage)));
        if (!page) bench::Die("allocate", outName);
        char* const frames = page.get() + headerBytes % kPage;
        for (std::size_t k = first; k < pieces; k += kLanes) {
            const std::uint64_t from = std::uint64_t{k} * pieceBytes;
            const std::size_t want = std::min<std::uint64_t>(pieceBytes, total - from);
            Channels channels{};
            for (std::size_t c = 0; c < kChannels; ++c) {
                char* const to = block.data() + c * pieceBytes;
                channels[c] = to;
                // An input that ends early is padded as the plain reference pads it.
                const std::size_t got = bench::ReadFullAt(
                    in[c], to, want, static_cast<off_t>(dataAt[c] + from), names[c]);
                std::memset(to + got, 0, want - got);
            }
            InterleaveAny(f, channels, frames, want / f.bytes);
            bench::WriteFullAt(out, frames, want * kChannels,
                               static_cast<off_t>(headerBytes + from * kChannels), outName);
        }
    };
    std::vector<std::thread> lanes;
    for (std::size_t l = 0; l < kLanes; ++l) lanes.emplace_back(lane, l);
    for (std::thread& t : lanes) t.join();
}

}  // namespace

int main(int argc, char** argv) {
    const bool inLanes = argc > 1 && std::string_view(argv[1]) == "--lanes";
    argc -= inLanes;
    argv += inLanes;
    const std::string_view format = argc == 7 ? argv[1] : "";
    if (format != "16" && format != "24" && format != "float") {
        std::fprintf(stderr, "usage: reference [--lanes] 16|24|float W X Y Z OUT\n");
        return 2;
    }
    const SampleFormat f = format == "16"   ? SampleFormat{2, false}
                           : format == "24" ? SampleFormat{3, false}
                                            : SampleFormat{4, true};
    char** names = argv + 2;
    std::array<int, kChannels> in{};
    std::uint32_t total = 0;
    std::uint32_t rateOfW = 0;
    std::array<std::uint64_t, kChannels> dataAt{};
    for (std::size_t c = 0; c < kChannels; ++c) {
        in[c] = open(names[c], O_RDONLY);
        if (in[c] < 0) bench::Die("open", names[c]);
        std::uint32_t rate = 0;
        std::uint16_t align = 0;
        const std::uint32_t size = SeekToData(in[c], names[c], rate, align);
        if (align != f.bytes) Refuse("not a mono file of that sample size", names[c]);
        const off_t at = lseek(in[c], 0, SEEK_CUR);
        if (at < 0) bench::Die("seek", names[c]);
        dataAt[c] = static_cast<std::uint64_t>(at);
        if (c == 0) {
            total = size - size % f.bytes;
            rateOfW = rate;
        }
    }
    const std::uint64_t dataBytes = std::uint64_t{total} * kChannels;
    const char* outName = argv[6];
    if (dataBytes > 0xFFFFFFFFu - 72) Refuse("too large for a RIFF file", outName);
    const int out = open(outName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) bench::Die("create", outName);
    const auto header = Header(f, rateOfW, static_cast<std::uint32_t>(dataBytes));
    bench::WriteFull(out, reinterpret_cast<const char*>(header.data()), header.size(), outName);
    if (inLanes) {
        const int failed = posix_fallocate(out, 0, static_cast<off_t>(header.size() + dataBytes));
        if (failed != 0) {
            errno = failed;
            bench::Die("fallocate", outName);
        }
        JoinInLanes(f, in, dataAt, names, total, out, header.size(), outName);
    } else {
        Join(f, in, names, total, out, outName);
    }
    if (close(out) != 0) bench::Die("close", outName);
    return 0;
}

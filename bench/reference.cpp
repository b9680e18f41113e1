// The least a program can do to join four mono wave files: read(2) each input in 1 MiB
// blocks, interleave, write(2). It stands for the best this machine can do, for the
// benchmark to hold ambimux against; it checks only what it needs to find the samples.
//
//   reference W X Y Z OUT

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBlock = 1 << 20;

[[noreturn]] void Die(const char* what, const char* file) {
    std::fprintf(stderr, "reference: %s: %s: %s\n", file, what, std::strerror(errno));
    std::exit(1);
}

std::uint32_t Le32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void Put32(unsigned char* b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::size_t ReadFull(int fd, char* to, std::size_t count, const char* file) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = read(fd, to + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Die("read", file);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void WriteFull(int fd, const char* from, std::size_t count, const char* file) {
    while (count > 0) {
        const ssize_t n = write(fd, from, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Die("write", file);
        from += n;
        count -= static_cast<std::size_t>(n);
    }
}

// Leaves `fd` at the first sample; returns the data chunk's size, and the sample rate of a
// `fmt ` chunk met on the way.
std::uint32_t SeekToData(int fd, const char* file, std::uint32_t& rate) {
    unsigned char head[12];
    if (ReadFull(fd, reinterpret_cast<char*>(head), 12, file) != 12 ||
        std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        errno = EINVAL;
        Die("not a wave file", file);
    }
    for (;;) {
        unsigned char chunk[8];
        if (ReadFull(fd, reinterpret_cast<char*>(chunk), 8, file) != 8) {
            errno = EINVAL;
            Die("no data chunk", file);
        }
        const std::uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) return size;
        std::uint32_t skip = size + (size & 1);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            if (ReadFull(fd, reinterpret_cast<char*>(fmt), 16, file) != 16) Die("read", file);
            rate = Le32(fmt + 4);
            skip -= 16;
        }
        if (lseek(fd, static_cast<off_t>(skip), SEEK_CUR) < 0) Die("seek", file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: reference W X Y Z OUT\n");
        return 2;
    }
    std::array<int, 4> in{};
    std::uint32_t total = 0;
    std::uint32_t rateOfW = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        in[c] = open(argv[1 + c], O_RDONLY);
        if (in[c] < 0) Die("open", argv[1 + c]);
        std::uint32_t rate = 0;
        const std::uint32_t size = SeekToData(in[c], argv[1 + c], rate);
        if (c == 0) {
            total = size & ~1u;
            rateOfW = rate;
        }
    }
    const char* outName = argv[5];
    const int out = open(outName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) Die("create", outName);

    // The header ambimux writes for B-format at W's rate: extensible, 4 channels, 16 bits.
    unsigned char header[80] = {};
    const std::uint32_t dataBytes = total * 4;
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, 72 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 40);
    // Tag, channels, rate, bytes a second, block align, bits, cbSize, valid bits, mask 0,
    // then the B-format sub-format GUID 00000001-0721-11D3-8644-C8C1CA000000.
    unsigned char format[40] = {0xFE, 0xFF, 4,    0,    0,    0,    0,    0, 0,    0,
                                0,    0,    8,    0,    16,   0,    22,   0, 16,   0,
                                0,    0,    0,    0,    0x01, 0,    0,    0, 0x21, 0x07,
                                0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0, 0,    0};
    Put32(format + 4, rateOfW);
    Put32(format + 8, rateOfW * 8);
    std::memcpy(header + 20, format, 40);
    std::memcpy(header + 60, "fact", 4);
    Put32(header + 64, 4);
    std::memcpy(header + 72, "data", 4);
    Put32(header + 76, dataBytes);
    WriteFull(out, reinterpret_cast<const char*>(header), sizeof header, outName);

    std::array<std::vector<std::int16_t>, 4> block;
    for (auto& b : block) b.resize(kBlock / 2);
    std::vector<std::int16_t> frames(kBlock / 2 * 4);
    for (std::uint32_t done = 0; done < total;) {
        const std::size_t want = std::min<std::size_t>(kBlock, total - done);
        for (std::size_t c = 0; c < 4; ++c) {
            const std::size_t got =
                ReadFull(in[c], reinterpret_cast<char*>(block[c].data()), want, argv[1 + c]);
            std::memset(reinterpret_cast<char*>(block[c].data()) + got, 0, want - got);
        }
        const std::size_t n = want / 2;
        const std::int16_t* w = block[0].data();
        const std::int16_t* x = block[1].data();
        const std::int16_t* y = block[2].data();
        const std::int16_t* z = block[3].data();
        for (std::size_t i = 0; i < n; ++i) {
            frames[4 * i + 0] = w[i];
            frames[4 * i + 1] = x[i];
            frames[4 * i + 2] = y[i];
            frames[4 * i + 3] = z[i];
        }
        WriteFull(out, reinterpret_cast<const char*>(frames.data()), n * 8, outName);
        done += static_cast<std::uint32_t>(want);
    }
    if (close(out) != 0) Die("close", outName);
    return 0;
}

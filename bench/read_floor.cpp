// The read floor: reading the inputs as a join does, 128 KiB of each in turn into one
// buffer that stays in the core's cache, and nothing else, so no join can be faster.
// The buffer is page-aligned and every file is read from its start: on this machine the
// kernel's copy out of the page cache is up to five times slower when the buffer's address
// lies a few bytes (8 to 20 measured; not 0 or 32) past the file offset, modulo a page, as
// a malloc'ed block, which starts 16 bytes into a page, does against a page-aligned offset.
//
//   read_floor FILE...

#include <vector>

#include "io.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: read_floor FILE...\n");
        return 2;
    }
    std::vector<int> in;
    for (int i = 1; i < argc; ++i) {
        in.push_back(open(argv[i], O_RDONLY | O_CLOEXEC));
        if (in.back() < 0) bench::Die("open", argv[i]);
    }
    alignas(4096) static char block[128 << 10];
    for (std::size_t reading = in.size(); reading > 0;) {
        reading = 0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (in[i] < 0) continue;
            if (bench::ReadFull(in[i], block, sizeof block, argv[1 + i]) < sizeof block) {
                close(in[i]);
                in[i] = -1;
            } else {
                ++reading;
            }
        }
    }
    return 0;
}

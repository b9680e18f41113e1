// The write floor: the fastest way this machine puts an output's bytes into a new file.
// The bytes are already in memory; they go out in 256 KiB writes (a buffer that stays in
// the core's cache) into a new file beside OUT, which then takes OUT's name, as a join's
// output does. Nothing is read and nothing is computed, so no join can be faster. The
// buffer is page-aligned, like the file offsets it goes to: the kernel's copy into the page
// cache slows down here when the two are a few bytes apart (see read_floor.cpp).
// With --sync it does what a durable save does: the data reaches the disk (fdatasync)
// before the file takes its name, and the folder is synced after, so that the difference
// between the two is what syncing costs.
//
//   write_floor [--sync] BYTES OUT

#include <cinttypes>
#include <string>
#include <string_view>

#include "io.h"

int main(int argc, char** argv) {
    const bool sync = argc == 4 && std::string_view(argv[1]) == "--sync";
    char* end = nullptr;
    const std::uintmax_t bytes = argc == 3 + sync ? std::strtoumax(argv[1 + sync], &end, 10) : 0;
    if (argc != 3 + sync || *end != '\0' || bytes == 0) {
        std::fprintf(stderr, "usage: write_floor [--sync] BYTES OUT\n");
        return 2;
    }
    const char* target = argv[2 + sync];
    const std::string partial = std::string(target) + ".partial";

    // Not zeros, in case a file system ever treats those differently.
    alignas(4096) static char buffer[256 << 10];
    for (std::size_t i = 0; i < sizeof buffer; ++i) buffer[i] = static_cast<char>(i * 151 + 7);

    const int out = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) bench::Die("create", partial.c_str());
    for (std::uintmax_t left = bytes; left > 0;) {
        const std::size_t n = left < sizeof buffer ? static_cast<std::size_t>(left) : sizeof buffer;
        bench::WriteFull(out, buffer, n, partial.c_str());
        left -= n;
    }
    if (sync && fdatasync(out) != 0) bench::Die("fdatasync", partial.c_str());
    if (close(out) != 0) bench::Die("close", partial.c_str());
    if (rename(partial.c_str(), target) != 0) bench::Die("rename", target);
    if (sync) {
        const std::string name(target);
        const std::size_t slash = name.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || fsync(dir) != 0) bench::Die("sync the folder", folder.c_str());
        close(dir);
    }
    return 0;
}

// The write floor: the fastest way this machine puts an output's bytes into a new file.
// The bytes are already in memory; they go out in 256 KiB writes (a buffer that stays in
// the core's cache) into a new file beside OUT, which then takes OUT's name, as a join's
// output does. Nothing is read and nothing is computed, so no join can be faster. The
// buffer is page-aligned, like the file offsets it goes to: the kernel's copy into the page
// cache slows down here when the two are a few bytes apart (see read_floor.cpp).
// With --sync it does what a durable save does: the data reaches the disk (fdatasync)
// before the file takes its name, and the folder is synced after, so that the difference
// between the two is what syncing costs.
// With --prealloc the file's blocks are reserved for its whole size first (fallocate), so
// that the file system does not allocate them page by page as the writes come. With --map
// the bytes go through a shared mapping of the file instead, preallocated the same way, so
// that a full disk fails before the first store rather than as SIGBUS in the middle of
// one: the least a writer through a mapping pays, to compare with --prealloc.
//
//   write_floor [--sync | --prealloc | --map] BYTES OUT

#include <sys/mman.h>

#include <cinttypes>
#include <string>
#include <string_view>

#include "io.h"

namespace {

// Not zeros, in case a file system ever treats those differently.
alignas(4096) char buffer[256 << 10];

std::size_t Piece(std::uintmax_t left) {
    return left < sizeof buffer ? static_cast<std::size_t>(left) : sizeof buffer;
}

void Write(int out, std::uintmax_t bytes, const char* name) {
    for (std::uintmax_t left = bytes; left > 0; left -= Piece(left))
        bench::WriteFull(out, buffer, Piece(left), name);
}

void Preallocate(int out, std::uintmax_t bytes, const char* name) {
    if (posix_fallocate(out, 0, static_cast<off_t>(bytes)) != 0) bench::Die("fallocate", name);
}

void PreallocateAndWrite(int out, std::uintmax_t bytes, const char* name) {
    Preallocate(out, bytes, name);
    Write(out, bytes, name);
}

void Map(int out, std::uintmax_t bytes, const char* name) {
    const auto size = static_cast<std::size_t>(bytes);
    Preallocate(out, bytes, name);
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, out, 0);
    if (mapped == MAP_FAILED) bench::Die("mmap", name);
    char* to = static_cast<char*>(mapped);
    for (std::size_t done = 0; done < size; done += Piece(size - done))
        std::memcpy(to + done, buffer, Piece(size - done));
    if (munmap(mapped, size) != 0) bench::Die("munmap", name);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc == 4 ? argv[1] : "";
    const bool sync = mode == "--sync", map = mode == "--map", prealloc = mode == "--prealloc";
    char* end = nullptr;
    const int at = argc - 2;
    const std::uintmax_t bytes = argc >= 3 ? std::strtoumax(argv[at], &end, 10) : 0;
    if (argc != 3 + (sync || map || prealloc) || *end != '\0' || bytes == 0) {
        std::fprintf(stderr, "usage: write_floor [--sync | --prealloc | --map] BYTES OUT\n");
        return 2;
    }
    const char* target = argv[at + 1];
    const std::string partial = std::string(target) + ".partial";
    for (std::size_t i = 0; i < sizeof buffer; ++i) buffer[i] = static_cast<char>(i * 151 + 7);

    const int out = open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) bench::Die("create", partial.c_str());
    (map ? Map : prealloc ? PreallocateAndWrite : Write)(out, bytes, partial.c_str());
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

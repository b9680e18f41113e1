#pragma once

// A directory of a fuzz target's own for the files it writes, in memory where there is
// room for it, removed when the run ends; and a way to read a whole file back.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct ScratchDir {
    std::string path;

    ScratchDir() {
        struct stat st {};
        const bool shm = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode);
        std::string pattern = std::string(shm ? "/dev/shm" : "/tmp") + "/ambimux-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~ScratchDir() { rmdir(path.c_str()); }

    // The names in `dir` besides . and ..: nothing may be left there under another name.
    static std::size_t EntriesIn(const std::string& dir) {
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) std::abort();
        std::size_t n = 0;
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
        closedir(d);
        return n;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

inline std::vector<std::uint8_t> ReadWhole(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    struct stat st {};
    if (fstat(fd, &st) != 0) std::abort();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    if (read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    return bytes;
}

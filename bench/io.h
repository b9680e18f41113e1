// The few POSIX calls the benchmark's own programs make, done the one way that is right for
// all of them: whole reads and writes, retried over EINTR, and any failure fatal with the
// file's name, since a measurement that went wrong must not print a figure.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

[[noreturn]] inline void Die(const char* what, const char* file) {
    std::fprintf(stderr, "%s: %s: %s: %s\n", program_invocation_short_name, file, what,
                 std::strerror(errno));
    std::exit(1);
}

// Reads up to `count` bytes; fewer only at the end of the file.
inline std::size_t ReadFull(int fd, char* to, std::size_t count, const char* file) {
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

inline void WriteFull(int fd, const char* from, std::size_t count, const char* file) {
    while (count > 0) {
        const ssize_t n = write(fd, from, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Die("write", file);
        from += n;
        count -= static_cast<std::size_t>(n);
    }
}

// The same at an offset (pread(2), pwrite(2)), for threads sharing one descriptor.
inline std::size_t ReadFullAt(int fd, char* to, std::size_t count, off_t at, const char* file) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = pread(fd, to + got, count - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Die("read", file);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

inline void WriteFullAt(int fd, const char* from, std::size_t count, off_t at, const char* file) {
    while (count > 0) {
        const ssize_t n = pwrite(fd, from, count, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Die("write", file);
        from += n;
        at += n;
        count -= static_cast<std::size_t>(n);
    }
}

}  // namespace bench

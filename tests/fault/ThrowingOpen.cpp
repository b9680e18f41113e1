// Loaded into a program ahead of the C library (LD_PRELOAD): an open of a file whose name
// ends in the text of THROW_ON_OPEN throws a C++ exception from inside the call, as a
// failure nobody foresaw would, so that a test sees what the program makes of it. Every
// other open is the C library's.

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace {

void ThrowIfNamed(const char* path) {
    const char* mark = std::getenv("THROW_ON_OPEN");
    if (mark == nullptr || path == nullptr) return;
    if (std::string_view(path).ends_with(mark)) throw std::runtime_error("an open that throws");
}

using Open = int (*)(const char*, int, ...);

mode_t ModeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
}

// The C library's own, for every open that does not throw.
int Opened(const char* path, int flags, mode_t mode) {
    ThrowIfNamed(path);
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    return next(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Opened(path, flags, mode);
}

// The same call under its large-file name, which some callers are built against.
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));

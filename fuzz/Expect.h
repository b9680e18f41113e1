#pragma once

// A fuzz target's own checks: one that fails ends the run where libFuzzer sees it, after
// naming the line of the check, which an optimised stack trace often no longer shows.

#include <cstdio>
#include <cstdlib>

inline void Expect(bool holds, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (holds) return;
    std::fprintf(stderr, "expectation failed: %s:%d\n", file, line);
    std::abort();
}

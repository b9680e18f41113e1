#pragma once

// The command's exit statuses, as the manual's EXIT STATUS lists them.

#include <array>

namespace cli {

// Done (warnings allowed); failed: nothing was written, or with --batch at least one take
// was not joined; a usage error; written, but the disk would not say it holds the output.
inline constexpr int kDone = 0, kFailed = 1, kUsage = 2, kNotDurable = 3;

// Every status that is not a signal's, for the tests that hold the manual to them.
inline constexpr std::array kStatuses = {kDone, kFailed, kUsage, kNotDurable};

// Stopped by signal `signo`, as a shell reports a job the signal ended; nothing was written.
constexpr int StatusOfSignal(int signo) { return 128 + signo; }

// Whether `status` is a signal's.
constexpr bool BySignal(int status) { return status > StatusOfSignal(0); }

// Whether `status` left a file in place: done, or written but not known to be durable.
constexpr bool Wrote(int status) { return status == kDone || status == kNotDurable; }

}  // namespace cli

#pragma once

// Other programs run from a test as a user's shell would run them, and the state of this
// process a test checks around the code under test: its open descriptors and a file-size
// limit that makes a disk fill at a chosen byte.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testwave {

struct Ran {
    // The exit status, or 128 + the signal that ended the process; -1 when it had to be
    // killed for taking too long.
    int status = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    // Where it runs; this process's own directory when empty.
    std::filesystem::path cwd;
    // Standard error on a terminal of its own instead of a pipe.
    bool terminal = false;
    // A signal already pending, blocked, when the program starts: it arrives the moment
    // the program is ready for it, at no particular time of ours.
    int pendingSignal = 0;
    // RLIMIT_FSIZE for the program, as `ulimit -f` sets it: a write past it raises
    // SIGXFSZ, which ends a program that does not catch or ignore it.
    std::optional<rlim_t> fileSizeLimit = std::nullopt;
    // RLIMIT_AS for the program, as `ulimit -v` sets it (in bytes here): memory it asks for
    // past it is refused.
    std::optional<rlim_t> addressSpaceLimit = std::nullopt;
    // Standard output into this file (`/dev/full`, say) instead of a pipe that Ran::out
    // keeps.
    std::filesystem::path stdoutTo = {};
    // Standard output and error both a pipe whose reader is already gone, as in
    // `program 2>&1 | head -0`: every write to them fails and raises SIGPIPE. Nothing
    // said is kept.
    bool closedOutput = false;
};

// `program args...`, run by the command line in AMBIMUX_WRAPPER (a memory checker) when
// that is set.
std::vector<std::string> CommandLine(const std::string& program,
                                     const std::vector<std::string>& args);

// A program running as a child process, without a shell (names with spaces need no
// quoting; the first word is looked up on PATH), that a test can hurt while it works.
class Child {
  public:
    explicit Child(const std::vector<std::string>& argv, const RunOptions& options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    // The size of the output the child is writing in `dir`: a file it holds open there
    // under none of the directory's names (it has none until it is complete), or under
    // a name that says it is temporary. None while it holds no such file.
    std::optional<std::uintmax_t> OutputIn(const std::filesystem::path& dir) const;
    // Waits until that output holds at least `bytes`. False when the child ended first
    // or `timeout` passed.
    bool WaitForOutputIn(const std::filesystem::path& dir, std::uintmax_t bytes,
                         std::chrono::seconds timeout);
    // Waits until the child holds `file` open, as it does a FIFO it is waiting on. False
    // when it ended first or `timeout` passed.
    bool WaitUntilOpen(const std::filesystem::path& file, std::chrono::seconds timeout) const;
    void Signal(int signo) const;
    // Whether it has ended, without collecting it: Wait does.
    bool Ended() const;
    // A line of its standard output, as far as it has written one; empty when it ends
    // without.
    std::string ReadLine();
    // Collects what it said and how it ended, killing it after `timeout`.
    Ran Wait(std::chrono::seconds timeout);

  private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool reaped_ = false;
};

// Whether `program` is on PATH, as a shell would find it.
bool OnPath(const std::string& program);

// Runs `argv` to its end (killed after five minutes) and keeps what it said.
Ran RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});
// The same, calling `meanwhile` again and again until it ends: a window's event loop,
// so that the window can answer the program.
Ran RunBeside(const std::vector<std::string>& argv, const std::function<void()>& meanwhile);

std::size_t OpenDescriptors();
// Of them, those open on a file or folder: not the pipes and event counters of threads a
// library starts and keeps for a while, such as Qt's pool for scaling images.
std::size_t OpenFiles();

// Files may grow only to `limit` bytes while it lives, and a write past that fails
// instead of ending the process: a disk that fills at a chosen byte.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

}  // namespace testwave

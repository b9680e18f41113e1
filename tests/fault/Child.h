#pragma once

// The built `ambimux` run as a child process that a test can hurt while it works: a
// file-size limit set before it starts, and signals, stops and truncated inputs while
// it writes its output.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fault {

struct Finished {
    // The exit status, or 128 + the signal that ended the process; -1 when it had to be
    // killed for taking too long.
    int status = -1;
    std::string out;
    std::string err;
};

class Child {
  public:
    // Runs `ambimux args...` in `cwd`, with RLIMIT_FSIZE at `fileSizeLimit` and SIGXFSZ
    // ignored when one is given, so that a write past it fails with EFBIG as a write to
    // a full disk fails with ENOSPC. AMBIMUX_WRAPPER, when set, is a command line that
    // runs it (a memory checker).
    Child(const std::vector<std::string>& args, const std::filesystem::path& cwd,
          std::optional<rlim_t> fileSizeLimit = std::nullopt);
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
    void Signal(int signo) const;
    // Collects what it said and how it ended, killing it after `timeout`.
    Finished Wait(std::chrono::seconds timeout);

  private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool reaped_ = false;
};

}  // namespace fault

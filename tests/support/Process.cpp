/*
 * Starts programs with fork and exec, collects what they print and how they ended, and watches
 * them through /proc while they run. Child's constructor opens the descriptors and forks, and Exec
 * finishes the setup on the child's side. Wait drains both streams and reaps the process; the
 * destructor kills and reaps a child that was not waited for. ReadLine and Wait read the same
 * descriptor, so a line taken by the first is absent from what the second returns. The remaining
 * helpers look at this process's own descriptors and lower its file-size limit.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testwave {

namespace fs = std::filesystem;

namespace {

// An exit status of 3 stays 3; death by SIGKILL, signal 9, becomes 137, as a shell reports it.
int StatusOf(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

// In the child, between fork and exec: only async-signal-safe calls, and _exit on failure.
[[noreturn]] void Exec(char* const* argv, const char* cwd, const RunOptions& options, int out,
                       int err) {
    if (*cwd != 0 && chdir(cwd) != 0) _exit(126);
    if (dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(126);
    if (err != STDERR_FILENO) close(err);
    // The program meets the signals the tests send as an interactive shell hands them on,
    // whatever this process inherited (a test run under nohup ignores SIGHUP).
    for (int signo = 1; signo < NSIG; ++signo) signal(signo, SIG_DFL);
    // Blocking comes before raise: the signal then stays pending, and both the mask and the
    // pending signal survive exec. Raised unblocked, its default action could end the child here.
    sigset_t set;
    sigemptyset(&set);
    if (options.pendingSignal != 0) sigaddset(&set, options.pendingSignal);
    sigprocmask(SIG_SETMASK, &set, nullptr);
    if (options.pendingSignal != 0) raise(options.pendingSignal);
    if (options.fileSizeLimit) {
        const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.addressSpaceLimit) {
        const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    execvp(argv[0], argv);
    _exit(127);
}

}  // namespace

// The wrapper is split at white space with no quoting: with `check -q` in the variable, program
// `p` and argument `a b` give four words, the last still `a b`.
std::vector<std::string> CommandLine(const std::string& program,
                                     const std::vector<std::string>& args) {
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("AMBIMUX_WRAPPER")) {
        std::istringstream in(wrapper);
        for (std::string w; in >> w;) words.push_back(w);
    }
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

Child::Child(const std::vector<std::string>& argv, const RunOptions& options) {
    // Everything the child needs is made before fork: after it, only async-signal-safe
    // calls until exec.
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    args.reserve(words.size() + 1);
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    const std::string cwd = options.cwd.string();
    int out[2];
    int err[2];
    // Opened before the fork, so a relative path is taken from this process's directory, not from
    // options.cwd. With out[0] at -1, ReadLine returns an empty string and Wait skips the stream.
    if (!options.stdoutTo.empty()) {
        out[0] = -1;
        out[1] = open(options.stdoutTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out[1] < 0) throw std::runtime_error("cannot open " + options.stdoutTo.string());
    } else if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (options.closedOutput) {
        // Gone before the child can write anything.
        if (out[0] >= 0) close(out[0]);
        out[0] = err[0] = -1;
        err[1] = fcntl(out[1], F_DUPFD_CLOEXEC, 0);
        if (err[1] < 0) throw std::runtime_error("dup failed");
    } else if (options.terminal) {
        if (openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        fcntl(err[0], F_SETFD, FD_CLOEXEC);
    } else if (pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) Exec(args.data(), cwd.c_str(), options, out[1], err[1]);
    // While this process kept a write end open, Wait would never see the end of the stream.
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
}

// SIGKILL cannot be caught, so the program cannot refuse to end. A reaped child is left alone,
// because its pid may already belong to another process.
Child::~Child() {
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

std::optional<std::uintmax_t> Child::OutputIn(const fs::path& dir) const {
    // The links in /proc hold resolved paths, so the folder is resolved too; the slash keeps
    // `/tmp/a` from matching `/tmp/ab/x`.
    const std::string prefix = fs::canonical(dir).string() + "/";
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (ec || !target.starts_with(prefix)) continue;
        const std::string name = target.substr(prefix.size());
        if (name.find('/') != std::string::npos) continue;
        // Linux appends ` (deleted)` to the link of a file without a name. In `/tmp/a`,
        // `/tmp/a/#12 (deleted)` and `/tmp/a/.x` pass, `/tmp/a/in.wav` does not.
        if (!target.ends_with(" (deleted)") && !name.starts_with(".")) continue;
        // Through /proc the file is reached even without a name.
        const auto size = fs::file_size(fd.path(), ec);
        if (!ec) return size;
    }
    return std::nullopt;
}

bool Child::WaitForOutputIn(const fs::path& dir, std::uintmax_t bytes,
                            std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (const auto size = OutputIn(dir); size && *size >= bytes) return true;
        if (Ended()) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

bool Child::WaitUntilOpen(const fs::path& file, std::chrono::seconds timeout) const {
    const fs::path target = fs::canonical(file);
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec))
            if (fs::read_symlink(fd.path(), ec) == target) return true;
        if (Ended()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void Child::Signal(int signo) const {
    if (kill(pid_, signo) != 0) throw std::runtime_error("kill failed");
}

bool Child::Ended() const {
    // Zeroed because waitid with WNOHANG also returns 0 while the child still runs; si_pid then
    // stays 0 and the comparison says not ended. Once Wait has reaped it, waitid fails and the
    // answer is false.
    siginfo_t info{};
    // Looked at, not reaped: Wait collects it.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
}

std::string Child::ReadLine() {
    std::string line;
    char c = 0;
    while (outFd_ >= 0) {
        // One byte at a time, so that nothing after the newline is taken from the pipe and Wait
        // still finds it.
        const ssize_t n = read(outFd_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line += c;
    }
    return line;
}

Ran Child::Wait(std::chrono::seconds timeout) {
    Ran done;
    const auto until = std::chrono::steady_clock::now() + timeout;
    bool late = false;
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    std::string* into[2] = {&done.out, &done.err};
    // Both streams are polled together: a program blocked on a full error pipe would never finish
    // its output if they were read in turn. A descriptor of -1 is ignored by poll and counts as
    // finished.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw std::runtime_error("poll failed");
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of a pipe, or EIO from a terminal whose other side is closed.
                fds[i].fd = -1;
            }
        }
    }
    if (late) kill(pid_, SIGKILL);
    int wstatus = 0;
    while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    // A timeout is reported as -1 instead of the 137 its SIGKILL would give; the text read until
    // then is kept.
    done.status = late ? -1 : StatusOf(wstatus);
    return done;
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

Ran RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    return Child(argv, options).Wait(std::chrono::minutes(5));
}

Ran RunBeside(const std::vector<std::string>& argv, const std::function<void()>& meanwhile) {
    Child child(argv);
    while (!child.Ended()) meanwhile();
    return child.Wait(std::chrono::minutes(5));
}

// The descriptor of this very listing is counted as well, so the number is meant for comparing
// with another such count.
std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

std::size_t OpenFiles() {
    std::size_t files = 0;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(fd.path(), error);
        if (!error && target.is_absolute() && target.string().rfind("/dev/", 0) != 0) ++files;
    }
    return files;
}

FileSizeLimit::FileSizeLimit(rlim_t limit) {
    if (getrlimit(RLIMIT_FSIZE, &previous_) != 0) throw std::runtime_error("getrlimit failed");
    rlimit l = previous_;
    // Just the soft limit is lowered, because an unprivileged process could not raise the hard one
    // again; a limit above the hard one makes setrlimit fail.
    l.rlim_cur = limit;
    // Ignored before the limit takes effect, so that no write in between can end the process; the
    // destructor undoes the two in the opposite order.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &l) != 0) {
        // The destructor does not run when the constructor throws, so the handler is put back
        // here.
        std::signal(SIGXFSZ, previousHandler_);
        throw std::runtime_error("setrlimit failed");
    }
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

}  // namespace testwave

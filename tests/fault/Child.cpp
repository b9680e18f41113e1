/*
 * Runs the command in a forked process with its output and error going into two pipes, and lets a
 * test watch, signal and collect it. The constructor returns once the process is forked; OutputIn
 * finds the file being written through /proc, and WaitForOutputIn polls that. Wait drains the
 * pipes, then reaps the process, after which its number may pass to another, so signals and
 * watching belong before Wait.
 */
#include "fault/Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fault {

namespace fs = std::filesystem;

namespace {

// The wrapper is split at white space alone, without quoting: "tool -q" and the argument "join"
// give tool, -q, the binary, join. The first word is what gets executed.
std::vector<std::string> CommandLine(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("AMBIMUX_WRAPPER")) {
        std::istringstream in(wrapper);
        for (std::string w; in >> w;) words.push_back(w);
    }
    words.push_back(AMBIMUX_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// A process ended by SIGKILL, number 9, gives 137, as a shell reports it.
int StatusOf(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

}  // namespace

Child::Child(const std::vector<std::string>& args, const fs::path& cwd,
             std::optional<rlim_t> fileSizeLimit) {
    // Everything the child needs is made before fork: after it, only async-signal-safe
    // calls until exec.
    std::vector<std::string> words = CommandLine(args);
    // These pointers lead into the strings of words, which must stay unchanged until exec; execvp
    // needs the closing null.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string dir = cwd.string();
    int out[2];
    int err[2];
    // Close-on-exec keeps the pipe ends out of the program; the copies dup2 makes at descriptors 1
    // and 2 lack the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (dup2(out[1], STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0) _exit(126);
        // The command meets the signals the tests send as an interactive shell hands them
        // on, whatever this process inherited (a test run under nohup ignores SIGHUP).
        for (const int signo : {SIGINT, SIGTERM, SIGHUP}) signal(signo, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        // A signal mask outlives exec, so a signal blocked in the test process would otherwise
        // never reach the command.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (fileSizeLimit) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*fileSizeLimit, *fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held a write end, the pipe would never report its end and Wait would run
    // into its timeout.
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
}

Child::~Child() {
    // Once reaped, the number may belong to another process and must not be killed.
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

std::optional<std::uintmax_t> Child::OutputIn(const fs::path& dir) const {
    // The links in /proc show resolved paths, hence canonical; the slash keeps /tmp/a from
    // matching /tmp/ab/x.
    const std::string prefix = fs::canonical(dir).string() + "/";
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (ec || !target.starts_with(prefix)) continue;
        const std::string name = target.substr(prefix.size());
        if (name.find('/') != std::string::npos) continue;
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
        // With WNOHANG, waitid also returns 0 while the child still runs, leaving si_pid at zero;
        // the zeroed struct tells the cases apart.
        siginfo_t info{};
        // Looked at, not reaped: Wait collects it.
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid_)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

void Child::Signal(int signo) const {
    if (kill(pid_, signo) != 0) throw std::runtime_error("kill failed");
}

Finished Child::Wait(std::chrono::seconds timeout) {
    Finished done;
    const auto until = std::chrono::steady_clock::now() + timeout;
    bool late = false;
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    std::string* into[2] = {&done.out, &done.err};
    // Both pipes are read together and before waitpid: a child blocked on a full pipe would never
    // end.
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
            } else {
                // poll skips a negative descriptor, so a finished pipe drops out of the loop; the
                // destructor closes the real one.
                fds[i].fd = -1;
            }
        }
    }
    if (late) kill(pid_, SIGKILL);
    int wstatus = 0;
    while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    // A late child reads as -1, not as the 137 that its killing here would give.
    done.status = late ? -1 : StatusOf(wstatus);
    return done;
}

}  // namespace fault

/*
 * Runs the ambimux binary in a child process and returns its status with what it wrote. Run makes
 * a scratch folder and forks; in the child, Exec redirects the output and replaces the process
 * with the program. Standard output goes to a file, standard error to a file or a pseudo-terminal.
 * A terminal must be drained before the wait, while files are read after it.
 */
#include "Run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/WaveBuilder.h"

namespace clitest {

namespace {

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// In the child, between fork and exec: only async-signal-safe calls, and _exit on failure.
[[noreturn]] void Exec(const std::vector<std::string>& args, const RunOptions& options,
                       const std::string& outPath, const std::string& errPath, int terminal) {
    std::vector<char*> argv;
    std::string binary = AMBIMUX_BINARY;
    argv.push_back(binary.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // 126 stands for a folder or output that could not be set up, 127 for a failed exec, as in a
    // shell; the caller sees either as the command's status.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err =
        terminal >= 0 ? terminal : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
        _exit(126);
    if (options.pendingSignal != 0) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, options.pendingSignal);
        // Blocked before the raise, so the signal stays pending instead of ending the child here.
        // Both the mask and the pending signal survive execv.
        sigprocmask(SIG_BLOCK, &set, nullptr);
        raise(options.pendingSignal);
    }
    execv(argv[0], argv.data());
    _exit(127);
}

int StatusOf(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    // SIGINT is 2, so a process it ended gives 130.
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

}  // namespace

Ran Run(const std::vector<std::string>& args, const RunOptions& options) {
    const testwave::TempDir scratch;
    const std::string outPath = (scratch / "stdout").string();
    const std::string errPath = (scratch / "stderr").string();

    int master = -1;
    int slave = -1;
    if (options.terminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (master >= 0) close(master);
        Exec(args, options, outPath, errPath, slave);
    }

    Ran ran;
    if (options.terminal) {
        // The parent must give up its copy of the slave side, or the read below would never report
        // the end.
        close(slave);
        // A terminal holds little: read it while the command writes, or it stalls.
        char chunk[4096];
        for (;;) {
            const ssize_t n = read(master, chunk, sizeof chunk);
            if (n > 0) {
                ran.err.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;  // EIO once the command has closed its side
        }
        close(master);
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    ran.status = StatusOf(wstatus);
    // The child has been reaped by now, so the files hold all it wrote.
    ran.out = Slurp(outPath);
    if (!options.terminal) ran.err = Slurp(errPath);
    return ran;
}

}  // namespace clitest

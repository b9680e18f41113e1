#include "cli/Signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace cli {

namespace {

// Read by every job running at once.
std::atomic<int> stopSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may store it");

extern "C" void OnStop(int signo, siginfo_t* info, void*) {
    // The kernel signs what it raises for a write of ours with our own process id; another
    // process sending the same signal asks us to stop.
    const bool fromOwnWrite = (signo == SIGPIPE || signo == SIGXFSZ) && info != nullptr &&
                              info->si_code == SI_USER && info->si_pid == getpid();
    if (!fromOwnWrite) stopSignal = signo;
}

void Catch(int signo, sigset_t& handled) {
    struct sigaction old {};
    sigaction(signo, nullptr, &old);
    // A shell starts background jobs with SIGINT and SIGQUIT ignored, nohup ignores
    // SIGHUP: what the parent chose to ignore stays ignored.
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_sigaction = OnStop;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(signo, &action, nullptr);
    sigaddset(&handled, signo);
}

}  // namespace

void CatchStopSignals() {
    sigset_t handled;
    sigemptyset(&handled);
    // Not the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT...): they mean this program
    // is broken, and must end it with the core dump that shows where.
    for (const int signo : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                            SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGPOLL, SIGPWR, SIGSTKFLT})
        Catch(signo, handled);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) Catch(signo, handled);
    // A parent may hand the signals on blocked; a stop request must still get through, and
    // one already pending is taken now.
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

int StopSignal() { return stopSignal; }

}  // namespace cli

#include "cli/Signals.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

namespace cli {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStop(int signo) { stopSignal = signo; }

}  // namespace

void CatchStopSignals() {
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signo : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        sigaction(signo, nullptr, &old);
        // A shell starts background jobs with SIGINT ignored; they should stay deaf to it.
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnStop;
        sigemptyset(&action.sa_mask);
        sigaction(signo, &action, nullptr);
        sigaddset(&handled, signo);
    }
    // A parent may hand the signals on blocked; a stop request must still get through, and
    // one already pending is taken now.
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

int StopSignal() { return stopSignal; }

}  // namespace cli

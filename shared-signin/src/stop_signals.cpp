#include "signin/stop_signals.hpp"

#include <signal.h>

namespace signin {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void on_stop_signal(int sig) {
    remove_held_lock_files();
    // Blocked while this handler runs, the signal raised again is delivered
    // as soon as it returns, now with its default action.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void remove_lock_files_on_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : kStopSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : kStopSignals) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) != 0) continue;
        const bool is_default = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
        if (is_default) (void)::sigaction(sig, &action, nullptr);
    }
}

}  // namespace signin

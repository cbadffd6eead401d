// Quit signal handlers that only set a flag.
#include "base/platform/signals.h"

#include <signal.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t g_quit_signal = 0;

extern "C" void OnQuitSignal(int) {
    g_quit_signal = 1;
}

} // namespace

namespace platform {

void InstallQuitSignals() {
    struct sigaction sa = {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    // Restarted calls keep blocking I/O from failing with EINTR; the loop sees the flag within a frame.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool IsQuitSignalled() {
    return g_quit_signal != 0;
}

void ResetQuitSignalForTest() {
    g_quit_signal = 0;
}

} // namespace platform

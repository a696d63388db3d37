#include "tools/ending_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace rovidiro {

namespace {

std::mutex gMutex;
int gWriting = 0;
int gPending = 0; // the signal that came during a write

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// As the signal itself would have ended the process: its exit status is 128 + the signal.
[[noreturn]] void EndBy(int signal) {
    ::_exit(128 + signal);
}

} // namespace

void EndOnSignalsOutsideWrites() {
    const sigset_t set = EndingSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    try {
        std::thread([set] {
            for (;;) {
                int signal = 0;
                if (sigwait(&set, &signal) != 0) continue;
                const std::lock_guard lock(gMutex);
                if (gWriting == 0) EndBy(signal);
                gPending = signal;
            }
        }).detach();
    } catch (...) {
        // No thread to wait for them: the signals end the process as they always did.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

FileBeingWritten::FileBeingWritten() {
    const std::lock_guard lock(gMutex);
    ++gWriting;
}

FileBeingWritten::~FileBeingWritten() {
    const std::lock_guard lock(gMutex);
    if (--gWriting == 0 && gPending != 0) EndBy(gPending);
}

} // namespace rovidiro

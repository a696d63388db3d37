#include "tools/ending_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace rovidiro {

namespace {

// Touched by the signal handler, so lock-free atomics only (no thread of our own: under a process
// limit it would take a worker's place).
std::atomic<int> gWriting{0};
std::atomic<int> gPending{0}; // the signal that came during a write

static_assert(std::atomic<int>::is_always_lock_free);

// As the signal itself would have ended the process: its exit status is 128 + the signal.
[[noreturn]] void EndBy(int signal) {
    ::_exit(128 + signal);
}

void OnEndingSignal(int signal) {
    gPending.store(signal);
    if (gWriting.load() == 0) EndBy(signal);
}

} // namespace

void EndOnSignalsOutsideWrites() {
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    // A write the signal interrupts goes on: it is what the signal waits for.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, s);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

FileBeingWritten::FileBeingWritten() {
    gWriting.fetch_add(1);
}

FileBeingWritten::~FileBeingWritten() {
    // A signal after the count is back to 0 ends the process in its handler.
    if (gWriting.fetch_sub(1) == 1 && gPending.load() != 0) EndBy(gPending.load());
}

} // namespace rovidiro

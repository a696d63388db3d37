// The user-interface thread as the scheduler sees it: a place to run a function while the calling
// worker waits, and a queue of posted notices. The window implements it over Qt; tools and tests
// use HeadlessUiLoop.
#pragma once

#include <cstdint>
#include <functional>

namespace rovidiro {

constexpr unsigned CM_THREADUPDATE = 0x0E20; // lParam: progress in percent
constexpr unsigned CM_THREADDONE = 0x0E21;   // lParam: identity of the worker that ended

class UiThread {
  public:
    virtual ~UiThread() = default;
    // Runs fn on the user-interface thread and returns when it has run.
    virtual void Synchronize(const std::function<void()>& fn) = 0;
    // Queues a notice for the user-interface thread; never waits for it.
    virtual void Post(unsigned message, std::intptr_t lParam) = 0;
    // Called on the user-interface thread: handles the notices and calls queued so far.
    virtual void ProcessPendingEvents() = 0;
};

} // namespace rovidiro

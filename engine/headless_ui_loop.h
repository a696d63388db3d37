// A user-interface thread without a window: the thread that creates the loop drains a queue of the
// workers' notices. Tools and tests drive the real scheduler through it.
#pragma once

#include "engine/ui_thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace rovidiro {

class HeadlessUiLoop : public UiThread {
  public:
    using NoticeHandler = std::function<void(const TGfxNotice& notice)>;

    void Post(TGfxNotice notice) override;
    // Handles the next notice, waiting for it when none is queued.
    void WaitForEvents() override { DispatchOne(); }

    void DispatchOne();
    // Handles the next notice if one comes within `wait`; whether one did.
    bool DispatchOneFor(std::chrono::milliseconds wait);
    // Handles notices until done() holds (checked between two of them).
    template <typename Done> void RunUntil(Done&& done) {
        while (!done()) DispatchOne();
    }
    // The same, calling tick() on this thread each time `every` has passed, however many notices
    // come, so that the caller can look at what comes from outside the run (a signal, a stop).
    template <typename Done, typename Tick>
    void RunUntil(Done&& done, std::chrono::milliseconds every, Tick&& tick) {
        using Clock = std::chrono::steady_clock;
        Clock::time_point next = Clock::now() + every;
        while (!done()) {
            const Clock::time_point now = Clock::now();
            if (now >= next) {
                tick();
                next = now + every;
            } else {
                DispatchOneFor(std::chrono::ceil<std::chrono::milliseconds>(next - now));
            }
        }
    }

    // Receives every notice, on the loop's thread.
    NoticeHandler OnNotice;
    // Test hook: called just before a notice is handed to OnNotice.
    NoticeHandler BeforeNotice;

  private:
    void Hand(const TGfxNotice& notice);

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<TGfxNotice> queue_;
};

} // namespace rovidiro

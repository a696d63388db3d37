// A user-interface thread without a window: the thread that creates the loop drains a queue of the
// workers' notices. Tools and tests drive the real scheduler through it.
#pragma once

#include "engine/ui_thread.h"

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
    // Handles notices until done() holds (checked between two of them).
    template <typename Done> void RunUntil(Done&& done) {
        while (!done()) DispatchOne();
    }

    // Receives every notice, on the loop's thread.
    NoticeHandler OnNotice;
    // Test hook: called just before a notice is handed to OnNotice.
    NoticeHandler BeforeNotice;

  private:
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<TGfxNotice> queue_;
};

} // namespace rovidiro

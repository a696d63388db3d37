/*
 * Posting threads append to a queue under a mutex, and the dispatching thread takes notices off in
 * the order they were posted and hands them to the handlers.
 */
#include "engine/headless_ui_loop.h"

#include <utility>

namespace rovidiro {

void HeadlessUiLoop::Post(TGfxNotice notice) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(notice));
    queued_.notify_one();
}

void HeadlessUiLoop::DispatchOne() {
    TGfxNotice notice;
    {
        std::unique_lock lock(mutex_);
        queued_.wait(lock, [this] { return !queue_.empty(); });
        notice = std::move(queue_.front());
        queue_.pop_front();
    }
    // The lock is released by now, so a handler may itself post, and a slow one does not hold up
    // posting threads.
    Hand(notice);
}

bool HeadlessUiLoop::DispatchOneFor(std::chrono::milliseconds wait) {
    TGfxNotice notice;
    {
        std::unique_lock lock(mutex_);
        if (!queued_.wait_for(lock, wait, [this] { return !queue_.empty(); })) return false;
        notice = std::move(queue_.front());
        queue_.pop_front();
    }
    Hand(notice);
    return true;
}

void HeadlessUiLoop::Hand(const TGfxNotice& notice) {
    if (BeforeNotice) BeforeNotice(notice);
    if (OnNotice) OnNotice(notice);
}

} // namespace rovidiro

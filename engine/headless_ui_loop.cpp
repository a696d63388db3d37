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
    if (BeforeNotice) BeforeNotice(notice);
    if (OnNotice) OnNotice(notice);
}

} // namespace rovidiro

#include "engine/headless_ui_loop.h"

namespace rovidiro {

HeadlessUiLoop::HeadlessUiLoop() : owner_(std::this_thread::get_id()) {}

void HeadlessUiLoop::Synchronize(const std::function<void()>& fn) {
    if (OnLoopThread()) {
        fn();
        return;
    }
    bool finished = false;
    // Waking every waiting worker for each call, as one shared condition would, lets them all
    // contend for the queue's lock with the loop that is about to take the next call.
    std::condition_variable handled;
    std::unique_lock lock(mutex_);
    queue_.push_back({&fn, &finished, &handled, 0, 0});
    queued_.notify_one();
    handled.wait(lock, [&] { return finished; });
}

void HeadlessUiLoop::Post(unsigned message, std::intptr_t lParam) {
    std::lock_guard lock(mutex_);
    queue_.push_back({nullptr, nullptr, nullptr, message, lParam});
    queued_.notify_one();
}

void HeadlessUiLoop::Handle(const Item& item) {
    if (item.call) {
        (*item.call)();
        std::lock_guard lock(mutex_);
        *item.finished = true;
        // Under the lock: the caller's condition lives only until it has seen `finished`.
        item.handled->notify_one();
        return;
    }
    if (BeforeMessage) BeforeMessage(item.message, item.lParam);
    if (OnMessage) OnMessage(item.message, item.lParam);
}

void HeadlessUiLoop::DispatchOne() {
    Item item;
    {
        std::unique_lock lock(mutex_);
        queued_.wait(lock, [this] { return !queue_.empty(); });
        item = queue_.front();
        queue_.pop_front();
    }
    Handle(item);
}

void HeadlessUiLoop::ProcessPendingEvents() {
    for (;;) {
        Item item;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            item = queue_.front();
            queue_.pop_front();
        }
        Handle(item);
    }
}

} // namespace rovidiro

// A user-interface thread without a window: the thread that creates the loop drains a queue of
// synchronised calls and posted notices. Tools and tests drive the real scheduler through it.
#pragma once

#include "engine/ui_thread.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rovidiro {

class HeadlessUiLoop : public UiThread {
  public:
    using MessageHandler = std::function<void(unsigned message, std::intptr_t lParam)>;

    HeadlessUiLoop();

    void Synchronize(const std::function<void()>& fn) override;
    void Post(unsigned message, std::intptr_t lParam) override;
    void ProcessPendingEvents() override;

    // Waits for the next call or notice and handles it.
    void DispatchOne();
    // Handles calls and notices until done() holds (checked between two of them).
    template <typename Done> void RunUntil(Done&& done) {
        while (!done()) DispatchOne();
    }

    // Receives every posted notice, on the loop's thread.
    MessageHandler OnMessage;
    // Test hook: called just before a notice is handed to OnMessage.
    MessageHandler BeforeMessage;

  private:
    struct Item {
        const std::function<void()>* call = nullptr; // a synchronised call, or
        bool* finished = nullptr;
        std::condition_variable* handled = nullptr; // the caller's own, so that only it wakes
        unsigned message = 0;                       // a posted notice
        std::intptr_t lParam = 0;
    };
    bool OnLoopThread() const { return std::this_thread::get_id() == owner_; }
    void Handle(const Item& item);

    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Item> queue_;
};

} // namespace rovidiro

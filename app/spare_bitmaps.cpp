/*
 * Keeps up to keep_ bitmaps of the current size ready for copying into. Each missing spare is made
 * by a thread that hands it in under mutex_, or drops it when the size has changed meanwhile.
 * Resize and CopyOf must be called from one thread, because both reach threads_ without the lock.
 */
#include "app/spare_bitmaps.h"

namespace rovidiro {

TSpareBitmaps::~TSpareBitmaps() {
    JoinFinished(true);
}

void TSpareBitmaps::JoinFinished(bool all) {
    // The threads end quickly; joining them all now and then keeps the list short.
    if (!all && int(threads_.size()) < 2 * keep_) return;
    // Must run without mutex_ held: a preparing thread needs that lock to finish, so joining under
    // it would deadlock.
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void TSpareBitmaps::Resize(int w, int h) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (w == width_ && h == height_) return;
        width_ = w, height_ = h;
        ready_.clear();
    }
    PrepareMissing();
}

void TSpareBitmaps::PrepareMissing() {
    JoinFinished(false);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (width_ < 1 || height_ < 1) return;
    // Spares still being made count too: with keep_ at 2, one ready and one in preparation start
    // no thread.
    while (int(ready_.size()) + preparing_ < keep_) {
        ++preparing_;
        const int w = width_, h = height_;
        threads_.emplace_back([this, w, h] {
            Bitmap24 spare(w, h); // the slow part: the system maps the memory here
            const std::lock_guard<std::mutex> done(mutex_);
            --preparing_;
            if (w == width_ && h == height_ && int(ready_.size()) < keep_) ready_.push_back(std::move(spare));
        });
    }
}

Bitmap24 TSpareBitmaps::CopyOf(const Bitmap24& from) {
    Bitmap24 copy;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!ready_.empty() && ready_.back().Width() == from.Width() &&
            ready_.back().Height() == from.Height()) {
            copy = std::move(ready_.back());
            ready_.pop_back();
        }
    }
    copy = from; // into the spare's own memory when there was one
    PrepareMissing();
    return copy;
}

void TSpareBitmaps::Recycle(Bitmap24&& b) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (b.Width() == width_ && b.Height() == height_ && int(ready_.size()) < keep_)
        ready_.push_back(std::move(b));
}

} // namespace rovidiro

// Pictures of the shown size made ready on a thread of their own. Copying a large picture into fresh
// memory on the window's thread is slow mostly because the system maps that memory page by page;
// copied into a spare that is already mapped, a 24-megapixel picture takes a few milliseconds.
#pragma once

#include "engine/bitmap24.h"

#include <mutex>
#include <thread>
#include <vector>

namespace rovidiro {

class TSpareBitmaps {
  public:
    explicit TSpareBitmaps(int keep = 2) : keep_(keep) {}
    ~TSpareBitmaps();
    TSpareBitmaps(const TSpareBitmaps&) = delete;
    TSpareBitmaps& operator=(const TSpareBitmaps&) = delete;

    // From now on spares are w x h; those of another size are dropped and new ones prepared.
    void Resize(int w, int h);
    // A copy of `from`, into a spare when one of its size is ready; another one is then prepared.
    Bitmap24 CopyOf(const Bitmap24& from);
    // Keeps a picture no longer needed as a spare, when it has the spares' size and room is left.
    void Recycle(Bitmap24&& b);

  private:
    void PrepareMissing();
    void JoinFinished(bool all);

    const int keep_;
    int width_ = 0, height_ = 0;
    std::mutex mutex_; // guards ready_ and preparing_ against the preparing threads
    std::vector<Bitmap24> ready_;
    int preparing_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace rovidiro

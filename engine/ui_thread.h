// The user-interface thread as the scheduler sees it: a queue that the workers post their notices
// to, one way (a worker never waits for the user-interface thread), and a wait for the next event.
// The window implements it over Qt; tools and tests use HeadlessUiLoop.
#pragma once

#include "engine/gfx_filter_context.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace rovidiro {

class TGfxThread;

// Block `Block` of generation `Generation` is in the displayed picture. Posted once for each block a
// generation completes, after the block's pixels are copied, and only when the block was still of
// the current generation at the copy; an older generation's block never gets one.
struct TBlockNotice {
    std::int32_t Generation = 0;
    int Block = 0;
    TBlockRect Rect; // the block's pixels in the picture (empty for a picture narrower than the grid)
    // Blocks of the generation handed to workers when this one was copied (the lowest block no worker
    // had taken yet), out of BlockCount: what the progress bar shows.
    int HandedOut = 0;
    int BlockCount = 0;
};

// A worker has left its loop and touches nothing of the scheduler's any more; the scheduler counts it
// out on this notice (TGfxScheduler::ThreadDone).
struct TThreadDoneNotice {
    const TGfxThread* Worker = nullptr;
    std::optional<std::string> Failure; // why the worker's filter failed, when it did
};

using TGfxNotice = std::variant<TBlockNotice, TThreadDoneNotice>;

class UiThread {
  public:
    virtual ~UiThread() = default;
    // From any thread: queues a notice for the user-interface thread and returns at once.
    virtual void Post(TGfxNotice notice) = 0;
    // On the user-interface thread: handles the events pending (the notices, and in a window its
    // paints and input), first waiting for one when none is.
    virtual void WaitForEvents() = 0;
};

} // namespace rovidiro

// Rendering without a window: the real scheduler and workers driven through a HeadlessUiLoop on the
// calling thread, and a thread-free pass of one filter context over any block layout.
#pragma once

#include "engine/bitmap24.h"
#include "engine/gfx_filter_context.h"
#include "engine/headless_ui_loop.h"
#include "engine/scheduler.h"
#include "engine/stop_watch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rovidiro {

// A scheduler wired like the window: the displayed picture, the run timer and the done bookkeeping.
class HeadlessSession {
  public:
    explicit HeadlessSession(const Bitmap24& source);
    // Takes the source as the scheduler's own, one copy fewer.
    explicit HeadlessSession(Bitmap24&& source);
    ~HeadlessSession();

    // Starts (or restarts live) a run of values.GfxId with these values.
    void StartRun(const TGfxValues& values, int threads);
    // Handles the loop until the last worker has reported.
    void WaitUntilIdle();
    // The displayed picture becomes the source of the next run.
    void Apply() { scheduler.GfxSource = picture; }

    HeadlessUiLoop ui;
    Bitmap24 picture; // the displayed picture
    TGfxScheduler scheduler{ui};
    TStopWatch timer;
    int blockNotices = 0; // blocks the workers have reported in the picture
    int doneNotices = 0;
    TBlockNotice lastBlock; // the last block reported
    bool runDone = true;    // the last worker of the run has reported
};

struct HeadlessResult {
    Bitmap24 picture;
    std::int64_t elapsedMs = 0;
    std::vector<std::string> failures;
};

// One complete run of values.GfxId over source with `threads` workers.
// filterOverride, when set, stands in for the effect's filter (tests and the benchmark's floor).
HeadlessResult RenderWithScheduler(const Bitmap24& source, const TGfxValues& values, int threads,
                                   std::uint64_t seed = 1, TFilterOverride filterOverride = nullptr);
// The same, taking the source over: the run holds the source and the displayed picture, no more.
HeadlessResult RenderWithScheduler(Bitmap24&& source, const TGfxValues& values, int threads,
                                   std::uint64_t seed = 1, TFilterOverride filterOverride = nullptr);

// A cols x rows grid laid out like the scheduler's 5 x 5 one.
std::vector<TBlockRect> GridLayout(int w, int h, int cols, int rows);

// Runs the filter over the blocks in order with one context, as a single worker would.
Bitmap24 RenderOverGrid(const Bitmap24& source, const TGfxValues& values, const std::vector<TBlockRect>& grid,
                        std::uint64_t seed = 1);

} // namespace rovidiro

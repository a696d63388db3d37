// The block scheduler: a fixed 5 x 5 grid of blocks rendered by 1 to 8 workers, one block at a time,
// with a generation count (the sync id) so that a parameter change restarts the run live.
// Every piece of scheduler state is touched only on the user-interface thread: in StartRun, in the
// worker's constructor, in GfxSyncBlock (run through UiThread::Synchronize) and in ThreadDone.
#pragma once

#include "engine/bitmap24.h"
#include "engine/gfx_filter_context.h"
#include "engine/gfx_types.h"
#include "engine/ui_thread.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace rovidiro {

constexpr int kGridBlocks = 25;
constexpr int kMaxThreads = 8;

class TGfxScheduler;

class TGfxThread : public TGfxFilterContext {
  public:
    // Claims the first block; the thread is started by the scheduler only if one was free.
    TGfxThread(TGfxScheduler& owner, int fxId, std::int32_t fxSync);
    ~TGfxThread();

    bool Claimed() const { return claimed_; }
    // Starts the thread; false when the system refuses one.
    bool Launch();
    void Join();

    bool GfxDone = true;
    int GFXId = 0;
    TGfxValues GfxV;
    std::uint32_t GfxSyncID = 0;
    // True until the worker has left its block loop (decided on the user-interface thread).
    bool InLoop = true;

  private:
    void Execute();
    void GfxSyncBlock();
    void Claim(int k);
    void EnsureBufferFits();

    TGfxScheduler& owner_;
    Bitmap24 buffer_;
    int progress_ = 0;
    bool claimed_ = false;
    std::thread thread_;
};

class TGfxScheduler {
  public:
    explicit TGfxScheduler(UiThread& ui);
    // Stops and joins every worker (processing the user-interface queue while it waits).
    ~TGfxScheduler();
    TGfxScheduler(const TGfxScheduler&) = delete;
    TGfxScheduler& operator=(const TGfxScheduler&) = delete;

    // The 5 x 5 grid of a w x h picture, row-major; the last column and row take the remainder.
    static std::array<TBlockRect, kGridBlocks> LayoutGrid(int w, int h);

    // Starts a run, or a new generation of the run in progress: lays out the grid over the displayed
    // picture, bumps the sync id, calls beforeWorkers (the window restarts its timer there) and tops
    // the workers up to threadCount.
    template <typename BeforeWorkers>
    void StartRun(int effectId, int threadCount, BeforeWorkers&& beforeWorkers) {
        PrepareRun(effectId);
        beforeWorkers();
        StartWorkers(threadCount);
    }
    void StartRun(int effectId, int threadCount) {
        StartRun(effectId, threadCount, [] {});
    }

    // Bookkeeping of one CM_THREADDONE: joins the worker, counts it out, and returns true when it was
    // the last one (the sync id is then reset to 1).
    bool ThreadDone(std::intptr_t lParam);

    // Asks every worker to stop after its block in hand and waits, processing the user-interface
    // queue, until the last one has reported.
    void StopThreads();

    // Workers that will still claim blocks; StartRun tops up only these.
    int WorkersInLoop() const;
    bool Idle() const { return GfxRunningThreads == 0; }

    Bitmap24 GfxSource;            // the unchanged source picture all filters read
    Bitmap24* GfxTarget = nullptr; // the displayed picture that receives the finished blocks
    std::array<TBlockRect, kGridBlocks> GfxBlocks{};
    std::uint8_t GfxBlockCount = 0;
    std::array<std::int32_t, kGridBlocks> GfxBlockMarks{};
    std::int32_t GfxCurrentSyncID = 0;
    std::uint8_t GfxState = 0; // 0 normal, 2 stop requested
    std::uint8_t GfxRunningThreads = 0;
    TGfxValues GfxCurrentValues;
    std::uint64_t GfxRandomSeed = 1; // seed of the random effects for the next blocks
    // Messages of filters that failed with an exception, in the order they ended.
    std::vector<std::string> GfxFailures;

    UiThread& Ui() { return ui_; }

  private:
    friend class TGfxThread;
    void PrepareRun(int effectId);
    void StartWorkers(int threadCount);
    int LowestUnclaimedBlock() const;

    UiThread& ui_;
    std::vector<std::unique_ptr<TGfxThread>> workers_;
};

} // namespace rovidiro

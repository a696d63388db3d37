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
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace rovidiro {

constexpr int kGridBlocks = 25;
constexpr int kMaxThreads = 8;

// What the user-interface thread has asked of the workers.
enum TGfxRunState : std::uint8_t { kGfxRunning = 0, kGfxStopRequested = 2 };

class TGfxScheduler;

// Threads kept between runs: a worker's loop runs on an idle one, so a run does not pay for creating
// threads. A job that has returned frees its thread at once; whoever waits for the job's end waits on
// the job's own flag, not on the thread.
class TGfxWorkerPool {
  public:
    TGfxWorkerPool() = default;
    ~TGfxWorkerPool();
    TGfxWorkerPool(const TGfxWorkerPool&) = delete;
    TGfxWorkerPool& operator=(const TGfxWorkerPool&) = delete;

    // Runs job on an idle thread, starting one when none is idle.
    void Run(std::function<void()> job);

  private:
    struct Slot;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Slot>> slots_;
};

class TGfxThread {
  public:
    // Claims the first block; the worker is started by the scheduler only if one was free.
    TGfxThread(TGfxScheduler& owner, int fxId, std::int32_t fxSync);
    ~TGfxThread();

    bool Claimed() const { return claimed_; }
    void Launch();
    // Waits until the worker's loop has returned (it has posted its CM_THREADDONE by then).
    void Join();

    TGfxFilterContext Context; // the block in hand and this worker's scratch
    bool GfxDone = true;
    bool GfxAbort = false;
    int GFXId = 0;
    TGfxValues GfxV;
    std::uint32_t GfxSyncID = 0;
    // True until the worker has left its block loop (decided on the user-interface thread).
    bool InLoop = true;

  private:
    friend class TGfxScheduler; // takes the output buffer back for the next worker
    void Execute();
    void RenderBlocks();
    void GfxSyncBlock();
    void HandInBlock();
    void Claim(int k);
    void EnsureBufferFits();

    TGfxScheduler& owner_;
    Bitmap24 buffer_;
    int progress_ = 0;
    bool claimed_ = false;
    // Set on the user-interface thread when the block just rendered is still current: the worker
    // copies it into the displayed picture right after, while it holds the block's lock.
    bool copyBlock_ = false;
    TBlockRect handedIn_;

    bool launched_ = false;
    std::mutex endMutex_;
    std::condition_variable endSignal_;
    bool ended_ = false;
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
    std::uint8_t GfxState = kGfxRunning;
    std::uint8_t GfxRunningThreads = 0;
    TGfxValues GfxCurrentValues;
    // Gathered for GfxSource by the first worker that needs them, shared by all.
    TSourceStatistics SourceStatistics;
    std::uint64_t GfxRandomSeed = 1; // seed of the random effects for the next blocks
    // Test and benchmark seam: when set, runs in place of the effect's filter for every block.
    TFilterOverride FilterOverride = nullptr;
    // Messages of filters that failed with an exception, in the order they ended.
    std::vector<std::string> GfxFailures;

    UiThread& Ui() { return ui_; }

    // Workers copy their finished blocks into GfxTarget themselves, each holding this lock shared
    // (blocks do not overlap). Anything that reads GfxTarget while a run may be going (a paint)
    // holds it exclusively, so it never sees a block half copied.
    std::shared_mutex TargetLock;

  private:
    friend class TGfxThread;
    void PrepareRun(int effectId);
    void StartWorkers(int threadCount);
    int LowestUnclaimedBlock() const;
    Bitmap24 TakeBuffer();

    UiThread& ui_;
    // One per block: a worker holds its block's lock from the decision that the block is current
    // until its copy is done, so a later decision for the same block (a newer generation) waits for
    // that copy and can never be overwritten by it.
    std::array<std::mutex, kGridBlocks> blockLocks_;
    std::vector<Bitmap24> spareBuffers_; // output buffers of ended workers, for the next ones
    TGfxWorkerPool pool_;                // destroyed after workers_
    std::vector<std::unique_ptr<TGfxThread>> workers_;
};

} // namespace rovidiro

// The block scheduler: a fixed 5 x 5 grid of blocks rendered by 1 to 8 workers, one block at a time,
// with a generation count (the sync id) so that a parameter change restarts the run live.
// The user-interface thread starts runs, stops them and counts ended workers out (StartRun,
// StopThreads, ThreadDone); each worker takes its next block itself (GfxSyncBlock), copies its
// finished block into the displayed picture and tells the user-interface thread so by a posted
// notice, never waiting for that thread. What both sides use (the grid, the block marks, the
// generation, the run's values and seed, the stop request, each worker's InLoop) is changed only
// while stateLock_ is held. Workers change only the block marks and their own InLoop; the rest the
// user-interface thread reads without the lock, being the only one that writes it.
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
#include <optional>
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

// Where finished blocks go in place of GfxTarget (the Python module writes them straight into its
// arrays): called on the worker's thread, once for each block of the current generation, with the
// block's rows (rows[y - r.sY] starts at column r.sX). Blocks do not overlap.
class TGfxBlockSink {
  public:
    virtual ~TGfxBlockSink() = default;
    virtual void TakeBlock(const TBlockRect& r, const PScanLines& rows) = 0;
};

// Threads kept between runs: a worker's loop runs on an idle one, so a run does not pay for creating
// threads. A job that has returned frees its thread at once; whoever waits for the job's end waits on
// the job's own flag, not on the thread.
class TGfxWorkerPool {
  public:
    TGfxWorkerPool();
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
    // Claims the first block, with the scheduler's state lock held; the worker is started by the
    // scheduler only if one was free.
    TGfxThread(TGfxScheduler& owner, int fxId, std::int32_t fxSync);
    ~TGfxThread();

    bool Claimed() const { return claimed_; }
    void Launch();
    // Waits until the worker's loop has returned (it has posted its TThreadDoneNotice by then).
    void Join();

    TGfxFilterContext Context; // the block in hand and this worker's scratch
    bool GfxDone = true;
    int GFXId = 0;
    TGfxValues GfxV;
    std::uint32_t GfxSyncID = 0;
    // True until the worker has left its block loop; guarded by the scheduler's state lock.
    bool InLoop = true;

  private:
    friend class TGfxScheduler; // takes the output buffer back for the next worker
    void Execute();
    void RenderBlocks();
    std::optional<TBlockNotice> GfxSyncBlock();
    void HandInBlock(const TBlockRect& r);
    void LeaveLoop();
    void Claim(int k);
    void EnsureBufferFits();

    TGfxScheduler& owner_;
    Bitmap24 buffer_;
    bool claimed_ = false;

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

    // Bookkeeping of one worker's end, on the user-interface thread: joins the worker, keeps its
    // failure, counts it out, and returns true when it was the last one (the sync id is then reset
    // to 1).
    bool ThreadDone(const TThreadDoneNotice& notice);

    // Asks every worker to stop after its block in hand and handles the user-interface thread's
    // events until the last one has reported. The workers need nothing from this thread to end, and
    // each end is a notice that wakes the wait, so it returns as soon as the last block in hand is
    // done, with a window painting all the while.
    void StopThreads();

    // Workers that will still claim blocks; StartRun tops up only these.
    int WorkersInLoop() const;
    bool Idle() const { return GfxRunningThreads == 0; }
    // The generation each block was last claimed in, as the workers have left them so far.
    std::array<std::int32_t, kGridBlocks> BlockMarks() const;

    Bitmap24 GfxSource;            // the unchanged source picture all filters read
    Bitmap24* GfxTarget = nullptr; // the displayed picture that receives the finished blocks
    // When set (with GfxTarget null), receives the finished blocks instead; the picture is then the
    // size of GfxSource.
    TGfxBlockSink* GfxBlockSink = nullptr;
    std::array<TBlockRect, kGridBlocks> GfxBlocks{};
    std::uint8_t GfxBlockCount = 0;
    std::int32_t GfxCurrentSyncID = 0;
    std::uint8_t GfxState = kGfxRunning;
    std::uint8_t GfxRunningThreads = 0;
    // The values the next StartRun gives the workers; the window's panel edits them at will.
    TGfxValues GfxCurrentValues;
    // Gathered for GfxSource by the first worker that needs them, shared by all.
    TSourceStatistics SourceStatistics;
    std::uint64_t GfxRandomSeed = 1; // seed of the random effects from the next StartRun on
    // Test and benchmark seam: when set, runs in place of the effect's filter for every block.
    TFilterOverride FilterOverride = nullptr;
    // Messages of filters that failed with an exception, in the order their workers were counted out.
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
    void ReturnFirstBlocks(std::vector<std::unique_ptr<TGfxThread>>& fresh, std::size_t from);
    int CountInLoop() const; // with stateLock_ held
    int LowestUnclaimedBlock() const;
    Bitmap24 TakeBuffer();

    UiThread& ui_;
    mutable std::mutex stateLock_;
    std::array<std::int32_t, kGridBlocks> GfxBlockMarks{}; // claimed by workers, so read under the lock
    // GfxCurrentValues and GfxRandomSeed as the current generation started: the workers' copy.
    TGfxValues runValues_;
    std::uint64_t runSeed_ = 1;
    // One per block: a worker holds its block's lock from the decision that the block is current
    // until its copy is done and its notice posted, so a later decision for the same block (a newer
    // generation) waits for that copy and can never be overwritten by it, and a block's notices come
    // in the order of their generations.
    std::array<std::mutex, kGridBlocks> blockLocks_;
    std::vector<Bitmap24> spareBuffers_; // output buffers of ended workers, for the next ones
    TGfxWorkerPool pool_;                // destroyed after workers_
    std::vector<std::unique_ptr<TGfxThread>> workers_;
};

} // namespace rovidiro

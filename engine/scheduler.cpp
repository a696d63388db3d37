/*
 * Renders an effect as a grid of 25 blocks on up to eight workers and lets a new run overtake the
 * one in progress. Each worker is created with its first block claimed, then loops: filter the
 * block, settle its fate in GfxSyncBlock on the user-interface thread, copy it into the target if
 * still current. A block counts as claimed while its mark equals the current sync id, so raising
 * the id frees the whole grid and makes older results stale. An ending worker posts CM_THREADDONE,
 * whose receiver must call ThreadDone to join it and recycle its buffer.
 */
#include "engine/scheduler.h"

#include "engine/gfx_math.h"
#include "engine/row_copy.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace rovidiro {

// ---------------------------------------------------------------- TGfxWorkerPool

struct TGfxWorkerPool::Slot {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job;
    bool busy = false;
    bool stop = false;

    void Loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || job; });
            if (!job) return;
            std::function<void()> next = std::move(job);
            // A moved-from std::function may still test as non-empty, and the wait above would
            // then wake for a job already taken.
            job = nullptr;
            lock.unlock();
            next();
            lock.lock();
            busy = false;
        }
    }
};

TGfxWorkerPool::~TGfxWorkerPool() {
    for (auto& slot : slots_) {
        {
            std::lock_guard lock(slot->mutex);
            slot->stop = true;
        }
        slot->wake.notify_one();
        slot->thread.join();
    }
}

void TGfxWorkerPool::Run(std::function<void()> job) {
    std::lock_guard poolLock(mutex_);
    for (auto& slot : slots_) {
        {
            std::lock_guard lock(slot->mutex);
            if (slot->busy) continue;
            // Set here, not by the woken thread: otherwise a second Run could find the slot idle
            // and overwrite a job not yet picked up.
            slot->busy = true;
            slot->job = std::move(job);
        }
        // After the unlock, so that the woken thread does not find the lock still held.
        slot->wake.notify_one();
        return;
    }
    auto slot = std::make_unique<Slot>();
    slot->busy = true;
    slot->job = std::move(job);
    Slot* s = slot.get();
    slot->thread = std::thread([s] { s->Loop(); });
    slots_.push_back(std::move(slot));
}

// ---------------------------------------------------------------- TGfxThread

TGfxThread::TGfxThread(TGfxScheduler& owner, int fxId, std::int32_t fxSync) : owner_(owner) {
    const int k = owner.LowestUnclaimedBlock();
    if (k >= owner.GfxBlockCount) return;
    GfxV = owner.GfxCurrentValues;
    Claim(k);
    GFXId = fxId;
    GfxSyncID = std::uint32_t(fxSync);
    claimed_ = true;
    buffer_ = owner.TakeBuffer();
}

TGfxThread::~TGfxThread() {
    Join();
}

void TGfxThread::Launch() {
    owner_.pool_.Run([this] {
        Execute();
        // Notifying under the lock keeps Join from returning, and the object from being destroyed,
        // before notify_all is done with the signal.
        std::lock_guard lock(endMutex_);
        ended_ = true;
        endSignal_.notify_all();
    });
    // Stays false when Run throws, so the destructor's Join does not wait for an end that never
    // comes.
    launched_ = true;
}

void TGfxThread::Join() {
    if (!launched_) return;
    std::unique_lock lock(endMutex_);
    endSignal_.wait(lock, [this] { return ended_; });
}

// Marks block k with the current sync id, which takes it from the other workers, and stamps this
// worker with the same id for GfxSyncBlock to compare later. The marks have no lock, so this must
// run on the user-interface thread.
void TGfxThread::Claim(int k) {
    owner_.GfxBlockMarks[std::size_t(k)] = owner_.GfxCurrentSyncID;
    Context.SetBlock(k, owner_.GfxBlocks[std::size_t(k)]);
    GFXId = GfxV.GfxId;
    GfxSyncID = std::uint32_t(owner_.GfxCurrentSyncID);
    Context.View.GfxRandomSeed = owner_.GfxRandomSeed;
    Context.View.Statistics = &owner_.SourceStatistics;
}

void TGfxThread::EnsureBufferFits() {
    // The margin of 9 covers the wider last column and row. A larger block can only come from a grid
    // laid out over another picture size, or a buffer left by a run over a smaller picture, so grow
    // rather than overrun.
    const TGfxBlockView& view = Context.View;
    const int w = view.Width(), h = view.Height();
    // An empty DRow forces an Attach on a run's first block even when a recycled buffer is large
    // enough. In a picture 1003 wide, block 0 is 200 wide and makes a new buffer 209 wide, enough
    // for the last column of 203.
    if (buffer_.Width() >= w && buffer_.Height() >= h && !view.DRow.empty()) return;
    if (buffer_.Width() < w || buffer_.Height() < h)
        buffer_.Allocate(std::max(buffer_.Width(), w + 9), std::max(buffer_.Height(), h + 9));
    Context.Attach(owner_.GfxSource, buffer_);
}

void TGfxThread::Execute() {
    UiThread& ui = owner_.Ui();
    try {
        RenderBlocks();
    } catch (const std::bad_alloc&) {
        ui.Synchronize([this] {
            InLoop = false;
            owner_.GfxFailures.push_back("there is not enough memory");
        });
    } catch (const std::exception& e) {
        const std::string what = e.what();
        ui.Synchronize([this, &what] {
            InLoop = false;
            owner_.GfxFailures.push_back(what);
        });
    } catch (...) {
        ui.Synchronize([this] {
            InLoop = false;
            owner_.GfxFailures.push_back("unknown failure in a filter");
        });
    }
    // Posted after a failure as well, because GfxRunningThreads goes down only through this
    // notice.
    ui.Post(CM_THREADDONE, reinterpret_cast<std::intptr_t>(this));
}

void TGfxThread::RenderBlocks() {
    UiThread& ui = owner_.Ui();
    Context.View.DRow.clear(); // the row tables are built over this run's buffer and source
    do {
        GfxDone = true;
        GfxAbort = false;
        // An empty block (picture narrower or lower than 5) has nothing to filter.
        if (!Context.View.Empty()) {
            EnsureBufferFits();
            Context.RunFilter(owner_.GfxSource, GfxV, owner_.FilterOverride);
        }
        {
            // The index is read before GfxSyncBlock, which may move Context.View on to the next
            // block; the lock stays on the one being handed in.
            std::lock_guard blockLock(owner_.blockLocks_[std::size_t(Context.View.Block)]);
            ui.Synchronize([this] { GfxSyncBlock(); });
            if (copyBlock_) HandInBlock();
        }
        ui.Post(CM_THREADUPDATE, progress_ & 0xFFFF);
    } while (!GfxDone);
}

void TGfxThread::HandInBlock() {
    std::shared_lock targetLock(owner_.TargetLock);
    Bitmap24& target = *owner_.GfxTarget;
    // Context.View may already describe the next block, so the rectangle comes from handedIn_. Its
    // ends are inclusive, hence the + 1.
    const TBlockRect& r = handedIn_;
    const std::size_t bytes = std::size_t(r.eX - r.sX + 1) * 3;
    for (int y = r.sY; y <= r.eY; ++y)
        StreamRow(target.ScanLine(y) + r.sX, Context.View.DRow[std::size_t(y - r.sY)], bytes);
    StreamedRowsDone();
}

void TGfxThread::GfxSyncBlock() {
    TGfxScheduler& s = owner_;
    GfxV = s.GfxCurrentValues;
    const TGfxBlockView& v = Context.View;
    // A StartRun during the filter raises the sync id, so the comparison fails and the block is
    // dropped; its old mark leaves it open to be claimed again.
    const bool current = GFXId == GfxV.GfxId && GfxSyncID == std::uint32_t(s.GfxCurrentSyncID) &&
                         v.Block < s.GfxBlockCount &&
                         s.GfxBlockMarks[std::size_t(v.Block)] == s.GfxCurrentSyncID;
    const Bitmap24* target = s.GfxTarget;
    copyBlock_ = current && target && v.eX >= v.sX && v.eY < target->Height() && v.eX < target->Width();
    handedIn_ = {v.sX, v.sY, v.eX, v.eY};
    const int k = s.LowestUnclaimedBlock();
    GfxDone = k >= s.GfxBlockCount || s.GfxState == kGfxStopRequested;
    // Counts blocks claimed, not finished: k = 7 of 25 gives 28, and 100 can appear while other
    // workers still render.
    progress_ = s.GfxBlockCount ? MulDiv(k, 100, s.GfxBlockCount) : 100;
    if (GfxDone)
        InLoop = false;
    else
        Claim(k);
}

// ---------------------------------------------------------------- TGfxScheduler

TGfxScheduler::TGfxScheduler(UiThread& ui) : ui_(ui) {}

TGfxScheduler::~TGfxScheduler() {
    if (!workers_.empty()) StopThreads();
    workers_.clear();
}

std::array<TBlockRect, kGridBlocks> TGfxScheduler::LayoutGrid(int w, int h) {
    std::array<TBlockRect, kGridBlocks> grid{};
    // Width 103 gives bw = 20: the columns start at 0, 20, 40, 60 and 80, and the last runs to
    // 102, 23 wide. Below 5, bw is 0: the first four columns end at -1 and are empty, and the last
    // takes the full width.
    const int bw = w / 5, bh = h / 5;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            grid[std::size_t(5 * i + j)] = {j * bw, i * bh, j == 4 ? w - 1 : (j + 1) * bw - 1,
                                            i == 4 ? h - 1 : (i + 1) * bh - 1};
    return grid;
}

int TGfxScheduler::LowestUnclaimedBlock() const {
    for (int k = 0; k < GfxBlockCount; ++k)
        if (GfxBlockMarks[std::size_t(k)] != GfxCurrentSyncID) return k;
    return GfxBlockCount;
}

Bitmap24 TGfxScheduler::TakeBuffer() {
    if (spareBuffers_.empty()) return {};
    Bitmap24 b = std::move(spareBuffers_.back());
    spareBuffers_.pop_back();
    return b;
}

int TGfxScheduler::WorkersInLoop() const {
    return int(std::count_if(workers_.begin(), workers_.end(), [](const auto& w) { return w->InLoop; }));
}

void TGfxScheduler::PrepareRun(int effectId) {
    const int w = GfxTarget ? GfxTarget->Width() : GfxSource.Width();
    const int h = GfxTarget ? GfxTarget->Height() : GfxSource.Height();
    GfxBlocks = LayoutGrid(w, h);
    GfxBlockCount = kGridBlocks;
    GfxCurrentValues.GfxId = effectId;
    GfxState = kGfxRunning;
    // With no worker left the id restarts at 1, and the marks must be cleared or blocks marked 1
    // earlier would look claimed. Otherwise going from 1 to 2, say, unclaims the grid without
    // touching the marks.
    if (GfxRunningThreads == 0) {
        GfxCurrentSyncID = 1;
        GfxBlockMarks.fill(0);
    } else {
        ++GfxCurrentSyncID;
    }
}

void TGfxScheduler::StartWorkers(int threadCount) {
    // Only workers still in their loop will render the new generation: one that has found no block
    // left but whose end is not yet handled must not stand in for a fresh worker.
    const int n = std::clamp(threadCount, 1, kMaxThreads) - WorkersInLoop();
    for (int i = 0; i < n; ++i) {
        auto worker = std::make_unique<TGfxThread>(*this, GfxCurrentValues.GfxId, GfxCurrentSyncID);
        if (!worker->Claimed()) break;
        try {
            worker->Launch();
        } catch (const std::exception&) {
            // The system refused a thread: the block goes back to the others, and the run goes on
            // with the workers it has; with none, it ends here with the reason.
            GfxBlockMarks[std::size_t(worker->Context.View.Block)] = 0;
            spareBuffers_.push_back(std::move(worker->buffer_));
            if (GfxRunningThreads == 0)
                GfxFailures.push_back("the system refused to start a worker thread, so nothing was rendered");
            break;
        }
        // A fast worker may already have posted its notice, but that is handled on this thread, so
        // only after the worker is counted and listed.
        ++GfxRunningThreads;
        workers_.push_back(std::move(worker));
    }
}

bool TGfxScheduler::ThreadDone(std::intptr_t lParam) {
    const auto it = std::find_if(workers_.begin(), workers_.end(), [lParam](const auto& w) {
        return reinterpret_cast<std::intptr_t>(w.get()) == lParam;
    });
    if (it == workers_.end()) return false;
    (*it)->Join();
    // The Join has to come first: until the worker's job has returned, its thread still uses the
    // object erased below.
    spareBuffers_.push_back(std::move((*it)->buffer_));
    workers_.erase(it);
    --GfxRunningThreads;
    if (GfxRunningThreads > 0) return false;
    GfxCurrentSyncID = 1;
    return true;
}

// Must run on the user-interface thread. Workers see the request in GfxSyncBlock, which waits for
// this thread, and the count falls only in ThreadDone, so without ProcessPendingEvents the loop
// would not end.
void TGfxScheduler::StopThreads() {
    GfxState = kGfxStopRequested;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (GfxRunningThreads > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ui_.ProcessPendingEvents();
    }
}

} // namespace rovidiro

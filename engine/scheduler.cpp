#include "engine/scheduler.h"

#include "engine/gfx_math.h"
#include "engine/row_copy.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include <thread>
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
        // The C++ runtime's per-thread exception record is made on its first use; when that is a
        // worker's bad_alloc under a memory limit, making it fails too and the C library ends the
        // process. Made here, at the thread's start, a refused allocation later is an exception.
        (void)std::uncaught_exceptions();
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || job; });
            if (!job) return;
            std::function<void()> next = std::move(job);
            job = nullptr;
            lock.unlock();
            next();
            lock.lock();
            busy = false;
        }
    }
};

TGfxWorkerPool::TGfxWorkerPool() = default;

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
    GfxV = owner.runValues_;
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

// Called with the state lock held.
void TGfxThread::Claim(int k) {
    owner_.GfxBlockMarks[std::size_t(k)] = owner_.GfxCurrentSyncID;
    Context.SetBlock(k, owner_.GfxBlocks[std::size_t(k)]);
    GFXId = GfxV.GfxId;
    GfxSyncID = std::uint32_t(owner_.GfxCurrentSyncID);
    Context.View.GfxRandomSeed = owner_.runSeed_;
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
    std::optional<std::string> failure;
    // The failure's words are made before the work, while memory is at hand: made in the handler of
    // a refused allocation they would need the memory that just ran out, and a throw there ends the
    // process.
    std::string outOfMemory, unknown;
    try {
        outOfMemory = "there is not enough memory";
        unknown = "unknown failure in a filter";
    } catch (const std::bad_alloc&) {
    }
    try {
        RenderBlocks();
    } catch (const std::bad_alloc&) {
        failure = std::move(outOfMemory);
    } catch (const std::exception& e) {
        try {
            failure = e.what();
        } catch (const std::bad_alloc&) {
            failure = std::move(outOfMemory);
        }
    } catch (...) {
        failure = std::move(unknown);
    }
    if (failure) LeaveLoop();
    // The notice is the only way the scheduler learns that this worker has ended, so it must get
    // through: a queue refused its memory is asked again once the other workers have let theirs go.
    const TThreadDoneNotice done{this, std::move(failure)};
    for (;;) {
        try {
            owner_.Ui().Post(done);
            return;
        } catch (const std::bad_alloc&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void TGfxThread::LeaveLoop() {
    std::lock_guard lock(owner_.stateLock_);
    InLoop = false;
}

void TGfxThread::RenderBlocks() {
    Context.View.DRow.clear(); // the row tables are built over this run's buffer and source
    do {
        // An empty block (picture narrower or lower than 5) has nothing to filter.
        if (!Context.View.Empty()) {
            EnsureBufferFits();
            Context.RunFilter(owner_.GfxSource, GfxV, owner_.FilterOverride);
        }
        std::lock_guard blockLock(owner_.blockLocks_[std::size_t(Context.View.Block)]);
        if (const std::optional<TBlockNotice> inPicture = GfxSyncBlock()) {
            HandInBlock(inPicture->Rect);
            owner_.Ui().Post(*inPicture);
        }
    } while (!GfxDone);
}

// The rows of the output buffer still hold the block just rendered: claiming the next block moves
// only the context's bounds.
void TGfxThread::HandInBlock(const TBlockRect& r) {
    if (r.eX < r.sX) return;
    if (owner_.GfxBlockSink) {
        owner_.GfxBlockSink->TakeBlock(r, Context.View.DRow);
        return;
    }
    std::shared_lock targetLock(owner_.TargetLock);
    Bitmap24& target = *owner_.GfxTarget;
    const std::size_t bytes = std::size_t(r.eX - r.sX + 1) * 3;
    for (int y = r.sY; y <= r.eY; ++y)
        StreamRow(target.ScanLine(y) + r.sX, Context.View.DRow[std::size_t(y - r.sY)], bytes);
    StreamedRowsDone();
}

// The worker's step between two blocks, on its own thread: whether the block just rendered is still
// of the current generation (then it goes into the picture, and its notice is returned) and which
// block comes next. Both are decided under one hold of the state lock, so a restart falls wholly
// before or wholly after the step.
std::optional<TBlockNotice> TGfxThread::GfxSyncBlock() {
    TGfxScheduler& s = owner_;
    std::lock_guard lock(s.stateLock_);
    GfxV = s.runValues_;
    const TGfxBlockView& v = Context.View;
    const bool current = GFXId == GfxV.GfxId && GfxSyncID == std::uint32_t(s.GfxCurrentSyncID) &&
                         v.Block < s.GfxBlockCount &&
                         s.GfxBlockMarks[std::size_t(v.Block)] == s.GfxCurrentSyncID;
    const Bitmap24* target = s.GfxTarget;
    const bool fits = target ? v.eY < target->Height() && v.eX < target->Width() : s.GfxBlockSink != nullptr;
    const int k = s.LowestUnclaimedBlock();
    std::optional<TBlockNotice> inPicture;
    if (current && fits)
        inPicture = TBlockNotice{s.GfxCurrentSyncID, v.Block, {v.sX, v.sY, v.eX, v.eY}, k, s.GfxBlockCount};
    GfxDone = k >= s.GfxBlockCount || s.GfxState == kGfxStopRequested;
    if (GfxDone)
        InLoop = false;
    else
        Claim(k);
    return inPicture;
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
    std::lock_guard lock(stateLock_);
    return CountInLoop();
}

int TGfxScheduler::CountInLoop() const {
    return int(std::count_if(workers_.begin(), workers_.end(), [](const auto& w) { return w->InLoop; }));
}

std::array<std::int32_t, kGridBlocks> TGfxScheduler::BlockMarks() const {
    std::lock_guard lock(stateLock_);
    return GfxBlockMarks;
}

void TGfxScheduler::PrepareRun(int effectId) {
    const int w = GfxTarget ? GfxTarget->Width() : GfxSource.Width();
    const int h = GfxTarget ? GfxTarget->Height() : GfxSource.Height();
    GfxCurrentValues.GfxId = effectId;
    std::lock_guard lock(stateLock_);
    GfxBlocks = LayoutGrid(w, h);
    GfxBlockCount = kGridBlocks;
    runValues_ = GfxCurrentValues;
    runSeed_ = GfxRandomSeed;
    GfxState = kGfxRunning;
    if (GfxRunningThreads == 0) {
        GfxCurrentSyncID = 1;
        GfxBlockMarks.fill(0);
    } else {
        ++GfxCurrentSyncID;
    }
}

void TGfxScheduler::StartWorkers(int threadCount) {
    // Every new worker claims its first block before any of them starts, so that they hold the
    // lowest blocks between them however fast the first one is.
    std::vector<std::unique_ptr<TGfxThread>> fresh;
    {
        std::lock_guard lock(stateLock_);
        // Only workers still in their loop will render the new generation: one that has found no
        // block left but whose end is not yet handled must not stand in for a fresh worker.
        const int n = std::clamp(threadCount, 1, kMaxThreads) - CountInLoop();
        for (int i = 0; i < n; ++i) {
            auto worker = std::make_unique<TGfxThread>(*this, GfxCurrentValues.GfxId, GfxCurrentSyncID);
            if (!worker->Claimed()) break;
            fresh.push_back(std::move(worker));
        }
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        try {
            fresh[i]->Launch();
        } catch (const std::exception&) {
            // The system refused a thread: its block and those of the workers not started go back
            // to the others, and the run goes on with the workers it has; with none, it ends here
            // with the reason.
            ReturnFirstBlocks(fresh, i);
            if (GfxRunningThreads == 0)
                GfxFailures.push_back("the system refused to start a worker thread, so nothing was rendered");
            break;
        }
        ++GfxRunningThreads;
        workers_.push_back(std::move(fresh[i]));
    }
}

void TGfxScheduler::ReturnFirstBlocks(std::vector<std::unique_ptr<TGfxThread>>& fresh, std::size_t from) {
    std::lock_guard lock(stateLock_);
    for (std::size_t j = from; j < fresh.size(); ++j) {
        GfxBlockMarks[std::size_t(fresh[j]->Context.View.Block)] = 0;
        spareBuffers_.push_back(std::move(fresh[j]->buffer_));
    }
}

bool TGfxScheduler::ThreadDone(const TThreadDoneNotice& notice) {
    const auto it = std::find_if(workers_.begin(), workers_.end(),
                                 [&notice](const auto& w) { return w.get() == notice.Worker; });
    if (it == workers_.end()) return false;
    (*it)->Join();
    if (notice.Failure) GfxFailures.push_back(*notice.Failure);
    spareBuffers_.push_back(std::move((*it)->buffer_));
    workers_.erase(it);
    --GfxRunningThreads;
    if (GfxRunningThreads > 0) return false;
    std::lock_guard lock(stateLock_);
    GfxCurrentSyncID = 1;
    return true;
}

void TGfxScheduler::StopThreads() {
    {
        std::lock_guard lock(stateLock_);
        GfxState = kGfxStopRequested;
    }
    while (!Idle()) ui_.WaitForEvents();
}

} // namespace rovidiro

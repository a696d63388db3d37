#include "engine/scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>

namespace rovidiro {

// ---------------------------------------------------------------- TGfxThread

TGfxThread::TGfxThread(TGfxScheduler& owner, int fxId, std::int32_t fxSync) : owner_(owner) {
    FirstRun = true;
    const int k = owner.LowestUnclaimedBlock();
    if (k >= owner.GfxBlockCount) return;
    GfxV = owner.GfxCurrentValues;
    Claim(k);
    GFXId = fxId;
    GfxSyncID = std::uint32_t(fxSync);
    claimed_ = true;
}

TGfxThread::~TGfxThread() {
    Join();
}

bool TGfxThread::Launch() {
    try {
        thread_ = std::thread([this] { Execute(); });
        return true;
    } catch (const std::exception&) { // std::system_error when the system refuses a thread
        return false;
    }
}

void TGfxThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void TGfxThread::Claim(int k) {
    owner_.GfxBlockMarks[std::size_t(k)] = owner_.GfxCurrentSyncID;
    SetBlock(k, owner_.GfxBlocks[std::size_t(k)]);
    GFXId = GfxV.GfxId;
    GfxSyncID = std::uint32_t(owner_.GfxCurrentSyncID);
    GfxRandomSeed = owner_.GfxRandomSeed;
}

void TGfxThread::EnsureBufferFits() {
    // Sized from the first block; the margin of 10 covers the wider last column and row. A larger
    // block can only come from a grid laid out over another picture size, so grow rather than
    // overrun.
    const int w = eX - sX + 1, h = eY - sY + 1;
    if (buffer_.Width() >= w && buffer_.Height() >= h && !DRow.empty()) return;
    buffer_.Allocate(std::max(buffer_.Width(), w + 9), std::max(buffer_.Height(), h + 9));
    Attach(owner_.GfxSource, buffer_);
}

void TGfxThread::Execute() {
    UiThread& ui = owner_.Ui();
    try {
        buffer_.Allocate(eX - sX + 10, eY - sY + 10);
        Attach(owner_.GfxSource, buffer_);
        do {
            GfxDone = true;
            GfxAbort = false;
            // An empty block (picture narrower or lower than 5) has nothing to filter.
            if (eX >= sX && eY >= sY) {
                EnsureBufferFits();
                RunFilter(owner_.GfxSource, GfxV);
            }
            ui.Synchronize([this] { GfxSyncBlock(); });
            ui.Post(CM_THREADUPDATE, progress_ & 0xFFFF);
        } while (!GfxDone);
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
    ui.Post(CM_THREADDONE, reinterpret_cast<std::intptr_t>(this));
}

void TGfxThread::GfxSyncBlock() {
    TGfxScheduler& s = owner_;
    GfxV = s.GfxCurrentValues;
    const bool current = GFXId == GfxV.GfxId && GfxSyncID == std::uint32_t(s.GfxCurrentSyncID) &&
                         Block < s.GfxBlockCount && s.GfxBlockMarks[std::size_t(Block)] == s.GfxCurrentSyncID;
    Bitmap24* target = s.GfxTarget;
    if (current && target && eX >= sX && eY < target->Height() && eX < target->Width()) {
        const std::size_t bytes = std::size_t(eX - sX + 1) * 3;
        for (int y = sY; y <= eY; ++y)
            std::memcpy(target->ScanLine(y) + sX, DRow[std::size_t(y - sY)], bytes);
    }
    const int k = s.LowestUnclaimedBlock();
    Block = k;
    GfxDone = k >= s.GfxBlockCount || s.GfxState == 2;
    progress_ = s.GfxBlockCount ? MulDiv(Block, 100, s.GfxBlockCount) : 100;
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

int TGfxScheduler::WorkersInLoop() const {
    return int(std::count_if(workers_.begin(), workers_.end(), [](const auto& w) { return w->InLoop; }));
}

void TGfxScheduler::PrepareRun(int effectId) {
    const int w = GfxTarget ? GfxTarget->Width() : GfxSource.Width();
    const int h = GfxTarget ? GfxTarget->Height() : GfxSource.Height();
    GfxBlocks = LayoutGrid(w, h);
    GfxBlockCount = kGridBlocks;
    GfxCurrentValues.GfxId = effectId;
    GfxState = 0;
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
        if (!worker->Launch()) {
            // The system refused a thread: the block goes back to the workers that did start, and
            // a run that has none ends with a message.
            GfxBlockMarks[std::size_t(worker->Block)] = GfxCurrentSyncID - 1;
            if (WorkersInLoop() == 0)
                GfxFailures.push_back("the system refused to start a worker thread, so nothing was rendered");
            break;
        }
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
    workers_.erase(it);
    --GfxRunningThreads;
    if (GfxRunningThreads > 0) return false;
    GfxCurrentSyncID = 1;
    return true;
}

void TGfxScheduler::StopThreads() {
    GfxState = 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (GfxRunningThreads > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ui_.ProcessPendingEvents();
    }
}

} // namespace rovidiro

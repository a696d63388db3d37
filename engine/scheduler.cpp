#include "engine/scheduler.h"

#include "engine/gfx_math.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

namespace rovidiro {

// ---------------------------------------------------------------- TGfxThread

TGfxThread::TGfxThread(TGfxScheduler& owner, int fxId, std::int32_t fxSync) : owner_(owner) {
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

void TGfxThread::Launch() {
    thread_ = std::thread([this] { Execute(); });
}

void TGfxThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void TGfxThread::Claim(int k) {
    owner_.GfxBlockMarks[std::size_t(k)] = owner_.GfxCurrentSyncID;
    Context.SetBlock(k, owner_.GfxBlocks[std::size_t(k)]);
    GFXId = GfxV.GfxId;
    GfxSyncID = std::uint32_t(owner_.GfxCurrentSyncID);
    Context.View.GfxRandomSeed = owner_.GfxRandomSeed;
}

void TGfxThread::EnsureBufferFits() {
    // Sized from the first block; the margin of 10 covers the wider last column and row. A larger
    // block can only come from a grid laid out over another picture size, so grow rather than
    // overrun.
    const TGfxBlockView& view = Context.View;
    const int w = view.Width(), h = view.Height();
    if (buffer_.Width() >= w && buffer_.Height() >= h && !view.DRow.empty()) return;
    buffer_.Allocate(std::max(buffer_.Width(), w + 9), std::max(buffer_.Height(), h + 9));
    Context.Attach(owner_.GfxSource, buffer_);
}

void TGfxThread::Execute() {
    UiThread& ui = owner_.Ui();
    try {
        buffer_.Allocate(Context.View.Width() + 9, Context.View.Height() + 9);
        Context.Attach(owner_.GfxSource, buffer_);
        do {
            GfxDone = true;
            GfxAbort = false;
            // An empty block (picture narrower or lower than 5) has nothing to filter.
            if (!Context.View.Empty()) {
                EnsureBufferFits();
                Context.RunFilter(owner_.GfxSource, GfxV, owner_.FilterOverride);
            }
            ui.Synchronize([this] { GfxSyncBlock(); });
            ui.Post(CM_THREADUPDATE, progress_ & 0xFFFF);
        } while (!GfxDone);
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
    const TGfxBlockView& v = Context.View;
    const bool current = GFXId == GfxV.GfxId && GfxSyncID == std::uint32_t(s.GfxCurrentSyncID) &&
                         v.Block < s.GfxBlockCount &&
                         s.GfxBlockMarks[std::size_t(v.Block)] == s.GfxCurrentSyncID;
    Bitmap24* target = s.GfxTarget;
    if (current && target && v.eX >= v.sX && v.eY < target->Height() && v.eX < target->Width()) {
        const std::size_t bytes = std::size_t(v.Width()) * 3;
        for (int y = v.sY; y <= v.eY; ++y)
            std::memcpy(target->ScanLine(y) + v.sX, v.DRow[std::size_t(y - v.sY)], bytes);
    }
    const int k = s.LowestUnclaimedBlock();
    Context.View.Block = k;
    GfxDone = k >= s.GfxBlockCount || s.GfxState == kGfxStopRequested;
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
    GfxState = kGfxRunning;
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
        ++GfxRunningThreads;
        worker->Launch();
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
    GfxState = kGfxStopRequested;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (GfxRunningThreads > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ui_.ProcessPendingEvents();
    }
}

} // namespace rovidiro

// The block scheduler driven through the headless user-interface loop: grid, claims, live restarts,
// stops, the notices and the done bookkeeping.
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

constexpr int kSepia = EffectId("Sepia"), kExposure = EffectId("Exposure/Contrast");

TGfxValues Exposure(int e, int c = 0) {
    TGfxValues v;
    v.GfxId = kExposure;
    v.GfxInt[0] = e;
    v.GfxInt[1] = c;
    return v;
}

// Renders the whole picture as a single block. That is a valid reference only for effects whose
// result does not depend on the block layout.
Bitmap24 Reference(const Bitmap24& src, const TGfxValues& v) {
    return RenderOverGrid(src, v, GridLayout(src.Width(), src.Height(), 1, 1));
}

// Both ends of the rectangle are inclusive, and an empty rectangle counts as equal.
bool RegionEquals(const Bitmap24& a, const Bitmap24& b, const TBlockRect& r) {
    for (int y = r.sY; y <= r.eY; ++y)
        for (int x = r.sX; x <= r.eX; ++x) {
            const TRGB24 p = a.Pixel(x, y), q = b.Pixel(x, y);
            if (p.B != q.B || p.G != q.G || p.R != q.R) return false;
        }
    return true;
}

// A filter for acting while blocks are in hand: it paints its block in the colour (GfxInt[0],
// GfxInt[1], 0), so that each generation's blocks can be told apart, and when GfxInt[2] names a gate
// (1 or 2) it first waits there until the gate is opened.
struct Gate {
    std::atomic<bool> open{true}, reached{false};
};
Gate gGates[2];

void PaintBehindGate(const TGfxBlockView& view, TGfxScratch&, const TGfxValues& v) {
    if (v.GfxInt[2] > 0) {
        Gate& gate = gGates[v.GfxInt[2] - 1];
        gate.reached = true;
        while (!gate.open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const TRGB24 colour{std::uint8_t(v.GfxInt[0]), std::uint8_t(v.GfxInt[1]), 0};
    for (int y = view.sY; y <= view.eY; ++y)
        std::fill_n(view.DRow[std::size_t(y - view.sY)], view.Width(), colour);
}

TGfxValues Paint(int b, int g, int gate = 0) {
    TGfxValues v;
    v.GfxId = kExposure;
    v.GfxInt = {b, g, gate};
    return v;
}

void CloseGate(int gate) {
    gGates[gate - 1].open = false;
    gGates[gate - 1].reached = false;
}

void WaitUntilReached(int gate) {
    while (!gGates[gate - 1].reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST(BlockGrid, EvenPictureGivesEqualBlocks) {
    const auto g = TGfxScheduler::LayoutGrid(1000, 800);
    for (int k = 0; k < 25; ++k) {
        EXPECT_EQ(g[k].eX - g[k].sX + 1, 200);
        EXPECT_EQ(g[k].eY - g[k].sY + 1, 160);
    }
    EXPECT_EQ(g[0], (TBlockRect{0, 0, 199, 159}));
    // Blocks are numbered row by row, five to a row, so block 6 is the second column of the second
    // row.
    EXPECT_EQ(g[6], (TBlockRect{200, 160, 399, 319}));
}

TEST(BlockGrid, LastColumnAndRowTakeTheRemainder) {
    // 1003 / 5 = 200 and 801 / 5 = 160, so the last column is 203 pixels wide and the last row 161
    // high.
    const auto g = TGfxScheduler::LayoutGrid(1003, 801);
    EXPECT_EQ(g[4], (TBlockRect{800, 0, 1002, 159}));
    EXPECT_EQ(g[20], (TBlockRect{0, 640, 199, 800}));
    EXPECT_EQ(g[24], (TBlockRect{800, 640, 1002, 800}));
    EXPECT_EQ(g[3].eX - g[3].sX + 1, 200);
}

TEST(BlockGrid, NarrowPictureGivesEmptyBlocks) {
    const auto g = TGfxScheduler::LayoutGrid(4, 3);
    // 4 / 5 = 0 leaves the first four columns without width. With inclusive ends, empty means eX =
    // sX - 1, and block 24 takes the whole picture.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(g[j].eX, g[j].sX - 1) << j;
    EXPECT_EQ(g[24], (TBlockRect{0, 0, 3, 2}));
}

TEST(Scheduler, EightWorkersClaimTheFirstEightBlocks) {
    const Bitmap24 src = TestPicture(50, 40);
    HeadlessSession s(src);
    s.scheduler.FilterOverride = PaintBehindGate;
    CloseGate(1); // every worker waits in its first block
    s.StartRun(Paint(40, 50, 1), 8);
    EXPECT_EQ(s.scheduler.GfxRunningThreads, 8);
    const auto marks = s.scheduler.BlockMarks();
    for (int k = 0; k < 25; ++k) EXPECT_EQ(marks[k], k < 8 ? 1 : 0) << k;
    gGates[0].open = true;
    s.WaitUntilIdle();
    EXPECT_EQ(s.doneNotices, 8);
    EXPECT_EQ(s.blockNotices, 25); // one notice per block, none for a worker's step that found no block
    EXPECT_EQ(s.lastBlock.HandedOut, 25);
    EXPECT_EQ(s.scheduler.GfxCurrentSyncID, 1);
    EXPECT_EQ(FirstDifference(s.picture, FlatPicture(50, 40, {40, 50, 0})), "");

    s.scheduler.FilterOverride = nullptr;
    s.StartRun(Exposure(30), 8);
    s.WaitUntilIdle();
    EXPECT_EQ(FirstDifference(s.picture, Reference(src, Exposure(30))), "");
}

TEST(Scheduler, LiveRestartTopsUpOnlyToTheThreadCount) {
    const Bitmap24 src = TestPicture(60, 45);
    struct Case {
        int first, second, runningAfter;
    } cases[] = {{4, 4, 4}, {4, 2, 4}, {4, 6, 6}};
    for (const Case& c : cases) {
        HeadlessSession s(src);
        s.scheduler.FilterOverride = PaintBehindGate;
        CloseGate(1); // the first generation's workers are all still in their first block
        s.StartRun(Paint(10, 20, 1), c.first);
        s.StartRun(Paint(30, 40), c.second);
        EXPECT_EQ(s.scheduler.GfxRunningThreads, c.runningAfter);
        EXPECT_EQ(s.scheduler.GfxCurrentSyncID, 2);
        gGates[0].open = true;
        s.WaitUntilIdle();
        EXPECT_EQ(s.doneNotices, c.runningAfter);
        EXPECT_EQ(FirstDifference(s.picture, FlatPicture(60, 45, {30, 40, 0})), "")
            << c.first << "->" << c.second;
    }
}

TEST(Scheduler, BlocksOfAnOldGenerationNeverReachThePicture) {
    const Bitmap24 src = TestPicture(40, 40);
    HeadlessSession s(src);
    s.scheduler.FilterOverride = PaintBehindGate;
    // One worker renders block 0 with the old values while the user moves on.
    CloseGate(1);
    CloseGate(2);
    s.StartRun(Paint(90, 80, 1), 1);
    WaitUntilReached(1);
    s.StartRun(Paint(10, 20, 2), 1);
    const TBlockRect block0 = s.scheduler.GfxBlocks[0];
    std::vector<TBlockNotice> notices;
    s.ui.BeforeNotice = [&](const TGfxNotice& n) {
        if (const auto* block = std::get_if<TBlockNotice>(&n)) notices.push_back(*block);
    };
    // The worker has decided on its stale block and holds block 0 of the new generation.
    gGates[0].open = true;
    WaitUntilReached(2);
    {
        std::unique_lock lock(s.scheduler.TargetLock);
        EXPECT_TRUE(RegionEquals(s.picture, src, block0));
    }
    gGates[1].open = true;
    s.WaitUntilIdle();
    ASSERT_EQ(notices.size(), 25u);
    for (int k = 0; k < 25; ++k) {
        EXPECT_EQ(notices[std::size_t(k)].Generation, 2);
        EXPECT_EQ(notices[std::size_t(k)].Block, k); // one worker: the blocks in their order
        EXPECT_EQ(notices[std::size_t(k)].Rect, s.scheduler.GfxBlocks[std::size_t(k)]);
    }
    EXPECT_EQ(FirstDifference(s.picture, FlatPicture(40, 40, {10, 20, 0})), "");
}

TEST(Scheduler, SwitchingEffectsLiveRendersTheNewEffect) {
    const Bitmap24 src = TestPicture(33, 29);
    HeadlessSession s(src);
    s.StartRun(Exposure(50), 3);
    // One handled message puts the switch in the middle of the run.
    s.ui.DispatchOne();
    TGfxValues sepia = Defaults(kSepia);
    s.StartRun(sepia, 3);
    s.WaitUntilIdle();
    EXPECT_EQ(FirstDifference(s.picture, Reference(src, sepia)), "");
}

TEST(Scheduler, RestartWhileAWorkerIsFinishingStillRendersTheNewGeneration) {
    const Bitmap24 src = TestPicture(45, 35);
    HeadlessSession s(src);
    bool restarted = false;
    // The restart lands when the only worker has found no block left but its end is not yet handled.
    s.ui.BeforeNotice = [&](const TGfxNotice& notice) {
        if (!std::holds_alternative<TThreadDoneNotice>(notice) || restarted) return;
        restarted = true;
        EXPECT_EQ(s.scheduler.GfxRunningThreads, 1);
        EXPECT_EQ(s.scheduler.WorkersInLoop(), 0);
        s.StartRun(Exposure(-70, 10), 1);
        EXPECT_EQ(s.scheduler.GfxRunningThreads, 2);
    };
    s.StartRun(Exposure(70), 1);
    s.WaitUntilIdle();
    EXPECT_TRUE(restarted);
    EXPECT_EQ(s.doneNotices, 2);
    EXPECT_EQ(FirstDifference(s.picture, Reference(src, Exposure(-70, 10))), "");
}

TEST(Scheduler, StopEndsEveryWorkerAfterItsBlockInHand) {
    const Bitmap24 src = TestPicture(80, 60);
    HeadlessSession s(src);
    s.StartRun(Exposure(20), 4);
    s.scheduler.StopThreads();
    EXPECT_TRUE(s.scheduler.Idle());
    EXPECT_EQ(s.doneNotices, 4);
    EXPECT_EQ(s.scheduler.GfxState, 2);
    // The next run starts afresh and completes.
    s.StartRun(Exposure(20), 4);
    EXPECT_EQ(s.scheduler.GfxState, 0);
    s.WaitUntilIdle();
    EXPECT_EQ(FirstDifference(s.picture, Reference(src, Exposure(20))), "");

    // Asked while every worker is in its first block: those four blocks still reach the picture,
    // no other does, and the stop returns once they are in.
    s.scheduler.FilterOverride = PaintBehindGate;
    const Bitmap24 before = s.picture;
    CloseGate(1);
    s.StartRun(Paint(1, 2, 1), 4);
    WaitUntilReached(1);
    std::set<int> reported;
    s.ui.BeforeNotice = [&](const TGfxNotice& n) {
        if (const auto* block = std::get_if<TBlockNotice>(&n)) reported.insert(block->Block);
    };
    std::thread opener([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gGates[0].open = true;
    });
    s.scheduler.StopThreads();
    opener.join();
    EXPECT_TRUE(s.scheduler.Idle());
    EXPECT_EQ(reported, (std::set<int>{0, 1, 2, 3}));
    for (int k = 0; k < 25; ++k)
        EXPECT_EQ(RegionEquals(s.picture, before, s.scheduler.GfxBlocks[std::size_t(k)]), k >= 4) << k;
}

TEST(Scheduler, StopWithNoWorkerReturns) {
    HeadlessSession s(TestPicture(5, 5));
    // No run was started, so no end notice will ever come, and waiting for one would hang.
    s.scheduler.StopThreads();
    EXPECT_TRUE(s.scheduler.Idle());
}

TEST(Scheduler, AFailingFilterStillEndsItsWorkerOnce) {
    const Bitmap24 src = TestPicture(30, 30);
    HeadlessSession s(src);
    // The override replaces the filter whatever the values say. Block 3 throws and the others are
    // copied, so exactly one failure must be recorded while both workers still end.
    s.scheduler.FilterOverride = [](const TGfxBlockView& view, TGfxScratch&, const TGfxValues&) {
        if (view.Block == 3) throw std::runtime_error("filter failed on block 3");
        CopyBlock(view);
    };
    s.StartRun(Exposure(0), 2);
    s.WaitUntilIdle();
    EXPECT_EQ(s.doneNotices, 2);
    ASSERT_EQ(s.scheduler.GfxFailures.size(), 1u);
    EXPECT_EQ(s.scheduler.GfxFailures[0], "filter failed on block 3");
}

TEST(Scheduler, ManyRestartsEndWithTheLastValues) {
    const Bitmap24 src = TestPicture(64, 48);
    HeadlessSession s(src);
    int created = 0;
    std::uint32_t rng = 12345;
    TGfxValues last;
    for (int i = 0; i < 200; ++i) {
        rng = rng * 1664525u + 1013904223u;
        last = (rng >> 30) & 1 ? Exposure(int(rng >> 8) % 201 - 100, int(rng >> 16) % 201 - 100)
                               : Defaults(kSepia);
        if (last.GfxId == kSepia) last.GfxInt[0] = 1 + int(rng >> 12) % 100;
        const int before = s.scheduler.GfxRunningThreads;
        s.StartRun(last, 1 + int(rng >> 24) % 8);
        created += s.scheduler.GfxRunningThreads - before;
        for (int d = int(rng >> 4) % 6; d > 0 && !s.scheduler.Idle(); --d) s.ui.DispatchOne();
    }
    s.WaitUntilIdle();
    EXPECT_EQ(s.doneNotices, created);
    EXPECT_EQ(s.scheduler.GfxRunningThreads, 0);
    EXPECT_EQ(FirstDifference(s.picture, Reference(src, last)), "");
}

TEST(Scheduler, TinyPicturesRenderWithEveryEffect) {
    // Sides below 5 leave empty blocks. 9x1 puts everything in the last row: four blocks one pixel
    // wide and one of five.
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {4, 4}, {7, 3}};
    for (const TEffectInfo& e : EffectCatalogue()) {
        for (const auto& wh : sizes) {
            const Bitmap24 src = TestPicture(wh[0], wh[1]);
            const HeadlessResult r = RenderWithScheduler(src, Defaults(e.Id), 4);
            EXPECT_TRUE(r.failures.empty()) << e.ListText;
            // The scheduler's own grid is the reference: some effects depend on the block layout.
            const Bitmap24 expected = RenderOverGrid(src, Defaults(e.Id), SchedulerGrid(src));
            EXPECT_EQ(FirstDifference(r.picture, expected), "") << e.ListText;
        }
    }
}

namespace {
std::mutex gSeenMutex;
std::set<std::thread::id> gSeenThreads;
void RecordThread(const TGfxBlockView& view, TGfxScratch&, const TGfxValues&) {
    {
        // Several workers call this at once, and std::set allows no concurrent inserts. The lock
        // is released before the copy, so the blocks are still copied in parallel.
        std::lock_guard lock(gSeenMutex);
        gSeenThreads.insert(std::this_thread::get_id());
    }
    CopyBlock(view);
}
} // namespace

TEST(Scheduler, RunsReuseTheWorkerThreadsAndStillRenderEveryBlock) {
    const Bitmap24 src = TestPicture(60, 45);
    HeadlessSession s(src);
    s.scheduler.FilterOverride = RecordThread;
    gSeenThreads.clear();
    // New threads for each run would make 24 ids; the bound below allows 8.
    for (int run = 0; run < 6; ++run) {
        s.StartRun(Exposure(0), 4);
        s.WaitUntilIdle();
        // The override only copies, so any block that was left out or misplaced would show as a
        // difference from the source.
        EXPECT_EQ(FirstDifference(s.picture, src), "") << run;
    }
    // Four workers a run; a thread whose worker is still returning when the next run starts may
    // be joined by a new one, but threads are not made afresh for every run.
    EXPECT_LE(gSeenThreads.size(), 8u);
}

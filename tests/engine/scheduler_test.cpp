// The block scheduler driven through the headless user-interface loop: grid, claims, live restarts,
// stops and the done bookkeeping.
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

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
    s.StartRun(Exposure(30), 8);
    EXPECT_EQ(s.scheduler.GfxRunningThreads, 8);
    // Read before any message is dispatched: blocks 0 to 7 are in hand, and no worker may have
    // gone on to a ninth yet.
    for (int k = 0; k < 25; ++k) EXPECT_EQ(s.scheduler.GfxBlockMarks[k], k < 8 ? 1 : 0) << k;
    s.WaitUntilIdle();
    EXPECT_EQ(s.doneNotices, 8);
    EXPECT_EQ(s.updates,
              25 + 8 - 8); // one notice per block, none extra: each worker's last notice is its last block's
    EXPECT_EQ(s.lastProgress, 100);
    EXPECT_EQ(s.scheduler.GfxCurrentSyncID, 1);
    EXPECT_EQ(FirstDifference(s.picture, Reference(src, Exposure(30))), "");
}

TEST(Scheduler, LiveRestartTopsUpOnlyToTheThreadCount) {
    const Bitmap24 src = TestPicture(60, 45);
    struct Case {
        int first, second, runningAfter;
    } cases[] = {{4, 4, 4}, {4, 2, 4}, {4, 6, 6}};
    for (const Case& c : cases) {
        HeadlessSession s(src);
        s.StartRun(Exposure(10), c.first);
        s.StartRun(Exposure(-40, 25), c.second);
        // The larger of the two counts: asking for fewer threads ends no running worker, asking
        // for more adds just the difference.
        EXPECT_EQ(s.scheduler.GfxRunningThreads, c.runningAfter);
        EXPECT_EQ(s.scheduler.GfxCurrentSyncID, 2);
        s.WaitUntilIdle();
        // Workers carried over from the first run go on into the second and still end once each.
        EXPECT_EQ(s.doneNotices, c.runningAfter);
        EXPECT_EQ(FirstDifference(s.picture, Reference(src, Exposure(-40, 25))), "")
            << c.first << "->" << c.second;
    }
}

TEST(Scheduler, BlocksOfAnOldGenerationNeverReachThePicture) {
    const Bitmap24 src = TestPicture(40, 40);
    HeadlessSession s(src);
    const Bitmap24 oldResult = Reference(src, Exposure(90, 80));
    // One worker renders block 0 with the old values while the user moves on.
    s.StartRun(Exposure(90, 80), 1);
    // The thread count must stay 1. A second worker could render block 0 with the new values
    // before the first notice arrives, and the check below would fail.
    s.StartRun(Exposure(-60), 1);
    const TBlockRect block0 = s.scheduler.GfxBlocks[0];
    bool checked = false;
    // The hook runs before the message is handled and looks at the first update only; later ones
    // follow blocks of the new generation.
    s.ui.BeforeMessage = [&](unsigned message, std::intptr_t) {
        if (message != CM_THREADUPDATE || checked) return;
        checked = true; // after the stale block's synchronised step
        EXPECT_TRUE(RegionEquals(s.picture, src, block0));
        // Shows that the check above means something: the old values would have changed this block
        // visibly.
        EXPECT_FALSE(RegionEquals(oldResult, src, block0));
    };
    s.WaitUntilIdle();
    EXPECT_TRUE(checked);
    EXPECT_EQ(FirstDifference(s.picture, Reference(src, Exposure(-60))), "");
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
    s.ui.BeforeMessage = [&](unsigned message, std::intptr_t) {
        if (message != CM_THREADDONE || restarted) return;
        // Set before StartRun, because the new worker will send its own end message through this
        // same hook and must not cause another restart.
        restarted = true;
        EXPECT_EQ(s.scheduler.GfxRunningThreads, 1);
        // The worker still counts as running but takes no more blocks. The top-up must therefore
        // go by the workers in the loop; going by GfxRunningThreads it would add none and the new
        // generation would stay unrendered.
        EXPECT_EQ(s.scheduler.WorkersInLoop(), 0);
        s.StartRun(Exposure(-70, 10), 1);
        EXPECT_EQ(s.scheduler.GfxRunningThreads, 2);
    };
    s.StartRun(Exposure(70), 1);
    s.WaitUntilIdle();
    EXPECT_TRUE(restarted);
    // One end for the worker that was finishing and one for its successor.
    EXPECT_EQ(s.doneNotices, 2);
    EXPECT_EQ(FirstDifference(s.picture, Reference(src, Exposure(-70, 10))), "");
}

TEST(Scheduler, StopEndsEveryWorkerAfterItsBlockInHand) {
    const Bitmap24 src = TestPicture(80, 60);
    HeadlessSession s(src);
    s.StartRun(Exposure(20), 4);
    s.scheduler.StopThreads();
    EXPECT_TRUE(s.scheduler.Idle());
    // StopThreads has handled all four end notices by the time it returns, so no wait is needed
    // here.
    EXPECT_EQ(s.doneNotices, 4);
    // The state stays at 2 after a stop until the next StartRun sets it back to 0.
    EXPECT_EQ(s.scheduler.GfxState, 2);
    // The next run starts afresh and completes.
    s.StartRun(Exposure(20), 4);
    EXPECT_EQ(s.scheduler.GfxState, 0);
    s.WaitUntilIdle();
    EXPECT_EQ(FirstDifference(s.picture, Reference(src, Exposure(20))), "");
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
        // Unsigned arithmetic wraps at 32 bits, so the fixed start value gives the same sequence
        // on each run. The draws below take different bits of it.
        rng = rng * 1664525u + 1013904223u;
        // The shifted value fits in an int without going negative, so % 201 - 100 covers -100 to
        // 100.
        last = (rng >> 30) & 1 ? Exposure(int(rng >> 8) % 201 - 100, int(rng >> 16) % 201 - 100)
                               : Defaults(kSepia);
        if (last.GfxId == kSepia) last.GfxInt[0] = 1 + int(rng >> 12) % 100;
        const int before = s.scheduler.GfxRunningThreads;
        s.StartRun(last, 1 + int(rng >> 24) % 8);
        created += s.scheduler.GfxRunningThreads - before;
        // Handles 0 to 5 messages, so restarts meet fresh, half-done and finished runs.
        for (int d = int(rng >> 4) % 6; d > 0 && !s.scheduler.Idle(); --d) {
            const int beforeDispatch = s.doneNotices;
            s.ui.DispatchOne();
            (void)beforeDispatch;
        }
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

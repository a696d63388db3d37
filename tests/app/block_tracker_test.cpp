// The tracker of the blocks the workers copy: which blocks a progress notice of a worker may have
// brought into the displayed picture. Claims are set by hand in a real scheduler, as the workers'
// synchronised steps would set them.
#include "app/block_tracker.h"
#include "engine/headless_ui_loop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace rovidiro;

namespace {

// The identity of a thread other than this one (it has ended; only the identity matters).
std::thread::id AnotherThread() {
    std::thread t([] {});
    const std::thread::id id = t.get_id();
    t.join();
    return id;
}

class BlockTracker : public ::testing::Test {
  protected:
    BlockTracker() {
        scheduler.GfxBlockCount = kGridBlocks;
        scheduler.GfxCurrentSyncID = 1;
    }
    void Claim(int k) { scheduler.GfxBlockMarks[std::size_t(k)] = scheduler.GfxCurrentSyncID; }
    // One synchronised step of `worker`, in which it claims `next` (-1: none, its loop ends).
    void Step(std::thread::id worker, int next) {
        tracker.SyncBegin(worker);
        if (next >= 0) Claim(next);
        tracker.SyncEnd(worker);
    }

    HeadlessUiLoop ui;
    TGfxScheduler scheduler{ui};
    TBlockTracker tracker{scheduler};
    // Two worker threads; only their identities matter.
    const std::thread::id a = AnotherThread(), b = std::this_thread::get_id();
};

} // namespace

TEST_F(BlockTracker, AStepsBlocksAreHandedOutOnlyWithThatWorkersNotice) {
    for (int k : {0, 1}) Claim(k); // the first blocks of two workers, claimed at the start
    tracker.AfterStartRun();
    // A's first step: its first block is not known yet, so both first blocks may have been copied;
    // but the copy happens after the step, so nothing is handed out before A's notice.
    Step(a, 2);
    EXPECT_TRUE(tracker.Copied(b).empty());
    // A steps again before its first notice is handled: the notices take the steps in order.
    Step(a, 3);
    EXPECT_EQ(tracker.Copied(a), (std::vector<int>{0, 1}));
    EXPECT_EQ(tracker.Copied(a), std::vector<int>{2});
    EXPECT_TRUE(tracker.Copied(a).empty());
    // B's first step, then its last one (it claims nothing more).
    Step(b, 4);
    Step(b, -1);
    EXPECT_EQ(tracker.Copied(b), (std::vector<int>{0, 1}));
    EXPECT_EQ(tracker.Copied(b), std::vector<int>{4});
}

TEST_F(BlockTracker, AStepWithoutANoticeIsHandedOutAtTheWorkersEnd) {
    Claim(0);
    tracker.AfterStartRun();
    Step(a, 1);
    Step(a, 2);
    // A failed in block 2: its last step (the failure's) posts no progress notice, only its end.
    Step(a, -1);
    EXPECT_EQ(tracker.Copied(a), std::vector<int>{0});
    EXPECT_EQ(tracker.CopiedAtEnd(a), (std::vector<int>{1, 2}));
    EXPECT_TRUE(tracker.Copied(a).empty());
    EXPECT_TRUE(tracker.CopiedAtEnd(a).empty());
}

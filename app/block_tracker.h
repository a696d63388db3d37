// Which blocks the synchronised steps copy into the displayed picture. A worker's step copies the
// block it claimed at its previous step and claims the next one; the scheduler tells neither, so the
// tracker follows each worker thread's claims. The first block of a worker was claimed when the run
// started, before the worker had a thread; until every such block is known to be handed in, any
// step of a worker not yet followed counts all of them as copied.
#pragma once

#include "engine/scheduler.h"

#include <array>
#include <map>
#include <thread>
#include <vector>

namespace rovidiro {

class TBlockTracker {
  public:
    explicit TBlockTracker(const TGfxScheduler& scheduler) : scheduler_(scheduler) {}

    void AfterStartRun();
    void SyncBegin(std::thread::id worker);
    // The blocks (grid indices) that the step may have copied.
    std::vector<int> SyncEnd(std::thread::id worker);

  private:
    bool ClaimedNow(int k) const;

    const TGfxScheduler& scheduler_;
    std::map<std::thread::id, int> held_; // the block each followed worker holds
    std::vector<int> startBlocks_;        // claimed as the current generation started
    std::array<bool, kGridBlocks> claimedBefore_{};
    int copying_ = -1;
};

} // namespace rovidiro

// Which blocks the workers copy into the displayed picture. A worker's synchronised step decides
// whether the block it claimed at its previous step is copied and claims the next one; the worker
// then copies the block on its own thread and posts its progress notice. The scheduler tells none of
// this, so the tracker follows each worker thread's claims. The first block of a worker was claimed
// when the run started, before the worker had a thread; until every such block is known to be
// handed in, any step of a worker not yet followed counts all of them as copied.
// A step's blocks are handed out only with that worker's next notice: the copy is complete by then,
// while at the end of the step itself it has not even begun.
#pragma once

#include "engine/scheduler.h"

#include <array>
#include <deque>
#include <map>
#include <thread>
#include <vector>

namespace rovidiro {

class TBlockTracker {
  public:
    explicit TBlockTracker(const TGfxScheduler& scheduler) : scheduler_(scheduler) {}

    void AfterStartRun();
    void SyncBegin(std::thread::id worker);
    void SyncEnd(std::thread::id worker);
    // At a progress notice of the worker: the blocks (grid indices) that its oldest step not yet
    // reported may have copied.
    std::vector<int> Copied(std::thread::id worker);
    // At the worker's last notice: every block of its steps not yet reported (a step that failed
    // posts no progress notice).
    std::vector<int> CopiedAtEnd(std::thread::id worker);

  private:
    bool ClaimedNow(int k) const;

    const TGfxScheduler& scheduler_;
    std::map<std::thread::id, int> held_; // the block each followed worker holds
    std::map<std::thread::id, std::deque<std::vector<int>>> unreported_; // per worker, oldest step first
    std::vector<int> startBlocks_; // claimed as the current generation started
    std::array<bool, kGridBlocks> claimedBefore_{};
    int copying_ = -1;
};

} // namespace rovidiro

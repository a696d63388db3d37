/*
 * Follows, per worker thread, which grid block is held and which blocks still wait to be reported.
 * SyncBegin and SyncEnd bracket a worker's step and compare the claim marks before and after it;
 * Copied and CopiedAtEnd drain the queue that SyncEnd fills.
 */
#include "app/block_tracker.h"

namespace rovidiro {

bool TBlockTracker::ClaimedNow(int k) const {
    return k < scheduler_.GfxBlockCount &&
           scheduler_.GfxBlockMarks[std::size_t(k)] == scheduler_.GfxCurrentSyncID;
}

void TBlockTracker::AfterStartRun() {
    // Only the new workers' constructors have claimed blocks of the new generation so far.
    startBlocks_.clear();
    for (int k = 0; k < kGridBlocks; ++k)
        if (ClaimedNow(k)) startBlocks_.push_back(k);
}

void TBlockTracker::SyncBegin(std::thread::id worker) {
    const auto it = held_.find(worker);
    copying_ = it == held_.end() ? -1 : it->second;
    for (int k = 0; k < kGridBlocks; ++k) claimedBefore_[std::size_t(k)] = ClaimedNow(k);
}

void TBlockTracker::SyncEnd(std::thread::id worker) {
    unreported_[worker].push_back(copying_ >= 0 ? std::vector<int>{copying_} : startBlocks_);
    held_.erase(worker);
    // The block whose mark changed between SyncBegin and SyncEnd becomes the worker's. If none
    // did, the worker holds nothing, and a further step of its would fall back to the start
    // blocks.
    for (int k = 0; k < kGridBlocks; ++k)
        if (ClaimedNow(k) && !claimedBefore_[std::size_t(k)]) held_[worker] = k;
}

std::vector<int> TBlockTracker::Copied(std::thread::id worker) {
    const auto it = unreported_.find(worker);
    if (it == unreported_.end() || it->second.empty()) return {};
    std::vector<int> copied = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) unreported_.erase(it);
    return copied;
}

std::vector<int> TBlockTracker::CopiedAtEnd(std::thread::id worker) {
    std::vector<int> copied;
    const auto it = unreported_.find(worker);
    if (it == unreported_.end()) return copied;
    for (const std::vector<int>& step : it->second) copied.insert(copied.end(), step.begin(), step.end());
    unreported_.erase(it);
    return copied;
}

} // namespace rovidiro

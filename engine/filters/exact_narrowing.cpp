#include "engine/filters/exact_narrowing.h"

#include <atomic>

namespace rovidiro {

namespace {
std::atomic<int> exactStride{0};
} // namespace

int geometric::ExactStride() {
    return exactStride.load(std::memory_order_relaxed);
}

// Redoes every stride-th estimate of the geometric effects as written (0: none), for the tests.
void SetGeometricExactStride(int stride) {
    exactStride.store(stride < 0 ? 0 : stride, std::memory_order_relaxed);
}

} // namespace rovidiro

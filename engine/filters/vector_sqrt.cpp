/*
 * Compiles the square root kernel once for each Highway target and wraps the exported set in one
 * plain function that picks the body on each call.
 */
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filters/vector_sqrt.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/filters/vector_dispatch.h"
#include "engine/filters/vector_sqrt.h"

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void SquareRootsKernel(double* v, int n) {
    const hn::ScalableTag<double> d;
    const int lanes = int(hn::Lanes(d));
    int i = 0;
    // Loads and stores are unaligned, so v needs no alignment. With 4 lanes and n = 10 this loop
    // takes 8 roots and leaves 2 to the tail.
    for (; i + lanes <= n; i += lanes) hn::StoreU(hn::Sqrt(hn::LoadU(d, v + i)), d, v + i);
    // Masked, so the tail neither reads nor writes past the array.
    if (i < n) {
        const auto tail = hn::FirstN(d, std::size_t(n - i));
        hn::BlendedStore(hn::Sqrt(hn::MaskedLoad(tail, d, v + i)), tail, d, v + i);
    }
}

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro {

HWY_EXPORT(SquareRootsKernel);

void SquareRoots(double* v, int n) {
    ROVIDIRO_DISPATCH(SquareRootsKernel)(v, n);
}

} // namespace rovidiro
#endif

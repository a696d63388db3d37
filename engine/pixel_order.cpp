// The swap at the level in force: a picture crosses it twice per Python render, so it runs at the
// speed of a copy.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/pixel_order.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/filters/vector_dispatch.h"
#include "engine/pixel_order.h"

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void SwapRedBlueRowKernel(const std::uint8_t* from, std::uint8_t* to, int pixels) {
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    // Four pixels per 16-byte load, swapped with one byte shuffle; the store's last four bytes are
    // the next pixels' unswapped, which the next store overwrites. Highway's LoadInterleaved3 takes
    // several shuffles per vector for the same work.
    const hn::Full128<std::uint8_t> d;
    alignas(16) static constexpr std::uint8_t kSwap[16] = {2, 1,  0,  5, 4,  3,  8,  7,
                                                           6, 11, 10, 9, 12, 13, 14, 15};
    const auto swap = hn::Load(d, kSwap);
    // The last load of a row must end inside it: 16 bytes from pixel x need x * 3 + 16 <= pixels * 3.
    for (; 3 * x + 16 + 36 <= 3 * pixels; x += 16) {
        const std::uint8_t* f = from + 3 * x;
        std::uint8_t* t = to + 3 * x;
        const auto a = hn::TableLookupBytes(hn::LoadU(d, f), swap);
        const auto b = hn::TableLookupBytes(hn::LoadU(d, f + 12), swap);
        const auto c = hn::TableLookupBytes(hn::LoadU(d, f + 24), swap);
        const auto e = hn::TableLookupBytes(hn::LoadU(d, f + 36), swap);
        hn::StoreU(a, d, t);
        hn::StoreU(b, d, t + 12);
        hn::StoreU(c, d, t + 24);
        hn::StoreU(e, d, t + 36);
    }
    for (; 3 * x + 16 <= 3 * pixels; x += 4)
        hn::StoreU(hn::TableLookupBytes(hn::LoadU(d, from + 3 * x), swap), d, to + 3 * x);
#endif
    for (; x < pixels; ++x) {
        const std::uint8_t first = from[3 * x];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 2] = first;
    }
}

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro {

HWY_EXPORT(SwapRedBlueRowKernel);

void SwapRedBlueRow(const std::uint8_t* from, std::uint8_t* to, int pixels) {
    ROVIDIRO_DISPATCH(SwapRedBlueRowKernel)(from, to, pixels);
}

} // namespace rovidiro
#endif

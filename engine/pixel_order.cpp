// The swap at the level in force: a picture crosses it twice per Python render, so it runs at the
// speed of a copy.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/pixel_order.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "engine/filters/vector_dispatch.h"
#include "engine/pixel_order.h"

#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// Byte j of a swapped 48-byte run (16 pixels) is byte 3 (j / 3) + 2 - j % 3 of the source run: for
// output vector k, the indices into source vector m, 0x80 (zero) where that vector holds none.
struct TSwapTables {
    alignas(16) std::uint8_t index[3][3][16];
};
constexpr TSwapTables MakeSwapTables() {
    TSwapTables t{};
    for (int k = 0; k < 3; ++k)
        for (int m = 0; m < 3; ++m)
            for (int j = 0; j < 16; ++j) {
                const int out = 16 * k + j, from = 3 * (out / 3) + 2 - out % 3 - 16 * m;
                t.index[k][m][j] = from >= 0 && from < 16 ? std::uint8_t(from) : 0x80;
            }
    return t;
}
constexpr TSwapTables kSwapTables = MakeSwapTables();

// 16 pixels from 48 unaligned source bytes into 48 aligned destination bytes, with stores that
// bypass the cache (the rows are far larger than it): no read of the destination before its write.
int SwapAlignedRuns(const std::uint8_t* from, std::uint8_t* to, int pixels) {
    const hn::Full128<std::uint8_t> d;
    const auto table = [&](int k, int m) { return hn::Load(d, kSwapTables.index[k][m]); };
    const auto t00 = table(0, 0), t01 = table(0, 1), t10 = table(1, 0), t11 = table(1, 1), t12 = table(1, 2),
               t21 = table(2, 1), t22 = table(2, 2);
    int x = 0;
    for (; x + 16 <= pixels; x += 16) {
        const std::uint8_t* f = from + 3 * x;
        const auto a = hn::LoadU(d, f), b = hn::LoadU(d, f + 16), c = hn::LoadU(d, f + 32);
        std::uint8_t* t = to + 3 * x;
        hn::Stream(hn::Or(hn::TableLookupBytesOr0(a, t00), hn::TableLookupBytesOr0(b, t01)), d, t);
        hn::Stream(hn::Or(hn::Or(hn::TableLookupBytesOr0(a, t10), hn::TableLookupBytesOr0(b, t11)),
                          hn::TableLookupBytesOr0(c, t12)),
                   d, t + 16);
        hn::Stream(hn::Or(hn::TableLookupBytesOr0(b, t21), hn::TableLookupBytesOr0(c, t22)), d, t + 32);
    }
    hwy::FlushStream();
    return x;
}
#endif

void SwapPixels(const std::uint8_t* from, std::uint8_t* to, int from_x, int to_x) {
    for (int x = from_x; x < to_x; ++x) {
        const std::uint8_t first = from[3 * x];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 2] = first;
    }
}

// Rows shorter than this are left in the cache (a small block's rows are read again soon).
constexpr int kStreamedPixels = 256;

void SwapRedBlueRowKernel(const std::uint8_t* from, std::uint8_t* to, int pixels) {
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    if (pixels >= kStreamedPixels) {
        // Up to 15 pixels until the destination is 16-byte aligned at a pixel's start.
        while (x < pixels && reinterpret_cast<std::uintptr_t>(to + 3 * x) % 16 != 0) ++x;
        SwapPixels(from, to, 0, x);
        x += SwapAlignedRuns(from + 3 * x, to + 3 * x, pixels - x);
    } else {
        // Four pixels per 16-byte load, swapped with one byte shuffle; the store's last four bytes
        // are the next pixels' unswapped, which the next store overwrites.
        const hn::Full128<std::uint8_t> d;
        const auto swap = hn::Load(d, kSwapTables.index[0][0]);
        for (; 3 * x + 16 <= 3 * pixels; x += 4)
            hn::StoreU(hn::TableLookupBytes(hn::LoadU(d, from + 3 * x), swap), d, to + 3 * x);
    }
#endif
    SwapPixels(from, to, x, pixels);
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

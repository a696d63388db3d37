// Film stock: the luma goes through a power curve set by the film speed and is then stretched by the
// luma range of the whole picture; the chroma passes through unchanged.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filters/film_stock.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/catalogue.h"
#include "engine/color_tables.h"
#include "engine/filters/film_stock_pixels.h"
#include "engine/filters/filter_support.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

// The vector path works the conversions out instead of reading the tables. With S_Y, S_Cb and S_Cr
// the sums of the table entries for (R, G, B):
//   Y = S_Y >> 16 = (19595 R + 38470 G + 7471 B + 32768) >> 16,
//   cb = Cb - 128 = (S_Cb - 128 * 65536) >> 16 = (-11059 R - 21709 G + 32768 B + 32767) >> 16, and
//   cr = Cr - 128 = (32768 R - 27439 G - 5329 B + 32767) >> 16 (S_Cb and S_Cr lie in
//   65535..16777215, so the byte that holds them loses nothing); the back conversion adds to the new
//   luma CrR = (91881 cr + 32768) >> 16, (CbG + CrG) >> 16 = (-22554 cb - 46802 cr + 32768) >> 16
//   and CbB = (116130 cb + 32768) >> 16, and those sums lie in -227..480, inside the clamping table.
// In 16-bit lanes:
//   CbB = (116130 cb + 32768) >> 16 = cb + ((2 * 25297 cb + 32768) >> 16) = cb + mulhrs(cb, 25297);
//   CrR = cr + ((26345 cr + 32768) >> 16) = cr + mulhrs(cr, 13172) for cr = -128..127: the sum
//     26344 cr + 32768 lies |cr| from 26345 cr + 32768, and for none of these 256 values does that
//     cross a multiple of 65536 (the tests check each);
//   (-22554 cb - 46802 cr + 32768) >> 16 = ((-22554 cb + 18734 cr + 32768) >> 16) - cr.
// The tests compare every entry of every table the conversions read with these formulas.
//
// Each vector of 32-bit lanes holds one pixel per lane while the sums are formed, four pixels to a
// 128-bit block: the byte shuffles, the pairwise products and the packs all act block by block, so
// one source serves every width. The Highway operations used for them are the x86 instructions of
// the same steps (pairwise products: madd; packs: packs/packus per block), which is what the lane
// order below relies on; the other targets take the plain loop instead. The new lumas are gathered:
// byte permutes of the table packed to bytes measured no faster on a processor with VBMI.
HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if !(HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2)

// The plain loop is this target's reading: no pixel done here.
int FilmStockPixelsKernel(const std::uint8_t*, std::uint8_t*, int, const std::int32_t*) {
    return 0;
}

#else

// Two vectors of words to bytes with unsigned saturation, each 128-bit block packed in place (as
// ReorderDemote2To packs words). Highway 1.0.3 demotes words to bytes from one vector only, which
// would need a permute across blocks and a second one to join the halves again.
HWY_INLINE hn::Vec128<std::uint8_t> PackBytes(hn::Vec128<std::int16_t> a, hn::Vec128<std::int16_t> b) {
    return hn::Vec128<std::uint8_t>{_mm_packus_epi16(a.raw, b.raw)};
}
HWY_INLINE hn::Vec256<std::uint8_t> PackBytes(hn::Vec256<std::int16_t> a, hn::Vec256<std::int16_t> b) {
    return hn::Vec256<std::uint8_t>{_mm256_packus_epi16(a.raw, b.raw)};
}
#if HWY_TARGET <= HWY_AVX3
HWY_INLINE hn::Vec512<std::uint8_t> PackBytes(hn::Vec512<std::int16_t> a, hn::Vec512<std::int16_t> b) {
    return hn::Vec512<std::uint8_t>{_mm512_packus_epi16(a.raw, b.raw)};
}
#endif

// Two 16-bit factors for the pairwise products: lo multiplies the low half of each 32-bit lane.
template <class D32> HWY_INLINE auto FactorPair(D32 d32, int lo, int hi) {
    const hn::Repartition<std::int16_t, D32> d16;
    return hn::BitCast(d16, hn::Set(d32, int((std::uint32_t(std::uint16_t(hi)) << 16) | std::uint16_t(lo))));
}

// a.b summed over each pair of 16-bit lanes, plus add.
template <class D32>
HWY_INLINE hn::Vec<D32> PairProducts(D32 d32, hn::Vec<hn::Repartition<std::int16_t, D32>> a,
                                     hn::Vec<hn::Repartition<std::int16_t, D32>> b, hn::Vec<D32> add) {
    hn::Vec<D32> unused = hn::Zero(d32);
    return hn::ReorderWidenMulAccumulate(d32, a, b, add, unused);
}

// Where the words of a vector go, by 32-bit lane: pixels 4k..4k+3 of a vector's pixels, 12 bytes,
// are words 3k..3k+2 of the bytes loaded, spread to block k (its fourth word unused); Pack is the
// inverse, closing the gaps before the store.
template <class DU> HWY_INLINE auto SpreadIndices(DU du, std::uint32_t firstWord) {
    alignas(64) std::uint32_t index[hn::MaxLanes(du)];
    for (std::size_t i = 0; i < hn::MaxLanes(du); ++i)
        index[i] = std::uint32_t(3 * (i / 4) + std::min<std::size_t>(i % 4, 2)) + firstWord;
    return hn::SetTableIndices(du, index);
}
template <class DU> HWY_INLINE auto PackIndices(DU du) {
    alignas(64) std::uint32_t index[hn::MaxLanes(du)];
    for (std::size_t i = 0; i < hn::MaxLanes(du); ++i)
        index[i] = i < 3 * hn::MaxLanes(du) / 4 ? std::uint32_t(4 * (i / 3) + i % 3) : 0;
    return hn::SetTableIndices(du, index);
}

// The luma, and the sums for cb and cr (each in the high 16 bits, as a signed value), of the pixels
// spread over v's blocks. Every factor of the luma and chroma sums is split over two of the pairs
// (R, G), (G, B) and (B, R) so that each half fits a signed 16-bit factor; the sums are exact.
template <class D32> struct TYCbCrLanes { hn::Vec<D32> y, cb, cr; };
template <class D32>
HWY_INLINE TYCbCrLanes<D32> YCbCrOf(D32 d32, hn::Vec<hn::Repartition<std::uint8_t, D32>> v) {
    const hn::Repartition<std::uint8_t, D32> d8;
    const hn::Repartition<std::int16_t, D32> d16;
    // Per block: two channels of a pixel in each 32-bit lane, zero-extended to words (0x80: zero).
    alignas(16) static constexpr std::uint8_t kRG[16] = {2, 0x80, 1, 0x80, 5,  0x80, 4,  0x80,
                                                         8, 0x80, 7, 0x80, 11, 0x80, 10, 0x80};
    alignas(16) static constexpr std::uint8_t kGB[16] = {1, 0x80, 0, 0x80, 4,  0x80, 3, 0x80,
                                                         7, 0x80, 6, 0x80, 10, 0x80, 9, 0x80};
    alignas(16) static constexpr std::uint8_t kBR[16] = {0, 0x80, 2, 0x80, 3, 0x80, 5,  0x80,
                                                         6, 0x80, 8, 0x80, 9, 0x80, 11, 0x80};
    const auto rg = hn::BitCast(d16, hn::TableLookupBytesOr0(v, hn::LoadDup128(d8, kRG)));
    const auto gb = hn::BitCast(d16, hn::TableLookupBytesOr0(v, hn::LoadDup128(d8, kGB)));
    const auto br = hn::BitCast(d16, hn::TableLookupBytesOr0(v, hn::LoadDup128(d8, kBR)));
    const auto sy = PairProducts(d32, rg, FactorPair(d32, 19595, 19235),
                                 PairProducts(d32, gb, FactorPair(d32, 19235, 7471), hn::Set(d32, 32768)));
    const auto scb = PairProducts(d32, gb, FactorPair(d32, -21709, 16384),
                                  PairProducts(d32, br, FactorPair(d32, 16384, -11059), hn::Set(d32, 32767)));
    const auto scr = PairProducts(d32, rg, FactorPair(d32, 16384, -27439),
                                  PairProducts(d32, br, FactorPair(d32, -5329, 16384), hn::Set(d32, 32767)));
    return {hn::ShiftRight<16>(sy), scb, scr};
}

// Steps of 2 Lanes(d32) pixels while they fit, then (while whole blocks remain) the same with half
// the width; returns the pixel reached. Reads nothing past the pixels it finishes and writes nothing
// past the row's end.
template <class D32>
HWY_INLINE int FilmStockSteps(D32 d32, const std::uint8_t* src, std::uint8_t* dst, int x, int width,
                              const std::int32_t* newLuma) {
    const hn::Repartition<std::uint8_t, D32> d8;
    const hn::Repartition<std::int16_t, D32> d16;
    const hn::Repartition<std::uint32_t, D32> du32;
    const hn::Repartition<std::uint64_t, D32> du64;
    constexpr std::size_t kPixels = hn::MaxLanes(d32); // per vector, a step is two
    // Both halves of a step read exactly its pixels: the second vector starts kPixels / 4 words
    // before its first pixel so that it ends with the step.
    const auto spreadFirst = SpreadIndices(du32, 0), spreadSecond = SpreadIndices(du32, kPixels / 4);
    const auto pack = PackIndices(du32);
    const auto storeLanes = hn::FirstN(du32, 3 * kPixels / 4);
    alignas(16) static constexpr std::uint8_t kToTriplets[16] = {0, 8, 4,  1, 9,    5,    2,    10,
                                                                 6, 3, 11, 7, 0x80, 0x80, 0x80, 0x80};
    const auto toTriplets = hn::LoadDup128(d8, kToTriplets);

    for (; x + 2 * int(kPixels) <= width; x += 2 * int(kPixels)) {
        const std::uint8_t* s = src + 3 * std::size_t(x);
        const auto spread = [&](const std::uint8_t* at, const auto& indices) {
            return hn::BitCast(d8, hn::TableLookupLanes(hn::BitCast(du32, hn::LoadU(d8, at)), indices));
        };
        const TYCbCrLanes<D32> a = YCbCrOf(d32, spread(s, spreadFirst));
        const TYCbCrLanes<D32> b = YCbCrOf(d32, spread(s + 2 * kPixels, spreadSecond));
        // Per block: four pixels of a, then the same four of b.
        const auto luma =
            hn::ReorderDemote2To(d16, hn::GatherIndex(d32, newLuma, a.y), hn::GatherIndex(d32, newLuma, b.y));
        const auto cb = hn::ReorderDemote2To(d16, hn::ShiftRight<16>(a.cb), hn::ShiftRight<16>(b.cb));
        const auto cr = hn::ReorderDemote2To(d16, hn::ShiftRight<16>(a.cr), hn::ShiftRight<16>(b.cr));

        const auto dB = hn::Add(cb, hn::MulFixedPoint15(cb, hn::Set(d16, 25297)));
        const auto dR = hn::Add(cr, hn::MulFixedPoint15(cr, hn::Set(d16, 13172)));
        const auto gFactors = FactorPair(d32, -22554, 18734);
        const auto half = hn::Set(d32, 32768);
        const auto gLo =
            hn::ShiftRight<16>(PairProducts(d32, hn::InterleaveLower(d16, cb, cr), gFactors, half));
        const auto gHi =
            hn::ShiftRight<16>(PairProducts(d32, hn::InterleaveUpper(d16, cb, cr), gFactors, half));
        const auto dG = hn::Sub(hn::ReorderDemote2To(d16, gLo, gHi), cr);

        // The sums lie in -227..480; the unsigned saturation of the packs is the clamping table.
        const auto red = hn::Add(luma, dR);
        const auto bg = hn::BitCast(du32, PackBytes(hn::Add(luma, dB), hn::Add(luma, dG)));
        const auto rr = hn::BitCast(du32, PackBytes(red, red));
        // Per block: bg = B(a) B(b) G(a) G(b), rr = R(a) R(b) R(a) R(b), four bytes each.
        const auto p1 = hn::BitCast(du64, hn::InterleaveLower(du32, bg, rr));
        const auto p2 = hn::BitCast(du64, hn::InterleaveUpper(du32, bg, rr));
        const auto triplets = [&](hn::Vec<decltype(du64)> v) {
            return hn::TableLookupLanes(
                hn::BitCast(du32, hn::TableLookupBytesOr0(hn::BitCast(d8, v), toTriplets)), pack);
        };
        auto* d = reinterpret_cast<std::uint32_t*>(dst + 3 * std::size_t(x));
        const auto first = triplets(hn::InterleaveLower(du64, p1, p2));
        const auto second = triplets(hn::InterleaveUpper(du64, p1, p2));
        // Whole stores where the row goes on past the last one's unused lanes (the second overwrites
        // those of the first); masked ones at its end.
        if (x + 2 * int(kPixels) + int(kPixels + 2) / 3 <= width) {
            hn::StoreU(first, du32, d);
            hn::StoreU(second, du32, d + 3 * kPixels / 4);
        } else {
            hn::BlendedStore(first, storeLanes, du32, d);
            hn::BlendedStore(second, storeLanes, du32, d + 3 * kPixels / 4);
        }
    }
    if constexpr (kPixels > 4) return FilmStockSteps(hn::Half<D32>(), src, dst, x, width, newLuma);
    return x;
}

// How many pixels of the row the vector steps did; the plain loop does the rest.
int FilmStockPixelsKernel(const std::uint8_t* src, std::uint8_t* dst, int width,
                          const std::int32_t* newLuma) {
    return FilmStockSteps(hn::ScalableTag<std::int32_t>(), src, dst, 0, width, newLuma);
}

#endif

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro {

namespace {

// The plain path reads the colour tables as the conversions do.
inline TRGB24 FilmStockPixel(TRGB24 p, const std::int32_t* newLuma) {
    TYCrCb t;
    RGBToYCbCr(t, PackPixel(p));
    t.Y = std::uint8_t(newLuma[t.Y]);
    TRGB24 q;
    YCbCrToRGB(q, t);
    return q;
}

// Entry i of the power curve, 255 (i / 255)^f held in single precision, taken in extended precision.
// For i >= 1 and an exponent f of 0.3..3 (`quick`) it is first taken in double: the rounding
// of i / 255 to double moves the power by at most f 2^-53 relative to it, the power and the product
// by 255 err by less than an ulp each, so the double curve lies within 2^-49 of the extended one and
// both round to the same float, unless the double curve lies within 2^-48 of a midpoint between two
// floats. Only there the extended power is needed.
float CurveEntry(int i, float f, bool quick) {
    if (quick) {
        const double curve = 255 * std::pow(double(i) / 255, double(f));
        const float c = float(curve);
        const double margin = std::ldexp(curve, -48);
        const double below = (double(c) + double(std::nextafter(c, 0.0f))) / 2;
        const double above =
            (double(c) + double(std::nextafter(c, std::numeric_limits<float>::infinity()))) / 2;
        if (curve - below > margin && above - curve > margin) return c;
    }
    return float(255 * std::pow(static_cast<long double>(i) / 255, static_cast<long double>(f)));
}

} // namespace

HWY_EXPORT(FilmStockPixelsKernel);

void FilmStockRow(const TRGB24* src, TRGB24* dst, int width, const TFilmStockLuma& newLuma) {
    int x =
        ROVIDIRO_DISPATCH(FilmStockPixelsKernel)(reinterpret_cast<const std::uint8_t*>(src),
                                                 reinterpret_cast<std::uint8_t*>(dst), width, newLuma.Entry);
    for (; x < width; ++x) dst[x] = FilmStockPixel(src[x], newLuma.Entry);
}

void GfxFilmStock(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int iso) {
    // Computed from a long double so that no ISO value can overflow the subtraction.
    const float e = float((static_cast<long double>(iso) - 32) / 1568);
    const float f = float((3 * static_cast<long double>(e) + 0.3L) - 0.3L * static_cast<long double>(e));

    if (view.Statistics) {
        view.Statistics->LumaRange(view.SRow, src, scratch.n1, scratch.n2);
    } else if (!scratch.LumaRangeGathered) {
        GatherLumaRange(view.SRow, src.Width(), src.Height(), scratch.n1, scratch.n2);
        scratch.LumaRangeGathered = true;
    }

    const int lo = scratch.n1;
    const float r = float(scratch.n2 - lo + 1);
    const float s = float(255.0L / r);

    // The new luma depends on the old one alone, so the curve and the stretch fold into one table.
    const bool quick = f >= 0.3f && f <= 3.0f;
    TFilmStockLuma newLuma;
    for (int i = 0; i < 256; ++i) {
        // 0 stays 0 even for an exponent of 0 or below (outside the control's range).
        const float curve = i == 0 ? 0.0f : CurveEntry(i, f, quick);
        const long double v = std::trunc((static_cast<long double>(curve) - lo) * s + 0.5L);
        newLuma.Entry[i] = !(v > 0) ? 0 : (v > 255 ? 255 : int(v));
    }

    const int width = view.eX - view.sX + 1;
    for (int y = view.sY; y <= view.eY; ++y) {
        PrefetchRow(view, y + 1);
        FilmStockRow(view.SRow[std::size_t(y)] + view.sX, view.DRow[std::size_t(y - view.sY)], width,
                     newLuma);
    }
}

} // namespace rovidiro
#endif

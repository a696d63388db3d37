// Color halftone's search for the neighbouring dots of a stretch of pixels that must be placed, and
// the merge of their coverages, for every level. The passes of a stretch run thousands of times a
// block, each for a few dozen pixels, so they are compiled into the caller's own code for each
// Highway target rather than dispatched one by one: include this header after <hwy/highway.h> in a
// source that foreach_target.h compiles once a target, and call the functions from its
// rovidiro::HWY_NAMESPACE.

// What every target shares, once.
#ifndef ROVIDIRO_HALFTONE_NEIGHBOURS_H
#define ROVIDIRO_HALFTONE_NEIGHBOURS_H

#include "engine/filters/exact_narrowing.h"

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rovidiro {

// What the search reads and the merge writes, for a stretch of up to kSize pixels of one row. Every
// array starts a multiple of 64 bytes in, so that an object on a line of the cache puts no vector of
// the passes across two.
struct HalftoneNeighbours {
    static constexpr int kSize = 64;

    float centreX[kSize], centreY[kSize];   // the own centre on the screen
    std::uint32_t candidate[4][kSize];      // 1 where neighbour k + 1 cannot be left out
    std::uint32_t examined[kSize];          // 1 where r1 >= half: the neighbours count
    float cover[kSize];                     // the coverage, the smallest of all the dots that count
    std::uint32_t ok[kSize];                // 0 or 1; as bool, they would keep the loops scalar
    struct {                                // the listed neighbours
        std::int32_t pixel[4 * kSize];      // whose
        float tx[4 * kSize], ty[4 * kSize]; // where on the screen
        std::int32_t col[4 * kSize], row[4 * kSize];
        float dot[4 * kSize];
        double dist[4 * kSize]; // the squared distance from the pixel, then the distance
        float cover[4 * kSize];
        std::uint32_t ok[4 * kSize];
    } near;
    std::uint64_t listed[4]; // bit i: neighbour k of pixel i is listed (AVX-512)
};

// The plain reading, which Highway's scalar target runs (one lane would gather one bit at a time).
namespace halftone_plain {

// Four bits at a time where the sign bits can be gathered: SSE2 is part of every x86-64 processor,
// and the shifts and ors of a plain loop cost more than the list they serve.
inline std::uint64_t Bits(const std::uint32_t* v, int n) {
    std::uint64_t bits = 0;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        bits |= std::uint64_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(w, 31)))) << i;
    }
#endif
    for (; i < n; ++i) bits |= std::uint64_t(v[i]) << i;
    return bits;
}

// Through a mask of bits rather than a branch, which would guess wrong too often.
inline int List(HalftoneNeighbours& h, float g, int n) {
    const float offX[4] = {-g, 0, g, 0}, offY[4] = {0, -g, 0, g};
    const std::uint64_t seen = Bits(h.examined, n);
    int m = 0;
    for (int k = 0; k < 4; ++k)
        for (std::uint64_t bits = Bits(h.candidate[k], n) & seen; bits != 0; bits &= bits - 1, ++m) {
            const int i = std::countr_zero(bits);
            h.near.pixel[m] = i;
            h.near.tx[m] = h.centreX[i] + offX[k];
            h.near.ty[m] = h.centreY[i] + offY[k];
        }
    return m;
}

inline void Merge(HalftoneNeighbours& h, int m) {
    for (int j = 0; j < m; ++j) {
        const int i = h.near.pixel[j];
        h.cover[i] = geometric::Pick(h.near.cover[j] < h.cover[i], h.near.cover[j], h.cover[i]);
        h.ok[i] &= h.near.ok[j];
    }
}

} // namespace halftone_plain
} // namespace rovidiro

#endif // ROVIDIRO_HALFTONE_NEIGHBOURS_H

// Once a target, as foreach_target.h flips HWY_TARGET_TOGGLE.
#if defined(ROVIDIRO_HALFTONE_NEIGHBOURS_TARGET) == defined(HWY_TARGET_TOGGLE)
#ifdef ROVIDIRO_HALFTONE_NEIGHBOURS_TARGET
#undef ROVIDIRO_HALFTONE_NEIGHBOURS_TARGET
#else
#define ROVIDIRO_HALFTONE_NEIGHBOURS_TARGET
#endif

#include <hwy/highway.h>

#include <cstring>

// HalftoneBits(v, n): bit i is v[i] (0 or 1), for i < n <= 64; v holds HalftoneNeighbours::kSize
// values.
// ListHalftoneNeighbours(h, g, n): lists the neighbours of pixels 0..n-1 that are candidates where
// they are examined: neighbour by neighbour (at tx − g, ty − g, tx + g, ty + g), pixels in order,
// with their positions on the screen (centre + offset, in float arithmetic). Returns how many.
// MergeHalftoneNeighbours(h, n, m): takes the m listed neighbours' coverages and checks into cover
// and ok: the smallest coverage (the listed one where it is less), and ok only where the neighbour's
// is too.
HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {

#if HWY_TARGET == HWY_SCALAR

HWY_INLINE std::uint64_t HalftoneBits(const std::uint32_t* v, int n) {
    return halftone_plain::Bits(v, n);
}
HWY_INLINE int ListHalftoneNeighbours(HalftoneNeighbours& h, float g, int n) {
    return halftone_plain::List(h, g, n);
}
HWY_INLINE void MergeHalftoneNeighbours(HalftoneNeighbours& h, int, int m) {
    halftone_plain::Merge(h, m);
}

#else

namespace halftone_detail {
namespace hn = hwy::HWY_NAMESPACE;
using DU = hn::ScalableTag<std::uint32_t>;
using DF = hn::Rebind<float, DU>;
using DI = hn::Rebind<std::int32_t, DU>;
} // namespace halftone_detail

// Whole vectors fill a stretch: the loads from c < n never pass the end of the arrays.
static_assert(HalftoneNeighbours::kSize % HWY_LANES(std::uint32_t) == 0);

HWY_INLINE std::uint64_t HalftoneBits(const std::uint32_t* v, int n) {
    namespace hn = hwy::HWY_NAMESPACE;
    const halftone_detail::DU d;
    const int lanes = int(hn::Lanes(d));
    std::uint64_t bits = 0;
    for (int c = 0; c < n; c += lanes) {
        const auto set = hn::And(hn::Ne(hn::LoadU(d, v + c), hn::Zero(d)), hn::FirstN(d, std::size_t(n - c)));
        std::uint8_t bytes[8] = {};
        hn::StoreMaskBits(d, set, bytes);
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        bits |= word << c;
    }
    return bits;
}

#if HWY_TARGET <= HWY_AVX3
static_assert(std::endian::native == std::endian::little, "the bits of pixels c.. from byte c / 8 on");

namespace halftone_detail {
// Pixels c.. whose neighbour k is listed.
HWY_INLINE hn::Mask<DU> Listed(const HalftoneNeighbours& h, int k, int c) {
    return hn::LoadMaskBits(DU(), reinterpret_cast<const std::uint8_t*>(&h.listed[k]) + c / 8);
}

// Highway has no expanding load: AVX-512's puts the entries of the list back under their pixels.
HWY_INLINE hn::Vec<DF> ExpandLoad(hn::Mask<DF> mask, const float* p) {
    return hn::Vec<DF>{_mm512_maskz_expandloadu_ps(mask.raw, p)};
}
HWY_INLINE hn::Vec<DU> ExpandLoad(hn::Mask<DU> mask, const std::uint32_t* p) {
    return hn::Vec<DU>{_mm512_maskz_expandloadu_epi32(mask.raw, p)};
}
} // namespace halftone_detail

// Sixteen pixels at a time with compressing stores: the same list in the same order as the plain
// reading, and the same float sums; lanes that are not listed are left out, whatever they hold.
HWY_INLINE int ListHalftoneNeighbours(HalftoneNeighbours& h, float g, int n) {
    using namespace halftone_detail;
    const DU du;
    const DF df;
    const DI di;
    const int lanes = int(hn::Lanes(du));
    const float offX[4] = {-g, 0, g, 0}, offY[4] = {0, -g, 0, g};
    const std::uint64_t seen = HalftoneBits(h.examined, n);
    const auto lane = hn::Iota(di, 0); // built once: Highway builds it lane by lane
    int m = 0;
    for (int k = 0; k < 4; ++k) {
        h.listed[k] = HalftoneBits(h.candidate[k], n) & seen;
        const auto ox = hn::Set(df, offX[k]), oy = hn::Set(df, offY[k]);
        for (int c = 0; c < n; c += lanes) {
            const auto listed = Listed(h, k, c);
            const auto tx = hn::Add(hn::LoadU(df, h.centreX + c), ox);
            const auto ty = hn::Add(hn::LoadU(df, h.centreY + c), oy);
            hn::CompressBlendedStore(hn::Add(lane, hn::Set(di, c)), hn::RebindMask(di, listed), di,
                                     h.near.pixel + m);
            hn::CompressBlendedStore(tx, hn::RebindMask(df, listed), df, h.near.tx + m);
            m += int(hn::CompressBlendedStore(ty, hn::RebindMask(df, listed), df, h.near.ty + m));
        }
    }
    return m;
}

// A pixel appears at most once a neighbour and the list is in order, so the expanding loads put each
// entry under its pixel.
HWY_INLINE void MergeHalftoneNeighbours(HalftoneNeighbours& h, int n, int) {
    using namespace halftone_detail;
    const DU du;
    const DF df;
    const int lanes = int(hn::Lanes(du));
    int m = 0;
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < n; c += lanes) {
            const auto listed = Listed(h, k, c);
            const auto listedF = hn::RebindMask(df, listed);
            const auto theirs = ExpandLoad(listedF, h.near.cover + m);
            // Masked loads, as a full load would wait for the masked stores of the neighbour before.
            const auto mine = hn::MaskedLoad(listedF, df, h.cover + c);
            hn::BlendedStore(hn::IfThenElse(hn::Lt(theirs, mine), theirs, mine), listedF, df, h.cover + c);
            const auto ok = hn::And(ExpandLoad(listed, h.near.ok + m), hn::MaskedLoad(listed, du, h.ok + c));
            hn::BlendedStore(ok, listed, du, h.ok + c);
            m += int(hn::CountTrue(du, listed));
        }
}

#else
// Without an expanding load (Highway has none) the merge goes entry by entry, and then so does the
// list: Highway's compressing store of eight lanes (a table lookup, a permute and a masked store) costs
// more than listing the few set bits one by one.
HWY_INLINE int ListHalftoneNeighbours(HalftoneNeighbours& h, float g, int n) {
    return halftone_plain::List(h, g, n);
}
HWY_INLINE void MergeHalftoneNeighbours(HalftoneNeighbours& h, int, int m) {
    halftone_plain::Merge(h, m);
}
#endif

#endif

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif // ROVIDIRO_HALFTONE_NEIGHBOURS_TARGET

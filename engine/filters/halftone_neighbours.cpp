#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filters/halftone_neighbours.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/filters/exact_narrowing.h"
#include "engine/filters/halftone_neighbours.h"
#include "engine/filters/vector_dispatch.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The plain reading, which Highway's scalar target runs (one lane would gather one bit at a time).
#ifndef ROVIDIRO_HALFTONE_NEIGHBOURS_PLAIN
#define ROVIDIRO_HALFTONE_NEIGHBOURS_PLAIN
namespace rovidiro::halftone_plain {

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

} // namespace rovidiro::halftone_plain
#endif

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR

int HalftoneListKernel(HalftoneNeighbours& h, float g, int n) {
    return halftone_plain::List(h, g, n);
}
void HalftoneMergeKernel(HalftoneNeighbours& h, int, int m) {
    halftone_plain::Merge(h, m);
}
std::uint64_t HalftoneBitsKernel(const std::uint32_t* v, int n) {
    return halftone_plain::Bits(v, n);
}

#else

using DU = hn::ScalableTag<std::uint32_t>;
using DF = hn::Rebind<float, DU>;
using DI = hn::Rebind<std::int32_t, DU>;

// Whole vectors fill a stretch: the loads from c < n never pass the end of the arrays.
static_assert(HalftoneNeighbours::kSize % HWY_LANES(std::uint32_t) == 0);

HWY_INLINE std::uint64_t Bits(const std::uint32_t* v, int n) {
    const DU d;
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

std::uint64_t HalftoneBitsKernel(const std::uint32_t* v, int n) {
    return Bits(v, n);
}

#if HWY_TARGET <= HWY_AVX3
static_assert(std::endian::native == std::endian::little, "the bits of pixels c.. from byte c / 8 on");

// Pixels c.. whose neighbour k is listed.
HWY_INLINE hn::Mask<DU> Listed(const HalftoneNeighbours& h, int k, int c) {
    return hn::LoadMaskBits(DU(), reinterpret_cast<const std::uint8_t*>(&h.listed[k]) + c / 8);
}

// Sixteen pixels at a time with compressing stores: the same list in the same order as the plain
// reading, and the same float sums; lanes that are not listed are left out, whatever they hold.
int HalftoneListKernel(HalftoneNeighbours& h, float g, int n) {
    const DU du;
    const DF df;
    const DI di;
    const int lanes = int(hn::Lanes(du));
    const float offX[4] = {-g, 0, g, 0}, offY[4] = {0, -g, 0, g};
    const std::uint64_t seen = Bits(h.examined, n);
    const auto lane = hn::Iota(di, 0); // built once: Highway builds it lane by lane
    int m = 0;
    for (int k = 0; k < 4; ++k) {
        h.listed[k] = Bits(h.candidate[k], n) & seen;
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

// Highway has no expanding load: AVX-512's puts the entries of the list back under their pixels.
HWY_INLINE hn::Vec<DF> ExpandLoad(hn::Mask<DF> mask, const float* p) {
    return hn::Vec<DF>{_mm512_maskz_expandloadu_ps(mask.raw, p)};
}
HWY_INLINE hn::Vec<DU> ExpandLoad(hn::Mask<DU> mask, const std::uint32_t* p) {
    return hn::Vec<DU>{_mm512_maskz_expandloadu_epi32(mask.raw, p)};
}

// A pixel appears at most once a neighbour and the list is in order, so the expanding loads put each
// entry under its pixel.
void HalftoneMergeKernel(HalftoneNeighbours& h, int n, int) {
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
int HalftoneListKernel(HalftoneNeighbours& h, float g, int n) {
    return halftone_plain::List(h, g, n);
}
void HalftoneMergeKernel(HalftoneNeighbours& h, int, int m) {
    halftone_plain::Merge(h, m);
}
#endif

#endif

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro {

HWY_EXPORT(HalftoneListKernel);
HWY_EXPORT(HalftoneMergeKernel);
HWY_EXPORT(HalftoneBitsKernel);

int ListHalftoneNeighbours(HalftoneNeighbours& h, float g, int n) {
    return ROVIDIRO_DISPATCH(HalftoneListKernel)(h, g, n);
}

void MergeHalftoneNeighbours(HalftoneNeighbours& h, int n, int m) {
    ROVIDIRO_DISPATCH(HalftoneMergeKernel)(h, n, m);
}

std::uint64_t HalftoneBits(const std::uint32_t* v, int n) {
    return ROVIDIRO_DISPATCH(HalftoneBitsKernel)(v, n);
}

} // namespace rovidiro
#endif

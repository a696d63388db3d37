// The median by counting, one Highway source for every vector width: a group of neighbouring pixels
// is ranked in every channel at once. The result V of a lane is the largest c with at most t samples
// below c (at most t samples lie below V, and V itself brings the count of samples at or below it
// past t), so that predicate holds for every c <= V and for no c > V. Fixing the bits from the top,
// a bit is kept exactly when the predicate holds with it set, which gives V after eight rounds; each
// round counts, per lane, the samples below the candidate.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filters/median_counting.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/filters/median_internal.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Compiled once, although foreach_target includes this file again for every target.
#ifndef ROVIDIRO_MEDIAN_COUNTING_ONCE
#define ROVIDIRO_MEDIAN_COUNTING_ONCE
namespace rovidiro::median_detail {
namespace {

// The block's window area, edge-mapped once, one plane per channel (B, G, R), each byte XORed with
// 0x80 so that a signed compare orders the samples as unsigned. Plane column 0 is picture column
// sX - r and plane row 0 picture row sY - r; the columns reach past eX + r to whole groups of `lanes`
// output pixels.
struct TMedianPlanes {
    int width = 0, rows = 0;
    // Apart, not in one buffer: the count loop then steps one index over three unrelated pointers
    // (seen as one base and two distances, they led GCC to derive addresses inside the loop).
    std::vector<std::int8_t> planes[3];
    const std::int8_t* Plane(int c) const { return planes[c].data(); }
};

TMedianPlanes GatherPlanes(const TGfxBlockView& view, const Bitmap24& src, int r, int lanes) {
    TMedianPlanes planes;
    const int lastX = src.Width() - 1, lastY = src.Height() - 1;
    planes.width = (view.Width() + lanes - 1) / lanes * lanes + 2 * r;
    planes.rows = view.Height() + 2 * r;
    const std::size_t planeSize = std::size_t(planes.width) * std::size_t(planes.rows);
    for (std::vector<std::int8_t>& plane : planes.planes) plane.resize(planeSize);
    std::vector<int> colMap(std::size_t(planes.width));
    for (int j = 0; j < planes.width; ++j) colMap[std::size_t(j)] = MirrorRepeat(view.sX - r + j, lastX);
    for (int i = 0; i < planes.rows; ++i) {
        const TRGB24* row = view.SRow[std::size_t(MirrorRepeat(view.sY - r + i, lastY))];
        const std::size_t at = std::size_t(i) * std::size_t(planes.width);
        std::int8_t* b = planes.planes[0].data() + at;
        std::int8_t* g = planes.planes[1].data() + at;
        std::int8_t* red = planes.planes[2].data() + at;
        for (int j = 0; j < planes.width; ++j) {
            const TRGB24 q = row[colMap[std::size_t(j)]];
            b[j] = std::int8_t(q.B ^ 0x80);
            g[j] = std::int8_t(q.G ^ 0x80);
            red[j] = std::int8_t(q.R ^ 0x80);
        }
    }
    return planes;
}

// One plane row as two neighbouring output rows see it: the upper one (A) counts its cells at offsets
// -hwA .. hwA from the centre, the lower one (B) at -hwB .. hwB; -1 where the row lies outside that
// output row's window. Each cell both count is loaded once for both.
struct TSharedRow {
    int hwA, hwB;
};

// The plane rows seen by output rows y (kernel row i) and y + 1 (kernel row i - 1), i = 0 .. 2r + 1,
// or by y alone; and runs of them with at most 255 cells for either output row, so that a byte
// counter cleared before a run cannot wrap within it.
struct TRowPairing {
    std::vector<TSharedRow> rows;
    std::vector<std::pair<int, int>> runs;
};

TRowPairing PairRows(const TMedianKernel& kernel, bool pair) {
    TRowPairing pairing;
    const int rowCount = int(kernel.hw.size());
    for (int i = 0; i < rowCount + (pair ? 1 : 0); ++i)
        pairing.rows.push_back({i < rowCount ? kernel.hw[std::size_t(i)] : -1,
                                pair && i >= 1 ? kernel.hw[std::size_t(i - 1)] : -1});
    int cells = 0;
    for (int i = 0; i < int(pairing.rows.size()); ++i) {
        const int n = 2 * std::max(pairing.rows[std::size_t(i)].hwA, pairing.rows[std::size_t(i)].hwB) + 1;
        if (pairing.runs.empty() || cells + n > 255) {
            pairing.runs.emplace_back(i, i);
            cells = 0;
        }
        pairing.runs.back().second = i + 1;
        cells += n;
    }
    return pairing;
}

} // namespace
} // namespace rovidiro::median_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace median_detail;

#if HWY_TARGET != HWY_SCALAR

using DByte = hn::ScalableTag<std::int8_t>;
using DCount = hn::Repartition<std::uint16_t, DByte>;
using VByte = hn::Vec<DByte>;
using VCount = hn::Vec<DCount>;

// Two output rows at once share the loads of the cells both see (the loads, not the compares, bound
// the count), but need twice the candidates and counters in registers: with 32 of them (AVX-512) the
// pair fits; with 16 (AVX2) pairing made Sharpen take 40% longer.
constexpr bool kPairRows = HWY_TARGET <= HWY_AVX3;

// Byte counters of the three channels of one output row, the candidates they count below, and
// their 16-bit counters (see Widen).
struct TLaneCounts {
    VByte cand[3], bytes[3];
    VCount lo[3], hi[3];
};

// One more in the lanes where the sample lies below the candidate: where compares give mask
// registers, a masked add; elsewhere the compare's all-ones lanes are taken away.
HWY_INLINE VByte CountBelow(VByte count, VByte sample, VByte cand) {
    const DByte d;
#if HWY_TARGET <= HWY_AVX3
    return hn::IfThenElse(hn::Lt(sample, cand), hn::Add(count, hn::Set(d, std::int8_t(1))), count);
#else
    return hn::Sub(count, hn::VecFromMask(d, hn::Lt(sample, cand)));
#endif
}

// The 16-bit counters take the byte counters as x86 unpacks them (the low and high halves of each
// 128-bit block), so that one saturating pack puts the kept bits back in byte order; other targets
// take even and odd lanes, which shifts put back.
constexpr bool kPackByBlocks = HWY_TARGET == HWY_AVX2;

// Adds the byte counters of a to the 16-bit counters lo and hi.
HWY_INLINE void Widen(VByte a, VCount& lo, VCount& hi) {
    const DCount dc;
    if constexpr (kPackByBlocks) {
        const VByte zero = hn::Zero(DByte());
        lo = hn::Add(lo, hn::ZipLower(dc, a, zero));
        hi = hn::Add(hi, hn::ZipUpper(dc, a, zero));
    } else {
        const VCount w = hn::BitCast(dc, a);
        lo = hn::Add(lo, hn::And(w, hn::Set(dc, std::uint16_t(0x00FF))));
        hi = hn::Add(hi, hn::ShiftRight<8>(w));
    }
}

// Narrows two vectors of 16-bit lanes that are all ones or zero to bytes in the order Widen took
// them apart. Highway 1.0.3 demotes two vectors to 8-bit lanes in no operation; the shifts that
// would stand in for it cost the default Sharpen 2-3% on x86.
HWY_INLINE VByte PackKept(VCount lo, VCount hi) {
#if HWY_TARGET == HWY_AVX2
    return VByte{_mm256_packs_epi16(lo.raw, hi.raw)};
#else
    return hn::BitCast(DByte(), hn::Or(hn::ShiftRight<8>(lo), hn::ShiftLeft<8>(hi)));
#endif
}

// The bit bv in the lanes whose count is at most t.
HWY_INLINE VByte KeptBit(VCount lo, VCount hi, VCount tv, VByte bv) {
    const DCount dc;
    const VCount zero = hn::Zero(dc);
    const VCount keptLo = hn::VecFromMask(dc, hn::Eq(hn::SaturatedSub(lo, tv), zero));
    const VCount keptHi = hn::VecFromMask(dc, hn::Eq(hn::SaturatedSub(hi, tv), zero));
    return hn::And(PackKept(keptLo, keptHi), bv);
}

// A sample is loaded on its own, once for every compare: left alone, GCC folds the load into each
// compare, and on a processor that loads 512 bits at half the rate of 256 (Zen 4) the default Median
// then took 30% longer where both rows compare it, and Sharpen 3% longer where one row does. Highway
// has no operation that pins a value in a register.
HWY_INLINE void KeepInRegister([[maybe_unused]] VByte& v) {
#if HWY_TARGET <= HWY_AVX3
    asm("" : "+v"(v.raw));
#endif
}

// Counts the samples at plane offsets from .. to (inclusive) below the candidates of a, and of b too
// when Both.
template <bool Both>
HWY_INLINE void CountSpan(const std::int8_t* const q[3], std::ptrdiff_t from, std::ptrdiff_t to,
                          TLaneCounts& a, TLaneCounts& b) {
    const DByte d;
    for (std::ptrdiff_t i = from; i <= to; ++i)
        for (int c = 0; c < 3; ++c) {
            VByte s = hn::LoadU(d, q[c] + i);
            KeepInRegister(s);
            a.bytes[c] = CountBelow(a.bytes[c], s, a.cand[c]);
            if constexpr (Both) b.bytes[c] = CountBelow(b.bytes[c], s, b.cand[c]);
        }
}

// Counts one plane row for the output rows that see it: the cells both see are loaded once. When
// Same, both rows' candidates agree in every lane, so the cells both see are compared once and
// counted in shared, which the caller adds to both.
template <bool Same>
HWY_INLINE void CountRow(const std::int8_t* const q[3], TSharedRow row, TLaneCounts& a, TLaneCounts& b,
                         TLaneCounts& shared) {
    const int m = std::min(row.hwA, row.hwB);
    if (m < 0) { // the row lies in one window only
        if (row.hwA >= 0) CountSpan<false>(q, -row.hwA, row.hwA, a, b);
        if (row.hwB >= 0) CountSpan<false>(q, -row.hwB, row.hwB, b, a);
        return;
    }
    if constexpr (Same)
        CountSpan<false>(q, -m, m, shared, b);
    else
        CountSpan<true>(q, -m, m, a, b);
    if (row.hwA > m) {
        CountSpan<false>(q, -row.hwA, -m - 1, a, b);
        CountSpan<false>(q, m + 1, row.hwA, a, b);
    }
    if (row.hwB > m) {
        CountSpan<false>(q, -row.hwB, -m - 1, b, a);
        CountSpan<false>(q, m + 1, row.hwB, b, a);
    }
}

// The plane rows first .. end - 1 of one run, for the output rows at centre.
struct TRowRun {
    const TMedianPlanes& planes;
    const TRowPairing& pairing;
    std::ptrdiff_t centre;
    int first, end;
};

// How a run is counted: for one output row, for two with candidates that agree, or for two.
enum TRunKind { kSingle, kSame, kPair };

// Counts a run of plane rows. The kind is fixed for the whole run, not tested row by row: the test
// inside the loop held one register more, and GCC kept a plane pointer in a vector register there.
template <TRunKind Kind>
HWY_INLINE void CountRun(const TRowRun& run, TLaneCounts& a, TLaneCounts& b, TLaneCounts& shared) {
    const std::ptrdiff_t pw = run.planes.width;
    for (int i = run.first; i < run.end; ++i) {
        const std::ptrdiff_t at = run.centre + std::ptrdiff_t(i) * pw;
        const std::int8_t* const q[3] = {run.planes.Plane(0) + at, run.planes.Plane(1) + at,
                                         run.planes.Plane(2) + at};
        const TSharedRow row = run.pairing.rows[std::size_t(i)];
        if constexpr (Kind == kSingle)
            CountSpan<false>(q, -row.hwA, row.hwA, a, b);
        else
            CountRow<Kind == kSame>(q, row, a, b, shared);
    }
}

// Whether the candidates of a and b agree in every lane of every channel.
HWY_INLINE bool CandidatesAgree(const TLaneCounts& a, const TLaneCounts& b) {
    const DByte d;
    auto agree = hn::Eq(a.cand[0], b.cand[0]);
    for (int c = 1; c < 3; ++c) agree = hn::And(agree, hn::Eq(a.cand[c], b.cand[c]));
    return hn::AllTrue(d, agree);
}

// Writes the first count lanes of the B, G and R results into the block row.
HWY_INLINE void StoreGroup(const VByte v[3], int count, TRGB24* out) {
    const hn::RebindToUnsigned<DByte> du;
    auto* bytes = reinterpret_cast<std::uint8_t*>(out);
    const auto b = hn::BitCast(du, v[0]), g = hn::BitCast(du, v[1]), r = hn::BitCast(du, v[2]);
    if (count == int(hn::Lanes(du))) {
        hn::StoreInterleaved3(b, g, r, du, bytes);
        return;
    }
    HWY_ALIGN std::uint8_t tail[3 * HWY_MAX_BYTES];
    hn::StoreInterleaved3(b, g, r, du, tail);
    std::copy_n(tail, 3 * count, bytes);
}

// Output row y, or rows y and y + 1 when Two (neighbouring rows share most of their cells), every
// group of lanes along them. Kept apart from its caller: inlined there, GCC spilled the candidates
// inside the count loop and AVX2 counting took 60% longer.
template <bool Two>
HWY_NOINLINE void RankRows(const TGfxBlockView& view, const TMedianPlanes& planes,
                           const TMedianKernel& kernel, const TRowPairing& pairing, int y) {
    const DByte d;
    const int lanes = int(hn::Lanes(d));
    const std::ptrdiff_t pw = planes.width;
    const VByte zero = hn::Zero(d), flip = hn::Set(d, std::int8_t(-128));
    const VCount zeroCount = hn::Zero(DCount()), tv = hn::Set(DCount(), std::uint16_t(kernel.t));
    const std::ptrdiff_t rowStart = std::ptrdiff_t(y - view.sY) * pw;
    for (int x0 = view.sX; x0 <= view.eX; x0 += lanes) {
        const std::ptrdiff_t centre = rowStart + x0 - view.sX + kernel.r;
        TLaneCounts a, b, shared;
        VByte va[3] = {zero, zero, zero}, vb[3] = {zero, zero, zero};
        for (int bit = 0x80; bit != 0; bit >>= 1) {
            const VByte bv = hn::Set(d, std::int8_t(bit));
            for (int c = 0; c < 3; ++c) {
                a.cand[c] = hn::Xor(hn::Or(va[c], bv), flip);
                a.lo[c] = a.hi[c] = zeroCount;
                if constexpr (Two) {
                    shared.cand[c] = a.cand[c];
                    b.cand[c] = hn::Xor(hn::Or(vb[c], bv), flip);
                    b.lo[c] = b.hi[c] = zeroCount;
                }
            }
            // Neighbouring rows mostly agree in their upper bits, so their candidates often agree.
            const bool same = Two && CandidatesAgree(a, b);
            for (const auto& [first, end] : pairing.runs) {
                for (int c = 0; c < 3; ++c) {
                    a.bytes[c] = zero;
                    if constexpr (Two) b.bytes[c] = shared.bytes[c] = zero;
                }
                const TRowRun run{planes, pairing, centre, first, end};
                if constexpr (!Two)
                    CountRun<kSingle>(run, a, b, shared);
                else if (same)
                    CountRun<kSame>(run, a, b, shared);
                else
                    CountRun<kPair>(run, a, b, shared);
                for (int c = 0; c < 3; ++c) {
                    Widen(a.bytes[c], a.lo[c], a.hi[c]);
                    if constexpr (Two) {
                        Widen(b.bytes[c], b.lo[c], b.hi[c]);
                        if (same) {
                            Widen(shared.bytes[c], a.lo[c], a.hi[c]);
                            Widen(shared.bytes[c], b.lo[c], b.hi[c]);
                        }
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                va[c] = hn::Or(va[c], KeptBit(a.lo[c], a.hi[c], tv, bv));
                if constexpr (Two) vb[c] = hn::Or(vb[c], KeptBit(b.lo[c], b.hi[c], tv, bv));
            }
        }
        const int count = std::min(lanes, view.eX - x0 + 1);
        StoreGroup(va, count, view.DRow[std::size_t(y - view.sY)] + (x0 - view.sX));
        if constexpr (Two) StoreGroup(vb, count, view.DRow[std::size_t(y + 1 - view.sY)] + (x0 - view.sX));
    }
}

#endif

int CountingLanesKernel() {
#if HWY_TARGET == HWY_SCALAR
    return 0;
#else
    return int(hn::Lanes(DByte()));
#endif
}

void MedianByCountingKernel(const TGfxBlockView& view, const Bitmap24& src, const TMedianKernel& kernel) {
#if HWY_TARGET == HWY_SCALAR
    // One lane gains nothing by counting (CountingPays never holds): the plain slide ranks.
    MedianBySliding(view, src, kernel);
#else
    const TMedianPlanes planes = GatherPlanes(view, src, kernel.r, CountingLanesKernel());
    const TRowPairing single = PairRows(kernel, false);
    if constexpr (kPairRows) {
        const TRowPairing pairs = PairRows(kernel, true);
        for (int y = view.sY; y <= view.eY; y += 2) {
            if (y < view.eY)
                RankRows<true>(view, planes, kernel, pairs, y);
            else
                RankRows<false>(view, planes, kernel, single, y);
        }
    } else {
        for (int y = view.sY; y <= view.eY; ++y) RankRows<false>(view, planes, kernel, single, y);
    }
#endif
}

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro::median_detail {

HWY_EXPORT(CountingLanesKernel);
HWY_EXPORT(MedianByCountingKernel);

int CountingLanes() {
    return ROVIDIRO_DISPATCH(CountingLanesKernel)();
}

void MedianByCounting(const TGfxBlockView& view, const Bitmap24& src, const TMedianKernel& kernel) {
    ROVIDIRO_DISPATCH(MedianByCountingKernel)(view, src, kernel);
}

} // namespace rovidiro::median_detail
#endif

// Rank filters: the percentile median over a circular or square kernel, the hybrid median and the
// median-based sharpen. Every channel is ranked on its own, and every output pixel depends on the
// source alone, so blocks and threads never influence the result.
// The median ranks in one of three ways, all exact, so every vector level gives the same picture: a
// window histogram slid along each row (any radius, any processor); for the large square kernel, a
// window histogram moved by whole column histograms; or, on the vector levels while the kernel is
// small, per-lane counts of the samples below a candidate, fixing the result bit by bit for many
// neighbouring pixels at once.
#include "engine/catalogue.h"
#include "engine/filters/filter_support.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#ifdef ROVIDIRO_HAS_VECTOR_TARGETS
#include <immintrin.h>
#endif

namespace rovidiro {

namespace {

// Beyond this radius a bin of the window histogram could overflow its 32-bit count.
constexpr int kMaxMedianRadius = 23169;
static_assert((2LL * kMaxMedianRadius + 1) * (2LL * kMaxMedianRadius + 1) <= INT32_MAX);
// A guard for values no control gives (its range ends at 7): the sets and their network stay small.
constexpr int kMaxHybridLevel = 64;

// Top and left edges mirror without repeating the edge line, bottom and right edges repeat it
// (MirrorRepeat).

// One channel's histogram of the window, its current rank value and how many samples lie below it.
// The histogram may be split into Copies partial histograms, bins[c * 256 + v], whose sum is the
// count of value v: a cell may enter and leave through any copy, since only the sums are read.
template <typename Bin, int Copies = 1> struct TRankWalk {
    Bin bins[256 * Copies];
    int value = 0;
    int below = 0;

    int Count(int v) const {
        int sum = 0;
        for (int c = 0; c < Copies; ++c) sum += int(bins[c * 256 + v]);
        return sum;
    }

    // The samples below value, counted afresh (a loop over every bin, so that it vectorises).
    int CountBelow() const {
        int sum = 0;
        for (int v = 0; v < value; ++v) sum += Count(v);
        return sum;
    }

    // The smallest value with more than t samples at or below it, found from scratch.
    void Seek(int t) {
        int v = 0, acc = 0;
        while (acc + Count(v) <= t) acc += Count(v++);
        value = v;
        below = acc;
    }

    // Moves the value to the rank t again after the window has changed and below has been kept up.
    // The walk stays inside 0..255: there are samples below the value while below > t, and the
    // window holds more than t samples in all.
    void Settle(int t) {
        if (below > t) {
            do below -= Count(--value);
            while (below > t);
        } else {
            while (below + Count(value) <= t) below += Count(value++);
        }
    }
};

template <typename Bin, int Copies> struct TMedianWindow {
    TRankWalk<Bin, Copies> b, g, r;

    void Clear() {
        std::fill(std::begin(b.bins), std::end(b.bins), Bin(0));
        std::fill(std::begin(g.bins), std::end(g.bins), Bin(0));
        std::fill(std::begin(r.bins), std::end(r.bins), Bin(0));
    }
    void Add(TRGB24 p) {
        ++b.bins[p.B];
        ++g.bins[p.G];
        ++r.bins[p.R];
    }
    // Takes out the cell out and puts in the cell in, through copy c.
    void Swap(TRGB24 out, TRGB24 in, int c) {
        --b.bins[c * 256 + out.B];
        ++b.bins[c * 256 + in.B];
        --g.bins[c * 256 + out.G];
        ++g.bins[c * 256 + in.G];
        --r.bins[c * 256 + out.R];
        ++r.bins[c * 256 + in.R];
    }
    // After a slide: every channel's count below its value taken afresh, the value moved to rank t.
    [[gnu::always_inline]] TRGB24 Rank(int t) {
        b.below = b.CountBelow();
        g.below = g.CountBelow();
        r.below = r.CountBelow();
        b.Settle(t);
        g.Settle(t);
        r.Settle(t);
        return {std::uint8_t(b.value), std::uint8_t(g.value), std::uint8_t(r.value)};
    }
};

// Where the pixels that leave and enter one kernel row lie: at step i of a run of steps they are
// out[i] and in[i].
struct TSlideRow {
    const TRGB24* out;
    const TRGB24* in;
};

// A slide is bound by its histogram updates, and an update that hits the bin the one before it has
// just written waits for that store. Neighbouring kernel rows mostly hold alike values (in flat areas
// and in enlarged pictures, equal ones), so the rows are slid in strides of kSlideStride, and
// neighbours in that order go to different partial histograms; the rank walk sums the copies only at
// the few bins it visits, and the samples below the value are counted afresh per step from the bins
// up to the value (a vector sum), which takes the compares out of the per-row loop. Two output rows
// slide in turn (SlideStepsTwo) so that the updates of one fill the waits of the other. Measured at
// radius 100 on a 12-megapixel enlarged photo, on a loaded machine: one thread about 0.55 to 0.8 of
// the time of one histogram in kernel row order with the below-count kept per row, eight threads
// 2.7 s down to 2.0 s; radius 30 about 0.8 on every level. Four copies or a stride of 4 or 16 gained
// nothing more.
constexpr int kSlideCopies = 2, kSlideStride = 8;

// The position of kernel row k in the slide order: rows k, k + kSlideStride, ... one after another.
std::vector<int> SlideOrder(int rowCount) {
    std::vector<int> slot(static_cast<std::size_t>(rowCount));
    int n = 0;
    for (int first = 0; first < kSlideStride; ++first)
        for (int k = first; k < rowCount; k += kSlideStride) slot[std::size_t(k)] = n++;
    return slot;
}

// Removes the cells that leave the window and adds those that enter it, slid row i through copy
// i % Copies.
template <typename Bin, int Copies>
ROVIDIRO_VECTOR_BODY void Slide(TMedianWindow<Bin, Copies>& w, const TSlideRow* rows, int rowCount, int i) {
    int k = 0;
    for (; k + Copies <= rowCount; k += Copies)
        for (int c = 0; c < Copies; ++c) w.Swap(rows[k + c].out[i], rows[k + c].in[i], c);
    for (; k < rowCount; ++k) w.Swap(rows[k].out[i], rows[k].in[i], 0);
}

// Steps 0 .. count - 1 of a run of slides, each result written to out.
template <typename Bin, int Copies>
ROVIDIRO_VECTOR_BODY void SlideSteps(TMedianWindow<Bin, Copies>& w, const TSlideRow* rows, int rowCount,
                                     int count, int t, TRGB24* out) {
    for (int n = 0; n < count; ++n) {
        Slide(w, rows, rowCount, n);
        out[n] = w.Rank(t);
    }
}

// Comparators of Batcher's odd-even merge sort for n values: the network for the next power of two
// without the comparators that reach a position >= n. Reading those positions as +infinity, no
// comparator would ever move them, so what remains sorts any n values.
std::vector<std::pair<int, int>> SortingNetwork(int n) {
    int size = 1;
    while (size < n) size <<= 1;
    std::vector<std::pair<int, int>> network;
    for (int p = 1; p < size; p <<= 1)
        for (int k = p; k >= 1; k >>= 1)
            for (int j = k % p; j + k < size; j += 2 * k)
                for (int i = 0; i < k && i + j + k < n; ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) network.emplace_back(i + j, i + j + k);
    return network;
}

// Element-wise: the smaller byte to a, the larger to b. The two runs never overlap.
inline void CompareSwap(std::uint8_t* __restrict a, std::uint8_t* __restrict b, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint8_t u = a[i], v = b[i];
        a[i] = u < v ? u : v;
        b[i] = u < v ? v : u;
    }
}

// Copies pixels from .. from + count - 1 of a row, each column clamped to 0..last.
void GatherClamped(const TRGB24* row, int from, int count, int last, TRGB24* dst) {
    int i = 0;
    for (; i < count && from + i < 0; ++i) dst[i] = row[0];
    const int inside = std::max(0, std::min(count, last - from + 1) - i);
    if (inside > 0) std::copy_n(row + from + i, inside, dst + i);
    for (i += inside; i < count; ++i) dst[i] = row[last];
}

// The half-widths of the kernel rows and the rank position, shared by both ways of ranking.
struct TMedianKernel {
    int r = 0;
    std::vector<int> hw; // kernel row k covers columns -hw[k] .. hw[k]
    long long cells = 0;
    int t = 0;
};

TMedianKernel MakeKernel(int shape, int r, int p) {
    TMedianKernel kernel;
    kernel.r = r;
    const int rowCount = 2 * r + 1;
    // Half-width of every kernel row; the circle's +1 makes radius 1 the full 3 x 3 square.
    kernel.hw.assign(std::size_t(rowCount), r);
    for (int k = 0; k < rowCount; ++k) {
        if (shape == 0) {
            const long long dy = k - r;
            int dx = -r;
            while (dx * 1LL * dx + dy * dy > 1LL * r * r + 1) ++dx;
            kernel.hw[std::size_t(k)] = -dx;
        }
        kernel.cells += 2 * kernel.hw[std::size_t(k)] + 1;
    }
    kernel.t = int(((kernel.cells - 1) * p + 50) / 100);
    return kernel;
}

// The square kernel moves its window one column to the right by adding one column's histogram and
// taking away another's, however large the radius: the column histograms follow the output row down,
// one cell out and one in per column and row. Counts of a column stay within 2r + 1 cells and those
// of a window within (2r + 1)^2, both inside 16 bits up to this radius.
constexpr int kMaxColumnRadius = 127;
static_assert((2 * kMaxColumnRadius + 1) * (2 * kMaxColumnRadius + 1) <= 65535);
// From this radius on, adding and taking away two column histograms per pixel costs less than a cell
// in and out per kernel row (measured on one thread: even near radius 28, about a third less at 40,
// a fifth of the time at 100).
constexpr int kMinColumnRadius = 28;

// One channel's window histogram in 16 bits, moved a column at a time.
struct TColumnRank : TRankWalk<std::uint16_t> {
    // Adds column in and takes away column out, keeping below: the samples they bring below value.
    void Move(const std::uint16_t* in, const std::uint16_t* out) {
        int d = 0;
        for (int b = 0; b < value; ++b) d += int(in[b]) - int(out[b]);
        for (int b = 0; b < 256; ++b) bins[b] = std::uint16_t(bins[b] + in[b] - out[b]);
        below += d;
    }
};

void MedianByColumns(const TGfxBlockView& view, const Bitmap24& src, const TMedianKernel& kernel) {
    const int r = kernel.r, t = kernel.t;
    const int lastX = src.Width() - 1, lastY = src.Height() - 1;
    // Column histograms of edge-mapped columns view.sX - r - 1 .. view.eX + r, 3 x 256 counts each.
    const int colBase = view.sX - r - 1, colCount = view.eX + r - colBase + 1;
    std::vector<int> colMap(static_cast<std::size_t>(colCount));
    for (int i = 0; i < colCount; ++i) colMap[std::size_t(i)] = MirrorRepeat(colBase + i, lastX);
    std::vector<std::uint16_t> cols(std::size_t(colCount) * 3 * 256, 0);
    auto column = [&](int i, int c) { return cols.data() + (std::size_t(i) * 3 + std::size_t(c)) * 256; };
    auto addRow = [&](int y, int sign) {
        const TRGB24* row = view.SRow[std::size_t(MirrorRepeat(y, lastY))];
        for (int i = 0; i < colCount; ++i) {
            const TRGB24 p = row[colMap[std::size_t(i)]];
            column(i, 0)[p.B] = std::uint16_t(column(i, 0)[p.B] + sign);
            column(i, 1)[p.G] = std::uint16_t(column(i, 1)[p.G] + sign);
            column(i, 2)[p.R] = std::uint16_t(column(i, 2)[p.R] + sign);
        }
    };
    for (int dy = -r; dy <= r; ++dy) addRow(view.sY + dy, 1);
    TColumnRank w[3];
    for (int y = view.sY; y <= view.eY; ++y) {
        if (y > view.sY) {
            addRow(y - 1 - r, -1);
            addRow(y + r, 1);
        }
        TRGB24* out = view.DRow[std::size_t(y - view.sY)];
        for (int c = 0; c < 3; ++c) {
            std::fill(std::begin(w[c].bins), std::end(w[c].bins), std::uint16_t(0));
            for (int i = 1; i <= 2 * r + 1; ++i) {
                const std::uint16_t* h = column(i, c);
                for (int b = 0; b < 256; ++b) w[c].bins[b] = std::uint16_t(w[c].bins[b] + h[b]);
            }
            w[c].Seek(t);
        }
        out[0] = {std::uint8_t(w[0].value), std::uint8_t(w[1].value), std::uint8_t(w[2].value)};
        for (int x = view.sX + 1; x <= view.eX; ++x) {
            const int in = x + r - colBase, gone = x - r - 1 - colBase;
            for (int c = 0; c < 3; ++c) {
                w[c].Move(column(in, c), column(gone, c));
                w[c].Settle(t);
            }
            out[x - view.sX] = {std::uint8_t(w[0].value), std::uint8_t(w[1].value), std::uint8_t(w[2].value)};
        }
    }
}

#ifdef ROVIDIRO_HAS_VECTOR_TARGETS

// Radii up to this may rank by counting: the window holds at most 65025 cells, which a 16-bit counter
// holds, and a kernel row at most 255, which a byte counter holds.
constexpr int kMaxCountingRadius = 127;
static_assert((2 * kMaxCountingRadius + 1) * (2 * kMaxCountingRadius + 1) <= 65535);
// Counting costs a compare per kernel cell and bit, sliding two histogram updates per kernel row.
// Counting pays while the kernel holds at most this many cells per row (measured): up to radius 19
// for the circle and 14 for the square on AVX-512, 9 and 6 on AVX2.
constexpr int kCountingCellsPerRowAvx512 = 30, kCountingCellsPerRowAvx2 = 14;

bool CountingPays(const TMedianKernel& kernel, int cellsPerRow) {
    return kernel.r <= kMaxCountingRadius && kernel.cells <= cellsPerRow * (2LL * kernel.r + 1);
}

// Runs of kernel rows [first, end) with at most 255 cells in all: a byte counter cleared before a run
// cannot wrap within it.
std::vector<std::pair<int, int>> ByteCounterRuns(const TMedianKernel& kernel) {
    std::vector<std::pair<int, int>> runs;
    int cells = 0;
    for (int k = 0; k < int(kernel.hw.size()); ++k) {
        const int n = 2 * kernel.hw[std::size_t(k)] + 1;
        if (runs.empty() || cells + n > 255) {
            runs.emplace_back(k, k);
            cells = 0;
        }
        runs.back().second = k + 1;
        cells += n;
    }
    return runs;
}

// The block's window area, edge-mapped once, one plane per channel (B, G, R), each byte XORed with
// flip. Plane column 0 is picture column sX - r and plane row 0 picture row sY - r; the columns reach
// past eX + r to whole groups of `lanes` output pixels.
struct TMedianPlanes {
    int width = 0, rows = 0;
    std::vector<std::uint8_t> bytes;
    const std::uint8_t* Plane(int c) const {
        return bytes.data() + std::size_t(c) * std::size_t(width) * std::size_t(rows);
    }
};

TMedianPlanes GatherPlanes(const TGfxBlockView& view, const Bitmap24& src, int r, int lanes,
                           std::uint8_t flip) {
    TMedianPlanes planes;
    const int lastX = src.Width() - 1, lastY = src.Height() - 1;
    planes.width = (view.Width() + lanes - 1) / lanes * lanes + 2 * r;
    planes.rows = view.Height() + 2 * r;
    const std::size_t planeSize = std::size_t(planes.width) * std::size_t(planes.rows);
    planes.bytes.resize(3 * planeSize);
    std::vector<int> colMap(std::size_t(planes.width));
    for (int j = 0; j < planes.width; ++j) colMap[std::size_t(j)] = MirrorRepeat(view.sX - r + j, lastX);
    for (int i = 0; i < planes.rows; ++i) {
        const TRGB24* row = view.SRow[std::size_t(MirrorRepeat(view.sY - r + i, lastY))];
        std::uint8_t* b = planes.bytes.data() + std::size_t(i) * std::size_t(planes.width);
        std::uint8_t* g = b + planeSize;
        std::uint8_t* red = g + planeSize;
        for (int j = 0; j < planes.width; ++j) {
            const TRGB24 q = row[colMap[std::size_t(j)]];
            b[j] = std::uint8_t(q.B ^ flip);
            g[j] = std::uint8_t(q.G ^ flip);
            red[j] = std::uint8_t(q.R ^ flip);
        }
    }
    return planes;
}

// Writes the results of one group of lanes (B, G and R planes of `lanes` bytes) into the block row.
void StoreLanes(const std::uint8_t* results, int lanes, int count, TRGB24* out) {
    for (int i = 0; i < count; ++i) out[i] = {results[i], results[lanes + i], results[2 * lanes + i]};
}

// Both vector paths rank a group of neighbouring pixels of every channel at once. The result V of a
// lane is the largest c with at most t samples below c (at most t samples lie below V, and V itself
// brings the count of samples at or below it past t), so that predicate holds for every c <= V and
// for no c > V. Fixing the bits from the top, a bit is kept exactly when the predicate holds with
// it set, which gives V after eight rounds; each round counts, per lane, the samples below the
// candidate.

// The bit bv in the lanes whose count (low and high halves as unpacked) is at most t; packing the
// halves back restores the byte order the unpacking took apart.
[[gnu::target("avx2")]] inline __m256i KeptBitAvx2(__m256i lo, __m256i hi, __m256i tv, __m256i bv) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i kl = _mm256_cmpeq_epi16(_mm256_subs_epu16(lo, tv), zero);
    const __m256i kh = _mm256_cmpeq_epi16(_mm256_subs_epu16(hi, tv), zero);
    return _mm256_and_si256(_mm256_packs_epi16(kl, kh), bv);
}

// 32 lanes; the planes carry flipped top bits, so that a signed compare orders them as unsigned.
[[gnu::target("avx2")]] void MedianByCountingAvx2(const TGfxBlockView& view, const TMedianPlanes& planes,
                                                  const TMedianKernel& kernel) {
    constexpr int kLanes = 32;
    const int r = kernel.r;
    const std::vector<std::pair<int, int>> runs = ByteCounterRuns(kernel);
    const std::ptrdiff_t pw = planes.width;
    const __m256i flip = _mm256_set1_epi8(char(0x80)), zero = _mm256_setzero_si256();
    const __m256i tv = _mm256_set1_epi16(short(std::uint16_t(kernel.t)));
    alignas(32) std::uint8_t results[3 * kLanes];
    for (int y = view.sY; y <= view.eY; ++y) {
        const std::ptrdiff_t rowStart = std::ptrdiff_t(y - view.sY) * pw;
        const std::uint8_t* p0 = planes.Plane(0) + rowStart;
        const std::uint8_t* p1 = planes.Plane(1) + rowStart;
        const std::uint8_t* p2 = planes.Plane(2) + rowStart;
        for (int x0 = view.sX; x0 <= view.eX; x0 += kLanes) {
            const std::ptrdiff_t centre = x0 - view.sX + r;
            __m256i v0 = zero, v1 = zero, v2 = zero;
            for (int bit = 0x80; bit != 0; bit >>= 1) {
                const __m256i bv = _mm256_set1_epi8(char(bit));
                const __m256i c0 = _mm256_xor_si256(_mm256_or_si256(v0, bv), flip);
                const __m256i c1 = _mm256_xor_si256(_mm256_or_si256(v1, bv), flip);
                const __m256i c2 = _mm256_xor_si256(_mm256_or_si256(v2, bv), flip);
                __m256i lo0 = zero, hi0 = zero, lo1 = zero, hi1 = zero, lo2 = zero, hi2 = zero;
                for (const auto& [first, end] : runs) {
                    __m256i a0 = zero, a1 = zero, a2 = zero;
                    for (int k = first; k < end; ++k) {
                        const int h = kernel.hw[std::size_t(k)];
                        const std::ptrdiff_t from = std::ptrdiff_t(k) * pw + centre - h;
                        const std::uint8_t *q0 = p0 + from, *q1 = p1 + from, *q2 = p2 + from;
                        for (int d = 0; d <= 2 * h; ++d) {
                            // A lane of the compare is -1 where the sample lies below the candidate.
                            a0 = _mm256_sub_epi8(
                                a0, _mm256_cmpgt_epi8(
                                        c0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q0 + d))));
                            a1 = _mm256_sub_epi8(
                                a1, _mm256_cmpgt_epi8(
                                        c1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q1 + d))));
                            a2 = _mm256_sub_epi8(
                                a2, _mm256_cmpgt_epi8(
                                        c2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q2 + d))));
                        }
                    }
                    lo0 = _mm256_add_epi16(lo0, _mm256_unpacklo_epi8(a0, zero));
                    hi0 = _mm256_add_epi16(hi0, _mm256_unpackhi_epi8(a0, zero));
                    lo1 = _mm256_add_epi16(lo1, _mm256_unpacklo_epi8(a1, zero));
                    hi1 = _mm256_add_epi16(hi1, _mm256_unpackhi_epi8(a1, zero));
                    lo2 = _mm256_add_epi16(lo2, _mm256_unpacklo_epi8(a2, zero));
                    hi2 = _mm256_add_epi16(hi2, _mm256_unpackhi_epi8(a2, zero));
                }
                v0 = _mm256_or_si256(v0, KeptBitAvx2(lo0, hi0, tv, bv));
                v1 = _mm256_or_si256(v1, KeptBitAvx2(lo1, hi1, tv, bv));
                v2 = _mm256_or_si256(v2, KeptBitAvx2(lo2, hi2, tv, bv));
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(results), v0);
            _mm256_store_si256(reinterpret_cast<__m256i*>(results + kLanes), v1);
            _mm256_store_si256(reinterpret_cast<__m256i*>(results + 2 * kLanes), v2);
            StoreLanes(results, kLanes, std::min(kLanes, view.eX - x0 + 1),
                       view.DRow[std::size_t(y - view.sY)] + (x0 - view.sX));
        }
    }
}

// Adds the 64 byte counters of a to the 16-bit counters lo and hi, unpacked as for KeptBitAvx512.
[[gnu::target("avx512f,avx512bw")]] inline void WidenAvx512(__m512i a, __m512i& lo, __m512i& hi) {
    const __m512i zero = _mm512_setzero_si512();
    lo = _mm512_add_epi16(lo, _mm512_unpacklo_epi8(a, zero));
    hi = _mm512_add_epi16(hi, _mm512_unpackhi_epi8(a, zero));
}

// The bit bv in the lanes whose count is at most t; packing the halves back restores the byte order
// the unpacking took apart.
[[gnu::target("avx512f,avx512bw")]] inline __m512i KeptBitAvx512(__m512i lo, __m512i hi, __m512i tv,
                                                                 __m512i bv) {
    const __m512i kl = _mm512_movm_epi16(_mm512_cmple_epu16_mask(lo, tv));
    const __m512i kh = _mm512_movm_epi16(_mm512_cmple_epu16_mask(hi, tv));
    return _mm512_and_si512(_mm512_packs_epi16(kl, kh), bv);
}

// One plane row as two neighbouring output rows see it: the upper one (A) counts its cells at offsets
// -hwA .. hwA from the centre, the lower one (B) at -hwB .. hwB; -1 where the row lies outside that
// output row's window. Each cell both count is loaded once for both.
struct TSharedRow {
    int hwA, hwB;
};

// The plane rows seen by output rows y (kernel row i) and y + 1 (kernel row i - 1), i = 0 .. 2r + 1,
// or by y alone; and runs of them with at most 255 cells for either output row.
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

// Byte counters of the three channels of one output row, and the candidates they count below.
struct TLaneCounts512 {
    __m512i cand[3], bytes[3], lo[3], hi[3];
};

// Counts the samples at plane offsets from .. to (inclusive) below the candidates of a, and of b too
// when Both.
template <bool Both>
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void
CountSpan512(const std::uint8_t* const q[3], std::ptrdiff_t from, std::ptrdiff_t to, TLaneCounts512& a,
             TLaneCounts512& b) {
    const __m512i one = _mm512_set1_epi8(1);
    for (std::ptrdiff_t d = from; d <= to; ++d)
        for (int c = 0; c < 3; ++c) {
            const __m512i s = _mm512_loadu_si512(q[c] + d);
            a.bytes[c] =
                _mm512_mask_add_epi8(a.bytes[c], _mm512_cmplt_epu8_mask(s, a.cand[c]), a.bytes[c], one);
            if constexpr (Both)
                b.bytes[c] =
                    _mm512_mask_add_epi8(b.bytes[c], _mm512_cmplt_epu8_mask(s, b.cand[c]), b.bytes[c], one);
        }
}

// Counts one plane row for the output rows that see it: the cells both see are loaded once. When
// Same, both rows' candidates agree in every lane, so the cells both see are compared once and
// counted in shared, which the caller adds to both.
template <bool Same>
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void
CountRow512(const std::uint8_t* const q[3], TSharedRow row, TLaneCounts512& a, TLaneCounts512& b,
            TLaneCounts512& shared) {
    const int m = std::min(row.hwA, row.hwB);
    if (m < 0) { // the row lies in one window only
        if (row.hwA >= 0) CountSpan512<false>(q, -row.hwA, row.hwA, a, b);
        if (row.hwB >= 0) CountSpan512<false>(q, -row.hwB, row.hwB, b, a);
        return;
    }
    if constexpr (Same)
        CountSpan512<false>(q, -m, m, shared, b);
    else
        CountSpan512<true>(q, -m, m, a, b);
    if (row.hwA > m) {
        CountSpan512<false>(q, -row.hwA, -m - 1, a, b);
        CountSpan512<false>(q, m + 1, row.hwA, a, b);
    }
    if (row.hwB > m) {
        CountSpan512<false>(q, -row.hwB, -m - 1, b, a);
        CountSpan512<false>(q, m + 1, row.hwB, b, a);
    }
}

// Whether the candidates of a and b agree in every lane of every channel.
[[gnu::target("avx512f,avx512bw")]] inline bool CandidatesAgree(const TLaneCounts512& a,
                                                                const TLaneCounts512& b) {
    __mmask64 differ = 0;
    for (int c = 0; c < 3; ++c) differ |= _mm512_cmpneq_epu8_mask(a.cand[c], b.cand[c]);
    return differ == 0;
}

// 64 lanes of one output row, or of two neighbouring rows at once (the loads, not the compares,
// bound the count, and the two rows share most of their cells); compared as unsigned bytes (the
// planes are not flipped).
[[gnu::target("avx512f,avx512bw")]] void
MedianByCountingAvx512(const TGfxBlockView& view, const TMedianPlanes& planes, const TMedianKernel& kernel) {
    constexpr int kLanes = 64;
    const int r = kernel.r;
    const TRowPairing pairs = PairRows(kernel, true), single = PairRows(kernel, false);
    const std::ptrdiff_t pw = planes.width;
    const __m512i zero = _mm512_setzero_si512();
    const __m512i tv = _mm512_set1_epi16(short(std::uint16_t(kernel.t)));
    alignas(64) std::uint8_t results[2][3 * kLanes];
    for (int y = view.sY; y <= view.eY; y += 2) {
        const bool two = y < view.eY;
        const TRowPairing& pairing = two ? pairs : single;
        const std::ptrdiff_t rowStart = std::ptrdiff_t(y - view.sY) * pw;
        for (int x0 = view.sX; x0 <= view.eX; x0 += kLanes) {
            const std::ptrdiff_t centre = rowStart + x0 - view.sX + r;
            TLaneCounts512 a, b, shared;
            __m512i va[3] = {zero, zero, zero}, vb[3] = {zero, zero, zero};
            for (int bit = 0x80; bit != 0; bit >>= 1) {
                const __m512i bv = _mm512_set1_epi8(char(bit));
                for (int c = 0; c < 3; ++c) {
                    a.cand[c] = _mm512_or_si512(va[c], bv);
                    b.cand[c] = _mm512_or_si512(vb[c], bv);
                    a.lo[c] = a.hi[c] = b.lo[c] = b.hi[c] = zero;
                }
                // Neighbouring rows mostly agree in their upper bits, so their candidates often agree.
                const bool same = two && CandidatesAgree(a, b);
                for (int c = 0; c < 3; ++c) shared.cand[c] = a.cand[c];
                for (const auto& [first, end] : pairing.runs) {
                    for (int c = 0; c < 3; ++c) a.bytes[c] = b.bytes[c] = shared.bytes[c] = zero;
                    for (int i = first; i < end; ++i) {
                        const std::ptrdiff_t at = centre + std::ptrdiff_t(i) * pw;
                        const std::uint8_t* const q[3] = {planes.Plane(0) + at, planes.Plane(1) + at,
                                                          planes.Plane(2) + at};
                        if (same)
                            CountRow512<true>(q, pairing.rows[std::size_t(i)], a, b, shared);
                        else
                            CountRow512<false>(q, pairing.rows[std::size_t(i)], a, b, shared);
                    }
                    for (int c = 0; c < 3; ++c) {
                        WidenAvx512(a.bytes[c], a.lo[c], a.hi[c]);
                        WidenAvx512(b.bytes[c], b.lo[c], b.hi[c]);
                        if (same) {
                            WidenAvx512(shared.bytes[c], a.lo[c], a.hi[c]);
                            WidenAvx512(shared.bytes[c], b.lo[c], b.hi[c]);
                        }
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    va[c] = _mm512_or_si512(va[c], KeptBitAvx512(a.lo[c], a.hi[c], tv, bv));
                    vb[c] = _mm512_or_si512(vb[c], KeptBitAvx512(b.lo[c], b.hi[c], tv, bv));
                }
            }
            const int count = std::min(kLanes, view.eX - x0 + 1);
            for (int c = 0; c < 3; ++c) {
                _mm512_store_si512(results[0] + c * kLanes, va[c]);
                _mm512_store_si512(results[1] + c * kLanes, vb[c]);
            }
            StoreLanes(results[0], kLanes, count, view.DRow[std::size_t(y - view.sY)] + (x0 - view.sX));
            if (two)
                StoreLanes(results[1], kLanes, count,
                           view.DRow[std::size_t(y + 1 - view.sY)] + (x0 - view.sX));
        }
    }
}

#endif

// Two output rows' slides, step by step and row by row in turn: the two windows share nothing, so
// the updates of one fill the waits of the other.
template <typename Bin, int Copies>
ROVIDIRO_VECTOR_BODY void SlideStepsTwo(TMedianWindow<Bin, Copies>& w0, const TSlideRow* rows0, TRGB24* out0,
                                        TMedianWindow<Bin, Copies>& w1, const TSlideRow* rows1, TRGB24* out1,
                                        int rowCount, int count, int t) {
    for (int i = 0; i < count; ++i) {
        int k = 0;
        for (; k + Copies <= rowCount; k += Copies)
            for (int c = 0; c < Copies; ++c) {
                w0.Swap(rows0[k + c].out[i], rows0[k + c].in[i], c);
                w1.Swap(rows1[k + c].out[i], rows1[k + c].in[i], c);
            }
        for (; k < rowCount; ++k) {
            w0.Swap(rows0[k].out[i], rows0[k].in[i], 0);
            w1.Swap(rows1[k].out[i], rows1[k].in[i], 0);
        }
        out0[i] = w0.Rank(t);
        out1[i] = w1.Rank(t);
    }
}

template <typename Bin, int Copies>
void MedianBySliding(const TGfxBlockView& view, const Bitmap24& src, const TMedianKernel& kernel) {
    const int r = kernel.r;
    const int lastX = src.Width() - 1, lastY = src.Height() - 1;
    const int rowCount = 2 * r + 1;
    const std::vector<int> slot = SlideOrder(rowCount);
    const std::vector<int>& hw = kernel.hw;
    const int t = kernel.t;

    // Edge-mapped columns view.sX - r - 1 .. view.eX + r, all that the window ever touches along a row.
    const int colBase = view.sX - r - 1;
    std::vector<int> colMap(std::size_t(view.eX + r - colBase + 1));
    for (std::size_t i = 0; i < colMap.size(); ++i) colMap[i] = MirrorRepeat(colBase + int(i), lastX);
    // Columns at which a slide touches only columns inside the picture.
    const int directFrom = std::max(view.sX + 1, r + 1), directTo = std::min(view.eX, lastX - r);

    std::vector<TSlideRow> single(static_cast<std::size_t>(rowCount));
    // One output row's slide: its picture rows, its window and where it stands.
    struct TRowSlide {
        std::vector<const TRGB24*> rows;
        std::vector<TSlideRow> direct;
        TMedianWindow<Bin, Copies> w;
        TRGB24* out = nullptr;
        int x = 0;
    };
    TRowSlide slides[2];
    for (TRowSlide& s : slides) {
        s.rows.resize(std::size_t(rowCount));
        s.direct.resize(std::size_t(rowCount));
    }
    auto steps = [&](TRowSlide& s, const TSlideRow* slide, int count) {
        Dispatched<&SlideSteps<Bin, Copies>, TIsa::Avx512>(s.w, slide, rowCount, count, t,
                                                           s.out + (s.x - view.sX));
        s.x += count;
    };
    // Near the left and right edges every cell goes through the column map, one step at a time.
    auto edgeSteps = [&](TRowSlide& s, int end) {
        for (; s.x < end;) {
            for (int k = 0; k < rowCount; ++k) {
                const int h = hw[std::size_t(k)];
                const TRGB24* row = s.rows[std::size_t(k)];
                single[std::size_t(slot[std::size_t(k)])] = {row + colMap[std::size_t(s.x - h - 1 - colBase)],
                                                             row + colMap[std::size_t(s.x + h - colBase)]};
            }
            steps(s, single.data(), 1);
        }
    };
    // The window at the first column of the row; each row's starts from the one above it.
    TMedianWindow<Bin, Copies> first;
    auto begin = [&](TRowSlide& s, int y) {
        for (int k = 0; k < rowCount; ++k)
            s.rows[std::size_t(k)] = view.SRow[std::size_t(MirrorRepeat(y - r + k, lastY))];
        if (y == view.sY) {
            first.Clear();
            for (int k = 0; k < rowCount; ++k) {
                const TRGB24* row = s.rows[std::size_t(k)];
                const int h = hw[std::size_t(k)];
                for (int x = view.sX - h; x <= view.sX + h; ++x)
                    first.Add(row[colMap[std::size_t(x - colBase)]]);
            }
            first.b.Seek(t);
            first.g.Seek(t);
            first.r.Seek(t);
        } else {
            // Both kernels are symmetric in dx and dy, so kernel column j spans rows -hw[j]..hw[j].
            for (int j = 0; j < rowCount; ++j) {
                const int h = hw[std::size_t(j)], col = colMap[std::size_t(view.sX - r + j - colBase)];
                single[std::size_t(slot[std::size_t(j)])] = {
                    view.SRow[std::size_t(MirrorRepeat(y - 1 - h, lastY))] + col,
                    view.SRow[std::size_t(MirrorRepeat(y + h, lastY))] + col};
            }
            TRGB24 unused;
            Dispatched<&SlideSteps<Bin, Copies>, TIsa::Avx512>(first, single.data(), rowCount, 1, t, &unused);
        }
        s.w = first;
        s.out = view.DRow[std::size_t(y - view.sY)];
        s.out[0] = {std::uint8_t(first.b.value), std::uint8_t(first.g.value), std::uint8_t(first.r.value)};
        s.x = view.sX + 1;
        edgeSteps(s, std::min(view.eX + 1, directFrom));
        // Clear of both edges the cells of a kernel row lie side by side in its picture row.
        for (int k = 0; k < rowCount; ++k) {
            const int h = hw[std::size_t(k)];
            const TRGB24* row = s.rows[std::size_t(k)];
            s.direct[std::size_t(slot[std::size_t(k)])] = {row + (s.x - h - 1), row + (s.x + h)};
        }
    };
    for (int y = view.sY; y <= view.eY; y += 2) {
        const int count = y < view.eY ? 2 : 1;
        for (int m = 0; m < count; ++m) begin(slides[m], y + m);
        const int n = directTo - slides[0].x + 1;
        if (n > 0) {
            if (count == 2) {
                Dispatched<&SlideStepsTwo<Bin, Copies>, TIsa::Avx512>(
                    slides[0].w, slides[0].direct.data(), slides[0].out + (slides[0].x - view.sX),
                    slides[1].w, slides[1].direct.data(), slides[1].out + (slides[1].x - view.sX), rowCount,
                    n, t);
                slides[0].x += n;
                slides[1].x += n;
            } else {
                steps(slides[0], slides[0].direct.data(), n);
            }
        }
        for (int m = 0; m < count; ++m) edgeSteps(slides[m], view.eX + 1);
    }
}

} // namespace

void GfxMedian(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int shape, int radius,
               int percentile) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    const int r = std::clamp(radius, 0, kMaxMedianRadius);
    const TMedianKernel kernel = MakeKernel(shape, r, std::clamp(percentile, 0, 100));
#ifdef ROVIDIRO_HAS_VECTOR_TARGETS
    if (CountingPays(kernel, kCountingCellsPerRowAvx512) && IsaActive(TIsa::Avx512)) {
        MedianByCountingAvx512(view, GatherPlanes(view, src, r, 64, 0), kernel);
        return;
    }
    if (CountingPays(kernel, kCountingCellsPerRowAvx2) && IsaActive(TIsa::Avx2)) {
        MedianByCountingAvx2(view, GatherPlanes(view, src, r, 32, 0x80), kernel);
        return;
    }
#endif
    if (shape != 0 && r >= kMinColumnRadius && r <= kMaxColumnRadius) {
        MedianByColumns(view, src, kernel);
        return;
    }
    MedianBySliding<std::int32_t, kSlideCopies>(view, src, kernel);
}

void GfxHybridMedian(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int level) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    const int L = std::clamp(level, 0, kMaxHybridLevel);
    const int n = 4 * L + 1;
    const int lastX = src.Width() - 1, lastY = src.Height() - 1;

    // Offsets of the diagonal set, then of the cross set, each starting with the pixel itself.
    std::vector<std::pair<int, int>> offsets;
    offsets.reserve(std::size_t(2 * n));
    offsets.emplace_back(0, 0);
    for (int g = 1; g <= L; ++g)
        for (auto d : {std::pair{-g, -g}, {g, g}, {g, -g}, {-g, g}}) offsets.push_back(d);
    offsets.emplace_back(0, 0);
    for (int g = 1; g <= L; ++g)
        for (auto d : {std::pair{-g, 0}, {g, 0}, {0, -g}, {0, g}}) offsets.push_back(d);
    const std::vector<std::pair<int, int>> network = SortingNetwork(n);

    // The samples of a run of up to kChunk pixels, one plane per sample, so that the sorting network
    // ranks every channel of every pixel of the run at once. The sorted order is the one an insertion
    // sort gives, so the middle plane holds each set's median.
    constexpr int kChunk = 128;
    std::vector<TRGB24> planes(std::size_t(2 * n) * kChunk);
    auto plane = [&](int s) {
        return reinterpret_cast<std::uint8_t*>(planes.data() + std::size_t(s) * kChunk);
    };

    for (int y = view.sY; y <= view.eY; ++y) {
        for (int x0 = view.sX; x0 <= view.eX; x0 += kChunk) {
            const int count = std::min(kChunk, view.eX - x0 + 1), bytes = 3 * count;
            for (int s = 0; s < 2 * n; ++s) {
                const auto [dx, dy] = offsets[std::size_t(s)];
                GatherClamped(view.SRow[std::size_t(std::clamp(y + dy, 0, lastY))], x0 + dx, count, lastX,
                              planes.data() + std::size_t(s) * kChunk);
            }
            for (int set = 0; set < 2; ++set)
                for (const auto& [a, b] : network) CompareSwap(plane(set * n + a), plane(set * n + b), bytes);
            const std::uint8_t* mD = plane(2 * L);
            const std::uint8_t* mC = plane(n + 2 * L);
            const std::uint8_t* c = reinterpret_cast<const std::uint8_t*>(view.SRow[std::size_t(y)] + x0);
            std::uint8_t* out =
                reinterpret_cast<std::uint8_t*>(view.DRow[std::size_t(y - view.sY)] + (x0 - view.sX));
            for (int i = 0; i < bytes; ++i)
                out[i] = std::max(std::min(mD[i], mC[i]), std::min(std::max(mD[i], mC[i]), c[i]));
        }
    }
}

void GfxSharpen(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int strength) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    GfxMedian(view, scratch, src, 0, strength, 50);
    auto push = [](int v, int m) { return ClampByte(v + (127 * (v - m)) / 255); };
    for (int y = view.sY; y <= view.eY; ++y) {
        const TRGB24* s = view.SRow[std::size_t(y)] + view.sX;
        TRGB24* d = view.DRow[std::size_t(y - view.sY)];
        for (int i = 0; i <= view.eX - view.sX; ++i)
            d[i] = {push(s[i].B, d[i].B), push(s[i].G, d[i].G), push(s[i].R, d[i].R)};
    }
}

} // namespace rovidiro

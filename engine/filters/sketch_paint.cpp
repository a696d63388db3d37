// Sketch and Paint: both average along a cross of two perpendicular strokes set by an angle, over the
// block enlarged by a margin on every side (clipped to the picture).
#include "engine/catalogue.h"
#include "engine/filters/filter_support.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rovidiro {

namespace {

// The 4n offsets of the cross of length n: two perpendicular unit vectors in 16.16 fixed point,
// stepped j = 1..n in both senses. The centre is not part of it.
struct Cross {
    std::vector<int> dx, dy;
};

Cross CrossOffsets(int angle, int n) {
    constexpr long double kDegree = 0.017453292519943296L;
    const float a1 = float((180 - static_cast<long double>(angle)) * kDegree);
    const float a2 = float((90 - static_cast<long double>(angle)) * kDegree);
    const long c1 = long(std::trunc(std::cos(static_cast<long double>(a1)) * 65536));
    const long s1 = long(std::trunc(std::sin(static_cast<long double>(a1)) * 65536));
    const long c2 = long(std::trunc(std::cos(static_cast<long double>(a2)) * 65536));
    const long s2 = long(std::trunc(std::sin(static_cast<long double>(a2)) * 65536));
    Cross cross;
    for (long j = 1; j <= n; ++j) {
        // Division of a signed value by 65536 truncates toward zero: the magnitude shifted, the sign put
        // back.
        const int ox1 = int(c1 * j / 65536), oy1 = int(s1 * j / 65536);
        const int ox2 = int(c2 * j / 65536), oy2 = int(s2 * j / 65536);
        cross.dx.insert(cross.dx.end(), {ox1, -ox1, ox2, -ox2});
        cross.dy.insert(cross.dy.end(), {oy1, -oy1, oy2, -oy2});
    }
    return cross;
}

inline int StrengthWeight(int strength) {
    return int(std::trunc(strength * 2.55L));
}

inline std::uint8_t Blend(int src, int v, int weight) {
    return std::uint8_t(src + weight * (v - src) / 255);
}

// q / d for every sum q of d bytes, so the averages need no division per pixel.
std::vector<std::uint8_t> QuotientTable(int d) {
    std::vector<std::uint8_t> table(std::size_t(255 * d + 1));
    for (std::size_t q = 0; q < table.size(); ++q) table[q] = std::uint8_t(int(q) / d);
    return table;
}

ROVIDIRO_VECTOR_BODY void AddBytes(std::uint16_t* dst, const std::uint8_t* src, int n) {
    for (int j = 0; j < n; ++j) dst[j] = std::uint16_t(dst[j] + src[j]);
}

// AddBytes of four runs at once: the sums are read and written once for four samples.
ROVIDIRO_VECTOR_BODY void AddFourBytes(std::uint16_t* __restrict dst, const std::uint8_t* const* src, int n) {
    const std::uint8_t *a = src[0], *b = src[1], *c = src[2], *d = src[3];
    for (int j = 0; j < n; ++j) dst[j] = std::uint16_t(dst[j] + a[j] + b[j] + c[j] + d[j]);
}

// q / d for the sums q of d bytes, q <= 255 d < 2^15 (d <= 80), as (q M) >> S with S = 15 + ceil(log2 d)
// and M = ceil(2^S / d), a multiplication instead of a table lookup per byte. Exact: q M / 2^S is
// q / d + q (M d - 2^S) / (d 2^S), where 0 <= M d - 2^S < d puts the excess below q / 2^S < 1 / d,
// and q / d lies at most (d - 1) / d past its floor, so the floor stays. q M < 2^15 (2^16 + 1) fits
// 32 bits.
struct TQuotient {
    std::uint32_t multiplier = 0;
    int shift = 0;

    explicit TQuotient(int d) : shift(15 + std::bit_width(unsigned(d - 1))) {
        multiplier = std::uint32_t(((std::uint64_t(1) << shift) + std::uint64_t(d) - 1) / std::uint64_t(d));
    }
};

ROVIDIRO_VECTOR_BODY void DivideSums(std::uint8_t* out, const std::uint16_t* sum, std::size_t n,
                                     std::uint32_t m, int shift) {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t((std::uint32_t(sum[i]) * m) >> shift);
}

// sum[N·i + ch] += row[N·clamp(first + i, 0, last) + ch] for i = 0..count-1: the clamped stretches
// at both ends repeat the end pixel, the stretch between is one contiguous run of bytes.
template <int N>
void AddClampedRun(std::uint16_t* sum, const std::uint8_t* row, int first, int count, int last) {
    const int lead = std::clamp(-first, 0, count);
    const int mid = std::clamp(last + 1 - first, lead, count);
    for (int i = 0; i < lead; ++i)
        for (int ch = 0; ch < N; ++ch) sum[N * i + ch] += row[ch];
    if (mid > lead)
        Dispatched<AddBytes, TIsa::Avx512>(sum + N * lead, row + N * (first + lead), N * (mid - lead));
    for (int i = mid; i < count; ++i)
        for (int ch = 0; ch < N; ++ch) sum[N * i + ch] += row[N * last + ch];
}

// One row of the 3 x 3 paint kernel (-5 around, 42 in the middle, divisor 2) over an area of
// interleaved B, G, R bytes, neighbours clamped to the area: 47 times the centre less 5 times the
// 3 x 3 sum. `h` holds 3·(aw + 2) integers.
ROVIDIRO_VECTOR_BODY void PaintSharpenBody(const std::uint8_t* area, int aw, int oh, int r, std::uint8_t* out,
                                           int* h) {
    const std::size_t rowBytes = std::size_t(aw) * 3;
    const std::uint8_t* up = area + rowBytes * std::size_t(std::max(r - 1, 0));
    const std::uint8_t* mid = area + rowBytes * std::size_t(r);
    const std::uint8_t* down = area + rowBytes * std::size_t(std::min(r + 1, oh));
    const int n = aw * 3;
    for (int i = 0; i < n; ++i) h[i + 3] = up[i] + mid[i] + down[i];
    for (int ch = 0; ch < 3; ++ch) {
        h[ch] = h[3 + ch];
        h[n + 3 + ch] = h[n + ch];
    }
    for (int i = 0; i < n; ++i)
        out[i] = std::uint8_t(ClampByte((47 * mid[i] - 5 * (h[i] + h[i + 3] + h[i + 6])) / 2));
}

void PaintSharpenRow(const std::uint8_t* area, int aw, int oh, int r, std::uint8_t* out, int* h) {
    Dispatched<PaintSharpenBody, TIsa::Avx512>(area, aw, oh, r, out, h);
}

// The median circle of Paint: 13 rows of half-widths 1 .. 6 .. 1, 121 pixels.
constexpr int kHalf[13] = {1, 3, 4, 5, 5, 6, 6, 6, 5, 5, 4, 3, 1};
constexpr int kMedianRank = 60; // MulDiv(121 - 1, 50, 100): the 61st smallest value
// Pixels whose medians are found together: an AVX2 vector of bytes, and on AVX-512 a whole vector of
// its own (kWideMedianLanes), the most a run of lanes may reach past the last column.
constexpr int kMedianLanes = 32, kWideMedianLanes = 64;

// Median planes hold v − 128 as signed bytes, so that one signed comparison orders two values.
inline std::int8_t MedianPlaneValue(std::uint8_t v) {
    return std::int8_t(v ^ 0x80);
}

// The three channels of n interleaved pixels as median planes.
ROVIDIRO_VECTOR_BODY void SplitPlanes(const std::uint8_t* row, std::int8_t* b, std::int8_t* g, std::int8_t* r,
                                      int n) {
    for (int x = 0; x < n; ++x) {
        b[x] = MedianPlaneValue(row[3 * x]);
        g[x] = MedianPlaneValue(row[3 * x + 1]);
        r[x] = MedianPlaneValue(row[3 * x + 2]);
    }
}

// The circle's 121 (row, column offset) pairs, row by row.
struct TCirclePoint {
    int k, dx;
};
constexpr auto kCirclePoints = [] {
    std::array<TCirclePoint, 121> points{};
    int j = 0;
    for (int k = 0; k < 13; ++k)
        for (int dx = -kHalf[k]; dx <= kHalf[k]; ++dx) points[std::size_t(j++)] = {k, dx};
    return points;
}();

// The inverse of SplitPlanes.
ROVIDIRO_VECTOR_BODY void MergePlanes(std::uint8_t* row, const std::uint8_t* b, const std::uint8_t* g,
                                      const std::uint8_t* r, int n) {
    for (int x = 0; x < n; ++x) {
        row[3 * x] = b[x];
        row[3 * x + 1] = g[x];
        row[3 * x + 2] = r[x];
    }
}

// Blend of every byte: the division truncates toward zero, by a multiplication in vector code.
ROVIDIRO_VECTOR_BODY void BlendBytes(std::uint8_t* out, const std::uint8_t* src, const std::uint8_t* v, int n,
                                     int weight) {
    for (int j = 0; j < n; ++j) out[j] = Blend(src[j], v[j], weight);
}

// The medians of kLanes neighbouring pixels, whose circle row k starts at rows[k] (lane i reads
// rows[k][i + dx] for dx = -kHalf[k] .. kHalf[k]). The 61st smallest value v is the largest level t
// with at most kMedianRank values below t: the count below t grows with t, at most 60 values lie below
// v and at least 61 below v + 1. It is found bit by bit from the top, every lane at once. Counting the
// values below a candidate level costs the same for any picture, where a sliding histogram costs 26
// counts that change, each with its comparison, and a search of unpredictable length at every pixel.
// The counts below a level are kept in kCounters partial counts taken in turn, so that the additions
// of one pass do not wait on one another (each sum of at most 121 / kCounters + 1 fits a byte).
// Integer arithmetic throughout, so every level and width computes alike. The two forms of the count
// suit two instruction sets: AVX-512 adds under the comparison's mask (kMaskedAdd), AVX2 and the plain
// level add the comparison's 0 or 1.
template <int kLanes, int kCounters, bool kMaskedAdd>
ROVIDIRO_VECTOR_BODY void CircleMedians(const std::int8_t* const* rows, std::uint8_t* median) {
    std::uint8_t m[kLanes] = {};
    for (int bit = 7; bit >= 0; --bit) {
        std::int8_t level[kLanes], below[kCounters][kLanes] = {};
        for (int i = 0; i < kLanes; ++i) level[i] = MedianPlaneValue(std::uint8_t(m[i] | (1 << bit)));
#pragma GCC unroll 128
        for (int j = 0; j < 121; ++j) {
            const std::int8_t* v = rows[kCirclePoints[std::size_t(j)].k] + kCirclePoints[std::size_t(j)].dx;
            std::int8_t* b = below[j % kCounters];
            for (int i = 0; i < kLanes; ++i)
                if constexpr (kMaskedAdd)
                    b[i] = v[i] < level[i] ? std::int8_t(b[i] + 1) : b[i];
                else
                    b[i] = std::int8_t(b[i] + (v[i] < level[i]));
        }
        for (int i = 0; i < kLanes; ++i) {
            std::int8_t count = 0; // at most 121
            for (int c = 0; c < kCounters; ++c) count = std::int8_t(count + below[c][i]);
            m[i] = count <= kMedianRank ? std::uint8_t(m[i] | (1 << bit)) : m[i];
        }
    }
    std::copy_n(m, kLanes, median);
}

// The medians of one channel's columns cFirst..cLast of a row, whose circle rows start at rows[k];
// the last run of lanes may write up to kWideMedianLanes - 1 past cLast.
void CircleMedianRow(const std::int8_t* const* rows, int cFirst, int cLast, std::uint8_t* median) {
    const TIsa isa = ActiveIsa();
    const int lanes = isa == TIsa::Avx512 ? kWideMedianLanes : kMedianLanes;
    const std::int8_t* at[13];
    for (int c = cFirst; c <= cLast; c += lanes) {
        for (int k = 0; k < 13; ++k) at[k] = rows[k] + c;
        if (isa == TIsa::Avx512)
            OnIsa<CircleMedians<kWideMedianLanes, 4, true>>(isa, at, median + c);
        else
            OnIsa<CircleMedians<kMedianLanes, 8, false>>(isa, at, median + c);
    }
}

} // namespace

void GfxSketch(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int level, int angle, int radius,
               int strength) {
    // Out-of-range values never come from the controls; they are held in range as a control would.
    level = std::clamp(level, 1, 255);
    radius = std::clamp(radius, 1, 20);
    strength = std::clamp(strength, 0, 100);
    const int n = radius;
    const TArea a = Enlarged(view.BlockRect, n, src.Width(), src.Height());
    const int ow = a.ow(), oh = a.oh(), aw = ow + 1, bytes = 3 * aw;

    // Edge map. The 5 x 5 kernel is -2 everywhere, +1 more on the inner 3 x 3 and +43 more in the
    // middle, so it comes from 5-row and 3-row column sums taken 5 and 3 across. Clamping each
    // coordinate to the area separately lets the sums repeat the edge rows and columns.
    std::vector<std::uint8_t> map(std::size_t(aw) * std::size_t(oh + 1));
    const std::size_t padded = std::size_t(bytes) + 12;
    std::vector<int> v5(padded), v3(padded), q(padded);
    const int threshold = 3 * level;
    for (int r = 0; r <= oh; ++r) {
        const std::uint8_t* rows[5];
        for (int k = 0; k < 5; ++k)
            rows[k] = &view.SRow[std::size_t(a.y0 + std::clamp(r + k - 2, 0, oh))][a.x0].B;
        for (int i = 0; i < bytes; ++i) {
            v3[std::size_t(i + 6)] = rows[1][i] + rows[2][i] + rows[3][i];
            v5[std::size_t(i + 6)] = v3[std::size_t(i + 6)] + rows[0][i] + rows[4][i];
        }
        for (int ch = 0; ch < 3; ++ch)
            for (std::vector<int>* v : {&v5, &v3}) {
                (*v)[std::size_t(ch)] = (*v)[std::size_t(ch + 3)] = (*v)[std::size_t(ch + 6)];
                (*v)[std::size_t(bytes + 6 + ch)] = (*v)[std::size_t(bytes + 9 + ch)] =
                    (*v)[std::size_t(bytes + 3 + ch)];
            }
        const int* p5 = v5.data();
        const int* p3 = v3.data();
        for (int i = 0; i < bytes; ++i) {
            const int box5 = p5[i] + p5[i + 3] + p5[i + 6] + p5[i + 9] + p5[i + 12];
            const int box3 = p3[i + 3] + p3[i + 6] + p3[i + 9];
            q[std::size_t(i)] = ClampByte((43 * rows[2][i] + box3 - 2 * box5) / 2);
        }
        std::uint8_t* out = &map[std::size_t(r) * std::size_t(aw)];
        for (int c = 0; c <= ow; ++c)
            out[c] = q[std::size_t(3 * c)] + q[std::size_t(3 * c + 1)] + q[std::size_t(3 * c + 2)] < threshold
                         ? 64
                         : 255;
    }

    // Cross average of the map, samples clamped to the area, one block row at a time.
    const Cross cross = CrossOffsets(angle, n);
    const int samples = 4 * n;
    const std::vector<std::uint8_t> quotient = QuotientTable(samples);
    const int weight = StrengthWeight(strength);
    const int bw = view.eX - view.sX + 1, cb = view.sX - a.x0;
    std::vector<std::uint16_t> sum(static_cast<std::size_t>(bw));
    for (int y = view.sY; y <= view.eY; ++y) {
        const int r = y - a.y0;
        std::fill(sum.begin(), sum.end(), 0);
        for (int k = 0; k < samples; ++k) {
            const std::uint8_t* row =
                &map[std::size_t(std::clamp(r + cross.dy[std::size_t(k)], 0, oh)) * std::size_t(aw)];
            AddClampedRun<1>(sum.data(), row, cb + cross.dx[std::size_t(k)], bw, ow);
        }
        const TRGB24* srow = view.SRow[std::size_t(y)] + view.sX;
        TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
        for (int i = 0; i < bw; ++i) {
            const int v = quotient[sum[std::size_t(i)]];
            const TRGB24 p = srow[i];
            drow[i] = {Blend(p.B, v, weight), Blend(p.G, v, weight), Blend(p.R, v, weight)};
        }
    }
}

void GfxPaint(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int angle, int radius,
              int strength) {
    radius = std::clamp(radius, 1, 20);
    strength = std::clamp(strength, 1, 100);
    const int n = radius;
    const int w = src.Width(), h = src.Height();
    const TArea a = Enlarged(view.BlockRect, std::max(n, 10), w, h);
    const int ow = a.ow(), oh = a.oh(), aw = ow + 1;
    const std::size_t rowBytes = std::size_t(aw) * 3;
    // A: interleaved B, G, R bytes over the area, as rows of TRGB24.
    std::vector<std::uint8_t> A(rowBytes * std::size_t(oh + 1));

    // Pass 1: cross average of the source into A, samples clamped to the picture.
    const Cross cross = CrossOffsets(angle, n);
    const int samples = 4 * n;
    const TQuotient quotient(samples);
    {
        std::vector<std::uint16_t> sum(rowBytes);
        for (int r = 0; r <= oh; ++r) {
            std::fill(sum.begin(), sum.end(), 0);
            // Runs that no clamp touches are added four at a time, the others one by one.
            const std::uint8_t* whole[4];
            int wholeCount = 0;
            for (int k = 0; k < samples; ++k) {
                const std::uint8_t* row =
                    &view.SRow[std::size_t(std::clamp(a.y0 + r + cross.dy[std::size_t(k)], 0, h - 1))][0].B;
                const int first = a.x0 + cross.dx[std::size_t(k)];
                if (first < 0 || first + aw > w) {
                    AddClampedRun<3>(sum.data(), row, first, aw, w - 1);
                    continue;
                }
                whole[wholeCount++] = row + 3 * std::size_t(first);
                if (wholeCount == 4) {
                    Dispatched<AddFourBytes, TIsa::Avx512>(sum.data(), whole, int(rowBytes));
                    wholeCount = 0;
                }
            }
            for (int i = 0; i < wholeCount; ++i)
                Dispatched<AddBytes, TIsa::Avx512>(sum.data(), whole[i], int(rowBytes));
            std::uint8_t* out = &A[rowBytes * std::size_t(r)];
            Dispatched<DivideSums, TIsa::Avx512>(out, sum.data(), rowBytes, quotient.multiplier,
                                                 quotient.shift);
        }
    }

    // Pass 2, sharpening A, is done row by row as pass 3 needs its rows (into `sharpened`), so the
    // area is not held twice: sharpened row m reads A rows m - 1 .. m + 1, and pass 3 replaces A row
    // r only after it has made rows up to r + 6, so every row it reads is still pass 1's.
    std::vector<int> rowScratch(rowBytes + 6);
    std::vector<std::uint8_t> sharpened(rowBytes);

    // Pass 3: median over a circle of 121 pixels (the 61st smallest) of the sharpened rows, into A. Only the
    // rows and columns that the last sharpening reads for the block are made, and all of them are: a block
    // that starts fewer than 7 columns from the area's left end (pictures narrower than 35) must
    // not read unfiltered margin columns, or the result would depend on the block layout. Circle
    // coordinates below 0 are reflected, those past the end repeat the last row or column; on
    // areas smaller than 7 a reflected coordinate is clamped as well: coordinate i reads
    // min(|i|, last). Each channel is laid out as a plane whose rows carry those folded columns
    // on both sides, so that the circles of neighbouring pixels read plain runs.
    const int rFirst = std::max(view.sY - a.y0 - 1, 0), rLast = std::min(view.eY - a.y0 + 1, oh);
    const int cFirst = std::max(view.sX - a.x0 - 1, 0), cLast = std::min(view.eX - a.x0 + 1, ow);
    const int planeWidth = 6 + aw + 6 + kWideMedianLanes; // room for the last run of lanes
    // The rows of the three planes, made as the circles reach them, in a ring of 16: the circle of
    // row r needs rows r - 6 .. r + 6 at most, the last one made (for r < 6, folded rows among the
    // first 13), all still in the ring.
    constexpr int kRing = 16;
    std::vector<std::int8_t> ring(std::size_t(kRing) * 3 * std::size_t(planeWidth));
    auto planeRow = [&](int r, int ch) {
        return &ring[(std::size_t(r % kRing) * 3 + std::size_t(ch)) * std::size_t(planeWidth)];
    };
    int made = (rFirst >= 6 ? rFirst - 6 : 0) - 1; // the last plane row made
    // A row of medians per channel; the last run of lanes may write past cLast.
    std::vector<std::uint8_t> medians[3];
    for (auto& m : medians) m.resize(std::size_t(cLast) + 1 + kWideMedianLanes);
    for (int r = rFirst; r <= rLast; ++r) {
        while (made < std::min(r + 6, oh)) {
            ++made;
            PaintSharpenRow(A.data(), aw, oh, made, sharpened.data(), rowScratch.data());
            const std::uint8_t* row = sharpened.data();
            std::int8_t* planes[3] = {planeRow(made, 0), planeRow(made, 1), planeRow(made, 2)};
            // Columns 0..ow straight, the folded ones on both sides one by one.
            Dispatched<SplitPlanes>(row, planes[0] + 6, planes[1] + 6, planes[2] + 6, aw);
            for (int ch = 0; ch < 3; ++ch) {
                for (int x = 0; x < 6; ++x)
                    planes[ch][x] = MedianPlaneValue(row[3 * MirrorRepeat(x - 6, ow) + ch]);
                for (int x = 6 + aw; x < planeWidth; ++x)
                    planes[ch][x] = MedianPlaneValue(row[3 * MirrorRepeat(x - 6, ow) + ch]);
            }
        }
        for (int ch = 0; ch < 3; ++ch) {
            const std::int8_t* rows[13];
            for (int k = 0; k < 13; ++k) rows[k] = planeRow(MirrorRepeat(r - 6 + k, oh), ch) + 6;
            CircleMedianRow(rows, cFirst, cLast, medians[ch].data());
        }
        Dispatched<MergePlanes>(&A[rowBytes * std::size_t(r) + 3 * std::size_t(cFirst)],
                                &medians[0][std::size_t(cFirst)], &medians[1][std::size_t(cFirst)],
                                &medians[2][std::size_t(cFirst)], cLast - cFirst + 1);
    }

    // Pass 4: sharpen A again, for the block's rows, and blend the block toward it.
    const int weight = StrengthWeight(strength);
    std::vector<std::uint8_t> v(rowBytes);
    for (int y = view.sY; y <= view.eY; ++y) {
        PaintSharpenRow(A.data(), aw, oh, y - a.y0, v.data(), rowScratch.data());
        Dispatched<BlendBytes, TIsa::Avx512>(
            reinterpret_cast<std::uint8_t*>(view.DRow[std::size_t(y - view.sY)]),
            reinterpret_cast<const std::uint8_t*>(view.SRow[std::size_t(y)] + view.sX),
            &v[std::size_t(view.sX - a.x0) * 3], 3 * (view.eX - view.sX + 1), weight);
    }
}

} // namespace rovidiro

// Zoom blur and point blur: radial averages around an origin in the picture. Zoom blur marches from
// each pixel toward the origin in 24.8 fixed point; point blur takes linearly weighted samples away
// from the origin in single precision.
#include "engine/catalogue.h"
#include "engine/color_tables.h"
#include "engine/filters/point_blur_direction.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace rovidiro {

namespace {

// Trunc of an origin coordinate; a wild value is held to a range that keeps the fixed-point steps
// in 64 bits (NaN counts as the low end).
long long TruncOrigin(long double v) {
    constexpr long double kLimit = 1 << 20;
    if (!(v > -kLimit)) return -(1LL << 20);
    if (v > kLimit) return 1LL << 20;
    return (long long)std::trunc(v);
}

// floor(v) for |v| well inside the long long range.
inline long long FloorInt(double v) {
    const long long i = (long long)v;
    return v < double(i) ? i - 1 : i;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ROVIDIRO_RADIAL_AVX2 1

// Where the AVX2 paths read the source: a sample is the four bytes at the pixel's first byte, read
// through a gather at 32-bit offsets from the first row; the fourth byte belongs to the next pixel,
// so a sample in the last column is read one byte earlier and shifted into place.
struct TSourceGather {
    const std::uint8_t* base = nullptr; // the first row
    std::int32_t pitch = 0;             // bytes from one row to the next
};

// The first row and the pitch of the source, or false when the rows are not evenly spaced, when
// offsets do not fit in 32 bits or when the processor lacks AVX2 and FMA.
bool PrepareGather(const PConstScanLines& rows, int W, TSourceGather& g) {
    if (!IsaActive(TIsa::Avx2) || rows.empty()) return false;
    const auto base = std::intptr_t(rows[0]);
    const std::intptr_t pitch = rows.size() > 1 ? std::intptr_t(rows[1]) - base : 0;
    const std::intptr_t span =
        std::intptr_t(rows.size()) * (pitch < 0 ? -pitch : pitch) + 3 * std::intptr_t(W) + 4;
    if (span >= std::intptr_t(1) << 31) return false;
    for (std::size_t y = 0; y < rows.size(); ++y)
        if (std::intptr_t(rows[y]) != base + std::intptr_t(y) * pitch) return false;
    g.base = reinterpret_cast<const std::uint8_t*>(rows[0]);
    g.pitch = std::int32_t(pitch);
    return true;
}

// The samples of eight pixels at byte offsets rowOffset + 3 * col from the first row; with kEdges,
// col may be the last column W, and is clamped to 0..W first.
template <bool kEdges>
__attribute__((target("avx2,fma"))) inline __m256i GatherPixels(const TSourceGather& g, __m256i rowOffset,
                                                                __m256i col, int W) {
    __m256i atLast = _mm256_setzero_si256(); // -1 in the lanes of the last column
    if constexpr (kEdges) {
        const __m256i last = _mm256_set1_epi32(W);
        col = _mm256_min_epi32(_mm256_max_epi32(col, _mm256_setzero_si256()), last);
        atLast = _mm256_cmpeq_epi32(col, last);
    }
    const __m256i offset = _mm256_add_epi32(_mm256_add_epi32(rowOffset, atLast),
                                            _mm256_add_epi32(col, _mm256_add_epi32(col, col)));
    const __m256i bytes = _mm256_i32gather_epi32(reinterpret_cast<const int*>(g.base), offset, 1);
    if constexpr (kEdges) return _mm256_srlv_epi32(bytes, _mm256_and_si256(atLast, _mm256_set1_epi32(8)));
    return bytes;
}
#endif

// The zoom blur's work for one block: the sample rows of the pixel row in hand and each column's
// 24.8 step toward the origin.
struct TZoomPlan {
    std::vector<const TRGB24*> rows; // the sample rows of the pixel row in hand, one per sample
    std::vector<long long> dx;       // the column step of each block column
    int sX = 0, W = 0, meanShift = 0;
    bool clampColumns = false;
};

// Pixels x0..x1 of one row, the portable way, into out[0..x1 - x0].
template <bool kClampColumns> void ZoomPortable(const TZoomPlan& z, int x0, int x1, TRGB24* out) {
    for (int x = x0; x <= x1; ++x) {
        const long long dx = z.dx[std::size_t(x - z.sX)];
        long long px = 256LL * x;
        std::uint32_t sb = 0, sg = 0, sr = 0;
        for (const TRGB24* row : z.rows) {
            long long col = px >> 8;
            if constexpr (kClampColumns) col = std::clamp<long long>(col, 0, z.W);
            const auto* p = reinterpret_cast<const std::uint8_t*>(row + col);
            sb += p[0];
            sg += p[1];
            sr += p[2];
            px += dx;
        }
        out[x - x0] = {std::uint8_t(sb >> z.meanShift), std::uint8_t(sg >> z.meanShift),
                       std::uint8_t(sr >> z.meanShift)};
    }
}

#ifdef ROVIDIRO_RADIAL_AVX2
// The zoom blur eight pixels x0.. of a row at a time, with AVX2, when every 24.8 position fits in 32
// bits. A sample is a lane B + 2^8 G + 2^16 R; the sums of at most 64 bytes stay below 2^16, so the
// sum of the lanes masked to B and R holds both apart, and the plain sum of the lanes less that one
// is 2^8 times the sum of G.
struct TZoomSums {
    __m256i all, blueRed;
};

__attribute__((target("avx2,fma"))) inline void AddZoomSample(TZoomSums& sums, __m256i sample) {
    sums.all = _mm256_add_epi32(sums.all, sample);
    sums.blueRed = _mm256_add_epi32(sums.blueRed, _mm256_and_si256(sample, _mm256_set1_epi32(0x00FF00FF)));
}

__attribute__((target("avx2,fma"))) inline void StoreZoomMeans(const TZoomSums& sums, int meanShift,
                                                               TRGB24* out) {
    alignas(32) std::uint32_t br[8], g[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(br), sums.blueRed);
    _mm256_store_si256(reinterpret_cast<__m256i*>(g),
                       _mm256_srli_epi32(_mm256_sub_epi32(sums.all, sums.blueRed), 8));
    for (int l = 0; l < 8; ++l)
        out[l] = {std::uint8_t((br[l] & 0xFFFF) >> meanShift), std::uint8_t(g[l] >> meanShift),
                  std::uint8_t((br[l] >> 16) >> meanShift)};
}

// The samples through gathers, on sample rows at rowOffset[k] bytes from the first row; kEdges clamps
// the columns and handles the last column.
template <bool kEdges>
__attribute__((target("avx2,fma"))) void ZoomEightGather(const TSourceGather& g, const TZoomPlan& z,
                                                         const std::int32_t* rowOffset, int x0, TRGB24* out) {
    alignas(32) std::int32_t step[8];
    for (int l = 0; l < 8; ++l) step[l] = std::int32_t(z.dx[std::size_t(x0 + l - z.sX)]);
    const __m256i dx = _mm256_load_si256(reinterpret_cast<const __m256i*>(step));
    __m256i px = _mm256_slli_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(x0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)), 8);
    TZoomSums sums = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (std::size_t k = 0; k < z.rows.size(); ++k) {
        const __m256i bytes =
            GatherPixels<kEdges>(g, _mm256_set1_epi32(rowOffset[k]), _mm256_srai_epi32(px, 8), z.W);
        AddZoomSample(sums, _mm256_and_si256(bytes, _mm256_set1_epi32(0x00FFFFFF)));
        px = _mm256_add_epi32(px, dx);
    }
    StoreZoomMeans(sums, z.meanShift, out);
}

// The samples through two 16-byte loads and a byte shuffle, for groups whose samples are not
// clamped and lie at least five columns left of the last one.
//
// Neighbouring pixels step apart by 256 + k (dx(x + 1) - dx(x)) in 24.8 fixed point, where the step
// dx never grows with x and shrinks by at most S / n + 1 per column; with k < n that is more than 0
// and at most 256 (k (S / n + 1) < 100 + n <= 164), so at every sample the columns of pixels x..x + 3
// are c, c + d1, c + d2, c + d3 with 0 <= d1 <= d2 <= d3 <= 3: the 12 bytes from 3 c hold them all.
// The columns depend on the pixel's column and the sample only, so each strip of columns works out
// the loads and shuffles of its groups once, for all its rows.
struct TZoomNear {
    struct alignas(32) TPick {
        std::uint8_t index[32]; // per pixel: its three bytes among the 16 loaded, then a zero
    };
    struct TAt {
        std::int32_t low, high; // bytes from the row's start to the columns of pixels x0 and x0 + 4
    };
    std::vector<TPick> pick; // group g, sample k at g * n + k
    std::vector<TAt> at;

    void Plan(const TZoomPlan& z, int x0, int groups) {
        const std::size_t n = z.rows.size();
        pick.resize(std::size_t(groups) * n);
        at.resize(std::size_t(groups) * n);
        for (int g = 0; g < groups; ++g)
            for (std::size_t k = 0; k < n; ++k) {
                long long col[8];
                for (int l = 0; l < 8; ++l) {
                    const int x = x0 + 8 * g + l;
                    col[l] = (256LL * x + (long long)k * z.dx[std::size_t(x - z.sX)]) >> 8;
                }
                const std::size_t i = std::size_t(g) * n + k;
                at[i] = {std::int32_t(3 * col[0]), std::int32_t(3 * col[4])};
                for (int l = 0; l < 8; ++l) {
                    const int d = int(col[l] - col[l & 4]);
                    for (int j = 0; j < 3; ++j) pick[i].index[4 * l + j] = std::uint8_t(3 * d + j);
                    pick[i].index[4 * l + 3] = 0x80;
                }
            }
    }
};

__attribute__((target("avx2,fma"))) void ZoomEightNear(const TZoomPlan& z, const TZoomNear& plan, int group,
                                                       TRGB24* out) {
    const std::size_t n = z.rows.size();
    const TZoomNear::TPick* pick = plan.pick.data() + std::size_t(group) * n;
    const TZoomNear::TAt* at = plan.at.data() + std::size_t(group) * n;
    TZoomSums sums = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (std::size_t k = 0; k < n; ++k) {
        const auto* row = reinterpret_cast<const std::uint8_t*>(z.rows[k]);
        const __m256i bytes =
            _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at[k].high)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at[k].low)));
        AddZoomSample(sums, _mm256_shuffle_epi8(
                                bytes, _mm256_load_si256(reinterpret_cast<const __m256i*>(pick[k].index))));
    }
    StoreZoomMeans(sums, z.meanShift, out);
}
#endif

} // namespace

void GfxZoomBlur(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int strength, float originX,
                 float originY, std::uint8_t quality) {
    const int W = src.Width() - 1, H = src.Height() - 1;
    const long long S = std::clamp(strength, 0, 100);
    const long long cx = TruncOrigin(W * 0.5L * (1 + static_cast<long double>(originX))) * 256;
    const long long cy = TruncOrigin(H * 0.5L * (1 + static_cast<long double>(originY))) * 256;
    int n = 4, s = 10;
    switch (quality) {
    case 0: n = 8, s = 11; break;
    case 1: n = 32, s = 13; break;
    case 2: n = 64, s = 14; break;
    default: break;
    }
    const long long scale = 1LL << s;

    TZoomPlan z;
    z.sX = view.sX, z.W = W;
    // 2^s = 256 * n: the sums of channel * 256 shifted right by s are the plain sums shifted right by
    // s - 8.
    z.meanShift = s - 8;
    // Samples lie between the pixel and the origin (they cover at most 100/256 of the way), so with
    // the origin's column inside the picture no column needs clamping.
    z.clampColumns = cx < 0 || cx > 256LL * W;
    // The column steps depend only on the column, the sample rows only on the row.
    long long widest = 0;
    for (int x = view.sX; x <= view.eX; ++x) {
        z.dx.push_back((S * (cx - 256LL * x)) / scale);
        widest = std::max(widest, std::abs(z.dx.back()));
    }
    z.rows.resize(std::size_t(n));

#ifdef ROVIDIRO_RADIAL_AVX2
    // The AVX2 path holds the positions 256 x + k dx (k < n) in 32 bits.
    TSourceGather gather;
    const bool wide = (n - 1) * widest + 256LL * (W + 1) < (1LL << 31) && PrepareGather(view.SRow, W, gather);
    // Without clamping, a sample lies between its pixel's column and the origin's.
    const long long originCol = cx >> 8;
    auto rowOffset = std::vector<std::int32_t>(std::size_t(n));
#endif
    // Strips of columns keep the source rows that the samples of a pixel row reach, and the strip's
    // plan of loads, in the cache.
    constexpr int kStrip = 64;
#ifdef ROVIDIRO_RADIAL_AVX2
    TZoomNear nearPlan;
#endif
    for (int stripX = view.sX; stripX <= view.eX; stripX += kStrip) {
        const int stripEnd = std::min(view.eX, stripX + kStrip - 1);
#ifdef ROVIDIRO_RADIAL_AVX2
        // The groups of eight whose samples lie at least five columns left of the last one.
        int nearGroups = 0;
        while (wide && !z.clampColumns && stripX + 8 * nearGroups + 7 <= stripEnd &&
               std::max<long long>(stripX + 8 * nearGroups + 7, originCol) <= W - 5)
            ++nearGroups;
        nearPlan.Plan(z, stripX, nearGroups);
#endif
        for (int y = view.sY; y <= view.eY; ++y) {
            const long long dy = (S * (cy - 256LL * y)) / scale;
            long long py = 256LL * y;
            for (int k = 0; k < n; ++k, py += dy) {
                const long long row = std::clamp<long long>(py >> 8, 0, H);
                z.rows[std::size_t(k)] = view.SRow[std::size_t(row)];
#ifdef ROVIDIRO_RADIAL_AVX2
                rowOffset[std::size_t(k)] = std::int32_t(row * gather.pitch);
#endif
            }
            TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
            int x0 = stripX;
#ifdef ROVIDIRO_RADIAL_AVX2
            for (int g = 0; g < nearGroups; ++g, x0 += 8)
                ZoomEightNear(z, nearPlan, g, drow + (x0 - view.sX));
            for (; wide && x0 + 7 <= stripEnd; x0 += 8) {
                if (!z.clampColumns && std::max<long long>(x0 + 7, originCol) < W)
                    ZoomEightGather<false>(gather, z, rowOffset.data(), x0, drow + (x0 - view.sX));
                else
                    ZoomEightGather<true>(gather, z, rowOffset.data(), x0, drow + (x0 - view.sX));
            }
#endif
            if (z.clampColumns)
                ZoomPortable<true>(z, x0, stripEnd, drow + (x0 - view.sX));
            else
                ZoomPortable<false>(z, x0, stripEnd, drow + (x0 - view.sX));
        }
    }
}

namespace {

using point_angle::DirectionsEight;
using point_angle::PointDirection;

// What every pixel shares: the samples' distances t and weights w, their weight sum and the
// picture's bounds.
struct TPointSamples {
    std::vector<float> t, w;
    std::vector<float> wG, wR; // w / 2^8 and w / 2^16, exact: they weigh G and R left in place
    std::vector<double> tWide; // t, for the vector paths
    float weightSum = 0;
    int W = 0, H = 0;

    int reach = 0; // samples lie less than this far from their pixel in each direction (the Length)

    // Whether all samples of the pixels x0..x1 of row y lie inside the picture and left of its last
    // column: |c t| < Length puts floor(c t) in -Length..Length - 1.
    bool Inside(int x0, int x1, int y) const {
        return x0 >= reach && x1 + reach < W && y >= reach && y + reach <= H;
    }

    // Trunc(sum / weight sum). A sum over the weight sum (below 2^19) that is not a whole number
    // lies at least 2^-42 from one, more than the rounding of either precision moves it, so double
    // and extended precision truncate alike.
    std::uint8_t Mean(float sum) const {
        return std::uint8_t(std::clamp(int(sum / double(weightSum)), 0, 255));
    }
};

// The portable path takes pixels in groups so that their independent sums overlap in the processor.
constexpr int kPointLanes = 4;

// The weighted sums of the pixels x[l] of row y with unit vectors (c[l], s[l]), into
// sum[channel][l] (B, G, R); kClamp is false when every sample lies inside the picture.
//
// Exactness of the double arithmetic, against extended precision:
// - c * t is a product of two singles, exact in a double; trunc(c * t + x) clamped to 0..W equals
//   x + floor(c * t) clamped, since both clamp a negative value to 0.
// - t >= 1 makes every t, w, channel * w and running sum a multiple of 2^-23; with Length <= 300
//   and Quality <= 5 the sums stay below 2^27, so each addition is exact in a double and the one
//   rounding to single is the one that extended precision makes.
template <bool kClamp>
void SumPortable(const PConstScanLines& rows, const TPointSamples& ps, long long y, const long long* x,
                 const float* c, const float* s, float (&sum)[3][kPointLanes]) {
    double sb[kPointLanes] = {}, sg[kPointLanes] = {}, sr[kPointLanes] = {};
    for (std::size_t k = 0; k < ps.t.size(); ++k) {
        const double t = ps.t[k], w = ps.w[k];
        for (int l = 0; l < kPointLanes; ++l) {
            long long col = x[l] + FloorInt(c[l] * t), row = y + FloorInt(s[l] * t);
            if constexpr (kClamp) {
                col = std::clamp<long long>(col, 0, ps.W);
                row = std::clamp<long long>(row, 0, ps.H);
            }
            const auto* p = reinterpret_cast<const std::uint8_t*>(rows[std::size_t(row)] + col);
            sb[l] = float(sb[l] + p[0] * w);
            sg[l] = float(sg[l] + p[1] * w);
            sr[l] = float(sr[l] + p[2] * w);
        }
    }
    for (int l = 0; l < kPointLanes; ++l)
        sum[0][l] = float(sb[l]), sum[1][l] = float(sg[l]), sum[2][l] = float(sr[l]);
}

// Up to kPointLanes pixels x0.. of row y, the portable way.
void PointGroupPortable(const PConstScanLines& rows, const TPointSamples& ps, long long cx, long long cy,
                        int y, int x0, int lanes, TRGB24* out) {
    long long x[kPointLanes];
    float c[kPointLanes], s[kPointLanes], sum[3][kPointLanes];
    // Spare lanes repeat the group's last pixel and are not written.
    for (int l = 0; l < kPointLanes; ++l) {
        x[l] = x0 + std::min(l, lanes - 1);
        PointDirection(cy - y, cx - x[l], c[l], s[l]);
    }
    if (ps.Inside(x0, x0 + lanes - 1, y))
        SumPortable<false>(rows, ps, y, x, c, s, sum);
    else
        SumPortable<true>(rows, ps, y, x, c, s, sum);
    for (int l = 0; l < lanes; ++l) out[l] = {ps.Mean(sum[0][l]), ps.Mean(sum[1][l]), ps.Mean(sum[2][l])};
}

#ifdef ROVIDIRO_RADIAL_AVX2
// The point blur eight pixels at a time, with AVX2 and FMA. The sums are the portable path's: a fused
// multiply-add rounds sum + channel * w once, from its exact value, as the portable path does; the
// sample positions are the same floors of exact products.

// The floors of the exact double products (low, high) * t, as eight 32-bit integers.
__attribute__((target("avx2,fma"))) inline __m256i FloorProducts(__m256d low, __m256d high, __m256d t) {
    const __m128i l = _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_mul_pd(low, t)));
    const __m128i h = _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_mul_pd(high, t)));
    return _mm256_set_m128i(h, l);
}

// acc + (the low byte of each lane) * w, rounded once.
__attribute__((target("avx2,fma"))) inline __m256 AddWeighted(__m256i lanes, __m256 w, __m256 acc) {
    return _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_and_si256(lanes, _mm256_set1_epi32(0xFF))), w, acc);
}

template <bool kEdges>
__attribute__((target("avx2,fma"))) void SumEight(const TSourceGather& g, const TPointSamples& ps, int y,
                                                  int x0, const float* c, const float* s,
                                                  float (&sum)[3][8]) {
    const __m256 cf = _mm256_loadu_ps(c), sf = _mm256_loadu_ps(s);
    const __m256d cLow = _mm256_cvtps_pd(_mm256_castps256_ps128(cf)),
                  cHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(cf, 1));
    const __m256d sLow = _mm256_cvtps_pd(_mm256_castps256_ps128(sf)),
                  sHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(sf, 1));
    const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i ys = _mm256_set1_epi32(y), pitch = _mm256_set1_epi32(g.pitch);
    const __m256i zero = _mm256_setzero_si256(), lastRow = _mm256_set1_epi32(ps.H);
    __m256 sb = _mm256_setzero_ps(), sg = sb, sr = sb;
    for (std::size_t k = 0; k < ps.t.size(); ++k) {
        const __m256d t = _mm256_set1_pd(ps.t[k]);
        const __m256i col = _mm256_add_epi32(xs, FloorProducts(cLow, cHigh, t));
        __m256i row = _mm256_add_epi32(ys, FloorProducts(sLow, sHigh, t));
        if constexpr (kEdges) row = _mm256_min_epi32(_mm256_max_epi32(row, zero), lastRow);
        const __m256i bytes = GatherPixels<kEdges>(g, _mm256_mullo_epi32(row, pitch), col, ps.W);
        const __m256 w = _mm256_set1_ps(ps.w[k]);
        sb = AddWeighted(bytes, w, sb);
        sg = AddWeighted(_mm256_srli_epi32(bytes, 8), w, sg);
        sr = AddWeighted(_mm256_srli_epi32(bytes, 16), w, sr);
    }
    _mm256_storeu_ps(sum[0], sb);
    _mm256_storeu_ps(sum[1], sg);
    _mm256_storeu_ps(sum[2], sr);
}

// TPointSamples::Mean of one channel's eight sums: the same double quotients, truncated.
__attribute__((target("avx2,fma"))) inline __m256i MeansEight(const float* sum, __m256d weightSum) {
    const __m256 v = _mm256_loadu_ps(sum);
    const __m128i low =
        _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(v)), weightSum));
    const __m128i high =
        _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)), weightSum));
    const __m256i q = _mm256_set_m128i(high, low);
    return _mm256_min_epi32(_mm256_max_epi32(q, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// The means of eight pixels into out[0..7]: each lane B + 2^8 G + 2^16 R, its three bytes picked
// out of every 128-bit half and stored as twelve bytes, so that nothing past the eighth pixel is
// written.
__attribute__((target("avx2,fma"))) void StoreMeansEight(const float (&sum)[3][8], float weightSum,
                                                         TRGB24* out) {
    const __m256d ws = _mm256_set1_pd(double(weightSum));
    const __m256i pixels =
        _mm256_or_si256(_mm256_or_si256(MeansEight(sum[0], ws), _mm256_slli_epi32(MeansEight(sum[1], ws), 8)),
                        _mm256_slli_epi32(MeansEight(sum[2], ws), 16));
    const __m256i packed =
        _mm256_shuffle_epi8(pixels, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                                     0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    auto* bytes = reinterpret_cast<std::uint8_t*>(out);
    const __m128i low = _mm256_castsi256_si128(packed), high = _mm256_extracti128_si256(packed, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), low);
    const int lowTail = _mm_extract_epi32(low, 2), highTail = _mm_extract_epi32(high, 2);
    std::memcpy(bytes + 8, &lowTail, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 12), high);
    std::memcpy(bytes + 20, &highTail, 4);
}

// SumEight for pixels whose samples all lie inside the picture, left of its last column. The byte
// offset 3 (x + floor(c t)) + (y + floor(s t)) pitch is formed in double precision, where every term
// and partial sum is a whole number below 2^31, hence exact. A channel is taken in place, as 2^8 G or
// 2^16 R (below 2^24, so exact in single precision), and weighed by w / 2^8 or w / 2^16: the product
// is G w exactly, so the fused sum rounds the same value as before.
__attribute__((target("avx2,fma"))) void SumEightInside(const TSourceGather& g, const TPointSamples& ps,
                                                        int y, int x0, const float* c, const float* s,
                                                        float (&sum)[3][8]) {
    const __m256 cf = _mm256_loadu_ps(c), sf = _mm256_loadu_ps(s);
    const __m256d cLow = _mm256_cvtps_pd(_mm256_castps256_ps128(cf)),
                  cHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(cf, 1));
    const __m256d sLow = _mm256_cvtps_pd(_mm256_castps256_ps128(sf)),
                  sHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(sf, 1));
    const __m256d pitch = _mm256_set1_pd(g.pitch), three = _mm256_set1_pd(3);
    const __m256d rowStart = _mm256_set1_pd(double(y) * g.pitch + 3.0 * x0);
    const __m256d baseLow = _mm256_add_pd(rowStart, _mm256_setr_pd(0, 3, 6, 9));
    const __m256d baseHigh = _mm256_add_pd(rowStart, _mm256_setr_pd(12, 15, 18, 21));
    const __m256i blue = _mm256_set1_epi32(0xFF), green = _mm256_set1_epi32(0xFF00),
                  red = _mm256_set1_epi32(0xFF0000);
    __m256 sb = _mm256_setzero_ps(), sg = sb, sr = sb;
    const double* ts = ps.tWide.data();
    const float *ws = ps.w.data(), *wGs = ps.wG.data(), *wRs = ps.wR.data();
    const std::size_t n = ps.t.size();
    for (std::size_t k = 0; k < n; ++k) {
        const __m256d t = _mm256_set1_pd(ts[k]);
        const __m256d low =
            _mm256_fmadd_pd(_mm256_floor_pd(_mm256_mul_pd(sLow, t)), pitch,
                            _mm256_fmadd_pd(_mm256_floor_pd(_mm256_mul_pd(cLow, t)), three, baseLow));
        const __m256d high =
            _mm256_fmadd_pd(_mm256_floor_pd(_mm256_mul_pd(sHigh, t)), pitch,
                            _mm256_fmadd_pd(_mm256_floor_pd(_mm256_mul_pd(cHigh, t)), three, baseHigh));
        const __m256i offset = _mm256_set_m128i(_mm256_cvttpd_epi32(high), _mm256_cvttpd_epi32(low));
        const __m256i bytes = _mm256_i32gather_epi32(reinterpret_cast<const int*>(g.base), offset, 1);
        sb = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_and_si256(bytes, blue)), _mm256_set1_ps(ws[k]), sb);
        sg = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_and_si256(bytes, green)), _mm256_set1_ps(wGs[k]), sg);
        sr = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_and_si256(bytes, red)), _mm256_set1_ps(wRs[k]), sr);
    }
    _mm256_storeu_ps(sum[0], sb);
    _mm256_storeu_ps(sum[1], sg);
    _mm256_storeu_ps(sum[2], sr);
}

// GCC 12's AVX-512 intrinsics start from undefined registers, which its warnings take for reads of
// uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// SumEightInside for sixteen pixels with AVX-512: eight doubles to a register, and the floors and
// the gather of all sixteen at once.
__attribute__((target("avx512f,avx2,fma"), noinline)) void
SumSixteenInside(const TSourceGather& g, const TPointSamples& ps, int y, int x0, const float* c,
                 const float* s, float (&sum)[3][16]) {
    const __m512d cLow = _mm512_cvtps_pd(_mm256_loadu_ps(c)), cHigh = _mm512_cvtps_pd(_mm256_loadu_ps(c + 8));
    const __m512d sLow = _mm512_cvtps_pd(_mm256_loadu_ps(s)), sHigh = _mm512_cvtps_pd(_mm256_loadu_ps(s + 8));
    const __m512d pitch = _mm512_set1_pd(g.pitch), three = _mm512_set1_pd(3);
    const __m512d rowStart = _mm512_set1_pd(double(y) * g.pitch + 3.0 * x0);
    const __m512d baseLow = _mm512_add_pd(rowStart, _mm512_setr_pd(0, 3, 6, 9, 12, 15, 18, 21));
    const __m512d baseHigh = _mm512_add_pd(rowStart, _mm512_setr_pd(24, 27, 30, 33, 36, 39, 42, 45));
    const __m512i blue = _mm512_set1_epi32(0xFF), green = _mm512_set1_epi32(0xFF00),
                  red = _mm512_set1_epi32(0xFF0000);
    constexpr int kFloor = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
    __m512 sb = _mm512_setzero_ps(), sg = sb, sr = sb;
    const double* ts = ps.tWide.data();
    const float *ws = ps.w.data(), *wGs = ps.wG.data(), *wRs = ps.wR.data();
    const std::size_t n = ps.t.size();
    for (std::size_t k = 0; k < n; ++k) {
        const __m512d t = _mm512_set1_pd(ts[k]);
        const __m512d low = _mm512_fmadd_pd(
            _mm512_roundscale_pd(_mm512_mul_pd(sLow, t), kFloor), pitch,
            _mm512_fmadd_pd(_mm512_roundscale_pd(_mm512_mul_pd(cLow, t), kFloor), three, baseLow));
        const __m512d high = _mm512_fmadd_pd(
            _mm512_roundscale_pd(_mm512_mul_pd(sHigh, t), kFloor), pitch,
            _mm512_fmadd_pd(_mm512_roundscale_pd(_mm512_mul_pd(cHigh, t), kFloor), three, baseHigh));
        const __m512i offset = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(low)),
                                                  _mm512_cvttpd_epi32(high), 1);
        const __m512i bytes = _mm512_i32gather_epi32(offset, g.base, 1);
        sb = _mm512_fmadd_ps(_mm512_cvtepi32_ps(_mm512_and_si512(bytes, blue)), _mm512_set1_ps(ws[k]), sb);
        sg = _mm512_fmadd_ps(_mm512_cvtepi32_ps(_mm512_and_si512(bytes, green)), _mm512_set1_ps(wGs[k]), sg);
        sr = _mm512_fmadd_ps(_mm512_cvtepi32_ps(_mm512_and_si512(bytes, red)), _mm512_set1_ps(wRs[k]), sr);
    }
    _mm512_storeu_ps(sum[0], sb);
    _mm512_storeu_ps(sum[1], sg);
    _mm512_storeu_ps(sum[2], sr);
}

// Sixteen pixels x0.. of row y, all of whose samples lie inside the picture, with AVX-512.
__attribute__((target("avx512f,avx2,fma"))) void PointGroupSixteen(const TSourceGather& g,
                                                                   const TPointSamples& ps, long long cx,
                                                                   long long cy, int y, int x0, TRGB24* out) {
    float c[16], s[16], sum[3][16];
    point_angle::DirectionsEightWide(cy - y, cx - x0, c, s);
    point_angle::DirectionsEightWide(cy - y, cx - x0 - 8, c + 8, s + 8);
    SumSixteenInside(g, ps, y, x0, c, s, sum);
    float half[3][8];
    for (int h = 0; h < 2; ++h) {
        for (int ch = 0; ch < 3; ++ch) std::copy_n(sum[ch] + 8 * h, 8, half[ch]);
        StoreMeansEight(half, ps.weightSum, out + 8 * h);
    }
}

#pragma GCC diagnostic pop

// Eight pixels x0.. of row y, the AVX2 way.
__attribute__((target("avx2,fma"))) void PointGroupEight(const TSourceGather& g, const TPointSamples& ps,
                                                         long long cx, long long cy, int y, int x0,
                                                         TRGB24* out) {
    float c[8], s[8], sum[3][8];
    DirectionsEight(cy - y, cx - x0, c, s);
    if (ps.Inside(x0, x0 + 7, y))
        SumEightInside(g, ps, y, x0, c, s, sum);
    else
        SumEight<true>(g, ps, y, x0, c, s, sum);
    StoreMeansEight(sum, ps.weightSum, out);
}
#endif

} // namespace

void GfxPointBlur(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int quality, int length,
                  float originX, float originY) {
    const int W = src.Width() - 1, H = src.Height() - 1;
    const int Q = std::clamp(quality, 1, 5), L = std::clamp(length, 1, 300);
    const long long cx = TruncOrigin(W / 2.0L * (1 + static_cast<long double>(originX)));
    const long long cy = TruncOrigin(H / 2.0L * (1 + static_cast<long double>(originY)));
    const float delta = float(1.0L / Q);

    // The distances t and weights w of the samples, and their weight sum, are the same for every
    // pixel.
    TPointSamples ps;
    ps.W = W, ps.H = H, ps.reach = L;
    for (float t = 1; t < L; t = float(static_cast<long double>(t) + delta)) {
        ps.t.push_back(t);
        ps.w.push_back(float(L - static_cast<long double>(t)));
    }
    if (ps.t.empty()) {
        // Length 1 takes no sample: there is nothing to blur with, the picture stays as it is.
        CopyBlock(view);
        return;
    }
    for (const float w : ps.w) {
        ps.weightSum = float(ps.weightSum + static_cast<double>(w));
        ps.wG.push_back(w / 256);
        ps.wR.push_back(w / 65536);
    }
    ps.tWide.assign(ps.t.begin(), ps.t.end());

#ifdef ROVIDIRO_RADIAL_AVX2
    TSourceGather gather;
    const bool wide = PrepareGather(view.SRow, W, gather);
    const bool wide512 = wide && IsaActive(TIsa::Avx512);
#endif
    // Strips of columns keep the source rows that the samples of a pixel row reach in the cache.
    constexpr int kStrip = 64;
    for (int stripX = view.sX; stripX <= view.eX; stripX += kStrip)
        for (int y = view.sY; y <= view.eY; ++y) {
            TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
            const int stripEnd = std::min(view.eX, stripX + kStrip - 1);
            int x0 = stripX;
#ifdef ROVIDIRO_RADIAL_AVX2
            while (wide && x0 + 7 <= stripEnd) {
                if (wide512 && x0 + 15 <= stripEnd && ps.Inside(x0, x0 + 15, y)) {
                    PointGroupSixteen(gather, ps, cx, cy, y, x0, drow + (x0 - view.sX));
                    x0 += 16;
                } else {
                    PointGroupEight(gather, ps, cx, cy, y, x0, drow + (x0 - view.sX));
                    x0 += 8;
                }
            }
#endif
            for (; x0 <= stripEnd; x0 += kPointLanes)
                PointGroupPortable(view.SRow, ps, cx, cy, y, x0, std::min(kPointLanes, stripEnd - x0 + 1),
                                   drow + (x0 - view.sX));
        }
}

} // namespace rovidiro

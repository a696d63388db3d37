// Zoom blur and point blur: radial averages around an origin in the picture. Zoom blur marches from
// each pixel toward the origin in 24.8 fixed point; point blur takes linearly weighted samples away
// from the origin in single precision. The plain code comes first (once); the vector kernels follow,
// one source compiled for each Highway target, a vector of pixels of a row at a time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filters/radial_blur.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/catalogue.h"
#include "engine/color_tables.h"
#include "engine/filters/point_blur_direction-inl.h"
#include "engine/filters/point_blur_direction.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#ifndef ROVIDIRO_RADIAL_BLUR_PLAIN_CODE
#define ROVIDIRO_RADIAL_BLUR_PLAIN_CODE

namespace rovidiro {

namespace {

// The widest vector group of pixels (16 lanes of 32 bits): how far past a block's last column a
// group's spare lanes may reach.
constexpr int kWidestGroup = 16;

// Strips of columns keep the source rows that the samples of a pixel row reach in the cache.
constexpr int kStrip = 64;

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

// The vector paths read a sample as the four bytes at the pixel's first byte, through a gather at
// 32-bit offsets from the first row; the fourth byte belongs to the next pixel, so a sample in the
// last column is read one byte earlier and shifted into place.
struct TSourceGather {
    const std::uint8_t* base = nullptr; // the first row
    std::int32_t pitch = 0;             // bytes from one row to the next
};

// Offsets from the first row are 32-bit lanes.
constexpr std::intptr_t kGatherSpan = std::intptr_t(1) << 31;

// The first row and the pitch of the source, or false when the rows are not evenly spaced or when
// offsets do not fit in 32 bits.
bool PrepareGather(const PConstScanLines& rows, int W, TSourceGather& g) {
    if (rows.empty()) return false;
    const auto base = std::intptr_t(rows[0]);
    const std::intptr_t pitch = rows.size() > 1 ? std::intptr_t(rows[1]) - base : 0;
    const std::intptr_t span =
        std::intptr_t(rows.size()) * (pitch < 0 ? -pitch : pitch) + 3 * std::intptr_t(W) + 4;
    if (span >= kGatherSpan) return false;
    for (std::size_t y = 0; y < rows.size(); ++y)
        if (std::intptr_t(rows[y]) != base + std::intptr_t(y) * pitch) return false;
    g.base = reinterpret_cast<const std::uint8_t*>(rows[0]);
    g.pitch = std::int32_t(pitch);
    return true;
}

// The zoom blur's work for one block: the sample rows of the pixel row in hand and each column's
// 24.8 step toward the origin.
struct TZoomPlan {
    std::vector<const TRGB24*> rows;    // the sample rows of the pixel row in hand, one per sample
    std::vector<std::int32_t> rowBytes; // their offsets from the first row (vector paths)
    // The column step of each block column and of the kWidestGroup columns after the block, which
    // the spare lanes of a vector group take; in 32 bits for the vector paths.
    std::vector<long long> dx;
    std::vector<std::int32_t> dx32;
    int sX = 0, W = 0, H = 0, meanShift = 0;
    long long cy = 0, S = 0, scale = 1;
    long long originCol = 0; // without clamping, a sample lies between its pixel's column and this one
    bool clampColumns = false;

    void SetRow(const TGfxBlockView& view, int y, std::int32_t pitch) {
        const long long dy = (S * (cy - 256LL * y)) / scale;
        long long py = 256LL * y;
        for (std::size_t k = 0; k < rows.size(); ++k, py += dy) {
            const long long row = std::clamp<long long>(py >> 8, 0, H);
            rows[k] = view.SRow[std::size_t(row)];
            rowBytes[k] = std::int32_t(row * pitch);
        }
    }
};

// The sums of at most kMostZoomSamples bytes: the vector paths hold two of them apart in 32 bits.
constexpr int kMostZoomSamples = 64;
static_assert(kMostZoomSamples * 255 < 1 << 16);

// Pixels x0..x1 of one row, the portable way, into out[0..x1 - x0]. The plan's fields are read into
// locals first: the stores to out might otherwise alias them for the compiler, which would read them
// again for every pixel.
template <bool kClampColumns> void ZoomPortable(const TZoomPlan& z, int x0, int x1, TRGB24* out) {
    const TRGB24* rows[kMostZoomSamples];
    const std::size_t n = z.rows.size();
    std::copy(z.rows.begin(), z.rows.end(), rows);
    const long long* dxs = z.dx.data();
    const int W = z.W, meanShift = z.meanShift;
    for (int x = x0; x <= x1; ++x) {
        const long long dx = dxs[x - z.sX];
        long long px = 256LL * x;
        std::uint32_t sb = 0, sg = 0, sr = 0;
        for (std::size_t k = 0; k < n; ++k) {
            long long col = px >> 8;
            if constexpr (kClampColumns) col = std::clamp<long long>(col, 0, W);
            const auto* p = reinterpret_cast<const std::uint8_t*>(rows[k] + col);
            sb += p[0];
            sg += p[1];
            sr += p[2];
            px += dx;
        }
        out[x - x0] = {std::uint8_t(sb >> meanShift), std::uint8_t(sg >> meanShift),
                       std::uint8_t(sr >> meanShift)};
    }
}

void ZoomBlockPortable(const TGfxBlockView& view, TZoomPlan& z) {
    for (int stripX = view.sX; stripX <= view.eX; stripX += kStrip) {
        const int stripEnd = std::min(view.eX, stripX + kStrip - 1);
        for (int y = view.sY; y <= view.eY; ++y) {
            z.SetRow(view, y, 0);
            // The strip's pixels go to the stack first and are copied after: stored in place, the
            // time swung by 40% with where the output lay in memory against the source.
            TRGB24 strip[kStrip];
            if (z.clampColumns)
                ZoomPortable<true>(z, stripX, stripEnd, strip);
            else
                ZoomPortable<false>(z, stripX, stripEnd, strip);
            std::memcpy(view.DRow[std::size_t(y - view.sY)] + (stripX - view.sX), strip,
                        sizeof(TRGB24) * std::size_t(stripEnd - stripX + 1));
        }
    }
}

// The longest Length and the finest Quality of the point blur.
constexpr int kLongestLength = 300, kFinestQuality = 5;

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
static_assert(255.0 * kLongestLength * (kLongestLength * kFinestQuality) < 0x1p27);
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
        point_angle::PointDirection(cy - y, cx - x[l], c[l], s[l]);
    }
    if (ps.Inside(x0, x0 + lanes - 1, y))
        SumPortable<false>(rows, ps, y, x, c, s, sum);
    else
        SumPortable<true>(rows, ps, y, x, c, s, sum);
    for (int l = 0; l < lanes; ++l) out[l] = {ps.Mean(sum[0][l]), ps.Mean(sum[1][l]), ps.Mean(sum[2][l])};
}

void PointBlockPortable(const TGfxBlockView& view, const TPointSamples& ps, long long cx, long long cy) {
    for (int stripX = view.sX; stripX <= view.eX; stripX += kStrip)
        for (int y = view.sY; y <= view.eY; ++y) {
            TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
            const int stripEnd = std::min(view.eX, stripX + kStrip - 1);
            for (int x0 = stripX; x0 <= stripEnd; x0 += kPointLanes)
                PointGroupPortable(view.SRow, ps, cx, cy, y, x0, std::min(kPointLanes, stripEnd - x0 + 1),
                                   drow + (x0 - view.sX));
        }
}

} // namespace

} // namespace rovidiro

#endif

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {
namespace {

#if HWY_TARGET != HWY_SCALAR

// The samples of a vector of pixels at byte offsets rowOffset + 3 * col from the first row; with
// kEdges, col may be the last column W, and is clamped to 0..W first.
template <bool kEdges, class DI>
hn::Vec<hn::RebindToUnsigned<DI>> GatherPixels(DI di, const TSourceGather& g, hn::Vec<DI> rowOffset,
                                               hn::Vec<DI> col, int W) {
    const hn::RebindToUnsigned<DI> du;
    auto atLast = hn::Zero(di); // -1 in the lanes of the last column
    if constexpr (kEdges) {
        const auto last = hn::Set(di, W);
        col = hn::Min(hn::Max(col, hn::Zero(di)), last);
        atLast = hn::VecFromMask(di, col == last);
    }
    const auto offset = rowOffset + atLast + col + col + col;
    const auto bytes =
        hn::BitCast(du, hn::GatherOffset(di, reinterpret_cast<const std::int32_t*>(g.base), offset));
    if constexpr (kEdges) return bytes >> (hn::BitCast(du, atLast) & hn::Set(du, 8));
    return bytes;
}

// Stores the first `count` of the pixels (B, G, R) held in three vectors of bytes.
template <class D8>
void StorePixels(D8 d8, hn::Vec<D8> b, hn::Vec<D8> g, hn::Vec<D8> r, int count, TRGB24* out) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(out);
    if (count == int(hn::Lanes(d8))) return hn::StoreInterleaved3(b, g, r, d8, bytes);
    std::uint8_t spill[3 * kWidestGroup];
    hn::StoreInterleaved3(b, g, r, d8, spill);
    std::memcpy(bytes, spill, 3 * std::size_t(count));
}

// The zoom blur on a vector of pixels, when every 24.8 position fits in 32 bits. A sample is a lane
// B + 2^8 G + 2^16 R; the sums of at most kMostZoomSamples bytes stay below 2^16, so the sum of the
// lanes masked to B and R holds both apart, and the plain sum of the lanes less that one is 2^8
// times the sum of G.
template <class DU> struct TZoomSums {
    hn::Vec<DU> all, blueRed;

    explicit TZoomSums(DU du) : all(hn::Zero(du)), blueRed(hn::Zero(du)) {}

    void Add(DU du, hn::Vec<DU> sample) {
        all = all + sample;
        blueRed = blueRed + (sample & hn::Set(du, 0x00FF00FF));
    }

    // A mean is at most 255 (n samples of at most 255, shifted right by log2 n), so the saturating
    // demotion to bytes keeps it as it is.
    void StoreMeans(DU du, int meanShift, int count, TRGB24* out) const {
        const hn::RebindToSigned<DU> di;
        const hn::Rebind<std::uint8_t, DU> d8;
        const auto mean = [&](hn::Vec<DU> sum) {
            return hn::DemoteTo(d8, hn::BitCast(di, hn::ShiftRightSame(sum, meanShift)));
        };
        StorePixels(d8, mean(blueRed & hn::Set(du, 0xFFFF)), mean(hn::ShiftRight<8>(all - blueRed)),
                    mean(hn::ShiftRight<16>(blueRed)), count, out);
    }
};

// The samples through gathers, on the plan's sample rows; kEdges clamps the columns and handles the
// last column. The first `count` pixels x0.. are stored; the spare lanes take the columns after them.
template <bool kEdges, class DU>
void ZoomGroupGather(DU du, const TSourceGather& g, const TZoomPlan& z, int x0, int count, TRGB24* out) {
    const hn::RebindToSigned<DU> di;
    const auto dx = hn::LoadU(di, z.dx32.data() + (x0 - z.sX));
    auto px = hn::ShiftLeft<8>(hn::Set(di, x0) + hn::Iota(di, 0));
    TZoomSums<DU> sums(du);
    for (std::size_t k = 0; k < z.rows.size(); ++k) {
        const auto bytes =
            GatherPixels<kEdges>(di, g, hn::Set(di, z.rowBytes[k]), hn::ShiftRight<8>(px), z.W);
        sums.Add(du, bytes & hn::Set(du, 0x00FFFFFF));
        px = px + dx;
    }
    sums.StoreMeans(du, z.meanShift, count, out);
}

// The samples through 16-byte loads and a byte shuffle, for groups whose samples are not clamped
// and lie at least kNearMargin columns left of the last one.
//
// Neighbouring pixels step apart by 256 + k (dx(x + 1) - dx(x)) in 24.8 fixed point, where the step
// dx never grows with x and shrinks by at most S / n + 1 per column; with k < n that is more than 0
// and at most 256 (k (S / n + 1) < 100 + n <= 164), so at every sample the columns of pixels x..x + 3
// are c, c + d1, c + d2, c + d3 with 0 <= d1 <= d2 <= d3 <= 3: the 12 bytes from 3 c hold them all,
// and the 16 loaded from there end inside the row when c + kNearMargin <= W. Each 128-bit block of
// a vector holds four pixels; the columns depend on the pixel's column and the sample only, so each
// strip of columns works out the loads and shuffles of its groups once, for all its rows.
constexpr int kNearMargin = 5;
static_assert(3 * (kNearMargin - 1) + 3 < 16 && 3 * kNearMargin + 3 >= 16);

struct TZoomNear {
    std::vector<std::uint8_t>
        pick; // group g, sample k: per pixel its three bytes among its block's 16, then a zero
    std::vector<std::int32_t>
        at; // group g, sample k: per block the bytes from the row's start to its first column
    int lanes = 0;

    void Plan(const TZoomPlan& z, int x0, int groups, int vectorLanes) {
        lanes = vectorLanes;
        const std::size_t n = z.rows.size(), blocks = std::size_t(lanes / 4);
        pick.resize(std::size_t(groups) * n * std::size_t(4 * lanes));
        at.resize(std::size_t(groups) * n * blocks);
        long long col[kWidestGroup];
        for (int g = 0; g < groups; ++g)
            for (std::size_t k = 0; k < n; ++k) {
                for (int l = 0; l < lanes; ++l) {
                    const int x = x0 + lanes * g + l;
                    col[l] = (256LL * x + (long long)k * z.dx[std::size_t(x - z.sX)]) >> 8;
                }
                const std::size_t i = std::size_t(g) * n + k;
                for (std::size_t b = 0; b < blocks; ++b) at[i * blocks + b] = std::int32_t(3 * col[4 * b]);
                std::uint8_t* index = pick.data() + i * std::size_t(4 * lanes);
                for (int l = 0; l < lanes; ++l) {
                    const int d = int(col[l] - col[l & ~3]);
                    for (int j = 0; j < 3; ++j) index[4 * l + j] = std::uint8_t(3 * d + j);
                    index[4 * l + 3] = 0x80;
                }
            }
    }
};

// The 16-byte pieces of a row at[0], at[1], ... into the 128-bit blocks of a vector, lowest first.
template <class D8> hn::Vec<D8> LoadBlocks(D8 d8, const std::uint8_t* row, const std::int32_t* at) {
    constexpr std::size_t kBytes = hn::MaxLanes(D8());
    if constexpr (kBytes <= 16) {
        return hn::LoadU(d8, row + at[0]);
    } else {
        const hn::Half<D8> dh;
        return hn::Combine(d8, LoadBlocks(dh, row, at + kBytes / 32), LoadBlocks(dh, row, at));
    }
}

template <class DU>
void ZoomGroupNear(DU du, const TZoomPlan& z, const TZoomNear& plan, int group, TRGB24* out) {
    const hn::Repartition<std::uint8_t, DU> d8;
    const std::size_t n = z.rows.size(), lanes = hn::Lanes(du), blocks = lanes / 4;
    const std::uint8_t* pick = plan.pick.data() + std::size_t(group) * n * 4 * lanes;
    const std::int32_t* at = plan.at.data() + std::size_t(group) * n * blocks;
    TZoomSums<DU> sums(du);
    for (std::size_t k = 0; k < n; ++k) {
        const auto bytes = LoadBlocks(d8, reinterpret_cast<const std::uint8_t*>(z.rows[k]), at + k * blocks);
        sums.Add(du, hn::BitCast(du, hn::TableLookupBytesOr0(bytes, hn::LoadU(d8, pick + k * 4 * lanes))));
    }
    sums.StoreMeans(du, z.meanShift, int(lanes), out);
}

#endif

} // namespace

// The zoom blur of one block, when every 24.8 position (of the spare lanes too) fits in 32 bits.
void ZoomBlockKernel(const TGfxBlockView& view, TZoomPlan& z, const TSourceGather& g) {
#if HWY_TARGET == HWY_SCALAR
    (void)g;
    ZoomBlockPortable(view, z);
#else
    const hn::ScalableTag<std::uint32_t> du;
    const int lanes = int(hn::Lanes(du));
    static_assert(hn::MaxLanes(decltype(du)()) <= kWidestGroup);
    TZoomNear nearPlan;
    for (int stripX = view.sX; stripX <= view.eX; stripX += kStrip) {
        const int stripEnd = std::min(view.eX, stripX + kStrip - 1);
        int nearGroups = 0;
        while (!z.clampColumns && stripX + lanes * (nearGroups + 1) - 1 <= stripEnd &&
               std::max<long long>(stripX + lanes * (nearGroups + 1) - 1, z.originCol) <= z.W - kNearMargin)
            ++nearGroups;
        nearPlan.Plan(z, stripX, nearGroups, lanes);
        for (int y = view.sY; y <= view.eY; ++y) {
            z.SetRow(view, y, g.pitch);
            TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
            int x0 = stripX;
            for (int group = 0; group < nearGroups; ++group, x0 += lanes)
                ZoomGroupNear(du, z, nearPlan, group, drow + (x0 - view.sX));
            for (; x0 <= stripEnd; x0 += lanes) {
                const int count = std::min(lanes, stripEnd - x0 + 1);
                if (count == lanes && !z.clampColumns &&
                    std::max<long long>(x0 + lanes - 1, z.originCol) < z.W)
                    ZoomGroupGather<false>(du, g, z, x0, count, drow + (x0 - view.sX));
                else
                    ZoomGroupGather<true>(du, g, z, x0, count, drow + (x0 - view.sX));
            }
        }
    }
#endif
}

namespace {

#if HWY_TARGET != HWY_SCALAR

// The point blur a vector of pixels at a time. The sums are the portable path's: a fused
// multiply-add rounds sum + channel * w once, from its exact value, as the portable path does; the
// sample positions are the same floors of exact products. Doubles take half a float vector.

// Doubles below 2^31 in magnitude, truncated to 32-bit integers. Highway's DemoteTo first clamps to
// the int32 range, a step more per conversion that these values never need.
template <class DD> hn::Vec<hn::Rebind<std::int32_t, DD>> TruncateToInt32(DD dd, hn::Vec<DD> v) {
#if HWY_TARGET == HWY_AVX2
    (void)dd;
    return hn::Vec<hn::Rebind<std::int32_t, DD>>{_mm256_cvttpd_epi32(v.raw)};
#elif HWY_TARGET == HWY_AVX3
    (void)dd;
    return hn::Vec<hn::Rebind<std::int32_t, DD>>{_mm512_cvttpd_epi32(v.raw)};
#else
    return hn::DemoteTo(hn::Rebind<std::int32_t, DD>(), v);
#endif
}

// The floors of the exact double products (low, high) * t, as 32-bit integers.
template <class DD>
hn::Vec<hn::Repartition<std::int32_t, DD>> FloorProducts(DD dd, hn::Vec<DD> low, hn::Vec<DD> high,
                                                         hn::Vec<DD> t) {
    const hn::Repartition<std::int32_t, DD> di;
    return hn::Combine(di, TruncateToInt32(dd, hn::Floor(high * t)), TruncateToInt32(dd, hn::Floor(low * t)));
}

// acc + (the low byte of each lane) * w, rounded once.
template <class DF, class VU> hn::Vec<DF> AddWeighted(DF df, VU lanes, hn::Vec<DF> w, hn::Vec<DF> acc) {
    const hn::RebindToSigned<DF> di;
    return hn::MulAdd(hn::ConvertTo(df, hn::BitCast(di, lanes & hn::Set(hn::DFromV<VU>(), 0xFF))), w, acc);
}

// The two halves of a float vector, in double.
template <class DF> struct TWideHalves {
    hn::Vec<hn::Repartition<double, DF>> low, high;

    TWideHalves(DF df, const float* v) {
        const hn::Repartition<double, DF> dd;
        const hn::Half<DF> dh;
        const auto f = hn::LoadU(df, v);
        low = hn::PromoteTo(dd, hn::LowerHalf(dh, f));
        high = hn::PromoteTo(dd, hn::UpperHalf(dh, f));
    }
};

// The weighted sums of the pixels x0.. of row y with unit vectors (c[l], s[l]) into sum[channel][l],
// every sample's row and column clamped to the picture.
template <class DF>
void SumEdges(DF df, const TSourceGather& g, const TPointSamples& ps, int y, int x0, const float* c,
              const float* s, float (*sum)[kWidestGroup]) {
    const hn::Repartition<double, DF> dd;
    const hn::RebindToSigned<DF> di;
    const TWideHalves<DF> cw(df, c), sw(df, s);
    const auto xs = hn::Set(di, x0) + hn::Iota(di, 0);
    const auto ys = hn::Set(di, y), pitch = hn::Set(di, g.pitch);
    const auto zero = hn::Zero(di), lastRow = hn::Set(di, ps.H);
    auto sb = hn::Zero(df), sg = sb, sr = sb;
    for (std::size_t k = 0; k < ps.t.size(); ++k) {
        const auto t = hn::Set(dd, ps.tWide[k]);
        const auto col = xs + FloorProducts(dd, cw.low, cw.high, t);
        const auto row = hn::Min(hn::Max(ys + FloorProducts(dd, sw.low, sw.high, t), zero), lastRow);
        const auto bytes = GatherPixels<true>(di, g, row * pitch, col, ps.W);
        const auto w = hn::Set(df, ps.w[k]);
        sb = AddWeighted(df, bytes, w, sb);
        sg = AddWeighted(df, hn::ShiftRight<8>(bytes), w, sg);
        sr = AddWeighted(df, hn::ShiftRight<16>(bytes), w, sr);
    }
    hn::StoreU(sb, df, sum[0]);
    hn::StoreU(sg, df, sum[1]);
    hn::StoreU(sr, df, sum[2]);
}

// SumEdges for pixels whose samples all lie inside the picture, left of its last column. The byte
// offset 3 (x + floor(c t)) + (y + floor(s t)) pitch is formed in double precision, where every term
// and partial sum is a whole number below kGatherSpan, hence exact. A channel is taken in place, as
// 2^8 G or 2^16 R (below 2^24, so exact in single precision), and weighed by w / 2^8 or w / 2^16: the
// product is G w exactly, so the fused sum rounds the same value as before.
template <class DF>
void SumInside(DF df, const TSourceGather& g, const TPointSamples& ps, int y, int x0, const float* c,
               const float* s, float (*sum)[kWidestGroup]) {
    const hn::Repartition<double, DF> dd;
    const hn::RebindToSigned<DF> di;
    const hn::RebindToUnsigned<DF> du;
    const TWideHalves<DF> cw(df, c), sw(df, s);
    const auto pitch = hn::Set(dd, g.pitch), three = hn::Set(dd, 3);
    const auto rowStart = hn::Set(dd, double(y) * g.pitch + 3.0 * x0);
    const auto baseLow = rowStart + three * hn::Iota(dd, 0);
    const auto baseHigh = rowStart + three * hn::Iota(dd, double(hn::Lanes(dd)));
    const auto blue = hn::Set(du, 0xFF), green = hn::Set(du, 0xFF00), red = hn::Set(du, 0xFF0000);
    auto sb = hn::Zero(df), sg = sb, sr = sb;
    const auto* base = reinterpret_cast<const std::int32_t*>(g.base);
    const double* ts = ps.tWide.data();
    const float *ws = ps.w.data(), *wGs = ps.wG.data(), *wRs = ps.wR.data();
    const std::size_t n = ps.t.size();
    // Samples a fraction of a pixel apart often fall on the same pixels, and a gather with its
    // conversions costs most of a sample, so a vector whose offsets did not change keeps the values
    // it had (gathering only the lanes that changed measured no faster). No offset is negative, so the
    // first samples are all gathered.
    auto previous = hn::Set(di, -1);
    auto vb = hn::Zero(df), vg = vb, vr = vb;
    for (std::size_t k = 0; k < n; ++k) {
        const auto t = hn::Set(dd, ts[k]);
        const auto low =
            hn::MulAdd(hn::Floor(sw.low * t), pitch, hn::MulAdd(hn::Floor(cw.low * t), three, baseLow));
        const auto high =
            hn::MulAdd(hn::Floor(sw.high * t), pitch, hn::MulAdd(hn::Floor(cw.high * t), three, baseHigh));
        const auto offset = hn::Combine(di, TruncateToInt32(dd, high), TruncateToInt32(dd, low));
        if (!hn::AllTrue(di, offset == previous)) {
            const auto bytes = hn::BitCast(du, hn::GatherOffset(di, base, offset));
            vb = hn::ConvertTo(df, hn::BitCast(di, bytes & blue));
            vg = hn::ConvertTo(df, hn::BitCast(di, bytes & green));
            vr = hn::ConvertTo(df, hn::BitCast(di, bytes & red));
            previous = offset;
        }
        sb = hn::MulAdd(vb, hn::Set(df, ws[k]), sb);
        sg = hn::MulAdd(vg, hn::Set(df, wGs[k]), sg);
        sr = hn::MulAdd(vr, hn::Set(df, wRs[k]), sr);
    }
    hn::StoreU(sb, df, sum[0]);
    hn::StoreU(sg, df, sum[1]);
    hn::StoreU(sr, df, sum[2]);
}

// TPointSamples::Mean of one channel's sums: the same double quotients, truncated, then held to
// 0..255.
template <class DF> hn::Vec<hn::Rebind<std::uint8_t, DF>> Means(DF df, const float* sum, double weightSum) {
    const TWideHalves<DF> v(df, sum);
    const hn::Repartition<double, DF> dd;
    const hn::RebindToSigned<DF> di;
    const auto ws = hn::Set(dd, weightSum);
    const auto q = hn::Combine(di, TruncateToInt32(dd, v.high / ws), TruncateToInt32(dd, v.low / ws));
    return hn::DemoteTo(hn::Rebind<std::uint8_t, DF>(), q);
}

// The first `count` of the pixels x0.. of row y; the spare lanes take the columns after them, and
// stay clamped to the picture unless all lie inside.
template <class DF>
void PointGroup(DF df, const TSourceGather& g, const TPointSamples& ps, long long cx, long long cy, int y,
                int x0, int count, TRGB24* out) {
    const int lanes = int(hn::Lanes(df));
    float c[kWidestGroup], s[kWidestGroup], sum[3][kWidestGroup];
    PointDirectionsOfLanes(df, cy - y, cx - x0, c, s);
    if (ps.Inside(x0, x0 + lanes - 1, y))
        SumInside(df, g, ps, y, x0, c, s, sum);
    else
        SumEdges(df, g, ps, y, x0, c, s, sum);
    const hn::Rebind<std::uint8_t, DF> d8;
    const double weightSum = ps.weightSum;
    StorePixels(d8, Means(df, sum[0], weightSum), Means(df, sum[1], weightSum), Means(df, sum[2], weightSum),
                count, out);
}

#endif

} // namespace

// The point blur of one block.
void PointBlockKernel(const TGfxBlockView& view, const TPointSamples& ps, const TSourceGather& g,
                      long long cx, long long cy) {
#if HWY_TARGET == HWY_SCALAR
    (void)g;
    PointBlockPortable(view, ps, cx, cy);
#else
    const hn::ScalableTag<float> df;
    const int lanes = int(hn::Lanes(df));
    static_assert(hn::MaxLanes(decltype(df)()) <= kWidestGroup &&
                  kWidestGroup == point_angle::kWidestDirectionGroup);
    for (int stripX = view.sX; stripX <= view.eX; stripX += kStrip)
        for (int y = view.sY; y <= view.eY; ++y) {
            TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
            const int stripEnd = std::min(view.eX, stripX + kStrip - 1);
            for (int x0 = stripX; x0 <= stripEnd; x0 += lanes)
                PointGroup(df, g, ps, cx, cy, y, x0, std::min(lanes, stripEnd - x0 + 1),
                           drow + (x0 - view.sX));
        }
#endif
}

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro {

HWY_EXPORT(ZoomBlockKernel);
HWY_EXPORT(PointBlockKernel);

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
    case 2: n = kMostZoomSamples, s = 14; break;
    default: break;
    }

    TZoomPlan z;
    z.sX = view.sX, z.W = W, z.H = H;
    z.cy = cy, z.S = S, z.scale = 1LL << s;
    // 2^s = 256 * n: the sums of channel * 256 shifted right by s are the plain sums shifted right by
    // s - 8.
    z.meanShift = s - 8;
    // Samples lie between the pixel and the origin (they cover at most 100/256 of the way), so with
    // the origin's column inside the picture no column needs clamping.
    z.clampColumns = cx < 0 || cx > 256LL * W;
    z.originCol = cx >> 8;
    // The column steps depend only on the column, the sample rows only on the row.
    long long widest = 0;
    for (int x = view.sX; x <= view.eX + kWidestGroup - 1; ++x) {
        z.dx.push_back((S * (cx - 256LL * x)) / z.scale);
        widest = std::max(widest, std::abs(z.dx.back()));
    }
    z.rows.resize(std::size_t(n));
    z.rowBytes.resize(std::size_t(n));

    // The vector paths hold the positions 256 x + k dx (k < n, x up to a spare lane's) in 32 bits.
    TSourceGather gather;
    if ((n - 1) * widest + 256LL * (W + kWidestGroup) < kGatherSpan && PrepareGather(view.SRow, W, gather)) {
        z.dx32.assign(z.dx.begin(), z.dx.end());
        ROVIDIRO_DISPATCH(ZoomBlockKernel)(view, z, gather);
    } else {
        ZoomBlockPortable(view, z);
    }
}

void GfxPointBlur(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int quality, int length,
                  float originX, float originY) {
    const int W = src.Width() - 1, H = src.Height() - 1;
    const int Q = std::clamp(quality, 1, kFinestQuality), L = std::clamp(length, 1, kLongestLength);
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

    TSourceGather gather;
    if (PrepareGather(view.SRow, W, gather))
        ROVIDIRO_DISPATCH(PointBlockKernel)(view, ps, gather, cx, cy);
    else
        PointBlockPortable(view, ps, cx, cy);
}

} // namespace rovidiro
#endif

// Point effects: an output pixel depends only on the source pixel at the same place (and, for the
// vignette, on that place in the picture). Floating-point work is extended precision (long double)
// unless a value is held in single precision; the per-pixel loops work from tables built per call
// and give exactly what the extended arithmetic gives. Sepia's vector kernel is one Highway source
// compiled for each vector level (foreach_target.h); the rest is compiled once, under HWY_ONCE.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filters/point.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/catalogue.h"
#include "engine/filters/filter_support.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// Sepia on the vector levels, in single precision. With the matrix entries mk (0..1 for strengths
// 0..100) rounded to floats fk, each channel is w = fma(f2, B, fma(f1, G, fma(f0, R, 512 + 5u))) with
// u = 2^-14 (or the products and sums apart: the bound covers both), so that w - 512 - 5u = v' lies
// in 0..512 and w's low 23 bits hold v' + 5u in units of u. Every entry moves by at most 2^-24 and
// every product and sum rounds by at most u / 2, so v' lies within 765 * 2^-24 + 6 u / 2 < 3.1 u of
// the extended sum v. The byte trunc(float(min(v, 255))) steps from n - 1 to n where v reaches
// n - h(n), h(n) <= 2^-17 = u / 8 being half the gap below n. So the integer part of v' + 5u is the
// byte (capped at 255) unless v' lies within 5u of a step n >= 1: such pixels (about one in 500)
// are listed for the long way. Highway's scalar target takes no pixel: the plain reading below is its
// path.
HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR

int SepiaPixelsKernel(const float*, const std::uint8_t*, std::uint8_t*, int, int*, int*) {
    return 0;
}

#else

// w's bits: 512 is 0x44000000, and the step nearest v' + 5u lies within 5u of it when the low 14
// bits are below 10; from 0x44004000 on, v' + 5u is 1 or more.
constexpr float kSepiaBias = 512.0f + 5 * 0x1p-14f;
constexpr std::int32_t kSepiaFractionMask = 0x3FFF, kSepiaNearUnits = 10;
constexpr std::int32_t kSepiaFirstStep = 0x44004000, kSepiaTopLevel = (0x44000000 >> 14) + 255;

// Every 128-bit block holds four pixels, 12 bytes: the three blocks' dwords of the pixels are
// spread one block to four pixels on the way in and packed again on the way out; within a block the
// byte shuffles take channel c of pixel j to or from dword j.
template <class DU> HWY_INLINE auto SpreadIndices(DU du) {
    alignas(64) std::uint32_t idx[hn::MaxLanes(du)];
    for (std::size_t i = 0; i < hn::Lanes(du); ++i)
        idx[i] = i % 4 < 3 ? std::uint32_t(3 * (i / 4) + i % 4) : 0;
    return hn::SetTableIndices(du, idx);
}
template <class DU> HWY_INLINE auto PackIndices(DU du) {
    alignas(64) std::uint32_t idx[hn::MaxLanes(du)];
    for (std::size_t q = 0; q < hn::Lanes(du); ++q)
        idx[q] = q < 3 * hn::Lanes(du) / 4 ? std::uint32_t(4 * (q / 3) + q % 3) : 0;
    return hn::SetTableIndices(du, idx);
}
// Byte shuffles of one block: channel c of pixel j to the low byte of dword j, or back.
template <class D8> HWY_INLINE hn::Vec<D8> ChannelToDwords(D8 d8, int c) {
    alignas(16) std::uint8_t idx[16];
    for (int i = 0; i < 16; ++i) idx[i] = i % 4 == 0 ? std::uint8_t(3 * (i / 4) + c) : 0x80;
    return hn::LoadDup128(d8, idx);
}
template <class D8> HWY_INLINE hn::Vec<D8> DwordsToChannel(D8 d8, int c) {
    alignas(16) std::uint8_t idx[16];
    for (int i = 0; i < 16; ++i) idx[i] = i < 12 && i % 3 == c ? std::uint8_t(4 * (i / 3)) : 0x80;
    return hn::LoadDup128(d8, idx);
}

// Sepia over a row of width pixels with the matrix m (row-major, output R, G, B from source R, G, B);
// the pixels near a step go to near (a pixel may appear twice), their count to *nearCount. A row
// narrower than a vector is left to the plain reading (0 pixels done). Inside the row the loop reads
// and writes a third of a vector beyond its pixels, which the next vector overwrites; the last one overlaps
// the one before it and moves only its own bytes (src and dst must not overlap).
int SepiaPixelsKernel(const float* m, const std::uint8_t* src, std::uint8_t* dst, int width, int* near,
                      int* nearCount) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::RebindToUnsigned<decltype(df)> du;
    const hn::Repartition<std::uint8_t, decltype(df)> d8;
    const int lanes = int(hn::Lanes(df));
    if (width < lanes) return 0;
    hn::Vec<decltype(df)> mv[9];
    for (int k = 0; k < 9; ++k) mv[k] = hn::Set(df, m[k]);
    const auto spread = SpreadIndices(du), pack = PackIndices(du);
    const hn::Vec<decltype(d8)> toDwords[3] = {ChannelToDwords(d8, 0), ChannelToDwords(d8, 1),
                                               ChannelToDwords(d8, 2)};
    const hn::Vec<decltype(d8)> toChannel[3] = {DwordsToChannel(d8, 0), DwordsToChannel(d8, 1),
                                                DwordsToChannel(d8, 2)};
    const auto bias = hn::Set(df, kSepiaBias);
    const auto fraction = hn::Set(di, kSepiaFractionMask), nearUnits = hn::Set(di, kSepiaNearUnits);
    const auto lastBelowStep = hn::Set(di, kSepiaFirstStep - 1), topLevel = hn::Set(di, kSepiaTopLevel);
    const auto ownDwords = hn::FirstN(du, std::size_t(3 * lanes / 4));
    int count = 0;

    auto pixels = [&](int x, bool last) {
        const std::uint8_t* s = src + 3 * std::size_t(x);
        std::uint8_t* d = dst + 3 * std::size_t(x);
        const auto raw = last ? hn::MaskedLoad(ownDwords, du, reinterpret_cast<const std::uint32_t*>(s))
                              : hn::BitCast(du, hn::LoadU(d8, s));
        const auto blocks = hn::BitCast(d8, hn::TableLookupLanes(raw, spread));
        auto channelIn = [&](int c) {
            return hn::ConvertTo(df, hn::BitCast(di, hn::TableLookupBytesOr0(blocks, toDwords[c])));
        };
        const auto b = channelIn(0), g = channelIn(1), r = channelIn(2);
        auto isNear = hn::MaskFromVec(hn::Zero(di));
        auto channelOut = [&](int c) { // c: 0 R, 1 G, 2 B
            const auto w =
                hn::BitCast(di, hn::MulAdd(mv[3 * c + 2], b,
                                           hn::MulAdd(mv[3 * c + 1], g, hn::MulAdd(mv[3 * c], r, bias))));
            isNear =
                hn::Or(isNear, hn::And(hn::Lt(hn::And(w, fraction), nearUnits), hn::Gt(w, lastBelowStep)));
            return hn::BitCast(d8, hn::Min(hn::ShiftRight<14>(w), topLevel));
        };
        const auto outR = channelOut(0), outG = channelOut(1), outB = channelOut(2);
        const auto joined = hn::Or(
            hn::Or(hn::TableLookupBytesOr0(outB, toChannel[0]), hn::TableLookupBytesOr0(outG, toChannel[1])),
            hn::TableLookupBytesOr0(outR, toChannel[2]));
        const auto packed = hn::TableLookupLanes(hn::BitCast(du, joined), pack);
        if (last)
            hn::BlendedStore(packed, ownDwords, du, reinterpret_cast<std::uint32_t*>(d));
        else
            hn::StoreU(hn::BitCast(d8, packed), d8, d);
        if (!hn::AllFalse(di, isNear)) [[unlikely]] {
            alignas(64) std::int32_t flags[hn::MaxLanes(di)];
            hn::Store(hn::VecFromMask(di, isNear), di, flags);
            for (int i = 0; i < lanes; ++i)
                if (flags[i]) near[count++] = x + i;
        }
    };
    // A whole vector read or written from x touches the 4 lanes bytes from byte 3x on.
    int x = 0;
    for (; 3 * x + 4 * lanes <= 3 * width; x += lanes) pixels(x, false);
    for (; x + lanes <= width; x += lanes) pixels(x, true);
    if (x < width) pixels(width - lanes, true);
    *nearCount = count;
    return width;
}

#endif

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro {

HWY_EXPORT(SepiaPixelsKernel);

namespace {

// The B, G, R bytes of a row from pixel p on.
inline const std::uint8_t* Bytes(const TRGB24* p) {
    return reinterpret_cast<const std::uint8_t*>(p);
}
inline std::uint8_t* Bytes(TRGB24* p) {
    return reinterpret_cast<std::uint8_t*>(p);
}

// Applies one 256-entry table to every channel of the block.
void ApplyTable(const TGfxBlockView& c, const std::uint8_t (&table)[256]) {
    const std::size_t bytes = std::size_t(c.eX - c.sX + 1) * 3;
    bool identity = true;
    for (int i = 0; i < 256; ++i) identity &= table[i] == i;
    for (int y = c.sY; y <= c.eY; ++y) {
        const std::uint8_t* s = Bytes(c.SRow[std::size_t(y)] + c.sX);
        std::uint8_t* d = Bytes(c.DRow[std::size_t(y - c.sY)]);
        if (identity)
            std::memcpy(d, s, bytes);
        else
            for (std::size_t i = 0; i < bytes; ++i) d[i] = table[s[i]];
    }
}

// ---- Sepia

// Caps at 255, rounds to single precision, then truncates. Only strengths beyond the control's range
// give negative sums; they become 0.
inline std::uint8_t SepiaChannel(long double v) {
    if (v > 255) v = 255;
    if (!(v > 0)) return 0;
    return std::uint8_t(std::trunc(float(v)));
}

// The sepia matrix at one strength: row c gives output channel c (R, G, B) from the source R, G, B.
struct SepiaMatrix {
    long double m[3][3];
    std::uint8_t Channel(int c, const TRGB24& p) const {
        return SepiaChannel(m[c][0] * p.R + m[c][1] * p.G + m[c][2] * p.B);
    }
};

// Fixed-point sepia. An output byte is trunc(float(min(v, 255))) of the extended sum
// v = (m0 R + m1 G) + m2 B. With the entries mk (0..1 for strengths 0..100) rounded to integers Ck
// in units of 2^-22, S = C0 R + C1 G + C2 B fits in 32 bits and lies within (R + G + B) / 2 <= 383
// units of v (the extended products and additions err by far less). The byte steps from n - 1 to n
// where v reaches n - h(n), h(n) being half the gap between n and the float just below it (float(v)
// rounds up to n from there), and h(n) is at most 2^-17, 32 units. So S >> 22 is the byte unless S
// lies within kSepiaMargin units of a multiple of 2^22 from 1 on; such pixels are computed the long
// way.
constexpr int kSepiaFraction = 22;
constexpr std::uint32_t kSepiaOne = 1u << kSepiaFraction;
constexpr std::uint32_t kSepiaMargin = 512; // above 383 + 32 units
constexpr int kSepiaRun = 256;

// The sepia matrix in units of 2^-22: row c gives output channel c (R, G, B).
struct SepiaFixed {
    std::uint32_t c[3][3];
};

// Sepia over a row in runs held channel by channel, so that the compiler turns the arithmetic into
// vector code; a pixel with a channel too close to a step is marked in `nearStep`. The split and join
// loops stay loops: peeled into eight 32-pixel copies (a run has at most 256 pixels), their speed
// swung by a fifth with where the linker placed them within a 4 KiB page.
ROVIDIRO_VECTOR_BODY void SepiaRow(const SepiaFixed& m, const TRGB24* src, TRGB24* dst, int n,
                                   std::uint8_t* nearStep) {
    std::uint8_t r[kSepiaRun], g[kSepiaRun], b[kSepiaRun], out[3][kSepiaRun];
    for (int x0 = 0; x0 < n; x0 += kSepiaRun) {
        const int count = std::min(kSepiaRun, n - x0);
#pragma GCC unroll 1
        for (int i = 0; i < count; ++i) {
            r[i] = src[x0 + i].R;
            g[i] = src[x0 + i].G;
            b[i] = src[x0 + i].B;
        }
        for (int i = 0; i < count; ++i) {
            std::uint32_t near = 0;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t sum = m.c[c][0] * r[i] + m.c[c][1] * g[i] + m.c[c][2] * b[i];
                near |= (sum >= kSepiaOne - kSepiaMargin) &
                        (((sum + kSepiaMargin) & (kSepiaOne - 1)) <= 2 * kSepiaMargin);
                out[c][i] = std::uint8_t(std::min(sum >> kSepiaFraction, 255u));
            }
            nearStep[x0 + i] = std::uint8_t(near);
        }
#pragma GCC unroll 1
        for (int i = 0; i < count; ++i) dst[x0 + i] = {out[2][i], out[1][i], out[0][i]};
    }
}

// ---- Vignette

// Sentinels of the vignette's level bounds.
constexpr long long kBelowAll = std::numeric_limits<long long>::min();
constexpr long long kAboveAll = std::numeric_limits<long long>::max();

// The smallest r >= 0 with r * r >= t.
long long CeilSqrt(long long t) {
    if (t <= 0) return 0;
    long long r = static_cast<long long>(std::sqrt(static_cast<double>(t)));
    while (r * r < t) ++r;
    while ((r - 1) * (r - 1) >= t) --r;
    return r;
}

// Adds (brighten) or subtracts a level 0..255 from every byte of a run, clamped to 0..255; written
// on bytes so that the loops become saturating vector additions and subtractions.
void ShiftRun(const std::uint8_t* s, std::uint8_t* d, int bytes, int level, bool brighten) {
    const std::uint8_t l = std::uint8_t(level), room = std::uint8_t(255 - level);
    if (brighten)
        for (int i = 0; i < bytes; ++i) d[i] = s[i] < room ? std::uint8_t(s[i] + l) : 255;
    else
        for (int i = 0; i < bytes; ++i) d[i] = s[i] > l ? std::uint8_t(s[i] - l) : 0;
}

} // namespace

void GfxSepia(const TGfxBlockView& view, TGfxScratch&, const Bitmap24&, int strength) {
    // Strength 0 never comes from the control; it gives s = 0, the identity matrix, a plain copy (the
    // long way: every sum then lies on a step).
    const float s = float(static_cast<long double>(strength) / 100);
    const long double ls = s;
    const SepiaMatrix matrix{{{1 - 0.607L * ls, 0.769L * ls, 0.189L * ls},
                              {0.349L * ls, 1 - 0.314L * ls, 0.168L * ls},
                              {0.272L * ls, 0.534L * ls, 1 - 0.869L * ls}}};

    if (!(s >= 0 && s <= 1)) { // strengths beyond the control: the plain extended arithmetic
        for (int y = view.sY; y <= view.eY; ++y) {
            const TRGB24* srow = view.SRow[std::size_t(y)];
            TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
            for (int x = view.sX; x <= view.eX; ++x)
                drow[x - view.sX] = {matrix.Channel(2, srow[x]), matrix.Channel(1, srow[x]),
                                     matrix.Channel(0, srow[x])};
        }
        return;
    }

    SepiaFixed fixed;
    float single[9];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) {
            fixed.c[c][k] = std::uint32_t(std::nearbyint(std::ldexp(matrix.m[c][k], kSepiaFraction)));
            single[3 * c + k] = float(matrix.m[c][k]);
        }
    const int width = view.eX - view.sX + 1;
    auto exact = [&](const TRGB24& p) {
        return TRGB24{matrix.Channel(2, p), matrix.Channel(1, p), matrix.Channel(0, p)};
    };
    // Room for every pixel and the repeats of the overlapping last vector.
    std::vector<int> near(std::size_t(width) + 64);
    std::vector<std::uint8_t> nearStep;
    for (int y = view.sY; y <= view.eY; ++y) {
        const TRGB24* srow = view.SRow[std::size_t(y)] + view.sX;
        TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
        PrefetchRow(view, y + 1);
        int nearCount = 0;
        if (ROVIDIRO_DISPATCH(SepiaPixelsKernel)(single, Bytes(srow), Bytes(drow), width, near.data(),
                                                 &nearCount) == width) {
            for (int i = 0; i < nearCount; ++i)
                drow[near[std::size_t(i)]] = exact(srow[near[std::size_t(i)]]);
            continue;
        }
        nearStep.resize(std::size_t(width));
        Dispatched<SepiaRow>(fixed, srow, drow, width, nearStep.data());
        for (int x = 0; x < width; ++x)
            if (nearStep[std::size_t(x)]) drow[x] = exact(srow[x]);
    }
}

void GfxExposureContrast(const TGfxBlockView& view, TGfxScratch&, const Bitmap24&, int exposure,
                         int contrast) {
    const long double d = 255 - exposure;
    const float k = float(std::pow(2.0L, static_cast<long double>(contrast) / 100));
    const float o = float(127 - 127 * static_cast<long double>(k));
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        const long double v = std::trunc((i * static_cast<long double>(k) + o) * 255 / d);
        table[i] = v < 0 ? 0 : (v > 255 ? 255 : std::uint8_t(v));
    }
    ApplyTable(view, table);
}

void GfxVignette(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int amount) {
    const long long cx = src.Width() / 2, cy = src.Height() / 2;
    const float n = float(2 * cx * cx);
    const long double a = static_cast<long double>(amount) / 100;
    const bool brighten = amount < 0;

    // The change v of every channel as a level |v| for the squared distance q, capped at 255 (a larger
    // change clamps every channel alike). A picture narrower than 2 pixels has n = 0: it is left
    // undarkened.
    auto levelOf = [&](long long q) {
        if (n == 0) return 0;
        const long double v = std::fabs(std::trunc(a * (static_cast<long double>(float(q)) / n * 255)));
        return v > 255 ? 255 : int(v);
    };

    // Every step of the level's formula (the conversion to single precision, the division by n > 0,
    // the products, the truncation) is monotonic, so the level never falls as q grows. The block
    // needs the levels of q in its own range only: first[k] is the smallest q there of level k or
    // more, found by bisection; the levels then come from comparisons alone.
    auto span = [](long long c, long long lo, long long hi, long long& nearest, long long& farthest) {
        const long long a0 = std::llabs(c - lo), a1 = std::llabs(c - hi);
        nearest = lo <= c && c <= hi ? 0 : std::min(a0, a1);
        farthest = std::max(a0, a1);
    };
    long long dxNear, dxFar, dyNear, dyFar;
    span(cx, view.sX, view.eX, dxNear, dxFar);
    span(cy, view.sY, view.eY, dyNear, dyFar);
    const long long qLow = dxNear * dxNear + dyNear * dyNear, qHigh = dxFar * dxFar + dyFar * dyFar;
    const int lowest = levelOf(qLow), highest = levelOf(qHigh);

    long long first[257];
    first[lowest] = kBelowAll;
    first[highest + 1] = kAboveAll;
    for (int k = lowest + 1; k <= highest; ++k) {
        long long lo = k == lowest + 1 ? qLow : first[k - 1], hi = qHigh;
        while (lo < hi) {
            const long long mid = lo + (hi - lo) / 2;
            if (levelOf(mid) >= k)
                hi = mid;
            else
                lo = mid + 1;
        }
        first[k] = lo;
    }

    const int width = view.eX - view.sX + 1;
    int level = lowest;
    for (int y = view.sY; y <= view.eY; ++y) {
        PrefetchRow(view, y + 1);
        const std::uint8_t* s = Bytes(view.SRow[std::size_t(y)] + view.sX);
        std::uint8_t* d = Bytes(view.DRow[std::size_t(y - view.sY)]);
        if (lowest == highest) {
            ShiftRun(s, d, 3 * width, lowest, brighten);
            continue;
        }
        // Runs of one level, each shifted in one pass. Left of the centre q falls as x grows and the
        // run lasts while dx^2 >= first[level] - dy^2; from the centre on q grows and the run lasts
        // while dx^2 < first[level + 1] - dy^2.
        const long long dy2 = (cy - y) * (cy - y);
        for (int i = 0; i < width;) {
            const long long dx = cx - (view.sX + i);
            const long long q = dx * dx + dy2;
            while (q >= first[level + 1]) ++level;
            while (q < first[level]) --level;
            long long end; // past the run, in block columns
            if (dx > 0) {
                const long long reach = level == lowest ? 0 : CeilSqrt(first[level] - dy2);
                end = cx - std::max(reach, 1LL) + 1 - view.sX;
            } else {
                end = level == highest ? width : cx + CeilSqrt(first[level + 1] - dy2) - view.sX;
            }
            end = std::min<long long>(end, width);
            ShiftRun(s + 3 * i, d + 3 * i, 3 * (int(end) - i), level, brighten);
            i = int(end);
        }
    }
}

void GfxAdjustColor(const TGfxBlockView& view, TGfxScratch&, const Bitmap24&, int brightness, int contrast,
                    int saturation) {
    const int bf = 255 + int(std::trunc(brightness * 2.55L));
    const int sf = 255 + int(std::trunc(saturation * 2.55L));
    const int c = std::min(contrast, 99);
    const long double angle = c * 0.015707963267948966L;
    const float k = float(c > 0 ? 1 / std::cos(angle) : std::cos(angle));

    std::uint8_t ct[256], ot[256];
    std::uint16_t st[256];
    for (int i = 0; i < 256; ++i)
        ct[i] = ClampByte(long(std::nearbyint((i - 170) * static_cast<long double>(k) + 170)));
    for (int i = 0; i < 256; ++i) ot[i] = ct[ClampByte((i * bf) / 255)];
    for (int i = 0; i < 256; ++i) st[i] = std::uint16_t((i * sf) / 255);

    // Without saturation st is the identity and the grey term is 0: one table per channel.
    if (sf == 255) {
        ApplyTable(view, ot);
        return;
    }

    int gt[768];
    for (int n = 0; n < 768; ++n) {
        const int g = n / 3;
        gt[n] = g - st[std::min(g, 255)];
    }
    // One table over every sum st[c] + gt[n] the tables can form takes the clamp and ot together;
    // gt is shifted by the lowest sum so that a sum indexes it directly.
    const int lowSum = *std::min_element(st, st + 256) + *std::min_element(gt, gt + 768);
    const int highSum = *std::max_element(st, st + 256) + *std::max_element(gt, gt + 768);
    std::vector<std::uint8_t> out(std::size_t(highSum - lowSum + 1));
    for (int v = lowSum; v <= highSum; ++v) out[std::size_t(v - lowSum)] = ot[ClampByte(v)];
    for (int& g : gt) g -= lowSum;

    const int width = view.eX - view.sX + 1;
    for (int y = view.sY; y <= view.eY; ++y) {
        const TRGB24* srow = view.SRow[std::size_t(y)] + view.sX;
        TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
        for (int x = 0; x < width; ++x) {
            const TRGB24 p = srow[x];
            const int base = gt[p.R + p.G + p.B];
            drow[x] = {out[std::size_t(st[p.B] + base)], out[std::size_t(st[p.G] + base)],
                       out[std::size_t(st[p.R] + base)]};
        }
    }
}

} // namespace rovidiro
#endif

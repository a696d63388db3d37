// The Gaussian-weighted filters' shared pieces. The recursive blur's kernels are one Highway source
// compiled for each vector level (foreach_target.h); the rest is compiled once, under HWY_ONCE.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filters/gauss_common.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/filters/filter_support.h"
#include "engine/filters/gauss_common.h"
#include "engine/filters/gauss_lines.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
namespace gl = gauss_lines;

// No sum here is a product added to anything but on the double road, where MulAdd fuses on purpose
// (gauss_lines.h: the product is exact, so the fused and the separate sum round alike). Any other
// product stays a lone product, so contraction (GCC contracts in C++ whatever -std says) finds
// nothing to fuse.

#if HWY_TARGET == HWY_SCALAR
// Highway's scalar target carries one value to a vector: the baseline level is the plain reading.
void ToUnits(const std::uint8_t* HWY_RESTRICT b, float* HWY_RESTRICT f, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) f[i] = gl::Unit(b[i]);
}

void ToLevels(const float* f, std::uint8_t* b, std::size_t n, float p) {
    for (std::size_t i = 0; i < n; ++i) b[i] = gl::Level(f[i], p);
}
#else
#if HWY_TARGET <= HWY_AVX3
// (bits & dropped) ^ half in one instruction: Highway 1.0.3 has no three-input logic of this form.
template <class V> HWY_INLINE V DroppedBitsXorHalf(V bits, V dropped, V half) {
    return V{_mm512_ternarylogic_epi64(bits.raw, dropped.raw, half.raw, 0x6A)};
}
#endif

// The sweep of kWidth lanes on the double road, as many lanes to a vector as the level holds
// doubles; false when a sum was a midpoint. The recursions of neighbouring vectors are independent,
// so the more of them a step holds, the less each waits on its own previous step.
template <std::size_t kWidth>
bool SweepBlock(const float* in, float* out, int steps, std::ptrdiff_t stride, const gl::TSweep& k) {
    using D = hn::ScalableTag<double>;
    const D dd;
    const hn::Rebind<float, D> df;
    const hn::RebindToUnsigned<D> du;
    constexpr std::size_t kLanes = hn::MaxLanes(D()), kVectors = kWidth / kLanes;
    static_assert(kVectors * kLanes == kWidth, "a block is whole vectors");
    const auto nu = hn::Set(dd, double(k.nu)), b = hn::Set(dd, double(k.b));
    const auto dropped = hn::Set(du, gl::kDroppedMask), half = hn::Set(du, gl::kMidpointBits);
    hn::Vec<D> prev[kVectors];
    for (std::size_t v = 0; v < kVectors; ++v) {
        const auto f = hn::DemoteTo(df, hn::Mul(hn::PromoteTo(dd, hn::LoadU(df, in + kLanes * v)), b));
        hn::StoreU(f, df, out + kLanes * v);
        prev[v] = hn::PromoteTo(dd, f);
    }
#if HWY_TARGET <= HWY_AVX3
    // The dropped bits of a midpoint read `half`: (bits & dropped) ^ half, one ternary logic
    // operation, is zero exactly there, and its running minimum is zero once any sum was one.
    auto distance = hn::Set(du, ~std::uint64_t(0));
    for (int i = 1; i < steps; ++i) {
        in += stride;
        out += stride;
        for (std::size_t v = 0; v < kVectors; ++v) {
            const auto d = hn::MulAdd(nu, prev[v], hn::PromoteTo(dd, hn::LoadU(df, in + kLanes * v)));
            const auto f = hn::DemoteTo(df, d);
            hn::StoreU(f, df, out + kLanes * v);
            prev[v] = hn::PromoteTo(dd, f);
            distance = hn::Min(distance, DroppedBitsXorHalf(hn::BitCast(du, d), dropped, half));
        }
    }
    return hn::AllFalse(du, hn::Eq(distance, hn::Zero(du)));
#else
    auto midpoint = hn::MaskFromVec(hn::Zero(du));
    for (int i = 1; i < steps; ++i) {
        in += stride;
        out += stride;
        for (std::size_t v = 0; v < kVectors; ++v) {
            const auto d = hn::MulAdd(nu, prev[v], hn::PromoteTo(dd, hn::LoadU(df, in + kLanes * v)));
            const auto f = hn::DemoteTo(df, d);
            hn::StoreU(f, df, out + kLanes * v);
            prev[v] = hn::PromoteTo(dd, f);
            midpoint = hn::Or(midpoint, hn::Eq(hn::And(hn::BitCast(du, d), dropped), half));
        }
    }
    return hn::AllFalse(du, midpoint);
#endif
}

// The quotient of a division is correctly rounded in every lane, as Unit's is.
void ToUnits(const std::uint8_t* HWY_RESTRICT b, float* HWY_RESTRICT f, std::size_t n) {
    const hn::ScalableTag<float> df;
    const hn::Rebind<std::int32_t, decltype(df)> di;
    const hn::Rebind<std::uint8_t, decltype(df)> d8;
    const auto top = hn::Set(df, 255.0f);
    const std::size_t lanes = hn::Lanes(df);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU(hn::Div(hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, b + i))), top), df, f + i);
    for (; i < n; ++i) f[i] = gl::Unit(b[i]);
}

// The float product of a and b rounded toward zero, for products from 1 up; below 1 it stays below 1
// and a negative one stays negative or becomes NaN, so that every one truncates and clamps as the
// exact product does.
template <class DF> hn::Vec<DF> ProductTowardZero(DF df, hn::Vec<DF> a, hn::Vec<DF> b) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    // Highway has no embedded rounding modes.
    (void)df;
    return hn::Vec<DF>{_mm512_mul_round_ps(a.raw, b.raw, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)};
#else
    // The nearest product, one float lower where it rounded up: the fused residual a * b - y is
    // exact from y = 1 up (the error of a rounded product is a float), so its sign tells.
    const hn::RebindToSigned<DF> di;
    const auto y = hn::Mul(a, b);
    const auto lower = hn::BitCast(df, hn::Sub(hn::BitCast(di, y), hn::Set(di, 1)));
    return hn::IfThenElse(hn::Lt(hn::MulSub(a, b, y), hn::Zero(df)), lower, y);
#endif
}

// Level lane by lane on the product rounded toward zero: whole numbers up to 2^24 are floats, so that
// product lies between Trunc(f * p) and f * p and truncates alike, and it clamps as Level does. The
// whole number w then goes to a byte as the low bits of w + 2^23 (exact, with no conversion's
// out-of-range repair).
void ToLevels(const float* f, std::uint8_t* b, std::size_t n, float p) {
    const hn::ScalableTag<float> df;
    const hn::RebindToUnsigned<decltype(df)> du;
    const hn::Rebind<std::uint8_t, decltype(df)> d8;
    const auto scale = hn::Set(df, p), zero = hn::Zero(df), top = hn::Set(df, 255.0f);
    const auto wholeInLowBits = hn::Set(df, 0x1p23f);
    const std::size_t lanes = hn::Lanes(df);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        const auto v = ProductTowardZero(df, hn::LoadU(df, f + i), scale);
        const auto clamped = hn::Min(hn::IfThenElseZero(hn::Gt(v, zero), v), top); // NaN becomes 0
        const auto level = hn::BitCast(du, hn::Add(hn::Trunc(clamped), wholeInLowBits));
        hn::StoreU(hn::U8FromU32(hn::And(level, hn::Set(du, 0xFF))), d8, b + i);
    }
    for (; i < n; ++i) b[i] = gl::Level(f[i], p);
}
#endif

// A sweep of kWidth lanes on the double road; where a sum was a midpoint, its block is swept again in
// narrower pieces, down to one vector, and only a vector's lanes take the extended road: one
// midpoint then costs a few lines of the slow road rather than a block of them.
template <std::size_t kWidth>
void SweepOnDoubles(const float* in, float* out, int steps, std::ptrdiff_t stride, const gl::TSweep& k) {
    if (SweepBlock<kWidth>(in, out, steps, stride, k)) [[likely]]
        return;
    constexpr std::size_t kVector = hn::MaxLanes(hn::ScalableTag<double>());
    if constexpr (kWidth > gl::kBlock) {
        for (std::size_t j = 0; j < kWidth; j += gl::kBlock)
            SweepOnDoubles<gl::kBlock>(in + j, out + j, steps, stride, k);
    } else if constexpr (kWidth > kVector) {
        for (std::size_t j = 0; j < kWidth; j += kVector)
            SweepOnDoubles<kVector>(in + j, out + j, steps, stride, k);
    } else {
        gl::SweepExtended(in, out, steps, stride, kWidth, k);
    }
}

// One sweep over `lanes` (a multiple of kBlock) lines: block by block on the double road where k
// allows it and the level has vectors (SweepOnDoubles takes a midpoint's lanes the extended road),
// else on the extended road.
void Sweep(const float* in, float* out, int steps, std::ptrdiff_t stride, std::size_t lanes,
           const gl::TSweep& k) {
#if HWY_TARGET != HWY_SCALAR
    if (k.onDoubles) {
        std::size_t j = 0;
#if HWY_TARGET <= HWY_AVX3
        // Three or two blocks at a time: twelve or eight vectors of the 32 registers.
        if (lanes % (3 * gl::kBlock) == 0)
            for (; j < lanes; j += 3 * gl::kBlock)
                SweepOnDoubles<3 * gl::kBlock>(in + j, out + j, steps, stride, k);
        for (; j + 2 * gl::kBlock <= lanes; j += 2 * gl::kBlock)
            SweepOnDoubles<2 * gl::kBlock>(in + j, out + j, steps, stride, k);
#endif
        for (; j < lanes; j += gl::kBlock) SweepOnDoubles<gl::kBlock>(in + j, out + j, steps, stride, k);
        return;
    }
#endif
    gl::SweepExtended(in, out, steps, stride, lanes, k);
}

// The line operation on `lanes` (a multiple of kBlock) lines of `steps` values, stored step-major in
// f; t is scratch of the same size. Each pass sweeps forward from f into t and back into f.
void FilterLines(float* f, float* t, int steps, std::size_t lanes, int passes, const gl::TSweep& k) {
    const std::ptrdiff_t stride = std::ptrdiff_t(lanes);
    const std::ptrdiff_t last = std::ptrdiff_t(steps - 1) * stride;
    for (int pass = 0; pass < passes; ++pass) {
        Sweep(f, t, steps, stride, lanes, k);
        Sweep(t + last, f + last, steps, -stride, lanes, k);
    }
}

} // namespace

// RecursiveLines' body: f holds whole blocks of lanes.
void GaussLinesKernel(float* f, int steps, std::size_t lanes, int passes, const gl::TSweep& k) {
    std::vector<float> t(std::size_t(steps) * lanes);
    FilterLines(f, t.data(), steps, lanes, passes, k);
}

// RecursiveBlurColumns' body, with first..last within the rows.
void GaussColumnsKernel(const std::uint8_t* const* in, int h, std::size_t n, int first, int last,
                        std::uint8_t* const* out, const TRecursiveGauss& g, const gl::TSweep& k) {
    const std::size_t strip = std::min(gl::kStripLanes, n);
    std::vector<float> f(std::size_t(h) * gl::Padded(strip)), t(f.size());
    for (std::size_t l0 = 0; l0 < n; l0 += strip) {
        const std::size_t used = std::min(strip, n - l0), lanes = gl::Padded(used);
        for (int y = 0; y < h; ++y) {
            // A strip reads one cache line or two of every row; the next strip's are fetched now, so
            // that they are at hand when it starts.
            if (l0 + strip < n) {
                __builtin_prefetch(in[y] + l0 + strip);
                __builtin_prefetch(in[y] + std::min(l0 + 2 * strip, n) - 1);
            }
            float* dst = f.data() + std::size_t(y) * lanes;
            ToUnits(in[y] + l0, dst, used);
            std::fill(dst + used, dst + lanes, 0.0f);
        }
        FilterLines(f.data(), t.data(), h, lanes, g.passes, k);
        for (int y = first; y <= last; ++y)
            ToLevels(f.data() + std::size_t(y) * lanes, out[y - first] + l0, used, g.p);
    }
}

// RecursiveBlurRows' body, with first..last within the pixels.
void GaussRowsKernel(const std::uint8_t* const* in, int rows, int w, int channels, int first, int last,
                     std::uint8_t* const* out, const TRecursiveGauss& g, const gl::TSweep& k) {
    const std::size_t ch = std::size_t(channels);
    // A group of rows turned on its side: byte j of row r goes to column j of the block, so pixel x
    // becomes step x, with the group's rows of channel c as lanes c * group .. c * group + group - 1.
    const int group = int(ch == 1 ? gl::kGroupLanes : gl::kBlock);
    const std::size_t lanes = ch * std::size_t(group), n = ch * std::size_t(w);
    std::vector<std::uint8_t> bytes(std::size_t(w) * lanes);
    std::vector<float> f(bytes.size()), t(bytes.size());
    for (int r0 = 0; r0 < rows; r0 += group) {
        const int count = std::min(group, rows - r0);
        // Lanes beyond the rows keep bytes of an earlier group (or zeros): lines of their own that
        // nobody reads.
        gl::TurnRowsIntoBlock(in + r0, count, n, bytes.data(), std::size_t(group));
        ToUnits(bytes.data(), f.data(), bytes.size());
        FilterLines(f.data(), t.data(), w, lanes, g.passes, k);
        const std::size_t from = std::size_t(first) * lanes, kept = std::size_t(last - first + 1) * lanes;
        ToLevels(f.data() + from, bytes.data() + from, kept, g.p);
        gl::TurnBlockIntoRows(out + r0, count, ch * std::size_t(last - first + 1), bytes.data() + from,
                              std::size_t(group));
    }
}

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro {

HWY_EXPORT(GaussLinesKernel);
HWY_EXPORT(GaussColumnsKernel);
HWY_EXPORT(GaussRowsKernel);

namespace {

// Far beyond any picture dimension; keeps a wild radius from overflowing the region arithmetic.
constexpr int kMaxReach = 1 << 20;

TRecursiveGauss FinishCoefficients(float sigma, float q, int passes) {
    TRecursiveGauss g;
    g.passes = passes;
    g.sigma = sigma;
    g.q = q;
    g.lambda = float(static_cast<long double>(q) * q / (2 * passes));
    const long double l = g.lambda;
    g.nu = float((1 + 2 * l - std::sqrt(1 + 4 * l)) / (2 * l));
    g.b = float(1 / (1 - static_cast<long double>(g.nu)));
    g.p = float(std::pow(g.nu / l, static_cast<long double>(passes)) * 255);
    return g;
}

// The standard deviation whose Gaussian falls to 1/255 of its peak at distance radius.
float SigmaFor(long double radius) {
    const float sigma = float(std::sqrt(-(radius * radius) / (2 * std::log(1 / 255.0L))));
    return sigma > 0 ? sigma : 0.01f;
}

// The sweeps for these coefficients. The double road is taken only within the bounds of its proof
// (gauss_lines.h, "The recursive updates"): nu from kMinNu up for the subnormal sums, below 1 for a
// finite gain, and a gain below 2^kMaxGainLog2 for the float range; else every level sweeps on the
// extended road.
gauss_lines::TSweep SweepFor(const TRecursiveGauss& g) {
    const bool bounded = g.nu >= gauss_lines::kMinNu && g.nu < 1 &&
                         2 * g.passes * std::log2(static_cast<long double>(g.b)) < gauss_lines::kMaxGainLog2;
    return {bounded, g.nu, g.b};
}

#if defined(__SSE2__)
// A tile of 16 lines of 16 bytes: four rounds of interleaving lines i and i + 8 turn it on its side
// (each round moves the top bit of the line index to the bottom of the byte index and back).
inline void TransposeTile(const std::uint8_t* const* from, std::uint8_t* const* to) {
    __m128i a[16];
    for (int i = 0; i < 16; ++i) a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[i]));
    for (int round = 0; round < 4; ++round) {
        __m128i b[16];
        for (int i = 0; i < 8; ++i) {
            b[2 * i] = _mm_unpacklo_epi8(a[i], a[i + 8]);
            b[2 * i + 1] = _mm_unpackhi_epi8(a[i], a[i + 8]);
        }
        std::copy_n(b, 16, a);
    }
    for (int i = 0; i < 16; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(to[i]), a[i]);
}
#endif

template <bool kIntoBlock>
void TurnRows(std::conditional_t<kIntoBlock, const std::uint8_t*, std::uint8_t*> const* rows, int count,
              std::size_t n, std::conditional_t<kIntoBlock, std::uint8_t*, const std::uint8_t*> block,
              std::size_t stride) {
    auto move = [&](int r, std::size_t j) {
        if constexpr (kIntoBlock)
            block[j * stride + std::size_t(r)] = rows[r][j];
        else
            rows[r][j] = block[j * stride + std::size_t(r)];
    };
    int r0 = 0;
#if defined(__SSE2__)
    for (; r0 + 16 <= count; r0 += 16) {
        std::size_t j0 = 0;
        for (; j0 + 16 <= n; j0 += 16) {
            const std::uint8_t* from[16];
            std::uint8_t* to[16];
            for (int i = 0; i < 16; ++i) {
                const std::size_t column = (j0 + std::size_t(i)) * stride + std::size_t(r0);
                if constexpr (kIntoBlock) {
                    from[i] = rows[r0 + i] + j0;
                    to[i] = block + column;
                } else {
                    from[i] = block + column;
                    to[i] = rows[r0 + i] + j0;
                }
            }
            TransposeTile(from, to);
        }
        for (int r = r0; r < r0 + 16; ++r)
            for (std::size_t j = j0; j < n; ++j) move(r, j);
    }
#endif
    for (int r = r0; r < count; ++r)
        for (std::size_t j = 0; j < n; ++j) move(r, j);
}

} // namespace

namespace gauss_lines {

void SweepExtended(const float* in, float* out, int steps, std::ptrdiff_t stride, std::size_t lanes,
                   const TSweep& k) {
    const long double nu = k.nu, b = k.b;
    for (std::size_t j = 0; j < lanes; ++j) out[j] = float(in[j] * b);
    for (int i = 1; i < steps; ++i) {
        in += stride;
        out += stride;
        const float* prev = out - stride;
        for (std::size_t j = 0; j < lanes; ++j) out[j] = float(in[j] + nu * prev[j]);
    }
}

void TurnRowsIntoBlock(const std::uint8_t* const* rows, int count, std::size_t n, std::uint8_t* block,
                       std::size_t stride) {
    TurnRows<true>(rows, count, n, block, stride);
}

void TurnBlockIntoRows(std::uint8_t* const* rows, int count, std::size_t n, const std::uint8_t* block,
                       std::size_t stride) {
    TurnRows<false>(rows, count, n, block, stride);
}

} // namespace gauss_lines

TWorkRegion GrowBlock(const TGfxBlockView& c, int margin, int pictureWidth, int pictureHeight) {
    const TArea a =
        Enlarged({c.sX, c.sY, c.eX, c.eY}, std::clamp(margin, 0, kMaxReach), pictureWidth, pictureHeight);
    return {a.x0, a.y0, a.x1, a.y1};
}

int CeilRadius(long double radius) {
    if (!(radius > 0)) return 0;
    if (radius >= kMaxReach) return kMaxReach;
    return int(std::ceil(radius));
}

void GfxGaussKernel(float radius, std::vector<float>& weights) {
    const float sigma = float(radius / 3.329042969L);
    const float c = float(1 / std::sqrt(2 * std::numbers::pi_v<long double> * sigma));
    const float e = float(-0.5L / (static_cast<long double>(sigma) * sigma));
    // A radius so small (or so large) that the scale or the exponent leaves the float range has no
    // usable Gaussian either.
    if (!(radius > 0) || !(c > 0) || !std::isfinite(c) || !std::isfinite(e)) {
        weights.assign(1, 1.0f);
        return;
    }
    const int m = CeilRadius(radius);
    weights.resize(std::size_t(m) + 1);
    for (int i = 0; i <= m; ++i)
        weights[std::size_t(i)] = float(std::exp(static_cast<long double>(i) * i * e) * c);
}

TRecursiveGauss RecursiveGaussFor(float radius, int passes) {
    const int k = std::max(passes, 1);
    const float sigma = SigmaFor(radius);
    const long double kl = k;
    const long double correction = (0.3165L * kl + 0.5695L) / ((kl + 0.7818L) * (kl + 0.7818L));
    return FinishCoefficients(sigma, float(sigma * (1 + correction)), k);
}

TRecursiveGauss RecursiveLumaGaussFor(int radius) {
    const float sigma = SigmaFor(radius);
    // 1 + (0.3165 * 2 + 0.5695) / (2 + 0.7818)^2: the sigma correction for two passes.
    return FinishCoefficients(sigma, float(sigma * 1.155393654163047556L), 2);
}

void RecursiveBlurColumns(const std::uint8_t* const* in, int h, std::size_t n, int first, int last,
                          std::uint8_t* const* out, const TRecursiveGauss& g) {
    if (h <= 0 || n == 0) return;
    ROVIDIRO_DISPATCH(GaussColumnsKernel)
    (in, h, n, std::max(first, 0), std::min(last, h - 1), out, g, SweepFor(g));
}

void RecursiveBlurRows(const std::uint8_t* const* in, int rows, int w, int channels, int first, int last,
                       std::uint8_t* const* out, const TRecursiveGauss& g) {
    if (rows <= 0 || w <= 0 || channels <= 0) return;
    ROVIDIRO_DISPATCH(GaussRowsKernel)
    (in, rows, w, channels, std::max(first, 0), std::min(last, w - 1), out, g, SweepFor(g));
}

void RecursiveBlurPlane(std::uint8_t* plane, int w, int h, int channels, int firstRow, int lastRow,
                        const TRecursiveGauss& g) {
    if (w <= 0 || h <= 0 || channels <= 0) return;
    const std::size_t rowBytes = std::size_t(w) * std::size_t(channels);
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) rows[std::size_t(y)] = plane + std::size_t(y) * rowBytes;
    RecursiveBlurColumns(rows.data(), h, rowBytes, 0, h - 1, rows.data(), g);
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, h - 1);
    if (firstRow <= lastRow)
        RecursiveBlurRows(rows.data() + firstRow, lastRow - firstRow + 1, w, channels, 0, w - 1,
                          rows.data() + firstRow, g);
}

void RecursiveLines(float* f, int steps, int lanes, const TRecursiveGauss& g) {
    if (steps <= 0 || lanes <= 0) return;
    const std::size_t n = std::size_t(lanes), padded = gauss_lines::Padded(n);
    std::vector<float> a(std::size_t(steps) * padded, 0.0f);
    for (int i = 0; i < steps; ++i)
        std::copy_n(f + std::size_t(i) * n, n, a.data() + std::size_t(i) * padded);
    ROVIDIRO_DISPATCH(GaussLinesKernel)(a.data(), steps, padded, g.passes, SweepFor(g));
    for (int i = 0; i < steps; ++i)
        std::copy_n(a.data() + std::size_t(i) * padded, n, f + std::size_t(i) * n);
}

} // namespace rovidiro
#endif

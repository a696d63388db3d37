#include "engine/filters/gauss_common.h"

#include "engine/filters/filter_support.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ROVIDIRO_GAUSS_VECTOR_ROADS 1
#include <immintrin.h>
#endif
// GCC 12's AVX-512 header functions leave a pass-through operand undefined on purpose, and warn about
// it where they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#define ROVIDIRO_AVX512_QUIET_BEGIN                                                                          \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")                     \
        _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define ROVIDIRO_AVX512_QUIET_END _Pragma("GCC diagnostic pop")
#else
#define ROVIDIRO_AVX512_QUIET_BEGIN
#define ROVIDIRO_AVX512_QUIET_END
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rovidiro {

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

// ---- The recursive updates ----
//
// Each update of the line operation is f[i] = float(f[i] + nu * f[i - 1]), the sum in extended
// precision (and f[0] = float(f[0] * b), a product of two floats, exact in double and in extended
// precision alike). The vector roads compute the sum in double and give the same floats:
//
// - nu * f[i - 1], a product of two floats, has at most 48 significant bits and is exact in double
//   as in extended precision, so only the sum x rounds: to 53 bits (d) on the double road (a fused
//   multiply-add rounds the same sum once), to 64 bits on the extended one, and then each to float.
// - Rounding is monotone, and every midpoint between two neighbouring floats is a double. If x were
//   a midpoint, d would be x. If the extended sum lands on a midpoint m, x lies within half an
//   extended ulp of m and the nearest double is m as well. So when d is not a midpoint, neither x nor
//   the extended sum is one; both intermediates stay on x's side of every midpoint and round to the
//   float nearest x, which is float(d).
// - For d from 2^-126 up, d is a midpoint exactly when the 29 fraction bits that float drops read
//   1000...0. Below 2^-126 (subnormal floats) that test does not apply, but there the sum is exact in
//   double: with 2^e <= nu < 2^(e+1), both terms are multiples of 2^(e-172) (f[i] and f[i - 1] of
//   2^-149, nu of 2^(e-23)), so the sum is such a multiple below 2^(46-e), which needs at most 53 bits
//   when nu >= 2^-7; then d = x, and float(d) is the rounding of the exact sum, as the extended one is.
// - Values start in 0..1 and a sweep raises the largest at most by b = 1 / (1 - nu), so they stay far
//   below the float range's end wherever b^(2 passes) is below 2^100.
//
// A block of lanes whose sweep meets a midpoint is swept again on the extended road, from its input,
// which every sweep leaves as it was.

// Lanes that a vector road carries in registers from step to step. Sweep buffers hold whole blocks
// per step; lanes beyond the lines hold values of 0..1 that nobody reads.
constexpr std::size_t kBlock = 32;

std::size_t Padded(std::size_t lanes) {
    return (lanes + kBlock - 1) / kBlock * kBlock;
}

struct TSweep {
    TIsa road;
    float nu, b;
};

// One sweep over `steps` steps of `lanes` lines: out[0] = in[0] * b, then out[i] = in[i] + nu *
// out[i - 1], where step i sits at offset i * stride (negative for a backward sweep).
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

#ifdef ROVIDIRO_GAUSS_VECTOR_ROADS
// The same sweep of a block of kBlock lanes on the double road, four lanes to a vector; false when a
// sum was a midpoint.
[[gnu::target("avx2,fma")]] bool SweepBlockAvx2(const float* in, float* out, int steps, std::ptrdiff_t stride,
                                                const TSweep& k) {
    constexpr std::size_t kVectors = kBlock / 4;
    const __m256d nu = _mm256_set1_pd(k.nu), b = _mm256_set1_pd(k.b);
    const __m256i dropped = _mm256_set1_epi64x(0x1FFFFFFF), half = _mm256_set1_epi64x(0x10000000);
    __m256d prev[kVectors];
    for (std::size_t v = 0; v < kVectors; ++v) {
        const __m128 f = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(in + 4 * v)), b));
        _mm_storeu_ps(out + 4 * v, f);
        prev[v] = _mm256_cvtps_pd(f);
    }
    __m256i midpoint = _mm256_setzero_si256();
    for (int i = 1; i < steps; ++i) {
        in += stride;
        out += stride;
        for (std::size_t v = 0; v < kVectors; ++v) {
            const __m256d d = _mm256_fmadd_pd(nu, prev[v], _mm256_cvtps_pd(_mm_loadu_ps(in + 4 * v)));
            const __m128 f = _mm256_cvtpd_ps(d);
            _mm_storeu_ps(out + 4 * v, f);
            prev[v] = _mm256_cvtps_pd(f);
            const __m256i bits = _mm256_and_si256(_mm256_castpd_si256(d), dropped);
            midpoint = _mm256_or_si256(midpoint, _mm256_cmpeq_epi64(bits, half));
        }
    }
    return _mm256_testz_si256(midpoint, midpoint);
}

ROVIDIRO_AVX512_QUIET_BEGIN

// The same with eight lanes to a vector.
[[gnu::target("avx512f")]] bool SweepBlockAvx512(const float* in, float* out, int steps,
                                                 std::ptrdiff_t stride, const TSweep& k) {
    constexpr std::size_t kVectors = kBlock / 8;
    const __m512d nu = _mm512_set1_pd(k.nu), b = _mm512_set1_pd(k.b);
    const __m512i dropped = _mm512_set1_epi64(0x1FFFFFFF), half = _mm512_set1_epi64(0x10000000);
    __m512d prev[kVectors];
    for (std::size_t v = 0; v < kVectors; ++v) {
        const __m256 f = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtps_pd(_mm256_loadu_ps(in + 8 * v)), b));
        _mm256_storeu_ps(out + 8 * v, f);
        prev[v] = _mm512_cvtps_pd(f);
    }
    __mmask8 midpoint = 0;
    for (int i = 1; i < steps; ++i) {
        in += stride;
        out += stride;
        for (std::size_t v = 0; v < kVectors; ++v) {
            const __m512d d = _mm512_fmadd_pd(nu, prev[v], _mm512_cvtps_pd(_mm256_loadu_ps(in + 8 * v)));
            const __m256 f = _mm512_cvtpd_ps(d);
            _mm256_storeu_ps(out + 8 * v, f);
            prev[v] = _mm512_cvtps_pd(f);
            const __m512i bits = _mm512_and_si512(_mm512_castpd_si512(d), dropped);
            midpoint |= _mm512_cmpeq_epi64_mask(bits, half);
        }
    }
    return midpoint == 0;
}
ROVIDIRO_AVX512_QUIET_END
#endif

// One sweep over `lanes` (a multiple of kBlock) lines on the road of k.
void Sweep(const float* in, float* out, int steps, std::ptrdiff_t stride, std::size_t lanes,
           const TSweep& k) {
#ifdef ROVIDIRO_GAUSS_VECTOR_ROADS
    if (k.road != TIsa::Baseline) {
        for (std::size_t j = 0; j < lanes; j += kBlock) {
            const bool done = k.road == TIsa::Avx512 ? SweepBlockAvx512(in + j, out + j, steps, stride, k)
                                                     : SweepBlockAvx2(in + j, out + j, steps, stride, k);
            if (!done) [[unlikely]]
                SweepExtended(in + j, out + j, steps, stride, kBlock, k);
        }
        return;
    }
#endif
    SweepExtended(in, out, steps, stride, lanes, k);
}

// The sweeps of a road for these coefficients: the road's own where the coefficients keep to the
// bounds of the double road (and the processor has the road), else the extended ones.
TSweep SweepFor(const TRecursiveGauss& g, TIsa road) {
    const bool bounded =
        g.nu >= 0x1p-7f && g.nu < 1 && 2 * g.passes * std::log2(static_cast<long double>(g.b)) < 100;
    return {bounded && IsaActive(road) ? road : TIsa::Baseline, g.nu, g.b};
}

// The line operation on `lanes` (a multiple of kBlock) lines of `steps` values, stored step-major in
// f; t is scratch of the same size. Each pass sweeps forward from f into t and back into f.
void FilterLines(float* f, float* t, int steps, std::size_t lanes, int passes, const TSweep& k) {
    const std::ptrdiff_t stride = std::ptrdiff_t(lanes);
    const std::ptrdiff_t last = std::ptrdiff_t(steps - 1) * stride;
    for (int pass = 0; pass < passes; ++pass) {
        Sweep(f, t, steps, stride, lanes, k);
        Sweep(t + last, f + last, steps, -stride, lanes, k);
    }
}

// ---- Loading and storing ----

// Lines filtered side by side: a strip of neighbouring bytes of the rows for the vertical sweeps, the
// bytes of a group of rows for the horizontal ones. Enough lanes keep the recursions from waiting on
// one another; the two buffers of a strip or group stay in the core's own cache.
constexpr std::size_t kStripLanes = 2 * kBlock;
constexpr std::size_t kGroupLanes = 3 * kBlock;

// value / 255 in single precision: the float quotient is correctly rounded, and the extended one
// rounds to the same float. For 0 < v < 255 the exact quotient x is not a dyadic number, so for a
// midpoint m between floats, 255 (x - m) = v - 255 m is a nonzero multiple of half a float ulp: x lies
// more than 2^-9 float ulp from every midpoint, and the extended rounding (within 2^-40 float ulp of
// x) cannot land on one.
inline float Unit(std::uint8_t v) {
    return float(v) / 255.0f;
}

// Trunc(f * p) as a byte; f * p of two floats is exact in double. The gain of the filter is 1, so
// in-range results never reach 256; the guard only keeps absurd coefficients (NaN, infinity) from
// undefined conversions.
inline std::uint8_t Level(float f, double p) {
    double v = double(f) * p;
    v = v > 0 ? v : 0.0; // NaN becomes 0 as well
    v = v < 255 ? v : 255.0;
    return std::uint8_t(int(v));
}

ROVIDIRO_VECTOR_BODY void UnitsLoop(const std::uint8_t* __restrict b, float* __restrict f, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) f[i] = Unit(b[i]);
}

void ToUnits(const std::uint8_t* b, float* f, std::size_t n, TIsa road) {
    OnIsa<UnitsLoop>(road, b, f, n);
}

#ifdef ROVIDIRO_GAUSS_VECTOR_ROADS
// Level of eight values at a time, the product in double; max(v, 0) keeps its second operand for a
// NaN, as Level does. How many values were done.
[[gnu::target("avx2")]] std::size_t ToLevelsAvx2(const float* f, std::uint8_t* b, std::size_t n, double p) {
    const __m256d scale = _mm256_set1_pd(p), zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(f + i);
        const __m256d lo = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), scale);
        const __m256d hi = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), scale);
        const __m128i a = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(lo, zero), top));
        const __m128i c = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(hi, zero), top));
        const __m128i words = _mm_packs_epi32(a, c);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b + i), _mm_packus_epi16(words, words));
    }
    return i;
}

ROVIDIRO_AVX512_QUIET_BEGIN
// Sixteen at a time with the float product rounded toward zero: whole numbers up to 2^24 are floats,
// so that product lies between Trunc(f * p) and f * p and truncates alike (a NaN, an infinity or a
// product out of range clamps as in Level).
[[gnu::target("avx512f")]] std::size_t ToLevelsAvx512(const float* f, std::uint8_t* b, std::size_t n,
                                                      float p) {
    const __m512 scale = _mm512_set1_ps(p), zero = _mm512_setzero_ps(), top = _mm512_set1_ps(255);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 x =
            _mm512_mul_round_ps(_mm512_loadu_ps(f + i), scale, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m512i level = _mm512_cvttps_epi32(_mm512_min_ps(_mm512_max_ps(x, zero), top));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), _mm512_cvtepi32_epi8(level));
    }
    return i;
}
ROVIDIRO_AVX512_QUIET_END
#endif

void ToLevels(const float* f, std::uint8_t* b, std::size_t n, float p, TIsa road) {
    std::size_t i = 0;
#ifdef ROVIDIRO_GAUSS_VECTOR_ROADS
    if (road == TIsa::Avx512) i = ToLevelsAvx512(f, b, n, p);
    if (road == TIsa::Avx2) i = ToLevelsAvx2(f, b, n, p);
#endif
    for (; i < n; ++i) b[i] = Level(f[i], p);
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

// Rows of n bytes (rows[r], count of them) and the columns of a block in which byte j of row r sits at
// block[j * stride + r]: into the block, or back out of it.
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
                          std::uint8_t* const* out, const TRecursiveGauss& g, TIsa road) {
    if (h <= 0 || n == 0) return;
    if (!IsaActive(road)) road = TIsa::Baseline;
    first = std::max(first, 0);
    last = std::min(last, h - 1);
    const TSweep k = SweepFor(g, road);
    const std::size_t strip = std::min(kStripLanes, n);
    std::vector<float> f(std::size_t(h) * Padded(strip)), t(f.size());
    for (std::size_t l0 = 0; l0 < n; l0 += strip) {
        const std::size_t used = std::min(strip, n - l0), lanes = Padded(used);
        for (int y = 0; y < h; ++y) {
            // A strip reads one cache line or two of every row; the next strip's are fetched now, so
            // that they are at hand when it starts.
            if (l0 + strip < n) {
                __builtin_prefetch(in[y] + l0 + strip);
                __builtin_prefetch(in[y] + std::min(l0 + 2 * strip, n) - 1);
            }
            float* dst = f.data() + std::size_t(y) * lanes;
            ToUnits(in[y] + l0, dst, used, road);
            std::fill(dst + used, dst + lanes, 0.0f);
        }
        FilterLines(f.data(), t.data(), h, lanes, g.passes, k);
        for (int y = first; y <= last; ++y)
            ToLevels(f.data() + std::size_t(y) * lanes, out[y - first] + l0, used, g.p, road);
    }
}

void RecursiveBlurRows(const std::uint8_t* const* in, int rows, int w, int channels, int first, int last,
                       std::uint8_t* const* out, const TRecursiveGauss& g, TIsa road) {
    if (rows <= 0 || w <= 0 || channels <= 0) return;
    if (!IsaActive(road)) road = TIsa::Baseline;
    first = std::max(first, 0);
    last = std::min(last, w - 1);
    const TSweep k = SweepFor(g, road);
    const std::size_t ch = std::size_t(channels);
    // A group of rows turned on its side: byte j of row r goes to column j of the block, so pixel x
    // becomes step x, with the group's rows of channel c as lanes c * group .. c * group + group - 1.
    const int group = int(ch == 1 ? kGroupLanes : kBlock);
    const std::size_t lanes = ch * std::size_t(group), n = ch * std::size_t(w);
    std::vector<std::uint8_t> bytes(std::size_t(w) * lanes);
    std::vector<float> f(bytes.size()), t(bytes.size());
    for (int r0 = 0; r0 < rows; r0 += group) {
        const int count = std::min(group, rows - r0);
        // Lanes beyond the rows keep bytes of an earlier group (or zeros): lines of their own that
        // nobody reads.
        TurnRows<true>(in + r0, count, n, bytes.data(), std::size_t(group));
        ToUnits(bytes.data(), f.data(), bytes.size(), road);
        FilterLines(f.data(), t.data(), w, lanes, g.passes, k);
        const std::size_t from = std::size_t(first) * lanes, kept = std::size_t(last - first + 1) * lanes;
        ToLevels(f.data() + from, bytes.data() + from, kept, g.p, road);
        TurnRows<false>(out + r0, count, ch * std::size_t(last - first + 1), bytes.data() + from,
                        std::size_t(group));
    }
}

void RecursiveBlurPlane(std::uint8_t* plane, int w, int h, int channels, int firstRow, int lastRow,
                        const TRecursiveGauss& g, TIsa road) {
    if (w <= 0 || h <= 0 || channels <= 0) return;
    const std::size_t rowBytes = std::size_t(w) * std::size_t(channels);
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) rows[std::size_t(y)] = plane + std::size_t(y) * rowBytes;
    RecursiveBlurColumns(rows.data(), h, rowBytes, 0, h - 1, rows.data(), g, road);
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, h - 1);
    if (firstRow <= lastRow)
        RecursiveBlurRows(rows.data() + firstRow, lastRow - firstRow + 1, w, channels, 0, w - 1,
                          rows.data() + firstRow, g, road);
}

void RecursiveLines(float* f, int steps, int lanes, const TRecursiveGauss& g, TIsa road) {
    if (steps <= 0 || lanes <= 0) return;
    const std::size_t n = std::size_t(lanes), padded = Padded(n);
    std::vector<float> a(std::size_t(steps) * padded, 0.0f), t(a.size());
    for (int i = 0; i < steps; ++i)
        std::copy_n(f + std::size_t(i) * n, n, a.data() + std::size_t(i) * padded);
    FilterLines(a.data(), t.data(), steps, padded, g.passes, SweepFor(g, road));
    for (int i = 0; i < steps; ++i)
        std::copy_n(a.data() + std::size_t(i) * padded, n, f + std::size_t(i) * n);
}

} // namespace rovidiro

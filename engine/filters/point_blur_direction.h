// The point blur's direction: the unit vector of theta = 3 pi / 2 - ArcTan2(X, Y), theta and both
// components held in single precision, as extended precision gives them, for integer X and Y below
// 2^26 in magnitude. Double precision estimates the angle without libm (once per lane, and four
// lanes at a time with AVX2) and the components from it; only where a rounding boundary of single
// precision lies within the estimate's bound does extended precision decide.
//
// The bound. With n = min(|X|, |Y|), d = max(|X|, |Y|) and z = n / d in 0..1, b = k / 8 for any whole k
// with |z - b| <= 1/16 + 4e-4 (k is 8 z rounded, z taken roughly: in double, or by a single-precision
// reciprocal whose error stays below 4e-4), and u = (z - b) / (1 + z b) = (n - b d) / (d + b n),
// atan z = atan b + atan u exactly (the tangent of the sum is z) and |u| <= |z - b| < 0.063. atan u is
// an alternating series of falling terms, so stopping after u^11 leaves less than u^13 / 13 < 2e-17.
// n - b d and d + b n are multiples of 1/8 below 2^30, exact in double, so the rest are roundings of
// one step each (a fused step rounds once, so contracted forms are covered too):
//   u, one quotient of exact values: 2^-53 of |u| < 0.063                7.0e-18
//   the polynomial's steps on terms below |u|^3 / 3, and its last sum    1.0e-17
//   atan b from the table, and v = atan b + atan u                       1.2e-16
//   the quadrant's constant C (one of pi/2 .. 5 pi/2), and C -+ v        8.9e-16
// which sums to below 1.1e-15: kPointAngleError = 2e-15 has room to spare.
#pragma once

#include "engine/gfx_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ROVIDIRO_POINT_ANGLE_AVX2 1
#endif

namespace rovidiro::point_angle {

inline constexpr double kPointAngleError = 2e-15;

// atan(k / 8) for k = 0..8, rounded to the nearest double.
inline constexpr double kAtanOfEighths[9] = {
    0.0,
    0x1.fd5ba9aac2f6ep-4,
    0x1.f5b75f92c80ddp-3,
    0x1.6f61941e4def1p-2,
    0x1.dac670561bb4fp-2,
    0x1.1e00babdefeb4p-1,
    0x1.4978fa3269ee1p-1,
    0x1.700a7c5784634p-1,
    0x1.921fb54442d18p-1,
};

// The Taylor coefficients of atan after the first: -1/3, 1/5, ..., -1/11.
inline constexpr double kC3 = -1.0 / 3, kC5 = 1.0 / 5, kC7 = -1.0 / 7, kC9 = 1.0 / 9, kC11 = -1.0 / 11;

// The angle is C - v or C + v with v = atan z: C and the sign follow from the octant of (X, Y).
inline constexpr double kHalfPi = 0x1.921fb54442d18p+0;
inline constexpr double kPi = 0x1.921fb54442d18p+1;
inline constexpr double k3HalfPi = 0x1.2d97c7f3321d2p+2;
inline constexpr double k2Pi = 0x1.921fb54442d18p+2;
inline constexpr double k5HalfPi = 0x1.f6a7a2955385ep+2;

// atan u for |u| <= 1/16.
inline double AtanSmall(double u) {
    const double s = u * u;
    return u + u * s * (kC3 + s * (kC5 + s * (kC7 + s * (kC9 + s * kC11))));
}

// 3 pi / 2 - atan2(Y, X) within kPointAngleError; any value where X = Y = 0.
inline double PointAngleEstimate(double X, double Y) {
    const double ax = std::fabs(X), ay = std::fabs(Y);
    const bool swap = ay > ax;
    const double n = swap ? ax : ay, d = std::fmax(swap ? ay : ax, 1.0);
    const int k = int(8 * (n / d) + 0.5);
    const double b = k * 0.125;
    const double v = kAtanOfEighths[k] + AtanSmall((n - b * d) / (d + b * n));
    // atan2(Y, X) = sign(Y) (B + sigma v) with (B, sigma) = (0, +), (pi/2, -), (pi, -), (pi/2, +)
    // for |Y| <= |X| and X >= 0, |Y| > |X| and X >= 0, |Y| <= |X| and X < 0, |Y| > |X| and X < 0.
    const bool yNegative = Y < 0, xNegative = X < 0;
    const double c =
        swap ? (yNegative ? k2Pi : kPi) : (xNegative ? (yNegative ? k5HalfPi : kHalfPi) : k3HalfPi);
    const bool minus = (swap != xNegative) != yNegative;
    return minus ? c + v : c - v;
}

#ifdef ROVIDIRO_POINT_ANGLE_AVX2
// PointAngleEstimate on four lanes.
__attribute__((target("avx2,fma"))) inline __m256d PointAngleEstimateFour(__m256d X, __m256d Y) {
    const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
    const __m256d ax = _mm256_andnot_pd(sign, X), ay = _mm256_andnot_pd(sign, Y);
    const __m256d swap = _mm256_cmp_pd(ay, ax, _CMP_GT_OQ);
    const __m256d n = _mm256_min_pd(ax, ay), d = _mm256_max_pd(_mm256_max_pd(ax, ay), _mm256_set1_pd(1));
    // k from a single-precision reciprocal (relative error below 1.5 2^-12, the conversions add
    // 2^-23): 8 z within 3e-3, so |z - b| <= 1/16 + 4e-4.
    const __m128 zRough = _mm_mul_ps(_mm256_cvtpd_ps(n), _mm_rcp_ps(_mm256_cvtpd_ps(d)));
    const __m128 kRough =
        _mm_round_ps(_mm_mul_ps(zRough, _mm_set1_ps(8)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d k = _mm256_cvtps_pd(kRough);
    const __m256d b = _mm256_mul_pd(k, _mm256_set1_pd(0.125));
    const __m256d u =
        _mm256_div_pd(_mm256_sub_pd(n, _mm256_mul_pd(b, d)), _mm256_add_pd(d, _mm256_mul_pd(b, n)));
    const __m256d s = _mm256_mul_pd(u, u);
    __m256d q = _mm256_add_pd(_mm256_set1_pd(kC9), _mm256_mul_pd(s, _mm256_set1_pd(kC11)));
    q = _mm256_add_pd(_mm256_set1_pd(kC7), _mm256_mul_pd(s, q));
    q = _mm256_add_pd(_mm256_set1_pd(kC5), _mm256_mul_pd(s, q));
    q = _mm256_add_pd(_mm256_set1_pd(kC3), _mm256_mul_pd(s, q));
    const __m256d atanU = _mm256_add_pd(u, _mm256_mul_pd(_mm256_mul_pd(u, s), q));
    const __m256d atanB = _mm256_mask_i32gather_pd(zero, kAtanOfEighths, _mm_cvtps_epi32(kRough),
                                                   _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
    const __m256d v = _mm256_add_pd(atanB, atanU);
    const __m256d yNegative = _mm256_cmp_pd(Y, zero, _CMP_LT_OQ),
                  xNegative = _mm256_cmp_pd(X, zero, _CMP_LT_OQ);
    const __m256d unswapped = _mm256_blendv_pd(
        _mm256_set1_pd(k3HalfPi),
        _mm256_blendv_pd(_mm256_set1_pd(kHalfPi), _mm256_set1_pd(k5HalfPi), yNegative), xNegative);
    const __m256d c = _mm256_blendv_pd(
        unswapped, _mm256_blendv_pd(_mm256_set1_pd(kPi), _mm256_set1_pd(k2Pi), yNegative), swap);
    const __m256d minus = _mm256_xor_pd(_mm256_xor_pd(swap, xNegative), yNegative);
    return _mm256_sub_pd(c, _mm256_xor_pd(v, _mm256_and_pd(minus, sign)));
}
#endif

// Whether the estimate v, within err of a value, decides that value's rounding to single precision
// f = float(v): no rounding boundary next to f (half-way to its neighbours) lies that close to v.
inline bool RoundsAlike(double v, float f, double err) {
    const std::uint32_t u = std::bit_cast<std::uint32_t>(std::fabs(f));
    const double m = std::fabs(v), a = std::fabs(double(f));
    const double up = (a + double(std::bit_cast<float>(u + 1))) / 2;
    const double down = (a + double(std::bit_cast<float>(u - 1))) / 2;
    return m + err < up && m - err > down;
}

// The unit vector (c, s) of the angle theta = 3 pi / 2 - ArcTan2(X, Y), theta and both components
// held in single precision, in extended precision.
inline void ExactDirection(long long X, long long Y, float& c, float& s) {
    const float theta = float(3 * std::numbers::pi_v<long double> / 2 -
                              ArcTan2(static_cast<long double>(X), static_cast<long double>(Y)));
    c = float(std::cos(static_cast<long double>(theta)));
    s = float(std::sin(static_cast<long double>(theta)));
}

// The unit vector of ExactDirection for the pixel (x, y), with X = cy - y and Y = cx - x below 2^26
// in magnitude.
//
// Double precision decides theta unless it lies within a hair of a rounding boundary of single
// precision. The exact angle te = 3 pi / 2 - atan2(Y, X) has cos te = -Y / r and sin te = -X / r
// (r = |(X, Y)|), and theta = te + e with e = theta - te below 2^-21 in magnitude, so
//   cos theta = (-Y cos e + X sin e) / r,   sin theta = (-X cos e - Y sin e) / r,
// with cos e = 1 - e^2 / 2 and sin e = e to within 2^-65. e is taken against the double estimate of
// the angle (the subtraction is exact), which is within kPointAngleError = 2e-15 of te (proved at the
// top of this file); with the rounding of the few double operations
// c and s are known to within 3e-15, and a margin of 1e-13 decides their rounding to single
// precision. Where it cannot (near a rounding boundary, at the origin, and for components of
// magnitude below about 1e-5, whose single-precision steps are finer than the margin) extended
// precision does.
inline constexpr double kAngleErr = 1e-11, kComponentErr = 1e-13;
static_assert(kPointAngleError < kAngleErr);

inline void PointDirection(long long X, long long Y, float& c, float& s) {
    const double x = double(X), y = double(Y);
    const double angle = PointAngleEstimate(x, y);
    const float theta = float(angle);
    const double e = double(theta) - angle, cosE = 1 - e * e / 2;
    const double r = std::sqrt(x * x + y * y);
    const double cd = (x * e - y * cosE) / r, sd = (-x * cosE - y * e) / r;
    c = float(cd);
    s = float(sd);
    if (!(r > 0 && RoundsAlike(angle, theta, kAngleErr) && RoundsAlike(cd, c, kComponentErr) &&
          RoundsAlike(sd, s, kComponentErr)))
        ExactDirection(X, Y, c, s);
}

#ifdef ROVIDIRO_POINT_ANGLE_AVX2
// RoundsAlike on four lanes.
__attribute__((target("avx2,fma"))) inline __m256d RoundsAlikeFour(__m256d v, __m128 f, double err) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), f);
    const __m128i u = _mm_castps_si128(magnitude);
    const __m256d a = _mm256_cvtps_pd(magnitude), half = _mm256_set1_pd(0.5);
    const __m256d up = _mm256_mul_pd(
        _mm256_add_pd(a, _mm256_cvtps_pd(_mm_castsi128_ps(_mm_add_epi32(u, _mm_set1_epi32(1))))), half);
    const __m256d down = _mm256_mul_pd(
        _mm256_add_pd(a, _mm256_cvtps_pd(_mm_castsi128_ps(_mm_sub_epi32(u, _mm_set1_epi32(1))))), half);
    const __m256d m = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v), e = _mm256_set1_pd(err);
    return _mm256_and_pd(_mm256_cmp_pd(_mm256_add_pd(m, e), up, _CMP_LT_OQ),
                         _mm256_cmp_pd(_mm256_sub_pd(m, e), down, _CMP_GT_OQ));
}

// PointDirection for the pixels x0 + l (l < 8) of a row, Y0 = cx - x0, with the arithmetic after the
// arctangents four lanes at a time, in the same order.
__attribute__((target("avx2,fma"), noinline)) inline void DirectionsEight(long long X, long long Y0, float* c,
                                                                          float* s) {
    int decided = 0;
    for (int h = 0; h < 2; ++h) {
        const __m256d x = _mm256_set1_pd(double(X));
        const __m256d y = _mm256_sub_pd(_mm256_set1_pd(double(Y0 - 4 * h)), _mm256_setr_pd(0, 1, 2, 3));
        const __m256d a = PointAngleEstimateFour(x, y);
        const __m128 theta = _mm256_cvtpd_ps(a);
        const __m256d e = _mm256_sub_pd(_mm256_cvtps_pd(theta), a);
        const __m256d cosE =
            _mm256_sub_pd(_mm256_set1_pd(1), _mm256_mul_pd(_mm256_mul_pd(e, e), _mm256_set1_pd(0.5)));
        const __m256d r = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)));
        // One quotient 1 / r for both components: a rounding more, still well inside the 3e-15.
        const __m256d invR = _mm256_div_pd(_mm256_set1_pd(1), r);
        const __m256d cd = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(x, e), _mm256_mul_pd(y, cosE)), invR);
        const __m256d sd = _mm256_mul_pd(
            _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_setzero_pd(), x), cosE), _mm256_mul_pd(y, e)),
            invR);
        const __m128 cf = _mm256_cvtpd_ps(cd), sf = _mm256_cvtpd_ps(sd);
        _mm_storeu_ps(c + 4 * h, cf);
        _mm_storeu_ps(s + 4 * h, sf);
        __m256d ok = _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_GT_OQ);
        ok = _mm256_and_pd(ok, RoundsAlikeFour(a, theta, kAngleErr));
        ok = _mm256_and_pd(ok, RoundsAlikeFour(cd, cf, kComponentErr));
        ok = _mm256_and_pd(ok, RoundsAlikeFour(sd, sf, kComponentErr));
        decided |= _mm256_movemask_pd(ok) << (4 * h);
    }
    for (int l = 0; l < 8; ++l)
        if (!(decided >> l & 1)) ExactDirection(X, Y0 - l, c[l], s[l]);
}
#endif

#ifdef ROVIDIRO_POINT_ANGLE_AVX2
// GCC 12's AVX-512 intrinsics start from undefined registers, which its warnings take for reads of
// uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// PointAngleEstimate on eight lanes with AVX-512. k comes from the 14-bit reciprocal (8 z within 5e-4).
__attribute__((target("avx512f,avx2,fma"))) inline __m512d PointAngleEstimateEight(__m512d X, __m512d Y) {
    const __m512d zero = _mm512_setzero_pd();
    const __m512d ax = _mm512_abs_pd(X), ay = _mm512_abs_pd(Y);
    const __mmask8 swap = _mm512_cmp_pd_mask(ay, ax, _CMP_GT_OQ);
    const __m512d n = _mm512_min_pd(ax, ay), d = _mm512_max_pd(_mm512_max_pd(ax, ay), _mm512_set1_pd(1));
    const __m512d k =
        _mm512_roundscale_pd(_mm512_mul_pd(_mm512_mul_pd(n, _mm512_rcp14_pd(d)), _mm512_set1_pd(8)),
                             _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m512d b = _mm512_mul_pd(k, _mm512_set1_pd(0.125));
    const __m512d u =
        _mm512_div_pd(_mm512_sub_pd(n, _mm512_mul_pd(b, d)), _mm512_add_pd(d, _mm512_mul_pd(b, n)));
    const __m512d s = _mm512_mul_pd(u, u);
    __m512d q = _mm512_add_pd(_mm512_set1_pd(kC9), _mm512_mul_pd(s, _mm512_set1_pd(kC11)));
    q = _mm512_add_pd(_mm512_set1_pd(kC7), _mm512_mul_pd(s, q));
    q = _mm512_add_pd(_mm512_set1_pd(kC5), _mm512_mul_pd(s, q));
    q = _mm512_add_pd(_mm512_set1_pd(kC3), _mm512_mul_pd(s, q));
    const __m512d atanU = _mm512_add_pd(u, _mm512_mul_pd(_mm512_mul_pd(u, s), q));
    const __m512d atanB = _mm512_i32gather_pd(_mm512_cvttpd_epi32(k), kAtanOfEighths, 8);
    const __m512d v = _mm512_add_pd(atanB, atanU);
    const __mmask8 yNegative = _mm512_cmp_pd_mask(Y, zero, _CMP_LT_OQ);
    const __mmask8 xNegative = _mm512_cmp_pd_mask(X, zero, _CMP_LT_OQ);
    const __m512d unswapped = _mm512_mask_blend_pd(
        xNegative, _mm512_set1_pd(k3HalfPi),
        _mm512_mask_blend_pd(yNegative, _mm512_set1_pd(kHalfPi), _mm512_set1_pd(k5HalfPi)));
    const __m512d c = _mm512_mask_blend_pd(
        swap, unswapped, _mm512_mask_blend_pd(yNegative, _mm512_set1_pd(kPi), _mm512_set1_pd(k2Pi)));
    const auto minus = __mmask8(swap ^ xNegative ^ yNegative);
    return _mm512_mask_add_pd(_mm512_sub_pd(c, v), minus, c, v);
}

// RoundsAlike on eight lanes.
__attribute__((target("avx512f,avx2,fma"))) inline __mmask8 RoundsAlikeEight(__m512d v, __m256 f,
                                                                             double err) {
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), f);
    const __m256i bits = _mm256_castps_si256(magnitude);
    const __m512d a = _mm512_cvtps_pd(magnitude), half = _mm512_set1_pd(0.5);
    const __m512d up = _mm512_mul_pd(
        _mm512_add_pd(a, _mm512_cvtps_pd(_mm256_castsi256_ps(_mm256_add_epi32(bits, _mm256_set1_epi32(1))))),
        half);
    const __m512d down = _mm512_mul_pd(
        _mm512_add_pd(a, _mm512_cvtps_pd(_mm256_castsi256_ps(_mm256_sub_epi32(bits, _mm256_set1_epi32(1))))),
        half);
    const __m512d m = _mm512_abs_pd(v), e = _mm512_set1_pd(err);
    return __mmask8(_mm512_cmp_pd_mask(_mm512_add_pd(m, e), up, _CMP_LT_OQ) &
                    _mm512_cmp_pd_mask(_mm512_sub_pd(m, e), down, _CMP_GT_OQ));
}

// DirectionsEight with AVX-512: the same arithmetic on all eight lanes at once.
__attribute__((target("avx512f,avx2,fma"), noinline)) inline void
DirectionsEightWide(long long X, long long Y0, float* c, float* s) {
    const __m512d x = _mm512_set1_pd(double(X));
    const __m512d y = _mm512_sub_pd(_mm512_set1_pd(double(Y0)), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
    const __m512d a = PointAngleEstimateEight(x, y);
    const __m256 theta = _mm512_cvtpd_ps(a);
    const __m512d e = _mm512_sub_pd(_mm512_cvtps_pd(theta), a);
    const __m512d cosE =
        _mm512_sub_pd(_mm512_set1_pd(1), _mm512_mul_pd(_mm512_mul_pd(e, e), _mm512_set1_pd(0.5)));
    const __m512d r = _mm512_sqrt_pd(_mm512_add_pd(_mm512_mul_pd(x, x), _mm512_mul_pd(y, y)));
    const __m512d invR = _mm512_div_pd(_mm512_set1_pd(1), r);
    const __m512d cd = _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(x, e), _mm512_mul_pd(y, cosE)), invR);
    const __m512d sd = _mm512_mul_pd(
        _mm512_sub_pd(_mm512_mul_pd(_mm512_sub_pd(_mm512_setzero_pd(), x), cosE), _mm512_mul_pd(y, e)), invR);
    const __m256 cf = _mm512_cvtpd_ps(cd), sf = _mm512_cvtpd_ps(sd);
    _mm256_storeu_ps(c, cf);
    _mm256_storeu_ps(s, sf);
    const unsigned decided = _mm512_cmp_pd_mask(r, _mm512_setzero_pd(), _CMP_GT_OQ) &
                             RoundsAlikeEight(a, theta, kAngleErr) & RoundsAlikeEight(cd, cf, kComponentErr) &
                             RoundsAlikeEight(sd, sf, kComponentErr);
    for (int l = 0; l < 8; ++l)
        if (!(decided >> l & 1)) ExactDirection(X, Y0 - l, c[l], s[l]);
}

#pragma GCC diagnostic pop
#endif

} // namespace rovidiro::point_angle

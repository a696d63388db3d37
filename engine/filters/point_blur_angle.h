// The point blur's direction angle 3 pi / 2 - atan2(Y, X) in double precision, without libm, for
// integer X and Y below 2^26 in magnitude: once per lane and four lanes at a time with AVX2. The
// estimate only has to be close (within kPointAngleError); the filter checks that no rounding
// boundary of single precision lies that close and takes extended precision where one does.
//
// The bound. With z = min(|X|, |Y|) / max(|X|, |Y|) in 0..1, b = k / 8 for k = round(8 z) and
// u = (z - b) / (1 + z b), atan z = atan b + atan u exactly (the tangent of the sum is z) and
// |u| <= |z - b| <= 1 / 16. atan u is an alternating series of falling terms, so stopping after u^11
// leaves less than u^13 / 13 < 1.8e-17. The rest are roundings of one step each (a fused step rounds
// once, so contracted forms are covered too):
//   z                     2^-53 relative, and atan moves by no more     1.2e-16
//   u, given z (z - b is exact, Sterbenz)  3 roundings of |u| <= 1/16   2.1e-17
//   the polynomial's steps on terms below |u|^3 / 3, and its last sum    1.0e-17
//   atan b from the table, and v = atan b + atan u                       1.2e-16
//   the quadrant's constant C (one of pi/2 .. 5 pi/2), and C -+ v        8.9e-16
// which sums to below 1.2e-15: kPointAngleError = 2e-15 has room to spare.
#pragma once

#include <cmath>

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
    const double z = (swap ? ax : ay) / std::fmax(swap ? ay : ax, 1.0);
    const int k = int(8 * z + 0.5);
    const double b = k * 0.125;
    const double v = kAtanOfEighths[k] + AtanSmall((z - b) / (1 + z * b));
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
    const __m256d z =
        _mm256_div_pd(_mm256_min_pd(ax, ay), _mm256_max_pd(_mm256_max_pd(ax, ay), _mm256_set1_pd(1)));
    const __m256d k =
        _mm256_round_pd(_mm256_mul_pd(z, _mm256_set1_pd(8)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d b = _mm256_mul_pd(k, _mm256_set1_pd(0.125));
    const __m256d u =
        _mm256_div_pd(_mm256_sub_pd(z, b), _mm256_add_pd(_mm256_set1_pd(1), _mm256_mul_pd(z, b)));
    const __m256d s = _mm256_mul_pd(u, u);
    __m256d q = _mm256_add_pd(_mm256_set1_pd(kC9), _mm256_mul_pd(s, _mm256_set1_pd(kC11)));
    q = _mm256_add_pd(_mm256_set1_pd(kC7), _mm256_mul_pd(s, q));
    q = _mm256_add_pd(_mm256_set1_pd(kC5), _mm256_mul_pd(s, q));
    q = _mm256_add_pd(_mm256_set1_pd(kC3), _mm256_mul_pd(s, q));
    const __m256d atanU = _mm256_add_pd(u, _mm256_mul_pd(_mm256_mul_pd(u, s), q));
    const __m256d atanB = _mm256_mask_i32gather_pd(zero, kAtanOfEighths, _mm256_cvtpd_epi32(k),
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

} // namespace rovidiro::point_angle

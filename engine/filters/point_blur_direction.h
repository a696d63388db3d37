// The point blur's direction: the unit vector of theta = 3 pi / 2 - ArcTan2(X, Y), theta and both
// components held in single precision, as extended precision gives them, for integer X and Y below
// 2^26 in magnitude. Double precision estimates the angle without libm (once per pixel here, a vector
// of pixels at a time in point_blur_direction-inl.h) and the components from it; only where a rounding
// boundary of single precision lies within the estimate's bound does extended precision decide.
//
// The bound. With n = min(|X|, |Y|), d = max(|X|, |Y|) and z = n / d in 0..1, b = k / 8 for any whole k
// with |z - b| <= 1/16 + kReductionSlack (k is 8 z rounded, z taken roughly: in double, or by a
// single-precision reciprocal within kRoughQuotientError), and u = (z - b) / (1 + z b) =
// (n - b d) / (d + b n), atan z = atan b + atan u exactly (the tangent of the sum is z) and
// |u| <= |z - b| < kReducedBound. atan u is an alternating series of falling terms, so stopping after
// u^11 leaves less than u^13 / 13 < kSeriesTail. n - b d and d + b n are multiples of 1/8 below 2^30,
// exact in double, so the rest are roundings of one step each (a fused step rounds once, so
// contracted forms are covered too):
//   u, one quotient of exact values: 2^-53 of |u| < 0.063                kQuotientRounding
//   the polynomial's steps on terms below |u|^3 / 3, and its last sum    kPolynomialRounding
//   atan b from the table, and v = atan b + atan u                       kTableRounding
//   the quadrant's constant C (one of pi/2 .. 5 pi/2), and C -+ v        kQuadrantRounding
// which with the series' tail sums to below kAngleBudget = 1.1e-15: kPointAngleError = 2e-15 has room
// to spare.
#pragma once

#include "engine/gfx_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace rovidiro::point_angle {

inline constexpr double kPointAngleError = 2e-15;

// The rough quotient: rcpps, Highway's single-precision ApproximateReciprocal on x86, errs by at most
// 1.5 2^-12 relative; the two conversions to single precision and the product add 2^-24 each. z <= 1
// makes the relative error absolute, and rounding 8 z to k adds at most 1/16.
inline constexpr double kReciprocalError = 1.5 * 0x1p-12;
inline constexpr double kRoughQuotientError = kReciprocalError + 3 * 0x1p-24;
inline constexpr double kReductionSlack = 4e-4;
inline constexpr double kReducedBound = 0.063;
static_assert(kRoughQuotientError < kReductionSlack && 1.0 / 16 + kReductionSlack < kReducedBound);

inline constexpr double kSeriesTail = 2e-17, kQuotientRounding = 7.0e-18, kPolynomialRounding = 1.0e-17,
                        kTableRounding = 1.2e-16, kQuadrantRounding = 8.9e-16;
constexpr double PowerOf(double v, int e) {
    return e == 0 ? 1 : v * PowerOf(v, e - 1);
}
static_assert(PowerOf(kReducedBound, 13) / 13 < kSeriesTail);
static_assert(0x1p-53 * kReducedBound < kQuotientRounding);
inline constexpr double kAngleBudget = 1.1e-15;
static_assert(kSeriesTail + kQuotientRounding + kPolynomialRounding + kTableRounding + kQuadrantRounding <
                  kAngleBudget &&
              kAngleBudget < kPointAngleError);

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
// top of this file); with the rounding of the few double operations (one more where a vector path
// takes one quotient 1 / r for both components) c and s are known to within kComponentKnown = 3e-15,
// and a margin of kComponentErr = 1e-13 decides their rounding to single precision. Where it cannot (near a
// rounding boundary, at the origin, and for components of magnitude below about 1e-5, whose single-precision
// steps are finer than the margin) extended precision does.
inline constexpr double kAngleErr = 1e-11, kComponentErr = 1e-13, kComponentKnown = 3e-15;
static_assert(kPointAngleError < kAngleErr && kComponentKnown < kComponentErr);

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

// The vector paths at the level in force (point_blur_direction.cpp), for tests to hold against the
// plain ones: the estimates angle[i] for (X, Y[i]), and the directions c[l], s[l] for (X, Y0 - l),
// l < n. n is a multiple of kWidestDirectionGroup, so that every lane of the widest vector is used.
inline constexpr int kWidestDirectionGroup = 16;
void PointAngleEstimates(double X, const double* Y, double* angle, int n);
void PointDirections(long long X, long long Y0, float* c, float* s, int n);

} // namespace rovidiro::point_angle

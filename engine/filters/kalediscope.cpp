// Kalediscope: the picture folded into mirrored wedges around its centre.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filters/kalediscope.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/catalogue.h"
#include "engine/filters/exact_narrowing.h"
#include "engine/gfx_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// What every target shares, once.
#ifndef ROVIDIRO_KALEDISCOPE_ONCE
#define ROVIDIRO_KALEDISCOPE_ONCE
namespace rovidiro {

namespace {

using namespace geometric;

// The long double atan2, cosine and sine dominate the cost, yet each result is rounded to single
// precision at once. So each is first estimated in double precision, with a bound on its distance
// both from the exact value and from the extended-precision one; when the whole interval that the
// bound allows rounds to one float, that float is the rounded extended-precision value as well
// (rounding to float is monotonic, so equal ends decide every value between them). Only the rare
// value next to a float rounding boundary is computed in extended precision.

// Folds z into 0..0.5: the distance of its fractional part from the nearest integer.
inline float Tri(LD z) {
    float m = float(z - std::trunc(z));
    if (m < 0) m = float(LD(m) + 1);
    return m < 0.5f ? m : float(1 - LD(m));
}

// Low 12 bits of truncated(p·4096), as two's complement would give them for negative values.
// A float this large is a multiple of 4096 already, and not a number has no fraction.
inline int Fraction12(float p) {
    const LD v = LD(p) * 4096;
    if (!(std::fabs(v) < 0x1p62L)) return 0;
    return int(std::int64_t(v) & 4095);
}

// The vector estimate. Each step of the folded angle either is one operation on two floats (or on a
// float and an integer below 2^29, whose product is exact in double), which (b) of exact_narrowing.h
// lets double precision do, or is a value that its bound decides as (d) does. The C library's
// atan2, cos and sin give way to Taylor polynomials, whose truncation and rounding errors are
// bounded below; the few values that a bound cannot decide, and every pixel of a call outside the
// premises (KaleidoFastApplies), take the arithmetic as written.

// atan w for |w| <= 0.4143 (below tan(π/8) and a little more): sixteen terms of the alternating
// series w·Σ (−1)^k·w^(2k)/(2k + 1). The terms shrink, so the first one left out bounds the
// truncation: w^33/33, at most kAtanSeriesRel·|atan w| (atan w >= 0.948·w on this range). The
// rounded coefficients and the Horner steps on w² <= 0.172 add a few units of 2^-53, relative.
constexpr double kAtanSeriesRel = 1.9e-14;
inline double AtanSeries(double w) {
    constexpr double kInverseOdd[15] = {1.0 / 29, 1.0 / 27, 1.0 / 25, 1.0 / 23, 1.0 / 21,
                                        1.0 / 19, 1.0 / 17, 1.0 / 15, 1.0 / 13, 1.0 / 11,
                                        1.0 / 9,  1.0 / 7,  1.0 / 5,  1.0 / 3,  1.0};
    const double z = w * w;
    double p = 1.0 / 31;
    for (double c : kInverseOdd) p = c - p * z;
    return w * p;
}

// atan2(a, b) as the C library orders its arguments, for integers a and b of magnitude below 2^24.
// The octant is folded onto 0..π/4 with u = min/max and, above 0.4142, the tangent addition rule
// atan u = π/4 + atan((u − 1)/(u + 1)); the result is unfolded by π/2 − t, π − t and the sign of a.
// Each unfolding adds a constant of at least π/4 to a value of at most π/4 (or π/2 to π/2), so an
// absolute error carried over is at most 2.6 times the result's magnitude relative; a rounding of
// u, of the fold, of the series and of each unfolding adds at most 20 units of 2^-53 all told, and
// the series its kAtanSeriesRel. kAtanRel covers both, and the extended-precision value's own error.
// Both zero gives +0, as the C library does for these +0 operands.
constexpr double kAtanRel = 1e-13;
static_assert(kAtanRel >= 2.6 * (20 * kEps + kAtanSeriesRel) + 4 * kEta);
inline double ArcTan2Estimate(double a, double b) {
    const double aa = std::fabs(a), ab = std::fabs(b);
    const double hi = Pick(aa > ab, aa, ab), lo = Pick(aa > ab, ab, aa);
    const double u = Pick(hi > 0, lo / hi, 0.0);
    const bool upper = u > 0.4142;
    const double w = Pick(upper, (u - 1) / (u + 1), u);
    double t = AtanSeries(w);
    t = Pick(upper, 0x1.921fb54442d18p-1 + t, t);  // + π/4
    t = Pick(aa > ab, 0x1.921fb54442d18p0 - t, t); // π/2 − t
    t = Pick(b < 0, 0x1.921fb54442d18p1 - t, t);   // π − t
    return Pick(a < 0, -t, t);
}

// sin x and cos x for 0 <= x <= 0.5 by their Taylor series up to x^13 and x^14: the first terms left
// out, x^15/15! and x^16/16!, are below 3e-17, and the rounded coefficients and Horner steps add at
// most 4 units of 2^-53 to values of at most 1: kSinCosAbs bounds the absolute error.
constexpr double kSinCosAbs = 5 * kEps;
static_assert(kSinCosAbs >= 3e-17 + 4 * kEps);

// Bounds on the distance of each estimate below from both the exact value and the extended-precision
// one, relative or absolute.
// The quotient of a float by π: π rounded to double and the division each add 2^-53, relative;
// the extended quotient lies within 2^-63.
constexpr double kQuotientByPiRel = 0x1p-51;
static_assert(kQuotientByPiRel >= 2 * kEps + 2 * kEta);
// rad / cos θ: the series' error kSinCosAbs is at most 5.8 units relative (cos θ >= 0.877), the
// division adds one; the extended value lies within a few units of 2^-64.
constexpr double kRadialRel = 16 * kEps;
static_assert(kRadialRel >= kSinCosAbs / 0.877 + kEps + 4 * kEta);
// cos(θ + a1) and sin(θ + a1) by the addition rule, from the series (kSinCosAbs) and cos a1 and sin
// a1 (2^-53 each), weighted by two cosines and sines whose squares sum to 1, and three roundings of
// values of at most 1: absolute.
constexpr double kTurnedAbs = 14 * kEps;
static_assert(kTurnedAbs >= 1.4143 * (kSinCosAbs + kEps) + 3 * kEps);
// The fraction of a double quotient q whose truncation is exact: within 2^-53·q of the exact one,
// and the extended fraction within 2^-64·q.
constexpr double kFoldRel = 0x1p-52;
static_assert(kFoldRel >= kEps + kEta);
// r·cos(θ + a1) + cx and its sine twin, relative to r + |result|: the turn's kTurnedAbs (times r),
// one rounding for the product and one for the sum; the extended value within a few units of 2^-64.
constexpr double kPositionRel = 32 * kEps;
static_assert(kPositionRel >= kTurnedAbs + 2 * kEps + 4 * kEta);
inline double SinSeries(double x) {
    const double z = x * x;
    double p = 1.0 / 6227020800; // 1/13!
    p = 1.0 / 39916800 - p * z;
    p = 1.0 / 362880 - p * z;
    p = 1.0 / 5040 - p * z;
    p = 1.0 / 120 - p * z;
    p = 1.0 / 6 - p * z;
    p = 1 - p * z;
    return x * p;
}
inline double CosSeries(double x) {
    const double z = x * x;
    double p = 1.0 / 87178291200; // 1/14!
    p = 1.0 / 479001600 - p * z;
    p = 1.0 / 3628800 - p * z;
    p = 1.0 / 40320 - p * z;
    p = 1.0 / 720 - p * z;
    p = 1.0 / 24 - p * z;
    p = 0.5 - p * z;
    return 1 - p * z;
}

// Tri of a float z, as Tri gives it: the fraction z − truncated(z) is exact, and the two steps after
// it are single operations on floats (b). A float of magnitude 2^23 or more is an integer.
inline float TriFloat(float z) {
    const double t = Pick(std::fabs(z) < 0x1p23f, Truncated(z), double(z));
    float m = float(z - t);
    m = Pick(m < 0, float(double(m) + 1), m);
    return Pick(m < 0.5f, m, float(1 - double(m)));
}

// Fraction12 of a finite or infinite float, or not a number: p·4096 is exact in double; below 2^51
// in magnitude its truncation t gives the low 12 bits as t − 4096·floor(t/4096); beyond, a float is a
// multiple of 2^16 and the bits are 0, as they are for what is not a number.
inline std::int32_t Fraction12Fast(float p) {
    const double v = double(p) * 4096;
    const bool inRange = std::fabs(v) < 0x1p51;
    const double t = Truncated(Pick(inRange, v, 0.0));
    const double q = t * 0x1p-12, qt = Truncated(q);
    const double fl = Pick(qt > q, qt - 1, qt);
    return std::int32_t(Pick(inRange, t - 4096 * fl, 0.0));
}

// What the estimate of every pixel needs, fixed for a whole call.
struct KaleidoSetup {
    int cx, cy, mirrors;
    float rad, a1, a2, lastX, lastY;
    double cosA1, sinA1; // cos and sin of a1, from the extended-precision functions
};

// Whether a call meets the premises of the estimate: coordinates that floats hold exactly, an
// integer factor whose products with floats are exact in double, and a finite radius.
bool KaleidoFastApplies(int w, int h, int mirrors, float rad) {
    return w <= (1 << 24) && h <= (1 << 24) && mirrors > -(1 << 29) && mirrors < (1 << 29) &&
           std::isfinite(rad) && rad >= 0;
}

// The sample position of pixel (x, y) as written, in extended precision.
void KaleidoExact(const KaleidoSetup& k, int x, int y, float& px, float& py) {
    const float dx = float(x - k.cx), dy = float(y - k.cy);
    float r = float(std::sqrt(LD(dx) * dx + LD(dy) * dy));
    float z = float(ArcTan2(dy, dx));
    z = float(LD(z) - k.a1);
    z = float(LD(z) - k.a2);
    z = float(LD(z) / kPi);
    z = float(LD(z) * k.mirrors);
    z = float(LD(z) * 0.5L);
    const float theta = Tri(z);
    if (k.rad != 0) {
        const float rc = float(k.rad / std::cos(LD(theta)));
        r = float(Tri(r / LD(rc)) * LD(rc));
    }
    px = float(r * std::cos(LD(theta) + k.a1) + k.cx);
    py = float(r * std::sin(LD(theta) + k.a1) + k.cy);
}

// Where pixel (x, y) samples, as written: the pixel and the twelve-bit fractions toward the next.
struct KaleidoSample {
    int ix, iy, fx, fy;
};
KaleidoSample KaleidoExactSample(const KaleidoSetup& k, int x, int y, int lastX, int lastY) {
    float px, py;
    KaleidoExact(k, x, y, px, py);
    return {ClampTrunc(px, lastX), ClampTrunc(py, lastY), Fraction12(px), Fraction12(py)};
}

// The bilinear mix of the four pixels from the sample's on, the last row and column standing in for
// those beyond.
inline TRGB24 KaleidoMix(const TGfxBlockView& view, const KaleidoSample& p, int lastX, int lastY) {
    const bool right = p.ix + 1 <= lastX, below = p.iy + 1 <= lastY;
    const TRGB24 p00 = view.SRow[std::size_t(p.iy)][p.ix];
    const TRGB24 p10 = right ? view.SRow[std::size_t(p.iy)][p.ix + 1] : p00;
    const TRGB24 p01 = below ? view.SRow[std::size_t(p.iy + 1)][p.ix] : p00;
    const TRGB24 p11 = right && below ? view.SRow[std::size_t(p.iy + 1)][p.ix + 1] : p00;

    const int fx = p.fx, fy = p.fy;
    const int w00 = ((4096 - fx) * (4096 - fy)) / 4096, w10 = (fx * (4096 - fy)) / 4096;
    const int w01 = ((4096 - fx) * fy) / 4096, w11 = (fx * fy) / 4096;
    auto mix = [&](std::uint8_t TRGB24::*c) {
        return std::uint8_t((p00.*c * w00 + p10.*c * w10 + p01.*c * w01 + p11.*c * w11) / 4096);
    };
    return {mix(&TRGB24::B), mix(&TRGB24::G), mix(&TRGB24::R)};
}

} // namespace

} // namespace rovidiro
#endif // ROVIDIRO_KALEDISCOPE_ONCE

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {

namespace {

using namespace geometric;

// A stretch of one row of Kalediscope, estimated in vector passes around the square roots, compiled
// for each level with the whole block (KaleidoBlockKernel), so that a stretch pays no dispatch; a pixel
// whose bounds cannot decide every step is marked and computed as written. Every array starts on a
// line of the cache (on every level: the scalar target measured 12% faster so than with 16 bytes).
class alignas(64) KaleidoRun {
  public:
    static constexpr int kSize = 64;

    // Row y, columns x0 .. x0 + n - 1 (n <= kSize): fills ix, iy, fx, fy and ok.
    void Estimate(const KaleidoSetup& k, int x0, int y, int n) {
        Angles(k, x0, y, n);
        SquareRootsHere(dist, n);
        Positions(k, n);
    }

    // Every step is an operation of IEEE double or float arithmetic with no reordered step and no
    // data-dependent branch, so the width of the vectors changes no value. A level with fused
    // multiply-adds may round a product and a sum once instead of twice: the products that a step
    // needs exact are exact either way, and every bound allows for both roundings, so every level
    // gives the same samples (a mark may differ where an estimate lies at the edge of its bound).
    HWY_INLINE void Angles(const KaleidoSetup& k, int x0, int y, int n) {
        const double dy = y - k.cy, mirrors = k.mirrors;
        const float a1 = k.a1, a2 = k.a2, rad = k.rad;
        const double cosA1 = k.cosA1, sinA1 = k.sinA1;
        for (int j = 0; j < n; ++j) {
            const double dx = (x0 + j) - k.cx;
            bool good = true;
            dist[j] = dx * dx + dy * dy; // exact: below 2^49
            const double th = ArcTan2Estimate(dx, dy);
            float z = NarrowWithin(th, kAtanRel * std::fabs(th), good);
            z = float(double(z) - a1); // (b)
            z = float(double(z) - a2); // (b)
            const double q = double(z) / 0x1.921fb54442d18p1;
            z = NarrowWithin(q, kQuotientByPiRel * std::fabs(q), good);
            z = float(double(z) * mirrors); // exact product
            z = float(double(z) * 0.5);     // exact product
            const float theta = TriFloat(z);
            good &= theta >= 0; // not a number where z was infinite or not a number
            const double c = CosSeries(theta), sn = SinSeries(theta);
            const double qc = double(rad) / c;
            radial[j] = NarrowWithin(qc, kRadialRel * qc, good);
            // Within kTurnedAbs.
            cosPhi[j] = c * cosA1 - sn * sinA1;
            sinPhi[j] = sn * cosA1 + c * sinA1;
            ok[j] = good;
        }
    }

    HWY_INLINE void Positions(const KaleidoSetup& k, int n) {
        const float rad = k.rad, lastX = k.lastX, lastY = k.lastY;
        const double cx = k.cx, cy = k.cy;
        for (int j = 0; j < n; ++j) {
            bool good = ok[j] != 0, midpoint = false;
            // float(sqrt) of the exact sum of squares, by (c).
            float r = Narrow(dist[j], midpoint);
            good &= !midpoint;
            const float rc = radial[j];
            // Tri(r / rc) in extended precision truncates the quotient alike unless the double quotient
            // is an integer that the exact one is not; an integer quotient below 2^29 times the float rc
            // is exact, and gives r back when the exact quotient is that integer. Then the fraction is
            // exact in both precisions and lies within kFoldRel·q of the exact fraction.
            const double q = double(r) / rc;
            const double qt = Truncated(Pick(q < 0x1p29, q, 0.0));
            bool foldOk = (rc > 0) & (q < 0x1p29) & ((qt != q) | (qt * rc == r));
            float m = NarrowWithin(q - qt, kFoldRel * q, foldOk);
            m = Pick(m < 0.5f, m, float(1 - double(m))); // (b)
            const float folded = float(double(m) * rc);  // (b)
            good &= (rad == 0) | foldOk;
            r = Pick(rad != 0, folded, r);
            const double vx = r * cosPhi[j] + cx, vy = r * sinPhi[j] + cy;
            const float px = NarrowWithin(vx, kPositionRel * (r + std::fabs(vx)), good);
            const float py = NarrowWithin(vy, kPositionRel * (r + std::fabs(vy)), good);
            ix[j] = ClampIndex(px, lastX);
            iy[j] = ClampIndex(py, lastY);
            fx[j] = Fraction12Fast(px);
            fy[j] = Fraction12Fast(py);
            ok[j] = good;
        }
    }

    double dist[kSize]; // squared distances from the centre, then distances
    double cosPhi[kSize], sinPhi[kSize];
    float radial[kSize];
    std::int32_t ix[kSize], iy[kSize], fx[kSize], fy[kSize];
    std::uint32_t ok[kSize]; // 0 or 1; as bool, they would keep the loops scalar
};

} // namespace

// A block whose call meets KaleidoFastApplies: one dispatch serves every stretch of its rows.
void KaleidoBlockKernel(const KaleidoSetup& k, const TGfxBlockView& view) {
    const int lastX = int(k.lastX), lastY = int(k.lastY); // below 2^24: the floats hold them
    const int stride = ExactStride();
    KaleidoRun run;
    for (int y = view.sY; y <= view.eY; ++y) {
        TRGB24* out = view.DRow[std::size_t(y - view.sY)];
        for (int x0 = view.sX; x0 <= view.eX; x0 += KaleidoRun::kSize) {
            const int n = std::min(KaleidoRun::kSize, view.eX - x0 + 1);
            run.Estimate(k, x0, y, n);
            if (stride != 0) MarkForExact(stride, x0, y, n, run.ok);
            for (int j = 0; j < n; ++j) {
                const KaleidoSample p = run.ok[j] != 0
                                            ? KaleidoSample{run.ix[j], run.iy[j], run.fx[j], run.fy[j]}
                                            : KaleidoExactSample(k, x0 + j, y, lastX, lastY);
                out[x0 + j - view.sX] = KaleidoMix(view, p, lastX, lastY);
            }
        }
    }
}

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro {

HWY_EXPORT(KaleidoBlockKernel);

void GfxKaleidoscope(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int mirrors, int primary,
                     int secondary, int radius) {
    const int w = src.Width(), h = src.Height();
    const int lastX = w - 1, lastY = h - 1;
    KaleidoSetup k;
    k.cx = w / 2;
    k.cy = h / 2;
    k.mirrors = mirrors;
    k.rad = float(std::sqrt(LD(w - 1) * (w - 1) + LD(h - 1) * (h - 1)) / 2 * (LD(radius) / 100));
    k.a1 = float(-LD(primary) * kDegToRad);
    k.a2 = float(-LD(secondary) * kDegToRad);
    k.lastX = float(lastX);
    k.lastY = float(lastY);
    k.cosA1 = double(std::cos(LD(k.a1)));
    k.sinA1 = double(std::sin(LD(k.a1)));
    if (KaleidoFastApplies(w, h, mirrors, k.rad)) return ROVIDIRO_DISPATCH(KaleidoBlockKernel)(k, view);

    for (int y = view.sY; y <= view.eY; ++y) {
        TRGB24* out = view.DRow[std::size_t(y - view.sY)];
        for (int x = view.sX; x <= view.eX; ++x)
            out[x - view.sX] = KaleidoMix(view, KaleidoExactSample(k, x, y, lastX, lastY), lastX, lastY);
    }
}

} // namespace rovidiro
#endif

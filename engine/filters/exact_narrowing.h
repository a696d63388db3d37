// What Color halftone, Glass tiles and Kalediscope share. Each output pixel of these effects is
// resampled from positions computed from absolute picture coordinates and the picture size, so the
// result does not depend on the block layout. A value held in single precision is rounded to float
// where it is stored; all other floating-point work is long double. Every float is widened
// explicitly before arithmetic, because float-by-float operations would round in single precision.
//
// The long double arithmetic is slow, so each effect first computes in double precision, step for
// step, with each step arranged to give what the extended precision gives or to say that it cannot
// vouch for it; a pixel that a step cannot vouch for is computed as written. The proofs rest on four
// facts:
//  (a) A double result that is exact is the extended result as well.
//  (b) One operation (+, −, ×, ÷) on two floats, rounded to double or to extended and then to float,
//      gives the correctly rounded float result: double rounding is innocuous with at least
//      2·24 + 2 bits in between (Figueroa). Such a step is done in float arithmetic.
//  (c) One operation on other operands that are the same in both precisions, rounded to double and
//      then to float, gives the float that rounding to extended and then to float gives, unless the
//      double lies exactly halfway between two floats. Both roundings are monotonic and keep every
//      float and every midpoint between two normal floats; the extended result lands on a midpoint
//      only when the exact value lies within 2^-64 of it, relative, and then the double does too.
//      Otherwise both lie strictly between the same two midpoints as the exact value.
//  (d) Where a chain of operations is rounded to float only at its end, a double estimate v with a
//      bound e on the distance of both v and the extended result from the exact value decides the
//      float when v − e and v + e round to the same float: rounding is monotonic.
// Products of a float with a float or with an integer below 2^29 are exact in double.
//
// A source that foreach_target.h compiles once a Highway target gets the per-target part below as
// well (SquareRootsHere), for passes compiled into one kernel.
#ifndef ROVIDIRO_EXACT_NARROWING_H
#define ROVIDIRO_EXACT_NARROWING_H

#include "engine/filters/vector_dispatch.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace rovidiro::geometric {

using LD = long double;

constexpr LD kPi = 3.141592653589793238462643383279502884L;
constexpr LD kDegToRad = 0.017453292519943296L;
constexpr double kEps = 0x1p-53; // unit roundoff of double
constexpr double kEta = 0x1p-64; // unit roundoff of long double

// Tests send chosen estimates down the exact path, to check it where chance rarely leads: with a
// stride s > 0, every s-th estimate is redone as written (counted along the row from the picture's
// left edge over all the estimates of each pixel, shifted by the row). 0, the default, trusts every
// estimate that its bound vouches for.
int ExactStride();

// Clears the marks of the chosen estimates among n pixels from column x0 of row y: one row of marks
// per estimate of a pixel, `Count` estimates a pixel.
template <std::size_t Count, std::size_t Size>
void MarkForExact(int stride, int x0, int y, int n, std::uint32_t (&ok)[Count][Size]) {
    for (int j = 0; j < n; ++j)
        for (std::size_t e = 0; e < Count; ++e)
            if ((std::int64_t(x0 + j) * std::int64_t(Count) + std::int64_t(e) + y) % stride == 0)
                ok[e][std::size_t(j)] = 0;
}
template <std::size_t Size> void MarkForExact(int stride, int x0, int y, int n, std::uint32_t (&ok)[Size]) {
    for (int j = 0; j < n; ++j)
        if ((std::int64_t(x0 + j) + y) % stride == 0) ok[std::size_t(j)] = 0;
}

// The vectorised passes of the three effects, compiled for the active level up to AVX-512.
template <auto Body, class... A> decltype(auto) OnActiveLevel(A&&... a) {
    return Dispatched<Body, TIsa::Avx512>(std::forward<A>(a)...);
}

// Truncates a sample coordinate toward zero and clamps it to 0..last. A tangent near its pole or an
// extreme parameter can make the coordinate huge, infinite or not a number; those are decided by
// comparisons before any conversion, so no out-of-range value is ever converted to an integer.
// Not a number goes to 0.
inline int ClampTrunc(LD v, int last) {
    if (!(v > -1)) return 0;
    if (v >= last) return last;
    return int(v);
}

// float(d) by (c); `midpoint` is set when d lies halfway between two floats. d is 0 or a normal float
// in magnitude, so a midpoint has the 29 bits below float precision 1000...0: adding 2^28 clears them.
inline float Narrow(double d, bool& midpoint) {
    midpoint |= ((std::bit_cast<std::uint64_t>(d) + 0x1000'0000u) & 0x1FFF'FFFFu) == 0;
    return float(d);
}

// float(v), where v approximates a value within err, as (d) decides it.
inline float NarrowWithin(double v, double err, bool& ok) {
    const float lo = float(v - err);
    ok &= lo == float(v + err);
    return lo;
}

// a where `pick` holds, else b, as a blend of bit patterns: the compiler does not if-convert a
// choice between floating-point operations (it might raise an exception), and that would keep the
// loop from being vectorised.
inline double Pick(bool pick, double a, double b) {
    const std::uint64_t mask = 0 - std::uint64_t(pick);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) |
                                 (std::bit_cast<std::uint64_t>(b) & ~mask));
}
inline float Pick(bool pick, float a, float b) {
    const std::uint32_t mask = 0 - std::uint32_t(pick);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) |
                                (std::bit_cast<std::uint32_t>(b) & ~mask));
}

// truncated(q) for |q| < 2^51, without a conversion to an integer (which is not vectorised either):
// adding and taking away 1.5·2^52 rounds to the nearest integer, and where that lies beyond q, one
// step back toward zero truncates.
inline double Truncated(double q) {
    const double nearest = (q + 0x1.8p52) - 0x1.8p52;
    return Pick(std::fabs(nearest) > std::fabs(q), nearest - std::copysign(1.0, q), nearest);
}

// ClampTrunc(v, last) for a float v and a last below 2^24, which is then a float: vectorised.
inline std::int32_t ClampIndex(float v, float last) {
    return std::int32_t(Pick(v > -1, Pick(v >= last, last, v), 0.0f));
}

} // namespace rovidiro::geometric

#endif // ROVIDIRO_EXACT_NARROWING_H

// Once a target, as foreach_target.h flips HWY_TARGET_TOGGLE.
#include "engine/filters/vector_sqrt-inl.h"

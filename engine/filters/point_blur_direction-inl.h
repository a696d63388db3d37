// The point blur's direction on vectors of pixels, for each Highway target: the arithmetic of
// PointAngleEstimate, RoundsAlike and PointDirection (point_blur_direction.h, which holds the bounds)
// on every lane at once, with the same exact fallback. Included under HWY_TARGET_INCLUDE by the files
// that compile it per target.
#if defined(ROVIDIRO_POINT_BLUR_DIRECTION_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ROVIDIRO_POINT_BLUR_DIRECTION_INL_H_
#undef ROVIDIRO_POINT_BLUR_DIRECTION_INL_H_
#else
#define ROVIDIRO_POINT_BLUR_DIRECTION_INL_H_
#endif

#include "engine/filters/point_blur_direction.h"

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The scalar target takes the plain functions, which are the reading every level matches.
#if HWY_TARGET != HWY_SCALAR

// PointAngleEstimate on every lane. k comes from a single-precision reciprocal, within
// point_angle::kRoughQuotientError.
template <class DD> HWY_INLINE hn::Vec<DD> PointAngleEstimates(DD dd, hn::Vec<DD> X, hn::Vec<DD> Y) {
    using namespace point_angle;
    const hn::Rebind<float, DD> df;
    const hn::RebindToSigned<DD> di;
    const auto ax = hn::Abs(X), ay = hn::Abs(Y);
    const auto swap = ay > ax;
    const auto n = hn::Min(ax, ay), d = hn::Max(hn::Max(ax, ay), hn::Set(dd, 1.0));
    const auto zRough = hn::DemoteTo(df, n) * hn::ApproximateReciprocal(hn::DemoteTo(df, d));
    const auto k = hn::PromoteTo(dd, hn::Round(zRough * hn::Set(df, 8.0f)));
    const auto b = k * hn::Set(dd, 0.125);
    const auto u = (n - b * d) / (d + b * n);
    const auto s = u * u;
    auto q = hn::Set(dd, kC9) + s * hn::Set(dd, kC11);
    q = hn::Set(dd, kC7) + s * q;
    q = hn::Set(dd, kC5) + s * q;
    q = hn::Set(dd, kC3) + s * q;
    const auto atanU = u + u * s * q;
    // k (0..8) read from the low bits of k + 2^52, whose unit in the last place is 1.
    const auto wholeBits = hn::Set(dd, 0x1p52);
    const auto index = hn::BitCast(di, k + wholeBits) - hn::BitCast(di, wholeBits);
    const auto v = hn::GatherIndex(dd, kAtanOfEighths, index) + atanU;
    const auto zero = hn::Zero(dd);
    const auto yNegative = Y < zero, xNegative = X < zero;
    const auto unswapped =
        hn::IfThenElse(xNegative, hn::IfThenElse(yNegative, hn::Set(dd, k5HalfPi), hn::Set(dd, kHalfPi)),
                       hn::Set(dd, k3HalfPi));
    const auto c =
        hn::IfThenElse(swap, hn::IfThenElse(yNegative, hn::Set(dd, k2Pi), hn::Set(dd, kPi)), unswapped);
    const auto minus = hn::Xor(hn::Xor(swap, xNegative), yNegative);
    return c - (v ^ (hn::VecFromMask(dd, minus) & hn::Set(dd, -0.0)));
}

// RoundsAlike on every lane: v the estimates, f their roundings to single precision.
template <class DD>
HWY_INLINE hn::Mask<DD> RoundAlike(DD dd, hn::Vec<DD> v, hn::Vec<hn::Rebind<float, DD>> f, double err) {
    const hn::Rebind<float, DD> df;
    const hn::RebindToSigned<decltype(df)> di;
    const auto magnitude = hn::Abs(f);
    const auto bits = hn::BitCast(di, magnitude), one = hn::Set(di, 1);
    const auto a = hn::PromoteTo(dd, magnitude), half = hn::Set(dd, 0.5);
    const auto up = (a + hn::PromoteTo(dd, hn::BitCast(df, bits + one))) * half;
    const auto down = (a + hn::PromoteTo(dd, hn::BitCast(df, bits - one))) * half;
    const auto m = hn::Abs(v), e = hn::Set(dd, err);
    return hn::And(m + e<up, m - e> down);
}

// PointDirection's double arithmetic for (X, Y0 - l), l < Lanes(dd), into c[l], s[l]; bit l of the
// result says whether lane l is decided.
template <class DD> HWY_INLINE unsigned DirectionLanes(DD dd, long long X, long long Y0, float* c, float* s) {
    using namespace point_angle;
    const hn::Rebind<float, DD> df;
    const auto x = hn::Set(dd, double(X));
    const auto y = hn::Set(dd, double(Y0)) - hn::Iota(dd, 0);
    const auto a = PointAngleEstimates(dd, x, y);
    const auto theta = hn::DemoteTo(df, a);
    const auto e = hn::PromoteTo(dd, theta) - a;
    const auto cosE = hn::Set(dd, 1) - e * e * hn::Set(dd, 0.5);
    const auto r = hn::Sqrt(x * x + y * y);
    // One quotient 1 / r for both components: a rounding more, inside kComponentKnown.
    const auto invR = hn::Set(dd, 1) / r;
    const auto cd = (x * e - y * cosE) * invR;
    const auto sd = ((hn::Zero(dd) - x) * cosE - y * e) * invR;
    const auto cf = hn::DemoteTo(df, cd), sf = hn::DemoteTo(df, sd);
    hn::StoreU(cf, df, c);
    hn::StoreU(sf, df, s);
    const auto decided =
        hn::And(hn::And(r > hn::Zero(dd), RoundAlike(dd, a, theta, kAngleErr)),
                hn::And(RoundAlike(dd, cd, cf, kComponentErr), RoundAlike(dd, sd, sf, kComponentErr)));
    std::uint8_t bits[8] = {};
    hn::StoreMaskBits(dd, decided, bits);
    return bits[0];
}

// PointDirection for (X, Y0 - l), l < Lanes(df), into c[l] and s[l]: the doubles take each half of a
// float vector, written out so that the two chains of quotients and roots overlap. Spare lanes of a
// group get the exact fallback too, since an undecided lane (the origin's gives NaN) would send
// their samples anywhere.
template <class DF>
HWY_NOINLINE void PointDirectionsOfLanes(DF df, long long X, long long Y0, float* c, float* s) {
    const hn::Repartition<double, DF> dd;
    const int lanes = int(hn::Lanes(df)), half = int(hn::Lanes(dd));
    const unsigned low = DirectionLanes(dd, X, Y0, c, s);
    const unsigned decided = low | DirectionLanes(dd, X, Y0 - half, c + half, s + half) << half;
    for (int l = 0; l < lanes; ++l)
        if (!(decided >> l & 1)) point_angle::ExactDirection(X, Y0 - l, c[l], s[l]);
}

#endif

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif

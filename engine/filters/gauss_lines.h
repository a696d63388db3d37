// The recursive Gaussian's line operation as gauss_common.cpp computes it on every vector level: the
// plain readings that every level must match, the bounds under which the vector levels may sweep in
// double precision instead, and the layout of the lines in memory. Internal to gauss_common.cpp
// (box_gauss.cpp turns the box blur's rows on their side the same way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace rovidiro::gauss_lines {

// ---- The recursive updates ----
//
// Each update of the line operation is f[i] = float(f[i] + nu * f[i - 1]), the sum in extended
// precision (and f[0] = float(f[0] * b), a product of two floats, exact in double and in extended
// precision alike). The vector levels compute the sum in double (the double road) and give the same
// floats:
//
// - nu * f[i - 1], a product of two floats, has at most 48 significant bits and is exact in double
//   as in extended precision, so only the sum x rounds: to 53 bits (d) on the double road (a fused
//   multiply-add rounds the same sum once), to 64 bits on the extended one, and then each to float.
// - Rounding is monotone, and every midpoint between two neighbouring floats is a double. If x were
//   a midpoint, d would be x. If the extended sum lands on a midpoint m, x lies within half an
//   extended ulp of m and the nearest double is m as well. So when d is not a midpoint, neither x nor
//   the extended sum is one; both intermediates stay on x's side of every midpoint and round to the
//   float nearest x, which is float(d).
// - For d from 2^-126 up, d is a midpoint exactly when the kDroppedBits fraction bits that float
//   drops read 1000...0. Below 2^-126 (subnormal floats) that test does not apply, but there the sum
//   is exact in double: with 2^e <= nu < 2^(e+1), both terms are multiples of 2^(e-172) (f[i] and
//   f[i - 1] of 2^-149, nu of 2^(e-23)), so the sum is such a multiple below 2^(46-e), which needs at
//   most 53 bits when nu >= kMinNu = 2^-7; then d = x, and float(d) is the rounding of the exact sum,
//   as the extended one is.
// - Values start in 0..1 and a sweep raises the largest at most by b = 1 / (1 - nu), so they stay far
//   below the float range's end wherever b^(2 passes) is below 2^kMaxGainLog2.
//
// The vector of lanes whose sweep meets a midpoint is swept again on the extended road, from its
// input, which every sweep leaves as it was.

// The fraction bits of a double that its rounding to float drops, and those bits on a midpoint.
constexpr int kDroppedBits = std::numeric_limits<double>::digits - std::numeric_limits<float>::digits;
constexpr std::uint64_t kDroppedMask = (std::uint64_t(1) << kDroppedBits) - 1;
constexpr std::uint64_t kMidpointBits = std::uint64_t(1) << (kDroppedBits - 1);
// The smallest nu for which a sum among the subnormal floats is exact in double.
constexpr float kMinNu = 0x1p-7f;
// The largest log2 of the gain b^(2 passes) that keeps every value far below the float range's end.
constexpr long double kMaxGainLog2 = 100;

// Lanes that a vector level carries in registers from step to step. Sweep buffers hold whole blocks
// per step; lanes beyond the lines hold values of 0..1 that nobody reads.
constexpr std::size_t kBlock = 32;

inline std::size_t Padded(std::size_t lanes) {
    return (lanes + kBlock - 1) / kBlock * kBlock;
}

// Lines filtered side by side: a strip of neighbouring bytes of the rows for the vertical sweeps, the
// bytes of a group of rows for the horizontal ones. Enough lanes keep the recursions from waiting on
// one another; the two buffers of a strip or group stay in the core's own cache.
constexpr std::size_t kStripLanes = 2 * kBlock;
constexpr std::size_t kGroupLanes = 3 * kBlock;

struct TSweep {
    bool onDoubles; // the coefficients keep to the double road's bounds
    float nu, b;
};

// One sweep over `steps` steps of `lanes` lines on the extended road: out[0] = in[0] * b, then out[i] =
// in[i] + nu * out[i - 1], where step i sits at offset i * stride (negative for a backward sweep).
void SweepExtended(const float* in, float* out, int steps, std::ptrdiff_t stride, std::size_t lanes,
                   const TSweep& k);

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

// Rows of n bytes (rows[r], count of them) and the columns of a block in which byte j of row r sits at
// block[j * stride + r]: into the block, or back out of it.
void TurnRowsIntoBlock(const std::uint8_t* const* rows, int count, std::size_t n, std::uint8_t* block,
                       std::size_t stride);
void TurnBlockIntoRows(std::uint8_t* const* rows, int count, std::size_t n, const std::uint8_t* block,
                       std::size_t stride);

} // namespace rovidiro::gauss_lines

// Integer and angle arithmetic shared by the filters and the controls; no threading or picture types.
#pragma once

#include <cmath>
#include <cstdint>

namespace rovidiro {

// Multiplies and divides with a 64-bit intermediate, rounding halves away from zero; -1 when c is 0.
inline int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long p = static_cast<long long>(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const long long ap = p < 0 ? -p : p, ac = c < 0 ? -static_cast<long long>(c) : c;
    const long long q = (ap + ac / 2) / ac;
    return int(negative ? -q : q);
}

// atan2(Y, X): the first argument is the abscissa. Extended precision.
inline long double ArcTan2(long double X, long double Y) {
    return std::atan2(Y, X);
}

// Saturates an integer to a byte.
template <typename Int> constexpr std::uint8_t ClampByte(Int v) {
    return std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace rovidiro

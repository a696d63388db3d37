// Constant tone curves of the shadows and highlights effect.
#pragma once

#include <cstdint>

namespace rovidiro {

// Curve 2k serves parameter k (0 Highlight, 1 Shadow, 2 Whites, 3 Blacks) when it is zero or above,
// curve 2k + 1 when it is negative. Entry i is the output level of input level i.
extern const std::uint8_t ShadowHighlightCurves[8][256];

} // namespace rovidiro

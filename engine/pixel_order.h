// Rows of R, G, B bytes (numpy's, Qt's RGB888) to and from the engine's B, G, R: the same swap of
// the first and third byte of each pixel either way.
#pragma once

#include <cstdint>

namespace rovidiro {

// to[3i..3i+2] = from[3i+2], from[3i+1], from[3i] for `pixels` pixels; the rows must not overlap.
void SwapRedBlueRow(const std::uint8_t* from, std::uint8_t* to, int pixels);

} // namespace rovidiro

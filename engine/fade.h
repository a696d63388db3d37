// Fade: the result laid over its source at an opacity, in exact integers so that the window, the
// tools and every later reader of a recipe blend to the same bytes.
#pragma once

#include "engine/bitmap24.h"

namespace rovidiro {

inline constexpr int kFullOpacity = 100;

// One channel: (source * (100 - opacity) + result * opacity + 50) div 100, opacity in 0..100.
constexpr std::uint8_t FadeChannel(std::uint8_t source, std::uint8_t result, int opacity) {
    return std::uint8_t((source * (100 - opacity) + result * opacity + 50) / 100);
}

// Blends `result` over `source` in place; opacity is clamped into 0..100. Both pictures must be of
// one size (std::invalid_argument otherwise).
void FadeInto(const Bitmap24& source, Bitmap24& result, int opacity);

Bitmap24 Fade(const Bitmap24& source, const Bitmap24& result, int opacity);

} // namespace rovidiro

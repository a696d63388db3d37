// Pixel, row and parameter types shared by the whole engine.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rovidiro {

struct TRGB24 {
    std::uint8_t B, G, R;
};
static_assert(sizeof(TRGB24) == 3 && alignof(TRGB24) == 1, "pixels are packed B, G, R bytes");

struct TiRGB {
    std::int32_t B, G, R;
};

// One picture row; rows are at most this wide.
constexpr int kMaxRowPixels = 32768;
using PRGBArray = TRGB24*;
// Row table: entry y addresses the first pixel of row y.
using PScanLines = std::vector<PRGBArray>;

// Colour with red in the low byte, then green, then blue.
using TColor = std::uint32_t;

struct TGfxValues {
    std::int32_t GfxId = 0;
    std::array<std::int32_t, 10> GfxInt{};
    std::array<float, 10> GfxFloat{};
    std::array<bool, 12> GfxBool{};
    std::array<TColor, 10> GfxColors{};
    std::uint8_t GfxRadio = 0;

    bool operator==(const TGfxValues&) const = default;
};

} // namespace rovidiro

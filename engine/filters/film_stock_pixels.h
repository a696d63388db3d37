// Film stock's per-pixel step: the luma of each pixel replaced through a table, the chroma kept, with
// the bytes of RGBToYCbCr, the new luma and YCbCrToRGB through the colour tables, but worked out in
// integer arithmetic that reproduces every table entry the conversions read.
#pragma once

#include "engine/gfx_types.h"

#include <cstdint>

namespace rovidiro {

// The new luma (0..255) of every old luma, held as 32-bit entries so that vector code can gather them.
struct TFilmStockLuma {
    alignas(64) std::int32_t Entry[256];
};

// dst[x] = src[x] with its luma replaced, for x = 0..width-1, on the active vector level. The rows
// must not overlap: the vector path writes a few bytes ahead of the pixel it has finished, though
// nothing outside the row. Every level gives the same bytes.
void FilmStockRow(const TRGB24* src, TRGB24* dst, int width, const TFilmStockLuma& newLuma);

} // namespace rovidiro

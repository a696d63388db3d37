// Film stock: the luma goes through a power curve set by the film speed and is then stretched by the
// luma range of the whole picture; the chroma passes through unchanged.
#include "engine/color_tables.h"
#include "engine/gfx_filter_context.h"

#include <cmath>
#include <cstdint>

namespace rovidiro {

void TGfxFilterContext::GfxFilmStock(const Bitmap24& src, int iso) {
    // Computed from a long double so that no ISO value can overflow the subtraction.
    const float e = float((static_cast<long double>(iso) - 32) / 1568);
    const float f = float((3 * static_cast<long double>(e) + 0.3L) - 0.3L * static_cast<long double>(e));

    if (!LumaRangeGathered) {
        int lo = 255, hi = 0;
        const int width = src.Width(), height = src.Height();
        for (int y = 0; y < height; ++y) {
            const TRGB24* row = SRow[std::size_t(y)];
            for (int x = 0; x < width; ++x) {
                const int luma = RGBToLuma(PackPixel(row[x]));
                if (luma < lo) lo = luma;
                if (luma > hi) hi = luma;
            }
        }
        n1 = lo;
        n2 = hi;
        LumaRangeGathered = true;
    }

    const int lo = n1;
    const float r = float(n2 - lo + 1);
    const float s = float(255.0L / r);

    // The new luma depends on the old one alone, so the curve and the stretch fold into one table.
    std::uint8_t newLuma[256];
    for (int i = 0; i < 256; ++i) {
        // 0 stays 0 even for an exponent of 0 or below (outside the control's range).
        const float curve =
            i == 0 ? 0.0f
                   : float(255 * std::pow(static_cast<long double>(i) / 255, static_cast<long double>(f)));
        const long double v = std::trunc((static_cast<long double>(curve) - lo) * s + 0.5L);
        newLuma[i] = std::uint8_t(!(v > 0) ? 0 : (v > 255 ? 255 : v));
    }

    for (int y = sY; y <= eY; ++y) {
        const TRGB24* srow = SRow[std::size_t(y)] + sX;
        TRGB24* drow = DRow[std::size_t(y - sY)];
        for (int x = 0; x <= eX - sX; ++x) {
            TYCrCb t;
            RGBToYCbCr(t, PackPixel(srow[x]));
            t.Y = newLuma[t.Y];
            YCbCrToRGB(drow[x], t);
        }
    }
}

} // namespace rovidiro

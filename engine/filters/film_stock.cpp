// Film stock: the luma goes through a power curve set by the film speed and is then stretched by the
// luma range of the whole picture; the chroma passes through unchanged.
#include "engine/catalogue.h"
#include "engine/color_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace rovidiro {

namespace {

// Entry i of the power curve, 255 (i / 255)^f held in single precision, taken in extended precision.
// For i >= 1 and an exponent f of 0.3..3 (`quick`) it is first taken in double: the rounding
// of i / 255 to double moves the power by at most f 2^-53 relative to it, the power and the product
// by 255 err by less than an ulp each, so the double curve lies within 2^-49 of the extended one and
// both round to the same float, unless the double curve lies within 2^-48 of a midpoint between two
// floats. Only there the extended power is needed.
float CurveEntry(int i, float f, bool quick) {
    if (quick) {
        const double curve = 255 * std::pow(double(i) / 255, double(f));
        const float c = float(curve);
        const double margin = std::ldexp(curve, -48);
        const double below = (double(c) + double(std::nextafter(c, 0.0f))) / 2;
        const double above =
            (double(c) + double(std::nextafter(c, std::numeric_limits<float>::infinity()))) / 2;
        if (curve - below > margin && above - curve > margin) return c;
    }
    return float(255 * std::pow(static_cast<long double>(i) / 255, static_cast<long double>(f)));
}

} // namespace

void GfxFilmStock(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int iso) {
    // Computed from a long double so that no ISO value can overflow the subtraction.
    const float e = float((static_cast<long double>(iso) - 32) / 1568);
    const float f = float((3 * static_cast<long double>(e) + 0.3L) - 0.3L * static_cast<long double>(e));

    if (view.Statistics) {
        view.Statistics->LumaRange(view.SRow, src, scratch.n1, scratch.n2);
    } else if (!scratch.LumaRangeGathered) {
        GatherLumaRange(view.SRow, src.Width(), src.Height(), scratch.n1, scratch.n2);
        scratch.LumaRangeGathered = true;
    }

    const int lo = scratch.n1;
    const float r = float(scratch.n2 - lo + 1);
    const float s = float(255.0L / r);

    // The new luma depends on the old one alone, so the curve and the stretch fold into one table.
    const bool quick = f >= 0.3f && f <= 3.0f;
    std::uint8_t newLuma[256];
    for (int i = 0; i < 256; ++i) {
        // 0 stays 0 even for an exponent of 0 or below (outside the control's range).
        const float curve = i == 0 ? 0.0f : CurveEntry(i, f, quick);
        const long double v = std::trunc((static_cast<long double>(curve) - lo) * s + 0.5L);
        newLuma[i] = std::uint8_t(!(v > 0) ? 0 : (v > 255 ? 255 : v));
    }

    const int width = view.eX - view.sX + 1;
    for (int y = view.sY; y <= view.eY; ++y) {
        const TRGB24* srow = view.SRow[std::size_t(y)] + view.sX;
        TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
        for (int x = 0; x < width; ++x) {
            TYCrCb t;
            RGBToYCbCr(t, PackPixel(srow[x]));
            t.Y = newLuma[t.Y];
            YCbCrToRGB(drow[x], t);
        }
    }
}

} // namespace rovidiro

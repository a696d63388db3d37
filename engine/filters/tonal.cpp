// Tonal effects driven by tables: shadows and highlights (four curves blended by strength, on each
// channel or on the value of an 8-bit HSV model) and histogram equalisation (each channel mapped
// through the cumulative distribution of its whole-picture counts raised to a power).
#include "engine/color_tables.h"
#include "engine/filters/shadow_highlight_curves.h"
#include "engine/gfx_filter_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace rovidiro {

namespace {

// Strength 0..255 of a curve parameter; 100 gives 255. Values beyond the control's range act as
// the range end, which also keeps the blend below in int.
int CurveStrength(int p) {
    const long double w = std::trunc(std::fabs(static_cast<long double>(p)) * 2.55L + 0.5L);
    return w > 255 ? 255 : int(w);
}

// The curve of parameter k (0 Highlight, 1 Shadow, 2 Whites, 3 Blacks) blended toward the identity.
void BuildCurveTable(int k, int p, std::uint8_t (&table)[256]) {
    const int w = CurveStrength(p);
    const std::uint8_t* c = ShadowHighlightCurves[2 * k + (p < 0 ? 1 : 0)];
    for (int i = 0; i < 256; ++i) table[i] = std::uint8_t(w == 0 ? i : i + ((c[i] - i) * w) / 255);
}

// Truncates a product that is 0..255 for every sound input; NaN and overflow give a level too.
inline std::uint8_t TruncLevel(long double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return std::uint8_t(v);
}

} // namespace

void TGfxFilterContext::GfxShadowHighlights(const Bitmap24&, int highlight, int shadow, int whites,
                                            int blacks, bool useHsv) {
    std::uint8_t th[256], ts[256], tw[256], tb[256], t[256];
    BuildCurveTable(0, highlight, th);
    BuildCurveTable(1, shadow, ts);
    BuildCurveTable(2, whites, tw);
    BuildCurveTable(3, blacks, tb);
    for (int i = 0; i < 256; ++i) t[i] = th[ts[tw[tb[i]]]];

    const int w = eX - sX + 1;
    if (!useHsv) {
        for (int y = sY; y <= eY; ++y) {
            const std::uint8_t* s = &SRow[std::size_t(y)][sX].B;
            std::uint8_t* d = &DRow[std::size_t(y - sY)][0].B;
            for (int i = 0; i < w * 3; ++i) d[i] = t[s[i]];
        }
        return;
    }

    for (int y = sY; y <= eY; ++y) {
        const TRGB24* srow = SRow[std::size_t(y)] + sX;
        TRGB24* drow = DRow[std::size_t(y - sY)];
        for (int x = 0; x < w; ++x) {
            const int r = srow[x].R, g = srow[x].G, b = srow[x].B;
            const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
            const int d = mx - mn;
            const std::uint8_t v = t[mx];
            // d = 0 is exactly the case S = 0 (S = 255 d / V is at least 1 for d >= 1): a grey.
            if (d == 0) {
                drow[x] = {v, v, v};
                continue;
            }
            const int s = (255 * d) / mx;
            int h;
            if (r == mx)
                h = (43 * (g - b)) / d;
            else if (g == mx)
                h = 85 + (43 * (b - r)) / d;
            else
                h = 171 + (43 * (r - g)) / d;
            // A negative hue wraps modulo 256 as the byte it is kept in.
            HSVToRGB(std::uint8_t(h), std::uint8_t(s), v, drow[x]);
        }
    }
}

void TGfxFilterContext::GfxHistogramEqualize(const Bitmap24& src, int strength) {
    if (!HistogramGathered) {
        std::memset(Histogram, 0, sizeof Histogram);
        const int width = src.Width(), height = src.Height();
        for (int y = 0; y < height; ++y) {
            const TRGB24* row = SRow[std::size_t(y)];
            for (int x = 0; x < width; ++x) {
                ++Histogram[row[x].R];
                ++Histogram[256 + row[x].G];
                ++Histogram[512 + row[x].B];
            }
        }
        HistogramGathered = true;
    }

    const long double exponent = static_cast<long double>(strength) / 100;
    for (int plane = 0; plane < 3; ++plane) {
        const std::int32_t* counts = Histogram + 256 * plane;
        float weight[256];
        float sum = 0;
        for (int k = 0; k < 256; ++k) {
            weight[k] =
                counts[k] == 0 ? 0.0f : float(std::pow(static_cast<long double>(counts[k]), exponent));
            sum = float(static_cast<long double>(sum) + weight[k]);
        }
        const long double scale = 255.0L / sum;
        std::uint8_t* map = LUT + 256 * plane;
        float cumulative = 0;
        for (int k = 0; k < 256; ++k) {
            cumulative = float(static_cast<long double>(cumulative) + weight[k]);
            map[k] = TruncLevel(std::trunc(scale * cumulative));
        }
    }

    const std::uint8_t *mapR = LUT, *mapG = LUT + 256, *mapB = LUT + 512;
    for (int y = sY; y <= eY; ++y) {
        const TRGB24* srow = SRow[std::size_t(y)] + sX;
        TRGB24* drow = DRow[std::size_t(y - sY)];
        for (int x = 0; x <= eX - sX; ++x) drow[x] = {mapB[srow[x].B], mapG[srow[x].G], mapR[srow[x].R]};
    }
}

} // namespace rovidiro

// Point effects: an output pixel depends only on the source pixel at the same place (and, for the
// vignette, on that place in the picture). Floating-point work is extended precision (long double)
// unless a value is held in single precision.
#include "engine/gfx_filter_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace rovidiro {

namespace {

inline std::uint8_t ClampByte(long v) { return std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Applies one 256-entry table to every channel of the block.
void ApplyTable(TGfxFilterContext& c, const std::uint8_t (&table)[256]) {
    const int w = c.eX - c.sX + 1;
    for (int y = c.sY; y <= c.eY; ++y) {
        const std::uint8_t* s = &c.SRow[std::size_t(y)][c.sX].B;
        std::uint8_t* d = &c.DRow[std::size_t(y - c.sY)][0].B;
        for (int i = 0; i < w * 3; ++i) d[i] = table[s[i]];
    }
}

// Caps at 255, rounds to single precision, then truncates.
inline std::uint8_t SepiaChannel(long double v) {
    if (v > 255) v = 255;
    return std::uint8_t(std::trunc(float(v)));
}

} // namespace

void TGfxFilterContext::GfxSepia(const Bitmap24&, int strength) {
    // Strength 0 never comes from the control; it gives s = 0, the identity matrix, a plain copy.
    const float s = float(static_cast<long double>(strength) / 100);
    const long double ls = s;
    const long double rr = 1 - 0.607L * ls, rg = 0.769L * ls, rb = 0.189L * ls;
    const long double gr = 0.349L * ls, gg = 1 - 0.314L * ls, gb = 0.168L * ls;
    const long double br = 0.272L * ls, bg = 0.534L * ls, bb = 1 - 0.869L * ls;
    for (int y = sY; y <= eY; ++y) {
        const TRGB24* srow = SRow[std::size_t(y)];
        TRGB24* drow = DRow[std::size_t(y - sY)];
        for (int x = sX; x <= eX; ++x) {
            const TRGB24 p = srow[x];
            TRGB24& q = drow[x - sX];
            q.R = SepiaChannel(rr * p.R + rg * p.G + rb * p.B);
            q.G = SepiaChannel(gr * p.R + gg * p.G + gb * p.B);
            q.B = SepiaChannel(br * p.R + bg * p.G + bb * p.B);
        }
    }
}

void TGfxFilterContext::GfxExposureContrast(const Bitmap24&, int exposure, int contrast) {
    const long double d = 255 - exposure;
    const float k = float(std::pow(2.0L, static_cast<long double>(contrast) / 100));
    const float o = float(127 - 127 * static_cast<long double>(k));
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        const long double v = std::trunc((i * static_cast<long double>(k) + o) * 255 / d);
        table[i] = v < 0 ? 0 : (v > 255 ? 255 : std::uint8_t(v));
    }
    ApplyTable(*this, table);
}

void TGfxFilterContext::GfxVignette(const Bitmap24& src, int amount) {
    const long cx = src.Width() / 2, cy = src.Height() / 2;
    const float n = float(2 * cx * cx);
    const long double a = static_cast<long double>(amount) / 100;
    for (int y = sY; y <= eY; ++y) {
        const TRGB24* srow = SRow[std::size_t(y)];
        TRGB24* drow = DRow[std::size_t(y - sY)];
        const long long dy2 = (cy - y) * (cy - y);
        for (int x = sX; x <= eX; ++x) {
            const float q = float((cx - x) * (cx - x) + dy2);
            // A picture narrower than 2 pixels has n = 0: it is left undarkened.
            const long v = n == 0 ? 0 : long(std::trunc(a * (static_cast<long double>(q) / n * 255)));
            const TRGB24 p = srow[x];
            drow[x - sX] = {ClampByte(p.B - v), ClampByte(p.G - v), ClampByte(p.R - v)};
        }
    }
}

void TGfxFilterContext::GfxAdjustColor(const Bitmap24&, int brightness, int contrast, int saturation) {
    const int bf = 255 + int(std::trunc(brightness * 2.55L));
    const int sf = 255 + int(std::trunc(saturation * 2.55L));
    const int c = std::min(contrast, 99);
    const long double angle = c * 0.015707963267948966L;
    const float k = float(c > 0 ? 1 / std::cos(angle) : std::cos(angle));

    std::uint8_t ct[256], ot[256];
    std::uint16_t st[256];
    for (int i = 0; i < 256; ++i) ct[i] = ClampByte(long(std::nearbyint((i - 170) * static_cast<long double>(k) + 170)));
    for (int i = 0; i < 256; ++i) ot[i] = ct[ClampByte((i * bf) / 255)];
    for (int i = 0; i < 256; ++i) st[i] = std::uint16_t((i * sf) / 255);
    int gt[768];
    for (int n = 0; n < 768; ++n) {
        const int g = n / 3;
        gt[n] = g - st[std::min(g, 255)];
    }

    for (int y = sY; y <= eY; ++y) {
        const TRGB24* srow = SRow[std::size_t(y)];
        TRGB24* drow = DRow[std::size_t(y - sY)];
        for (int x = sX; x <= eX; ++x) {
            const TRGB24 p = srow[x];
            const int base = gt[p.R + p.G + p.B];
            drow[x - sX] = {ot[ClampByte(st[p.B] + base)], ot[ClampByte(st[p.G] + base)], ot[ClampByte(st[p.R] + base)]};
        }
    }
}

} // namespace rovidiro

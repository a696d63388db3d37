/*
 * Fills the shared integer tables for colour conversion and clamping, scaled by 65536, and
 * converts single HSV pixels without them. The fill runs while this file's static objects are
 * initialized, so static objects of other source files cannot count on finding the tables ready.
 */
#include "engine/color_tables.h"

namespace rovidiro {

ColorTables gColorTables;

void InitColorTables() {
    ColorTables& t = gColorTables;
    for (int i = 0; i < 256; ++i) {
        t.RY[i] = 19595 * i;
        t.GY[i] = 38470 * i;
        // The three weights add up to 65536, so grey stays grey; the 32768 is the rounding half,
        // added once per sum.
        t.BY[i] = 7471 * i + 32768;
        t.RCb[i] = -11059 * i;
        t.GCb[i] = -21709 * i;
        // 8421375 is 128 * 65536 + 32767. One more and pure blue would reach 16777216, which is
        // 256 after the shift by 16.
        t.BCb[i] = 32768 * i + 8421375;
        t.GCr[i] = -27439 * i;
        t.BCr[i] = -5329 * i;
    }
    for (int i = 0; i < 256; ++i) {
        const int x = i - 128;
        // >> on a negative int is an arithmetic shift (floor division) with C++20.
        t.CrR[i] = (91881 * x + 32768) >> 16;
        t.CbB[i] = (116130 * x + 32768) >> 16;
        t.CrG[i] = -46802 * x;
        t.CbG[i] = -22554 * x + 32768;
    }
    for (int v = -255; v <= 512; ++v) t.ClampStorage[v + 255] = v < 0 ? 0 : (v > 255 ? 255 : v);
}

namespace {
// The engine's tables exist before main, as every caller expects.
const bool gTablesReady = (InitColorTables(), true);
} // namespace

void HSVToRGB(std::uint8_t H, std::uint8_t S, std::uint8_t V, TRGB24& Q) {
    if (S == 0) {
        Q.R = Q.G = Q.B = V;
        return;
    }
    // H = 255 gives sector 5 and f = 240, so default handles sector 5 alone.
    const int sector = H / 43;
    const int f = (H - 43 * sector) * 6;
    const int p = ((255 - S) * V) / 255;
    const int q = ((255 - (S * f) / 255) * V) / 255;
    const int t = ((255 - ((255 - f) * S) / 255) * V) / 255;
    int r, g, b;
    switch (sector) {
    case 0: r = V, g = t, b = p; break;
    case 1: r = q, g = V, b = p; break;
    case 2: r = p, g = V, b = t; break;
    case 3: r = p, g = q, b = V; break;
    case 4: r = t, g = p, b = V; break;
    default: r = V, g = p, b = q; break;
    }
    Q.R = std::uint8_t(r);
    Q.G = std::uint8_t(g);
    Q.B = std::uint8_t(b);
}

} // namespace rovidiro

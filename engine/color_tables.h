// Fixed-point colour-space conversions (JFIF YCbCr with 16 fractional bits), an integer HSV to RGB
// conversion and the clamping table. The tables are filled once, before any worker exists.
#pragma once

#include "engine/gfx_math.h"

#include "engine/gfx_types.h"

#include <cmath>
#include <cstdint>

namespace rovidiro {

struct ColorTables {
    std::int32_t RY[256], GY[256], BY[256];
    std::int32_t RCb[256], GCb[256], BCb[256];
    std::int32_t GCr[256], BCr[256];
    std::int32_t CrR[256], CbB[256], CrG[256], CbG[256];
    std::int32_t ClampStorage[768];
};

// Filled by InitColorTables before main runs; read-only afterwards.
extern ColorTables gColorTables;
void InitColorTables();

// ClampTable[v] for v in -255..512 is v limited to 0..255.
inline const std::int32_t* const ClampTable = gColorTables.ClampStorage + 255;

// A pixel packed as R*65536 + G*256 + B (the top byte is ignored).
inline std::uint32_t PackPixel(const TRGB24& p) {
    return (std::uint32_t(p.R) << 16) | (p.G << 8) | p.B;
}

inline std::int32_t RGBToLuma(std::uint32_t p) {
    const ColorTables& t = gColorTables;
    return (t.RY[(p >> 16) & 255] + t.GY[(p >> 8) & 255] + t.BY[p & 255]) >> 16;
}

// T receives Y, Cr, Cb in this byte order.
struct TYCrCb {
    std::uint8_t Y, Cr, Cb;
};

inline void RGBToYCbCr(TYCrCb& T, std::uint32_t p) {
    const ColorTables& t = gColorTables;
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    T.Y = std::uint8_t((t.RY[r] + t.GY[g] + t.BY[b]) >> 16);
    T.Cb = std::uint8_t((t.RCb[r] + t.GCb[g] + t.BCb[b]) >> 16);
    T.Cr = std::uint8_t((t.BCb[r] + t.GCr[g] + t.BCr[b]) >> 16);
}

inline void YCbCrToRGB(TRGB24& Q, const TYCrCb& T) {
    const ColorTables& t = gColorTables;
    Q.R = std::uint8_t(ClampTable[T.Y + t.CrR[T.Cr]]);
    Q.G = std::uint8_t(ClampTable[T.Y + ((t.CbG[T.Cb] + t.CrG[T.Cr]) >> 16)]);
    Q.B = std::uint8_t(ClampTable[T.Y + t.CbB[T.Cb]]);
}

void HSVToRGB(std::uint8_t H, std::uint8_t S, std::uint8_t V, TRGB24& Q);

} // namespace rovidiro

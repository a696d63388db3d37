// Colours, pixel-exact canvas primitives and number text shared by the value controls.
//
// Public surface:
//   TColor and the colour constants clBlack, clWhite, clGray, clWindow, clWindowText, clHighlight,
//   clBtnFace, clBtnShadow, clBtnHighlight; RGBColor(r, g, b)
//   ColorToRGB(colour, palette), PlainRGB(colour)
//   MakeCanvas, FillRectPx, FrameRectPx, RectanglePx, LinePx, DrawGrip, DrawSpinArrows, DrawImagePx,
//   MakeOpaque BlendColors, ColorHLSToRGB, FillGradientH DrawAntialiasedRing, DrawAntialiasedLine (on 24-bit
//   QImage::Format_RGB888 pictures) FormatValue, StrToFloatDef, TruncToInt, ClampToInt, NextRepeatInterval
#pragma once

#include <QImage>
#include <QLocale>
#include <QPalette>
#include <QString>

#include <cstdint>

namespace rovidiro {

// A colour as the platform encodes it: $00BBGGRR for a plain colour, $FF0000nn for system colour nn.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clHighlight = 0xFF00000D;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clBtnHighlight = 0xFF000014;

constexpr TColor RGBColor(int r, int g, int b) {
    return TColor(r & 255) | (TColor(g & 255) << 8) | (TColor(b & 255) << 16);
}

// Resolves a system colour through the matching role of the palette (active group); a plain
// colour is returned as it is. The result is opaque.
QRgb ColorToRGB(TColor c, const QPalette& palette);
// The colour number read as plain red, green and blue bytes, also for a system colour.
QRgb PlainRGB(TColor c);

// A canvas of `logical` pixels with a device pixel for each of them times `ratio` (1: as large as
// `logical`). The primitives below draw on it in logical pixels, at its device pixels.
QImage MakeCanvas(QSize logical, double ratio, QImage::Format format);

// Canvas primitives. Rectangles are given as left, top, right, bottom with right and bottom
// exclusive; everything is clipped to the picture.
void FillRectPx(QImage& img, int l, int t, int r, int b, QRgb colour);
// A one-pixel outline just inside the rectangle (a rectangle with a clear brush).
void FrameRectPx(QImage& img, int l, int t, int r, int b, QRgb pen);
// Outline in pen, inside filled with brush.
void RectanglePx(QImage& img, int l, int t, int r, int b, QRgb pen, QRgb brush);
// A canvas line: the end pixel is left out.
void LinePx(QImage& img, int x1, int y1, int x2, int y2, QRgb colour);
// The closed polygon (apexX - 6, bottomY), (apexX, bottomY - 6), (apexX + 6, bottomY): outline in
// pen, inside in brush.
void DrawGrip(QImage& img, int apexX, int bottomY, QRgb pen, QRgb brush);
// The spin strip's two chevrons measured on a row of the given height, xa = CW - 8.
void DrawSpinArrows(QImage& img, int xa, int rowHeight, QRgb colour);
// Copies src unscaled with its top-left corner at (x, y).
void DrawImagePx(QImage& dst, const QImage& src, int x, int y);
// Sets the alpha byte of every pixel to 255 (ARGB32 pictures).
void MakeOpaque(QImage& img);

// Per channel c2 + floor((c1 - c2) * w / 256) with w = Round(percent * 2.56): 100 gives c1.
QRgb BlendColors(QRgb c1, QRgb c2, int percent);
// The classic HLS to RGB conversion, all three inputs on the scale 0..240.
QRgb ColorHLSToRGB(int hue, int luminance, int saturation);
// Horizontal linear gradient over the rectangle, colour a at the left edge, b at the right edge.
void FillGradientH(QImage& img, int l, int t, int r, int b, QRgb a, QRgb bColour);

// Anti-aliased ring and line for 24-bit pictures (Format_RGB888).
void DrawAntialiasedRing(QImage& img, QRgb colour, float cx, float cy, float radius, float width,
                         float feather);
void DrawAntialiasedLine(QImage& img, int x1, int y1, int x2, int y2, QRgb colour);

// Fixed-point text with the given number of decimals and at most 8 significant digits, in the
// locale's number format without group separators.
QString FormatValue(double v, int decimals, const QLocale& locale);
// The text as a number in the locale's format (blanks around it allowed), else def.
double StrToFloatDef(const QString& text, double def, const QLocale& locale);
// Truncation toward zero held within the int range (NaN gives 0).
int TruncToInt(long double v);
int ClampToInt(long long v);
// The auto-repeat delay that follows ms: Trunc(ms / 1.1), never below 20.
int NextRepeatInterval(int ms);

} // namespace rovidiro

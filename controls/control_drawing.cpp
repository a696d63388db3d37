/*
 * Draws the parts of self-drawn controls into QImages and converts colours and numbers for them.
 * Callers give logical pixels, with the right and bottom edges of rectangles excluded. At a device
 * pixel ratio of 1 the shapes are set pixel by pixel; at other ratios rectangles and rings are
 * converted to device pixels, while slanted lines and grips go through QPainter. Frames, gradients
 * and arrows are composed from the rectangle and line functions and so inherit their scaling and
 * clipping.
 */
#include "controls/control_drawing.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace rovidiro {

namespace {

// The image's width and height count device pixels, so x and y must be device pixels too.
bool Inside(const QImage& img, int x, int y) {
    return x >= 0 && y >= 0 && x < img.width() && y < img.height();
}

// Both 32-bit buffers and 24-bit pictures go through these two.
void Put(QImage& img, int x, int y, QRgb c) {
    // Pixels outside are dropped, which lets callers draw shapes that overhang the image.
    if (!Inside(img, x, y)) return;
    if (img.format() == QImage::Format_RGB888) {
        uchar* p = img.scanLine(y) + 3 * x;
        p[0] = uchar(qRed(c));
        p[1] = uchar(qGreen(c));
        p[2] = uchar(qBlue(c));
    } else {
        // Any other format is taken to have 32 bits per pixel; the colour's alpha is stored with
        // it.
        reinterpret_cast<QRgb*>(img.scanLine(y))[x] = c;
    }
}

// Does no bounds check, unlike Put: the caller must make sure the pixel is inside.
QRgb Get(const QImage& img, int x, int y) {
    if (img.format() == QImage::Format_RGB888) {
        const uchar* p = img.constScanLine(y) + 3 * x;
        return qRgb(p[0], p[1], p[2]);
    }
    return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x];
}

// p + floor((k - p) * w / 256) per channel.
QRgb BlendWeight(QRgb p, QRgb k, int w) {
    // The weight runs from 0, which keeps p, to 256, which gives k exactly. The shift rounds down
    // for negative differences too: from 200 towards 100 at weight 128 gives 150, and from 10
    // towards 9 at weight 1 already gives 9.
    auto ch = [w](int pc, int kc) { return pc + (((kc - pc) * w) >> 8); };
    return qRgb(ch(qRed(p), qRed(k)), ch(qGreen(p), qGreen(k)), ch(qBlue(p), qBlue(k)));
}

void BlendPixel(QImage& img, int x, int y, QRgb k, int w) {
    Put(img, x, y, BlendWeight(Get(img, x, y), k, w));
}

// A canvas of a device pixel ratio other than 1 takes the same coordinates (its logical pixels)
// and is drawn at its device pixels: edges on the device pixels, slopes and text as sharp as they are.
bool Scaled(const QImage& img) {
    return img.devicePixelRatio() != 1;
}
int ToDevice(const QImage& img, int v) {
    // Edges are rounded, not widths, so rectangles that share a logical edge meet without gap or
    // overlap. At ratio 1.5 the edges 0, 1, 2 become 0, 2, 3: the first pixel is two device pixels
    // wide, the second one.
    return int(std::lround(v * img.devicePixelRatio()));
}

// A one-pixel line through the centres of the end pixels, the end pixel left out as LinePx does.
void PaintLine(QImage& img, int x1, int y1, int x2, int y2, QRgb colour, bool antialiased) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, antialiased);
    p.setPen(QPen(QColor(colour), 1, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
}

} // namespace

// Halves round up: 150 by 40 at ratio 1.25 becomes 188 by 50 device pixels. The pixels are
// uninitialised, so the caller has to fill them.
QImage MakeCanvas(QSize logical, double ratio, QImage::Format format) {
    QImage img(ratio == 1 ? logical
                          : QSize(int(std::lround(logical.width() * ratio)),
                                  int(std::lround(logical.height() * ratio))),
               format);
    img.setDevicePixelRatio(ratio);
    return img;
}

QRgb ColorToRGB(TColor c, const QPalette& palette) {
    // A top byte of 0xFF marks a system colour whose index is in the low byte; other values are
    // plain colours. An index the switch does not list falls back to the active window colour.
    if ((c & 0xFF000000u) != 0xFF000000u) return PlainRGB(c);
    QPalette::ColorGroup group = QPalette::Active;
    QPalette::ColorRole role = QPalette::Window;
    switch (c & 0xFFu) {
    case 5: role = QPalette::Base; break;             // clWindow
    case 7: role = QPalette::WindowText; break;       // clMenuText
    case 8: role = QPalette::Text; break;             // clWindowText
    case 13: role = QPalette::Highlight; break;       // clHighlight
    case 14: role = QPalette::HighlightedText; break; // clHighlightText
    case 15: role = QPalette::Button; break;          // clBtnFace
    case 16: role = QPalette::Dark; break;            // clBtnShadow
    case 17:                                          // clGrayText
        role = QPalette::Text;
        group = QPalette::Disabled;
        break;
    case 18: role = QPalette::ButtonText; break;  // clBtnText
    case 20: role = QPalette::Light; break;       // clBtnHighlight
    case 21: role = QPalette::Shadow; break;      // cl3DDkShadow
    case 22: role = QPalette::Midlight; break;    // cl3DLight
    case 23: role = QPalette::ToolTipText; break; // clInfoText
    case 24: role = QPalette::ToolTipBase; break; // clInfoBk
    case 26: role = QPalette::Link; break;        // clHotLight
    default: break;
    }
    return palette.color(group, role).rgb() | 0xFF000000u;
}

// Red sits in the lowest byte, the reverse of QRgb: 0x8D6756 becomes red 86, green 103, blue 141.
QRgb PlainRGB(TColor c) {
    return qRgb(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255));
}

void FillRectPx(QImage& img, int l, int t, int r, int b, QRgb colour) {
    if (Scaled(img)) {
        l = ToDevice(img, l);
        t = ToDevice(img, t);
        r = ToDevice(img, r);
        b = ToDevice(img, b);
    }
    // Clipped after the scaling, because the image's size is in device pixels. An empty or
    // inverted rectangle leaves both loops without a pass.
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, img.width());
    b = std::min(b, img.height());
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) Put(img, x, y, colour);
}

void FrameRectPx(QImage& img, int l, int t, int r, int b, QRgb pen) {
    if (r <= l || b <= t) return;
    FillRectPx(img, l, t, r, t + 1, pen);
    FillRectPx(img, l, b - 1, r, b, pen);
    FillRectPx(img, l, t, l + 1, b, pen);
    FillRectPx(img, r - 1, t, r, b, pen);
}

void RectanglePx(QImage& img, int l, int t, int r, int b, QRgb pen, QRgb brush) {
    // The inside shrinks by a pixel on each side to leave room for the frame.
    FillRectPx(img, l + 1, t + 1, r - 1, b - 1, brush);
    FrameRectPx(img, l, t, r, b, pen);
}

// The end pixel is left out, so a line of no length draws nothing and a chain of lines must be
// closed by its next segment.
void LinePx(QImage& img, int x1, int y1, int x2, int y2, QRgb colour) {
    if (Scaled(img)) {
        if (x1 != x2 || y1 != y2) PaintLine(img, x1, y1, x2, y2, colour, false);
        return;
    }
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    // Bresenham's method: err tracks the distance from the ideal line, with dy kept negative. From
    // (0, 0) to (3, 1) it sets (0, 0), (1, 0) and (2, 1).
    int err = dx + dy, x = x1, y = y1;
    while (x != x2 || y != y2) {
        Put(img, x, y, colour);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// The grip is a triangle 13 pixels wide at its base, with the apex 6 above it. Inside, the row
// just above the base is 9 pixels wide and each higher one is 2 narrower, down to 1.
void DrawGrip(QImage& img, int apexX, int bottomY, QRgb pen, QRgb brush) {
    if (Scaled(img)) {
        QPainter p(&img);
        p.setPen(QPen(QColor(pen), 1));
        p.setBrush(QColor(brush));
        const QPointF corners[] = {{apexX - 6 + 0.5, bottomY + 0.5},
                                   {apexX + 0.5, bottomY - 6 + 0.5},
                                   {apexX + 6 + 0.5, bottomY + 0.5}};
        p.drawPolygon(corners, 3);
        return;
    }
    // Inside first, then the outline over it, as a polygon with pen and brush is drawn.
    for (int k = 1; k < 6; ++k)
        FillRectPx(img, apexX - 5 + k, bottomY - k, apexX + 6 - k, bottomY - k + 1, brush);
    // Each line starts at the corner the previous one left out, so together they paint all three
    // corners.
    LinePx(img, apexX - 6, bottomY, apexX, bottomY - 6, pen);
    LinePx(img, apexX, bottomY - 6, apexX + 6, bottomY, pen);
    LinePx(img, apexX + 6, bottomY, apexX - 6, bottomY, pen);
}

// Draws two open arrowheads, the upper pointing left and the lower right. The second stroke of
// each is given an end one step further, since LinePx omits the last pixel. In a row 20 high the
// upper spans y 4 to 8, the lower 11 to 15.
void DrawSpinArrows(QImage& img, int xa, int rowHeight, QRgb colour) {
    const int q = rowHeight / 4;
    LinePx(img, xa + 2, q - 1, xa, q + 1, colour);
    LinePx(img, xa, q + 1, xa + 3, q + 4, colour);
    const int s = rowHeight - q - 2;
    LinePx(img, xa, s - 2, xa + 2, s, colour);
    LinePx(img, xa + 2, s, xa - 1, s + 3, colour);
}

void DrawImagePx(QImage& dst, const QImage& src, int x, int y) {
    if (src.isNull() || dst.isNull()) return;
    QPainter p(&dst);
    // Replaces the destination's pixels, alpha included, where the default mode would blend them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(x, y, src);
}

// Treats each pixel as 32 bits, so it must not be given an RGB888 image.
void MakeOpaque(QImage& img) {
    for (int y = 0; y < img.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) row[x] |= 0xFF000000u;
    }
}

QRgb BlendColors(QRgb c1, QRgb c2, int percent) {
    // The percentage is c1's share on a scale of 256, so 100 gives c1 exactly and 0 gives c2. At
    // 25 the weight is 64, and 200 over 100 gives 125.
    const int w = int(std::nearbyint(percent * 2.56L));
    auto ch = [w](int a, int b) { return b + (((a - b) * w) >> 8); };
    return qRgb(ch(qRed(c1), qRed(c2)), ch(qGreen(c1), qGreen(c2)), ch(qBlue(c1), qBlue(c2)));
}

namespace {

constexpr int HLSMAX = 240, RGBMAX = 255;

// One channel's level along the hue circle of 240 steps: it climbs from n1 to n2 over the first
// 40, holds n2 up to 120, falls back until 160 and then stays at n1. Adding HLSMAX / 12 rounds the
// division to nearest.
int HueToRGB(int n1, int n2, int hue) {
    // One correction is enough for a hue within 0 to 240, as the callers shift it by at most 80.
    if (hue < 0) hue += HLSMAX;
    if (hue > HLSMAX) hue -= HLSMAX;
    if (hue < HLSMAX / 6) return n1 + ((n2 - n1) * hue + HLSMAX / 12) / (HLSMAX / 6);
    if (hue < HLSMAX / 2) return n2;
    if (hue < HLSMAX * 2 / 3) return n1 + ((n2 - n1) * (HLSMAX * 2 / 3 - hue) + HLSMAX / 12) / (HLSMAX / 6);
    return n1;
}

} // namespace

QRgb ColorHLSToRGB(int hue, int luminance, int saturation) {
    int r, g, b;
    if (saturation == 0) {
        r = g = b = luminance * RGBMAX / HLSMAX;
    } else {
        // magic2 is the strongest channel level and magic1 the weakest, lying evenly around the
        // luminance. Hue 0, luminance 120, saturation 240 gives 240 and 0, which ends as pure red,
        // 255, 0, 0.
        const int magic2 = luminance <= HLSMAX / 2
                               ? (luminance * (HLSMAX + saturation) + HLSMAX / 2) / HLSMAX
                               : luminance + saturation - (luminance * saturation + HLSMAX / 2) / HLSMAX;
        const int magic1 = 2 * luminance - magic2;
        r = (HueToRGB(magic1, magic2, hue + HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX;
        g = (HueToRGB(magic1, magic2, hue) * RGBMAX + HLSMAX / 2) / HLSMAX;
        b = (HueToRGB(magic1, magic2, hue - HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX;
    }
    return qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

void FillGradientH(QImage& img, int l, int t, int r, int b, QRgb a, QRgb bColour) {
    const int w = r - l;
    if (w <= 0 || b <= t) return;
    for (int x = l; x < r; ++x) {
        const int i = x - l;
        // The end colour is approached but not reached: over 4 columns a channel going from 0 to
        // 100 takes 0, 25, 50, 75.
        auto ch = [i, w](int ca, int cb) { return ca + (cb - ca) * i / w; };
        const QRgb c =
            qRgb(ch(qRed(a), qRed(bColour)), ch(qGreen(a), qGreen(bColour)), ch(qBlue(a), qBlue(bColour)));
        FillRectPx(img, x, t, x + 1, b, c);
    }
}

void DrawAntialiasedRing(QImage& img, QRgb colour, float cx, float cy, float radius, float width,
                         float feather) {
    if (Scaled(img)) {
        // The same ring measured in device pixels, whose centres lie half a pixel inside.
        const float k = float(img.devicePixelRatio());
        // The half pixel moves to the pixel's corner before scaling and back after it: at ratio 2
        // a centre of 19 becomes 38.5.
        cx = (cx + 0.5f) * k - 0.5f;
        cy = (cy + 0.5f) * k - 0.5f;
        radius *= k;
        width *= k;
        feather *= k;
    }
    const float ro = float(radius + width / 2.0L), ri = float(radius - width / 2.0L);
    auto sq = [](long double v) { return float(v * v); };
    // Squared limits let most pixels be sorted without a square root. Radius 17, width 2 and
    // feather 1 give 342.25 and 306.25 for the outer edge, 272.25 and 240.25 for the inner;
    // between B and C the ring is solid.
    const float A = sq(ro + feather / 2.0L), B = sq(ro - feather / 2.0L);
    const float C = sq(ri + feather / 2.0L), D = sq(ri - feather / 2.0L);
    if (feather > width) feather = width;
    const int w = img.width(), h = img.height();
    std::vector<long double> dx2(std::size_t(std::max(w, 0)));
    for (int x = 0; x < w; ++x) dx2[std::size_t(x)] = (x - cx) * (long double)(x - cx);
    for (int y = 0; y < h; ++y) {
        const long double dy2 = (y - cy) * (long double)(y - cy);
        for (int x = 0; x < w; ++x) {
            const float d = float(dx2[std::size_t(x)] + dy2);
            if (d < D || d >= A) continue;
            if (d >= C && d < B) {
                Put(img, x, y, colour);
                continue;
            }
            // Coverage from 0 to 255, falling linearly across the soft edge: a pixel exactly on
            // the outer radius gets 128 after rounding, one half a feather further in gets 255.
            const long double t = d >= B ? (ro - std::sqrt((long double)d)) * 2 / feather * 127.5L + 127.5L
                                         : (std::sqrt((long double)d) - ri) * 2 / feather * 127.5L + 127.5L;
            const int ti = int(std::clamp(std::nearbyint(t), 0.0L, 255.0L));
            const QRgb p = Get(img, x, y);
            auto ch = [ti](int pc, int kc) { return pc + (kc - pc) * ti / 255; };
            Put(img, x, y,
                qRgb(ch(qRed(p), qRed(colour)), ch(qGreen(p), qGreen(colour)), ch(qBlue(p), qBlue(colour))));
        }
    }
}

void DrawAntialiasedLine(QImage& img, int x1, int y1, int x2, int y2, QRgb colour) {
    if (Scaled(img) && x1 != x2 && y1 != y2) {
        PaintLine(img, x1, y1, x2, y2, colour, true);
        return;
    }
    // Horizontal and vertical lines need no smoothing. They leave out the end pixel, whereas the
    // fixed-point loops below include both ends.
    if (x1 == x2 || y1 == y2) {
        LinePx(img, x1, y1, x2, y2, colour);
        return;
    }
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int w = img.width(), h = img.height();
    // Walks the longer axis one pixel at a time, so the line has no holes, and shares the colour
    // between the two pixels it passes between.
    if (dy < dx) {
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // The slope in 256ths of a pixel. From (0, 0) to (4, 1) it is 64, so at x = 1 row 0 gets
        // weight 192 and row 1 gets 64.
        const int step = TruncToInt(256.0L * (y2 - y1) / dx);
        int f = y1 * 256;
        for (int x = x1; x <= x2; ++x, f += step) {
            const int yi = f >> 8;
            // The limit is h - 2 because the row below is blended too, and Get reads without a
            // check.
            if (x >= 0 && x < w && yi >= 0 && yi <= h - 2) {
                const int r = f - 256 * yi;
                BlendPixel(img, x, yi, colour, 256 - r);
                BlendPixel(img, x, yi + 1, colour, r);
            }
        }
    } else {
        // The same with the axes exchanged; exact diagonals come here as well, where the step is
        // 256 or -256 and the whole weight falls on one pixel.
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const int step = TruncToInt(256.0L * (x2 - x1) / dy);
        int f = x1 * 256;
        for (int y = y1; y <= y2; ++y, f += step) {
            const int xi = f >> 8;
            if (y >= 0 && y < h && xi >= 0 && xi <= w - 2) {
                const int r = f - 256 * xi;
                BlendPixel(img, xi, y, colour, 256 - r);
                BlendPixel(img, xi + 1, y, colour, r);
            }
        }
    }
}

QString FormatValue(double v, int decimals, const QLocale& locale) {
    QLocale l = locale;
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    if (!std::isfinite(v)) return l.toString(v);
    const long double a = std::fabs((long double)v);
    // Digits before the decimal point: 123.4 has 3, and anything below 1 counts as 0, so its
    // leading zero uses up none of the eight.
    const int intDigits = a < 1 ? 0 : int(std::floor(std::log10(a))) + 1;
    if (intDigits > 8) return l.toString(v, 'G', 8);
    // Digits beyond the eighth significant one are shown as zeros.
    const int shown = std::min(decimals, 8 - intDigits);
    // For 123456.789 at 4 decimals two are left to show: 123456.79 is formatted, then padded to
    // 123456.7900.
    QString s = l.toString(v, 'f', shown);
    if (shown < decimals) {
        // With no decimals shown the text has no decimal point yet, so it must come before the
        // zeros.
        if (shown == 0) s += l.decimalPoint();
        s += QString(decimals - shown, l.zeroDigit().at(0));
    }
    // A value that rounds to zero is shown without its sign.
    const QString neg = l.negativeSign();
    if (s.startsWith(neg)) {
        // Judged by the digits of the finished text, because rounding decides: -0.04 at one
        // decimal reads -0.0 and becomes 0.0.
        bool zero = true;
        for (QChar ch : s)
            if (ch.isDigit() && ch.digitValue() != 0) zero = false;
        if (zero) s.remove(0, neg.size());
    }
    return s;
}

// Empty text, group separators, infinities and NaN all yield the default.
double StrToFloatDef(const QString& text, double def, const QLocale& locale) {
    QLocale l = locale;
    l.setNumberOptions(l.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = l.toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v) ? v : def;
}

// Rounds towards zero and saturates. The checks must precede the cast, which is undefined for NaN
// and for values outside int's range.
int TruncToInt(long double v) {
    if (std::isnan(v)) return 0;
    if (v >= (long double)INT_MAX) return INT_MAX;
    if (v <= (long double)INT_MIN) return INT_MIN;
    return int(v);
}

int ClampToInt(long long v) {
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

int NextRepeatInterval(int ms) {
    // Shortens the delay by about a tenth each time, from 100 to 90 to 81, and stops at 20 ms.
    return std::max(TruncToInt(ms / 1.1L), 20);
}

} // namespace rovidiro

// Tonal effects driven by tables: shadows and highlights (four curves blended by strength, on each
// channel or on the value of an 8-bit HSV model) and histogram equalisation (each channel mapped
// through the cumulative distribution of its whole-picture counts raised to a power).
#include "engine/catalogue.h"
#include "engine/color_tables.h"
#include "engine/filters/byte_tables.h"
#include "engine/filters/filter_support.h"
#include "engine/filters/shadow_highlight_curves.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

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

// ---- The HSV path. A row is taken in runs of up to kHsvRun pixels, held channel by channel, and
// each step is a loop without branches over a run, in 16-bit integers where it can be, so that the
// compiler turns it into vector code.

constexpr int kHsvRun = 256;

struct HsvRun {
    std::uint8_t r[kHsvRun], g[kHsvRun], b[kHsvRun];  // the source channels, then the output channels
    std::uint16_t h[kHsvRun], s[kHsvRun], v[kHsvRun]; // hue, saturation and value (0..255)
};

// Hue and saturation of the 8-bit HSV model and the value V = max(R, G, B). Both divisions have a
// dividend below 2^16 and a divisor of 1..255, and their quotient is below 256: x / y then lies at
// least 1/255 below the next integer, far more than the 2^-17 by which the quotient in single
// precision can err, so truncating that quotient gives the integer division exactly. A divisor of
// 0 (only black has max 0, only a grey has d = 0) is replaced by 1 over a dividend of 0, giving the
// hue and saturation 0 of the integer rules.
inline void HueSaturationValue(HsvRun& run, int n) {
    for (int i = 0; i < n; ++i) {
        const short r = run.r[i], g = run.g[i], b = run.b[i];
        const short mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
        const short d = short(mx - mn);
        run.v[i] = std::uint16_t(mx);
        run.s[i] = std::uint16_t(int(float(std::uint16_t(255 * d)) / float(mx + (mx == 0))));
        // The hue rule of the largest channel, red first; (43 num) div d truncates toward zero, and a
        // negative hue wraps modulo 256 as the byte it is kept in.
        const short num = r == mx ? short(g - b) : (g == mx ? short(b - r) : short(r - g));
        const short base = r == mx ? 0 : (g == mx ? 85 : 171);
        const short step = short(float(std::uint16_t(43 * std::abs(num))) / float(d + (d == 0)));
        run.h[i] = std::uint16_t(std::uint8_t(base + (num < 0 ? -step : step)));
    }
}

inline std::uint16_t Div255(std::uint16_t x) {
    return std::uint16_t(x / 255u);
}

// How far channel pattern k (0..5) is pulled from V toward p: 0, f, 255, 255, 255 - f, 0 for
// k = 0..5, as a clamped trapezoid (f is 0..252).
inline std::uint16_t PatternShare(short k, short f) {
    const short rise = short(f + 255 * (k - 1)), fall = short(255 * (5 - k) - f);
    return std::uint16_t(std::max<short>(0, std::min<short>(255, std::min(rise, fall))));
}

// HSVToRGB of the colour tables, without its branches. There a sector picks each channel from V,
// p = (255 - S) V div 255, q = (255 - S f div 255) V div 255 and t = (255 - (255 - f) S div 255) V div 255:
// R takes V, q, p, p, t, V in sectors 0..5, G the same pattern four sectors on and B two sectors on.
// Each of the four values is (255 - S w div 255) V div 255 with w = 0, 255, f or 255 - f, so one
// formula with the share w of the channel's pattern gives them all. A grey (S = 0) gives V, V, V.
inline void HsvToRgbRun(HsvRun& run, int n) {
    for (int i = 0; i < n; ++i) {
        const std::uint16_t h = run.h[i], s = run.s[i], v = run.v[i];
        const short sector = short(h / 43u), f = short((h - 43 * sector) * 6);
        const short kR = sector, kG = short(sector + 4 - (sector >= 2 ? 6 : 0)),
                    kB = short(sector + 2 - (sector >= 4 ? 6 : 0));
        run.r[i] =
            std::uint8_t(Div255(std::uint16_t((255 - Div255(std::uint16_t(s * PatternShare(kR, f)))) * v)));
        run.g[i] =
            std::uint8_t(Div255(std::uint16_t((255 - Div255(std::uint16_t(s * PatternShare(kG, f)))) * v)));
        run.b[i] =
            std::uint8_t(Div255(std::uint16_t((255 - Div255(std::uint16_t(s * PatternShare(kB, f)))) * v)));
    }
}

// One row of the HSV path: the tone table t applies to the value, unless it is the identity.
// The loops that split the pixels into channels and join them again are kept as loops: since a run
// has at most 256 pixels, the compiler would otherwise peel each into eight copies of its 32-pixel
// step, and that long straight stretch of code ran up to a quarter slower or faster depending only
// on where the linker happened to place it within a 4 KiB page. AVX-512 halves the time of the
// 16-bit steps against AVX2, so this body runs on every level the processor has.
ROVIDIRO_VECTOR_BODY void ShadowHighlightsHsvRow(const TRGB24* src, TRGB24* dst, int w, const std::uint8_t* t,
                                                 bool identity) {
    HsvRun run;
    for (int x0 = 0; x0 < w; x0 += kHsvRun) {
        const int n = std::min(kHsvRun, w - x0);
#pragma GCC unroll 1
        for (int i = 0; i < n; ++i) {
            run.r[i] = src[x0 + i].R;
            run.g[i] = src[x0 + i].G;
            run.b[i] = src[x0 + i].B;
        }
        HueSaturationValue(run, n);
        if (!identity)
            for (int i = 0; i < n; ++i) run.v[i] = t[run.v[i]];
        HsvToRgbRun(run, n);
#pragma GCC unroll 1
        for (int i = 0; i < n; ++i) dst[x0 + i] = {run.b[i], run.g[i], run.r[i]};
    }
}

// ---- Histogram equalisation

// A count c >= 1 raised to the exponent e, held in single precision: float(c^e) in extended
// precision. For e in (0, 1] (`quick`) the power is first taken in double: e rounded to double moves
// c^e by at most 2^-54 ln c < 2^-49.5 relative to it (c < 2^31), and each library power errs by less
// than an ulp, so the double and the extended powers lie within 2^-49 of each other and round to the
// same float, unless the double power lies within 2^-48 of a midpoint between two floats. Only there
// the extended power is needed.
float CountWeight(std::int32_t count, long double exponent, bool quick) {
    if (quick) {
        const double power = std::pow(double(count), double(exponent));
        const float f = float(power);
        const double margin = std::ldexp(power, -48);
        const double below = (double(f) + double(std::nextafter(f, 0.0f))) / 2;
        const double above =
            (double(f) + double(std::nextafter(f, std::numeric_limits<float>::infinity()))) / 2;
        if (power - below > margin && above - power > margin) return f;
    }
    return float(std::pow(static_cast<long double>(count), exponent));
}

} // namespace

void GfxShadowHighlights(const TGfxBlockView& view, TGfxScratch&, const Bitmap24&, int highlight, int shadow,
                         int whites, int blacks, bool useHsv) {
    std::uint8_t th[256], ts[256], tw[256], tb[256], t[256];
    BuildCurveTable(0, highlight, th);
    BuildCurveTable(1, shadow, ts);
    BuildCurveTable(2, whites, tw);
    BuildCurveTable(3, blacks, tb);
    for (int i = 0; i < 256; ++i) t[i] = th[ts[tw[tb[i]]]];

    bool identity = true;
    for (int i = 0; i < 256; ++i) identity &= t[i] == i;
    const int w = view.eX - view.sX + 1;
    if (!useHsv) {
        const std::size_t bytes = std::size_t(w) * 3;
        for (int y = view.sY; y <= view.eY; ++y) {
            const std::uint8_t* s =
                reinterpret_cast<const std::uint8_t*>(view.SRow[std::size_t(y)] + view.sX);
            std::uint8_t* d = reinterpret_cast<std::uint8_t*>(view.DRow[std::size_t(y - view.sY)]);
            if (identity)
                std::memcpy(d, s, bytes);
            else
                MapBytes(s, d, bytes, t);
        }
        return;
    }

    for (int y = view.sY; y <= view.eY; ++y) {
        PrefetchRow(view, y + 1);
        Dispatched<ShadowHighlightsHsvRow, TIsa::Avx512>(view.SRow[std::size_t(y)] + view.sX,
                                                         view.DRow[std::size_t(y - view.sY)], w, t, identity);
    }
}

void GfxHistogramEqualize(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src,
                          int strength) {
    const std::int32_t* histogram = scratch.Histogram;
    if (view.Statistics) {
        histogram = view.Statistics->ChannelCounts(view.SRow, src);
    } else if (!scratch.HistogramGathered) {
        GatherChannelCounts(view.SRow, src.Width(), src.Height(), scratch.Histogram);
        scratch.HistogramGathered = true;
    }

    const long double exponent = static_cast<long double>(strength) / 100;
    for (int plane = 0; plane < 3; ++plane) {
        const std::int32_t* counts = histogram + 256 * plane;
        float weight[256];
        float sum = 0;
        for (int k = 0; k < 256; ++k) {
            weight[k] =
                counts[k] == 0 ? 0.0f : CountWeight(counts[k], exponent, strength >= 1 && strength <= 100);
            sum = float(static_cast<long double>(sum) + weight[k]);
        }
        const long double scale = 255.0L / sum;
        std::uint8_t* map = scratch.LUT + 256 * plane;
        float cumulative = 0;
        for (int k = 0; k < 256; ++k) {
            cumulative = float(static_cast<long double>(cumulative) + weight[k]);
            map[k] = TruncLevel(std::trunc(scale * cumulative));
        }
    }

    const std::uint8_t *mapR = scratch.LUT, *mapG = scratch.LUT + 256, *mapB = scratch.LUT + 512;
    const int width = view.eX - view.sX + 1;
    for (int y = view.sY; y <= view.eY; ++y) {
        PrefetchRow(view, y + 1);
        const auto* srow = reinterpret_cast<const std::uint8_t*>(view.SRow[std::size_t(y)] + view.sX);
        auto* drow = reinterpret_cast<std::uint8_t*>(view.DRow[std::size_t(y - view.sY)]);
        MapPixelBytes(srow, drow, std::size_t(width), mapB, mapG, mapR);
    }
}

} // namespace rovidiro

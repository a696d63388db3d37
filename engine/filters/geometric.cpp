// Geometric stylising effects: Color halftone, Glass tiles and Kalediscope. Each output pixel is
// resampled from positions computed from absolute picture coordinates and the picture size, so the
// result does not depend on the block layout. A value held in single precision is rounded to float
// where it is stored; all other floating-point work is long double. Every float is widened
// explicitly before arithmetic, because float-by-float operations would round in single precision.
// Glass tiles and Kalediscope first try a double-precision estimate with a proven error bound and
// fall back to the long double arithmetic wherever the bound cannot decide the result.
#include "engine/color_tables.h"
#include "engine/gfx_filter_context.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace rovidiro {

namespace {

using LD = long double;

constexpr LD kPi = 3.141592653589793238462643383279502884L;
constexpr LD kDegToRad = 0.017453292519943296L;
constexpr double kEps = 0x1p-53; // unit roundoff of double
constexpr double kEta = 0x1p-64; // unit roundoff of long double

// Truncates a sample coordinate toward zero and clamps it to 0..last. A tangent near its pole or an
// extreme parameter can make the coordinate huge, infinite or not a number; those are decided by
// comparisons before any conversion, so no out-of-range value is ever converted to an integer.
// Not a number goes to 0.
inline int ClampTrunc(LD v, int last) {
    if (!(v > -1)) return 0;
    if (v >= last) return last;
    return int(v);
}

// ---- Color halftone ----

// u - truncated(u / g)·g, moved into 0..g: the offset of t - half from the lattice below it.
inline float SnapToCentre(float t, float half, LD g) {
    float u = float(LD(t) - half);
    u = float(LD(u) - std::trunc(LD(u) / g) * g);
    if (u < 0) u = float(LD(u) + g);
    return float(LD(t) - u + half);
}

// The coverage step for a dot of radius rr seen from distance lo, with hi = lo + 1.
inline float Coverage(float rr, LD lo, LD hi) {
    if (rr < lo) return 1;
    if (rr >= hi) return 0;
    return float(1 - (rr - lo) / (hi - lo));
}

// ---- Glass tiles ----
//
// Each sample needs two tangents in extended precision, 22 a pixel, and the C library's long double
// tangent is slow. Only the truncated, clamped sample position matters, though. So the position is
// first estimated in double precision together with a rigorous bound on its distance from the
// extended-precision position; only a sample whose bound straddles a pixel edge (near a pole of the
// tangent, or by sheer chance) is computed as written. For the estimate each tangent argument is
// split into a column part and a row part,
//     s·scale = scale·cs·i0 + scale·(cs·ox + sn·(j0 − oy)),
// whose tangents come from per-block and per-row tables, combined by tan(a + b) = (ta + tb)/(1 − ta·tb).
// The bounds treat a relative error r (|r| < 1/2) of a tangent value T as a shift of its argument by
// at most |r|: arctan(T(1 + r)) − arctan T = r·T/(1 + ξ²) for some |ξ| >= |T|/2. Shifts then add up
// exactly through the addition formula.

// Relative error allowed for the C library's long double tangent: generous, its measured error is a
// unit or two in the last place.
constexpr double kTanRel = 8 * kEta;

struct GlassSetup {
    LD sn, cs, scale, k, hw, hh;
    LD offX[11], offY[11];
};

// The sample position of offset i as written, in extended precision.
inline void GlassExact(const GlassSetup& g, LD i0, LD j0, int i, LD& px, LD& py) {
    LD u = i0 + g.offX[i], v = j0 - g.offY[i];
    LD s = g.cs * u + g.sn * v, t = -g.sn * u + g.cs * v;
    s = s + g.k * std::tan(s * g.scale);
    t = t + g.k * std::tan(t * g.scale);
    u = g.cs * s - g.sn * t;
    v = g.sn * s + g.cs * t;
    px = g.hw + u;
    py = g.hh + v;
}

// tan(a + b) from ta = tan a and tb = tan b, each known up to an argument shift, all of which
// (with the extended-precision argument's own error) argSlack bounds. err receives a bound on the
// distance from the extended-precision tangent; it is infinite or not a number where no bound holds.
inline double TanOfSum(double ta, double tb, double argSlack, double& err) {
    const double p = ta * tb;
    const double inv = 1 / (1 - p);
    const double t = (ta + tb) * inv;
    const double cancel = std::fabs(p * inv); // how much 1 − p amplifies the rounding of p
    const double shift = argSlack + 4.01 * kEps + 1.01 * kEps * cancel;
    // tan(θ + δ) − tan θ = tan δ·(1 + tan²θ)/(1 − tan θ·tan δ), for |δ| <= shift.
    const bool valid = cancel < 1e12 && std::fabs(t) * shift <= 0.25;
    err = valid ? 1.4 * shift * (1 + t * t) : INFINITY;
    return t;
}

// ---- Kalediscope ----
//
// The long double atan2, cosine and sine dominate the cost, yet each result is rounded to single
// precision at once. So each is first computed in double precision, where the C library's functions
// are accurate to an ulp; when the whole interval that the error bound allows rounds to one float, that
// float is the rounded extended-precision value as well. Only the rare value next to a float rounding
// boundary is computed in extended precision.

// float(v) for the value that v approximates within err, or exact() where the interval straddles a
// rounding boundary. Rounding to float is monotonic, so equal ends decide every value between them.
template <typename Exact> inline float RoundToFloat(double v, double err, Exact&& exact) {
    const float lo = float(v - err);
    if (lo == float(v + err)) return lo;
    return exact();
}

// Folds z into 0..0.5: the distance of its fractional part from the nearest integer.
inline float Tri(LD z) {
    float m = float(z - std::trunc(z));
    if (m < 0) m = float(LD(m) + 1);
    return m < 0.5f ? m : float(1 - LD(m));
}

// Low 12 bits of truncated(p·4096), as two's complement would give them for negative values.
// A float this large is a multiple of 4096 already, and not a number has no fraction.
inline int Fraction12(float p) {
    const LD v = LD(p) * 4096;
    if (!(std::fabs(v) < 0x1p62L)) return 0;
    return int(std::int64_t(v) & 4095);
}

} // namespace

void TGfxFilterContext::GfxColorHalftone(const Bitmap24& src, float radius, float cyan, float magenta,
                                         float yellow) {
    const int lastX = src.Width() - 1, lastY = src.Height() - 1;
    const LD g = radius;
    const float half = float(g / 2);
    const float maxR = float(LD(half) * std::sqrt(2.0L));

    float dot[256];
    for (int v = 0; v < 256; ++v) {
        float l = float(LD(v) / 255);
        l = float(1 - LD(l) * l);
        dot[v] = float(LD(l) * maxR);
    }
    const float offX[4] = {-radius, 0, radius, 0};
    const float offY[4] = {0, -radius, 0, radius};

    const float angles[3] = {cyan, magenta, yellow};
    for (int ch = 0; ch < 3; ++ch) {
        const float a = float(angles[ch] * kDegToRad);
        const LD sn = float(std::sin(LD(a)));
        const LD cs = float(std::cos(LD(a)));
        for (int y = sY; y <= eY; ++y) {
            std::uint8_t* out = &DRow[std::size_t(y - sY)][0].B + ch;
            for (int x = sX; x <= eX; ++x, out += 3) {
                float tx = float(x * cs + y * sn);
                float ty = float(-x * sn + y * cs);
                tx = SnapToCentre(tx, half, g);
                ty = SnapToCentre(ty, half, g);

                const float nx = float(tx * cs - ty * sn);
                const float ny = float(tx * sn + ty * cs);
                const int v = (&SRow[std::size_t(ClampTrunc(ny, lastY))][ClampTrunc(nx, lastX)].B)[ch];
                const LD dx = x - LD(nx), dy = y - LD(ny);
                const float r1 = float(std::sqrt(dx * dx + dy * dy) + 1);
                const float r0 = float(LD(r1) - 1);
                float f = Coverage(dot[v], r0, r1);

                if (r1 >= half) {
                    for (int k = 0; k < 4; ++k) {
                        const float ttx = float(LD(tx) + offX[k]);
                        const float tty = float(LD(ty) + offY[k]);
                        const float mx = float(ttx * cs - tty * sn);
                        const float my = float(ttx * sn + tty * cs);
                        const int w =
                            (&SRow[std::size_t(ClampTrunc(my, lastY))][ClampTrunc(mx, lastX)].B)[ch];
                        const LD ex = x - LD(mx), ey = y - LD(my);
                        const float rn = float(std::sqrt(ex * ex + ey * ey));
                        const float fn = Coverage(dot[w], rn, LD(rn) + 1);
                        if (fn < f) f = fn;
                    }
                }
                // f lies in 0..1; it is not a number only for a Radius of 0, which gives 0.
                *out = f > 0 ? (f < 1 ? std::uint8_t(255 * LD(f)) : 255) : 0;
            }
        }
    }
}

void TGfxFilterContext::GfxGlassTiles(const Bitmap24& src, int angle, int squareSize, int curvature) {
    const int lastX = src.Width() - 1, lastY = src.Height() - 1;
    GlassSetup g;
    const float a = float(-LD(angle) * kDegToRad);
    g.sn = float(std::sin(LD(a)));
    g.cs = float(std::cos(LD(a)));
    g.scale = float(kPi / squareSize);
    // Curvature 0 bends like 1; the sign of the curvature is kept through |c| / c.
    const LD c = curvature == 0 ? 1 : curvature;
    g.k = float(c * c / 10 * (std::fabs(c) / c));
    for (int i = 0; i < 11; ++i) {
        float p = float(LD(4 * i) / 11);
        const float q = float(LD(i) / 11);
        p = float(p - std::trunc(LD(p)));
        g.offX[i] = float(g.cs * p + g.sn * q);
        g.offY[i] = float(g.cs * q - g.sn * p);
    }
    g.hw = LD(src.Width()) / 2;
    g.hh = LD(src.Height()) / 2;

    const double cs = double(g.cs), sn = double(g.sn), k = double(g.k), hw = double(g.hw), hh = double(g.hh);
    const double acs = std::fabs(cs), asn = std::fabs(sn), ak = std::fabs(k);
    // Slack of the extended-precision work, bounded once for the whole picture: |i0|, |j0| <= hw, hh.
    const double magnitude = (acs + asn) * (hw + hh + 2);
    const double argMax = double(std::fabs(g.scale)) * magnitude;
    // Per tangent argument: the roundings of the two table tangents to double, and the extended
    // precision's own errors in both split parts and in the argument as written (each a few η·argMax).
    const double argSlack = 2.01 * kEps + 12 * kEta * (argMax + 1) + 3 * kTanRel;
    const double posSlack = 6 * kEta * magnitude;

    // Tangents of the column parts of the two arguments, for the columns of the block.
    const std::size_t bw = std::size_t(eX - sX + 1);
    std::vector<double> colTanS(bw), colTanT(bw);
    for (int x = sX; x <= eX; ++x) {
        const LD i0 = x - g.hw;
        colTanS[std::size_t(x - sX)] = double(std::tan(g.scale * g.cs * i0));
        colTanT[std::size_t(x - sX)] = double(std::tan(g.scale * -g.sn * i0));
    }

    for (int y = sY; y <= eY; ++y) {
        TRGB24* out = DRow[std::size_t(y - sY)];
        const LD j0 = y - g.hh;
        // Row parts of s and t for each offset, and the tangents of the row parts of the arguments.
        double rowS[11], rowT[11], rowTanS[11], rowTanT[11];
        for (int i = 0; i < 11; ++i) {
            const LD cS = g.cs * g.offX[i] + g.sn * (j0 - g.offY[i]);
            const LD cT = -g.sn * g.offX[i] + g.cs * (j0 - g.offY[i]);
            rowS[i] = double(cS);
            rowT[i] = double(cT);
            rowTanS[i] = double(std::tan(cS * g.scale));
            rowTanT[i] = double(std::tan(cT * g.scale));
        }
        for (int x = sX; x <= eX; ++x) {
            const LD i0 = x - g.hw;
            // Exact in double: a float times a half-integer below 2^16.
            const double csi0 = cs * double(i0), sni0 = sn * double(i0);
            const double taS = colTanS[std::size_t(x - sX)], taT = colTanT[std::size_t(x - sX)];
            int sumB = 0, sumG = 0, sumR = 0;
            for (int i = 0; i < 11; ++i) {
                double eS, eT;
                const double tanS = TanOfSum(taS, rowTanS[i], argSlack, eS);
                const double tanT = TanOfSum(taT, rowTanT[i], argSlack, eT);
                const double s0 = csi0 + rowS[i], t0 = rowT[i] - sni0;
                const double kS = k * tanS, kT = k * tanT;
                const double s1 = s0 + kS, t1 = t0 + kT;
                const double errS = kEps * (std::fabs(s0) + std::fabs(rowS[i])) + posSlack + 1.01 * ak * eS +
                                    2 * kEps * (std::fabs(kS) + std::fabs(s1));
                const double errT = kEps * (std::fabs(t0) + std::fabs(rowT[i])) + posSlack + 1.01 * ak * eT +
                                    2 * kEps * (std::fabs(kT) + std::fabs(t1));
                const double px = hw + (cs * s1 - sn * t1), py = hh + (sn * s1 + cs * t1);
                const double spread =
                    acs * errS + asn * errT + 2 * kEps * (acs * std::fabs(s1) + asn * std::fabs(t1));
                const double errX = 2 * (spread + 2 * kEps * std::fabs(px)) + 4 * kEps * std::fabs(px);
                const double errY = 2 * (spread + 2 * kEps * std::fabs(py)) + 4 * kEps * std::fabs(py);
                int col = ClampTrunc(px - errX, lastX), row = ClampTrunc(py - errY, lastY);
                // The last test also turns away a bound that is infinite or not a number.
                if (!(col == ClampTrunc(px + errX, lastX) && row == ClampTrunc(py + errY, lastY) &&
                      errX + errY < 0.25)) {
                    LD ex, ey;
                    GlassExact(g, i0, j0, i, ex, ey);
                    col = ClampTrunc(ex, lastX);
                    row = ClampTrunc(ey, lastY);
                }
                const TRGB24 p = SRow[std::size_t(row)][col];
                sumB += p.B;
                sumG += p.G;
                sumR += p.R;
            }
            // Eleven bytes average to a byte: the clamp to 0..255 never bites.
            out[x - sX] = {std::uint8_t(sumB / 11), std::uint8_t(sumG / 11), std::uint8_t(sumR / 11)};
        }
    }
}

void TGfxFilterContext::GfxKaleidoscope(const Bitmap24& src, int mirrors, int primary, int secondary,
                                        int radius) {
    const int w = src.Width(), h = src.Height();
    const int lastX = w - 1, lastY = h - 1;
    const int cx = w / 2, cy = h / 2;
    const float rad = float(std::sqrt(LD(w - 1) * (w - 1) + LD(h - 1) * (h - 1)) / 2 * (LD(radius) / 100));
    const float a1 = float(-LD(primary) * kDegToRad);
    const float a2 = float(-LD(secondary) * kDegToRad);

    for (int y = sY; y <= eY; ++y) {
        TRGB24* out = DRow[std::size_t(y - sY)];
        const float dy = float(y - cy);
        for (int x = sX; x <= eX; ++x) {
            const float dx = float(x - cx);
            float r = float(std::sqrt(LD(dx) * dx + LD(dy) * dy));
            // Every partial result of the folded angle is held in single precision.
            const double th = std::atan2(double(dx), double(dy));
            float z = RoundToFloat(th, 8 * kEps * std::fabs(th), [&] { return float(ArcTan2(dy, dx)); });
            z = float(LD(z) - a1);
            z = float(LD(z) - a2);
            z = float(LD(z) / kPi);
            z = float(LD(z) * mirrors);
            z = float(LD(z) * 0.5L);
            const float theta = Tri(z);
            if (rad != 0) {
                const double q = double(rad) / std::cos(double(theta));
                const float rc = RoundToFloat(q, 8 * kEps * std::fabs(q),
                                              [&] { return float(rad / std::cos(LD(theta))); });
                r = float(Tri(r / LD(rc)) * LD(rc));
            }
            const double phi = double(theta) + double(a1);
            const double vx = r * std::cos(phi) + cx, vy = r * std::sin(phi) + cy;
            // Error sources: the functions' ulp, the rounding of phi, of the product and of the sum.
            const double spread = std::fabs(r) * (3 + std::fabs(phi));
            const float px = RoundToFloat(vx, 8 * kEps * (spread + std::fabs(vx)),
                                          [&] { return float(r * std::cos(LD(theta) + a1) + cx); });
            const float py = RoundToFloat(vy, 8 * kEps * (spread + std::fabs(vy)),
                                          [&] { return float(r * std::sin(LD(theta) + a1) + cy); });

            const int ix = ClampTrunc(px, lastX), iy = ClampTrunc(py, lastY);
            const bool right = ix + 1 <= lastX, below = iy + 1 <= lastY;
            const TRGB24 p00 = SRow[std::size_t(iy)][ix];
            const TRGB24 p10 = right ? SRow[std::size_t(iy)][ix + 1] : p00;
            const TRGB24 p01 = below ? SRow[std::size_t(iy + 1)][ix] : p00;
            const TRGB24 p11 = right && below ? SRow[std::size_t(iy + 1)][ix + 1] : p00;

            const int fx = Fraction12(px), fy = Fraction12(py);
            const int w00 = ((4096 - fx) * (4096 - fy)) / 4096, w10 = (fx * (4096 - fy)) / 4096;
            const int w01 = ((4096 - fx) * fy) / 4096, w11 = (fx * fy) / 4096;
            auto mix = [&](std::uint8_t TRGB24::*c) {
                return std::uint8_t((p00.*c * w00 + p10.*c * w10 + p01.*c * w01 + p11.*c * w11) / 4096);
            };
            out[x - sX] = {mix(&TRGB24::B), mix(&TRGB24::G), mix(&TRGB24::R)};
        }
    }
}

} // namespace rovidiro

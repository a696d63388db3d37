// Color halftone: three rotated screens of dots whose radius follows the channel value.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filters/color_halftone.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/catalogue.h"
#include "engine/filters/exact_narrowing.h"
#include "engine/filters/halftone_neighbours.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

// What every target shares, once.
#ifndef ROVIDIRO_COLOR_HALFTONE_ONCE
#define ROVIDIRO_COLOR_HALFTONE_ONCE
namespace rovidiro {

namespace {

using namespace geometric;

// Five square roots and two divisions per pixel and channel in extended precision make the effect
// slow, yet nearly every step is rounded to single precision at once. So each byte is first computed
// in double precision, with each step arranged to give the float that the extended precision gives,
// or to say that it cannot vouch for it (facts (a) to (d) of exact_narrowing.h); such a byte (about
// one in 370 at the defaults, nearly all where a value lies halfway between two floats) is computed
// as written. Of the four neighbouring dots, only those that a bound on the screen cannot keep from
// the pixel are placed at all (about one in eight; NeighbourFarSquare).

constexpr double kFloatEps = 0x1p-24; // unit roundoff of float

// The range of distances and radii that CoverageFast takes: 0 or kSmallestRadius..kLargestDistance.
constexpr float kSmallestRadius = 0x1p-29f, kLargestDistance = 0x1p24f;

// Truncates and clamps a float coordinate like ClampTrunc, without the slow conversion of a long
// double to an integer.
inline int ClampTruncFloat(float v, int last) {
    if (!(v > -1)) return 0;
    if (double(v) >= last) return last;
    return int(v);
}

// One channel of Color halftone: its screen and what every pixel reads.
struct HalftoneScreen {
    float sn, cs;     // the screen's rotation
    float g, half;    // cell spacing and its half
    const float* dot; // dot radius by channel value
    const TRGB24* const* rows;
    int lastX, lastY, ch;
    float farSq; // NeighbourFarSquare: the fast path's search for neighbours that count

    int Value(float px, float py) const {
        return (&rows[std::size_t(ClampTruncFloat(py, lastY))][ClampTruncFloat(px, lastX)].B)[ch];
    }
};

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

// The output byte of f, 0..1; f is not a number only for a Radius of 0, which gives 0.
inline std::uint8_t CoverageByte(float f) {
    return f > 0 ? (f < 1 ? std::uint8_t(255 * LD(f)) : 255) : 0;
}

// The byte of pixel (x, y) as written, in extended precision.
std::uint8_t HalftoneExact(const HalftoneScreen& s, int x, int y) {
    const LD g = s.g, sn = s.sn, cs = s.cs;
    float tx = float(x * cs + y * sn);
    float ty = float(-x * sn + y * cs);
    tx = SnapToCentre(tx, s.half, g);
    ty = SnapToCentre(ty, s.half, g);

    const float nx = float(tx * cs - ty * sn);
    const float ny = float(tx * sn + ty * cs);
    const LD dx = x - LD(nx), dy = y - LD(ny);
    const float r1 = float(std::sqrt(dx * dx + dy * dy) + 1);
    const float r0 = float(LD(r1) - 1);
    float f = Coverage(s.dot[s.Value(nx, ny)], r0, r1);

    if (r1 >= s.half) {
        const float offX[4] = {-s.g, 0, s.g, 0};
        const float offY[4] = {0, -s.g, 0, s.g};
        for (int k = 0; k < 4; ++k) {
            const float ttx = float(LD(tx) + offX[k]);
            const float tty = float(LD(ty) + offY[k]);
            const float mx = float(ttx * cs - tty * sn);
            const float my = float(ttx * sn + tty * cs);
            const LD ex = x - LD(mx), ey = y - LD(my);
            const float rn = float(std::sqrt(ex * ex + ey * ey));
            const float fn = Coverage(s.dot[s.Value(mx, my)], rn, LD(rn) + 1);
            if (fn < f) f = fn;
        }
    }
    return CoverageByte(f);
}

// Whether the premises of the fast path hold for a whole call. Coordinates up to 2^24 are floats
// (ClampIndex), and their products with floats are exact in double. The midpoint test of Narrow needs every
// value rounded by (c) to be 0 or a normal float: each is a sum or product of x, y, cs, sn, g, half and of
// roundings of such values, and rounding (to float or to double) a multiple of 2^-m keeps it a multiple of
// 2^-m. With cs and sn multiples of 2^-c and half of 2^-h, the screen coordinates are multiples of 2^-max(c,
// h), the rotated ones of 2^-(c + max(c, h)), none beyond 2^31 in magnitude. CoverageFast needs the dot radii
// to be 0 or at least kSmallestRadius.
bool HalftoneFastApplies(int w, int h, float cs, float sn, float half, const float* dot) {
    if (!(w <= (1 << 24) && h <= (1 << 24) && half >= 0x1p-20f && half <= 0x1p20f)) return false;
    auto grid = [](float v) { return v == 0 ? 0 : 23 - std::ilogb(v); }; // v is a multiple of 2^-grid
    const int c = std::max(grid(cs), grid(sn));
    if (c + std::max(c, grid(half)) > 126) return false;
    return std::all_of(dot, dot + 256, [](float r) { return r == 0 || r >= kSmallestRadius; });
}

// Relative error bound of sqrt(dx² + dy²) (+ 1) with each difference rounded once: four roundings of
// the sum of squares and its root in double, a few units of 2^-64 in extended precision.
constexpr double kDistanceRel = 8 * kEps;

// Whether a + b = s holds exactly: the error of the rounded sum, by two-sum, is zero.
inline bool ExactSum(double a, double b, double s) {
    const double bPart = s - a;
    return (a - (s - bPart)) + (b - bPart) == 0;
}

// SnapToCentre in double precision.
inline float SnapToCentreFast(float t, float half, float g, bool& midpoint, bool& ok) {
    const float u = t - half; // (b)
    // Truncating the quotient: the long double quotient truncates alike unless the double one is an
    // integer that the exact one is not, since both roundings keep every integer below 2^29 and
    // neither crosses one. An integer quotient k is exact when k·g (exact) gives u back.
    const double q = double(u) / g;
    const double k = Truncated(q);
    ok &= (std::fabs(q) < 0x1p29) & ((k != q) | (k * g == u));
    // With the truncated exact quotient, u − k·g is the exact remainder, which is a float.
    float r = float(u - k * g);
    r = Pick(r < 0, r + g, r); // (b)
    const double d = double(t) - r;
    ok &= ExactSum(t, -double(r), d);
    return Narrow(d + half, midpoint);
}

// Coverage(rr, lo, lo + 1) in double precision, for a float lo that is 0 or within
// kSmallestRadius..kLargestDistance and a dot radius rr that is 0 or at least kSmallestRadius. lo + 1 is
// exact, so hi − lo is exactly 1. On the ramp rr − lo is exact as well: for lo >= 1, rr lies within lo..2·lo
// (Sterbenz); below, it is rr itself or both lie in 2^-29..2. Either way it is a multiple of 2^-52 below 1,
// and so is 1 − (rr − lo): one exact value, rounded to float once in both precisions. Off the ramp the
// rounded rr − lo keeps its side of 0 and of 1, so the clamp gives the steps 1 and 0.
inline float CoverageFast(float rr, float lo) {
    const double ramp = 1 - (double(rr) - lo);
    return float(Pick(ramp < 0, 0.0, Pick(ramp > 1, 1.0, ramp)));
}

// Which neighbouring centres can cover a pixel with less than 1, found before any of them is placed.
// The screen is the picture turned by R = (cs −sn; sn cs), and turning keeps distances up to the
// factor √ρ, ρ = cs² + sn² (1 within a few u = 2^-24, kFloatEps, for the floats of a sine and a
// cosine; beyond kMaxSkew the bound is not used). So the
// distance of the pixel P = (x, y) from a centre is nearly that of its screen coordinates
// S = Rᵀ·P = (x·cs + y·sn, y·cs − x·sn) from the centre's screen position T = (ttx, tty), and the
// pass has both at hand: s, the floats of S that it snaps (within 2u·|S| of S), and t = (tx, ty),
// the snapped centre. For the neighbour at tx − g, say, it forms a = (s_x − tx) + g and b = s_y − ty
// and q = a² + b², each step rounded to float, and only where q is below farSq does it place the
// neighbour as HalftoneExact does; a neighbour with q at or above farSq is left out. Why that is safe,
// for a pixel whose own centre is vouched for (every other pixel is computed as written anyway):
//  - B bounds every coordinate involved: |S|, |s| <= (w + h)·max(|cs|, |sn|) = Bs, the snapped
//    centre lies within 2·g of s, and its neighbours within g of it, so B = (Bs + 3·g)·(1 + 2^-20)
//    (kCoordinateRoom).
//  - Each component of (a, b) lies within 8u·B of S − T: the rounding of s (2u·B), of s_x − tx and
//    of its sum with g (u·|s_x − tx| and u·|a|, each within 2u·B), and of ttx = tx − g itself (u·B).
//    And q <= (a² + b²)·(1 + u)², fused or not.
//  - The exact centre C = R·T lies at |P − C| = |S − ρ·T| / √ρ >= (|S − T| − |1 − ρ|·√2·B) / √ρ; the
//    float centre M that HalftoneExact rounds C to lies within 3u·B of C (|C| <= 2·B·(1+2^-21)).
//  - So |P − M| >= maxR whenever √q >= (1 + u)·(√ρ·(maxR + 3u·B) + 12u·B + 2·|1 − ρ|·B), the
//    constants rounded up (ρ and |1 − ρ| by kRhoSlack, above the rounding of ρ's sum). The
//    extended-precision distance then rounds to a float rn >= maxR >= rr (a relative 2^-61 of the
//    long double steps is in the final factor 1 + 2^-30, kFarRoom, with the roundings of computing
//    the bound and any product that underflows), and Coverage gives
//    the step 1, which no minimum of coverages in 0..1 takes. Whether M is a midpoint does not matter.
// With cs and sn far from a rotation the bound is not used: farSq is infinite, every neighbour placed.
constexpr double kRhoSlack = 0x1p-50, kMaxSkew = 0x1p-20, kCoordinateRoom = 0x1p-20, kFarRoom = 0x1p-30;
float NeighbourFarSquare(int w, int h, float cs, float sn, float g, float maxR) {
    const double rho = double(cs) * cs + double(sn) * sn; // the squares are exact, the sum within 2^-52
    static_assert(kRhoSlack >= 0x1p-52);
    const double skew = std::fabs(1 - rho) + kRhoSlack;
    if (!(skew <= kMaxSkew)) return INFINITY;
    const double b = ((double(w) + h) * std::max(std::fabs(double(cs)), std::fabs(double(sn))) + 3.0 * g) *
                     (1 + kCoordinateRoom);
    const double z = (1 + kFloatEps) * (std::sqrt(rho + kRhoSlack) * (maxR + 3 * kFloatEps * b) +
                                        12 * kFloatEps * b + 2 * skew * b);
    const double square = z * z * (1 + kFarRoom);
    const float up = float(square);
    return double(up) >= square ? up : std::nextafter(up, INFINITY);
}

} // namespace

} // namespace rovidiro
#endif // ROVIDIRO_COLOR_HALFTONE_ONCE

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {

namespace {

using namespace geometric;

// A stretch of one row of one channel, step for step as HalftoneExact in double precision, in passes
// that the compiler vectorises, with the reads of the channel values between them. The pass over the
// pixels places each pixel's own centre and finds the few neighbouring centres (about one in eight,
// where the pixel is near the edge of its cell) that can cover it with less than 1: those are placed
// one by one, where r1 >= half. A pixel whose steps cannot vouch for the result is computed as
// written. The call must pass HalftoneFastApplies.
class HalftoneRun : HalftoneNeighbours {
  public:
    static constexpr int kSize = HalftoneNeighbours::kSize;

    // Row y, columns x0 .. x0 + n - 1 (n <= kSize) into out, every third byte.
    void Render(const HalftoneScreen& s, int x0, int y, int n, std::uint8_t* out) {
        Centres(s, x0, y, n);
        const TRGB24* const* rows = s.rows;
        const float* radius = s.dot;
        const int ch = s.ch;
        for (int i = 0; i < n; ++i) dot[i] = radius[(&rows[row[i]][col[i]].B)[ch]];
        SquareRootsHere(dist, n);
        Coverages(s.half, n);
        Neighbours(s, x0, y, n);
        if (exactStride != 0) MarkForExact(exactStride, x0, y + ch, n, ok);
        Bytes(n);
        for (int i = 0; i < n; ++i) out[3 * i] = byte[i];
        const std::uint64_t all = n == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
        for (std::uint64_t bits = ~HalftoneBits(ok, n) & all; bits != 0; bits &= bits - 1) {
            const int i = std::countr_zero(bits);
            out[3 * i] = HalftoneExact(s, x0 + i, y);
        }
    }

  private:
    // The passes are compiled for each level with the whole run, which one dispatch a block and
    // channel chooses (a dispatch a pass would cost a fair part of a stretch). All compute alike
    // where it matters: their products are exact, or (the squared distances) within kDistanceRel
    // either way, so neither the width of the vectors nor a fused multiply-add changes a result; the
    // search for neighbours may differ between levels only where its bound leaves room, and either way
    // the neighbours left out give the step 1.
    //
    // The pixel's own centre, the pixel it reads, its squared distance from the pixel (x − p is
    // rounded at most once, as kDistanceRel assumes), and which neighbours NeighbourFarSquare cannot
    // leave out.
    HWY_INLINE void Centres(const HalftoneScreen& s, int x0, int y, int n) {
        const double sn = s.sn, cs = s.cs, ysn = y * sn, ycs = y * cs;
        const float g = s.g, half = s.half, farSq = s.farSq; // not reloaded after every store
        const float lastX = float(s.lastX), lastY = float(s.lastY);
        for (int i = 0; i < n; ++i) {
            const double x = x0 + i;
            bool midpoint = false, centreOk = true;
            const float sx = Narrow(x * cs + ysn, midpoint), sy = Narrow(ycs - x * sn, midpoint);
            const float tx = SnapToCentreFast(sx, half, g, midpoint, centreOk);
            const float ty = SnapToCentreFast(sy, half, g, midpoint, centreOk);
            const float mx = Narrow(tx * cs - ty * sn, midpoint), my = Narrow(tx * sn + ty * cs, midpoint);
            col[i] = ClampIndex(mx, lastX);
            row[i] = ClampIndex(my, lastY);
            const double ex = x - double(mx), ey = y - double(my);
            dist[i] = ex * ex + ey * ey;
            ok[i] = centreOk & !midpoint;
            centreX[i] = tx;
            centreY[i] = ty;
            const float du = sx - tx, dv = sy - ty, du2 = du * du, dv2 = dv * dv;
            const float left = du + g, up = dv + g, right = du - g, down = dv - g;
            candidate[0][i] = left * left + dv2 < farSq; // the centre at tx − g
            candidate[1][i] = up * up + du2 < farSq;     // at ty − g
            candidate[2][i] = right * right + dv2 < farSq;
            candidate[3][i] = down * down + du2 < farSq;
        }
    }

    // The coverage of the pixel's own dot, and whether its neighbours count (r1 >= half).
    HWY_INLINE void Coverages(float half, int n) {
        for (int i = 0; i < n; ++i) {
            bool centreOk = ok[i] != 0;
            const double d1 = dist[i] + 1;
            const float r1 = NarrowWithin(d1, kDistanceRel * d1, centreOk);
            // Below 2^24, r1 − 1 is a float: it is r0 exactly, and CoverageFast's lo + 1 is r1.
            centreOk &= r1 < kLargestDistance;
            cover[i] = CoverageFast(dot[i], r1 - 1);
            examined[i] = r1 >= half;
            ok[i] = centreOk;
        }
    }

    // The listed neighbours placed as in HalftoneExact. A neighbour beyond the largest dot radius
    // maxR = dot[0] (the radius of value 0; the others are smaller) covers the pixel with 1, whatever
    // its value, in both precisions: rn >= maxR >= rr makes the step 1. A squared distance at or above
    // maxR²·(1 + kReachRoom), within kDistanceRel of the exact one, puts the exact distance above
    // maxR·(1 + 2^-42), and so the extended-precision distance, rounded to float, at or above the float
    // maxR. Such a neighbour is given the distance 2^23 (kBeyondReachSquare), which gives that 1 with
    // any radius of the table (at most maxR < 2^21 by HalftoneFastApplies) and passes every check of
    // NeighbourCoverages.
    static constexpr double kReachRoom = 0x1p-40, kBeyondReachSquare = 0x1p46;
    static_assert(kReachRoom >= 2 * kDistanceRel + 2 * 0x1p-42);
    HWY_INLINE void NeighbourCentres(const HalftoneScreen& s, int x0, int y, int m) {
        const double sn = s.sn, cs = s.cs, reach = double(s.dot[0]) * s.dot[0] * (1 + kReachRoom);
        const float lastX = float(s.lastX), lastY = float(s.lastY);
        for (int j = 0; j < m; ++j) {
            const float ttx = near.tx[j], tty = near.ty[j];
            bool midpoint = false;
            const float mx = Narrow(ttx * cs - tty * sn, midpoint),
                        my = Narrow(ttx * sn + tty * cs, midpoint);
            near.col[j] = ClampIndex(mx, lastX);
            near.row[j] = ClampIndex(my, lastY);
            const double ex = double(x0 + near.pixel[j]) - double(mx), ey = y - double(my);
            const double d = ex * ex + ey * ey;
            near.dist[j] = Pick(d < reach, d, kBeyondReachSquare);
            near.ok[j] = !midpoint;
        }
    }

    HWY_INLINE void NeighbourCoverages(int m) {
        for (int j = 0; j < m; ++j) {
            bool around = near.ok[j] != 0;
            const float rn = NarrowWithin(near.dist[j], kDistanceRel * near.dist[j], around);
            around &= (rn == 0) | ((rn >= kSmallestRadius) & (rn < kLargestDistance));
            near.cover[j] = CoverageFast(near.dot[j], rn);
            near.ok[j] = around;
        }
    }

    // The neighbours' coverages and checks, pixel by pixel: their order does not matter, as the
    // smallest of values in 0..1 is taken.
    void Neighbours(const HalftoneScreen& s, int x0, int y, int n) {
        const int m = ListHalftoneNeighbours(*this, s.g, n);
        if (m == 0) return;
        NeighbourCentres(s, x0, y, m);
        for (int j = 0; j < m; ++j) near.dot[j] = s.dot[(&s.rows[near.row[j]][near.col[j]].B)[s.ch]];
        SquareRootsHere(near.dist, m);
        NeighbourCoverages(m);
        MergeHalftoneNeighbours(*this, n, m);
    }

    // The coverage lies in 0..1 wherever the pixel is vouched for; the picks keep anything else (not
    // a number, say) from a conversion out of range.
    HWY_INLINE void Bytes(int n) {
        for (int i = 0; i < n; ++i) {
            const float f = cover[i];
            byte[i] = std::uint8_t(std::int32_t(255 * double(Pick(f > 0, Pick(f < 1, f, 1.0f), 0.0f))));
        }
    }

    std::int32_t col[kSize], row[kSize]; // the pixel its own centre reads
    float dot[kSize];                    // the dot radius that pixel's channel value gives
    double dist[kSize];                  // the squared distance from the own centre, then the distance
    static_assert(kSize <= 64, "one word of bits a neighbour");
    std::uint8_t byte[kSize];
    const int exactStride = ExactStride(); // read once a run, not once a stretch
};

} // namespace

// The run on a line of the cache, so that no vector of the passes straddles two; the scalar target
// keeps the type's own alignment, as realigning the stack would cost its loops a register.
constexpr std::size_t kRunAlignment = HWY_TARGET == HWY_SCALAR ? alignof(HalftoneRun) : 64;

// One channel of a block: one dispatch serves every stretch of its rows.
void HalftoneBlockKernel(const HalftoneScreen& s, const TGfxBlockView& view) {
    alignas(kRunAlignment) HalftoneRun run;
    for (int y = view.sY; y <= view.eY; ++y) {
        std::uint8_t* out = &view.DRow[std::size_t(y - view.sY)][0].B + s.ch;
        for (int x = view.sX; x <= view.eX; x += HalftoneRun::kSize)
            run.Render(s, x, y, std::min(HalftoneRun::kSize, view.eX - x + 1), out + 3 * (x - view.sX));
    }
}

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro {

HWY_EXPORT(HalftoneBlockKernel);

void GfxColorHalftone(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, float radius, float cyan,
                      float magenta, float yellow) {
    const float half = float(LD(radius) / 2);
    const float maxR = float(LD(half) * std::sqrt(2.0L));

    float dot[256];
    for (int v = 0; v < 256; ++v) {
        float l = float(LD(v) / 255);
        l = float(1 - LD(l) * l);
        dot[v] = float(LD(l) * maxR);
    }

    const float angles[3] = {cyan, magenta, yellow};
    for (int ch = 0; ch < 3; ++ch) {
        const float a = float(angles[ch] * kDegToRad);
        const float sn = float(std::sin(LD(a))), cs = float(std::cos(LD(a)));
        const HalftoneScreen s{sn,
                               cs,
                               radius,
                               half,
                               dot,
                               view.SRow.data(),
                               src.Width() - 1,
                               src.Height() - 1,
                               ch,
                               NeighbourFarSquare(src.Width(), src.Height(), cs, sn, radius, maxR)};
        if (HalftoneFastApplies(src.Width(), src.Height(), s.cs, s.sn, half, dot)) {
            ROVIDIRO_DISPATCH(HalftoneBlockKernel)(s, view);
            continue;
        }
        for (int y = view.sY; y <= view.eY; ++y) {
            std::uint8_t* out = &view.DRow[std::size_t(y - view.sY)][0].B + ch;
            for (int x = view.sX; x <= view.eX; ++x) out[3 * (x - view.sX)] = HalftoneExact(s, x, y);
        }
    }
}

} // namespace rovidiro
#endif

// Geometric stylising effects: Color halftone, Glass tiles and Kalediscope. Each output pixel is
// resampled from positions computed from absolute picture coordinates and the picture size, so the
// result does not depend on the block layout. A value held in single precision is rounded to float
// where it is stored; all other floating-point work is long double. Every float is widened
// explicitly before arithmetic, because float-by-float operations would round in single precision.
// Glass tiles and Kalediscope first try a double-precision estimate with a proven error bound and
// fall back to the long double arithmetic wherever the bound cannot decide the result.
#include "engine/catalogue.h"
#include "engine/color_tables.h"
#include "engine/filters/vector_dispatch.h"
#include "engine/filters/vector_sqrt.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(ROVIDIRO_HAS_VECTOR_TARGETS)
#include <immintrin.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rovidiro {

namespace {

using LD = long double;

constexpr LD kPi = 3.141592653589793238462643383279502884L;
constexpr LD kDegToRad = 0.017453292519943296L;
constexpr double kEps = 0x1p-53; // unit roundoff of double
constexpr double kEta = 0x1p-64; // unit roundoff of long double

// Tests send chosen estimates down the exact path, to check it where chance rarely leads: with a
// stride s > 0, every s-th estimate is redone as written (counted along the row from the picture's
// left edge over all the estimates of each pixel, shifted by the row). 0, the default, trusts every
// estimate that its bound vouches for.
std::atomic<int> exactStride{0};

int ExactStride() {
    return exactStride.load(std::memory_order_relaxed);
}

// Clears the marks of the chosen estimates among n pixels from column x0 of row y: one row of marks
// per estimate of a pixel, `Count` estimates a pixel.
template <std::size_t Count, std::size_t Size>
void MarkForExact(int stride, int x0, int y, int n, std::uint32_t (&ok)[Count][Size]) {
    for (int j = 0; j < n; ++j)
        for (std::size_t e = 0; e < Count; ++e)
            if ((std::int64_t(x0 + j) * std::int64_t(Count) + std::int64_t(e) + y) % stride == 0)
                ok[e][std::size_t(j)] = 0;
}
template <std::size_t Size> void MarkForExact(int stride, int x0, int y, int n, std::uint32_t (&ok)[Size]) {
    for (int j = 0; j < n; ++j)
        if ((std::int64_t(x0 + j) + y) % stride == 0) ok[std::size_t(j)] = 0;
}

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
//
// Five square roots and two divisions per pixel and channel in extended precision make the effect
// slow, yet nearly every step is rounded to single precision at once. So each byte is first computed
// in double precision, with each step arranged to give the float that the extended precision gives,
// or to say that it cannot vouch for it; such a byte (about one in 370 at the defaults, nearly
// all where a value lies halfway between two floats) is computed as written. Of the four neighbouring
// dots, only those that a bound on the screen cannot keep from the pixel are placed at all (about one
// in eight; NeighbourFarSquare). The proof rests on four facts:
//  (a) A double result that is exact is the extended result as well.
//  (b) One operation (+, −, ×, ÷) on two floats, rounded to double or to extended and then to float,
//      gives the correctly rounded float result: double rounding is innocuous with at least
//      2·24 + 2 bits in between (Figueroa). Such a step is done in float arithmetic.
//  (c) One operation on other operands that are the same in both precisions, rounded to double and
//      then to float, gives the float that rounding to extended and then to float gives, unless the
//      double lies exactly halfway between two floats. Both roundings are monotonic and keep every
//      float and every midpoint between two normal floats; the extended result lands on a midpoint
//      only when the exact value lies within 2^-64 of it, relative, and then the double does too.
//      Otherwise both lie strictly between the same two midpoints as the exact value.
//  (d) Where a chain of operations is rounded to float only at its end, a double estimate v with a
//      bound e on the distance of both v and the extended result from the exact value decides the
//      float when v − e and v + e round to the same float: rounding is monotonic.
// Products of a float with a float or with an integer below 2^29 are exact in double.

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
// to be 0 or at least 2^-29.
bool HalftoneFastApplies(int w, int h, float cs, float sn, float half, const float* dot) {
    if (!(w <= (1 << 24) && h <= (1 << 24) && half >= 0x1p-20f && half <= 0x1p20f)) return false;
    auto grid = [](float v) { return v == 0 ? 0 : 23 - std::ilogb(v); }; // v is a multiple of 2^-grid
    const int c = std::max(grid(cs), grid(sn));
    if (c + std::max(c, grid(half)) > 126) return false;
    return std::all_of(dot, dot + 256, [](float r) { return r == 0 || r >= 0x1p-29f; });
}

// float(d) by (c); `midpoint` is set when d lies halfway between two floats. d is 0 or a normal float
// in magnitude, so a midpoint has the 29 bits below float precision 1000...0: adding 2^28 clears them.
inline float Narrow(double d, bool& midpoint) {
    midpoint |= ((std::bit_cast<std::uint64_t>(d) + 0x1000'0000u) & 0x1FFF'FFFFu) == 0;
    return float(d);
}

// float(v), where v approximates a value within err, as (d) decides it.
inline float NarrowWithin(double v, double err, bool& ok) {
    const float lo = float(v - err);
    ok &= lo == float(v + err);
    return lo;
}

// Relative error bound of sqrt(dx² + dy²) (+ 1) with each difference rounded once: four roundings of
// the sum of squares and its root in double, a few units of 2^-64 in extended precision.
constexpr double kDistanceRel = 8 * kEps;

// Whether a + b = s holds exactly: the error of the rounded sum, by two-sum, is zero.
inline bool ExactSum(double a, double b, double s) {
    const double bPart = s - a;
    return (a - (s - bPart)) + (b - bPart) == 0;
}

// a where `pick` holds, else b, as a blend of bit patterns: the compiler does not if-convert a
// choice between floating-point operations (it might raise an exception), and that would keep the
// loop from being vectorised.
inline double Pick(bool pick, double a, double b) {
    const std::uint64_t mask = 0 - std::uint64_t(pick);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) |
                                 (std::bit_cast<std::uint64_t>(b) & ~mask));
}
inline float Pick(bool pick, float a, float b) {
    const std::uint32_t mask = 0 - std::uint32_t(pick);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) |
                                (std::bit_cast<std::uint32_t>(b) & ~mask));
}

// truncated(q) for |q| < 2^51, without a conversion to an integer (which is not vectorised either):
// adding and taking away 1.5·2^52 rounds to the nearest integer, and where that lies beyond q, one
// step back toward zero truncates.
inline double Truncated(double q) {
    const double nearest = (q + 0x1.8p52) - 0x1.8p52;
    return Pick(std::fabs(nearest) > std::fabs(q), nearest - std::copysign(1.0, q), nearest);
}

// ClampTruncFloat(v, last) for last below 2^24, which is then a float: vectorised.
inline std::int32_t ClampIndex(float v, float last) {
    return std::int32_t(Pick(v > -1, Pick(v >= last, last, v), 0.0f));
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

// Coverage(rr, lo, lo + 1) in double precision, for a float lo that is 0 or within 2^-29..2^24 and a
// dot radius rr that is 0 or at least 2^-29. lo + 1 is exact, so hi − lo is exactly 1. On the ramp rr
// − lo is exact as well: for lo >= 1, rr lies within lo..2·lo (Sterbenz); below, it is rr itself or
// both lie in 2^-29..2. Either way it is a multiple of 2^-52 below 1, and so is 1 − (rr − lo): one
// exact value, rounded to float once in both precisions. Off the ramp the rounded rr − lo keeps its
// side of 0 and of 1, so the clamp gives the steps 1 and 0.
inline float CoverageFast(float rr, float lo) {
    const double ramp = 1 - (double(rr) - lo);
    return float(Pick(ramp < 0, 0.0, Pick(ramp > 1, 1.0, ramp)));
}

// Which neighbouring centres can cover a pixel with less than 1, found before any of them is placed.
// The screen is the picture turned by R = (cs −sn; sn cs), and turning keeps distances up to the
// factor √ρ, ρ = cs² + sn² (1 within a few 2^-24 for the floats of a sine and a cosine). So the
// distance of the pixel P = (x, y) from a centre is nearly that of its screen coordinates
// S = Rᵀ·P = (x·cs + y·sn, y·cs − x·sn) from the centre's screen position T = (ttx, tty), and the
// pass has both at hand: s, the floats of S that it snaps (within 2^-23·|S| of S), and t = (tx, ty),
// the snapped centre. For the neighbour at tx − g, say, it forms a = (s_x − tx) + g and b = s_y − ty
// and q = a² + b², each step rounded to float, and only where q is below farSq does it place the
// neighbour as HalftoneExact does; a neighbour with q at or above farSq is left out. Why that is safe,
// for a pixel whose own centre is vouched for (every other pixel is computed as written anyway):
//  - B bounds every coordinate involved: |S|, |s| <= (w + h)·max(|cs|, |sn|) = Bs, the snapped
//    centre lies within 2·g of s, and its neighbours within g of it, so B = (Bs + 3·g)·(1 + 2^-20).
//  - Each component of (a, b) lies within 8·2^-24·B of S − T: the rounding of s (2·2^-24·B), of
//    s_x − tx and of its sum with g (2^-24·|s_x − tx| and 2^-24·|a|, each within 2·2^-24·B), and of
//    ttx = tx − g itself (2^-24·B). And q <= (a² + b²)·(1 + 2^-24)², fused or not.
//  - The exact centre C = R·T lies at |P − C| = |S − ρ·T| / √ρ >= (|S − T| − |1 − ρ|·√2·B) / √ρ; the
//    float centre M that HalftoneExact rounds C to lies within 3·2^-24·B of C (|C| <= 2·B·(1+2^-21)).
//  - So |P − M| >= maxR whenever √q >= (1 + 2^-24)·(√ρ·(maxR + 3·2^-24·B) + 12·2^-24·B +
//    2·|1 − ρ|·B), the constants rounded up. The extended-precision distance then rounds to a float
//    rn >= maxR >= rr (a relative 2^-61 of the long double steps is in the final factor 1 + 2^-30,
//    with the roundings of computing the bound and any product that underflows), and Coverage gives
//    the step 1, which no minimum of coverages in 0..1 takes. Whether M is a midpoint does not matter.
// With cs and sn far from a rotation the bound is not used: farSq is infinite, every neighbour placed.
float NeighbourFarSquare(int w, int h, float cs, float sn, float g, float maxR) {
    const double rho = double(cs) * cs + double(sn) * sn; // the squares are exact, the sum within 2^-52
    const double skew = std::fabs(1 - rho) + 0x1p-50;
    if (!(skew <= 0x1p-20)) return INFINITY;
    const double b =
        ((double(w) + h) * std::max(std::fabs(double(cs)), std::fabs(double(sn))) + 3.0 * g) * (1 + 0x1p-20);
    const double z = (1 + 0x1p-24) *
                     (std::sqrt(rho + 0x1p-50) * (maxR + 3 * 0x1p-24 * b) + 12 * 0x1p-24 * b + 2 * skew * b);
    const double square = z * z * (1 + 0x1p-30);
    const float up = float(square);
    return double(up) >= square ? up : std::nextafter(up, INFINITY);
}

// A stretch of one row of one channel, step for step as HalftoneExact in double precision, in passes
// that the compiler vectorises, with the reads of the channel values between them. The pass over the
// pixels places each pixel's own centre and finds the few neighbouring centres (about one in eight,
// where the pixel is near the edge of its cell) that can cover it with less than 1: those are placed
// one by one, where r1 >= half. A pixel whose steps cannot vouch for the result is computed as
// written. The call must pass HalftoneFastApplies.
class HalftoneRun {
  public:
    static constexpr int kSize = 64;

    // Row y, columns x0 .. x0 + n - 1 (n <= kSize) into out, every third byte.
    void Render(const HalftoneScreen& s, int x0, int y, int n, std::uint8_t* out) {
        Dispatched<&HalftoneRun::Centres, TIsa::Avx512>(*this, s, x0, y, n);
        const TRGB24* const* rows = s.rows;
        const float* radius = s.dot;
        const int ch = s.ch;
        for (int i = 0; i < n; ++i) dot[i] = radius[(&rows[row[i]][col[i]].B)[ch]];
        SquareRoots(dist, n);
        Dispatched<&HalftoneRun::Coverages, TIsa::Avx512>(*this, s.half, n);
        CandidateMasks(n);
        Neighbours(s, x0, y);
        const int stride = ExactStride();
        if (stride != 0) MarkForExact(stride, x0, y + ch, n, ok);
        Dispatched<&HalftoneRun::Bytes, TIsa::Avx512>(*this, n);
        for (int i = 0; i < n; ++i) out[3 * i] = byte[i];
        const std::uint64_t all = n == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
        for (std::uint64_t bits = ~Bits(ok, n) & all; bits != 0; bits &= bits - 1) {
            const int i = std::countr_zero(bits);
            out[3 * i] = HalftoneExact(s, x0 + i, y);
        }
    }

  private:
    // The vectorised passes are compiled for each level and chosen at run time. All compute alike
    // where it matters: their products are exact, or (the squared distances) within kDistanceRel
    // either way, so neither the width of the vectors nor a fused multiply-add changes a result; the
    // search for neighbours may differ between levels only where its bound leaves room, and either way
    // the neighbours left out give the step 1.
    //
    // The pixel's own centre, the pixel it reads, its squared distance from the pixel (x − p is
    // rounded at most once, as kDistanceRel assumes), and which neighbours NeighbourFarSquare cannot
    // leave out.
    ROVIDIRO_VECTOR_BODY void Centres(const HalftoneScreen& s, int x0, int y, int n) {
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
    ROVIDIRO_VECTOR_BODY void Coverages(float half, int n) {
        for (int i = 0; i < n; ++i) {
            bool centreOk = ok[i] != 0;
            const double d1 = dist[i] + 1;
            const float r1 = NarrowWithin(d1, kDistanceRel * d1, centreOk);
            // Below 2^24, r1 − 1 is a float: it is r0 exactly, and CoverageFast's lo + 1 is r1.
            centreOk &= r1 < 0x1p24f;
            cover[i] = CoverageFast(dot[i], r1 - 1);
            examined[i] = r1 >= half;
            ok[i] = centreOk;
        }
    }

    // Bit i of a word is v[i], four at a time where the sign bits can be gathered: the shifts and ors
    // of a plain loop cost more than the list they replace.
    static std::uint64_t Bits(const std::uint32_t* v, int n) {
        std::uint64_t bits = 0;
        int i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
            bits |= std::uint64_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(w, 31)))) << i;
        }
#endif
        for (; i < n; ++i) bits |= std::uint64_t(v[i]) << i;
        return bits;
    }

    void CandidateMasks(int n) {
        const std::uint64_t seen = Bits(examined, n);
        for (int k = 0; k < 4; ++k) candidateBits[k] = Bits(candidate[k], n) & seen;
    }

    // The neighbours that can count, listed through a mask of bits rather than a branch, which would
    // guess wrong too often, with their positions on the screen (b). Returns how many.
    int ListNeighbours(float g) {
        const float offX[4] = {-g, 0, g, 0}, offY[4] = {0, -g, 0, g};
        int m = 0;
        for (int k = 0; k < 4; ++k)
            for (std::uint64_t bits = candidateBits[k]; bits != 0; bits &= bits - 1, ++m) {
                const int i = std::countr_zero(bits);
                near.pixel[m] = i;
                near.tx[m] = centreX[i] + offX[k];
                near.ty[m] = centreY[i] + offY[k];
            }
        return m;
    }

    // The listed neighbours placed as in HalftoneExact. A neighbour beyond the largest dot radius
    // maxR = dot[0] (the radius of value 0; the others are smaller) covers the pixel with 1, whatever
    // its value, in both precisions: rn >= maxR >= rr makes the step 1. A squared distance at or above
    // maxR²·(1 + 2^-40), within kDistanceRel of the exact one, puts the exact distance above
    // maxR·(1 + 2^-42), and so the extended-precision distance, rounded to float, at or above the float
    // maxR. Such a neighbour is given the distance 2^23, which gives that 1 with any radius of the table
    // (at most maxR < 2^21 by HalftoneFastApplies) and passes every check of NeighbourCoverages.
    ROVIDIRO_VECTOR_BODY void NeighbourCentres(const HalftoneScreen& s, int x0, int y, int m) {
        const double sn = s.sn, cs = s.cs, reach = double(s.dot[0]) * s.dot[0] * (1 + 0x1p-40);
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
            near.dist[j] = Pick(d < reach, d, 0x1p46);
            near.ok[j] = !midpoint;
        }
    }

    ROVIDIRO_VECTOR_BODY void NeighbourCoverages(int m) {
        for (int j = 0; j < m; ++j) {
            bool around = near.ok[j] != 0;
            const float rn = NarrowWithin(near.dist[j], kDistanceRel * near.dist[j], around);
            around &= (rn == 0) | ((rn >= 0x1p-29f) & (rn < 0x1p24f));
            near.cover[j] = CoverageFast(near.dot[j], rn);
            near.ok[j] = around;
        }
    }

    // The neighbours' coverages and checks, pixel by pixel: their order does not matter, as the
    // smallest of values in 0..1 is taken.
    void Neighbours(const HalftoneScreen& s, int x0, int y) {
#if defined(ROVIDIRO_HAS_VECTOR_TARGETS)
        const bool wide = IsaActive(TIsa::Avx512);
#else
        const bool wide = false;
#endif
        const int m = wide ? ListNeighboursAvx512(s.g) : ListNeighbours(s.g);
        if (m == 0) return;
        Dispatched<&HalftoneRun::NeighbourCentres, TIsa::Avx512>(*this, s, x0, y, m);
        for (int j = 0; j < m; ++j) near.dot[j] = s.dot[(&s.rows[near.row[j]][near.col[j]].B)[s.ch]];
        SquareRoots(near.dist, m);
        Dispatched<&HalftoneRun::NeighbourCoverages, TIsa::Avx512>(*this, m);
        if (wide) return MergeNeighboursAvx512();
        for (int j = 0; j < m; ++j) {
            const int i = near.pixel[j];
            cover[i] = Pick(near.cover[j] < cover[i], near.cover[j], cover[i]);
            ok[i] &= near.ok[j];
        }
    }

#if defined(ROVIDIRO_HAS_VECTOR_TARGETS)
    // ListNeighbours sixteen pixels at a time, with compressing stores: the same list in the same
    // order, the same float sums. The masked loads read only the pixels of the stretch.
    [[gnu::target("avx512f")]] int ListNeighboursAvx512(float g) {
        const float offX[4] = {-g, 0, g, 0}, offY[4] = {0, -g, 0, g};
        const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        int m = 0;
        for (int k = 0; k < 4; ++k) {
            const __m512 ox = _mm512_set1_ps(offX[k]), oy = _mm512_set1_ps(offY[k]);
            for (int c = 0; c < kSize; c += 16) {
                const __mmask16 mask = __mmask16(candidateBits[k] >> c);
                const __m512 tx = _mm512_add_ps(_mm512_maskz_loadu_ps(mask, centreX + c), ox);
                const __m512 ty = _mm512_add_ps(_mm512_maskz_loadu_ps(mask, centreY + c), oy);
                _mm512_mask_compressstoreu_epi32(near.pixel + m, mask,
                                                 _mm512_add_epi32(lanes, _mm512_set1_epi32(c)));
                _mm512_mask_compressstoreu_ps(near.tx + m, mask, tx);
                _mm512_mask_compressstoreu_ps(near.ty + m, mask, ty);
                m += std::popcount(unsigned(mask));
            }
        }
        return m;
    }

    // The merge of the loop above, sixteen pixels at a time: a pixel appears at most once a neighbour,
    // and the list is in order, so expanding loads put each entry under its pixel. The minimum takes
    // the second operand where the first is not less, as Pick does.
    [[gnu::target("avx512f")]] void MergeNeighboursAvx512() {
        int m = 0;
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < kSize; c += 16) {
                const __mmask16 mask = __mmask16(candidateBits[k] >> c);
                const __m512 theirs = _mm512_maskz_expandloadu_ps(mask, near.cover + m);
                const __m512i theirOk = _mm512_maskz_expandloadu_epi32(mask, near.ok + m);
                const __m512 mine = _mm512_maskz_loadu_ps(mask, cover + c);
                const __m512i myOk = _mm512_maskz_loadu_epi32(mask, ok + c);
                _mm512_mask_storeu_ps(cover + c, mask, _mm512_maskz_min_ps(mask, theirs, mine));
                _mm512_mask_storeu_epi32(ok + c, mask, _mm512_and_si512(theirOk, myOk));
                m += std::popcount(unsigned(mask));
            }
    }
#endif

    // The coverage lies in 0..1 wherever the pixel is vouched for; the picks keep anything else (not
    // a number, say) from a conversion out of range.
    ROVIDIRO_VECTOR_BODY void Bytes(int n) {
        for (int i = 0; i < n; ++i) {
            const float f = cover[i];
            byte[i] = std::uint8_t(std::int32_t(255 * double(Pick(f > 0, Pick(f < 1, f, 1.0f), 0.0f))));
        }
    }

    std::int32_t col[kSize], row[kSize];    // the pixel its own centre reads
    float dot[kSize];                       // the dot radius that pixel's channel value gives
    double dist[kSize];                     // the squared distance from the own centre, then the distance
    float centreX[kSize], centreY[kSize];   // the own centre on the screen
    float cover[kSize];                     // the coverage, the smallest of all the dots that count
    std::uint32_t candidate[4][kSize];      // 1 where neighbour k + 1 cannot be left out
    std::uint32_t examined[kSize];          // 1 where r1 >= half: the neighbours count
    std::uint64_t candidateBits[4];         // the candidates where they count, as bits
    struct {                                // the listed neighbours
        std::int32_t pixel[4 * kSize];      // whose
        float tx[4 * kSize], ty[4 * kSize]; // where on the screen
        std::int32_t col[4 * kSize], row[4 * kSize];
        float dot[4 * kSize];
        double dist[4 * kSize]; // as dist
        float cover[4 * kSize];
        std::uint32_t ok[4 * kSize];
    } near;
    static_assert(kSize <= 64, "one word of bits a neighbour");
    std::uint32_t ok[kSize]; // 0 or 1; as bool, they would keep the loops scalar
    std::uint8_t byte[kSize];
};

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
    const bool valid = (cancel < 1e12) & (std::fabs(t) * shift <= 0.25);
    err = Pick(valid, 1.4 * shift * (1 + t * t), double(INFINITY));
    return t;
}

// ClampTrunc(v, last) for a double v and a last below 2^31: vectorised, and without the slow trip
// through the x87 unit that a long double comparison and conversion take.
inline std::int32_t ClampIndex(double v, double last) {
    return std::int32_t(Pick(v > -1, Pick(v >= last, last, v), 0.0));
}

// What the estimate of every sample position needs, fixed for a whole call.
struct GlassBounds {
    double cs, sn, k, hw, hh, acs, asn, ak, argSlack, posSlack, lastX, lastY;
};

// The row parts of s and t for each offset and the tangents of the row parts of the arguments.
struct GlassRowParts {
    double s[11], t[11], tanS[11], tanT[11];
};

// The clamped sample positions of a stretch of one row, estimated in a pass that the compiler
// vectorises; a sample whose bound cannot decide its pixel is marked and computed as written.
class GlassRun {
  public:
    static constexpr int kSize = 64;

    // Columns x0 .. x0 + n - 1 (n <= kSize); colTanS and colTanT hold the column tangents from x0 on.
    // The arithmetic has no fused or reordered step and no data-dependent branch, so every vector
    // width gives the same estimates, bounds and marks.
    ROVIDIRO_VECTOR_BODY void Positions(const GlassBounds& b, const GlassRowParts& r,
                                        const double* __restrict colTanS, const double* __restrict colTanT,
                                        int x0, int n) {
        const double cs = b.cs, sn = b.sn, k = b.k, hw = b.hw, hh = b.hh, acs = b.acs, asn = b.asn;
        const double ak = b.ak, argSlack = b.argSlack, posSlack = b.posSlack, lastX = b.lastX;
        const double lastY = b.lastY;
        for (int i = 0; i < 11; ++i) {
            const double rowS = r.s[i], rowT = r.t[i], rowTanS = r.tanS[i], rowTanT = r.tanT[i];
            for (int j = 0; j < n; ++j) {
                // Exact in double: a float times a half-integer below 2^24.
                const double i0 = (x0 + j) - hw;
                const double csi0 = cs * i0, sni0 = sn * i0;
                double eS, eT;
                const double tanS = TanOfSum(colTanS[j], rowTanS, argSlack, eS);
                const double tanT = TanOfSum(colTanT[j], rowTanT, argSlack, eT);
                const double s0 = csi0 + rowS, t0 = rowT - sni0;
                const double kS = k * tanS, kT = k * tanT;
                const double s1 = s0 + kS, t1 = t0 + kT;
                const double errS = kEps * (std::fabs(s0) + std::fabs(rowS)) + posSlack + 1.01 * ak * eS +
                                    2 * kEps * (std::fabs(kS) + std::fabs(s1));
                const double errT = kEps * (std::fabs(t0) + std::fabs(rowT)) + posSlack + 1.01 * ak * eT +
                                    2 * kEps * (std::fabs(kT) + std::fabs(t1));
                const double px = hw + (cs * s1 - sn * t1), py = hh + (sn * s1 + cs * t1);
                const double spread =
                    acs * errS + asn * errT + 2 * kEps * (acs * std::fabs(s1) + asn * std::fabs(t1));
                const double errX = 2 * (spread + 2 * kEps * std::fabs(px)) + 4 * kEps * std::fabs(px);
                const double errY = 2 * (spread + 2 * kEps * std::fabs(py)) + 4 * kEps * std::fabs(py);
                const std::int32_t c = ClampIndex(px - errX, lastX), w = ClampIndex(py - errY, lastY);
                col[i][j] = c;
                row[i][j] = w;
                // The last test also turns away a bound that is infinite or not a number.
                ok[i][j] = std::uint32_t((c == ClampIndex(px + errX, lastX)) &
                                         (w == ClampIndex(py + errY, lastY)) & (errX + errY < 0.25));
            }
        }
    }

    std::int32_t col[11][kSize], row[11][kSize];
    std::uint32_t ok[11][kSize]; // 0 or 1; as bool, they would keep the loop scalar
};

// ---- Kalediscope ----
//
// The long double atan2, cosine and sine dominate the cost, yet each result is rounded to single
// precision at once. So each is first estimated in double precision, with a bound on its distance
// both from the exact value and from the extended-precision one; when the whole interval that the
// bound allows rounds to one float, that float is the rounded extended-precision value as well
// (rounding to float is monotonic, so equal ends decide every value between them). Only the rare
// value next to a float rounding boundary is computed in extended precision.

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

// The vector estimate. Each step of the folded angle either is one operation on two floats (or on a
// float and an integer below 2^29, whose product is exact in double), which (b) of Color halftone
// lets double precision do, or is a value that its bound decides as (d) does. The C library's
// atan2, cos and sin give way to Taylor polynomials, whose truncation and rounding errors are
// bounded below; the few values that a bound cannot decide, and every pixel of a call outside the
// premises (KaleidoFastApplies), take the arithmetic as written.

// atan w for |w| <= 0.4143 (below tan(π/8) and a little more): sixteen terms of the alternating
// series w·Σ (−1)^k·w^(2k)/(2k + 1). The terms shrink, so the first one left out bounds the
// truncation: w^33/33, at most 1.8e-14·|atan w| (atan w >= 0.948·w on this range). The rounded
// coefficients and the Horner steps on w² <= 0.172 add a few units of 2^-53, relative.
inline double AtanSeries(double w) {
    constexpr double kInverseOdd[15] = {1.0 / 29, 1.0 / 27, 1.0 / 25, 1.0 / 23, 1.0 / 21,
                                        1.0 / 19, 1.0 / 17, 1.0 / 15, 1.0 / 13, 1.0 / 11,
                                        1.0 / 9,  1.0 / 7,  1.0 / 5,  1.0 / 3,  1.0};
    const double z = w * w;
    double p = 1.0 / 31;
    for (double c : kInverseOdd) p = c - p * z;
    return w * p;
}

// atan2(a, b) as the C library orders its arguments, for integers a and b of magnitude below 2^24.
// The octant is folded onto 0..π/4 with u = min/max and, above 0.4142, the tangent addition rule
// atan u = π/4 + atan((u − 1)/(u + 1)); the result is unfolded by π/2 − t, π − t and the sign of a.
// Each unfolding adds a constant of at least π/4 to a value of at most π/4 (or π/2 to π/2), so an
// absolute error carried over is at most 2.6 times the result's magnitude relative; a rounding of
// u, of the fold, of the series and of each unfolding adds at most 20 units of 2^-53 all told, and
// the series its 1.8e-14. kAtanRel covers both, and the extended-precision value's own error. Both
// zero gives +0, as the C library does for these +0 operands.
constexpr double kAtanRel = 1e-13;
inline double ArcTan2Estimate(double a, double b) {
    const double aa = std::fabs(a), ab = std::fabs(b);
    const double hi = Pick(aa > ab, aa, ab), lo = Pick(aa > ab, ab, aa);
    const double u = Pick(hi > 0, lo / hi, 0.0);
    const bool upper = u > 0.4142;
    const double w = Pick(upper, (u - 1) / (u + 1), u);
    double t = AtanSeries(w);
    t = Pick(upper, 0x1.921fb54442d18p-1 + t, t);  // + π/4
    t = Pick(aa > ab, 0x1.921fb54442d18p0 - t, t); // π/2 − t
    t = Pick(b < 0, 0x1.921fb54442d18p1 - t, t);   // π − t
    return Pick(a < 0, -t, t);
}

// sin x and cos x for 0 <= x <= 0.5 by their Taylor series up to x^13 and x^14: the first terms left
// out, x^15/15! and x^16/16!, are below 3e-17, and the rounded coefficients and Horner steps add at
// most 4 units of 2^-53 to values of at most 1: kSinCosAbs bounds the absolute error.
constexpr double kSinCosAbs = 5 * kEps;
inline double SinSeries(double x) {
    const double z = x * x;
    double p = 1.0 / 6227020800; // 1/13!
    p = 1.0 / 39916800 - p * z;
    p = 1.0 / 362880 - p * z;
    p = 1.0 / 5040 - p * z;
    p = 1.0 / 120 - p * z;
    p = 1.0 / 6 - p * z;
    p = 1 - p * z;
    return x * p;
}
inline double CosSeries(double x) {
    const double z = x * x;
    double p = 1.0 / 87178291200; // 1/14!
    p = 1.0 / 479001600 - p * z;
    p = 1.0 / 3628800 - p * z;
    p = 1.0 / 40320 - p * z;
    p = 1.0 / 720 - p * z;
    p = 1.0 / 24 - p * z;
    p = 0.5 - p * z;
    return 1 - p * z;
}

// Tri of a float z, as Tri gives it: the fraction z − truncated(z) is exact, and the two steps after
// it are single operations on floats (b). A float of magnitude 2^23 or more is an integer.
inline float TriFloat(float z) {
    const double t = Pick(std::fabs(z) < 0x1p23f, Truncated(z), double(z));
    float m = float(z - t);
    m = Pick(m < 0, float(double(m) + 1), m);
    return Pick(m < 0.5f, m, float(1 - double(m)));
}

// Fraction12 of a finite or infinite float, or not a number: p·4096 is exact in double; below 2^51
// in magnitude its truncation t gives the low 12 bits as t − 4096·floor(t/4096); beyond, a float is a
// multiple of 2^16 and the bits are 0, as they are for what is not a number.
inline std::int32_t Fraction12Fast(float p) {
    const double v = double(p) * 4096;
    const bool inRange = std::fabs(v) < 0x1p51;
    const double t = Truncated(Pick(inRange, v, 0.0));
    const double q = t * 0x1p-12, qt = Truncated(q);
    const double fl = Pick(qt > q, qt - 1, qt);
    return std::int32_t(Pick(inRange, t - 4096 * fl, 0.0));
}

// What the estimate of every pixel needs, fixed for a whole call.
struct KaleidoSetup {
    int cx, cy, mirrors;
    float rad, a1, a2, lastX, lastY;
    double cosA1, sinA1; // cos and sin of a1, from the extended-precision functions
};

// Whether a call meets the premises of the estimate: coordinates that floats hold exactly, an
// integer factor whose products with floats are exact in double, and a finite radius.
bool KaleidoFastApplies(int w, int h, int mirrors, float rad) {
    return w <= (1 << 24) && h <= (1 << 24) && mirrors > -(1 << 29) && mirrors < (1 << 29) &&
           std::isfinite(rad) && rad >= 0;
}

// The sample position of pixel (x, y) as written, in extended precision.
void KaleidoExact(const KaleidoSetup& k, int x, int y, float& px, float& py) {
    const float dx = float(x - k.cx), dy = float(y - k.cy);
    float r = float(std::sqrt(LD(dx) * dx + LD(dy) * dy));
    float z = float(ArcTan2(dy, dx));
    z = float(LD(z) - k.a1);
    z = float(LD(z) - k.a2);
    z = float(LD(z) / kPi);
    z = float(LD(z) * k.mirrors);
    z = float(LD(z) * 0.5L);
    const float theta = Tri(z);
    if (k.rad != 0) {
        const float rc = float(k.rad / std::cos(LD(theta)));
        r = float(Tri(r / LD(rc)) * LD(rc));
    }
    px = float(r * std::cos(LD(theta) + k.a1) + k.cx);
    py = float(r * std::sin(LD(theta) + k.a1) + k.cy);
}

// A stretch of one row of Kalediscope, estimated in vector passes around the square roots; a pixel
// whose bounds cannot decide every step is marked and computed as written.
class KaleidoRun {
  public:
    static constexpr int kSize = 64;

    // Row y, columns x0 .. x0 + n - 1 (n <= kSize): fills ix, iy, fx, fy and ok.
    void Estimate(const KaleidoSetup& k, int x0, int y, int n) {
        Dispatched<&KaleidoRun::Angles, TIsa::Avx512>(*this, k, x0, y, n);
        SquareRoots(dist, n);
        Dispatched<&KaleidoRun::Positions, TIsa::Avx512>(*this, k, n);
    }

    // Every step is an operation of IEEE double or float arithmetic with no fused or reordered step and
    // no data-dependent branch, so every vector width gives the same values and marks.
    ROVIDIRO_VECTOR_BODY void Angles(const KaleidoSetup& k, int x0, int y, int n) {
        const double dy = y - k.cy, mirrors = k.mirrors;
        const float a1 = k.a1, a2 = k.a2, rad = k.rad;
        const double cosA1 = k.cosA1, sinA1 = k.sinA1;
        for (int j = 0; j < n; ++j) {
            const double dx = (x0 + j) - k.cx;
            bool good = true;
            dist[j] = dx * dx + dy * dy; // exact: below 2^49
            const double th = ArcTan2Estimate(dx, dy);
            float z = NarrowWithin(th, kAtanRel * std::fabs(th), good);
            z = float(double(z) - a1); // (b)
            z = float(double(z) - a2); // (b)
            // The double quotient by π rounded to double lies within 2^-52 of the exact one, relative,
            // and the extended one within 2^-63.
            const double q = double(z) / 0x1.921fb54442d18p1;
            z = NarrowWithin(q, 0x1p-51 * std::fabs(q), good);
            z = float(double(z) * mirrors); // exact product
            z = float(double(z) * 0.5);     // exact product
            const float theta = TriFloat(z);
            good &= theta >= 0; // not a number where z was infinite or not a number
            const double c = CosSeries(theta), sn = SinSeries(theta);
            // rad / cos θ: the series' error is at most 5.8 units relative (cos θ >= 0.877), the
            // division adds one; the extended value lies within a few units of 2^-64.
            const double qc = double(rad) / c;
            radial[j] = NarrowWithin(qc, 16 * kEps * qc, good);
            // cos(θ + a1) and sin(θ + a1) by the addition rule, from values within kSinCosAbs and
            // 2^-53 (cos a1, sin a1) and three roundings: within 14 units of 2^-53, absolute.
            cosPhi[j] = c * cosA1 - sn * sinA1;
            sinPhi[j] = sn * cosA1 + c * sinA1;
            ok[j] = good;
        }
    }

    ROVIDIRO_VECTOR_BODY void Positions(const KaleidoSetup& k, int n) {
        const float rad = k.rad, lastX = k.lastX, lastY = k.lastY;
        const double cx = k.cx, cy = k.cy;
        for (int j = 0; j < n; ++j) {
            bool good = ok[j] != 0, midpoint = false;
            // float(sqrt) of the exact sum of squares, by (c).
            float r = Narrow(dist[j], midpoint);
            good &= !midpoint;
            const float rc = radial[j];
            // Tri(r / rc) in extended precision truncates the quotient alike unless the double quotient
            // is an integer that the exact one is not; an integer quotient below 2^29 times the float rc
            // is exact, and gives r back when the exact quotient is that integer. Then the fraction is
            // exact in both precisions and lies within 2^-52·q of the exact fraction.
            const double q = double(r) / rc;
            const double qt = Truncated(Pick(q < 0x1p29, q, 0.0));
            bool foldOk = (rc > 0) & (q < 0x1p29) & ((qt != q) | (qt * rc == r));
            float m = NarrowWithin(q - qt, 0x1p-52 * q, foldOk);
            m = Pick(m < 0.5f, m, float(1 - double(m))); // (b)
            const float folded = float(double(m) * rc);  // (b)
            good &= (rad == 0) | foldOk;
            r = Pick(rad != 0, folded, r);
            // Within 14 units of 2^-53 for the cosine or sine, one for the product and one for the sum;
            // the extended value within a few units of 2^-64 of each.
            const double vx = r * cosPhi[j] + cx, vy = r * sinPhi[j] + cy;
            const float px = NarrowWithin(vx, 32 * kEps * (r + std::fabs(vx)), good);
            const float py = NarrowWithin(vy, 32 * kEps * (r + std::fabs(vy)), good);
            ix[j] = ClampIndex(px, lastX);
            iy[j] = ClampIndex(py, lastY);
            fx[j] = Fraction12Fast(px);
            fy[j] = Fraction12Fast(py);
            ok[j] = good;
        }
    }

    double dist[kSize]; // squared distances from the centre, then distances
    double cosPhi[kSize], sinPhi[kSize];
    float radial[kSize];
    std::int32_t ix[kSize], iy[kSize], fx[kSize], fy[kSize];
    std::uint32_t ok[kSize]; // 0 or 1; as bool, they would keep the loops scalar
};

} // namespace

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

    HalftoneRun run;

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
        const bool fast = HalftoneFastApplies(src.Width(), src.Height(), s.cs, s.sn, half, dot);
        for (int y = view.sY; y <= view.eY; ++y) {
            std::uint8_t* out = &view.DRow[std::size_t(y - view.sY)][0].B + ch;
            if (!fast) {
                for (int x = view.sX; x <= view.eX; ++x) out[3 * (x - view.sX)] = HalftoneExact(s, x, y);
                continue;
            }
            for (int x = view.sX; x <= view.eX; x += HalftoneRun::kSize)
                run.Render(s, x, y, std::min(HalftoneRun::kSize, view.eX - x + 1), out + 3 * (x - view.sX));
        }
    }
}

void GfxGlassTiles(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int angle, int squareSize,
                   int curvature) {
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
    const std::size_t bw = std::size_t(view.eX - view.sX + 1);
    std::vector<double> colTanS(bw), colTanT(bw);
    for (int x = view.sX; x <= view.eX; ++x) {
        const LD i0 = x - g.hw;
        colTanS[std::size_t(x - view.sX)] = double(std::tan(g.scale * g.cs * i0));
        colTanT[std::size_t(x - view.sX)] = double(std::tan(g.scale * -g.sn * i0));
    }

    const GlassBounds bounds{cs,           sn, k, hw, hh, acs, asn, ak, argSlack, posSlack, double(lastX),
                             double(lastY)};
    const int stride = ExactStride();
    GlassRun run;
    for (int y = view.sY; y <= view.eY; ++y) {
        TRGB24* out = view.DRow[std::size_t(y - view.sY)];
        const LD j0 = y - g.hh;
        GlassRowParts parts;
        for (int i = 0; i < 11; ++i) {
            const LD cS = g.cs * g.offX[i] + g.sn * (j0 - g.offY[i]);
            const LD cT = -g.sn * g.offX[i] + g.cs * (j0 - g.offY[i]);
            parts.s[i] = double(cS);
            parts.t[i] = double(cT);
            parts.tanS[i] = double(std::tan(cS * g.scale));
            parts.tanT[i] = double(std::tan(cT * g.scale));
        }
        for (int x0 = view.sX; x0 <= view.eX; x0 += GlassRun::kSize) {
            const int n = std::min(GlassRun::kSize, view.eX - x0 + 1);
            const std::size_t first = std::size_t(x0 - view.sX);
            Dispatched<&GlassRun::Positions, TIsa::Avx512>(run, bounds, parts, &colTanS[first],
                                                           &colTanT[first], x0, n);
            if (stride != 0) MarkForExact(stride, x0, y, n, run.ok);
            for (int j = 0; j < n; ++j) {
                int sumB = 0, sumG = 0, sumR = 0;
                for (int i = 0; i < 11; ++i) {
                    int c = run.col[i][j], w = run.row[i][j];
                    if (run.ok[i][j] == 0) {
                        LD ex, ey;
                        GlassExact(g, (x0 + j) - g.hw, j0, i, ex, ey);
                        c = ClampTrunc(ex, lastX);
                        w = ClampTrunc(ey, lastY);
                    }
                    const TRGB24 p = view.SRow[std::size_t(w)][c];
                    sumB += p.B;
                    sumG += p.G;
                    sumR += p.R;
                }
                // Eleven bytes average to a byte: the clamp to 0..255 never bites.
                out[first + std::size_t(j)] = {std::uint8_t(sumB / 11), std::uint8_t(sumG / 11),
                                               std::uint8_t(sumR / 11)};
            }
        }
    }
}

void GfxKaleidoscope(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int mirrors, int primary,
                     int secondary, int radius) {
    const int w = src.Width(), h = src.Height();
    const int lastX = w - 1, lastY = h - 1;
    KaleidoSetup k;
    k.cx = w / 2;
    k.cy = h / 2;
    k.mirrors = mirrors;
    k.rad = float(std::sqrt(LD(w - 1) * (w - 1) + LD(h - 1) * (h - 1)) / 2 * (LD(radius) / 100));
    k.a1 = float(-LD(primary) * kDegToRad);
    k.a2 = float(-LD(secondary) * kDegToRad);
    k.lastX = float(lastX);
    k.lastY = float(lastY);
    k.cosA1 = double(std::cos(LD(k.a1)));
    k.sinA1 = double(std::sin(LD(k.a1)));
    const bool fast = KaleidoFastApplies(w, h, mirrors, k.rad);
    const int stride = ExactStride();

    KaleidoRun run;
    for (int y = view.sY; y <= view.eY; ++y) {
        TRGB24* out = view.DRow[std::size_t(y - view.sY)];
        for (int x0 = view.sX; x0 <= view.eX; x0 += KaleidoRun::kSize) {
            const int n = std::min(KaleidoRun::kSize, view.eX - x0 + 1);
            if (fast) run.Estimate(k, x0, y, n);
            if (fast && stride != 0) MarkForExact(stride, x0, y, n, run.ok);
            for (int j = 0; j < n; ++j) {
                int ix, iy, fx, fy;
                if (fast && run.ok[j] != 0) {
                    ix = run.ix[j];
                    iy = run.iy[j];
                    fx = run.fx[j];
                    fy = run.fy[j];
                } else {
                    float px, py;
                    KaleidoExact(k, x0 + j, y, px, py);
                    ix = ClampTrunc(px, lastX);
                    iy = ClampTrunc(py, lastY);
                    fx = Fraction12(px);
                    fy = Fraction12(py);
                }
                const bool right = ix + 1 <= lastX, below = iy + 1 <= lastY;
                const TRGB24 p00 = view.SRow[std::size_t(iy)][ix];
                const TRGB24 p10 = right ? view.SRow[std::size_t(iy)][ix + 1] : p00;
                const TRGB24 p01 = below ? view.SRow[std::size_t(iy + 1)][ix] : p00;
                const TRGB24 p11 = right && below ? view.SRow[std::size_t(iy + 1)][ix + 1] : p00;

                const int w00 = ((4096 - fx) * (4096 - fy)) / 4096, w10 = (fx * (4096 - fy)) / 4096;
                const int w01 = ((4096 - fx) * fy) / 4096, w11 = (fx * fy) / 4096;
                auto mix = [&](std::uint8_t TRGB24::*c) {
                    return std::uint8_t((p00.*c * w00 + p10.*c * w10 + p01.*c * w01 + p11.*c * w11) / 4096);
                };
                out[x0 + j - view.sX] = {mix(&TRGB24::B), mix(&TRGB24::G), mix(&TRGB24::R)};
            }
        }
    }
}

void SetGeometricExactStride(int stride) {
    exactStride.store(stride < 0 ? 0 : stride, std::memory_order_relaxed);
}

} // namespace rovidiro

// Glass tiles: the picture seen through a grid of curved glass squares, eleven samples a pixel.
// The positions' sums stay apart from their products (engine/CMakeLists.txt builds this file with
// -ffp-contract=off): fused, as the AVX2 and AVX-512 levels allow, the effect ran about 1% slower at
// AVX2, and the bounds need no fusing either way.
#include "engine/catalogue.h"
#include "engine/filters/exact_narrowing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rovidiro {

namespace {

using namespace geometric;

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

// The shift of a tangent argument, bounded once for the whole picture: the roundings of the two
// table tangents to double (a unit of 2^-53 each, with room for the lemma's factor), the extended
// precision's own errors in both split parts and in the argument as written (a few units of 2^-64
// per unit of the largest argument, and of 1), and the C library's error in the three tangents.
constexpr double kTableShift = 2.01 * kEps;
constexpr double kArgumentEtas = 12 * kEta;
constexpr double kTangentsShift = 3 * kTanRel;
// The extended precision's own error in a split part of a sample position, per unit of the
// largest coordinate.
constexpr double kPositionEtas = 6 * kEta;

// TanOfSum's shifts: the roundings of 1 − ta·tb, its inverse, ta + tb and their product, relative,
// each a unit of 2^-53 with room; and the rounding of ta·tb, as amplified by the cancellation in
// 1 − ta·tb. Past kMaxCancel the rounding of 1 − ta·tb is not trusted at all.
constexpr double kSumShift = 4.01 * kEps;
constexpr double kCancelShift = 1.01 * kEps;
constexpr double kMaxCancel = 1e12;
// With |t|·δ <= kMaxTanShift, tan δ·(1 + tan²θ)/(1 − tan θ·tan δ) <= kShiftToTan·δ·(1 + t²): the
// denominator is at least 3/4 and tan δ barely exceeds δ.
constexpr double kMaxTanShift = 0.25;
constexpr double kShiftToTan = 1.4;
static_assert(kShiftToTan >= 1.001 / (1 - 1.001 * kMaxTanShift));

// A product k·tan carries k times the tangent's error, with room for the product's rounding.
constexpr double kProductSlack = 1.01;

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
    const double shift = argSlack + kSumShift + kCancelShift * cancel;
    // tan(θ + δ) − tan θ = tan δ·(1 + tan²θ)/(1 − tan θ·tan δ), for |δ| <= shift.
    const bool valid = (cancel < kMaxCancel) & (std::fabs(t) * shift <= kMaxTanShift);
    err = Pick(valid, kShiftToTan * shift * (1 + t * t), double(INFINITY));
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
                // The roundings of the row part and of s0, the extended precision's slack, the
                // tangent's error and the roundings of k·tan and s1, with room; then the two products
                // and the sum of the turn back, again with room.
                const double errS = kEps * (std::fabs(s0) + std::fabs(rowS)) + posSlack +
                                    kProductSlack * ak * eS + 2 * kEps * (std::fabs(kS) + std::fabs(s1));
                const double errT = kEps * (std::fabs(t0) + std::fabs(rowT)) + posSlack +
                                    kProductSlack * ak * eT + 2 * kEps * (std::fabs(kT) + std::fabs(t1));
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

    // The pixels of the stretch, B, G, R interleaved into out, from the estimated positions: the sums
    // of the eleven samples' channels over 11, each sample's three bytes at a byte offset from the
    // first source row (`pitch` bytes apart), with no test of ok. Pixels with a sample that is not ok
    // are put right afterwards.
    void Means(const std::uint8_t* base, std::int32_t pitch, int n, std::uint8_t* __restrict out) const {
        for (int j = 0; j < n; ++j) {
            int sumB = 0, sumG = 0, sumR = 0;
            for (int i = 0; i < 11; ++i) {
                const std::uint8_t* p =
                    base + (std::intptr_t(row[i][j]) * pitch + 3 * std::intptr_t(col[i][j]));
                sumB += p[0];
                sumG += p[1];
                sumR += p[2];
            }
            // Eleven bytes average to a byte: the clamp to 0..255 never bites.
            out[3 * j] = std::uint8_t(sumB / 11);
            out[3 * j + 1] = std::uint8_t(sumG / 11);
            out[3 * j + 2] = std::uint8_t(sumR / 11);
        }
    }

    // Whether any sample of pixel j is not ok.
    bool AnyExact(int j) const {
        std::uint32_t all = 1;
        for (int i = 0; i < 11; ++i) all &= ok[i][j];
        return all == 0;
    }

    std::int32_t col[11][kSize], row[11][kSize];
    std::uint32_t ok[11][kSize]; // 0 or 1; as bool, they would keep the loop scalar
};

// The first source row and the distance between rows in bytes, when the rows are evenly spaced;
// otherwise false.
bool EvenRows(const PConstScanLines& rows, const std::uint8_t*& base, std::int32_t& pitch) {
    if (rows.empty()) return false;
    const auto first = reinterpret_cast<std::intptr_t>(rows[0]);
    const std::intptr_t step = rows.size() > 1 ? reinterpret_cast<std::intptr_t>(rows[1]) - first : 0;
    if (step < 0 || step >= (std::intptr_t(1) << 31)) return false;
    for (std::size_t y = 0; y < rows.size(); ++y)
        if (reinterpret_cast<std::intptr_t>(rows[y]) != first + std::intptr_t(y) * step) return false;
    base = reinterpret_cast<const std::uint8_t*>(rows[0]);
    pitch = std::int32_t(step);
    return true;
}

} // namespace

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
    const double argSlack = kTableShift + kArgumentEtas * (argMax + 1) + kTangentsShift;
    const double posSlack = kPositionEtas * magnitude;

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
    const std::uint8_t* base = nullptr;
    std::int32_t pitch = 0;
    const bool even = EvenRows(view.SRow, base, pitch);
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
            OnActiveLevel<&GlassRun::Positions>(run, bounds, parts, &colTanS[first], &colTanT[first], x0, n);
            if (stride != 0) MarkForExact(stride, x0, y, n, run.ok);
            if (even) run.Means(base, pitch, n, &out[first].B);
            for (int j = 0; j < n; ++j) {
                if (even && !run.AnyExact(j)) continue;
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

} // namespace rovidiro

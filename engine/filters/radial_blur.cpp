// Zoom blur and point blur: radial averages around an origin in the picture. Zoom blur marches from
// each pixel toward the origin in 24.8 fixed point; point blur takes linearly weighted samples away
// from the origin in single precision.
#include "engine/color_tables.h"
#include "engine/gfx_filter_context.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace rovidiro {

namespace {

// Trunc of an origin coordinate; a wild value is held to a range that keeps the fixed-point steps
// in 64 bits (NaN counts as the low end).
long long TruncOrigin(long double v) {
    constexpr long double kLimit = 1 << 20;
    if (!(v > -kLimit)) return -(1LL << 20);
    if (v > kLimit) return 1LL << 20;
    return (long long)std::trunc(v);
}

// floor(v) for |v| well inside the long long range.
inline long long FloorInt(double v) {
    const long long i = (long long)v;
    return v < double(i) ? i - 1 : i;
}

// One row of the zoom blur: n samples from each pixel toward the origin column cx, on the sample
// rows given.
template <bool kClampColumns>
void ZoomRow(TRGB24* drow, const std::vector<const TRGB24*>& rows, int sX, int eX, int W, long long S,
             long long cx, long long scale, int meanShift) {
    const std::size_t n = rows.size();
    for (int x = sX; x <= eX; ++x) {
        const long long dx = (S * (cx - 256LL * x)) / scale;
        long long px = 256LL * x;
        std::uint32_t sb = 0, sg = 0, sr = 0;
        for (std::size_t k = 0; k < n; ++k, px += dx) {
            long long col = px >> 8;
            if constexpr (kClampColumns) col = std::clamp<long long>(col, 0, W);
            const auto* p = reinterpret_cast<const std::uint8_t*>(rows[k] + col);
            sb += p[0];
            sg += p[1];
            sr += p[2];
        }
        drow[x - sX] = {std::uint8_t(sb >> meanShift), std::uint8_t(sg >> meanShift),
                        std::uint8_t(sr >> meanShift)};
    }
}

} // namespace

void TGfxFilterContext::GfxZoomBlur(const Bitmap24& src, int strength, float originX, float originY,
                                    std::uint8_t quality) {
    const int W = src.Width() - 1, H = src.Height() - 1;
    const long long S = std::clamp(strength, 0, 100);
    const long long cx = TruncOrigin(W * 0.5L * (1 + static_cast<long double>(originX))) * 256;
    const long long cy = TruncOrigin(H * 0.5L * (1 + static_cast<long double>(originY))) * 256;
    int n = 4, s = 10;
    switch (quality) {
    case 0:
        n = 8, s = 11;
        break;
    case 1:
        n = 32, s = 13;
        break;
    case 2:
        n = 64, s = 14;
        break;
    default:
        break;
    }
    const long long scale = 1LL << s;
    // 2^s = 256 * n: the sums of channel * 256 shifted right by s are the plain sums shifted right by
    // s - 8.
    const int meanShift = s - 8;

    // Samples lie between the pixel and the origin (they cover at most 100/256 of the way), so with
    // the origin's column inside the picture no column needs clamping.
    const bool clampColumns = cx < 0 || cx > 256LL * W;
    // The sample rows depend only on the pixel's row, not on its column.
    auto rows = std::vector<const TRGB24*>(std::size_t(n));
    for (int y = sY; y <= eY; ++y) {
        const long long dy = (S * (cy - 256LL * y)) / scale;
        long long py = 256LL * y;
        for (int k = 0; k < n; ++k, py += dy)
            rows[std::size_t(k)] = SRow[std::size_t(std::clamp<long long>(py >> 8, 0, H))];
        TRGB24* drow = DRow[std::size_t(y - sY)];
        if (clampColumns)
            ZoomRow<true>(drow, rows, sX, eX, W, S, cx, scale, meanShift);
        else
            ZoomRow<false>(drow, rows, sX, eX, W, S, cx, scale, meanShift);
    }
}

namespace {

// float(v) for an estimate v within err of the value wanted: false when a rounding boundary of
// single precision lies that close, so that the caller works the value out in extended precision.
inline bool RoundsToSingle(double v, double err, float& out) {
    const float f = float(v);
    const std::uint32_t u = std::bit_cast<std::uint32_t>(std::fabs(f));
    const double m = std::fabs(v), a = std::fabs(double(f));
    const double up = (a + double(std::bit_cast<float>(u + 1))) / 2;
    const double down = (a + double(std::bit_cast<float>(u - 1))) / 2;
    if (!(m + err < up && m - err > down)) return false;
    out = f;
    return true;
}

// The unit vector (c, s) of the angle 3 pi / 2 - ArcTan2(X, Y), each held in single precision.
// Double precision decides it unless a value lies within a hair of a rounding boundary of single
// precision (margins far above the double functions' errors); then extended precision does.
void PointDirection(long long X, long long Y, double& c, double& s) {
    constexpr double kAngleErr = 1e-11, kRelErr = 1e-10;
    float theta, cf, sf;
    if (!RoundsToSingle(3 * std::numbers::pi / 2 - std::atan2(double(Y), double(X)), kAngleErr, theta))
        theta = float(3 * std::numbers::pi_v<long double> / 2 -
                      ArcTan2(static_cast<long double>(X), static_cast<long double>(Y)));
    const double cd = std::cos(double(theta)), sd = std::sin(double(theta));
    if (!RoundsToSingle(cd, std::fabs(cd) * kRelErr, cf))
        cf = float(std::cos(static_cast<long double>(theta)));
    if (!RoundsToSingle(sd, std::fabs(sd) * kRelErr, sf))
        sf = float(std::sin(static_cast<long double>(theta)));
    c = cf;
    s = sf;
}

// Pixels go in groups so that their independent sums overlap in the processor.
constexpr int kPointLanes = 4;

struct TPointGroup {
    long long x[kPointLanes];
    double c[kPointLanes], s[kPointLanes];
    float sum[3][kPointLanes]; // B, G, R
};

// The weighted sums of one group of pixels of row y; kClamp is false when every sample of the group
// lies inside the picture.
template <bool kClamp>
void SumGroup(TPointGroup& g, const PConstScanLines& rows, long long y, int W, int H,
              const std::vector<double>& ts, const std::vector<double>& ws, const double (&level)[256]) {
    float sb[kPointLanes] = {}, sg[kPointLanes] = {}, sr[kPointLanes] = {};
    const std::size_t count = ts.size();
    for (std::size_t k = 0; k < count; ++k) {
        const double t = ts[k], w = ws[k];
        for (int l = 0; l < kPointLanes; ++l) {
            long long col = g.x[l] + FloorInt(g.c[l] * t), row = y + FloorInt(g.s[l] * t);
            if constexpr (kClamp) {
                col = std::clamp<long long>(col, 0, W);
                row = std::clamp<long long>(row, 0, H);
            }
            const auto* p = reinterpret_cast<const std::uint8_t*>(rows[std::size_t(row)] + col);
            sb[l] = float(sb[l] + level[p[0]] * w);
            sg[l] = float(sg[l] + level[p[1]] * w);
            sr[l] = float(sr[l] + level[p[2]] * w);
        }
    }
    for (int l = 0; l < kPointLanes; ++l) {
        g.sum[0][l] = sb[l];
        g.sum[1][l] = sg[l];
        g.sum[2][l] = sr[l];
    }
}

} // namespace

void TGfxFilterContext::GfxPointBlur(const Bitmap24& src, int quality, int length, float originX,
                                     float originY) {
    const int W = src.Width() - 1, H = src.Height() - 1;
    const int Q = std::clamp(quality, 1, 5), L = std::clamp(length, 1, 300);
    const long long cx = TruncOrigin(W / 2.0L * (1 + static_cast<long double>(originX)));
    const long long cy = TruncOrigin(H / 2.0L * (1 + static_cast<long double>(originY)));
    const float delta = float(1.0L / Q);

    // The distances t and weights w of the samples are the same for every pixel.
    std::vector<double> ts, ws;
    for (float t = 1; t < L; t = float(static_cast<long double>(t) + delta)) {
        ts.push_back(t);
        ws.push_back(float(L - static_cast<long double>(t)));
    }
    const std::size_t count = ts.size();
    if (count == 0) {
        // Length 1 takes no sample: there is nothing to blur with, the picture stays as it is.
        CopyBlock();
        return;
    }

    // The weight sum is the same for every pixel as well.
    float sw = 0;
    for (const double w : ws) sw = float(sw + w);

    // Exactness of the double arithmetic below, against extended precision:
    // - c * t is a product of two singles, exact in a double; trunc(c * t + x) clamped to 0..W equals
    //   x + floor(c * t) clamped, since both clamp a negative value to 0.
    // - t >= 1 makes every t, w, channel * w and running sum a multiple of 2^-23; with Length <= 300
    //   and Quality <= 5 the sums stay below 2^27, so each addition is exact in a double and the one
    //   rounding to single is the one that extended precision makes.
    // - A sum over the weight sum (below 2^19) that is not a whole number lies at least 2^-42 from
    //   one, more than the rounding of either precision moves it, so both truncate alike.
    double level[256];
    for (int i = 0; i < 256; ++i) level[i] = i;
    for (int y = sY; y <= eY; ++y) {
        TRGB24* drow = DRow[std::size_t(y - sY)];
        for (int x0 = sX; x0 <= eX; x0 += kPointLanes) {
            const int lanes = std::min(kPointLanes, eX - x0 + 1);
            TPointGroup g;
            bool inside = true;
            for (int l = 0; l < kPointLanes; ++l) {
                // Spare lanes repeat the group's last pixel and are not written.
                g.x[l] = x0 + std::min(l, lanes - 1);
                if (l < lanes)
                    PointDirection(cy - y, cx - g.x[l], g.c[l], g.s[l]);
                else
                    g.c[l] = g.c[lanes - 1], g.s[l] = g.s[lanes - 1];
                // floor(c * t) moves one way as t grows: the first and last samples bound the rest.
                for (const double t : {ts.front(), ts.back()}) {
                    const long long col = g.x[l] + FloorInt(g.c[l] * t), row = y + FloorInt(g.s[l] * t);
                    inside = inside && col >= 0 && col <= W && row >= 0 && row <= H;
                }
            }
            if (inside)
                SumGroup<false>(g, SRow, y, W, H, ts, ws, level);
            else
                SumGroup<true>(g, SRow, y, W, H, ts, ws, level);
            auto channel = [&](float sum) {
                const int v = int(sum / double(sw));
                return std::uint8_t(std::clamp(v, 0, 255));
            };
            for (int l = 0; l < lanes; ++l)
                drow[x0 - sX + l] = {channel(g.sum[0][l]), channel(g.sum[1][l]), channel(g.sum[2][l])};
        }
    }
}

} // namespace rovidiro

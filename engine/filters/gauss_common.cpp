#include "engine/filters/gauss_common.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rovidiro {

namespace {

// Far beyond any picture dimension; keeps a wild radius from overflowing the region arithmetic.
constexpr int kMaxReach = 1 << 20;

// Lanes filtered side by side: a strip of neighbouring bytes of a row for the vertical sweeps, a
// group of rows for the horizontal ones. Independent lanes keep the recursions from waiting on one
// another.
constexpr int kStripLanes = 256;
constexpr int kGroupLanes = 48;

// Trunc to a byte. The gain of the filter is 1, so in-range results never reach 256; the guard only
// keeps absurd coefficients (NaN, infinity) from undefined conversions.
inline std::uint8_t TruncToByte(double v) {
    v = v > 0 ? v : 0.0; // NaN becomes 0 as well
    v = v < 255 ? v : 255.0;
    return std::uint8_t(int(v));
}

// The recursive line operation on `lanes` independent lines of `steps` values each, stored step-major
// (value i of lane j at f[i * lanes + j]). Every update is computed in extended precision and stored in
// single precision; the extended sum followed by the rounding to float is what fixes the result, so
// it must not be replaced by plain float arithmetic.
void RecursiveLines(float* f, int steps, int lanes, const TRecursiveGauss& g) {
    const long double nu = g.nu, b = g.b;
    const std::size_t n = std::size_t(lanes);
    float* const last = f + std::size_t(steps - 1) * n;
    for (int pass = 0; pass < g.passes; ++pass) {
        for (std::size_t j = 0; j < n; ++j) f[j] = float(f[j] * b);
        for (float* cur = f + n; cur <= last; cur += n) {
            const float* prev = cur - n;
            for (std::size_t j = 0; j < n; ++j) cur[j] = float(cur[j] + nu * prev[j]);
        }
        for (std::size_t j = 0; j < n; ++j) last[j] = float(last[j] * b);
        for (float* cur = last; cur != f;) {
            const float* next = cur;
            cur -= n;
            for (std::size_t j = 0; j < n; ++j) cur[j] = float(cur[j] + nu * next[j]);
        }
    }
}

TRecursiveGauss FinishCoefficients(float sigma, float q, int passes) {
    TRecursiveGauss g;
    g.passes = passes;
    g.sigma = sigma;
    g.q = q;
    g.lambda = float(static_cast<long double>(q) * q / (2 * passes));
    const long double l = g.lambda;
    g.nu = float((1 + 2 * l - std::sqrt(1 + 4 * l)) / (2 * l));
    g.b = float(1 / (1 - static_cast<long double>(g.nu)));
    g.p = float(std::pow(g.nu / l, static_cast<long double>(passes)) * 255);
    return g;
}

// The standard deviation whose Gaussian falls to 1/255 of its peak at distance radius.
float SigmaFor(long double radius) {
    const float sigma = float(std::sqrt(-(radius * radius) / (2 * std::log(1 / 255.0L))));
    return sigma > 0 ? sigma : 0.01f;
}

// Along rows firstRow..lastRow of a plane of w pixels of C channels (C = 0: `channels` at run time), a
// group of rows side by side, each row's channels as lanes of their own.
template <int C>
void BlurRows(std::uint8_t* plane, int w, int firstRow, int lastRow, const float (&unit)[256],
              const TRecursiveGauss& g, int channels = C) {
    const std::size_t ch = std::size_t(C > 0 ? C : channels);
    const std::size_t rowLanes = std::size_t(w) * ch;
    const double p = g.p;
    const int group = std::max(1, kGroupLanes / int(ch));
    std::vector<float> t(std::size_t(w) * std::size_t(group) * ch);
    for (int r0 = firstRow; r0 <= lastRow; r0 += group) {
        const int rows = std::min(group, lastRow - r0 + 1);
        const std::size_t lanes = std::size_t(rows) * ch;
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* src = plane + std::size_t(r0 + r) * rowLanes;
            float* dst = t.data() + std::size_t(r) * ch;
            for (int x = 0; x < w; ++x, src += ch, dst += lanes)
                for (std::size_t c = 0; c < ch; ++c) dst[c] = unit[src[c]];
        }
        RecursiveLines(t.data(), w, int(lanes), g);
        for (int r = 0; r < rows; ++r) {
            std::uint8_t* dst = plane + std::size_t(r0 + r) * rowLanes;
            const float* src = t.data() + std::size_t(r) * ch;
            for (int x = 0; x < w; ++x, dst += ch, src += lanes)
                for (std::size_t c = 0; c < ch; ++c) dst[c] = TruncToByte(src[c] * p);
        }
    }
}

} // namespace

TWorkRegion GrowBlock(const TGfxFilterContext& c, int margin, int pictureWidth, int pictureHeight) {
    margin = std::clamp(margin, 0, kMaxReach);
    return {std::max(c.sX - margin, 0), std::max(c.sY - margin, 0), std::min(c.eX + margin, pictureWidth - 1),
            std::min(c.eY + margin, pictureHeight - 1)};
}

int CeilRadius(long double radius) {
    if (!(radius > 0)) return 0;
    if (radius >= kMaxReach) return kMaxReach;
    return int(std::ceil(radius));
}

void GfxGaussKernel(float radius, std::vector<float>& weights) {
    const float sigma = float(radius / 3.329042969L);
    const float c = float(1 / std::sqrt(2 * std::numbers::pi_v<long double> * sigma));
    const float e = float(-0.5L / (static_cast<long double>(sigma) * sigma));
    // A radius so small (or so large) that the scale or the exponent leaves the float range has no
    // usable Gaussian either.
    if (!(radius > 0) || !(c > 0) || !std::isfinite(c) || !std::isfinite(e)) {
        weights.assign(1, 1.0f);
        return;
    }
    const int m = CeilRadius(radius);
    weights.resize(std::size_t(m) + 1);
    for (int i = 0; i <= m; ++i)
        weights[std::size_t(i)] = float(std::exp(static_cast<long double>(i) * i * e) * c);
}

TRecursiveGauss RecursiveGaussFor(float radius, int passes) {
    const int k = std::max(passes, 1);
    const float sigma = SigmaFor(radius);
    const long double kl = k;
    const long double correction = (0.3165L * kl + 0.5695L) / ((kl + 0.7818L) * (kl + 0.7818L));
    return FinishCoefficients(sigma, float(sigma * (1 + correction)), k);
}

TRecursiveGauss RecursiveLumaGaussFor(int radius) {
    const float sigma = SigmaFor(radius);
    // 1 + (0.3165 * 2 + 0.5695) / (2 + 0.7818)^2: the sigma correction for two passes.
    return FinishCoefficients(sigma, float(sigma * 1.155393654163047556L), 2);
}

void RecursiveBlurPlane(std::uint8_t* plane, int w, int h, int channels, int firstRow, int lastRow,
                        const TRecursiveGauss& g) {
    if (w <= 0 || h <= 0 || channels <= 0) return;
    float unit[256];
    for (int v = 0; v < 256; ++v) unit[v] = float(v / 255.0L);
    // f * p of two floats is exact in double, so Trunc sees the exact product.
    const double p = g.p;
    const std::size_t rowLanes = std::size_t(w) * std::size_t(channels);

    const std::size_t strip = std::min<std::size_t>(kStripLanes, rowLanes);
    std::vector<float> f(std::size_t(h) * strip);
    for (std::size_t l0 = 0; l0 < rowLanes; l0 += strip) {
        const std::size_t n = std::min(strip, rowLanes - l0);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* src = plane + std::size_t(y) * rowLanes + l0;
            float* dst = f.data() + std::size_t(y) * n;
            for (std::size_t j = 0; j < n; ++j) dst[j] = unit[src[j]];
        }
        RecursiveLines(f.data(), h, int(n), g);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* dst = plane + std::size_t(y) * rowLanes + l0;
            const float* src = f.data() + std::size_t(y) * n;
            for (std::size_t j = 0; j < n; ++j) dst[j] = TruncToByte(src[j] * p);
        }
    }

    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, h - 1);
    if (channels == 3)
        BlurRows<3>(plane, w, firstRow, lastRow, unit, g);
    else if (channels == 1)
        BlurRows<1>(plane, w, firstRow, lastRow, unit, g);
    else
        BlurRows<0>(plane, w, firstRow, lastRow, unit, g, channels);
}

} // namespace rovidiro

// Canny edge detector: luma, recursive Gaussian smoothing, Sobel gradients, non-maximum suppression
// and hysteresis, all over the block enlarged by a margin (clipped to the picture). Floating-point
// work is extended precision (long double) unless a value is held in single precision.
#include "engine/gfx_filter_context.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rovidiro {

namespace {

// Luma without the rounding half that the colour tables add.
inline std::uint8_t CannyLuma(const TRGB24& p) {
    return std::uint8_t((7471u * p.B + 38470u * p.G + 19595u * p.R) >> 16);
}

struct TCannySmoothing {
    float nu; // feedback coefficient
    float b;  // boundary factor
    float g;  // output factor, back to 0..255
};

TCannySmoothing CannySmoothingFor(float radius) {
    const long double r = radius;
    float sigma = float(std::sqrt(-r * r / (2 * std::log(1.0L / 255))));
    if (!(sigma > 0)) sigma = 0.01f;
    const float q = float(1.155393654163047556L * sigma);
    const long double lq = q;
    const float lambda = float(lq * lq / 4);
    const long double ll = lambda;
    const float nu = float((1 + 2 * ll - std::sqrt(1 + 4 * ll)) / (2 * ll));
    const long double ln = nu;
    const long double ratio = ln / ll;
    return {nu, float(1 / (1 - ln)), float(ratio * ratio * 255)};
}

// Runs the two forward and two backward sweeps over `lines` independent lines of n + 1 elements;
// element i of line j is data[j * lineStep + i * elemStep]. All lines advance together, so the
// inner loop carries no dependency from one step to the next and the x87 pipeline stays full.
// Kept out of line: inlined into the filter, the compiler spills the coefficient as an 80-bit
// value and reloads it at every step, which makes the sweeps several times slower.
[[gnu::noinline]] void SweepLines(float* data, int lines, std::ptrdiff_t lineStep, int n,
                                  std::ptrdiff_t elemStep, const TCannySmoothing& k) {
    const long double nu = k.nu, b = k.b;
    using X = long double;
    float* const last = data + std::ptrdiff_t(n) * elemStep;
    for (int pass = 0; pass < 2; ++pass) {
        for (int j = 0; j < lines; ++j) data[j * lineStep] = float(X(data[j * lineStep]) * b);
        for (int i = 1; i <= n; ++i) {
            float* cur = data + std::ptrdiff_t(i) * elemStep;
            const float* prev = cur - elemStep;
            for (int j = 0; j < lines; ++j)
                cur[j * lineStep] = float(X(prev[j * lineStep]) * nu + cur[j * lineStep]);
        }
        for (int j = 0; j < lines; ++j) last[j * lineStep] = float(X(last[j * lineStep]) * b);
        for (int i = n; i >= 1; --i) {
            float* prev = data + std::ptrdiff_t(i - 1) * elemStep;
            const float* cur = prev + elemStep;
            for (int j = 0; j < lines; ++j)
                prev[j * lineStep] = float(X(cur[j * lineStep]) * nu + prev[j * lineStep]);
        }
    }
}

// trunc(v * g) as a byte; the product of two floats is exact in a double. The unit gain keeps it
// below 256; the clamp only guards against NaN and overflow from a radius far out of range.
inline std::uint8_t StoreLevel(float v, float g) {
    const double p = double(v) * double(g);
    return p >= 255 ? 255 : (p > 0 ? std::uint8_t(p) : 0);
}

// Smooths the value map in place: every column first, then every row.
void SmoothValues(std::vector<std::uint8_t>& value, int w1, int h1, float radius) {
    const TCannySmoothing k = CannySmoothingFor(radius);
    float level[256];
    for (int i = 0; i < 256; ++i) level[i] = float(static_cast<long double>(i) / 255);
    std::vector<float> buf(value.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < value.size(); ++i) buf[i] = level[value[i]];
        if (pass == 0) {
            SweepLines(buf.data(), w1, 1, h1 - 1, w1, k);
        } else {
            // Rows go in small bands: a sweep down a column of the whole map would touch a new
            // cache line and page at every step.
            constexpr int kBand = 16;
            for (int y = 0; y < h1; y += kBand)
                SweepLines(buf.data() + std::size_t(y) * w1, std::min(kBand, h1 - y), w1, w1 - 1, 1, k);
        }
        for (std::size_t i = 0; i < value.size(); ++i) value[i] = StoreLevel(buf[i], k.g);
    }
}

// Direction class of the gradient (c, a), a on the sine side: 0 within 22.5 degrees of the
// horizontal, 2 within 22.5 degrees of the vertical, 1 for the rising and 3 for the falling
// diagonal. tan 22.5 = sqrt 2 - 1 is irrational, so integer gradients never fall on a sector
// bound and these exact comparisons agree with the classification of the angle in degrees; the
// two squares are equal only for a = c = 0, which atan2 puts at 0 degrees. Written without
// branches: on a noisy picture the class is unpredictable.
inline std::uint8_t DirectionClass(int a, int c) {
    const int aa = a < 0 ? -a : a, ac = c < 0 ? -c : c;
    const int s = (aa + ac) * (aa + ac);
    const int diagonal = (a ^ c) < 0 ? 3 : 1;
    const int steep = s < 2 * aa * aa ? 2 : diagonal;
    return std::uint8_t(steep & -int(s > 2 * ac * ac));
}

} // namespace

void TGfxFilterContext::GfxCanny(const Bitmap24& src, float radius, int loThreshold, int hiThreshold) {
    if (eX < sX || eY < sY) return;
    const int W = src.Width(), H = src.Height();

    const long double span = std::ceil(2 * static_cast<long double>(radius));
    const int reach = std::max(W, H);
    const int m = span > 5 ? (span < reach ? int(span) : reach) : 5;
    const int x0 = std::max(sX - m, 0), x1 = std::min(eX + m, W - 1);
    const int y0 = std::max(sY - m, 0), y1 = std::min(eY + m, H - 1);
    const int ow = x1 - x0, oh = y1 - y0;
    const int w1 = ow + 1, h1 = oh + 1;
    const std::size_t count = std::size_t(w1) * std::size_t(h1);

    std::vector<std::uint8_t> value(count);
    for (int y = 0; y < h1; ++y) {
        const TRGB24* s = SRow[std::size_t(y0 + y)] + x0;
        std::uint8_t* v = value.data() + std::size_t(y) * w1;
        for (int x = 0; x < w1; ++x) v[x] = CannyLuma(s[x]);
    }
    SmoothValues(value, w1, h1, radius);

    // Gradients; the magnitude stays 0 on the border of the area.
    std::vector<std::int32_t> mag(count, 0);
    std::vector<std::uint8_t> dir(count, 0);
    for (int y = 1; y < oh; ++y) {
        const std::uint8_t* up = value.data() + std::size_t(y - 1) * w1;
        const std::uint8_t* mid = up + w1;
        const std::uint8_t* dn = mid + w1;
        std::int32_t* mrow = mag.data() + std::size_t(y) * w1;
        std::uint8_t* drow = dir.data() + std::size_t(y) * w1;
        for (int x = 1; x < ow; ++x) {
            const int a = up[x - 1] + 2 * up[x] + up[x + 1] - dn[x - 1] - 2 * dn[x] - dn[x + 1];
            const int c = -up[x - 1] + up[x + 1] - 2 * mid[x - 1] + 2 * mid[x + 1] - dn[x - 1] + dn[x + 1];
            // a^2 + c^2 is an integer, so its root is never within 1e-5 of a half: adding one half
            // to the correctly rounded double root and truncating rounds exactly as the exact root.
            mrow[x] = std::int32_t(std::sqrt(double(a * a + c * c)) + 0.5);
            drow[x] = DirectionClass(a, c);
        }
    }

    // Non-maximum suppression, strict on both sides, then the zero border.
    const std::ptrdiff_t along[4] = {1, std::ptrdiff_t(w1) - 1, w1, std::ptrdiff_t(w1) + 1};
    for (int y = 1; y < oh; ++y) {
        const std::size_t row = std::size_t(y) * w1;
        for (int x = 1; x < ow; ++x) {
            const std::size_t i = row + std::size_t(x);
            const std::ptrdiff_t o = along[dir[i]];
            const std::int32_t mm = mag[i];
            const bool peak = (mm > mag[i + o]) & (mm > mag[i - o]);
            value[i] = std::uint8_t(std::min(mm, 255) & -int(peak));
        }
    }
    std::fill_n(value.begin(), w1, 0);
    std::fill_n(value.begin() + std::ptrdiff_t(count - std::size_t(w1)), w1, 0);
    for (int y = 0; y < h1; ++y) {
        value[std::size_t(y) * w1] = 0;
        value[std::size_t(y) * w1 + std::size_t(ow)] = 0;
    }

    // Hysteresis with an explicit stack: a pixel is marked when it is pushed, so each is pushed at
    // most once and the stack never outgrows the area. The bounds test keeps a LoThreshold below 0
    // (out of the control's range, which would let a trace cross the zero border) inside the map.
    std::vector<std::uint8_t> visited(count, 0);
    struct TPoint {
        int x, y;
    };
    std::vector<TPoint> stack;
    static constexpr int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                              {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    for (int y = 0; y < h1; ++y)
        for (int x = 0; x < w1; ++x) {
            const std::size_t i = std::size_t(y) * w1 + std::size_t(x);
            if (visited[i] || value[i] < hiThreshold || loThreshold >= value[i]) continue;
            visited[i] = 255;
            value[i] = 255;
            stack.push_back({x, y});
            while (!stack.empty()) {
                const TPoint p = stack.back();
                stack.pop_back();
                for (const auto& d : kNeighbours) {
                    const int nx = p.x + d[0], ny = p.y + d[1];
                    if (unsigned(nx) > unsigned(ow) || unsigned(ny) > unsigned(oh)) continue;
                    const std::size_t n = std::size_t(ny) * w1 + std::size_t(nx);
                    if (visited[n] || loThreshold >= value[n]) continue;
                    visited[n] = 255;
                    value[n] = 255;
                    stack.push_back({nx, ny});
                }
            }
        }

    for (int y = sY; y <= eY; ++y) {
        const std::uint8_t* v = value.data() + std::size_t(y - y0) * w1 + std::size_t(sX - x0);
        TRGB24* d = DRow[std::size_t(y - sY)];
        for (int x = 0; x <= eX - sX; ++x) {
            const std::uint8_t c = v[x] == 255 ? 0 : 255;
            d[x] = {c, c, c};
        }
    }
}

} // namespace rovidiro

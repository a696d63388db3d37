// Canny edge detector: luma, recursive Gaussian smoothing, Sobel gradients, non-maximum suppression
// and hysteresis, all over the block enlarged by a margin (clipped to the picture). Floating-point
// work is extended precision (long double) unless a value is held in single precision.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filters/canny.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/catalogue.h"
#include "engine/filters/gauss_common.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The rounded root of s = a^2 + c^2 <= 2 * 1020^2. For an integer s the root lies at least
// 1/4 / (2 * 1443) > 8.6e-5 from every half-integer k + 1/2 (s differs from (k + 1/2)^2 by at least
// 1/4), while the float root of the float s (exact below 2^24) is within half an ulp, 2^-14 < 6.2e-5,
// of it; so rounding the float root to the nearest integer rounds the exact root.
HWY_INLINE std::int32_t Magnitude(std::int32_t s) {
    return std::int32_t(std::nearbyint(std::sqrt(float(s))));
}

// m[i] = Magnitude(m[i]) for i < n. (The root keeps the compiler from vectorising the gradient loop.)
void MagnitudesKernel(std::int32_t* m, int n) {
#if HWY_TARGET == HWY_SCALAR
    for (int i = 0; i < n; ++i) m[i] = Magnitude(m[i]);
#else
    const hn::ScalableTag<std::int32_t> di;
    const hn::Rebind<float, decltype(di)> df;
    // The conversion back rounds to nearest, as nearbyint does in the default mode.
    const auto root = [&](hn::Vec<decltype(di)> s) { return hn::NearestInt(hn::Sqrt(hn::ConvertTo(df, s))); };
    const int lanes = int(hn::Lanes(di));
    int i = 0;
    for (; i + lanes <= n; i += lanes) hn::StoreU(root(hn::LoadU(di, m + i)), di, m + i);
    // Masked, so the tail neither reads nor writes past the row.
    if (i < n) {
        const auto tail = hn::FirstN(di, std::size_t(n - i));
        hn::BlendedStore(root(hn::MaskedLoad(tail, di, m + i)), tail, di, m + i);
    }
#endif
}

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro {

HWY_EXPORT(MagnitudesKernel);

namespace {

// Luma without the rounding half that the colour tables add, for a row of n pixels (B, G, R bytes).
ROVIDIRO_VECTOR_BODY void LumaRow(const std::uint8_t* __restrict bgr, std::uint8_t* __restrict luma, int n) {
    for (int x = 0; x < n; ++x)
        luma[x] =
            std::uint8_t((7471u * bgr[3 * x] + 38470u * bgr[3 * x + 1] + 19595u * bgr[3 * x + 2]) >> 16);
}

// The smoothing constants, each held in single precision, as the recursive blur's coefficients.
TRecursiveGauss CannySmoothingFor(float radius) {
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
    TRecursiveGauss k;
    k.sigma = sigma;
    k.q = q;
    k.lambda = lambda;
    k.nu = nu;
    k.b = float(1 / (1 - ln));        // boundary factor
    k.p = float(ratio * ratio * 255); // output factor, back to 0..255
    k.passes = 2;
    return k;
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

// Sobel sums of the interior of a row (x = 1..ow - 1) from the smoothed rows above, at and below it:
// the squared magnitude a^2 + c^2 goes to m[x], the direction class to d[x]. The border columns get
// magnitude 0.
ROVIDIRO_VECTOR_BODY void GradientRow(const std::uint8_t* __restrict up, const std::uint8_t* __restrict mid,
                                      const std::uint8_t* __restrict dn, int ow, std::int32_t* __restrict m,
                                      std::uint8_t* __restrict d) {
    m[0] = m[ow] = 0;
    for (int x = 1; x < ow; ++x) {
        const int a = up[x - 1] + 2 * up[x] + up[x + 1] - dn[x - 1] - 2 * dn[x] - dn[x + 1];
        const int c = -up[x - 1] + up[x + 1] - 2 * mid[x - 1] + 2 * mid[x + 1] - dn[x - 1] + dn[x + 1];
        m[x] = a * a + c * c;
        d[x] = DirectionClass(a, c);
    }
}

void Magnitudes(std::int32_t* m, int n) {
    ROVIDIRO_DISPATCH(MagnitudesKernel)(m, n);
}

// Suppression of the interior of a row: value[x] = min(M, 255) where the magnitude M beats both
// neighbours along its direction (magnitude rows above, at and below), else 0.
ROVIDIRO_VECTOR_BODY void SuppressRow(const std::int32_t* __restrict above,
                                      const std::int32_t* __restrict row,
                                      const std::int32_t* __restrict below, const std::uint8_t* __restrict d,
                                      int ow, std::uint8_t* __restrict value) {
    for (int x = 1; x < ow; ++x) {
        const std::int32_t mm = row[x];
        const std::int32_t e = row[x + 1], w = row[x - 1], n = above[x], s = below[x];
        const std::int32_t ne = above[x + 1], nw = above[x - 1], se = below[x + 1], sw = below[x - 1];
        // The two neighbours along the direction: 0 across, 1 the rising diagonal, 2 up and down, 3
        // the falling diagonal.
        const int k = d[x];
        const std::int32_t p = k == 0 ? e : k == 1 ? sw : k == 2 ? s : se;
        const std::int32_t q = k == 0 ? w : k == 1 ? ne : k == 2 ? n : nw;
        value[x] = std::uint8_t(std::min(mm, 255) & -int((mm > p) & (mm > q)));
    }
}

// The output of a row: black where the trace marked the pixel (value 255), white elsewhere.
ROVIDIRO_VECTOR_BODY void EdgeRow(const std::uint8_t* __restrict v, std::uint8_t* __restrict bgr, int n) {
    for (int x = 0; x < n; ++x) {
        const std::uint8_t c = v[x] == 255 ? 0 : 255;
        bgr[3 * x] = c;
        bgr[3 * x + 1] = c;
        bgr[3 * x + 2] = c;
    }
}

// Whether any of the n values (n <= kRun) is at least t.
constexpr int kRun = 32;
inline bool AnyAtLeast(const std::uint8_t* v, int n, int t) {
    std::uint8_t hits = 0;
    for (int j = 0; j < n; ++j) hits |= std::uint8_t(v[j] >= t);
    return hits != 0;
}

} // namespace

void GfxCanny(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, float radius, int loThreshold,
              int hiThreshold) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    const int W = src.Width(), H = src.Height();
    const TIsa road = ActiveIsa();

    const long double span = std::ceil(2 * static_cast<long double>(radius));
    const int reach = std::max(W, H);
    const int m = span > 5 ? (span < reach ? int(span) : reach) : 5;
    const int x0 = std::max(view.sX - m, 0), x1 = std::min(view.eX + m, W - 1);
    const int y0 = std::max(view.sY - m, 0), y1 = std::min(view.eY + m, H - 1);
    const int ow = x1 - x0, oh = y1 - y0;
    const int w1 = ow + 1, h1 = oh + 1;
    const std::size_t count = std::size_t(w1) * std::size_t(h1);

    std::vector<std::uint8_t> value(count);
    for (int y = 0; y < h1; ++y) {
        if (y + 1 < h1) {
            const auto* next = reinterpret_cast<const char*>(view.SRow[std::size_t(y0 + y + 1)] + x0);
            for (std::size_t at = 0; at < 3 * std::size_t(w1); at += 64) __builtin_prefetch(next + at);
        }
        OnIsa<LumaRow>(road, reinterpret_cast<const std::uint8_t*>(view.SRow[std::size_t(y0 + y)] + x0),
                       value.data() + std::size_t(y) * w1, w1);
    }
    // Every column, then every row: two forward and two backward sweeps per line.
    RecursiveBlurPlane(value.data(), w1, h1, 1, 0, h1 - 1, CannySmoothingFor(radius));

    // Gradients and non-maximum suppression, strict on both sides, a row behind: suppressing row
    // y - 1 needs the magnitudes of row y, and the gradients of row y the smoothed row y - 1. Three
    // magnitude rows in turn; the magnitude is 0 on the border of the area.
    std::vector<std::int32_t> mags(3 * std::size_t(w1), 0);
    std::vector<std::uint8_t> dirs(3 * std::size_t(w1), 0);
    auto magRow = [&](int y) { return mags.data() + std::size_t(y % 3) * w1; };
    auto dirRow = [&](int y) { return dirs.data() + std::size_t(y % 3) * w1; };
    auto valueRow = [&](int y) { return value.data() + std::size_t(y) * w1; };
    for (int y = 1; y < oh; ++y) {
        OnIsa<GradientRow>(road, valueRow(y - 1), valueRow(y), valueRow(y + 1), ow, magRow(y), dirRow(y));
        Magnitudes(magRow(y) + 1, ow - 1);
        if (y >= 2)
            OnIsa<SuppressRow>(road, magRow(y - 2), magRow(y - 1), magRow(y), dirRow(y - 1), ow,
                               valueRow(y - 1));
    }
    if (oh >= 2) {
        std::fill_n(magRow(oh), w1, 0);
        OnIsa<SuppressRow>(road, magRow(oh - 2), magRow(oh - 1), magRow(oh), dirRow(oh - 1), ow,
                           valueRow(oh - 1));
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
    // A seed is a pixel not yet visited with a value of at least HiThreshold and above LoThreshold;
    // runs of pixels below that are passed over a run at a time.
    const long long seed = std::max<long long>(hiThreshold, static_cast<long long>(loThreshold) + 1);
    for (int y = 0; y < h1 && seed <= 255; ++y)
        for (int x = 0; x < w1; ++x) {
            const std::size_t i = std::size_t(y) * w1 + std::size_t(x);
            if (x % kRun == 0 && !AnyAtLeast(&value[i], std::min(kRun, w1 - x), int(seed))) {
                x += kRun - 1;
                continue;
            }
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

    for (int y = view.sY; y <= view.eY; ++y)
        OnIsa<EdgeRow>(road,
                       static_cast<const std::uint8_t*>(value.data()) + std::size_t(y - y0) * w1 +
                           std::size_t(view.sX - x0),
                       reinterpret_cast<std::uint8_t*>(view.DRow[std::size_t(y - view.sY)]),
                       view.eX - view.sX + 1);
}

} // namespace rovidiro
#endif

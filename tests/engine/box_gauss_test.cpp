// BoxBlur and Gaussian blur (IIR): the worked numbers, a plain reading of their arithmetic run block by
// block over the same layout as the filter, and the invariants.
//
// Both blurs grow each block by a margin that can be shorter than their reach, so their results near
// inner block edges depend on the block layout. The scheduler's 25-block grid
// (TGfxScheduler::LayoutGrid, the same as GridLayout(w, h, 5, 5)) is the reference: the plain reading
// is run over that grid and compared with a real run of the scheduler, and over other grids only
// with the filter run over the same grid.
#include "engine/filters/gauss_common.h"
#include "engine/headless_render.h"
#include "engine/scheduler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

constexpr int kBox = EffectId("BoxBlur"), kGauss = EffectId("Gaussian blur (IIR)");

TGfxValues BoxValues(int radius, int iterations) {
    TGfxValues v;
    v.GfxId = kBox;
    v.GfxInt[0] = radius;
    v.GfxInt[1] = iterations;
    return v;
}

TGfxValues GaussValues(int iterations, float radius) {
    TGfxValues v;
    v.GfxId = kGauss;
    v.GfxInt[0] = iterations;
    v.GfxFloat[0] = radius;
    return v;
}

using Channels = std::array<long, 3>; // B, G, R
Channels Of(TRGB24 p) {
    return {p.B, p.G, p.R};
}
TRGB24 ToPixel(const Channels& c) {
    return {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2])};
}

// ---- BoxBlur, read plainly: a window sum per position, ends repeated. ----
void BoxLine(std::vector<Channels>& line, int r) {
    const long s = long(std::nearbyint(65536.0L / (2 * r - 1)));
    const int L = int(line.size());
    std::vector<Channels> out(line.size());
    for (int i = 0; i < L; ++i)
        for (int c = 0; c < 3; ++c) {
            long sum = 0;
            for (int t = i - r + 1; t <= i + r - 1; ++t)
                sum += line[std::size_t(std::clamp(t, 0, L - 1))][std::size_t(c)];
            out[std::size_t(i)][std::size_t(c)] = long(std::uint32_t(sum * s) >> 16);
        }
    line = out;
}

Bitmap24 ReferenceBox(const Bitmap24& src, int r, int n, const std::vector<TBlockRect>& grid) {
    Bitmap24 out = src;
    for (const TBlockRect& b : grid) {
        if (b.eX < b.sX || b.eY < b.sY) continue;
        const Region g = RegionAround(b, 2 * r, src);
        std::vector<std::vector<Channels>> buf(std::size_t(g.h()), std::vector<Channels>(std::size_t(g.w())));
        for (int x = 0; x < g.w(); ++x) {
            std::vector<Channels> column;
            for (int y = 0; y < g.h(); ++y) column.push_back(Of(src.Pixel(g.left + x, g.top + y)));
            for (int k = 0; k < n; ++k) BoxLine(column, r);
            for (int y = 0; y < g.h(); ++y) buf[std::size_t(y)][std::size_t(x)] = column[std::size_t(y)];
        }
        for (int y = b.sY; y <= b.eY; ++y) {
            std::vector<Channels>& row = buf[std::size_t(y - g.top)];
            for (int k = 0; k < n; ++k) BoxLine(row, r);
            for (int x = b.sX; x <= b.eX; ++x) out.Pixel(x, y) = ToPixel(row[std::size_t(x - g.left)]);
        }
    }
    return out;
}

// ---- Gaussian blur (IIR), read plainly. ----
struct Coefficients {
    float nu, b, p;
    int K;
};

float ReferenceSigma(float rho) {
    const long double r = rho;
    float sigma = float(std::sqrt(-r * r / (2 * std::log(1.0L / 255))));
    if (!(sigma > 0)) sigma = 0.01f;
    return sigma;
}

Coefficients ReferenceCoefficients(float sigma, int K) {
    if (K < 1) K = 1;
    const float q = float(sigma * (1 + (0.3165L * K + 0.5695L) / ((K + 0.7818L) * (K + 0.7818L))));
    const float lambda = float((long double)q * q / (2 * K));
    const float nu = float((1 + 2 * (long double)lambda - std::sqrt(1 + 4 * (long double)lambda)) /
                           (2 * (long double)lambda));
    const float b = float(1 / (1 - (long double)nu));
    long double ratio = 1;
    for (int i = 0; i < K; ++i) ratio *= (long double)nu / lambda;
    return {nu, b, float(ratio * 255), K};
}

void IirLine(std::vector<float>& f, const Coefficients& c) {
    const int L = int(f.size());
    for (int k = 0; k < c.K; ++k) {
        f[0] = float(f[0] * (long double)c.b);
        for (int i = 1; i < L; ++i)
            f[std::size_t(i)] = float(f[std::size_t(i)] + (long double)c.nu * f[std::size_t(i - 1)]);
        f[std::size_t(L - 1)] = float(f[std::size_t(L - 1)] * (long double)c.b);
        for (int i = L - 2; i >= 0; --i)
            f[std::size_t(i)] = float(f[std::size_t(i)] + (long double)c.nu * f[std::size_t(i + 1)]);
    }
}

long TruncScaled(float f, const Coefficients& c) {
    return long(std::trunc(f * (long double)c.p));
}

Bitmap24 ReferenceGaussWith(const Bitmap24& src, int margin, const Coefficients& c,
                            const std::vector<TBlockRect>& grid) {
    Bitmap24 out = src;
    for (const TBlockRect& b : grid) {
        if (b.eX < b.sX || b.eY < b.sY) continue;
        const Region g = RegionAround(b, margin, src);
        std::vector<std::vector<Channels>> buf(std::size_t(g.h()), std::vector<Channels>(std::size_t(g.w())));
        for (int x = 0; x < g.w(); ++x)
            for (int ch = 0; ch < 3; ++ch) {
                std::vector<float> f;
                for (int y = 0; y < g.h(); ++y)
                    f.push_back(float(Of(src.Pixel(g.left + x, g.top + y))[std::size_t(ch)] / 255.0L));
                IirLine(f, c);
                for (int y = 0; y < g.h(); ++y)
                    buf[std::size_t(y)][std::size_t(x)][std::size_t(ch)] = TruncScaled(f[std::size_t(y)], c);
            }
        for (int y = 0; y < g.h(); ++y)
            for (int ch = 0; ch < 3; ++ch) {
                std::vector<float> f;
                for (int x = 0; x < g.w(); ++x)
                    f.push_back(float(buf[std::size_t(y)][std::size_t(x)][std::size_t(ch)] / 255.0L));
                IirLine(f, c);
                for (int x = 0; x < g.w(); ++x)
                    buf[std::size_t(y)][std::size_t(x)][std::size_t(ch)] = TruncScaled(f[std::size_t(x)], c);
            }
        for (int y = b.sY; y <= b.eY; ++y)
            for (int x = b.sX; x <= b.eX; ++x)
                out.Pixel(x, y) = ToPixel(buf[std::size_t(y - g.top)][std::size_t(x - g.left)]);
    }
    return out;
}

Bitmap24 ReferenceGauss(const Bitmap24& src, int K, float rho, const std::vector<TBlockRect>& grid) {
    return ReferenceGaussWith(src, int(std::ceil(rho)), ReferenceCoefficients(ReferenceSigma(rho), K), grid);
}

void ExpectAll(const Bitmap24& b, TRGB24 p) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TRGB24 q = b.Pixel(x, y);
            ASSERT_TRUE(q.B == p.B && q.G == p.G && q.R == p.R)
                << "at " << x << "," << y << ": " << int(q.B) << " " << int(q.G) << " " << int(q.R);
        }
}

} // namespace

TEST(BoxBlur, WorkedNumbersOnFlatWhite) {
    const Bitmap24 white = FlatPicture(37, 23, {255, 255, 255});
    ExpectAll(Scheduled(white, Defaults(kBox)), {249, 249, 249});
    for (int n : {1, 3, 10}) ExpectAll(Scheduled(white, BoxValues(5, n)), {255, 255, 255});
    // One iteration is one application down and one along: 255 -> 254 -> 253.
    for (int r : {2, 3, 10}) ExpectAll(Scheduled(white, BoxValues(r, 1)), {253, 253, 253});
    ExpectAll(Scheduled(white, BoxValues(1, 10)), {255, 255, 255});
}

TEST(BoxBlur, EndsRepeatTheFirstAndLastValue) {
    // Radius 2 averages three taps with s = Round(65536 / 3) = 21845, so a one-pixel-wide line maps v to
    // (3v * 21845) >> 16 = v - 1. A column is first averaged along its length (90 -> 29, 90 + 90 -> 59,
    // 255 -> 84, 255 + 255 -> 169), then across (each minus one). A row is first taken across (90 -> 89,
    // 255 -> 254), then along (89 -> 29, 89 + 89 -> 59, 254 -> 84, 254 + 254 -> 169).
    const TRGB24 lit{90, 0, 255}, dark{0, 0, 0};
    for (bool vertical : {true, false})
        for (bool litAtEnd : {true, false}) {
            const int n = 5;
            Bitmap24 src = vertical ? Bitmap24(1, n) : Bitmap24(n, 1);
            auto at = [&](Bitmap24& b, int i) -> TRGB24& { return vertical ? b.Pixel(0, i) : b.Pixel(i, 0); };
            for (int i = 0; i < n; ++i) at(src, i) = dark;
            const int litIndex = litAtEnd ? n - 1 : 0, nextIndex = litAtEnd ? n - 2 : 1;
            at(src, litIndex) = lit;
            Bitmap24 out = RenderOverGrid(src, BoxValues(2, 1), GridLayout(src.Width(), src.Height(), 1, 1));
            SCOPED_TRACE(testing::Message() << "vertical " << vertical << " lit at end " << litAtEnd);
            const int less = vertical ? 1 : 0;
            EXPECT_EQ(at(out, litIndex).B, 59 - less);
            EXPECT_EQ(at(out, litIndex).R, 169 - less);
            EXPECT_EQ(at(out, nextIndex).B, 29 - less);
            EXPECT_EQ(at(out, nextIndex).R, 84 - less);
            EXPECT_EQ(at(out, 2).R, 0);
            EXPECT_EQ(at(out, litIndex).G, 0);
        }
}

TEST(BoxBlur, RadiusOneIsTheIdentity) {
    const Bitmap24 src = TestPicture(41, 29);
    for (int n : {1, 4, 10}) EXPECT_EQ(FirstDifference(Scheduled(src, BoxValues(1, n)), src), "") << n;
}

TEST(BoxBlur, MatchesAPlainReadingOverTheSchedulerGrid) {
    const Bitmap24 src = TestPicture(83, 61, 5);
    const std::vector<std::array<int, 2>> cases = {{1, 1}, {2, 1}, {2, 10}, {3, 4}, {10, 3}, {7, 2}, {16, 1}};
    for (const auto& [r, n] : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << r << " iterations " << n);
        EXPECT_EQ(
            FirstDifference(Scheduled(src, BoxValues(r, n)), ReferenceBox(src, r, n, SchedulerGrid(src))),
            "");
        const auto grid = GridLayout(83, 61, 4, 3);
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, BoxValues(r, n), grid), ReferenceBox(src, r, n, grid)),
                  "");
    }
    // The largest radius: every region is the whole picture.
    const Bitmap24 small = TestPicture(31, 17, 9);
    for (int n : {1, 3}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(FirstDifference(Scheduled(small, BoxValues(250, n)),
                                  ReferenceBox(small, 250, n, SchedulerGrid(small))),
                  "");
    }
}

// Both widths of the running sums (16 bits up to radius 129, where 257 white bytes fill them, 32
// beyond), blocks taller than a group of rows turned on their side with a remainder, on every level.
TEST(BoxBlur, MatchesAPlainReadingOnEveryLevel) {
    const Bitmap24 noisy = TestPicture(97, 71, 3), white = FlatPicture(53, 40, {255, 255, 255});
    for (TIsa isa : LevelsOfThisProcessor()) {
        const ScopedIsa level(isa);
        for (const Bitmap24* src : {&noisy, &white})
            for (int r : {2, 9, 129, 130})
                for (int n : {1, 3}) {
                    SCOPED_TRACE(testing::Message() << IsaName(isa) << " radius " << r << " iterations " << n
                                                    << " width " << src->Width());
                    const auto grid = GridLayout(src->Width(), src->Height(), 1, 1);
                    EXPECT_EQ(FirstDifference(RenderOverGrid(*src, BoxValues(r, n), grid),
                                              ReferenceBox(*src, r, n, grid)),
                              "");
                }
    }
}

TEST(BoxBlur, DependsOnTheLayoutOnlyWhereTheReachPassesTheMargin) {
    const Bitmap24 src = TestPicture(150, 120, 11);
    // Radius 2, one iteration: the reach 1 lies inside the margin 4, so every layout agrees.
    const Bitmap24 near = Scheduled(src, BoxValues(2, 1));
    for (auto [c, r] : std::vector<std::array<int, 2>>{{1, 1}, {3, 7}, {13, 2}, {150, 1}})
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, BoxValues(2, 1), GridLayout(150, 120, c, r)), near), "")
            << c << "x" << r;
    // The defaults reach 27 pixels against a margin of 20: the 25-block result (checked above against the
    // plain reading) differs from a single-block run near the inner block edges, by a level or so.
    const Bitmap24 grid = Scheduled(src, Defaults(kBox));
    const Bitmap24 whole = RenderOverGrid(src, Defaults(kBox), GridLayout(150, 120, 1, 1));
    EXPECT_NE(FirstDifference(grid, whole), "");
    EXPECT_EQ(FirstDifference(grid, ReferenceBox(src, 10, 3, SchedulerGrid(src))), "");
    int worst = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 150; ++x) {
            const TRGB24 a = grid.Pixel(x, y), b = whole.Pixel(x, y);
            worst = std::max({worst, std::abs(a.B - b.B), std::abs(a.G - b.G), std::abs(a.R - b.R)});
        }
    EXPECT_LE(worst, 3);
}

TEST(GaussianBlurIIR, CoefficientsOfTheWorkedExample) {
    const TRecursiveGauss g = RecursiveGaussFor(7.5f, 2);
    EXPECT_NEAR(g.sigma, 2.2529, 1e-4);
    EXPECT_NEAR(g.q, 2.6030, 1e-4);
    EXPECT_NEAR(g.lambda, 1.6939, 1e-4);
    EXPECT_NEAR(g.nu, 0.47208, 1e-5);
    EXPECT_NEAR(g.b, 1.8942, 1e-4);
    EXPECT_NEAR(g.p, 19.806, 1e-3);
    // lambda (1 - nu)^2 = nu makes the gain of the whole line operation 1.
    EXPECT_NEAR(g.lambda * (1 - g.nu) * (1 - g.nu), g.nu, 1e-5);
    EXPECT_EQ(g.passes, 2);
}

TEST(GaussianBlurIIR, IterationsBelowOneActAsOne) {
    for (int k : {0, -3}) {
        const TRecursiveGauss a = RecursiveGaussFor(7.5f, k), b = RecursiveGaussFor(7.5f, 1);
        EXPECT_EQ(a.passes, 1);
        EXPECT_EQ(a.q, b.q);
        EXPECT_EQ(a.nu, b.nu);
        EXPECT_EQ(a.p, b.p);
    }
    const Bitmap24 src = TestPicture(67, 43, 2);
    const Bitmap24 once = Scheduled(src, GaussValues(1, 7.5f));
    EXPECT_EQ(FirstDifference(Scheduled(src, GaussValues(0, 7.5f)), once), "");
    EXPECT_EQ(FirstDifference(Scheduled(src, GaussValues(-3, 7.5f)), once), "");
    EXPECT_NE(FirstDifference(Scheduled(src, GaussValues(2, 7.5f)), once), "");
    EXPECT_EQ(FirstDifference(once, ReferenceGauss(src, 1, 7.5f, SchedulerGrid(src))), "");
}

TEST(GaussianBlurIIR, ARadiusWithoutPositiveSigmaUsesAHundredth) {
    EXPECT_EQ(RecursiveGaussFor(0.0f, 2).sigma, 0.01f);
    EXPECT_EQ(RecursiveGaussFor(0.0f, 1).sigma, 0.01f);
    const Bitmap24 src = TestPicture(45, 38, 4);
    for (int k : {1, 2, 4}) {
        SCOPED_TRACE(k);
        // Radius 0 means margin 0 and sigma 0.01: next to no blur, but the truncations still act.
        const Bitmap24 expected =
            ReferenceGaussWith(src, 0, ReferenceCoefficients(0.01f, k), SchedulerGrid(src));
        EXPECT_EQ(FirstDifference(Scheduled(src, GaussValues(k, 0.0f)), expected), "");
    }
}

TEST(GaussianBlurIIR, MatchesAPlainReadingOverTheSchedulerGrid) {
    const Bitmap24 src = TestPicture(83, 61, 6);
    const std::vector<std::pair<int, float>> cases = {{2, 7.5f},  {1, 0.1f},   {4, 0.1f},   {3, 1.3f},
                                                      {1, 30.0f}, {4, 250.0f}, {2, 12.25f}, {1, 250.0f}};
    for (const auto& [k, rho] : cases) {
        SCOPED_TRACE(testing::Message() << "iterations " << k << " radius " << rho);
        EXPECT_EQ(FirstDifference(Scheduled(src, GaussValues(k, rho)),
                                  ReferenceGauss(src, k, rho, SchedulerGrid(src))),
                  "");
        const auto grid = GridLayout(83, 61, 3, 4);
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, GaussValues(k, rho), grid),
                                  ReferenceGauss(src, k, rho, grid)),
                  "");
    }
}

TEST(GaussianBlurIIR, InnerBlockEdgesDifferOnlySlightlyFromAWholePictureBlur) {
    const Bitmap24 src = TestPicture(160, 120, 8);
    const Bitmap24 grid = Scheduled(src, Defaults(kGauss));
    const Bitmap24 whole = RenderOverGrid(src, Defaults(kGauss), GridLayout(160, 120, 1, 1));
    EXPECT_EQ(FirstDifference(whole, ReferenceGauss(src, 2, 7.5f, GridLayout(160, 120, 1, 1))), "");
    EXPECT_NE(FirstDifference(grid, whole), "");
    int worst = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const TRGB24 a = grid.Pixel(x, y), b = whole.Pixel(x, y);
            worst = std::max({worst, std::abs(a.B - b.B), std::abs(a.G - b.G), std::abs(a.R - b.R)});
        }
    EXPECT_LE(worst, 2);
}

TEST(BoxAndGaussianBlur, SameForOneAndEightThreads) {
    const Bitmap24 src = TestPicture(101, 77, 12);
    for (const TGfxValues& v : {Defaults(kBox), BoxValues(25, 2), Defaults(kGauss), GaussValues(4, 40.0f)}) {
        SCOPED_TRACE(v.GfxId);
        EXPECT_EQ(FirstDifference(Scheduled(src, v, 1), Scheduled(src, v, 8)), "");
    }
}

TEST(BoxAndGaussianBlur, TinyPicturesAndRangeEndsMatchThePlainReading) {
    const std::vector<std::array<int, 2>> sizes = {{1, 1}, {1, 9}, {9, 1}, {4, 4}, {6, 5}, {2, 13}};
    const std::vector<std::array<int, 2>> box = {{1, 1}, {1, 10}, {250, 1}, {250, 10}, {10, 3}, {2, 1}};
    const std::vector<std::pair<int, float>> gauss = {{1, 0.1f},   {4, 0.1f}, {1, 250.0f},
                                                      {4, 250.0f}, {2, 7.5f}, {0, 0.0f}};
    for (const auto& [w, h] : sizes) {
        const Bitmap24 src = TestPicture(w, h, std::uint32_t(w * 31 + h));
        const auto grid = SchedulerGrid(src);
        for (const auto& [r, n] : box) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " box " << r << "," << n);
            EXPECT_EQ(FirstDifference(Scheduled(src, BoxValues(r, n), 2), ReferenceBox(src, r, n, grid)), "");
        }
        for (const auto& [k, rho] : gauss) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " gauss " << k << "," << rho);
            EXPECT_EQ(
                FirstDifference(Scheduled(src, GaussValues(k, rho), 2), ReferenceGauss(src, k, rho, grid)),
                "");
        }
    }
}

// ---- The ways of computing the recursive blur. ----
// The blur takes the level in force (the processor's fastest unless capped); every level is put in
// force here in turn and run directly on planes of bytes and on lines of floats, against the plain
// reading.

namespace {

std::vector<TIsa> AvailableRoads() {
    std::vector<TIsa> roads;
    for (TIsa r : {TIsa::Baseline, TIsa::Avx2, TIsa::Avx512})
        if (IsaActive(r)) roads.push_back(r);
    return roads;
}

// The plane read plainly: every column down, then every row along, each line as value / 255 through
// IirLine and back as Trunc(f * p).
std::vector<std::uint8_t> PlainPlaneBlur(std::vector<std::uint8_t> plane, int w, int h, int ch,
                                         const Coefficients& c) {
    const auto at = [&](int x, int y, int k) -> std::uint8_t& {
        return plane[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * std::size_t(ch) + std::size_t(k)];
    };
    for (int x = 0; x < w; ++x)
        for (int k = 0; k < ch; ++k) {
            std::vector<float> f;
            for (int y = 0; y < h; ++y) f.push_back(float(at(x, y, k) / 255.0L));
            IirLine(f, c);
            for (int y = 0; y < h; ++y) at(x, y, k) = std::uint8_t(TruncScaled(f[std::size_t(y)], c));
        }
    for (int y = 0; y < h; ++y)
        for (int k = 0; k < ch; ++k) {
            std::vector<float> f;
            for (int x = 0; x < w; ++x) f.push_back(float(at(x, y, k) / 255.0L));
            IirLine(f, c);
            for (int x = 0; x < w; ++x) at(x, y, k) = std::uint8_t(TruncScaled(f[std::size_t(x)], c));
        }
    return plane;
}

std::vector<std::uint8_t> NoisePlane(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> plane(n);
    for (auto& v : plane) {
        seed = seed * 1664525u + 1013904223u;
        v = (seed >> 28) < 5 ? 0 : std::uint8_t(seed >> 24);
    }
    return plane;
}

// Black with a bright spot in two corners: the sweeps' tails decay through the subnormal floats.
std::vector<std::uint8_t> SpotsPlane(int w, int h, int ch) {
    std::vector<std::uint8_t> plane(std::size_t(w * h * ch), 0);
    plane.front() = plane.back() = 255;
    return plane;
}

} // namespace

TEST(GaussianBlurIIR, EveryRoadGivesTheBytesOfThePlainReading) {
    // Sizes past the vector tiles (16 x 16 bytes, 32 lanes) and short of them; coefficients inside
    // the double road's bounds and outside them (radius 0.1: nu below 2^-7; 14 passes of radius 250:
    // a gain bound of 2^109).
    // A black picture with two spots: the tails of the sweeps decay through the subnormal floats.
    const std::vector<std::array<int, 3>> sizes = {{37, 41, 3}, {53, 29, 1}, {5, 70, 3},
                                                   {97, 3, 1},  {1, 1, 3},   {250, 190, 3}};
    const std::vector<std::pair<int, float>> cases = {{2, 7.5f}, {1, 0.1f},  {4, 250.0f},
                                                      {3, 2.3f}, {1, 30.0f}, {14, 250.0f}};
    for (const TIsa road : AvailableRoads()) {
        const ScopedIsa level(road);
        for (const auto& [w, h, ch] : sizes)
            for (const auto& [k, rho] : cases) {
                SCOPED_TRACE(testing::Message() << "road " << int(road) << " " << w << "x" << h << "x" << ch
                                                << " iterations " << k << " radius " << rho);
                const std::vector<std::uint8_t> src =
                    w == 250 ? SpotsPlane(w, h, ch)
                             : NoisePlane(std::size_t(w * h * ch), std::uint32_t(w * h + k));
                const std::vector<std::uint8_t> expected =
                    PlainPlaneBlur(src, w, h, ch, ReferenceCoefficients(ReferenceSigma(rho), k));
                std::vector<std::uint8_t> plane = src;
                RecursiveBlurPlane(plane.data(), w, h, ch, 0, h - 1, RecursiveGaussFor(rho, k));
                EXPECT_TRUE(plane == expected);

                // The halves as the Gaussian blur calls them: rows and pixels of a block only.
                const int top = h / 3, bottom = h - 1 - h / 4, left = w / 5, right = w - 1 - w / 3;
                const std::size_t rowBytes = std::size_t(w * ch);
                std::vector<const std::uint8_t*> in;
                for (int y = 0; y < h; ++y) in.push_back(src.data() + std::size_t(y) * rowBytes);
                std::vector<std::uint8_t> vertical(std::size_t(bottom - top + 1) * rowBytes);
                std::vector<std::uint8_t> block(std::size_t(bottom - top + 1) *
                                                std::size_t((right - left + 1) * ch));
                std::vector<std::uint8_t*> verticalRows, blockRows;
                for (int y = top; y <= bottom; ++y) {
                    verticalRows.push_back(vertical.data() + std::size_t(y - top) * rowBytes);
                    blockRows.push_back(block.data() +
                                        std::size_t(y - top) * std::size_t((right - left + 1) * ch));
                }
                RecursiveBlurColumns(in.data(), h, rowBytes, top, bottom, verticalRows.data(),
                                     RecursiveGaussFor(rho, k));
                RecursiveBlurRows(verticalRows.data(), bottom - top + 1, w, ch, left, right, blockRows.data(),
                                  RecursiveGaussFor(rho, k));
                bool same = true;
                for (int y = top; y <= bottom; ++y)
                    for (int x = left * ch; x < (right + 1) * ch; ++x)
                        same &= blockRows[std::size_t(y - top)][x - left * ch] ==
                                expected[std::size_t(y) * rowBytes + std::size_t(x)];
                EXPECT_TRUE(same);
            }
    }
}

TEST(GaussianBlurIIR, ASumOnAMidpointIsRedoneInExtendedPrecision) {
    // Radius 3.68 with 2 passes; on the line 0, c, y the third update sums y + nu * c. In double that
    // sum is exactly the midpoint between y and the next float up, and rounds up to the even float;
    // the extended sum lies a hair below the midpoint and rounds down to y.
    const TRecursiveGauss g = RecursiveGaussFor(3.68f, 2);
    const Coefficients plain = ReferenceCoefficients(ReferenceSigma(3.68f), 2);
    const float c = 0x1.0dc07ap-23f, y = 0x1.000002p-1f;
    ASSERT_EQ(g.nu, plain.nu);
    ASSERT_NE(float(double(y) + double(g.nu) * double(c)), float(y + static_cast<long double>(g.nu) * c));

    // That line among others, in the first and the last block of lanes (the vector levels sweep two
    // or three blocks at a time where they can): from the first step on, and after a run of zeros
    // (late in the sweep).
    const int steps = 41;
    for (const int lanes : {45, 96, 160}) {
        SCOPED_TRACE(lanes);
        std::vector<float> lines(std::size_t(steps * lanes));
        std::uint32_t s = 3;
        for (auto& v : lines) {
            s = s * 1664525u + 1013904223u;
            v = float(s >> 24) / 255.0f;
        }
        const auto at = [&](int step, int lane) -> float& { return lines[std::size_t(step * lanes + lane)]; };
        for (const auto& [lane, start] : {std::pair{1, 0}, std::pair{lanes - 7, 30}}) {
            for (int i = 0; i <= start; ++i) at(i, lane) = 0;
            at(start + 1, lane) = c;
            at(start + 2, lane) = y;
        }
        std::vector<float> expected(lines.size());
        for (int j = 0; j < lanes; ++j) {
            std::vector<float> line;
            for (int i = 0; i < steps; ++i) line.push_back(lines[std::size_t(i * lanes + j)]);
            IirLine(line, plain);
            for (int i = 0; i < steps; ++i) expected[std::size_t(i * lanes + j)] = line[std::size_t(i)];
        }
        for (const TIsa road : AvailableRoads()) {
            SCOPED_TRACE(int(road));
            std::vector<float> f = lines;
            const ScopedIsa level(road);
            RecursiveLines(f.data(), steps, lanes, g);
            EXPECT_TRUE(f == expected);
        }
    }
}

TEST(GaussianBlurIIR, EveryLevelStoresTheTruncatedProductClampedToBytes) {
    // A line of one step is scaled by b in the forward sweep and again in the backward one, f =
    // float(float(v / 255 * b) * b), and stored as Trunc(f * p) clamped to 0..255 (a NaN as 0). With p = 255
    // many float products f * p round up onto the whole number v while the exact product lies just below it;
    // the other scales are absurd ones: an overflowing float product, below one, negative, not a number,
    // infinite, and one just below 256.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<float, float>> gainAndScale = {
        {1, 255}, {1, 0x1.fdfffep7f}, {1e30f, 1e30f}, {1, 0x1p-140f},    {1, -3},
        {1, nan}, {1, inf},           {1, 256},       {3, 0x1.fffffep7f}};
    // Every byte value, and a few more so that the lines end off the vectors' width.
    std::vector<std::uint8_t> bytes(256 + 7);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7);
    const int n = int(bytes.size());
    for (const auto& [b, p] : gainAndScale) {
        TRecursiveGauss g; // nu = 0: no update touches the first step
        g.b = b;
        g.p = p;
        std::vector<std::uint8_t> expected(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const long double gain = b, forward = float(float(bytes[i] / 255.0L) * gain);
            const long double x = float(forward * gain) * static_cast<long double>(p);
            expected[i] = std::uint8_t(x > 0 ? std::trunc(std::min(x, 255.0L)) : 0);
        }
        for (const TIsa road : AvailableRoads()) {
            SCOPED_TRACE(testing::Message() << "road " << int(road) << " b " << b << " p " << p);
            const ScopedIsa level(road);
            // One row of n bytes down (n lines of one step), and n rows of one pixel along.
            std::vector<std::uint8_t> down(bytes.size());
            const std::uint8_t* in = bytes.data();
            std::uint8_t* out = down.data();
            RecursiveBlurColumns(&in, 1, bytes.size(), 0, 0, &out, g);
            EXPECT_TRUE(down == expected);
            std::vector<std::uint8_t> along(bytes.size());
            std::vector<const std::uint8_t*> rowsIn;
            std::vector<std::uint8_t*> rowsOut;
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                rowsIn.push_back(&bytes[i]);
                rowsOut.push_back(&along[i]);
            }
            RecursiveBlurRows(rowsIn.data(), n, 1, 1, 0, 0, rowsOut.data(), g);
            EXPECT_TRUE(along == expected);
        }
    }
}

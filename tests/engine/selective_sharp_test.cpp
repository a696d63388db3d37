// Selective gaussian blur, UnSharpen and Clarity: the worked numbers, a plain reading of their
// arithmetic run block by block over the same layout as the filter, and the invariants.
//
// UnSharpen and Clarity blur the luma recursively over a region only r pixels wider than the block,
// so near inner block edges their results depend on the layout; the scheduler's 25-block grid
// (TGfxScheduler::LayoutGrid, the same as GridLayout(w, h, 5, 5)) is the reference for them. The
// selective blur's margin covers its whole kernel, so it is the same for every layout.
#include "engine/color_tables.h"
#include "engine/filters/gauss_common.h"
#include "engine/headless_render.h"
#include "engine/scheduler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

constexpr int kSelective = EffectId("Selective gaussian blur"), kUnSharpen = EffectId("UnSharpen"),
              kClarity = EffectId("Clarity(QRT)");

TGfxValues SelectiveValues(int threshold, float radius) {
    TGfxValues v;
    v.GfxId = kSelective;
    v.GfxInt[0] = threshold;
    v.GfxFloat[0] = radius;
    return v;
}

// Slot 0 is the radius and slot 1 the percentage amount. Swapping them would still compile and
// would test other values than the trace messages name.
TGfxValues UnSharpenValues(int radius, int amount) {
    TGfxValues v;
    v.GfxId = kUnSharpen;
    v.GfxInt[0] = radius;
    v.GfxInt[1] = amount;
    return v;
}

TGfxValues ClarityValues(int amount) {
    TGfxValues v;
    v.GfxId = kClarity;
    v.GfxInt[0] = amount;
    return v;
}

int Channel(TRGB24 p, int c) {
    return c == 0 ? p.B : (c == 1 ? p.G : p.R);
}
// The cast keeps only the low eight bits, so v must already be 0..255. The callers pass rounded
// weighted means of 8-bit values, which stay in that range.
void SetChannel(TRGB24& p, int c, int v) {
    (c == 0 ? p.B : (c == 1 ? p.G : p.R)) = std::uint8_t(v);
}
int Clamp(long v) {
    return v < 0 ? 0 : (v > 255 ? 255 : int(v));
}

// ---- Selective gaussian blur, read plainly. ----
std::vector<float> ReferenceKernel(float rho) {
    // Tap distances run from 0 to m with the radius rounded up, so 7.5 gives m = 8 and nine
    // weights, and 0.1 still gives two.
    const int m = int(std::ceil(rho));
    // The divisor is sqrt(2 ln 255), which makes the weight at distance rho 1/255 of the centre
    // weight. Radius 7.5 gives a sigma of about 2.253.
    const float sigma = float(rho / 3.329042969L);
    // This common factor cancels when a sum is divided by its weight total, but the weights are
    // compared bit for bit with GfxGaussKernel, so its value and its rounding to float both count.
    const float c = float(1 / std::sqrt(2 * std::numbers::pi_v<long double> * sigma));
    const float e = float(-0.5L / ((long double)sigma * sigma));
    std::vector<float> w;
    for (int i = 0; i <= m; ++i) w.push_back(float(std::exp((long double)i * i * e) * c));
    return w;
}

// Two passes per block: columns into buf, then rows from buf to the output. The threshold is
// applied in each pass, and the second compares values the first has already blurred, so swapping
// the passes would change the result.
Bitmap24 ReferenceSelective(const Bitmap24& src, int T, float rho, const std::vector<TBlockRect>& grid) {
    const std::vector<float> weight = ReferenceKernel(rho);
    const int m = int(weight.size()) - 1;
    Bitmap24 out = src;
    for (const TBlockRect& b : grid) {
        // Pictures fewer than five pixels wide or high have empty blocks in the scheduler's grid,
        // with an end one below its start. They have no pixels to write.
        if (b.eX < b.sX || b.eY < b.sY) continue;
        const Region g = RegionAround(b, m, src);
        std::vector<std::vector<TRGB24>> buf(std::size_t(g.h()), std::vector<TRGB24>(std::size_t(g.w())));
        // The margin columns are needed because the row pass reads them. Margin rows are blurred
        // from fewer taps near the region's edge, but the row pass reads only the block's own
        // rows, so that shortening never shows.
        for (int i = 0; i < g.h(); ++i)
            for (int j = 0; j < g.w(); ++j)
                for (int c = 0; c < 3; ++c) {
                    const int u = Channel(src.Pixel(g.left + j, g.top + i), c);
                    float sum = 0, ws = 0;
                    // ws counts just the accepted weights, so neighbours cut off by the region or
                    // the threshold do not darken the mean. The centre tap has v == u and always
                    // passes, so ws is above zero.
                    for (int k = -m; k <= m; ++k) {
                        if (i + k < 0) continue;
                        if (i + k > g.h() - 1) break;
                        const int v = Channel(src.Pixel(g.left + j, g.top + i + k), c);
                        // The limit is inclusive: with u = 100 and T = 40, the values 60 and 140
                        // take part and 59 and 141 do not.
                        if (v < u - T || v > u + T) continue;
                        // Each step is computed in long double and rounded back to float. Keeping
                        // the sum in a wider type could move a mean near a half to the other side
                        // and change the pixel by one level.
                        sum = float(sum + v * (long double)weight[std::size_t(std::abs(k))]);
                        ws = float(ws + (long double)weight[std::size_t(std::abs(k))]);
                    }
                    SetChannel(buf[std::size_t(i)][std::size_t(j)], c,
                               int(std::nearbyint((long double)sum / ws)));
                }
        for (int y = b.sY; y <= b.eY; ++y)
            for (int x = b.sX; x <= b.eX; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int i = y - g.top, j = x - g.left;
                    const int u = Channel(buf[std::size_t(i)][std::size_t(j)], c);
                    float sum = 0, ws = 0;
                    for (int k = -m; k <= m; ++k) {
                        if (j + k < 0) continue;
                        if (j + k > g.w() - 1) break;
                        const int v = Channel(buf[std::size_t(i)][std::size_t(j + k)], c);
                        // Here u and v both come from the column pass, so a pair that was just
                        // over the threshold in the source may be within it now, or the reverse.
                        if (v < u - T || v > u + T) continue;
                        sum = float(sum + v * (long double)weight[std::size_t(std::abs(k))]);
                        ws = float(ws + (long double)weight[std::size_t(std::abs(k))]);
                    }
                    SetChannel(out.Pixel(x, y), c, int(std::nearbyint((long double)sum / ws)));
                }
    }
    return out;
}

// ---- The recursive luma blur, read plainly: Yb of every region pixel, region rows of w values. ----
struct LumaBlur {
    // The region includes the margin, so yb is indexed from g.top and g.left, not from the block's
    // corner.
    Region g;
    std::vector<std::vector<int>> yb;
};

// The three weights add up to 65536 and 32768 rounds to nearest, so a grey pixel's luma is exactly
// its grey value.
int Luma(TRGB24 p) {
    return (19595 * p.R + 38470 * p.G + 7471 * p.B + 32768) >> 16;
}

// Filters the line in place, forwards and backwards, twice. Multiplying an end by b = 1 / (1 - nu)
// starts the recursion as if the edge value went on for ever; without it the borders would fade. A
// constant line comes out b^4 times larger, also when it has one element. The line must not be
// empty.
void IirLine(std::vector<float>& f, long double nu, long double b) {
    const int L = int(f.size());
    for (int pass = 0; pass < 2; ++pass) {
        f[0] = float(f[0] * b);
        for (int i = 1; i < L; ++i) f[std::size_t(i)] = float(f[std::size_t(i)] + nu * f[std::size_t(i - 1)]);
        f[std::size_t(L - 1)] = float(f[std::size_t(L - 1)] * b);
        for (int i = L - 2; i >= 0; --i)
            f[std::size_t(i)] = float(f[std::size_t(i)] + nu * f[std::size_t(i + 1)]);
    }
}

LumaBlur ReferenceLumaBlur(const Bitmap24& src, const TBlockRect& block, int r) {
    LumaBlur out{RegionAround(block, r, src), {}};
    const Region& g = out.g;
    // This is r / sqrt(2 ln 255), the same relation of radius to sigma as in ReferenceKernel: r =
    // 5 gives about 1.50.
    float sigma = float(std::sqrt(-(long double)r * r / (2 * std::log(1.0L / 255))));
    // A zero radius would give lambda = 0 and make nu 0 / 0. The tests here use radii from 1 to 10
    // and do not reach this.
    if (!(sigma > 0)) sigma = 0.01f;
    const float q = float(sigma * 1.155393654163047556L);
    const float lambda = float((long double)q * q / 4);
    // nu is the root below 1 of lambda * (1 - nu)^2 = nu, so the recursion dies away instead of
    // growing.
    const float nu = float((1 + 2 * (long double)lambda - std::sqrt(1 + 4 * (long double)lambda)) /
                           (2 * (long double)lambda));
    const float b = float(1 / (1 - (long double)nu));
    // Since nu / lambda equals (1 - nu)^2, its square is 1 / b^4 and undoes the gain of IirLine.
    // The 255 brings the values back from 0..1 to levels.
    const float p = float(((long double)nu / lambda) * ((long double)nu / lambda) * 255);
    out.yb.assign(std::size_t(g.h()), std::vector<int>(std::size_t(g.w())));
    for (int x = 0; x < g.w(); ++x) {
        std::vector<float> f;
        for (int y = 0; y < g.h(); ++y) f.push_back(float(Luma(src.Pixel(g.left + x, g.top + y)) / 255.0L));
        IirLine(f, nu, b);
        // The result is cut, not rounded, so a flat area that comes out a hair under its level
        // loses one. The UnSharpen test on flat grey depends on this.
        for (int y = 0; y < g.h(); ++y)
            out.yb[std::size_t(y)][std::size_t(x)] = int(std::trunc(f[std::size_t(y)] * (long double)p));
    }
    // The rows start from the whole numbers the column pass left, so what was cut there is lost
    // before this pass and a second cut follows.
    for (int y = 0; y < g.h(); ++y) {
        std::vector<float> f;
        for (int x = 0; x < g.w(); ++x) f.push_back(float(out.yb[std::size_t(y)][std::size_t(x)] / 255.0L));
        IirLine(f, nu, b);
        for (int x = 0; x < g.w(); ++x)
            out.yb[std::size_t(y)][std::size_t(x)] = int(std::trunc(f[std::size_t(x)] * (long double)p));
    }
    return out;
}

// Only Y is replaced; the chroma bytes stay as converted. y must be 0..255, since the cast would
// wrap it. Even an unchanged Y sends the pixel through both conversions.
TRGB24 WithLuma(TRGB24 p, int y) {
    TYCrCb t;
    RGBToYCbCr(t, PackPixel(p));
    t.Y = std::uint8_t(y);
    TRGB24 q;
    YCbCrToRGB(q, t);
    return q;
}

int ReferenceUnSharpLuma(int Y, int Yb, int A) {
    const float k = float(A / 100.0L);
    // nearbyint in the default rounding mode takes halves to the even number: a difference of 1 at
    // amount 50 gives 0.5 and adds nothing, while amount 51 adds 1. The clamp keeps the sum within
    // a byte.
    return Clamp(Y + long(std::nearbyint((Y - Yb) * (long double)k)));
}

// g is the detail Y - Yb centred on 128, mirrored for a negative amount, and o is Y overlaid with
// it. For amounts within -100..100, s is at most 200, so the result lies between Y and o and needs
// no clamp. Where Y equals Yb, o is at most one level off and the division drops that.
int ReferenceClarityLuma(int Y, int Yb, int A) {
    const int s = std::abs(2 * A);
    int g = Clamp(Y + 128 - Yb);
    if (A < 0) g = 255 - g;
    const int o = Y < 128 ? (Y * g) >> 7 : 255 - (((255 - Y) * (255 - g)) >> 7);
    return Y + ((o - Y) * s) / 255;
}

// A luma filter per block over the grid: luma(Y, Yb) replaces each pixel's luma.
template <typename F>
Bitmap24 ReferenceLumaFilter(const Bitmap24& src, int r, const std::vector<TBlockRect>& grid, F luma) {
    Bitmap24 out = src;
    for (const TBlockRect& b : grid) {
        if (b.eX < b.sX || b.eY < b.sY) continue;
        // The blur is made anew for each block from src, never from out, so a block's margin does
        // not see what its neighbours have already written.
        const LumaBlur blur = ReferenceLumaBlur(src, b, r);
        for (int y = b.sY; y <= b.eY; ++y)
            for (int x = b.sX; x <= b.eX; ++x) {
                const TRGB24 p = src.Pixel(x, y);
                out.Pixel(x, y) = WithLuma(
                    p, luma(Luma(p), blur.yb[std::size_t(y - blur.g.top)][std::size_t(x - blur.g.left)]));
            }
    }
    return out;
}

Bitmap24 ReferenceUnSharpen(const Bitmap24& src, int r, int A, const std::vector<TBlockRect>& grid) {
    return ReferenceLumaFilter(src, r, grid, [A](int Y, int Yb) { return ReferenceUnSharpLuma(Y, Yb, A); });
}

Bitmap24 ReferenceClarity(const Bitmap24& src, int A, const std::vector<TBlockRect>& grid) {
    // With A at 0 the formula would return Y itself, but every pixel would still pass through
    // YCbCr and back. The source is returned instead, untouched by that conversion.
    if (A == 0) return src;
    return ReferenceLumaFilter(src, 5, grid, [A](int Y, int Yb) { return ReferenceClarityLuma(Y, Yb, A); });
}

} // namespace

TEST(GaussKernel, FallsTo1Over255AtTheRadius) {
    std::vector<float> w;
    GfxGaussKernel(7.5f, w);
    // ceil(7.5) + 1 weights. The last, at distance 8, lies beyond the radius, so the 1/255 ratio
    // is checked with the whole radius 5 below, where a tap falls exactly on it.
    ASSERT_EQ(w.size(), 9u);
    const double sigma = 7.5 / 3.329042969;
    EXPECT_NEAR(sigma, 2.2529, 1e-4);
    EXPECT_NEAR(w[0], 1 / std::sqrt(2 * std::numbers::pi * sigma), 1e-6);
    for (int i = 1; i <= 8; ++i)
        EXPECT_NEAR(w[std::size_t(i)] / w[0], std::exp(-i * i / (2 * sigma * sigma)), 1e-6) << i;
    GfxGaussKernel(5.0f, w);
    ASSERT_EQ(w.size(), 6u);
    EXPECT_NEAR(w[5] / w[0], 1 / 255.0, 1e-6);
    // The same vector is passed again, so the kernel must replace the six old weights and not
    // append to them.
    GfxGaussKernel(0.1f, w);
    EXPECT_EQ(w.size(), 2u);
    // Bit for bit the plain reading across the range.
    for (float rho : {0.1f, 0.5f, 1.0f, 1.01f, 2.5f, 7.5f, 13.3f, 49.99f, 50.0f}) {
        GfxGaussKernel(rho, w);
        EXPECT_EQ(w, ReferenceKernel(rho)) << rho;
    }
    // A radius that is not positive leaves every value as it is.
    for (float rho : {0.0f, -2.0f}) {
        GfxGaussKernel(rho, w);
        // A single weight of 1 makes each mean the pixel itself. The expected vector is written
        // out because ReferenceKernel would divide by a zero sigma.
        EXPECT_EQ(w, std::vector<float>{1.0f});
    }
}

TEST(SelectiveGaussian, MatchesAPlainReading) {
    const Bitmap24 src = TestPicture(53, 41, 3);
    const std::vector<std::pair<int, float>> cases = {{8, 7.5f},  {1, 0.1f},  {100, 50.0f}, {100, 0.1f},
                                                      {1, 50.0f}, {20, 2.5f}, {5, 1.01f},   {60, 13.3f}};
    for (const auto& [t, rho] : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << t << " radius " << rho);
        EXPECT_EQ(FirstDifference(Scheduled(src, SelectiveValues(t, rho)),
                                  ReferenceSelective(src, t, rho, SchedulerGrid(src))),
                  "");
    }
}

// Rows wider than a chunk of lanes and tap counts that are not multiples of the taps summed
// together, through the double sums of the plain level and the fused ones of the vector levels.
TEST(SelectiveGaussian, WideRowsMatchAPlainReadingOnEveryLevel) {
    const Bitmap24 src = TestPicture(301, 23, 7);
    // These radii give 17, 9, 23 and 3 taps. Threshold 255 accepts every neighbour, which leaves a
    // gaussian without selection.
    const std::vector<std::pair<int, float>> cases = {{8, 7.5f}, {30, 3.2f}, {255, 11.0f}, {3, 0.6f}};
    for (const auto& [t, rho] : cases) {
        const Bitmap24 reference = ReferenceSelective(src, t, rho, SchedulerGrid(src));
        for (TIsa isa : LevelsOfThisProcessor()) {
            // The object needs a name so that it lives until the render below has finished.
            ScopedIsa level(isa);
            EXPECT_EQ(FirstDifference(Scheduled(src, SelectiveValues(t, rho)), reference), "")
                << "threshold " << t << " radius " << rho << " on " << IsaName(isa);
        }
    }
}

TEST(SelectiveGaussian, SameForEveryBlockLayout) {
    const Bitmap24 src = TestPicture(90, 70, 5);
    for (const auto& [t, rho] : std::vector<std::pair<int, float>>{{8, 7.5f}, {30, 12.3f}, {100, 50.0f}}) {
        const Bitmap24 whole = RenderOverGrid(src, SelectiveValues(t, rho), GridLayout(90, 70, 1, 1));
        EXPECT_EQ(FirstDifference(Scheduled(src, SelectiveValues(t, rho)), whole), "");
        // The last two layouts cut the picture into strips one pixel high or one pixel wide, so at
        // radius 50 almost every value a block needs lies in other blocks.
        for (auto [c, r] : std::vector<std::array<int, 2>>{{3, 7}, {13, 2}, {1, 70}, {90, 1}})
            EXPECT_EQ(FirstDifference(RenderOverGrid(src, SelectiveValues(t, rho), GridLayout(90, 70, c, r)),
                                      whole),
                      "")
                << t << " " << rho << " " << c << "x" << r;
    }
}

TEST(SelectiveGaussian, FlatAreasStayAndStepsBeyondTheThresholdStaySharp) {
    for (TRGB24 p : {TRGB24{0, 0, 0}, TRGB24{255, 255, 255}, TRGB24{17, 200, 93}}) {
        const Bitmap24 flat = FlatPicture(31, 23, p);
        EXPECT_EQ(FirstDifference(Scheduled(flat, SelectiveValues(100, 50.0f)), flat), "");
        EXPECT_EQ(FirstDifference(Scheduled(flat, SelectiveValues(1, 7.5f)), flat), "");
    }
    // Four flat quarters, neighbours 40 apart in every channel.
    Bitmap24 steps(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // The values are 60 and 100 in the upper half, 140 and 180 in the lower, so neighbours
            // differ by 40 along a row and by 80 along a column.
            const std::uint8_t v = std::uint8_t(60 + 40 * (x >= 20) + 80 * (y >= 15));
            steps.Pixel(x, y) = {v, std::uint8_t(255 - v), v};
        }
    // 39 is one less than the smallest step, so no tap crosses an edge; 40 just admits the step
    // along the rows, which shows that the limit is inclusive.
    EXPECT_EQ(FirstDifference(Scheduled(steps, SelectiveValues(39, 9.0f)), steps), "");
    const Bitmap24 blurred = Scheduled(steps, SelectiveValues(40, 9.0f));
    EXPECT_NE(FirstDifference(blurred, steps), "");
    EXPECT_EQ(FirstDifference(blurred, ReferenceSelective(steps, 40, 9.0f, SchedulerGrid(steps))), "");
}

TEST(UnSharpen, MatchesAPlainReadingOverTheSchedulerGrid) {
    const Bitmap24 src = TestPicture(83, 61, 7);
    const std::vector<std::array<int, 2>> cases = {{2, 10}, {1, 1},   {10, 100}, {5, 50},
                                                   {3, 51}, {1, 100}, {10, 1}};
    for (const auto& [r, a] : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << r << " amount " << a);
        EXPECT_EQ(FirstDifference(Scheduled(src, UnSharpenValues(r, a)),
                                  ReferenceUnSharpen(src, r, a, SchedulerGrid(src))),
                  "");
        // A second layout with its own reference: near inner block edges the two grids may give
        // different pixels, so each result is compared only with a reference over the same grid.
        const auto grid = GridLayout(83, 61, 4, 3);
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, UnSharpenValues(r, a), grid),
                                  ReferenceUnSharpen(src, r, a, grid)),
                  "");
    }
}

TEST(UnSharpen, FlatGreyGainsALevelOnlyAboveAmount50) {
    // Where truncation leaves the blurred luma of a flat area one level low, D[1] = Round(k) adds nothing
    // up to Amount 50 (Round(0.5) = 0) and one level above it; where it equals Y nothing changes.
    int lifted = 0, kept = 0;
    // With a single block the region starts at (0, 0), so yb can be indexed by picture coordinates
    // below.
    const auto whole = GridLayout(9, 7, 1, 1);
    for (int v = 0; v < 256; ++v) {
        const std::uint8_t c = std::uint8_t(v);
        const Bitmap24 grey = FlatPicture(9, 7, {c, c, c});
        const LumaBlur blur = ReferenceLumaBlur(grey, whole[0], 2);
        const Bitmap24 at50 = RenderOverGrid(grey, UnSharpenValues(2, 50), whole);
        const Bitmap24 at51 = RenderOverGrid(grey, UnSharpenValues(2, 51), whole);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                const int d = v - blur.yb[std::size_t(y)][std::size_t(x)];
                // Truncation may lower a flat level but must not raise it.
                ASSERT_GE(d, 0) << v;
                if (d > 1) continue;
                EXPECT_EQ(at50.Pixel(x, y).G, v) << v;
                // For d = 1, 0.51 rounds to 1 and lifts the pixel by one level, except that white
                // stays at 255. For d = 0 the expected value is v.
                EXPECT_EQ(at51.Pixel(x, y).G, std::min(v + d, 255)) << v;
                (d == 1 ? lifted : kept) += 1;
            }
    }
    // Both kinds of pixel must occur, or one half of the claim would pass without having been
    // tested.
    EXPECT_GT(lifted, 0);
    EXPECT_GT(kept, 0);
}

TEST(Clarity, WorkedNumbers) {
    // s = 200 and g = 200 + 128 - 150 = 178; o = 255 - ((55 * 77) >> 7) = 255 - 33 = 222; 200 + 22
    // * 200 / 255 = 200 + 17 = 217.
    EXPECT_EQ(ReferenceClarityLuma(200, 150, 100), 217);
    // The mirrored g is 77, so o = 255 - ((55 * 178) >> 7) = 255 - 76 = 179. The division -4200 /
    // 255 cuts towards zero to -16, which gives 184 and not 183.
    EXPECT_EQ(ReferenceClarityLuma(200, 150, -100), 184);
    // The same through the filter: a grey 200 dot on a grey ground chosen so that its blurred luma is 150.
    bool found = false;
    for (int ground = 100; ground < 200 && !found; ++ground) {
        Bitmap24 src =
            FlatPicture(11, 11, {std::uint8_t(ground), std::uint8_t(ground), std::uint8_t(ground)});
        src.Pixel(5, 5) = {200, 200, 200};
        const TBlockRect whole{0, 0, 10, 10};
        // Radius 5 around the whole picture adds nothing, so [5][5] is the dot itself. Most
        // grounds miss 150, hence the search, and found fails the test if none hits it.
        if (ReferenceLumaBlur(src, whole, 5).yb[5][5] != 150) continue;
        found = true;
        const auto grid = GridLayout(11, 11, 1, 1);
        const TRGB24 up = RenderOverGrid(src, ClarityValues(100), grid).Pixel(5, 5);
        const TRGB24 down = RenderOverGrid(src, ClarityValues(-100), grid).Pixel(5, 5);
        EXPECT_TRUE(up.R == 217 && up.G == 217 && up.B == 217) << int(up.R) << " ground " << ground;
        EXPECT_TRUE(down.R == 184 && down.G == 184 && down.B == 184) << int(down.R) << " ground " << ground;
    }
    EXPECT_TRUE(found);
}

TEST(Clarity, AmountZeroCopiesThePicture) {
    const Bitmap24 src = TestPicture(47, 33, 9);
    EXPECT_EQ(FirstDifference(Scheduled(src, ClarityValues(0)), src), "");
}

TEST(Clarity, MatchesAPlainReadingOverTheSchedulerGrid) {
    const Bitmap24 src = TestPicture(83, 61, 8);
    // At 1 and -1, s is 2 and o differs from Y by at most 127, so 254 / 255 cuts to zero and no
    // luma changes. The pixels still go through the colour conversion, unlike at amount 0.
    for (int a : {100, -100, -37, -1, 1, 50}) {
        SCOPED_TRACE(a);
        EXPECT_EQ(
            FirstDifference(Scheduled(src, ClarityValues(a)), ReferenceClarity(src, a, SchedulerGrid(src))),
            "");
        const auto grid = GridLayout(83, 61, 2, 6);
        EXPECT_EQ(
            FirstDifference(RenderOverGrid(src, ClarityValues(a), grid), ReferenceClarity(src, a, grid)), "");
    }
}

TEST(SelectiveAndSharpen, SameForOneAndEightThreads) {
    const Bitmap24 src = TestPicture(101, 77, 12);
    for (const TGfxValues& v : {Defaults(kSelective), SelectiveValues(100, 50.0f), Defaults(kUnSharpen),
                                UnSharpenValues(10, 100), ClarityValues(100), ClarityValues(-63)}) {
        SCOPED_TRACE(v.GfxId);
        // Both runs use the same 25-block grid, so the effects that depend on the layout must
        // agree as well; only the order and the sharing of blocks differ.
        EXPECT_EQ(FirstDifference(Scheduled(src, v, 1), Scheduled(src, v, 8)), "");
    }
}

TEST(SelectiveAndSharpen, TinyPicturesAndRangeEndsMatchThePlainReading) {
    // Sides under five leave all but the last block empty in that direction, and 5 to 9 give
    // blocks one pixel wide or high. At 1x1 the recursive blur runs on lines of one element.
    const std::vector<std::array<int, 2>> sizes = {{1, 1}, {1, 9}, {9, 1}, {4, 4}, {6, 5}, {2, 13}};
    for (const auto& [w, h] : sizes) {
        const Bitmap24 src = TestPicture(w, h, std::uint32_t(w * 17 + h));
        const auto grid = SchedulerGrid(src);
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        for (const auto& [t, rho] :
             std::vector<std::pair<int, float>>{{1, 0.1f}, {100, 0.1f}, {1, 50.0f}, {100, 50.0f}})
            EXPECT_EQ(FirstDifference(Scheduled(src, SelectiveValues(t, rho), 2),
                                      ReferenceSelective(src, t, rho, grid)),
                      "")
                << t << " " << rho;
        for (const auto& [r, a] : std::vector<std::array<int, 2>>{{1, 1}, {1, 100}, {10, 1}, {10, 100}})
            EXPECT_EQ(FirstDifference(Scheduled(src, UnSharpenValues(r, a), 2),
                                      ReferenceUnSharpen(src, r, a, grid)),
                      "")
                << r << " " << a;
        for (int a : {-100, 0, 100})
            EXPECT_EQ(FirstDifference(Scheduled(src, ClarityValues(a), 2), ReferenceClarity(src, a, grid)),
                      "")
                << a;
    }
}

// Canny edge detector: an independent step-by-step reading of its arithmetic compared pixel for pixel,
// the behaviour of suppression and hysteresis on drawn pictures, and a trace along a connected edge of
// about a million pixels.
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

constexpr int kCanny = EffectId("Canny");

TGfxValues CannyValues(float radius, int lo, int hi) {
    TGfxValues v;
    v.GfxId = kCanny;
    v.GfxFloat[0] = radius;
    v.GfxInt[0] = lo;
    v.GfxInt[1] = hi;
    return v;
}

// ---- The reading: naive loops, no tables, the work map as three bytes per pixel. ----

struct RefConstants {
    float sigma, q, lambda, nu, b, g;
};

RefConstants RefSmoothing(float radius) {
    RefConstants k;
    const long double r = radius;
    k.sigma = float(std::sqrt(-(r * r) / (2.0L * std::log(1.0L / 255.0L))));
    if (k.sigma <= 0) k.sigma = 0.01f;
    k.q = float(1.155393654163047556L * (long double)k.sigma);
    k.lambda = float((long double)k.q * (long double)k.q / 4.0L);
    const long double l = k.lambda;
    k.nu = float((1.0L + 2.0L * l - std::sqrt(1.0L + 4.0L * l)) / (2.0L * l));
    k.b = float(1.0L / (1.0L - (long double)k.nu));
    k.g = float(std::pow((long double)k.nu / l, 2.0L) * 255.0L);
    return k;
}

struct Cell {
    std::uint8_t value, direction, visited;
};

void RefBlock(const Bitmap24& src, float radius, int lo, int hi, const TBlockRect& blk, Bitmap24& out) {
    const int W = src.Width(), H = src.Height();
    const int m = std::max(int(std::ceil(2.0L * (long double)radius)), 5);
    const int x0 = std::max(blk.sX - m, 0), x1 = std::min(blk.eX + m, W - 1);
    const int y0 = std::max(blk.sY - m, 0), y1 = std::min(blk.eY + m, H - 1);
    const int ow = x1 - x0, oh = y1 - y0;
    std::vector<std::vector<Cell>> map(std::size_t(oh + 1), std::vector<Cell>(std::size_t(ow + 1)));
    std::vector<std::vector<int>> M(std::size_t(oh + 1), std::vector<int>(std::size_t(ow + 1), 0));
    auto cell = [&](int x, int y) -> Cell& { return map[std::size_t(y)][std::size_t(x)]; };

    for (int y = 0; y <= oh; ++y)
        for (int x = 0; x <= ow; ++x) {
            const TRGB24 p = src.Pixel(x0 + x, y0 + y);
            cell(x, y) = {std::uint8_t((7471 * p.B + 38470 * p.G + 19595 * p.R) >> 16), 0, 0};
        }

    const RefConstants k = RefSmoothing(radius);
    std::vector<float> buf(std::size_t(std::max(ow, oh) + 1));
    auto smoothLine = [&](int n, auto&& at) {
        for (int i = 0; i <= n; ++i) buf[i] = float((long double)at(i).value / 255.0L);
        for (int twice = 0; twice < 2; ++twice) {
            buf[0] = float((long double)buf[0] * k.b);
            for (int i = 1; i <= n; ++i) buf[i] = float(buf[i] + (long double)k.nu * buf[i - 1]);
            buf[n] = float((long double)buf[n] * k.b);
            for (int i = n; i >= 1; --i) buf[i - 1] = float(buf[i - 1] + (long double)k.nu * buf[i]);
        }
        for (int i = 0; i <= n; ++i) at(i).value = std::uint8_t(int(std::trunc((long double)buf[i] * k.g)));
    };
    for (int x = 0; x <= ow; ++x) smoothLine(oh, [&](int i) -> Cell& { return cell(x, i); });
    for (int y = 0; y <= oh; ++y) smoothLine(ow, [&](int i) -> Cell& { return cell(i, y); });

    const long double pi = 3.14159265358979323846264338327950288L;
    for (int y = 1; y < oh; ++y)
        for (int x = 1; x < ow; ++x) {
            auto v = [&](int dx, int dy) { return int(cell(x + dx, y + dy).value); };
            const int a = v(-1, -1) + 2 * v(0, -1) + v(1, -1) - v(-1, 1) - 2 * v(0, 1) - v(1, 1);
            const int c = -v(-1, -1) + v(1, -1) - 2 * v(-1, 0) + 2 * v(1, 0) - v(-1, 1) + v(1, 1);
            M[y][x] = int(std::nearbyint(std::sqrt((long double)a * a + (long double)c * c)));
            const long double theta = std::atan2((long double)float(a), (long double)float(c)) * 180.0L / pi;
            cell(x, y).direction = std::uint8_t(int(std::trunc((theta + 202.5L) / 45.0L)) % 4);
        }
    for (int y = 1; y < oh; ++y)
        for (int x = 1; x < ow; ++x) {
            int n1 = 0, n2 = 0;
            switch (cell(x, y).direction) {
            case 0: n1 = M[y][x + 1], n2 = M[y][x - 1]; break;
            case 1: n1 = M[y + 1][x - 1], n2 = M[y - 1][x + 1]; break;
            case 2: n1 = M[y + 1][x], n2 = M[y - 1][x]; break;
            case 3: n1 = M[y + 1][x + 1], n2 = M[y - 1][x - 1]; break;
            }
            const int mm = M[y][x];
            cell(x, y).value = std::uint8_t(mm > n1 && mm > n2 ? std::min(mm, 255) : 0);
        }
    for (int y = 0; y <= oh; ++y)
        for (int x = 0; x <= ow; ++x) {
            if (y == 0 || y == oh || x == 0 || x == ow) cell(x, y).value = 0;
            cell(x, y).visited = 0;
        }

    // Hysteresis read as its resulting set: seeds, then grow through pixels above LoThreshold until
    // nothing changes. No trace order is involved.
    for (int y = 0; y <= oh; ++y)
        for (int x = 0; x <= ow; ++x)
            if (cell(x, y).value >= hi && cell(x, y).value > lo) cell(x, y).visited = 255;
    for (bool grown = true; grown;) {
        grown = false;
        for (int y = 0; y <= oh; ++y)
            for (int x = 0; x <= ow; ++x) {
                Cell& p = cell(x, y);
                if (p.visited || p.value <= lo) continue;
                for (int dy = -1; dy <= 1 && !p.visited; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx > ow || ny > oh || !cell(nx, ny).visited) continue;
                        p.visited = 255;
                        grown = true;
                        break;
                    }
            }
    }
    for (int y = 0; y <= oh; ++y)
        for (int x = 0; x <= ow; ++x)
            if (cell(x, y).visited) cell(x, y).value = 255;

    for (int y = blk.sY; y <= blk.eY; ++y)
        for (int x = blk.sX; x <= blk.eX; ++x) {
            const std::uint8_t c = cell(x - x0, y - y0).value == 255 ? 0 : 255;
            out.Pixel(x, y) = {c, c, c};
        }
}

Bitmap24 Reference(const Bitmap24& src, const TGfxValues& v, const std::vector<TBlockRect>& grid) {
    Bitmap24 out = src;
    for (const TBlockRect& b : grid)
        if (b.eX >= b.sX && b.eY >= b.sY) RefBlock(src, v.GfxFloat[0], v.GfxInt[0], v.GfxInt[1], b, out);
    return out;
}

int Grey(const Bitmap24& b, int x, int y) {
    return b.Pixel(x, y).G;
}

// Discs, a ramp and bars with soft sides: long connected edges, strong and weak, over mild noise.
Bitmap24 ShapesPicture(int w, int h) {
    Bitmap24 b(w, h);
    std::uint32_t s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            int l = 40 + x * 60 / w + int(s >> 29);
            const int dx = x - w / 3, dy = y - h / 2;
            if (dx * dx + dy * dy < (h / 3) * (h / 3)) l += 120;
            const int ex = x - 3 * w / 4, ey = y - h / 3;
            if (ex * ex + 2 * ey * ey < (h / 5) * (h / 5)) l -= 30;
            if ((x / 6) % 4 == 0 && y > 2 * h / 3) l += 25 + (x % 6) * 5;
            const std::uint8_t c = std::uint8_t(std::clamp(l, 0, 255));
            b.Pixel(x, y) = {std::uint8_t(c / 2), c, std::uint8_t(255 - c / 3)};
        }
    return b;
}

bool OuterRingIsWhite(const Bitmap24& b) {
    for (int x = 0; x < b.Width(); ++x)
        if (Grey(b, x, 0) != 255 || Grey(b, x, b.Height() - 1) != 255) return false;
    for (int y = 0; y < b.Height(); ++y)
        if (Grey(b, 0, y) != 255 || Grey(b, b.Width() - 1, y) != 255) return false;
    return true;
}

struct Setting {
    float radius;
    int lo, hi;
};

const Setting kSettings[] = {
    {5, 30, 60},  {0.1f, 30, 60}, {0.1f, 0, 0},   {15, 30, 60}, {15, 0, 255},    {2.6f, 255, 255},
    {1, 100, 20}, {7.3f, 255, 0}, {0.1f, 0, 255}, {3, 10, 90},  {11.1f, 60, 61}, {4.5f, 1, 254},
};

} // namespace

TEST(Canny, ReadingReproducesTheWorkedSmoothingConstants) {
    const RefConstants k5 = RefSmoothing(5);
    EXPECT_NEAR(k5.sigma, 1.5019, 5e-5);
    EXPECT_NEAR(k5.nu, 0.33396, 5e-6);
    for (float r : {0.1f, 1.0f, 7.5f, 15.0f}) EXPECT_NEAR(RefSmoothing(r).sigma, r / 3.3290, r * 1e-4);
    const RefConstants k01 = RefSmoothing(0.1f);
    EXPECT_NEAR(k01.sigma, 0.03, 0.001);
    EXPECT_NEAR(k01.nu, 0.0003, 0.00003);
    // Unit gain for a constant signal: b^4 * g is 255.
    for (float r : {0.1f, 5.0f, 15.0f}) {
        const RefConstants k = RefSmoothing(r);
        EXPECT_NEAR(std::pow((long double)k.b, 4) * k.g, 255, 1e-3);
    }
}

TEST(Canny, MatchesTheReadingOverTheSchedulerGrid) {
    const Bitmap24 pictures[] = {TestPicture(57, 43, 5), ShapesPicture(90, 70)};
    for (const Bitmap24& src : pictures)
        for (const Setting& s : kSettings) {
            const TGfxValues v = CannyValues(s.radius, s.lo, s.hi);
            const Bitmap24 out = Scheduled(src, v, 4);
            ASSERT_EQ(FirstDifference(out, Reference(src, v, GridLayout(src.Width(), src.Height(), 5, 5))),
                      "")
                << "radius " << s.radius << " lo " << s.lo << " hi " << s.hi;
            EXPECT_TRUE(OuterRingIsWhite(out));
        }
}

TEST(Canny, MatchesTheReadingOverOtherLayouts) {
    const Bitmap24 src = ShapesPicture(150, 110);
    const std::vector<TBlockRect> layouts[] = {GridLayout(150, 110, 1, 1), GridLayout(150, 110, 3, 2),
                                               GridLayout(150, 110, 7, 9)};
    for (const auto& grid : layouts)
        for (const Setting& s : {Setting{5, 30, 60}, Setting{0.1f, 10, 40}, Setting{15, 5, 200}}) {
            const TGfxValues v = CannyValues(s.radius, s.lo, s.hi);
            ASSERT_EQ(FirstDifference(RenderOverGrid(src, v, grid), Reference(src, v, grid)), "")
                << grid.size() << " blocks, radius " << s.radius;
        }
}

TEST(Canny, SameResultForOneAndEightThreads) {
    const Bitmap24 src = ShapesPicture(301, 211);
    for (const TGfxValues& v : {Defaults(kCanny), CannyValues(0.1f, 0, 0), CannyValues(15, 20, 40)}) {
        const Bitmap24 one = Scheduled(src, v, 1);
        EXPECT_EQ(FirstDifference(Scheduled(src, v, 8), one), "");
    }
    EXPECT_EQ(Defaults(kCanny), (CannyValues(5, 30, 60)));
}

// Truncating the smoothed values can lose one level at the far end of a line, where the backward
// sweeps start, so a flat picture is not perfectly flat after smoothing: magnitudes up to 8 appear
// next to the far edges of the enlarged area. Above that LoThreshold a flat picture is all white;
// below it the result still follows the reading.
TEST(Canny, UniformPictureIsAllWhite) {
    const Bitmap24 white = FlatPicture(37, 29, {255, 255, 255});
    const auto grid = GridLayout(37, 29, 5, 5);
    for (int level = 0; level < 256; level += 17)
        for (float r : {0.1f, 2.6f, 5.0f, 15.0f}) {
            const auto c = std::uint8_t(level);
            const Bitmap24 flat = FlatPicture(37, 29, {c, std::uint8_t(255 - c), c});
            for (const auto& [lo, hi] :
                 {std::pair{8, 8}, std::pair{8, 255}, std::pair{30, 60}, std::pair{200, 0}})
                ASSERT_EQ(FirstDifference(RenderOverGrid(flat, CannyValues(r, lo, hi), grid), white), "")
                    << "level " << level << " radius " << r << " lo " << lo;
            const TGfxValues v = CannyValues(r, 0, 0);
            ASSERT_EQ(FirstDifference(RenderOverGrid(flat, v, grid), Reference(flat, v, grid)), "")
                << "level " << level;
        }
}

// With Radius 0.1 the smoothing keeps the drawn levels (at most one level lower), so the gradients
// of these drawings are known; LoThreshold 20 hides the few levels lost at the ends of the lines.
TEST(Canny, SuppressionIsStrict) {
    // A step between two columns gives two equal magnitudes side by side: neither survives.
    Bitmap24 step = FlatPicture(21, 15, {0, 0, 0});
    for (int y = 0; y < 15; ++y)
        for (int x = 11; x < 21; ++x) step.Pixel(x, y) = {200, 200, 200};
    EXPECT_EQ(FirstDifference(RenderOneBlock(step, CannyValues(0.1f, 20, 20)),
                              FlatPicture(21, 15, {255, 255, 255})),
              "");

    // A bright column has its maxima one pixel to either side; the column itself has no gradient.
    Bitmap24 line = FlatPicture(21, 15, {0, 0, 0});
    for (int y = 0; y < 15; ++y) line.Pixel(10, y) = {200, 200, 200};
    const Bitmap24 out = RenderOneBlock(line, CannyValues(0.1f, 20, 20));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 21; ++x) {
            const bool edge = (x == 9 || x == 11) && y > 0 && y < 14;
            ASSERT_EQ(Grey(out, x, y), edge ? 0 : 255) << x << "," << y;
        }
}

TEST(Canny, ThresholdsOnADrawnLine) {
    // A column of level L gives magnitude 4L beside it, or 4(L - 1) after smoothing: 160 or 156 for
    // level 40, saturated at 255 for level 200. The second picture joins a short strong piece to a
    // long weak one.
    Bitmap24 weak = FlatPicture(25, 40, {0, 0, 0}), strong = weak, joined = weak;
    for (int y = 0; y < 40; ++y) {
        weak.Pixel(12, y) = {40, 40, 40};
        strong.Pixel(12, y) = {200, 200, 200};
        joined.Pixel(12, y) = y < 5 ? TRGB24{200, 200, 200} : TRGB24{40, 40, 40};
    }
    auto beside = [](const Bitmap24& out) {
        int n = 0;
        for (int y = 1; y < 39; ++y) n += (Grey(out, 11, y) == 0) + (Grey(out, 13, y) == 0);
        return n;
    };
    auto black = [](const Bitmap24& out) {
        int n = 0;
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x) n += Grey(out, x, y) == 0;
        return n;
    };
    struct Case {
        const Bitmap24* picture;
        int lo, hi;
        int expectedBlack; // all of them beside the line
    };
    const Case cases[] = {
        {&weak, 30, 60, 76},                             // weak but a seed everywhere
        {&weak, 30, 200, 0},                             // no seed
        {&weak, 200, 0, 0},                              // Lo >= Hi: only values above Lo
        {&weak, 255, 0, 0},                              // Lo 255 traces nothing
        {&strong, 255, 255, 76},                         // saturated values are black without any trace
        {&strong, 254, 255, 76}, {&joined, 30, 200, 76}, // the strong piece seeds the whole weak line
        {&joined, 170, 200, 10}, // weak part below Lo: rows 1..5, saturated down to the junction
    };
    for (const Case& c : cases) {
        const Bitmap24 out = RenderOneBlock(*c.picture, CannyValues(0.1f, c.lo, c.hi));
        EXPECT_EQ(beside(out), c.expectedBlack) << c.lo << " " << c.hi;
        EXPECT_EQ(black(out), c.expectedBlack) << c.lo << " " << c.hi;
    }
}

TEST(Canny, WithLoAtLeastHiTheHighThresholdDoesNotMatter) {
    const Bitmap24 src = ShapesPicture(120, 90);
    for (int lo : {0, 17, 60, 254}) {
        const Bitmap24 base = Scheduled(src, CannyValues(5, lo, 0), 4);
        for (int hi : {1, lo / 2, lo})
            EXPECT_EQ(FirstDifference(Scheduled(src, CannyValues(5, lo, hi), 4), base), "");
    }
}

// A square spiral of weak lines, eight pixels apart, strong only at its outer start: its edges form
// one chain of about a million pixels that only the trace from that start can reach. A recursive
// trace would need a call for every one of them.
TEST(Canny, TracesAMillionPixelEdgeWithoutDeepRecursion) {
    const int n = 2000, gap = 8;
    Bitmap24 src = FlatPicture(n, n, {0, 0, 0});
    int x = 10, y = 10, drawn = 0;
    const int step[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    int length = n - 21;
    for (int leg = 0; length > 0; ++leg) {
        for (int i = 0; i < length; ++i) {
            const std::uint8_t l = drawn < 40 ? 200 : 40;
            src.Pixel(x, y) = {l, l, l};
            x += step[leg % 4][0];
            y += step[leg % 4][1];
            ++drawn;
        }
        if (leg % 2 == 0 && leg > 0) length -= gap; // legs L, L, L, L-g, L-g, L-2g, L-2g, ...
    }
    const std::vector<TBlockRect> one = GridLayout(n, n, 1, 1);
    const Bitmap24 traced = RenderOverGrid(src, CannyValues(0.1f, 30, 200), one);
    // Every pixel above LoThreshold is a seed here, so this is the set that the trace must reach.
    const Bitmap24 everyWeak = RenderOverGrid(src, CannyValues(0.1f, 30, 30), one);
    EXPECT_EQ(FirstDifference(traced, everyWeak), "");
    int black = 0;
    for (int yy = 0; yy < n; ++yy)
        for (int xx = 0; xx < n; ++xx) black += Grey(traced, xx, yy) == 0;
    EXPECT_GT(black, 900000);
    EXPECT_GT(drawn, 450000);
}

TEST(Canny, TinyPicturesAndRangeEndsRenderCleanly) {
    const int sizes[][2] = {{1, 1}, {1, 13}, {13, 1}, {2, 2}, {4, 4}, {3, 7}, {12, 5}};
    for (const auto& wh : sizes)
        for (float r : {0.1f, 15.0f})
            for (int lo : {0, 255})
                for (int hi : {0, 255}) {
                    const Bitmap24 src = TestPicture(wh[0], wh[1], 11);
                    const TGfxValues v = CannyValues(r, lo, hi);
                    const Bitmap24 out = Scheduled(src, v, 4);
                    ASSERT_EQ(FirstDifference(out, Reference(src, v, GridLayout(wh[0], wh[1], 5, 5))), "")
                        << wh[0] << "x" << wh[1] << " radius " << r << " lo " << lo << " hi " << hi;
                    ASSERT_TRUE(OuterRingIsWhite(out));
                }
}

TEST(Canny, ValuesOutsideTheControlsRangesStayInsideTheBuffers) {
    const Bitmap24 src = TestPicture(40, 31);
    for (const Setting& s : {Setting{0, 30, 60}, Setting{100, 30, 60}, Setting{-3, 30, 60}, Setting{5, -1, 0},
                             Setting{5, -1000, 300}, Setting{5, 400, -400}}) {
        const HeadlessResult r = RenderWithScheduler(src, CannyValues(s.radius, s.lo, s.hi), 4);
        EXPECT_TRUE(r.failures.empty());
        EXPECT_EQ(r.picture.Width(), 40);
    }
    // A LoThreshold below 0 lets a trace run over the zero border; it still stops at the area's edge.
    const Bitmap24 all = RenderOneBlock(src, CannyValues(5, -1, 0));
    EXPECT_EQ(FirstDifference(all, FlatPicture(40, 31, {0, 0, 0})), "");
}

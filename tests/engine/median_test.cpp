// Median, Hybrid median and Sharpen: the kernel and rank numbers, the edge rule, an independent
// per-pixel reading of the three effects, and their invariants.
#include "engine/cpu_features.h"
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

constexpr int kMedian = EffectId("Median"), kHybrid = EffectId("Hybrid median"),
              kSharpen = EffectId("Sharpen");

TRGB24 Grey(int v) {
    return {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)};
}

// --- Independent reading: every window gathered afresh and ranked by selection. ---

// Mirror above and left, repeat below and right, and a mirror that overshoots the far edge stops there.
int EdgeMapped(int v, int last) {
    return std::min(v < 0 ? -v : v, last);
}

std::uint8_t TRGB24::*const kChannels[3] = {&TRGB24::B, &TRGB24::G, &TRGB24::R};

Bitmap24 MedianReference(const Bitmap24& src, int shape, int r, int p) {
    const int w = src.Width(), h = src.Height();
    Bitmap24 out(w, h);
    std::vector<int> window;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (auto ch : kChannels) {
                window.clear();
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx)
                        if (shape != 0 || dx * dx + dy * dy <= r * r + 1)
                            window.push_back(src.Pixel(EdgeMapped(x + dx, w - 1), EdgeMapped(y + dy, h - 1)).*
                                             ch);
                const auto n = static_cast<long long>(window.size());
                const auto t = std::ptrdiff_t(((n - 1) * p + 50) / 100);
                std::nth_element(window.begin(), window.begin() + t, window.end());
                out.Pixel(x, y).*ch = std::uint8_t(window[std::size_t(t)]);
            }
    return out;
}

Bitmap24 HybridReference(const Bitmap24& src, int level) {
    const int w = src.Width(), h = src.Height();
    auto at = [&](int x, int y) { return src.Pixel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); };
    Bitmap24 out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (auto ch : kChannels) {
                std::vector<int> diagonal{at(x, y).*ch}, cross{at(x, y).*ch};
                for (int g = 1; g <= level; ++g) {
                    for (int sx : {-1, 1})
                        for (int sy : {-1, 1}) diagonal.push_back(at(x + sx * g, y + sy * g).*ch);
                    for (int s : {-1, 1}) {
                        cross.push_back(at(x + s * g, y).*ch);
                        cross.push_back(at(x, y + s * g).*ch);
                    }
                }
                std::sort(diagonal.begin(), diagonal.end());
                std::sort(cross.begin(), cross.end());
                int three[3] = {diagonal[std::size_t(2 * level)], cross[std::size_t(2 * level)],
                                at(x, y).*ch};
                std::sort(three, three + 3);
                out.Pixel(x, y).*ch = std::uint8_t(three[1]);
            }
    return out;
}

Bitmap24 SharpenReference(const Bitmap24& src, int strength) {
    Bitmap24 out = MedianReference(src, 0, strength, 50);
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x)
            for (auto ch : kChannels) {
                const int v = src.Pixel(x, y).*ch, m = out.Pixel(x, y).*ch;
                out.Pixel(x, y).*ch = std::uint8_t(std::clamp(v + (127 * (v - m)) / 255, 0, 255));
            }
    return out;
}

Bitmap24 Reference(const Bitmap24& src, const TGfxValues& v) {
    switch (v.GfxId) {
    case kMedian: return MedianReference(src, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2]);
    case kHybrid: return HybridReference(src, v.GfxInt[0]);
    default: return SharpenReference(src, v.GfxInt[0]);
    }
}

std::string Describe(const TGfxValues& v) {
    return "effect " + std::to_string(v.GfxId) + " (" + std::to_string(v.GfxInt[0]) + ", " +
           std::to_string(v.GfxInt[1]) + ", " + std::to_string(v.GfxInt[2]) + ")";
}

} // namespace

// A window whose first z kernel cells (in raster order) are dark and whose other kernel cells are
// bright, everything outside the kernel dark: the centre comes out bright exactly when z <= t, which
// pins the kernel's cells and the rounded rank position together.
TEST(Median, KernelSizeAndRankPosition) {
    struct Case {
        int shape, r, p, cells, t;
    };
    const Case cases[] = {
        {0, 1, 50, 9, 4},   {0, 2, 50, 21, 10},    {0, 2, 33, 21, 7}, // 6.6 rounds up
        {0, 3, 50, 37, 18}, {0, 10, 50, 325, 162}, {0, 10, 0, 325, 0},  {0, 10, 100, 325, 324},
        {1, 1, 50, 9, 4},   {1, 2, 33, 25, 8},     {1, 3, 100, 49, 48}, {1, 4, 1, 81, 1},
    };
    for (const Case& c : cases) {
        const int size = 2 * c.r + 3, mid = c.r + 1;
        auto inside = [&](int dx, int dy) {
            return std::abs(dx) <= c.r && std::abs(dy) <= c.r &&
                   (c.shape != 0 || dx * dx + dy * dy <= c.r * c.r + 1);
        };
        int cells = 0;
        for (int dy = -c.r; dy <= c.r; ++dy)
            for (int dx = -c.r; dx <= c.r; ++dx) cells += inside(dx, dy);
        ASSERT_EQ(cells, c.cells) << c.shape << " r " << c.r;

        for (int z : {c.t, c.t + 1}) {
            Bitmap24 src = FlatPicture(size, size, Grey(0));
            int dark = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (inside(x - mid, y - mid) && dark++ >= z) src.Pixel(x, y) = Grey(255);
            const TRGB24 centre = RenderOneBlock(src, Values(kMedian, {c.shape, c.r, c.p})).Pixel(mid, mid);
            EXPECT_EQ(centre.G, z <= c.t ? 255 : 0)
                << "shape " << c.shape << " r " << c.r << " P " << c.p << " z " << z;
        }
    }
}

// One dark edge line in a bright picture, 3 x 3 median: a mirrored edge sees the bright line twice
// (bright wins), a repeated edge sees the dark line twice (dark wins).
TEST(Median, MirrorsTopAndLeftRepeatsBottomAndRight) {
    struct Case {
        const char* edge;
        bool row;     // the dark line is a row (else a column)
        bool first;   // it is the first row or column (else the last)
        int expected; // the median on the dark line
    };
    const Case cases[] = {{"top", true, true, 255},
                          {"bottom", true, false, 0},
                          {"left", false, true, 255},
                          {"right", false, false, 0}};
    const int w = 7, h = 6;
    for (const Case& c : cases) {
        Bitmap24 src = FlatPicture(w, h, Grey(255));
        const int line = c.first ? 0 : (c.row ? h - 1 : w - 1);
        for (int i = 0; i < (c.row ? w : h); ++i) (c.row ? src.Pixel(i, line) : src.Pixel(line, i)) = Grey(0);
        const Bitmap24 out = RenderOneBlock(src, Values(kMedian, {1, 1, 50}));
        // Away from the corners, where the crossing edge would join in.
        for (int i = 1; i < (c.row ? w : h) - 1; ++i) {
            const TRGB24 q = c.row ? out.Pixel(i, line) : out.Pixel(line, i);
            EXPECT_EQ(q.R, c.expected) << c.edge << " at " << i;
        }
    }
}

// Columns of a 2 x 1 picture seen from x = 0 with radius 2: -2 mirrors to 2, past the last column 1,
// and is taken there. Every row reads the only row, so the 25 samples hold column 0 five times.
TEST(Median, MirrorPastTheFarEdgeTakesTheFarEdge) {
    Bitmap24 src(2, 1);
    src.Pixel(0, 0) = Grey(10);
    src.Pixel(1, 0) = Grey(200);
    EXPECT_EQ(RenderOneBlock(src, Values(kMedian, {1, 2, 16})).Pixel(0, 0).B, 10);  // t = 4
    EXPECT_EQ(RenderOneBlock(src, Values(kMedian, {1, 2, 20})).Pixel(0, 0).B, 200); // t = 5
}

TEST(Median, PictureSmallerThanTheRadius) {
    const Bitmap24 src = TestPicture(4, 3, 11);
    for (int shape : {0, 1})
        for (int p : {0, 30, 50, 77, 100}) {
            const TGfxValues v = Values(kMedian, {shape, 10, p});
            const Bitmap24 expected = MedianReference(src, shape, 10, p);
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), expected), "") << Describe(v);
            EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 3).picture, expected), "") << Describe(v);
        }
}

TEST(Median, MatchesAnIndependentReading) {
    const Bitmap24 src = TestPicture(37, 29, 5);
    const auto grid = GridLayout(37, 29, 5, 5);
    for (int shape : {0, 1})
        for (int r : {1, 2, 3, 7, 10})
            for (int p : {0, 13, 50, 87, 100}) {
                const TGfxValues v = Values(kMedian, {shape, r, p});
                EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, grid), MedianReference(src, shape, r, p)),
                          "")
                    << Describe(v);
            }
    // Wide enough that the slide runs clear of both edges at the largest radius.
    const Bitmap24 wide = TestPicture(205, 2, 9);
    for (int shape : {0, 1}) {
        const TGfxValues v = Values(kMedian, {shape, 100, 37});
        EXPECT_EQ(FirstDifference(RenderOneBlock(wide, v), MedianReference(wide, shape, 100, 37)), "")
            << Describe(v);
    }
}

TEST(HybridMedian, MatchesAnIndependentReading) {
    const Bitmap24 src = TestPicture(31, 23, 2);
    for (int level = 1; level <= 7; ++level) {
        const TGfxValues v = Values(kHybrid, {level});
        EXPECT_EQ(
            FirstDifference(RenderOverGrid(src, v, GridLayout(31, 23, 5, 5)), HybridReference(src, level)),
            "")
            << level;
    }
}

// Runs of 128 pixels and their remainders, at every vector width the sorting network is built for.
TEST(HybridMedian, MatchesTheReadingOnEveryLevel) {
    for (const int width : {1, 5, 127, 128, 129, 203}) {
        const Bitmap24 src = TestPicture(width, 9, 4);
        for (TIsa isa : LevelsOfThisProcessor()) {
            ScopedIsa level(isa);
            for (int hybrid : {1, 3, 7})
                EXPECT_EQ(FirstDifference(RenderOneBlock(src, Values(kHybrid, {hybrid})),
                                          HybridReference(src, hybrid)),
                          "")
                    << "width " << width << " level " << hybrid << " on " << IsaName(isa);
        }
    }
}

// An isolated speck is removed; a thin line along either set's directions is kept.
TEST(HybridMedian, RemovesSpecksKeepsLines) {
    Bitmap24 speck = FlatPicture(9, 9, Grey(100));
    speck.Pixel(4, 4) = Grey(200);
    EXPECT_EQ(FirstDifference(RenderOneBlock(speck, Values(kHybrid, {1})), FlatPicture(9, 9, Grey(100))), "");

    Bitmap24 lines = FlatPicture(11, 11, Grey(100));
    for (int i = 0; i < 11; ++i) {
        lines.Pixel(i, 5) = Grey(200); // row: the cross set's direction
        lines.Pixel(i, i) = Grey(200); // diagonal: the diagonal set's direction
    }
    const Bitmap24 out = RenderOneBlock(lines, Values(kHybrid, {2}));
    for (int i = 2; i <= 8; ++i) {
        EXPECT_EQ(out.Pixel(i, 5).G, 200) << i;
        EXPECT_EQ(out.Pixel(i, i).G, 200) << i;
    }
}

// At Level 1 the clamped corner fills three of the cross set's five samples, so the corner is kept.
TEST(HybridMedian, CornerAtLevelOneKeepsItsValue) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        const Bitmap24 src = TestPicture(6, 5, seed);
        const Bitmap24 out = RenderOneBlock(src, Values(kHybrid, {1}));
        for (auto [x, y] : {std::pair{0, 0}, {5, 0}, {0, 4}, {5, 4}})
            for (auto ch : kChannels)
                EXPECT_EQ(out.Pixel(x, y).*ch, src.Pixel(x, y).*ch) << seed << " at " << x << "," << y;
    }
}

TEST(Sharpen, WorkedNumbers) {
    struct Case {
        int background, pixel, expected;
    };
    const Case cases[] = {
        {100, 200, 249}, // 200 + 12700 div 255
        {120, 130, 134}, // 130 + 1270 div 255 = 130 + 4
        {130, 120, 116}, // 120 - 1270 div 255, truncated toward zero
        {0, 255, 255},   // 382 clamped
        {255, 0, 0},     // -127 clamped
    };
    for (const Case& c : cases)
        for (int s : {1, 5, 20}) {
            Bitmap24 src = FlatPicture(9, 7, Grey(c.background));
            src.Pixel(4, 3) = Grey(c.pixel);
            Bitmap24 expected = FlatPicture(9, 7, Grey(c.background));
            expected.Pixel(4, 3) = Grey(c.expected);
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, Values(kSharpen, {s})), expected), "")
                << c.pixel << " on " << c.background << " strength " << s;
        }
}

TEST(Sharpen, MatchesAnIndependentReading) {
    const Bitmap24 src = TestPicture(33, 27, 4);
    for (int s : {1, 2, 5, 9, 20}) {
        const TGfxValues v = Values(kSharpen, {s});
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(33, 27, 5, 5)), SharpenReference(src, s)),
                  "")
            << s;
    }
}

TEST(RankFilters, FlatPicturesStayFlat) {
    const Bitmap24 flat = FlatPicture(23, 17, {17, 140, 233});
    const TGfxValues settings[] = {Values(kMedian, {0, 1, 0}),     Values(kMedian, {0, 10, 50}),
                                   Values(kMedian, {1, 100, 100}), Values(kHybrid, {1}),
                                   Values(kHybrid, {7}),           Values(kSharpen, {1}),
                                   Values(kSharpen, {20})};
    for (const TGfxValues& v : settings)
        EXPECT_EQ(FirstDifference(RenderOneBlock(flat, v), flat), "") << Describe(v);
}

TEST(RankFilters, SameResultForAnyThreadCountAndLayout) {
    const Bitmap24 src = TestPicture(83, 61);
    TGfxValues settings[] = {Defaults(kMedian), Values(kMedian, {1, 4, 30}), Defaults(kHybrid),
                             Values(kHybrid, {7}), Defaults(kSharpen)};
    for (const TGfxValues& v : settings) {
        const Bitmap24 one = RenderWithScheduler(src, v, 1).picture;
        EXPECT_EQ(FirstDifference(one, Reference(src, v)), "") << Describe(v);
        EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 8).picture, one), "") << Describe(v);
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(83, 61, 3, 7)), one), "") << Describe(v);
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(83, 61, 1, 1)), one), "") << Describe(v);
    }
}

// Tiny pictures with every parameter at both ends of its range, through the real scheduler.
TEST(RankFilters, TinyPicturesAtRangeEnds) {
    std::vector<TGfxValues> settings;
    for (int shape : {0, 1})
        for (int r : {1, 100})
            for (int p : {0, 100}) settings.push_back(Values(kMedian, {shape, r, p}));
    for (int level : {1, 7}) settings.push_back(Values(kHybrid, {level}));
    for (int s : {1, 20}) settings.push_back(Values(kSharpen, {s}));
    const int sizes[][2] = {{1, 1}, {1, 6}, {6, 1}, {4, 4}, {4, 3}};
    for (const auto& wh : sizes) {
        const Bitmap24 src = TestPicture(wh[0], wh[1], 3);
        for (const TGfxValues& v : settings) {
            const HeadlessResult r = RenderWithScheduler(src, v, 4);
            EXPECT_TRUE(r.failures.empty()) << Describe(v);
            EXPECT_EQ(FirstDifference(r.picture, Reference(src, v)), "")
                << Describe(v) << " on " << wh[0] << "x" << wh[1];
        }
    }
}

// Values no control produces are clamped into range: radius and level 0 copy, and the percentile
// stops at 0 and 100.
TEST(RankFilters, OutOfRangeValuesAreClamped) {
    const Bitmap24 src = TestPicture(9, 8, 6);
    struct Case {
        TGfxValues given, same;
    };
    const Case cases[] = {
        {Values(kMedian, {0, 0, 50}), Values(kMedian, {0, 0, 0})},
        {Values(kMedian, {1, -5, 50}), Values(kMedian, {1, 0, 50})},
        {Values(kMedian, {0, 3, -40}), Values(kMedian, {0, 3, 0})},
        {Values(kMedian, {0, 3, 250}), Values(kMedian, {0, 3, 100})},
        {Values(kMedian, {7, 2, 50}), Values(kMedian, {1, 2, 50})}, // any shape but 0 is square
        {Values(kHybrid, {-2}), Values(kHybrid, {0})},
        {Values(kSharpen, {-1}), Values(kSharpen, {0})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstDifference(RenderOneBlock(src, c.given), RenderOneBlock(src, c.same)), "")
            << Describe(c.given);
    for (const TGfxValues& copy : {Values(kMedian, {0, 0, 50}), Values(kHybrid, {0}), Values(kSharpen, {0})})
        EXPECT_EQ(FirstDifference(RenderOneBlock(src, copy), src), "") << Describe(copy);
    EXPECT_EQ(FirstDifference(RenderOneBlock(src, Values(kHybrid, {9})), HybridReference(src, 9)), "");
}

// The vector levels rank by counting up to a radius of their own and slide histograms beyond it:
// radii on both sides of every switch (circle 9 | 10 and 19 | 20, square 6 | 7 and 14 | 15), pictures whose
// width is no multiple of the 32 or 64 lanes a vector ranks at once, blocks of every size, and every level
// against the same independent reading.
TEST(Median, EveryVectorLevelMatchesAnIndependentReading) {
    const Bitmap24 src = TestPicture(71, 23, 12);
    const auto grid = GridLayout(71, 23, 5, 5);
    for (int shape : {0, 1})
        for (int r : {1, 2, 5, 6, 7, 9, 10, 14, 15, 19, 20})
            for (int p : {0, 13, 50, 87, 100}) {
                const TGfxValues v = Values(kMedian, {shape, r, p});
                const Bitmap24 expected = MedianReference(src, shape, r, p);
                for (TIsa isa : LevelsOfThisProcessor()) {
                    ScopedIsa level(isa);
                    EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, grid), expected), "")
                        << Describe(v) << " on level " << int(isa);
                }
            }
}

// Neighbouring rows of a smooth picture rank alike in their upper bits and apart in the lower ones,
// and a few specks part them early: the vector levels then count cells shared by two output rows
// once for both in some rounds and apart in others. One block holds whole groups of 32 and 64 lanes
// and a part group; with an odd height its last row is ranked alone.
TEST(Median, SmoothPicturesWithSpecksOnEveryLevel) {
    for (int height : {20, 21}) {
        Bitmap24 src(133, height);
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x)
                src.Pixel(x, y) = {std::uint8_t(60 + x / 2 + y), std::uint8_t(200 - x),
                                   std::uint8_t(3 * y + x / 8)};
        for (auto [x, y] : {std::pair{7, 3}, {64, 10}, {65, 11}, {130, 19}, {100, 0}})
            src.Pixel(x, y) = {255, 0, 255};
        for (int shape : {0, 1})
            for (int r : {3, 10})
                for (int p : {0, 50, 63, 100}) {
                    const TGfxValues v = Values(kMedian, {shape, r, p});
                    const Bitmap24 expected = MedianReference(src, shape, r, p);
                    for (TIsa isa : LevelsOfThisProcessor()) {
                        ScopedIsa level(isa);
                        EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), expected), "")
                            << Describe(v) << " on level " << int(isa) << ", height " << height;
                    }
                }
    }
}

// Radii far beyond the picture: every window reads mirrored and repeated edge lines many times over,
// on every level, in one block and through the scheduler with one and with eight workers.
TEST(Median, LargeRadiiOnSmallPicturesOnEveryLevel) {
    const Bitmap24 pictures[] = {TestPicture(5, 4, 21), TestPicture(67, 3, 22), TestPicture(2, 40, 23)};
    for (const Bitmap24& src : pictures)
        for (int shape : {0, 1})
            for (int r : {6, 16, 40, 100})
                for (int p : {0, 50, 91}) {
                    const TGfxValues v = Values(kMedian, {shape, r, p});
                    const Bitmap24 expected = MedianReference(src, shape, r, p);
                    for (TIsa isa : LevelsOfThisProcessor()) {
                        ScopedIsa level(isa);
                        const std::string where = Describe(v) + " on level " + std::to_string(int(isa)) +
                                                  ", " + std::to_string(src.Width()) + "x" +
                                                  std::to_string(src.Height());
                        EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), expected), "") << where;
                        EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 1).picture, expected), "")
                            << where;
                        EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 8).picture, expected), "")
                            << where;
                    }
                }
}

// From radius 28 on the square kernel slides column histograms instead of kernel rows: radii on both
// sides of that switch and well past it, on a picture larger than the kernel whose blocks are narrower
// than it, every level, one and eight workers, against the same independent reading.
TEST(Median, SquareKernelByColumnsOnEveryLevel) {
    const Bitmap24 src = TestPicture(90, 70, 41);
    const auto grid = GridLayout(90, 70, 5, 5);
    for (int r : {27, 28, 45})
        for (int p : {0, 50, 91, 100}) {
            const TGfxValues v = Values(kMedian, {1, r, p});
            const Bitmap24 expected = MedianReference(src, 1, r, p);
            for (TIsa isa : LevelsOfThisProcessor()) {
                ScopedIsa level(isa);
                const std::string where = Describe(v) + " on level " + std::to_string(int(isa));
                EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, grid), expected), "") << where;
                EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 1).picture, expected), "") << where;
                EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 8).picture, expected), "") << where;
            }
        }
}

// One and eight workers give the same picture on every level, and every level gives the baseline's.
TEST(RankFilters, SameResultForAnyThreadCountOnEveryLevel) {
    const Bitmap24 src = TestPicture(150, 47, 31);
    const TGfxValues settings[] = {Defaults(kMedian),
                                   Values(kMedian, {1, 10, 50}),
                                   Values(kMedian, {0, 3, 8}),
                                   Values(kMedian, {1, 16, 96}),
                                   Values(kMedian, {0, 25, 50}),
                                   Defaults(kSharpen),
                                   Values(kSharpen, {20})};
    for (const TGfxValues& v : settings) {
        const Bitmap24 expected = Reference(src, v);
        for (TIsa isa : LevelsOfThisProcessor()) {
            ScopedIsa level(isa);
            EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 1).picture, expected), "")
                << Describe(v) << " on level " << int(isa);
            EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 8).picture, expected), "")
                << Describe(v) << " on level " << int(isa);
        }
    }
}

// Past the counting radii the window histogram slides as two partial histograms whose rows are taken
// in a strided order, and the samples below the rank value are counted afresh from the bins. Cells
// that enter through one partial histogram often leave through the other, so a single copy's count
// goes below zero; pictures with a handful of values pile every sample into a few bins and send the
// value to both ends of the range. Two output rows slide in turn and an odd one alone: blocks of odd
// and even heights, wide enough that the slide runs clear of both edges at every radius, and narrow
// ones; radii on the slide's side of every switch, every level, against the independent reading.
TEST(Median, SlidingPartialHistogramsOnEveryLevel) {
    Bitmap24 few(90, 31);
    for (int y = 0; y < few.Height(); ++y)
        for (int x = 0; x < few.Width(); ++x) {
            const bool stripe = (x / 3 + y / 4) % 2 == 0, speck = (x * 7 + y * 3) % 11 == 0;
            few.Pixel(x, y) = {std::uint8_t(stripe ? 0 : 255), std::uint8_t(speck ? 1 : 254),
                               std::uint8_t(x < 40 ? 128 : (stripe ? 127 : 129))};
        }
    const Bitmap24 pictures[] = {few, TestPicture(90, 31, 51)};
    struct Case {
        int shape, r;
    };
    const Case cases[] = {{0, 12}, {0, 21}, {0, 35}, {1, 17}, {1, 27}};
    const std::vector<TBlockRect> layouts[] = {GridLayout(90, 31, 1, 1), GridLayout(90, 31, 5, 5),
                                               GridLayout(90, 31, 9, 2)};
    for (const Bitmap24& src : pictures)
        for (const Case& c : cases)
            for (int p : {0, 1, 50, 99, 100}) {
                const TGfxValues v = Values(kMedian, {c.shape, c.r, p});
                const Bitmap24 expected = MedianReference(src, c.shape, c.r, p);
                for (TIsa isa : LevelsOfThisProcessor()) {
                    ScopedIsa level(isa);
                    for (const auto& layout : layouts)
                        EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, layout), expected), "")
                            << Describe(v) << " on level " << int(isa) << ", " << layout.size() << " blocks";
                }
            }
}

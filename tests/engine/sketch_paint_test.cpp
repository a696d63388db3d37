// Sketch and Paint: worked numbers, an independent per-block reading of their arithmetic, layout
// and thread invariants, and tiny pictures at the ends of every range.
#include "engine/cpu_features.h"
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// The value lists passed to Values follow the parameter order of each effect: level, angle,
// radius, strength for Sketch and angle, radius, strength for Paint. The references below read
// GfxInt by the same positions.
constexpr int kSketch = EffectId("Sketch(QRT)"), kPaint = EffectId("Paint(QRT)");

// A mismatch is reported at the line inside this helper, not at the caller, so tests that loop
// over cases mostly call FirstDifference themselves and append the case to the message.
void ExpectSamePicture(const Bitmap24& a, const Bitmap24& b) {
    EXPECT_EQ(FirstDifference(a, b), "");
}

using Plane = std::vector<std::vector<TRGB24>>;

// Indexed [row][column], h rows of w pixels. Callers pass last index + 1, because the areas below
// are described by their last index.
Plane MakePlane(int w, int h) {
    return Plane(std::size_t(h), std::vector<TRGB24>(std::size_t(w)));
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// t(v): the magnitude shifted right by 16 bits, the sign put back.
int T(long v) {
    // A plain shift of a negative value would round away from zero: -98304 is -1.5 in 16.16 and
    // gives -1 here, where -98304 >> 16 gives -2. Opposite offsets stay mirror images only because
    // of this.
    return v < 0 ? -int((-v) >> 16) : int(v >> 16);
}

// The 4n cross offsets, sample by sample.
std::vector<std::pair<int, int>> CrossSamples(int angle, int n) {
    // The angle is rounded to float first and the trigonometry then runs on that rounded value.
    // For angle 0 the float nearest to pi misses pi slightly, so the scaled cosine falls just
    // short of -65536 and truncates to -65535. Rounding to nearest instead would push each step
    // one pixel further out.
    const float a1 = float((180 - angle) * 0.017453292519943296L);
    // 90 degrees behind the first angle, so the second vector is perpendicular to the first and
    // the two make a cross.
    const float a2 = float((90 - angle) * 0.017453292519943296L);
    const long c1 = long(std::trunc(std::cos((long double)a1) * 65536));
    const long s1 = long(std::trunc(std::sin((long double)a1) * 65536));
    const long c2 = long(std::trunc(std::cos((long double)a2) * 65536));
    const long s2 = long(std::trunc(std::sin((long double)a2) * 65536));
    std::vector<std::pair<int, int>> out;
    // Steps that truncate to the same offset, even (0, 0), are kept as separate samples. The
    // callers divide by 4 * n, so dropping duplicates would make the average too dark.
    for (long j = 1; j <= n; ++j) {
        out.push_back({T(c1 * j), T(s1 * j)});
        out.push_back({-T(c1 * j), -T(s1 * j)});
        out.push_back({T(c2 * j), T(s2 * j)});
        out.push_back({-T(c2 * j), -T(s2 * j)});
    }
    return out;
}

// Moves src towards v by strength percent. The result lies between the two, so the narrowing to 8
// bits cannot wrap.
std::uint8_t BlendRef(int src, int v, int strength) {
    // Strength 1 gives 2, 50 gives 127 and 100 gives 255. The long double literal matters for the
    // last one: in plain double, 100 * 2.55 comes out just under 255 and would truncate to 254, so
    // full strength would no longer return v exactly.
    const int st = int(std::trunc(strength * 2.55L));
    // The division truncates towards zero, so small changes vanish in both directions: with
    // strength 1, src 200 and v 0, 2 * -200 / 255 is -1 and the result is 199.
    return std::uint8_t(src + (st * (v - src)) / 255);
}

// Sketch read directly, block by block.
Bitmap24 SketchReference(const Bitmap24& src, int level, int angle, int n, int strength,
                         const std::vector<TBlockRect>& grid) {
    // The weights add up to 2 (42 - 8 * 1 - 16 * 2), and the sums are halved below, so a flat area
    // keeps its colour while detail is exaggerated.
    static const int kernel[5][5] = {{-2, -2, -2, -2, -2},
                                     {-2, -1, -1, -1, -2},
                                     {-2, -1, 42, -1, -2},
                                     {-2, -1, -1, -1, -2},
                                     {-2, -2, -2, -2, -2}};
    const int W = src.Width(), H = src.Height();
    const auto cross = CrossSamples(angle, n);
    // Starting from a copy leaves pixels outside the grid's blocks unchanged. Reads go to src and
    // never to out, so the order of the blocks has no influence.
    Bitmap24 out = src;
    for (const TBlockRect& b : grid) {
        // Block ends are inclusive, so an end below its start means an empty block.
        if (b.eX < b.sX || b.eY < b.sY) continue;
        // The cross reaches at most n pixels, since T(65536 * n) is n, so the block is widened by
        // n and cut at the picture's edge.
        const int x0 = std::max(b.sX - n, 0), x1 = std::min(b.eX + n, W - 1);
        const int y0 = std::max(b.sY - n, 0), y1 = std::min(b.eY + n, H - 1);
        // These are the last column and row index of the widened area, not its width and height;
        // hence the <= loops and the + 1 in the sizes.
        const int ow = x1 - x0, oh = y1 - y0;
        std::vector<std::vector<int>> map(std::size_t(oh + 1), std::vector<int>(std::size_t(ow + 1)));
        for (int r = 0; r <= oh; ++r)
            for (int c = 0; c <= ow; ++c) {
                int sr = 0, sg = 0, sb = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        // Neighbours are clamped to the widened area, not to the picture. Map
                        // values on an inner area edge therefore differ from those of a larger
                        // block, so the result depends on the block layout and the grid must match
                        // the one used for rendering.
                        const TRGB24 p = src.Pixel(x0 + Clamp(c + dx, 0, ow), y0 + Clamp(r + dy, 0, oh));
                        const int k = kernel[dy + 2][dx + 2];
                        sr += k * p.R, sg += k * p.G, sb += k * p.B;
                    }
                // Each channel is halved and clamped before the three are added, so a channel far
                // above 255 cannot make up for a dark one.
                const int sum = Clamp(sr / 2, 0, 255) + Clamp(sg / 2, 0, 255) + Clamp(sb / 2, 0, 255);
                // The comparison is strict: with level 100, a sum of 300 stays 255 and a sum of
                // 299 becomes 64.
                map[std::size_t(r)][std::size_t(c)] = sum < 3 * level ? 64 : 255;
            }
        for (int y = b.sY; y <= b.eY; ++y)
            for (int x = b.sX; x <= b.eX; ++x) {
                int sum = 0;
                for (const auto& [dx, dy] : cross)
                    sum +=
                        map[std::size_t(Clamp(y - y0 + dy, 0, oh))][std::size_t(Clamp(x - x0 + dx, 0, ow))];
                // A mean of values that are 64 or 255, so v lies in 64..255.
                const int v = sum / (4 * n);
                const TRGB24 p = src.Pixel(x, y);
                // The initialiser order is B, G, R, as it is for the TRGB24 literals in the tests.
                out.Pixel(x, y) = {BlendRef(p.B, v, strength), BlendRef(p.G, v, strength),
                                   BlendRef(p.R, v, strength)};
            }
    }
    return out;
}

// Sharpens into a new plane, so no pixel sees an already sharpened neighbour. ow and oh are last
// indices, and neighbours past them repeat the edge.
Plane PaintSharpen(const Plane& in, int ow, int oh) {
    // The weights add up to 2 again (42 - 8 * 5), so halving the sums leaves flat areas as they
    // were.
    static const int kernel[3][3] = {{-5, -5, -5}, {-5, 42, -5}, {-5, -5, -5}};
    Plane out = MakePlane(ow + 1, oh + 1);
    for (int r = 0; r <= oh; ++r)
        for (int c = 0; c <= ow; ++c) {
            int s[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const TRGB24 p = in[std::size_t(Clamp(r + dy, 0, oh))][std::size_t(Clamp(c + dx, 0, ow))];
                    const int k = kernel[dy + 1][dx + 1];
                    s[0] += k * p.B, s[1] += k * p.G, s[2] += k * p.R;
                }
            out[std::size_t(r)][std::size_t(c)] = {std::uint8_t(Clamp(s[0] / 2, 0, 255)),
                                                   std::uint8_t(Clamp(s[1] / 2, 0, 255)),
                                                   std::uint8_t(Clamp(s[2] / 2, 0, 255))};
        }
    return out;
}

// Paint read directly, block by block: the median by sorting the 121 values of the circle.
Bitmap24 PaintReference(const Bitmap24& src, int angle, int n, int strength,
                        const std::vector<TBlockRect>& grid) {
    const int W = src.Width(), H = src.Height();
    const auto cross = CrossSamples(angle, n);
    std::vector<std::pair<int, int>> circle;
    // The limit 37 is 6 * 6 + 1, which adds the points (6, 1), (1, 6) and their mirror images to
    // the plain circle of radius 6.
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx)
            if (dx * dx + dy * dy <= 37) circle.push_back({dx, dy});
    EXPECT_EQ(circle.size(), 121u);
    // With 121 sorted values, index 60 has 60 values on either side. Any change to the circle has
    // to change this rank too, which is why the count is checked above.
    const int rank = 60;
    Bitmap24 out = src;
    for (const TBlockRect& b : grid) {
        if (b.eX < b.sX || b.eY < b.sY) continue;
        // A block pixel depends on first-pass values up to 8 pixels away: 1 for the last
        // sharpening, 6 for the median, 1 for the first sharpening. A margin of at least 10 covers
        // that, so inner area edges never influence the block and the result does not depend on
        // the layout.
        const int m = std::max(n, 10);
        const int x0 = std::max(b.sX - m, 0), x1 = std::min(b.eX + m, W - 1);
        const int y0 = std::max(b.sY - m, 0), y1 = std::min(b.eY + m, H - 1);
        const int ow = x1 - x0, oh = y1 - y0;
        Plane a = MakePlane(ow + 1, oh + 1);
        for (int r = 0; r <= oh; ++r)
            for (int c = 0; c <= ow; ++c) {
                int s[3] = {0, 0, 0};
                for (const auto& [dx, dy] : cross) {
                    // Unlike in Sketch, the cross is clamped to the picture and may read source
                    // pixels outside the widened area. The averages are then the same whichever
                    // block computes them.
                    const TRGB24 p = src.Pixel(Clamp(x0 + c + dx, 0, W - 1), Clamp(y0 + r + dy, 0, H - 1));
                    s[0] += p.B, s[1] += p.G, s[2] += p.R;
                }
                a[std::size_t(r)][std::size_t(c)] = {
                    std::uint8_t(s[0] / (4 * n)), std::uint8_t(s[1] / (4 * n)), std::uint8_t(s[2] / (4 * n))};
            }
        const Plane bp = PaintSharpen(a, ow, oh);
        // Reflect below 0, repeat past the end; a reflected index past the end is clamped as well.
        auto fold = [](int i, int last) { return std::min(i < 0 ? -i : i, last); };
        // Columns left of the block are skipped only where the block's pixels cannot reach them.
        const int u0 = b.sX - x0 >= 7 ? 6 : 0;
        // Medians are read from bp and written back into a, whose first-pass values are no longer
        // needed. Skipped columns keep those old values, which is harmless: with 7 or more columns
        // to the left, the last sharpening reads no column below 6.
        for (int r = 0; r <= oh; ++r)
            for (int c = u0; c <= ow; ++c) {
                std::vector<int> vb, vg, vr;
                for (const auto& [dx, dy] : circle) {
                    const TRGB24 p = bp[std::size_t(fold(r + dy, oh))][std::size_t(fold(c + dx, ow))];
                    vb.push_back(p.B), vg.push_back(p.G), vr.push_back(p.R);
                }
                std::sort(vb.begin(), vb.end());
                std::sort(vg.begin(), vg.end());
                std::sort(vr.begin(), vr.end());
                // The channels are ranked separately, so the resulting colour need not occur
                // anywhere in the window.
                a[std::size_t(r)][std::size_t(c)] = {std::uint8_t(vb[rank]), std::uint8_t(vg[rank]),
                                                     std::uint8_t(vr[rank])};
            }
        const Plane v = PaintSharpen(a, ow, oh);
        for (int y = b.sY; y <= b.eY; ++y)
            for (int x = b.sX; x <= b.eX; ++x) {
                // v is indexed relative to the widened area and src by picture position, hence the
                // subtraction of x0 and y0.
                const TRGB24 p = src.Pixel(x, y), q = v[std::size_t(y - y0)][std::size_t(x - x0)];
                out.Pixel(x, y) = {BlendRef(p.B, q.B, strength), BlendRef(p.G, q.G, strength),
                                   BlendRef(p.R, q.R, strength)};
            }
    }
    return out;
}

} // namespace

// ------------------------------------------------------------------------------------------- Sketch

TEST(Sketch, StrengthEnds) {
    const Bitmap24 src = TestPicture(31, 23, 2);
    // Strength 0 scales the difference to zero, so the source must come back bit for bit.
    ExpectSamePicture(RenderOneBlock(src, Values(kSketch, {90, 28, 5, 0})), src);
    const Bitmap24 full = RenderOneBlock(src, Values(kSketch, {90, 28, 5, 100}));
    for (int y = 0; y < full.Height(); ++y)
        for (int x = 0; x < full.Width(); ++x) {
            // At full strength nothing of the source colour is left: all three channels hold the
            // same average of map values, which cannot fall below 64.
            const TRGB24 p = full.Pixel(x, y);
            ASSERT_TRUE(p.R == p.G && p.G == p.B) << x << "," << y;
            ASSERT_TRUE(p.R >= 64) << x << "," << y;
        }
}

// A flat colour survives the halved kernel unchanged, so the channel sum is three times the grey
// value. The map is then 64 everywhere or 255 everywhere, and the average over the cross is exact.
TEST(Sketch, UniformPictures) {
    struct Case {
        TRGB24 colour;
        int level, strength;
        int expected; // every channel, for grey colours
    };
    for (const Case c : {Case{{100, 100, 100}, 90, 100, 255}, Case{{100, 100, 100}, 101, 100, 64},
                         Case{{100, 100, 100}, 101, 50, 83},  // 100 + 127 * (64 - 100) / 255
                         Case{{100, 100, 100}, 100, 50, 177}, // 100 + 127 * 155 / 255; 300 is not below 300
                         Case{{255, 255, 255}, 255, 100, 255}, Case{{0, 0, 0}, 1, 100, 64}}) {
        const Bitmap24 out = RenderWithScheduler(FlatPicture(13, 11, c.colour),
                                                 Values(kSketch, {c.level, 28, 5, c.strength}), 4)
                                 .picture;
        EXPECT_EQ(FirstDifference(out, FlatPicture(13, 11,
                                                   {std::uint8_t(c.expected), std::uint8_t(c.expected),
                                                    std::uint8_t(c.expected)})),
                  "")
            << c.level << " " << c.strength;
    }
    // Level 255: a channel one below 255 makes a stroke.
    const Bitmap24 out =
        RenderOneBlock(FlatPicture(9, 9, {254, 255, 255}), Values(kSketch, {255, 28, 3, 100}));
    // The sum is 254 + 255 + 255 = 764, below 3 * 255 = 765, so the whole picture turns to 64.
    EXPECT_EQ(FirstDifference(out, FlatPicture(9, 9, {64, 64, 64})), "");
}

TEST(Sketch, CrossOfNearlyUnitVectors) {
    // One black pixel on white: the edge map is 64 there and 255 elsewhere.
    Bitmap24 src = FlatPicture(9, 9, {255, 255, 255});
    // At the dot the kernel sum is -40 * 255, clamped to 0. Beside it the sum loses one negative
    // term and rises to 3 * 255, which is clamped to 255 after halving. The dot therefore leaves
    // no dark ring in the map.
    src.Pixel(4, 4) = {0, 0, 0};
    struct Case {
        int angle, radius;
        int atDot, right, below, diagonal;
    };
    // Angle 0: the vectors are (-65535, 0) and (0, 65535), so step j lands j - 1 pixels away.
    // Angle 180: (65536, 0) and (0, -65535): horizontal steps land j pixels away; angle 90 gives
    // (0, 65535) and (65536, 0), the same set.
    for (const Case c : {Case{0, 1, 64, 255, 255, 255},
                         Case{0, 2, (4 * 64 + 4 * 255) / 8, (64 + 7 * 255) / 8, (64 + 7 * 255) / 8, 255},
                         Case{180, 1, (2 * 64 + 2 * 255) / 4, (64 + 3 * 255) / 4, 255, 255},
                         Case{90, 1, (2 * 64 + 2 * 255) / 4, (64 + 3 * 255) / 4, 255, 255}}) {
        // At full strength the output is the cross average itself. For angle 180 and radius 1, the
        // pixel to the right has one of its four samples on the dot: (64 + 3 * 255) / 4 = 207. The
        // pixel below stays 255, because its vertical steps truncate to 0.
        const Bitmap24 out = RenderOneBlock(src, Values(kSketch, {90, c.angle, c.radius, 100}));
        EXPECT_EQ(out.Pixel(4, 4).G, c.atDot) << c.angle << " " << c.radius;
        EXPECT_EQ(out.Pixel(5, 4).G, c.right) << c.angle << " " << c.radius;
        EXPECT_EQ(out.Pixel(4, 5).G, c.below) << c.angle << " " << c.radius;
        EXPECT_EQ(out.Pixel(5, 5).G, c.diagonal) << c.angle << " " << c.radius;
    }
}

TEST(Sketch, MatchesAnIndependentReading) {
    const Bitmap24 src = TestPicture(43, 37, 9);
    struct Case {
        int level, angle, radius, strength;
    };
    // The cases mix both ends of each parameter with values in between. The same grid goes to the
    // renderer and to the reference, because Sketch shows its block edges.
    for (const Case c :
         {Case{90, 28, 5, 50}, Case{1, -180, 1, 100}, Case{255, 180, 20, 0}, Case{128, 45, 7, 77},
          Case{60, -90, 3, 1}, Case{200, 0, 20, 100}, Case{150, 91, 2, 33}})
        for (const auto& grid :
             {GridLayout(43, 37, 5, 5), GridLayout(43, 37, 1, 1), GridLayout(43, 37, 4, 2)}) {
            EXPECT_EQ(
                FirstDifference(
                    RenderOverGrid(src, Values(kSketch, {c.level, c.angle, c.radius, c.strength}), grid),
                    SketchReference(src, c.level, c.angle, c.radius, c.strength, grid)),
                "")
                << c.level << " " << c.angle << " " << c.radius << " " << c.strength;
        }
}

TEST(Sketch, SameResultForAnyThreadCount) {
    const Bitmap24 src = TestPicture(89, 67, 1);
    const TGfxValues v = Defaults(kSketch);
    const Bitmap24 one = RenderWithScheduler(src, v, 1).picture;
    // The literals 90, 28, 5, 50 have to equal the effect's defaults, and the 5 by 5 grid has to
    // match the scheduler's blocks, so this line pins both as well as the arithmetic.
    ExpectSamePicture(one, SketchReference(src, 90, 28, 5, 50, GridLayout(89, 67, 5, 5)));
    ExpectSamePicture(RenderWithScheduler(src, v, 8).picture, one);
}

// -------------------------------------------------------------------------------------------- Paint

TEST(Paint, UniformPictureIsReproducedAtAnySize) {
    // Averaging, sharpening and median each return a flat colour unchanged, so the blend has
    // nothing to add at any strength. Sizes 6 and 7 lie on either side of the point where a
    // reflected median index can pass the end.
    for (int strength : {1, 50, 100})
        for (int size : {1, 3, 6, 7, 30}) {
            const Bitmap24 flat = FlatPicture(size, size + 2, {17, 130, 240});
            ExpectSamePicture(RenderWithScheduler(flat, Values(kPaint, {30, 9, strength}), 4).picture, flat);
        }
}

TEST(Paint, StrengthOneMovesAtMostTwoLevels) {
    const Bitmap24 src = TestPicture(40, 30, 5);
    const Bitmap24 out = RenderOneBlock(src, Values(kPaint, {30, 9, 1}));
    int moved = 0;
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            const TRGB24 p = src.Pixel(x, y), q = out.Pixel(x, y);
            for (int d : {p.B - q.B, p.G - q.G, p.R - q.R}) {
                // Strength 1 becomes a factor of 2, and 2 * 255 / 255 = 2 is the largest possible
                // step. A difference below 128 gives no change at all.
                ASSERT_LE(std::abs(d), 2);
                moved += d != 0;
            }
        }
    // Without this check, an effect that returned the source untouched would pass.
    EXPECT_GT(moved, 0);
}

TEST(Paint, MatchesAnIndependentReading) {
    const Bitmap24 src = TestPicture(53, 41, 12);
    struct Case {
        int angle, radius, strength;
    };
    // The radii lie on both sides of 10, so both the fixed margin and the one that grows with the
    // radius are used.
    for (const Case c : {Case{30, 9, 50}, Case{-180, 1, 1}, Case{180, 20, 100}, Case{0, 1, 100},
                         Case{73, 4, 64}, Case{-45, 12, 99}})
        for (const auto& grid :
             {GridLayout(53, 41, 5, 5), GridLayout(53, 41, 1, 1), GridLayout(53, 41, 2, 3)}) {
            EXPECT_EQ(
                FirstDifference(RenderOverGrid(src, Values(kPaint, {c.angle, c.radius, c.strength}), grid),
                                PaintReference(src, c.angle, c.radius, c.strength, grid)),
                "")
                << c.angle << " " << c.radius << " " << c.strength;
        }
}

TEST(Paint, EveryRadiusMatchesTheReadingOnEveryVectorLevel) {
    // Every cross length (4 to 80 samples, so every quotient's multiplier), over white and black
    // patches that take the cross sums to both ends of their range and give the median circles
    // long runs of equal values, on a picture whose blocks are wide enough for whole runs of median
    // lanes (64 on AVX-512) and a tail.
    Bitmap24 src = TestPicture(150, 44, 5);
    for (int y = 4; y < 30; ++y)
        for (int x = 6; x < 40; ++x) src.Pixel(x, y) = x < 23 ? TRGB24{255, 255, 255} : TRGB24{0, 0, 0};
    const auto grid = GridLayout(150, 44, 2, 2);
    std::vector<TIsa> levels;
    // The comparison relies on TIsa being ordered from the lowest level to the highest. Levels
    // above the processor's own are left out, since their instructions could not run.
    for (TIsa isa : {TIsa::Baseline, TIsa::Avx2, TIsa::Avx512})
        if (isa <= CpuIsa()) levels.push_back(isa);
    const TIsa before = ActiveIsa();
    for (int radius = 1; radius <= 20; ++radius) {
        // Runs from -163 at radius 1 to 160 at radius 20, so each radius gets its own direction
        // within -180..180.
        const int angle = 17 * radius - 180;
        // The reference does not use the active level, so one result per radius serves all levels.
        const Bitmap24 reference = PaintReference(src, angle, radius, 100, grid);
        for (TIsa isa : levels) {
            SetActiveIsa(isa);
            // EXPECT rather than ASSERT: an ASSERT would leave the test at the first mismatch and
            // skip the restoring of the previous level after the loop.
            EXPECT_EQ(
                FirstDifference(RenderOverGrid(src, Values(kPaint, {angle, radius, 100}), grid), reference),
                "")
                << "radius " << radius << " on " << IsaName(isa);
        }
    }
    SetActiveIsa(before);
}

TEST(Paint, SameResultForAnyThreadCountAndLayout) {
    for (const auto& [w, h] : {std::pair{97, 73}, std::pair{20, 16}, std::pair{34, 12}}) {
        const Bitmap24 src = TestPicture(w, h, 4);
        const TGfxValues v = Defaults(kPaint);
        const Bitmap24 one = RenderWithScheduler(src, v, 1).picture;
        // A reference over one single block can stand for the scheduler's layout and the two grids
        // below, because Paint's margin hides the block edges. Sketch cannot be tested this way.
        ExpectSamePicture(one, PaintReference(src, 30, 9, 50, GridLayout(w, h, 1, 1)));
        ExpectSamePicture(RenderWithScheduler(src, v, 8).picture, one);
        ExpectSamePicture(RenderOverGrid(src, v, GridLayout(w, h, 3, 7)), one);
        ExpectSamePicture(RenderOverGrid(src, v, GridLayout(w, h, 7, 2)), one);
    }
}

TEST(Paint, ReflectedWindowIsClampedOnPicturesSmallerThanSeven) {
    // Below 7 pixels a reflected row or column of the median circle can lie past the area's end.
    for (const auto& [w, h] : {std::pair{1, 9}, std::pair{9, 1}, std::pair{3, 3}, std::pair{6, 4},
                               std::pair{4, 6}, std::pair{6, 6}, std::pair{2, 12}}) {
        const Bitmap24 src = TestPicture(w, h, 6);
        for (const TGfxValues& v : {Values(kPaint, {30, 9, 100}), Values(kPaint, {0, 1, 100})}) {
            // GfxInt[0] is the angle and GfxInt[1] the radius; the strength is 100 in both
            // settings.
            const Bitmap24 ref = PaintReference(src, v.GfxInt[0], v.GfxInt[1], 100, GridLayout(w, h, 1, 1));
            EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 4).picture, ref), "") << w << "x" << h;
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), ref), "") << w << "x" << h;
        }
    }
    // A single column 200, 100, 10 with angle 0 and radius 1: the first pass is the source, the
    // sharpened column is 255, 25, 0. Row 0's circle reflects rows -1..-6 onto 1..6, and those past
    // row 2 are clamped onto it, so 82 of its 121 values are 0 and the median is 0; rows 1 and 2
    // likewise. (Clamping without the reflection would give 255 for row 0.)
    Bitmap24 column(1, 3);
    // In a picture one pixel wide, the columns on both sides repeat the pixel, so its own row
    // weighs 42 - 10 = 32 and the rows above and below -15 each. Row 1 gives (3200 - 15 * 200 - 15
    // * 10) / 2 = 25.
    column.Pixel(0, 0) = {200, 200, 200};
    column.Pixel(0, 1) = {100, 100, 100};
    column.Pixel(0, 2) = {10, 10, 10};
    EXPECT_EQ(
        FirstDifference(RenderOneBlock(column, Values(kPaint, {0, 1, 100})), FlatPicture(1, 3, {0, 0, 0})),
        "");
}

// ------------------------------------------------------------------------------------ tiny pictures

TEST(SketchPaint, TinyPicturesAtRangeEnds) {
    // 16 settings for Sketch and 8 for Paint, each run on all six picture sizes. Radius 20 exceeds
    // every side here, so long cross arms are clamped at the edges.
    std::vector<TGfxValues> settings;
    for (int level : {1, 255})
        for (int angle : {-180, 180})
            for (int radius : {1, 20})
                for (int strength : {0, 100})
                    settings.push_back(Values(kSketch, {level, angle, radius, strength}));
    for (int angle : {-180, 180})
        for (int radius : {1, 20})
            for (int strength : {1, 100}) settings.push_back(Values(kPaint, {angle, radius, strength}));
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}, std::pair{4, 4},
                               std::pair{2, 3}, std::pair{7, 6}})
        for (const TGfxValues& v : settings) {
            const Bitmap24 src = TestPicture(w, h, 8);
            const HeadlessResult r = RenderWithScheduler(src, v, 3);
            // Failures are reported separately from the picture, so both are checked, and the
            // comparison below still runs if this fails.
            EXPECT_TRUE(r.failures.empty());
            // Five by five blocks are more than most of these pictures can fill, so the
            // references' check for empty blocks matters here.
            const auto grid = GridLayout(w, h, 5, 5);
            // Sketch has its level in front, so the other parameters sit one index higher than in
            // Paint.
            const Bitmap24 ref =
                v.GfxId == kSketch
                    ? SketchReference(src, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2], v.GfxInt[3], grid)
                    : PaintReference(src, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2], grid);
            EXPECT_EQ(FirstDifference(r.picture, ref), "") << v.GfxId << " " << w << "x" << h;
        }
}

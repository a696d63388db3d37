// Oil paint and Diffuse: worked numbers, an independent per-block reading of their arithmetic, the
// thread and seed behaviour of Diffuse, and tiny pictures at the ends of every range.
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Renders small pictures through the two effects and compares them pixel by pixel with slow, plain
// recomputations. OilReference needs only the picture and the settings, because its square is
// clipped at the picture and not at a block. DiffuseReference also needs the run seed and the same
// block grid as the render, since each block's index seeds its own ReferenceRandom and the order
// of the draws decides the outcome. Comparisons of a scheduler render with that reference
// therefore pass it a 5 by 5 grid. DrawsAreUniform measures the restated generator alone, so it
// speaks for the effect only while the fixed-seed comparison passes.
constexpr int kOil = EffectId("Oil paint"), kDiffuse = EffectId("Diffuse");

// FirstDifference gives an empty string for equal pictures, so a failure prints the difference
// itself. Tests that want to add their settings to the message call EXPECT_EQ directly.
void ExpectSamePicture(const Bitmap24& a, const Bitmap24& b) {
    EXPECT_EQ(FirstDifference(a, b), "");
}

// Oil paint read directly: a fresh count of the clipped square for every pixel.
Bitmap24 OilReference(const Bitmap24& src, int radius, int levels) {
    const int w = src.Width(), h = src.Height();
    Bitmap24 out(w, h);
    auto levelOf = [&](TRGB24 p) {
        // The three weights add up to 65536, so the shift brings luma back to 0..255 and the level
        // to 0..levels. Grey 200 with 20 levels gives (8000 + 255) / 510 = 16; with levels 0 every
        // pixel gets level 0.
        const int luma = (7471 * p.B + 38470 * p.G + 19595 * p.R) >> 16;
        return (2 * luma * levels + 255) / 510; // luma * levels / 255 to nearest; 255 is odd, so no halves
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Indexed by level, so levels may be at most 255. The arrays start from zero for each
            // pixel; nothing carries over from the neighbouring square.
            int count[256] = {}, r[256] = {}, g[256] = {}, b[256] = {};
            for (int j = y - radius; j <= y + radius; ++j) {
                // Rows and columns outside the picture are left out, not repeated, so squares near
                // an edge hold fewer pixels and divide by a smaller count.
                if (j < 0) continue;
                if (j > h - 1) break;
                for (int i = x - radius; i <= x + radius; ++i) {
                    if (i < 0) continue;
                    if (i > w - 1) break;
                    const TRGB24 p = src.Pixel(i, j);
                    const int k = levelOf(p);
                    ++count[k];
                    r[k] += p.R;
                    g[k] += p.G;
                    b[k] += p.B;
                }
            }
            // The strict comparison keeps the lower level on a tie. Starting at level 0 is fine
            // even if it is empty, since the first level with a pixel then replaces it.
            int best = 0;
            for (int k = 0; k <= levels; ++k)
                if (count[k] > count[best]) best = k;
            // Never zero: the square always contains the pixel itself, so the winning level has at
            // least one entry.
            const int c = count[best];
            out.Pixel(x, y) = {std::uint8_t(b[best] / c), std::uint8_t(g[best] / c),
                               std::uint8_t(r[best] / c)};
        }
    return out;
}

// The per-block generator of Diffuse, restated: splitmix64 seeded from the run seed and the block.
struct ReferenceRandom {
    std::uint64_t state;
    ReferenceRandom(std::uint64_t seed, int block) : state(seed) {
        // Next() finishes before the assignment, so its mixed output, not the advanced counter,
        // becomes the base of the state. Block 0 adds nothing to it; other indexes flip bits
        // through the product.
        state = Next() ^ (std::uint64_t(std::uint32_t(block)) * 0xD1B54A32D192ED03ull);
    }
    // The state moves by a constant step and only the returned copy is mixed, so each call uses up
    // exactly one step of the sequence.
    std::uint64_t Next() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Scales the upper 32 bits to 0..n - 1 without a division: an upper half of 0x80000000 with n
    // = 10 gives 5. Each call costs one Next().
    int Random(int n) { return int(((Next() >> 32) * std::uint64_t(n)) >> 32); }
};

// Diffuse read directly, block by block as the grid gives them.
Bitmap24 DiffuseReference(const Bitmap24& src, int retries, int distance, int strength,
                          const std::vector<TBlockRect>& grid, std::uint64_t seed) {
    const int w = src.Width(), h = src.Height();
    Bitmap24 out = src;
    for (std::size_t k = 0; k < grid.size(); ++k) {
        const TBlockRect b = grid[k];
        // An empty block has no pixels to write, but its index is still used up, so the blocks
        // after it keep their seeds.
        if (b.eX < b.sX || b.eY < b.sY) continue;
        // The distance setting serves twice: as the margin read around the block here and as the
        // brightness threshold below.
        const int x0 = std::max(b.sX - distance, 0), x1 = std::min(b.eX + distance, w - 1);
        const int y0 = std::max(b.sY - distance, 0), y1 = std::min(b.eY + distance, h - 1);
        // These are the last valid indexes, one less than the number of columns and rows, hence
        // the + 1 in the allocation and the <= in the loops.
        const int cw = x1 - x0, ch = y1 - y0;
        std::vector<std::vector<TRGB24>> copy(std::size_t(ch + 1), std::vector<TRGB24>(std::size_t(cw + 1)));
        // Filled from src and not from out, so no block sees what another one has written and the
        // order of the blocks does not matter.
        for (int i = 0; i <= ch; ++i)
            for (int j = 0; j <= cw; ++j) copy[std::size_t(i)][std::size_t(j)] = src.Pixel(x0 + j, y0 + i);
        // Strengths 1 and 2 act like 3. The offset half - rx runs from half down to half - s + 1:
        // -1..1 for s = 3, but -4..5 for s = 10.
        const int s = strength < 3 ? 3 : strength, half = s / 2;
        ReferenceRandom random(seed, int(k));
        auto bright = [](TRGB24 p) { return (p.R + p.G + p.B) / 3; };
        for (int i = 0; i <= ch; ++i)
            for (int j = 0; j <= cw; ++j)
                for (int t = 0; t < retries; ++t) {
                    // The column is drawn before the row, in separate statements that fix the
                    // order. Swapping them would give other neighbours for the same seed.
                    const int rx = random.Random(s);
                    const int ry = random.Random(s);
                    const int nx = j + half - rx, ny = i + half - ry;
                    // A reference into the copy: a replaced entry is what later entries read, so
                    // the row by row order is part of the result. Margin entries are processed too
                    // and use up draws.
                    TRGB24& e = copy[std::size_t(i)][std::size_t(j)];
                    // The strict bounds never pick the copy's last column or row as a source. A
                    // neighbour out of bounds stands for the entry itself, whose difference of 0
                    // ends the tries for any positive distance.
                    const TRGB24 c = (0 <= nx && nx < cw && 0 <= ny && ny < ch)
                                         ? copy[std::size_t(ny)][std::size_t(nx)]
                                         : e;
                    // The entry takes the neighbour's colour while the neighbour keeps its own. If
                    // all tries fail, the entry stays as it is.
                    if (std::abs(bright(e) - bright(c)) < distance) {
                        e = c;
                        break;
                    }
                }
        for (int y = b.sY; y <= b.eY; ++y)
            for (int x = b.sX; x <= b.eX; ++x)
                out.Pixel(x, y) = copy[std::size_t(y - y0)][std::size_t(x - x0)];
    }
    return out;
}

} // namespace

// ------------------------------------------------------------------------------------------ Oil paint

TEST(OilPaint, LevelsZeroIsTheMeanOfTheClippedSquare) {
    const Bitmap24 src = TestPicture(9, 7, 5);
    const Bitmap24 out = RenderOneBlock(src, Values(kOil, {2, 0}));
    // A corner holds (R + 1)^2 = 9 pixels of the square.
    int r = 0, g = 0, b = 0;
    for (int y = 0; y <= 2; ++y)
        for (int x = 0; x <= 2; ++x) r += src.Pixel(x, y).R, g += src.Pixel(x, y).G, b += src.Pixel(x, y).B;
    EXPECT_EQ(out.Pixel(0, 0).R, r / 9);
    EXPECT_EQ(out.Pixel(0, 0).G, g / 9);
    EXPECT_EQ(out.Pixel(0, 0).B, b / 9);
    // Inside, the whole 5 x 5 square.
    r = 0;
    for (int y = 1; y <= 5; ++y)
        for (int x = 2; x <= 6; ++x) r += src.Pixel(x, y).R;
    EXPECT_EQ(out.Pixel(4, 3).R, r / 25);
}

TEST(OilPaint, TiesGoToTheLowestLevel) {
    // Two dark pixels of level 1 and two light ones of level 16: 2 against 2 in every square.
    Bitmap24 src(2, 2);
    src.Pixel(0, 0) = {10, 11, 12};
    src.Pixel(1, 1) = {7, 8, 9};
    src.Pixel(1, 0) = {200, 200, 200};
    src.Pixel(0, 1) = {200, 201, 200};
    // Radius 1 reaches the whole 2 x 2 picture from every pixel, so all four outputs must be the
    // same mean of the dark pair.
    const Bitmap24 out = RenderOneBlock(src, Values(kOil, {1, 20}));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const TRGB24 p = out.Pixel(x, y);
            EXPECT_EQ(p.B, 8);  // (10 + 7) / 2 truncated
            EXPECT_EQ(p.G, 9);  // (11 + 8) / 2 truncated
            EXPECT_EQ(p.R, 10); // (12 + 9) / 2
        }
    // With three light pixels the light level has the strictly larger count.
    src.Pixel(1, 1) = {205, 200, 200};
    // The one dark pixel left loses 1 to 3, and its own place becomes 605 / 3 = 201.
    EXPECT_EQ(RenderOneBlock(src, Values(kOil, {1, 20})).Pixel(0, 0).B, (200 + 200 + 205) / 3);
}

// All pixels share one level, so the mean is n * v / n and loses nothing to truncation at any
// radius or level count.
TEST(OilPaint, FlatPictureIsUnchanged) {
    const Bitmap24 flat = FlatPicture(23, 17, {90, 180, 45});
    for (int r : {1, 10})
        for (int l : {0, 20, 250})
            ExpectSamePicture(RenderWithScheduler(flat, Values(kOil, {r, l}), 4).picture, flat);
}

// Both ways of counting (per column histograms for few levels against the radius, pixel by pixel for
// many: the levels 47 and 48 at radius 1, 191 and 192 at radius 10 straddle the choice) on every level.
TEST(OilPaint, MatchesAnIndependentReadingOnEveryLevel) {
    const Bitmap24 src = TestPicture(37, 29, 11);
    const std::vector<std::pair<int, int>> cases = {{1, 0},    {1, 20},   {1, 47},  {1, 48}, {2, 1},
                                                    {3, 20},   {3, 77},   {7, 250}, {10, 0}, {10, 191},
                                                    {10, 192}, {10, 250}, {2, 250}, {7, 20}};
    for (const auto& [r, l] : cases) {
        // The reference does not depend on the instruction set, so one picture per case serves
        // every level.
        const Bitmap24 ref = OilReference(src, r, l);
        for (TIsa isa : LevelsOfThisProcessor()) {
            ScopedIsa level(isa);
            EXPECT_EQ(
                FirstDifference(RenderOverGrid(src, Values(kOil, {r, l}), GridLayout(37, 29, 5, 5)), ref), "")
                << "radius " << r << " levels " << l << " on " << IsaName(isa);
        }
    }
}

TEST(OilPaint, SameResultForAnyThreadCountAndLayout) {
    const Bitmap24 src = TestPicture(83, 61, 2);
    const TGfxValues v = Defaults(kOil);
    const Bitmap24 one = RenderWithScheduler(src, v, 1).picture;
    // The literals 3 and 20 must equal the effect's default radius and levels; changing those
    // defaults means changing this line.
    ExpectSamePicture(one, OilReference(src, 3, 20));
    ExpectSamePicture(RenderWithScheduler(src, v, 8).picture, one);
    ExpectSamePicture(RenderOverGrid(src, v, GridLayout(83, 61, 3, 7)), one);
    ExpectSamePicture(RenderOverGrid(src, v, GridLayout(83, 61, 1, 1)), one);
}

// ------------------------------------------------------------------------------------------ Diffuse

TEST(Diffuse, MatchesAnIndependentReadingForAFixedSeed) {
    const Bitmap24 src = TestPicture(41, 33, 4);
    struct Case {
        int retries, distance, strength;
        std::uint64_t seed;
    };
    // Strengths 1, 2 and 3 all lead to a side of 3, and distance 255 makes every block's margin
    // cover the whole 41 x 33 picture.
    for (const Case c : {Case{3, 10, 10, 1}, Case{1, 3, 1, 2}, Case{10, 255, 50, 3}, Case{10, 3, 2, 4},
                         Case{2, 40, 3, 5}, Case{5, 17, 11, 0}, Case{4, 6, 50, 99}})
        for (const auto& grid :
             {GridLayout(41, 33, 5, 5), GridLayout(41, 33, 1, 1), GridLayout(41, 33, 2, 6)}) {
            const TGfxValues v = Values(kDiffuse, {c.retries, c.distance, c.strength});
            EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, grid, c.seed),
                                      DiffuseReference(src, c.retries, c.distance, c.strength, grid, c.seed)),
                      "")
                << c.retries << " " << c.distance << " " << c.strength << " seed " << c.seed;
        }
}

TEST(Diffuse, FixedSeedGivesTheSamePictureForAnyThreadCount) {
    const Bitmap24 src = TestPicture(97, 71, 8);
    const TGfxValues v = Defaults(kDiffuse);
    for (std::uint64_t seed : {1ull, 0x1234567890ABCDEFull}) {
        const Bitmap24 one = RenderWithScheduler(src, v, 1, seed).picture;
        ExpectSamePicture(RenderWithScheduler(src, v, 8, seed).picture, one);
        ExpectSamePicture(RenderWithScheduler(src, v, 3, seed).picture, one);
        // Ties the scheduler to a 5 by 5 grid with blocks numbered in that grid's order, and the
        // defaults to 3, 10, 10.
        ExpectSamePicture(one, DiffuseReference(src, 3, 10, 10, GridLayout(97, 71, 5, 5), seed));
    }
}

// Picture, settings and worker count stay the same, so only the seed can account for a difference.
TEST(Diffuse, DifferentSeedsGiveDifferentPictures) {
    const Bitmap24 src = TestPicture(97, 71, 8);
    const TGfxValues v = Defaults(kDiffuse);
    const Bitmap24 a = RenderWithScheduler(src, v, 4, 1).picture;
    EXPECT_NE(FirstDifference(a, src), "");
    EXPECT_NE(FirstDifference(RenderWithScheduler(src, v, 4, 2).picture, a), "");
    EXPECT_NE(FirstDifference(RenderWithScheduler(src, v, 4, 1ull << 40).picture, a), "");
}

// Any neighbour has the same colour, so the difference is 0, below the threshold of 3, and the
// replacement changes nothing.
TEST(Diffuse, FlatPictureIsUnchangedWhateverTheDraws) {
    const Bitmap24 flat = FlatPicture(30, 20, {1, 2, 3});
    for (std::uint64_t seed : {1ull, 7ull, 12345ull})
        ExpectSamePicture(RenderWithScheduler(flat, Values(kDiffuse, {10, 3, 50}), 4, seed).picture, flat);
}

TEST(Diffuse, LargeMaxDistanceSwapsAtTheFirstTry) {
    // Every brightness difference is below 255, so each entry ends its tries at the first one and
    // further retries draw nothing: the pictures for 1 and 10 retries agree.
    const Bitmap24 src = TestPicture(45, 35, 6);
    int lo = 255, hi = 0;
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            const TRGB24 p = src.Pixel(x, y);
            lo = std::min(lo, (p.R + p.G + p.B) / 3);
            hi = std::max(hi, (p.R + p.G + p.B) / 3);
        }
    // The premise of the test: a difference of exactly 255 would fail the strict comparison and
    // lead to a second draw. Replacements only spread colours already present, so the range cannot
    // widen during the run.
    ASSERT_LT(hi - lo, 255);
    const Bitmap24 once = RenderWithScheduler(src, Values(kDiffuse, {1, 255, 10}), 4, 5).picture;
    EXPECT_NE(FirstDifference(once, src), "");
    ExpectSamePicture(RenderWithScheduler(src, Values(kDiffuse, {10, 255, 10}), 4, 5).picture, once);
    // A small threshold makes later tries matter.
    EXPECT_NE(FirstDifference(RenderWithScheduler(src, Values(kDiffuse, {1, 3, 10}), 4, 5).picture,
                              RenderWithScheduler(src, Values(kDiffuse, {10, 3, 10}), 4, 5).picture),
              "");
}

TEST(Diffuse, DrawsAreUniform) {
    // The restated generator gives the filter's pictures exactly (above), so its draws are the filter's.
    for (int n : {3, 10, 50}) {
        // Fixed seed and block make the counts repeatable, so the test cannot fail by chance from
        // run to run.
        ReferenceRandom random(42, 3);
        std::vector<int> count(static_cast<std::size_t>(n));
        // Gives every value an expected count of 2000, whatever n is. A value drawn 2100 times
        // adds 100 * 100 / 2000 = 5 to the sum.
        const int draws = 2000 * n;
        for (int i = 0; i < draws; ++i) ++count[std::size_t(random.Random(n))];
        double chi2 = 0;
        for (int c : count) chi2 += (c - 2000.0) * (c - 2000.0) / 2000.0;
        // Far above the 99.9 % point of chi-square with n - 1 degrees of freedom only for a broken draw.
        EXPECT_LT(chi2, 3.0 * n + 30) << n;
    }
}

// ------------------------------------------------------------------------------------ tiny pictures

TEST(OilDiffuse, TinyPicturesAtRangeEnds) {
    struct Size {
        int w, h;
    };
    const std::vector<TGfxValues> settings = {Values(kOil, {1, 0}),          Values(kOil, {10, 250}),
                                              Values(kOil, {1, 250}),        Values(kOil, {10, 0}),
                                              Values(kDiffuse, {1, 3, 1}),   Values(kDiffuse, {10, 255, 50}),
                                              Values(kDiffuse, {10, 3, 50}), Values(kDiffuse, {1, 255, 1})};
    // Oil radius 10 covers each of these pictures entirely from any pixel. In the one pixel wide
    // or high ones Diffuse finds no neighbour within its strict bounds and leaves the picture
    // unchanged.
    for (const Size s : {Size{1, 1}, Size{1, 9}, Size{9, 1}, Size{4, 4}, Size{2, 3}, Size{6, 5}})
        for (const TGfxValues& v : settings) {
            const Bitmap24 src = TestPicture(s.w, s.h, 3);
            const HeadlessResult r = RenderWithScheduler(src, v, 3, 9);
            EXPECT_TRUE(r.failures.empty());
            // The settings are read back from GfxInt in the order they were given to Values.
            // Diffuse must also get the seed 9 used for the render.
            if (v.GfxId == kOil)
                EXPECT_EQ(FirstDifference(r.picture, OilReference(src, v.GfxInt[0], v.GfxInt[1])), "");
            else
                EXPECT_EQ(
                    FirstDifference(r.picture, DiffuseReference(src, v.GfxInt[0], v.GfxInt[1], v.GfxInt[2],
                                                                GridLayout(s.w, s.h, 5, 5), 9)),
                    "");
        }
}

// Tiltshift blur and Tiltshift blur (QRT): the sharp band and the box edges, a direct reading of
// their arithmetic (plain box sums, plain clamped line means over each block's working region)
// compared picture for picture, and their invariants.
#include "engine/cpu_features.h"
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

constexpr int kTilt = EffectId("Tiltshift blur"), kQrt = EffectId("Tiltshift blur(QRT)");

TGfxValues Tilt(int radius, int angle, float length) {
    TGfxValues v;
    v.GfxId = kTilt;
    v.GfxInt[0] = radius;
    v.GfxInt[1] = angle;
    v.GfxFloat[0] = length;
    return v;
}

// quality is the list index 0..2, as the panel stores it.
TGfxValues Qrt(int quality, int radius, int tilt, float length) {
    TGfxValues v;
    v.GfxId = kQrt;
    v.GfxInt[0] = quality;
    v.GfxInt[1] = radius;
    v.GfxInt[2] = tilt;
    v.GfxFloat[0] = length;
    return v;
}

bool Same(TRGB24 a, TRGB24 b) {
    return a.B == b.B && a.G == b.G && a.R == b.R;
}

// The blur strength a of a position, transcribed step by step.
struct RefStrength {
    long long cxh, cyh;
    float cs, sn, b;
    float At(long long x, long long y) const {
        const float dx = float(cxh - x), dy = float(cyh - y);
        const float d = float((long double)cs * dx - (long double)sn * dy + cxh);
        const long double v = d / (long double)b;
        const long double w = std::min(v, 1.0L);
        float a = float(1 - w);
        a = float((long double)a * a);
        return a;
    }
};

// The strength of GfxTiltShift for a picture, transcribed.
RefStrength TiltStrengthOf(const Bitmap24& src, int angle, float length) {
    const int W = src.Width() - 1, H = src.Height() - 1;
    const float theta = float(std::numbers::pi_v<long double> * float(angle) / 180);
    const float g = float(std::sqrt((long double)W * W + (long double)H * H));
    return {W / 2, H / 2, float(std::cos((long double)theta)), float(std::sin((long double)theta)),
            float((long double)g * length + 1)};
}

// Direct reading of one pixel of GfxTiltShift: its box summed pixel by pixel.
TRGB24 TiltReferencePixel(const Bitmap24& src, const RefStrength& st, int r, int x, int y) {
    const int W = src.Width() - 1, H = src.Height() - 1;
    const long long C = (long long)std::trunc(r * (long double)st.At(x, y));
    if (C <= 0) return src.Pixel(x, y);
    long long sum[3] = {0, 0, 0}, count = 0;
    for (long long yy = std::max<long long>(y - C, 0); yy < std::min<long long>(y + C, H); ++yy)
        for (long long xx = std::max<long long>(x - C, 0); xx < std::min<long long>(x + C, W); ++xx) {
            const TRGB24 p = src.Pixel(int(xx), int(yy));
            sum[0] += p.B;
            sum[1] += p.G;
            sum[2] += p.R;
            ++count;
        }
    if (count == 0) count = 1;
    return {std::uint8_t(sum[0] / count), std::uint8_t(sum[1] / count), std::uint8_t(sum[2] / count)};
}

// Direct reading of GfxTiltShift over the whole picture.
Bitmap24 TiltReference(const Bitmap24& src, int r, int angle, float length) {
    const RefStrength st = TiltStrengthOf(src, angle, length);
    Bitmap24 out(src.Width(), src.Height());
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) out.Pixel(x, y) = TiltReferencePixel(src, st, r, x, y);
    return out;
}

// Direct reading of GfxTiltShiftQRT over a block layout: per block the working region, its mask,
// then the passes, each new value the plain mean of the clamped positions of the old line.
Bitmap24 QrtReference(const Bitmap24& src, const std::vector<TBlockRect>& grid, int quality, int r, int tilt,
                      float length) {
    const int width = src.Width(), height = src.Height(), W = width - 1, H = height - 1;
    const int passes = quality + 1;
    const float theta = float(tilt * std::numbers::pi_v<long double> / 180);
    const float g = float(std::sqrt((long double)width * width + (long double)height * height));
    const RefStrength st{width / 2, height / 2, float(std::cos((long double)theta)),
                         float(std::sin((long double)theta)), float((long double)g * length + 1)};
    Bitmap24 out = src;
    for (const TBlockRect& blk : grid) {
        if (blk.eX < blk.sX || blk.eY < blk.sY) continue;
        const int left = std::max(blk.sX - 2 * r, 0), top = std::max(blk.sY - 2 * r, 0);
        const int right = std::min(blk.eX + 2 * r, W), bottom = std::min(blk.eY + 2 * r, H);
        const int w = right - left + 1, h = bottom - top + 1;
        std::vector<std::vector<TRGB24>> img(h, std::vector<TRGB24>(w));
        std::vector<std::vector<int>> rad(h, std::vector<int>(w));
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                img[j][i] = src.Pixel(left + i, top + j);
                const long double m = std::trunc(255 * (long double)st.At(left + i, top + j));
                const int mask = m > 255 ? 255 : int(m);
                rad[j][i] = mask * r / 255;
            }
        auto line = [](std::vector<TRGB24> old, const std::vector<int>& rho) {
            const int n = int(old.size());
            std::vector<TRGB24> out(old.size());
            for (int k = 0; k < n; ++k) {
                int sum[3] = {0, 0, 0};
                for (int j = k - rho[k]; j <= k + rho[k]; ++j) {
                    const TRGB24 p = old[std::size_t(std::clamp(j, 0, n - 1))];
                    sum[0] += p.B;
                    sum[1] += p.G;
                    sum[2] += p.R;
                }
                const int d = 2 * rho[k] + 1;
                out[k] = {std::uint8_t(sum[0] / d), std::uint8_t(sum[1] / d), std::uint8_t(sum[2] / d)};
            }
            return out;
        };
        for (int i = 0; i < w; ++i) {
            std::vector<TRGB24> col(h);
            std::vector<int> rho(h);
            for (int j = 0; j < h; ++j) col[j] = img[j][i], rho[j] = rad[j][i];
            for (int p = 0; p < passes; ++p) col = line(col, rho);
            for (int j = 0; j < h; ++j) img[j][i] = col[j];
        }
        for (int j = 0; j < h; ++j)
            for (int p = 0; p < passes; ++p) img[j] = line(img[j], rad[j]);
        for (int y = blk.sY; y <= blk.eY; ++y)
            for (int x = blk.sX; x <= blk.eX; ++x) out.Pixel(x, y) = img[y - top][x - left];
    }
    return out;
}

Bitmap24 QrtReference(const Bitmap24& src, int quality, int r, int tilt, float length) {
    return QrtReference(src, GridLayout(src.Width(), src.Height(), 1, 1), quality, r, tilt, length);
}

// Blocks well inside a 150 x 110 picture: a pixel, a few pixels, thin strips, and blocks large
// enough that boxes of a few dozen pixels stay small beside them.
const std::vector<TBlockRect> kInteriorBlocks = {{74, 54, 74, 54}, {60, 50, 63, 52},  {20, 30, 21, 31},
                                                 {30, 80, 89, 80}, {70, 15, 109, 74}, {112, 60, 113, 95},
                                                 {15, 40, 54, 69}, {120, 20, 139, 49}};

// The first pixel inside the blocks where out and ref differ, or "".
std::string FirstDifferenceInBlocks(const Bitmap24& out, const Bitmap24& ref,
                                    const std::vector<TBlockRect>& grid) {
    for (const TBlockRect& b : grid)
        for (int y = b.sY; y <= b.eY; ++y)
            for (int x = b.sX; x <= b.eX; ++x) {
                const TRGB24 p = out.Pixel(x, y), q = ref.Pixel(x, y);
                if (!Same(p, q))
                    return "(" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(p.G) +
                           " vs " + std::to_string(q.G);
            }
    return "";
}

} // namespace

TEST(TiltShift, AngleZeroLengthZeroBlursOnlyTheLastColumn) {
    // Odd width: 2 * cxh = W, so d = W - x is at least b = 1 everywhere but in the last column.
    const Bitmap24 src = TestPicture(31, 19);
    const int W = 30, H = 18, r = 4;
    const Bitmap24 out = RenderOneBlock(src, Tilt(r, 0, 0));
    for (int y = 0; y <= H; ++y) {
        for (int x = 0; x < W; ++x) ASSERT_TRUE(Same(out.Pixel(x, y), src.Pixel(x, y))) << x << "," << y;
        // The full box C = r: rows y - r .. y + r - 1 and columns W - r .. W - 1, cut at the picture.
        int sum = 0, count = 0;
        for (int yy = std::max(y - r, 0); yy < std::min(y + r, H); ++yy)
            for (int xx = W - r; xx < W; ++xx) sum += src.Pixel(xx, yy).G, ++count;
        EXPECT_EQ(out.Pixel(W, y).G, sum / count) << y;
    }
}

TEST(TiltShift, LengthSetsTheReachOfTheSharpPart) {
    const Bitmap24 src = TestPicture(41, 29);
    const int W = 40, H = 28;
    const float b = float(float(std::sqrt((long double)W * W + H * H)) * 0.5L + 1);
    const Bitmap24 out = RenderOneBlock(src, Tilt(15, 0, 0.5f));
    for (int y = 0; y <= H; ++y)
        for (int x = 0; x <= W - b; ++x) ASSERT_TRUE(Same(out.Pixel(x, y), src.Pixel(x, y))) << x << "," << y;
    EXPECT_FALSE(Same(out.Pixel(W, H / 2), src.Pixel(W, H / 2)));
}

TEST(TiltShift, BoxesNeverReachTheLastRowOrColumn) {
    // Black with a white last row and last column: every blurred pixel stays black, even there.
    Bitmap24 src = FlatPicture(21, 15, {0, 0, 0});
    for (int x = 0; x < 21; ++x) src.Pixel(x, 14) = {255, 255, 255};
    for (int y = 0; y < 15; ++y) src.Pixel(20, y) = {255, 255, 255};
    const Bitmap24 out = RenderOneBlock(src, Tilt(6, 0, 0));
    for (int y = 0; y < 15; ++y) EXPECT_EQ(out.Pixel(20, y).R, 0) << y;
    // At Angle -90 on a tall picture, d = cyh - y + cxh: the blur grows toward the bottom, where the
    // boxes become far larger than the picture.
    Bitmap24 tall = FlatPicture(9, 41, {0, 0, 0});
    for (int x = 0; x < 9; ++x) tall.Pixel(x, 40) = {255, 255, 255};
    for (int y = 0; y < 41; ++y) tall.Pixel(8, y) = {255, 255, 255};
    const Bitmap24 down = RenderOneBlock(tall, Tilt(100, -90, 0));
    EXPECT_EQ(FirstDifference(down, TiltReference(tall, 100, -90, 0)), "");
    for (int x = 0; x < 9; ++x) EXPECT_EQ(down.Pixel(x, 40).R, 0) << x;
    for (int y = 24; y < 41; ++y) EXPECT_EQ(down.Pixel(8, y).R, 0) << y;
    for (int y = 0; y < 24; ++y) EXPECT_EQ(down.Pixel(8, y).R, 255) << y;
}

TEST(TiltShift, OnePixelHighOrWidePicturesTurnBlurredPixelsBlack) {
    for (const Bitmap24& src : {TestPicture(1, 9), TestPicture(9, 1), TestPicture(1, 1)}) {
        const Bitmap24 out = RenderOneBlock(src, Tilt(100, 45, 0));
        const Bitmap24 ref = TiltReference(src, 100, 45, 0);
        EXPECT_EQ(FirstDifference(out, ref), "");
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x) {
                const TRGB24 p = out.Pixel(x, y);
                EXPECT_TRUE(Same(p, src.Pixel(x, y)) || (p.R == 0 && p.G == 0 && p.B == 0));
            }
    }
    // 9 x 1 at Angle 0, Length 0: only the last column is blurred, and it turns black.
    const Bitmap24 row = TestPicture(9, 1);
    const Bitmap24 out = RenderOneBlock(row, Tilt(3, 0, 0));
    EXPECT_TRUE(Same(out.Pixel(8, 0), TRGB24{0, 0, 0}));
    EXPECT_TRUE(Same(out.Pixel(7, 0), row.Pixel(7, 0)));
}

TEST(TiltShift, MatchesADirectReadingAtManySettings) {
    const Bitmap24 src = TestPicture(45, 33, 9);
    for (int angle : {-180, -135, -90, -30, 0, 45, 90, 120, 180})
        for (float length : {0.0f, 0.1f, 0.5f, 1.0f})
            for (int r : {1, 15, 100})
                EXPECT_EQ(FirstDifference(RenderOneBlock(src, Tilt(r, angle, length)),
                                          TiltReference(src, r, angle, length)),
                          "")
                    << angle << " " << length << " " << r;
}

TEST(TiltShift, LargePicturesSumWholePictureBoxesExactly) {
    // Boxes far larger than the picture near the top-left corner at Angle 135 and Length 0, on
    // pictures whose whole-picture sums pass 2^31 and 2^32: checked against plain 64-bit sums.
    for (const auto& wh : {std::pair{4001, 3001}, std::pair{4200, 4100}}) {
        const int W = wh.first - 1, H = wh.second - 1;
        Bitmap24 src = FlatPicture(wh.first, wh.second, {250, 251, 252});
        for (int y = 0; y < wh.second; y += 7)
            for (int x = y % 5; x < wh.first; x += 11) src.Pixel(x, y) = {3, 128, 255};
        long long sum[3] = {0, 0, 0};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const TRGB24 p = src.Pixel(x, y);
                sum[0] += p.B, sum[1] += p.G, sum[2] += p.R;
            }
        const long long n = (long long)W * H;
        const TRGB24 mean = {std::uint8_t(sum[0] / n), std::uint8_t(sum[1] / n), std::uint8_t(sum[2] / n)};
        const std::vector<TBlockRect> grid = {{0, 0, 2, 1}, {5, 1, 6, 2}};
        const Bitmap24 out = RenderOverGrid(src, Tilt(100, 135, 0), grid);
        for (const TBlockRect& b : grid)
            for (int y = b.sY; y <= b.eY; ++y)
                for (int x = b.sX; x <= b.eX; ++x) EXPECT_TRUE(Same(out.Pixel(x, y), mean)) << x << "," << y;
    }
}

TEST(TiltShift, SameResultForAnyThreadCountAndLayout) {
    const Bitmap24 src = TestPicture(87, 59);
    for (const TGfxValues& v : {Defaults(kTilt), Tilt(100, 120, 0.05f)}) {
        const Bitmap24 one = RenderWithScheduler(src, v, 1).picture;
        EXPECT_EQ(FirstDifference(one, TiltReference(src, v.GfxInt[0], v.GfxInt[1], v.GfxFloat[0])), "");
        EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 8).picture, one), "");
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(87, 59, 6, 4)), one), "");
    }
}

TEST(TiltShiftQRT, MaskZeroEverywhereCopiesThePicture) {
    // Even width, Tilt 0, Length 0: d = width - x >= 1 = b for every column.
    const Bitmap24 src = TestPicture(30, 20);
    for (int q : {0, 2}) EXPECT_EQ(FirstDifference(RenderOneBlock(src, Qrt(q, 250, 0, 0)), src), "") << q;
    // Odd width: the last column has mask 255 and gets the full radius, its box repeating the edge.
    const Bitmap24 odd = TestPicture(31, 20);
    const Bitmap24 out = RenderOneBlock(odd, Qrt(0, 3, 0, 0));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) ASSERT_TRUE(Same(out.Pixel(x, y), odd.Pixel(x, y)));
    }
    EXPECT_EQ(FirstDifference(out, QrtReference(odd, 0, 3, 0, 0)), "");
}

TEST(TiltShiftQRT, MatchesADirectReadingAtManySettings) {
    const Bitmap24 src = TestPicture(47, 35, 13);
    for (int q : {0, 1, 2})
        for (int tilt : {-180, -60, 0, 45, 90, 160})
            for (float length : {0.0f, 0.3f, 1.0f})
                for (int r : {1, 6, 250})
                    EXPECT_EQ(FirstDifference(RenderOneBlock(src, Qrt(q, r, tilt, length)),
                                              QrtReference(src, q, r, tilt, length)),
                              "")
                        << q << " " << tilt << " " << length << " " << r;
}

TEST(TiltShiftQRT, LowAndMediumQualityDoNotDependOnTheBlockLayout) {
    const Bitmap24 src = TestPicture(93, 71);
    for (int q : {0, 1})
        for (const TGfxValues& v : {Qrt(q, 15, 45, 0.5f), Qrt(q, 4, -100, 0.2f)}) {
            const Bitmap24 whole = RenderOneBlock(src, v);
            EXPECT_EQ(FirstDifference(whole, QrtReference(src, q, v.GfxInt[1], v.GfxInt[2], v.GfxFloat[0])),
                      "");
            EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 1).picture, whole), "") << q;
            EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 8).picture, whole), "") << q;
            EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(93, 71, 7, 9)), whole), "") << q;
        }
}

TEST(TiltShiftQRT, HighQualityFollowsEachBlocksWorkingRegion) {
    // Tall picture, Tilt 90, Length 0: d = y - (cyh - cxh) < 0 puts the full radius on the top rows.
    const Bitmap24 src = TestPicture(100, 400);
    const TGfxValues v = Qrt(2, 10, 90, 0);
    const Bitmap24 one = RenderWithScheduler(src, v, 1).picture;
    EXPECT_EQ(FirstDifference(one, QrtReference(src, GridLayout(100, 400, 5, 5), 2, 10, 90, 0)), "");
    EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 8).picture, one), "");
    // Three passes of radius 10 reach beyond the margin of 20: one block over the whole picture
    // gives another result.
    EXPECT_NE(FirstDifference(RenderOneBlock(src, v), one), "");
}

TEST(TiltShifts, TinyPicturesAndRangeEndsRenderCleanly) {
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {4, 4}};
    for (const auto& wh : sizes) {
        const Bitmap24 src = TestPicture(wh[0], wh[1]);
        const std::vector<TBlockRect> grid = GridLayout(wh[0], wh[1], 5, 5);
        for (int angle : {-180, 0, 180})
            for (float length : {0.0f, 1.0f}) {
                for (int r : {1, 100}) {
                    const HeadlessResult res = RenderWithScheduler(src, Tilt(r, angle, length), 4);
                    EXPECT_TRUE(res.failures.empty());
                    EXPECT_EQ(FirstDifference(res.picture, TiltReference(src, r, angle, length)), "");
                }
                for (int q : {0, 2})
                    for (int r : {1, 250}) {
                        const HeadlessResult res = RenderWithScheduler(src, Qrt(q, r, angle, length), 4);
                        EXPECT_TRUE(res.failures.empty());
                        EXPECT_EQ(FirstDifference(res.picture, QrtReference(src, grid, q, r, angle, length)),
                                  "");
                    }
            }
    }
}

TEST(TiltShift, InteriorBlocksAndBoxesBeyondTheBlockMatchTheDirectReadingOnEveryLevel) {
    // From boxes of a few pixels to boxes many times the block and the whole picture, on blocks
    // whose boxes reach no edge of the picture and on blocks whose boxes reach past every edge.
    const Bitmap24 src = TestPicture(150, 110, 5);
    struct Setting {
        int r, angle;
        float length;
    };
    for (const Setting& s :
         {Setting{15, 45, 1}, Setting{6, -30, 0.8f}, Setting{40, 100, 1}, Setting{100, 45, 1},
          Setting{60, 0, 0.9f}, Setting{100, -150, 0.7f}, Setting{100, 135, 0}}) {
        const RefStrength st = TiltStrengthOf(src, s.angle, s.length);
        Bitmap24 ref = src;
        for (const TBlockRect& b : kInteriorBlocks)
            for (int y = b.sY; y <= b.eY; ++y)
                for (int x = b.sX; x <= b.eX; ++x) ref.Pixel(x, y) = TiltReferencePixel(src, st, s.r, x, y);
        for (TIsa isa : LevelsOfThisProcessor()) {
            const ScopedIsa level(isa);
            EXPECT_EQ(
                FirstDifferenceInBlocks(RenderOverGrid(src, Tilt(s.r, s.angle, s.length), kInteriorBlocks),
                                        ref, kInteriorBlocks),
                "")
                << s.r << " " << s.angle << " " << s.length << " level " << int(isa);
        }
    }
}

TEST(TiltShifts, DirectReadingsHoldOnEveryLevel) {
    const Bitmap24 src = TestPicture(47, 35, 13);
    for (TIsa isa : LevelsOfThisProcessor()) {
        const ScopedIsa level(isa);
        for (int angle : {-135, 0, 90})
            for (float length : {0.0f, 0.5f})
                for (int r : {1, 15, 100})
                    EXPECT_EQ(FirstDifference(RenderOneBlock(src, Tilt(r, angle, length)),
                                              TiltReference(src, r, angle, length)),
                              "")
                        << angle << " " << length << " " << r << " level " << int(isa);
        for (int q : {0, 2})
            for (int tilt : {-60, 45})
                for (int r : {1, 6, 250})
                    EXPECT_EQ(FirstDifference(RenderOneBlock(src, Qrt(q, r, tilt, 0.3f)),
                                              QrtReference(src, q, r, tilt, 0.3f)),
                              "")
                        << q << " " << tilt << " " << r << " level " << int(isa);
    }
}

TEST(TiltShiftQRT, InteriorBlocksAndRadiiBeyondTheBlockMatchTheDirectReadingOnEveryLevel) {
    // Margins of 2 r that stay inside the picture (the line ends repeat at the region's edge, not
    // the picture's) and radii many times the block, at every quality.
    const Bitmap24 src = TestPicture(150, 110, 11);
    for (int q : {0, 1, 2})
        for (int r : {3, 9, 40, 250})
            for (int tilt : {45, -120}) {
                const Bitmap24 ref = QrtReference(src, kInteriorBlocks, q, r, tilt, 0.2f);
                for (TIsa isa : LevelsOfThisProcessor()) {
                    const ScopedIsa level(isa);
                    EXPECT_EQ(
                        FirstDifferenceInBlocks(RenderOverGrid(src, Qrt(q, r, tilt, 0.2f), kInteriorBlocks),
                                                ref, kInteriorBlocks),
                        "")
                        << q << " " << r << " " << tilt << " level " << int(isa);
                }
            }
}

TEST(TiltShiftQRT, TallBlocksMatchTheDirectReadingOnEveryLevel) {
    // Blocks hundreds of rows high, whole or cut above and below, whose columns are blurred in
    // stretches: every stretch must give what the column over the whole working region gives.
    const Bitmap24 src = TestPicture(37, 1500, 3);
    const std::vector<TBlockRect> grids[] = {
        {{0, 0, 36, 1499}}, {{3, 90, 33, 1409}}, {{0, 0, 36, 700}, {0, 701, 36, 1499}}};
    for (const std::vector<TBlockRect>& grid : grids)
        for (int q : {0, 1, 2})
            for (int r : {2, 15})
                for (int tilt : {90, 30}) {
                    const Bitmap24 ref = QrtReference(src, grid, q, r, tilt, 0.4f);
                    for (TIsa isa : LevelsOfThisProcessor()) {
                        const ScopedIsa level(isa);
                        EXPECT_EQ(FirstDifferenceInBlocks(RenderOverGrid(src, Qrt(q, r, tilt, 0.4f), grid),
                                                          ref, grid),
                                  "")
                            << grid.size() << " " << q << " " << r << " " << tilt << " level " << int(isa);
                    }
                }
}

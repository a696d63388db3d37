// Motion blur and cross blur: impulse responses that pin the 16.16 step offsets, a direct reading of
// their arithmetic compared picture for picture, and their invariants.
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

constexpr int kMotion = EffectId("Motion blur"), kCross = EffectId("Cross blur");

TGfxValues Values(int id, int angle, int amount) {
    TGfxValues v;
    v.GfxId = id;
    v.GfxInt[0] = angle;
    v.GfxInt[1] = amount;
    return v;
}

// A direct reading: the step vector from the single-precision angle, offsets by real division
// truncated toward zero, every sample clamped into the picture, one integer mean per channel.
struct RefVector {
    long long dx, dy;
};

RefVector RefStepVector(int phi) {
    const float t = float((long double)float(phi) * 0.017453292519943295L);
    return {(long long)std::trunc(std::cos((long double)t) * 65536),
            (long long)std::trunc(std::sin((long double)t) * 65536)};
}

long long RefOffset(int j, long long d) {
    return (long long)std::trunc((long double)(j * d) / 65536);
}

Bitmap24 LineBlurReference(const Bitmap24& src, int angle, int n, bool cross) {
    const int W = src.Width() - 1, H = src.Height() - 1;
    std::vector<RefVector> vectors = {RefStepVector(180 - angle)};
    if (cross) vectors.push_back(RefStepVector(90 - angle));
    Bitmap24 out(src.Width(), src.Height());
    for (int y = 0; y <= H; ++y)
        for (int x = 0; x <= W; ++x) {
            long long sum[3] = {0, 0, 0};
            for (int j = 1; j <= n; ++j)
                for (const RefVector& v : vectors)
                    for (int sign : {1, -1}) {
                        const long long sx = std::clamp<long long>(x + sign * RefOffset(j, v.dx), 0, W);
                        const long long sy = std::clamp<long long>(y + sign * RefOffset(j, v.dy), 0, H);
                        const TRGB24 p = src.Pixel(int(sx), int(sy));
                        sum[0] += p.B;
                        sum[1] += p.G;
                        sum[2] += p.R;
                    }
            const long long count = 2LL * n * (long long)vectors.size();
            out.Pixel(x, y) = {std::uint8_t(sum[0] / count), std::uint8_t(sum[1] / count),
                               std::uint8_t(sum[2] / count)};
        }
    return out;
}

// A black picture with one white pixel.
Bitmap24 Impulse(int w, int h, int x, int y) {
    Bitmap24 b = FlatPicture(w, h, {0, 0, 0});
    b.Pixel(x, y) = {255, 255, 255};
    return b;
}

} // namespace

TEST(MotionBlur, AngleZeroAmountOneCopiesThePicture) {
    const Bitmap24 src = TestPicture(23, 17);
    EXPECT_EQ(FirstDifference(RenderOneBlock(src, Values(kMotion, 0, 1)), src), "");
}

TEST(MotionBlur, AngleHalfTurnAmountOneAveragesTheTwoNeighbours) {
    const Bitmap24 src = TestPicture(23, 17);
    const Bitmap24 out = RenderOneBlock(src, Values(kMotion, 180, 1));
    for (int y = 0; y < 17; ++y)
        for (int x = 1; x < 22; ++x) {
            const TRGB24 l = src.Pixel(x - 1, y), r = src.Pixel(x + 1, y), o = out.Pixel(x, y);
            ASSERT_EQ(o.R, (l.R + r.R) / 2);
            ASSERT_EQ(o.G, (l.G + r.G) / 2);
            ASSERT_EQ(o.B, (l.B + r.B) / 2);
        }
}

// The impulse response reads the offsets back: output = 255 * (times the offset to the white
// pixel occurs) div (number of samples).
TEST(MotionBlur, ImpulseResponsePinsTheStepOffsets) {
    struct Case {
        int angle;
        bool vertical;
        int nearest;  // distance of the farthest pixel that still sees the impulse
        int atCentre; // value at the impulse itself
    } cases[] = {
        {0, false, 9, 25},   // offsets 0, 0, +-1 .. +-9
        {180, false, 10, 0}, // offsets +-1 .. +-10
        {90, true, 9, 25},   // the sine of the rounded right angle falls short as well
        {-90, true, 9, 25},  // 270 degrees: dy = -65535, truncated toward zero
    };
    for (const Case& c : cases) {
        const Bitmap24 out = RenderOneBlock(Impulse(41, 41, 20, 20), Values(kMotion, c.angle, 10));
        auto at = [&](int k) { return c.vertical ? out.Pixel(20, 20 + k).G : out.Pixel(20 + k, 20).G; };
        EXPECT_EQ(at(0), c.atCentre) << c.angle;
        for (int k = 1; k <= c.nearest; ++k) {
            EXPECT_EQ(at(k), 12) << c.angle << " " << k;
            EXPECT_EQ(at(-k), 12) << c.angle << " " << k;
        }
        EXPECT_EQ(at(c.nearest + 1), 0) << c.angle;
        EXPECT_EQ(at(-c.nearest - 1), 0) << c.angle;
        // Nothing off the line.
        EXPECT_EQ(c.vertical ? out.Pixel(21, 20).G : out.Pixel(20, 21).G, 0) << c.angle;
    }
}

TEST(MotionBlur, EdgePixelsWeighMoreWhereSamplesAreClamped) {
    // A single column: every horizontal sample is the pixel itself, whatever the amount.
    const Bitmap24 column = TestPicture(1, 9);
    EXPECT_EQ(FirstDifference(RenderOneBlock(column, Values(kMotion, 180, 37)), column), "");
    // White left edge: pixel x sees it through every clamped sample x - j <= 0.
    Bitmap24 edge = FlatPicture(30, 1, {0, 0, 0});
    edge.Pixel(0, 0) = {255, 255, 255};
    const Bitmap24 out = RenderOneBlock(edge, Values(kMotion, 180, 10));
    EXPECT_EQ(out.Pixel(5, 0).R, 255 * 6 / 20);
    EXPECT_EQ(out.Pixel(0, 0).R, 255 * 10 / 20);
    EXPECT_EQ(out.Pixel(11, 0).R, 0);
}

TEST(CrossBlur, AngleZeroSamplesBothAxesAndAmountOneCopies) {
    const Bitmap24 src = TestPicture(19, 13);
    EXPECT_EQ(FirstDifference(RenderOneBlock(src, Values(kCross, 0, 1)), src), "");
    // Amount 3: the pixel itself four times, then +-1 and +-2 along both axes once each.
    const Bitmap24 out = RenderOneBlock(Impulse(21, 21, 10, 10), Values(kCross, 0, 3));
    EXPECT_EQ(out.Pixel(10, 10).B, 4 * 255 / 12);
    for (int k : {-2, -1, 1, 2}) {
        EXPECT_EQ(out.Pixel(10 + k, 10).B, 255 / 12);
        EXPECT_EQ(out.Pixel(10, 10 + k).B, 255 / 12);
    }
    EXPECT_EQ(out.Pixel(13, 10).B, 0);
    EXPECT_EQ(out.Pixel(11, 11).B, 0);
}

TEST(LineBlurs, MatchADirectReadingAtManySettings) {
    const Bitmap24 src = TestPicture(37, 29, 5);
    for (int angle : {-180, -135, -90, -37, -1, 0, 1, 22, 45, 90, 137, 180})
        for (int amount : {1, 2, 7, 25, 100}) {
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, Values(kMotion, angle, amount)),
                                      LineBlurReference(src, angle, amount, false)),
                      "")
                << "motion " << angle << " " << amount;
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, Values(kCross, angle, amount)),
                                      LineBlurReference(src, angle, amount, true)),
                      "")
                << "cross " << angle << " " << amount;
        }
    EXPECT_EQ(
        FirstDifference(RenderOneBlock(src, Values(kCross, 63, 200)), LineBlurReference(src, 63, 200, true)),
        "");
}

TEST(LineBlurs, WidePicturesWithManySamplesMatchADirectReading) {
    // Wide enough that middle columns see no clamped sample however many there are; cross blur with
    // Amount 64 takes 256 samples, with 65 or more over 257, and a white picture sums them to the most.
    const Bitmap24 pictures[] = {TestPicture(460, 6, 9), FlatPicture(460, 6, {255, 255, 255})};
    for (const Bitmap24& src : pictures) {
        for (int amount : {64, 65, 200})
            for (int angle : {22, 90}) {
                EXPECT_EQ(FirstDifference(RenderOneBlock(src, Values(kCross, angle, amount)),
                                          LineBlurReference(src, angle, amount, true)),
                          "")
                    << "cross " << angle << " " << amount;
            }
        EXPECT_EQ(FirstDifference(RenderOneBlock(src, Values(kMotion, 0, 100)),
                                  LineBlurReference(src, 0, 100, false)),
                  "");
    }
}

TEST(LineBlurs, SameResultForAnyThreadCountAndLayout) {
    const Bitmap24 src = TestPicture(83, 61);
    for (int id : {kMotion, kCross}) {
        const TGfxValues v = Defaults(id);
        const Bitmap24 one = RenderWithScheduler(src, v, 1).picture;
        EXPECT_EQ(FirstDifference(one, LineBlurReference(src, 22, id == kMotion ? 10 : 25, id == kCross)),
                  "");
        EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 8).picture, one), "");
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(83, 61, 7, 3)), one), "");
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(83, 61, 1, 1)), one), "");
    }
}

TEST(LineBlurs, FlatPicturesStayFlat) {
    const Bitmap24 flat = FlatPicture(31, 23, {7, 130, 250});
    for (int id : {kMotion, kCross})
        for (int angle : {-180, 22, 180})
            EXPECT_EQ(FirstDifference(RenderOneBlock(flat, Values(id, angle, 100)), flat), "") << id;
}

TEST(LineBlurs, TinyPicturesAndRangeEndsRenderCleanly) {
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {4, 4}};
    for (const auto& wh : sizes) {
        const Bitmap24 src = TestPicture(wh[0], wh[1]);
        for (int id : {kMotion, kCross})
            for (int angle : {-180, 0, 180})
                for (int amount : {1, id == kMotion ? 100 : 200}) {
                    const TGfxValues v = Values(id, angle, amount);
                    const HeadlessResult r = RenderWithScheduler(src, v, 4);
                    EXPECT_TRUE(r.failures.empty());
                    EXPECT_EQ(FirstDifference(r.picture, LineBlurReference(src, angle, amount, id == kCross)),
                              "")
                        << id << " " << wh[0] << "x" << wh[1] << " " << angle << " " << amount;
                }
    }
}

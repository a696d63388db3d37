/*
 * Holds the colour conversions to exact integers, so that a shift of one level in a tested colour
 * fails. Colours pass through luma and chroma and back, or come from hue, saturation and value.
 * The tests share no state and need no order.
 */
#include "engine/color_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace rovidiro;

namespace {
std::uint32_t Rgb(int r, int g, int b) {
    return std::uint32_t(r << 16 | g << 8 | b);
}
} // namespace

// The three weights add up to 65536, so a grey keeps its level, which the loop checks for all 256.
TEST(ColorTables, LumaOfKnownColours) {
    EXPECT_EQ(RGBToLuma(Rgb(200, 100, 50)), 124);
    EXPECT_EQ(RGBToLuma(Rgb(255, 255, 255)), 255);
    EXPECT_EQ(RGBToLuma(Rgb(0, 0, 0)), 0);
    EXPECT_EQ(RGBToLuma(Rgb(128, 128, 128)), 128);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(RGBToLuma(Rgb(v, v, v)), v) << v;
}

// Rounding costs pure red one level on the way back: luma 76 plus 178 from Cr 255 gives 254.
TEST(ColorTables, YCbCrRoundTrips) {
    struct Case {
        int r, g, b, y, cb, cr, backR, backG, backB;
    } cases[] = {
        {200, 100, 50, 124, 86, 182, 200, 100, 50},
        {255, 0, 0, 76, 85, 255, 254, 0, 0},
        {0, 0, 255, 29, 255, 107, 0, 0, 254},
        {255, 255, 255, 255, 128, 128, 255, 255, 255},
        {0, 0, 0, 0, 128, 128, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TYCrCb t;
        RGBToYCbCr(t, Rgb(c.r, c.g, c.b));
        EXPECT_EQ(t.Y, c.y);
        EXPECT_EQ(t.Cb, c.cb);
        EXPECT_EQ(t.Cr, c.cr);
        TRGB24 q;
        YCbCrToRGB(q, t);
        EXPECT_EQ(q.R, c.backR);
        EXPECT_EQ(q.G, c.backG);
        EXPECT_EQ(q.B, c.backB);
    }
}

TEST(ColorTables, ClampTableCoversItsRange) {
    EXPECT_EQ(ClampTable[-255], 0);
    EXPECT_EQ(ClampTable[-1], 0);
    EXPECT_EQ(ClampTable[0], 0);
    EXPECT_EQ(ClampTable[200], 200);
    EXPECT_EQ(ClampTable[255], 255);
    EXPECT_EQ(ClampTable[512], 255);
}

TEST(ColorTables, HsvToRgb) {
    TRGB24 q;
    HSVToRGB(20, 128, 200, q);
    EXPECT_EQ((std::array<int, 3>{q.R, q.G, q.B}), (std::array<int, 3>{200, 147, 99}));
    HSVToRGB(0, 255, 255, q);
    EXPECT_EQ((std::array<int, 3>{q.R, q.G, q.B}), (std::array<int, 3>{255, 0, 0}));
    // Hue 255 stops just short of the full circle, so 15 of blue remains where hue 0 has none.
    HSVToRGB(255, 255, 255, q);
    EXPECT_EQ((std::array<int, 3>{q.R, q.G, q.B}), (std::array<int, 3>{255, 0, 15}));
    for (int h = 0; h < 256; h += 17) {
        HSVToRGB(std::uint8_t(h), 0, 77, q);
        EXPECT_EQ((std::array<int, 3>{q.R, q.G, q.B}), (std::array<int, 3>{77, 77, 77}));
    }
}

// std::atan2 takes y first; in that order ArcTan2(1, 0) would give pi / 2 instead of 0.
TEST(ColorTables, ArcTan2TakesTheAbscissaFirst) {
    EXPECT_EQ(ArcTan2(1, 0), 0);
    EXPECT_NEAR(double(ArcTan2(0, 1)), std::numbers::pi / 2, 1e-15);
    EXPECT_NEAR(double(ArcTan2(-1, 0)), std::numbers::pi, 1e-15);
}

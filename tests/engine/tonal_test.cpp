// Shadows and highlights and histogram equalisation: the curve table against what is said of its
// curves, the worked numbers, plain per-pixel readings of both effects, and their invariants.
#include "engine/filters/byte_tables.h"
#include "engine/filters/shadow_highlight_curves.h"
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Expected pixels are worked out by slow scalar code, which works level by level and rebuilds each
// running sum from level 0, and are compared byte for byte with what the engine renders. Two small
// builders fill an effect's parameter slots, and the picture then goes through one block, a grid
// of blocks or the scheduler, all of which must agree with the same reading. The shadows and
// highlights reading takes its curves from the engine's own table, so separate tests pin that
// table with fixed numbers. Further tests repeat the comparison for each instruction set level of
// the processor and check the byte mapping routines directly.
constexpr int kShadowHighlights = EffectId("ShadowHighlights"), kFilmStock = EffectId("FilmStock"),
              kHistogramEqualize = EffectId("HistogramEqualize");

// The slots are positional: integers 0 to 3 hold highlight, shadow, whites and blacks in that
// order, the same order as the fields of Tones. Swapping two of them here would still compile and
// would show up only as wrong pixels. Starting from Defaults leaves whatever else the parameter
// set holds at its default.
TGfxValues ShadowHighlights(int highlight, int shadow, int whites, int blacks, bool useHsv) {
    TGfxValues v = Defaults(kShadowHighlights);
    v.GfxInt[0] = highlight;
    v.GfxInt[1] = shadow;
    v.GfxInt[2] = whites;
    v.GfxInt[3] = blacks;
    v.GfxBool[0] = useHsv;
    return v;
}

TGfxValues HistogramEqualize(int strength) {
    TGfxValues v = Defaults(kHistogramEqualize);
    v.GfxInt[0] = strength;
    return v;
}

TRGB24 Rgb(int r, int g, int b) {
    // The braces fill the pixel in its storage order of blue, green, red, so the arguments are
    // reversed here and callers can keep writing red first.
    return {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)};
}

// Every level 0..255 once in each channel, the channels in different orders.
Bitmap24 LevelRamp() {
    Bitmap24 b(256, 1);
    // Multiplying by 7 modulo 256 still reaches every byte once because 7 is odd; i = 37, for
    // example, gives 259 & 255 = 3. A pixel therefore has unrelated levels in its channels, and a
    // mix-up of channels cannot go unnoticed.
    for (int i = 0; i < 256; ++i) b.Pixel(i, 0) = Rgb(i, 255 - i, (i * 7) & 255);
    return b;
}

// ---- A plain reading of shadows and highlights, pixel by pixel, without tables.

// 2.55 |p| rounded half up, in integers: 100 gives 255, 1 gives 3, 10 gives 26.
int StrengthOf(int p) {
    return (255 * std::abs(p) + 50) / 100;
}

// The curve argument is the first of a pair: a positive parameter bends toward that curve, a
// negative one toward the next. With curve 6 and p = -100 the level is looked up in curve 7.
int BendByCurve(int curve, int p, int level) {
    const int w = StrengthOf(p);
    if (w == 0) return level;
    const int c = ShadowHighlightCurves[curve + (p < 0 ? 1 : 0)][level];
    // The division truncates toward zero, so both directions round back toward the original level.
    // For level 128 and p = 50 the strength is 128: curve 0 holds 154, and 26 * 128 / 255 = 13
    // gives 141; for p = -50 curve 1 holds 102 and the result is 115. Strength 255 gives the
    // curve's value exactly. The result lies between the level and the curve, so it is again a
    // valid index.
    return level + (c - level) * w / 255;
}

struct Tones {
    int highlight, shadow, whites, blacks;
};

// Each stage indexes its curve with the result of the stage before, so the order blacks, whites,
// shadow, highlight is part of the expected result. With blacks at -100, level 59 becomes 0 and
// stays there through the later stages, since every curve maps 0 to 0.
int ToneOf(const Tones& t, int level) {
    level = BendByCurve(6, t.blacks, level);
    level = BendByCurve(4, t.whites, level);
    level = BendByCurve(2, t.shadow, level);
    return BendByCurve(0, t.highlight, level);
}

TRGB24 HsvToRgbReading(int h, int s, int v) {
    if (s == 0) return Rgb(v, v, v);
    // Hue is a byte and a sector is 43 steps wide, so hues 0 to 255 fall into sectors 0 to 5, the
    // last one shorter, with 215 to 255. The factor 6 stretches the position within a sector to at
    // most 252, not 255.
    const int sector = h / 43, f = (h - 43 * sector) * 6;
    // Each product is divided by 255 and truncated before it is used further. Joining the
    // divisions into one would change some results by one and break the exact comparison.
    const int p = (255 - s) * v / 255;
    const int q = (255 - s * f / 255) * v / 255;
    const int t = (255 - (255 - f) * s / 255) * v / 255;
    switch (sector) {
    case 0: return Rgb(v, t, p);
    case 1: return Rgb(q, v, p);
    case 2: return Rgb(p, v, t);
    case 3: return Rgb(p, q, v);
    case 4: return Rgb(t, p, v);
    default: return Rgb(v, p, q);
    }
}

TRGB24 ShadowHighlightsReading(TRGB24 px, const Tones& t, bool useHsv) {
    const int r = px.R, g = px.G, b = px.B;
    // Without HSV the three channels are bent independently. With HSV only the largest channel is,
    // and hue and saturation are carried over from the source pixel.
    if (!useHsv) return Rgb(ToneOf(t, r), ToneOf(t, g), ToneOf(t, b));
    const int mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    const int d = mx - mn;
    int h = 0, s = 0;
    // A black pixel would divide by zero here; it keeps hue and saturation 0 and comes out as the
    // grey of its bent value.
    if (mx != 0) {
        s = 255 * d / mx;
        // The spread d is a divisor below. Since mx is at most 255, any spread of 1 or more gives
        // a saturation of at least 1, so a nonzero s also means a nonzero d.
        if (s != 0) {
            // The order of these tests decides ties. For 200, 200, 50 the red rule gives hue 43
            // and converts back exactly; the green rule's 42 would end in sector 0 and return red
            // as 198.
            if (r == mx)
                h = 43 * (g - b) / d;
            else if (g == mx)
                h = 85 + 43 * (b - r) / d;
            else
                h = 171 + 43 * (r - g) / d;
        }
    }
    // Only the red rule can give a negative hue, down to -43. Adding 256 before the remainder
    // turns that into 213 and leaves the other hues unchanged, where a plain % would keep the
    // minus sign.
    return HsvToRgbReading((h + 256) % 256, s, ToneOf(t, mx));
}

// ---- A plain reading of histogram equalisation.

Bitmap24 HistogramEqualizeReading(const Bitmap24& src, int strength) {
    // Levels are read from src throughout and only out is written, so a pixel already mapped never
    // feeds a later count or lookup.
    Bitmap24 out = src;
    for (int channel = 0; channel < 3; ++channel) {
        auto level = [channel](const TRGB24& p) { return channel == 0 ? p.R : (channel == 1 ? p.G : p.B); };
        std::vector<long> count(256, 0);
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x) ++count[level(src.Pixel(x, y))];
        std::vector<float> w(256);
        float sum = 0;
        for (int k = 0; k < 256; ++k) {
            // The count is raised to strength / 100: at 100 it stays as it is, and at 50 a count
            // of 4 weighs 2, which weakens the pull of common levels. Absent levels are set to 0
            // explicitly, because at strength 0 the power of 0 would be 1. The power is taken in
            // long double and rounded to float once.
            w[k] = count[k] == 0 ? 0.0f : float(std::pow((long double)count[k], strength / 100.0L));
            // The sum is rounded to float after every addition. Keeping the wider type across the
            // loop could give another total and move a level by one.
            sum = float((long double)sum + w[k]);
        }
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x) {
                const int l = level(src.Pixel(x, y));
                float c = w[0];
                // These additions repeat those of the sum, in the same order and with the same
                // rounding, so at the highest level present c equals sum exactly.
                for (int k = 1; k <= l; ++k) c = float((long double)c + w[k]);
                // The division comes first and the product is truncated, so even with c equal to
                // sum the result can fall just below 255 and become 254. Multiplying first would
                // hide that case.
                const int m = int(std::trunc(255 / (long double)sum * c));
                TRGB24& q = out.Pixel(x, y);
                (channel == 0 ? q.R : (channel == 1 ? q.G : q.B)) = std::uint8_t(m);
            }
    }
    return out;
}

// The channels are cast to int for the message because a byte sent to a stream prints as a
// character.
void ExpectPixel(const TRGB24& actual, const TRGB24& expected, const std::string& where) {
    EXPECT_TRUE(actual.R == expected.R && actual.G == expected.G && actual.B == expected.B)
        << where << ": got " << int(actual.R) << "," << int(actual.G) << "," << int(actual.B) << " expected "
        << int(expected.R) << "," << int(expected.G) << "," << int(expected.B);
}

} // namespace

// ---------------------------------------------------------------- the curve table

TEST(ShadowHighlightCurves, MatchWhatIsSaidOfEachCurve) {
    struct Point {
        int curve, input, output;
    };
    // ToneOf looks its values up in this same table, so the expected pixels of later tests depend
    // on it. These points check entries against numbers written out by hand.
    const Point points[] = {
        {0, 128, 154},              // curve 0 lifts the whole scale
        {1, 128, 102},              // curve 1 lowers it toward the top
        {1, 224, 191}, {2, 32, 59}, // curve 2 lifts the shadows strongly
        {3, 32, 16},                // curve 3 lowers them
        {5, 255, 250},              // curve 5 compresses the top
        {6, 32, 48},                // curve 6 lifts the blacks
    };
    for (const Point& p : points)
        EXPECT_EQ(ShadowHighlightCurves[p.curve][p.input], p.output)
            << "curve " << p.curve << " at " << p.input;

    // Curve 4 clips the top: it first reaches 255 at input 209.
    EXPECT_EQ(ShadowHighlightCurves[4][208] < 255, true);
    for (int i = 209; i < 256; ++i) EXPECT_EQ(ShadowHighlightCurves[4][i], 255) << i;
    // Curve 7 crushes the blacks: inputs 0..59 become 0, and 60 does not.
    for (int i = 0; i <= 59; ++i) EXPECT_EQ(ShadowHighlightCurves[7][i], 0) << i;
    EXPECT_GT(ShadowHighlightCurves[7][60], 0);
}

// Equal neighbours are accepted because some curves have flat runs: curve 4 stays at 255 from
// input 209 on, and curve 7 stays at 0 up to 59.
TEST(ShadowHighlightCurves, EveryCurveRisesFromBlack) {
    // A slip in the transcription of a hexadecimal run shows up as a step down.
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(ShadowHighlightCurves[c][0], 0) << c;
        EXPECT_EQ(ShadowHighlightCurves[c][255], c == 5 ? 250 : 255) << c;
        for (int i = 1; i < 256; ++i)
            ASSERT_LE(ShadowHighlightCurves[c][i - 1], ShadowHighlightCurves[c][i])
                << "curve " << c << " at " << i;
    }
}

// ---------------------------------------------------------------- shadows and highlights

TEST(ShadowHighlights, BlacksAndWhitesAtFullStrengthClip) {
    // Red at column i is level i, so the red channel of the output can be read directly as the
    // effect's response curve.
    const Bitmap24 ramp = LevelRamp();
    const Bitmap24 blacks = RenderOneBlock(ramp, ShadowHighlights(0, 0, 0, -100, false));
    const Bitmap24 whites = RenderOneBlock(ramp, ShadowHighlights(0, 0, 100, 0, false));
    for (int i = 0; i < 256; ++i) {
        // At full strength the level is replaced by the curve's value, so the clipping points of
        // curves 7 and 4 appear unchanged. Comparing two truth values checks both sides of the
        // limit: 59 must be black and 60 must not.
        EXPECT_EQ(blacks.Pixel(i, 0).R == 0, i <= 59) << i;
        EXPECT_EQ(whites.Pixel(i, 0).R == 255, i >= 209) << i;
    }
}

TEST(ShadowHighlights, EachParameterAloneOverItsWholeRange) {
    // Every strength and both curves of each pair, on every level of every channel.
    const Bitmap24 ramp = LevelRamp();
    for (int k = 0; k < 4; ++k)
        for (int p = -100; p <= 100; ++p) {
            // The three other parameters stay at 0, where BendByCurve returns the level untouched,
            // so a mismatch points to one curve pair and one strength.
            int args[4] = {0, 0, 0, 0};
            args[k] = p;
            const Tones t{args[0], args[1], args[2], args[3]};
            const Bitmap24 out =
                RenderOneBlock(ramp, ShadowHighlights(args[0], args[1], args[2], args[3], false));
            for (int i = 0; i < 256; ++i) {
                const TRGB24 s = ramp.Pixel(i, 0), q = out.Pixel(i, 0);
                ASSERT_TRUE(q.R == ToneOf(t, s.R) && q.G == ToneOf(t, s.G) && q.B == ToneOf(t, s.B))
                    << "parameter " << k << " = " << p << " at level " << i;
            }
        }
    // The rounding of the strength: 1 gives 3 and 10 gives 26 (25.5 + 0.5).
    EXPECT_EQ(StrengthOf(1), 3);
    EXPECT_EQ(StrengthOf(-1), 3);
    EXPECT_EQ(StrengthOf(10), 26);
    EXPECT_EQ(StrengthOf(100), 255);
}

TEST(ShadowHighlights, ZeroParametersWithoutHsvCopyTheSource) {
    const Bitmap24 src = TestPicture(37, 23);
    EXPECT_EQ(FirstDifference(RenderOneBlock(src, ShadowHighlights(0, 0, 0, 0, false)), src), "");
}

// Greys have saturation 0 and come back exactly, so they are compared with the source. Colours
// pass through hue and saturation bytes and may shift, so they get expected values of their own.
TEST(ShadowHighlights, ZeroParametersWithHsvKeepGreysAndRoundTripColours) {
    Bitmap24 greys(256, 1);
    for (int i = 0; i < 256; ++i) greys.Pixel(i, 0) = Rgb(i, i, i);
    EXPECT_EQ(FirstDifference(RenderOneBlock(greys, ShadowHighlights(0, 0, 0, 0, true)), greys), "");

    struct Case {
        TRGB24 in, out;
        const char* why;
    };
    // In the second case the maximum 200 and the spread 150 give saturation 191. Hue 242 lies in
    // sector 5 with f = 162, so q = (255 - 121) * 200 / 255 = 105: blue moves from 100 to 105
    // although every setting is zero.
    const Case cases[] = {
        // Red and green share the largest channel: the red rule gives hue 43 (the green rule 42).
        {Rgb(200, 200, 50), Rgb(200, 200, 50), "red rule for a shared maximum"},
        // Hue 43 * (50 - 100) / 150 = -14 (toward zero), kept as the byte 242.
        {Rgb(200, 50, 100), Rgb(200, 50, 105), "negative hue wraps"},
    };
    for (const Case& c : cases) {
        const Bitmap24 out = RenderOneBlock(FlatPicture(1, 1, c.in), ShadowHighlights(0, 0, 0, 0, true));
        ExpectPixel(out.Pixel(0, 0), c.out, c.why);
        // The reading is held to the same fixed numbers, so a mistake shared by the effect and the
        // reading would still be caught.
        ExpectPixel(ShadowHighlightsReading(c.in, {0, 0, 0, 0}, true), c.out,
                    std::string("reading: ") + c.why);
    }
}

TEST(ShadowHighlights, MatchesAPlainReading) {
    Bitmap24 src = TestPicture(48, 36, 11);
    // Add the corners of the colour cube and shared maxima, where the hue rules meet.
    const TRGB24 special[] = {Rgb(0, 0, 0),      Rgb(255, 255, 255), Rgb(255, 0, 0),   Rgb(0, 255, 0),
                              Rgb(0, 0, 255),    Rgb(255, 255, 0),   Rgb(0, 255, 255), Rgb(255, 0, 255),
                              Rgb(90, 90, 10),   Rgb(10, 90, 90),    Rgb(90, 10, 90),  Rgb(1, 0, 0),
                              Rgb(128, 127, 129)};
    // The special colours overwrite the first 13 pixels of the top row, so the picture must be at
    // least that wide.
    for (std::size_t i = 0; i < std::size(special); ++i) src.Pixel(int(i), 0) = special[i];
    // The two alternating rows use one curve of each pair and then the other. The row with 1 and
    // -1 tests truncation: their strength is 3, so a level moves only where the curve differs from
    // it by at least 85.
    const Tones settings[] = {{0, 0, 0, 0},           {100, 100, 100, 100},   {-100, -100, -100, -100},
                              {100, -100, 100, -100}, {-100, 100, -100, 100}, {1, -1, 50, -37},
                              {-63, 22, 0, 90},       {30, -70, -10, 70}};
    for (bool useHsv : {false, true})
        for (const Tones& t : settings) {
            const Bitmap24 out =
                RenderOneBlock(src, ShadowHighlights(t.highlight, t.shadow, t.whites, t.blacks, useHsv));
            for (int y = 0; y < src.Height(); ++y)
                for (int x = 0; x < src.Width(); ++x) {
                    const TRGB24 e = ShadowHighlightsReading(src.Pixel(x, y), t, useHsv), a = out.Pixel(x, y);
                    ASSERT_TRUE(e.R == a.R && e.G == a.G && e.B == a.B)
                        << "hsv " << useHsv << " settings " << t.highlight << "," << t.shadow << ","
                        << t.whites << "," << t.blacks << " at " << x << "," << y;
                }
        }
}

TEST(ShadowHighlights, EveryColourThroughTheHsvPath) {
    // Each 24-bit colour once, so every pair of largest channel and spread, every hue rule and every
    // sector meets the reading.
    Bitmap24 all(4096, 4096);
    // The low 12 bits of the colour number choose the column and the high 12 bits the row, which
    // fills 4096 by 4096 pixels exactly once.
    for (int i = 0; i < 1 << 24; ++i) all.Pixel(i & 4095, i >> 12) = Rgb(i >> 16, (i >> 8) & 255, i & 255);
    // With zero settings the value passes through unbent, so a mismatch here lies in the
    // conversion to HSV or back.
    const Bitmap24 out = RenderOneBlock(all, ShadowHighlights(0, 0, 0, 0, true));
    for (int y = 0; y < all.Height(); ++y)
        for (int x = 0; x < all.Width(); ++x) {
            const TRGB24 p = all.Pixel(x, y), e = ShadowHighlightsReading(p, {0, 0, 0, 0}, true),
                         a = out.Pixel(x, y);
            ASSERT_TRUE(e.R == a.R && e.G == a.G && e.B == a.B)
                << "colour " << int(p.R) << "," << int(p.G) << "," << int(p.B);
        }
}

// ---------------------------------------------------------------- histogram equalisation

TEST(HistogramEqualize, ClassicEqualisationAtFullStrength) {
    // Red levels 0, 0, 100, 200: counts 2, 1, 1, so the mapping is 255/4 times 2, 3 and 4.
    Bitmap24 src(4, 1);
    // Green and blue have one level in all four pixels, so both must come out as 255; the
    // comparison with the reading at the end covers them.
    src.Pixel(0, 0) = Rgb(0, 9, 9);
    src.Pixel(1, 0) = Rgb(0, 9, 9);
    src.Pixel(2, 0) = Rgb(100, 9, 9);
    src.Pixel(3, 0) = Rgb(200, 9, 9);
    const Bitmap24 out = RenderOneBlock(src, HistogramEqualize(100));
    // The factor 255 / 4 is 63.75: twice that is 127.5 and becomes 127, three times is 191.25 and
    // becomes 191, and four times is exactly 255.
    EXPECT_EQ(out.Pixel(0, 0).R, 127);
    EXPECT_EQ(out.Pixel(1, 0).R, 127);
    EXPECT_EQ(out.Pixel(2, 0).R, 191);
    EXPECT_EQ(out.Pixel(3, 0).R, 255);
    EXPECT_EQ(FirstDifference(out, HistogramEqualizeReading(src, 100)), "");
}

TEST(HistogramEqualize, SingleColourTurnsWhite) {
    const TRGB24 colours[] = {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(17, 140, 233)};
    // The sizes give counts of 1, 21, 143 and 6767, which with the four strengths produce varied
    // weights and so varied rounding of 255 / sum * sum.
    const int sizes[][2] = {{1, 1}, {3, 7}, {13, 11}, {101, 67}};
    for (const TRGB24& colour : colours)
        for (const auto& wh : sizes)
            for (int strength : {1, 30, 77, 100}) {
                const Bitmap24 src = FlatPicture(wh[0], wh[1], colour);
                // The context is driven by hand, in the order attach, set block, run, because the
                // test reads the lookup table left in its scratch memory afterwards.
                TGfxFilterContext ctx;
                Bitmap24 dst(wh[0] + 10, wh[1] + 10);
                ctx.Attach(src, dst);
                // The block's right and bottom edges are inclusive, hence the - 1.
                ctx.SetBlock(0, {0, 0, wh[0] - 1, wh[1] - 1});
                ctx.RunFilter(src, HistogramEqualize(strength));
                const int levels[3] = {colour.R, colour.G, colour.B};
                for (int plane = 0; plane < 3; ++plane) {
                    // The table holds three runs of 256 entries in the order red, green, blue,
                    // unlike the pixel bytes, which start with blue.
                    const int top = ctx.Scratch.LUT[256 * plane + levels[plane]];
                    // The whole weight sits on one level, so exact arithmetic would give 255;
                    // truncation after rounding may leave 254.
                    EXPECT_GE(top, 254) << plane << " " << strength;
                    // Levels below the only one present have gathered no weight yet and must map
                    // to 0. For level 0 there are none to check.
                    for (int k = 0; k < levels[plane]; ++k)
                        ASSERT_EQ(ctx.Scratch.LUT[256 * plane + k], 0) << k;
                }
                const TRGB24 q = ctx.View.DRow[0][0];
                // The pixel is compared with the table rather than with 255, since either 254 or
                // 255 may be correct.
                EXPECT_EQ(q.R, ctx.Scratch.LUT[colour.R]);
                EXPECT_EQ(q.G, ctx.Scratch.LUT[256 + colour.G]);
                EXPECT_EQ(q.B, ctx.Scratch.LUT[512 + colour.B]);
            }
}

TEST(HistogramEqualize, MatchesAPlainReading) {
    // In the ramp every level occurs once, so its weights are 1 at any strength and level l maps
    // to 255 * (l + 1) / 256, truncated, which is l again: 100 gives 100.6 and stays 100.
    const Bitmap24 pictures[] = {TestPicture(41, 29, 5), TestPicture(1, 17, 2), LevelRamp()};
    for (const Bitmap24& src : pictures)
        for (int strength : {1, 2, 30, 50, 77, 99, 100})
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, HistogramEqualize(strength)),
                                      HistogramEqualizeReading(src, strength)),
                      "")
                << strength;
}

TEST(HistogramEqualize, AWeightNextToAFloatRoundingBoundary) {
    // 211150^0.14 rounds to another float when the power is taken in double rather than extended
    // precision; with these red counts (211150 of level 0, 9 of 128, 841 of 255) the extended weight
    // maps level 255 to 254 where the double one would give 255.
    Bitmap24 src(1000, 212);
    for (int i = 0; i < 1000 * 212; ++i)
        src.Pixel(i % 1000, i / 1000) = Rgb(i < 211150 ? 0 : (i < 211159 ? 128 : 255), i % 7, 3);
    const Bitmap24 out = RenderOneBlock(src, HistogramEqualize(14));
    // The pixels are filled row by row, so the last one has red level 255. There the running sum
    // equals the total, and the 254 comes from rounding alone.
    EXPECT_EQ(out.Pixel(999, 211).R, 254);
    EXPECT_EQ(FirstDifference(out, HistogramEqualizeReading(src, 14)), "");
}

TEST(HistogramEqualize, CountsComeFromTheWholePictureNotTheBlock) {
    // The left half is dark and the right half bright: a block-local histogram would map each half
    // over the whole scale.
    Bitmap24 src(40, 20);
    // Green shows the difference most simply: levels 20 and 230 have 400 pixels each, so 20 must
    // map to 127. Counted over the left half alone it would be the only level and map to 254 or
    // 255.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            src.Pixel(x, y) = x < 20 ? Rgb(10 + y, 20, 30 + x) : Rgb(200 + y, 230, 180 + x);
    const Bitmap24 reading = HistogramEqualizeReading(src, 60);
    EXPECT_EQ(FirstDifference(RenderOverGrid(src, HistogramEqualize(60), GridLayout(40, 20, 2, 1)), reading),
              "");
    EXPECT_EQ(FirstDifference(RenderWithScheduler(src, HistogramEqualize(60), 8).picture, reading), "");
}

TEST(HistogramEqualize, CountsAreThoseOfTheCurrentSource) {
    // Both whole-picture statistics are gathered over one picture; after Apply the next run reads
    // another.
    const Bitmap24 src = TestPicture(50, 40, 14);
    HeadlessSession s(src);
    s.StartRun(HistogramEqualize(80), 4);
    s.WaitUntilIdle();
    s.StartRun(Defaults(kFilmStock), 4);
    s.WaitUntilIdle();
    s.Apply();
    // The copy is taken after Apply and before the next run, because s.picture then receives that
    // run's result. Counts left over from src would not fit this picture and would break the
    // comparison.
    const Bitmap24 applied = s.picture;
    s.StartRun(HistogramEqualize(30), 4);
    s.WaitUntilIdle();
    EXPECT_EQ(FirstDifference(s.picture, HistogramEqualizeReading(applied, 30)), "");
}

// ---------------------------------------------------------------- both effects

TEST(TonalEffects, SameResultForAnyThreadCountAndLayout) {
    // Neither 83 nor 59 divides by 3 or 7, so the blocks of the finer grid cannot all be the same
    // size.
    const Bitmap24 src = TestPicture(83, 59, 9);
    const TGfxValues settings[] = {Defaults(kShadowHighlights),
                                   ShadowHighlights(45, -80, 12, -33, true),
                                   ShadowHighlights(-45, 80, -12, 33, false),
                                   Defaults(kHistogramEqualize),
                                   HistogramEqualize(1),
                                   HistogramEqualize(100)};
    for (const TGfxValues& v : settings) {
        const Bitmap24 one = RenderWithScheduler(src, v, 1).picture;
        EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 8).picture, one), "") << v.GfxId;
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(83, 59, 3, 7)), one), "") << v.GfxId;
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(83, 59, 1, 1)), one), "") << v.GfxId;
    }
}

// Rows long enough for the vector path's 64-pixel steps and the HSV path's 256-pixel runs, with
// every kind of remainder, on every level: neither the table lookups nor the HSV steps may depend on
// where a row starts or how long it is.
TEST(TonalEffects, PlainReadingsHoldOnEveryLevelAndRowLength) {
    for (TIsa isa : LevelsOfThisProcessor()) {
        // The chosen level holds until the end of the loop body, so every render below must stay
        // inside it.
        const ScopedIsa level(isa);
        // 63 to 65 and 255 to 257 surround the two step sizes; 203 is three steps of 64 and 11
        // pixels, and 545 is two runs of 256 and 33 pixels.
        for (int width : {63, 64, 65, 203, 255, 256, 257, 545}) {
            const Bitmap24 src = TestPicture(width, 5, width);
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, HistogramEqualize(30)),
                                      HistogramEqualizeReading(src, 30)),
                      "")
                << IsaName(isa) << " width " << width;
            const Tones t{-63, 22, 0, 90};
            for (bool useHsv : {false, true}) {
                const Bitmap24 out =
                    RenderOneBlock(src, ShadowHighlights(t.highlight, t.shadow, t.whites, t.blacks, useHsv));
                for (int y = 0; y < src.Height(); ++y)
                    for (int x = 0; x < width; ++x) {
                        const TRGB24 e = ShadowHighlightsReading(src.Pixel(x, y), t, useHsv),
                                     a = out.Pixel(x, y);
                        ASSERT_TRUE(e.R == a.R && e.G == a.G && e.B == a.B)
                            << IsaName(isa) << " hsv " << useHsv << " width " << width << " at " << x << ","
                            << y;
                    }
            }
        }
    }
}

TEST(ByteTables, EveryLevelMapsLikeAPlainLoop) {
    std::mt19937 random(20);
    // The extra byte lets the longest row of 300 pixels also start at offset 1 without reading
    // past the end.
    std::vector<std::uint8_t> maps(3 * 256), bytes(3 * 300 + 1);
    for (auto& m : maps) m = std::uint8_t(random());
    for (auto& b : bytes) b = std::uint8_t(random());
    // The tables are laid out blue, green, red to match the bytes of a pixel, so the expected
    // value can pick its table with i % 3.
    const std::uint8_t *mapB = maps.data(), *mapG = maps.data() + 256, *mapR = maps.data() + 512;
    for (TIsa isa : LevelsOfThisProcessor()) {
        const ScopedIsa level(isa);
        // Zero checks that an empty row writes nothing. 21 pixels are 63 bytes and 64 pixels are
        // 192, three full groups of 64, so the lengths fall on and beside such limits in bytes as
        // well as in pixels.
        for (std::size_t pixels : {0, 1, 21, 63, 64, 65, 128, 129, 300})
            for (std::size_t start : {0, 1}) {
                const std::uint8_t* from = bytes.data() + start;
                // The output has one byte more than the row needs, filled with 7, so a write just
                // past the end becomes visible.
                std::vector<std::uint8_t> out(3 * pixels + 1, 7), inPlace(from, from + 3 * pixels);
                MapPixelBytes(from, out.data(), pixels, mapB, mapG, mapR);
                // Source and destination are the same buffer here, so a routine that read a byte
                // again after writing it would map it twice.
                MapPixelBytes(inPlace.data(), inPlace.data(), pixels, mapB, mapG, mapR);
                for (std::size_t i = 0; i < 3 * pixels; ++i) {
                    const std::uint8_t e = maps[256 * (i % 3) + from[i]];
                    ASSERT_EQ(out[i], e) << IsaName(isa) << " pixels " << pixels << " byte " << i;
                    ASSERT_EQ(inPlace[i], e)
                        << IsaName(isa) << " in place, pixels " << pixels << " byte " << i;
                }
                EXPECT_EQ(out[3 * pixels], 7) << "wrote past the row";
                std::vector<std::uint8_t> single(3 * pixels + 1, 7);
                // MapBytes takes its length in bytes, not pixels, and uses one table for all of
                // them.
                MapBytes(from, single.data(), 3 * pixels, mapG);
                for (std::size_t i = 0; i < 3 * pixels; ++i)
                    ASSERT_EQ(single[i], mapG[from[i]])
                        << IsaName(isa) << " bytes " << 3 * pixels << " at " << i;
                EXPECT_EQ(single[3 * pixels], 7) << "wrote past the bytes";
            }
    }
}

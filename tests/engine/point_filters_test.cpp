// Sepia, Exposure/Contrast, Vignette and Adjust color: the worked numbers, an independent per-pixel
// reading of their arithmetic, and their invariants.
#include "engine/catalogue.h"
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Checks four effects whose output pixel depends on its source pixel and, for the vignette, on its
// position as well. Single colours go through a 1 x 1 picture for hand-worked results, and whole
// pictures are compared with reference functions that redo the arithmetic in floating point and
// integers. Those functions copy the order of rounding, truncation and clamping step by step,
// since a result that is off by one fails the test. As no neighbouring pixels are involved, the
// block layout and the thread count must not change a picture.
constexpr int kSepia = EffectId("Sepia"), kAdjust = EffectId("Adjust color"),
              kVignette = EffectId("Vignette"), kExposure = EffectId("Exposure/Contrast");

// R, G, B of one pixel after the filter.
std::array<int, 3> Map(const TGfxValues& v, int r, int g, int b) {
    // TRGB24 is initialised in the order blue, green, red, so the arguments are turned round here
    // and back again in the return. A single pixel suits only effects that ignore position.
    const Bitmap24 out =
        RenderOneBlock(FlatPicture(1, 1, {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)}), v);
    const TRGB24 p = out.Pixel(0, 0);
    return {p.R, p.G, p.B};
}

// Truncates towards zero as well as limiting to 0..255, so 191.9 becomes 191; callers that want
// rounding must round first.
int Clamp(long double v) {
    return v < 0 ? 0 : (v > 255 ? 255 : int(v));
}

// Independent readings of the four effects, pixel by pixel, without tables.
TRGB24 SepiaReference(TRGB24 p, int strength) {
    const long double s = float(strength / 100.0L);
    // The limit to 255 comes first, then the sum is narrowed to float, then truncated. The
    // narrowing can lift a sum lying just below an integer up to it, so leaving it out would
    // change some bytes.
    auto ch = [](long double v) { return std::uint8_t(std::trunc(float(std::min<long double>(v, 255)))); };
    // The rows give blue, green and red. For white at strength 100 the blue factors add up to
    // 0.272 + 0.534 + 0.131 = 0.937, and 0.937 * 255 = 238.9 is truncated to 238.
    return {ch((0.272L * s) * p.R + (0.534L * s) * p.G + (1 - 0.869L * s) * p.B),
            ch((0.349L * s) * p.R + (1 - 0.314L * s) * p.G + (0.168L * s) * p.B),
            ch((1 - 0.607L * s) * p.R + (0.769L * s) * p.G + (0.189L * s) * p.B)};
}

int ExposureReference(int i, int exposure, int contrast) {
    // Contrast 100 doubles the slope, -100 halves it and 0 leaves it at 1.
    const float k = float(std::pow(2.0L, contrast / 100.0L));
    // This offset keeps the value 127 in place at any contrast while exposure is 0.
    const float o = float(127 - 127 * (long double)k);
    // At contrast -100, k is 0.5 and o is 63.5, so 0 gives 63 and 255 gives 191. Exposure from
    // -100 to 100 keeps the divisor between 155 and 355, never zero.
    return Clamp(std::trunc((i * (long double)k + o) * 255 / (255 - exposure)));
}

TRGB24 AdjustReference(TRGB24 p, int brightness, int contrast, int saturation) {
    const int bf = 255 + int(std::trunc(brightness * 2.55L));
    // The cast truncates towards zero: saturation -1 gives -2.55, hence -2 and a factor of 253,
    // where rounding down would give 252.
    const int sf = 255 + int(std::trunc(saturation * 2.55L));
    // Contrast 100 is treated as 99. At 100 the angle would be about 1.5708, where the cosine is
    // almost 0 and its reciprocal enormous.
    const int c = std::min(contrast, 99);
    const long double a = c * 0.015707963267948966L;
    const float k = float(c > 0 ? 1 / std::cos(a) : std::cos(a));
    auto sat = [&](int i) { return i * sf / 255; };
    // The curve turns about 170, which keeps its value at any contrast. Unlike the other steps,
    // this one rounds to the nearest integer.
    auto curve = [&](int i) { return Clamp(std::nearbyint((i - 170) * (long double)k + 170)); };
    const int g = (p.R + p.G + p.B) / 3;
    auto channel = [&](int v) {
        // Saturation moves a channel away from or towards the grey g of the unchanged pixel. At
        // factor 255 the two sat terms reduce to v - g and the channel comes back unchanged.
        const int s = Clamp(sat(v) + g - sat(g));
        // Brightness acts on the clamped saturation result and the curve comes last. The clamps in
        // between matter: an overshoot cut off here cannot be brought back by a later darkening.
        return std::uint8_t(curve(Clamp(s * bf / 255)));
    };
    return {channel(p.B), channel(p.G), channel(p.R)};
}

void ExpectSamePicture(const Bitmap24& a, const Bitmap24& b) {
    EXPECT_EQ(FirstDifference(a, b), "");
}

} // namespace

TEST(Sepia, WorkedNumbers) {
    EXPECT_EQ(Map(Values(kSepia, {1}), 255, 255, 255), (std::array<int, 3>{255, 255, 254}));
    // Red and green have factors adding up to more than 1 (1.351 and 1.203), so they stop at 255
    // and only blue drops.
    EXPECT_EQ(Map(Values(kSepia, {100}), 255, 255, 255), (std::array<int, 3>{255, 255, 238}));
    for (int s : {0, 1, 50, 100}) EXPECT_EQ(Map(Values(kSepia, {s}), 0, 0, 0), (std::array<int, 3>{0, 0, 0}));
    // Strength 0 (outside the control's range) is the identity.
    EXPECT_EQ(Map(Values(kSepia, {0}), 12, 200, 99), (std::array<int, 3>{12, 200, 99}));
}

TEST(ExposureContrast, WorkedNumbers) {
    // Exposure 100 scales by 255 / 155, so 155 is the lowest value to reach 255, while 154 ends at
    // 253.
    EXPECT_EQ(Map(Values(kExposure, {100, 0}), 155, 200, 154)[0], 255);
    EXPECT_EQ(Map(Values(kExposure, {100, 0}), 155, 200, 154)[1], 255);
    EXPECT_LT(Map(Values(kExposure, {100, 0}), 155, 200, 154)[2], 255);
    // Here 255 * 255 / 355 = 183.2, truncated to 183.
    EXPECT_EQ(Map(Values(kExposure, {-100, 0}), 255, 255, 255)[0], 183);
    EXPECT_EQ(Map(Values(kExposure, {0, -100}), 0, 255, 0), (std::array<int, 3>{63, 191, 63}));
}

TEST(Vignette, WorkedNumbers) {
    const Bitmap24 white = FlatPicture(11, 11, {255, 255, 255});
    // The centre is (5, 5) and the divisor 2 * 5 * 5 = 50. The corner's squared distance is also
    // 50, so it loses the full 255, while the centre loses nothing.
    const Bitmap24 square = RenderOneBlock(white, Values(kVignette, {100}));
    EXPECT_EQ(square.Pixel(0, 0).R, 0);
    EXPECT_EQ(square.Pixel(5, 5).R, 255);

    // Twice as tall as wide: q/n is 2 at the middle of the top and bottom rows.
    const Bitmap24 tall = RenderOneBlock(FlatPicture(10, 20, {255, 255, 255}), Values(kVignette, {100}));
    EXPECT_EQ(tall.Pixel(5, 0).G, 0);
    EXPECT_EQ(tall.Pixel(5, 19).G, 0);
    // The squared distance is 25 against a divisor of 50, so the darkening is 127.5, truncated to
    // 127, which leaves 255 - 127 = 128.
    EXPECT_EQ(tall.Pixel(0, 10).G, 128);
    EXPECT_EQ(tall.Pixel(0, 10).B, 128);

    const Bitmap24 src = TestPicture(13, 9);
    ExpectSamePicture(RenderOneBlock(src, Values(kVignette, {0})), src);
}

TEST(Vignette, NarrowPicturesAreLeftUndarkened) {
    // The half-width of a one-pixel-wide picture is 0 in integer division, and so is the divisor
    // built from it; the effect must then do nothing for either sign of the amount.
    const Bitmap24 src = TestPicture(1, 9);
    ExpectSamePicture(RenderOneBlock(src, Values(kVignette, {100})), src);
    ExpectSamePicture(RenderOneBlock(src, Values(kVignette, {-100})), src);
}

TEST(AdjustColor, WorkedNumbers) {
    // The grey is (30 + 60 + 91) / 3 = 60 after truncation. At saturation -100 the sat terms
    // vanish, so every channel becomes that grey.
    EXPECT_EQ(Map(Values(kAdjust, {0, 0, -100}), 30, 60, 91), (std::array<int, 3>{60, 60, 60}));
    for (int b : {-100, 0, 100})
        for (int s : {-100, 0, 100})
            EXPECT_EQ(Map(Values(kAdjust, {b, -100, s}), 3, 140, 250), (std::array<int, 3>{170, 170, 170}));
    const Bitmap24 src = TestPicture(17, 11);
    ExpectSamePicture(RenderOneBlock(src, Values(kAdjust, {20, 100, -30})),
                      RenderOneBlock(src, Values(kAdjust, {20, 99, -30})));
    // Brightness -100 scales every value to 0 before the curve.
    const Bitmap24 dark = RenderOneBlock(src, Values(kAdjust, {-100, 40, 0}));
    // The curve's value for black: the slope at contrast 40 is about 1.236, and -170 * 1.236 + 170
    // is about -40, which is clamped to 0.
    const int ct0 = AdjustReference({0, 0, 0}, 0, 40, 0).R;
    for (int y = 0; y < dark.Height(); ++y)
        for (int x = 0; x < dark.Width(); ++x) ASSERT_EQ(dark.Pixel(x, y).G, ct0);
}

TEST(PointFilters, IdentityParametersCopyTheSource) {
    const Bitmap24 src = TestPicture(23, 19);
    ExpectSamePicture(RenderOneBlock(src, Values(kExposure, {0, 0})), src);
    ExpectSamePicture(RenderOneBlock(src, Values(kAdjust, {0, 0, 0})), src);
}

TEST(PointFilters, MatchAnIndependentReadingAtManySettings) {
    const Bitmap24 src = TestPicture(40, 30, 3);
    for (int strength : {1, 7, 33, 50, 99, 100}) {
        const Bitmap24 out = RenderOneBlock(src, Values(kSepia, {strength}));
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x) {
                const TRGB24 e = SepiaReference(src.Pixel(x, y), strength), a = out.Pixel(x, y);
                ASSERT_TRUE(e.R == a.R && e.G == a.G && e.B == a.B) << strength << " at " << x << "," << y;
            }
    }
    for (int exposure : {-100, -37, 0, 55, 100})
        for (int contrast : {-100, -13, 0, 42, 100}) {
            const Bitmap24 out = RenderOneBlock(src, Values(kExposure, {exposure, contrast}));
            for (int y = 0; y < src.Height(); ++y)
                for (int x = 0; x < src.Width(); ++x)
                    ASSERT_EQ(out.Pixel(x, y).G, ExposureReference(src.Pixel(x, y).G, exposure, contrast));
        }
    // Both 99 and 100 are included for contrast, so the cap is checked against the reference too.
    for (int b : {-100, -20, 0, 63, 100})
        for (int c : {-100, -50, 0, 30, 99, 100})
            for (int s : {-100, -1, 0, 70, 100}) {
                const Bitmap24 out = RenderOneBlock(src, Values(kAdjust, {b, c, s}));
                // There are 150 combinations of settings, so only every third row and every second
                // column is compared.
                for (int y = 0; y < src.Height(); y += 3)
                    for (int x = 0; x < src.Width(); x += 2) {
                        const TRGB24 e = AdjustReference(src.Pixel(x, y), b, c, s), a = out.Pixel(x, y);
                        ASSERT_TRUE(e.R == a.R && e.G == a.G && e.B == a.B) << b << " " << c << " " << s;
                    }
            }
}

// Rows shorter and longer than Sepia's 256-pixel runs and its 32-pixel vector steps, with every kind
// of remainder, on every level: no pixel may depend on where in a run it falls.
TEST(Sepia, MatchesTheReadingOnEveryLevelAndRowLength) {
    for (TIsa isa : LevelsOfThisProcessor()) {
        const ScopedIsa level(isa);
        for (int width : {31, 32, 33, 255, 256, 257, 545}) {
            const Bitmap24 src = TestPicture(width, 3, width);
            const Bitmap24 out = RenderOneBlock(src, Values(kSepia, {77}));
            for (int y = 0; y < src.Height(); ++y)
                for (int x = 0; x < width; ++x) {
                    const TRGB24 e = SepiaReference(src.Pixel(x, y), 77), a = out.Pixel(x, y);
                    ASSERT_TRUE(e.R == a.R && e.G == a.G && e.B == a.B)
                        << IsaName(isa) << " width " << width << " at " << x << "," << y;
                }
        }
    }
}

TEST(PointFilters, SameResultForAnyThreadCountAndLayout) {
    const Bitmap24 src = TestPicture(61, 47);
    for (int id : {kSepia, kAdjust, kVignette, kExposure}) {
        TGfxValues v = Defaults(id);
        // Strength is kept positive for Sepia; the other effects get a negative first value. Any
        // remaining settings keep their defaults.
        v.GfxInt[0] = id == kSepia ? 77 : -63;
        v.GfxInt[1] = 41;
        const Bitmap24 one = RenderWithScheduler(src, v, 1).picture;
        ExpectSamePicture(RenderWithScheduler(src, v, 8).picture, one);
        ExpectSamePicture(RenderOverGrid(src, v, GridLayout(61, 47, 3, 7)), one);
        ExpectSamePicture(RenderOverGrid(src, v, GridLayout(61, 47, 1, 1)), one);
    }
}

TEST(Sepia, ChannelsNextToAStepMatchTheExtendedArithmetic) {
    // Colours with a channel whose sum lies so close to a step of the output byte (where float(v)
    // starts to round up to the next integer) that a fixed-point sum in units of 2^-22 would give the
    // byte below or above it.
    struct Case {
        int strength, r, g, b;
    };
    // In the case {100, 0, 0, 125}, green is 0.168 * 125 = 21, right on a step: a sum slightly too
    // small would be truncated to 20.
    const Case cases[] = {{1, 0, 84, 157},  {1, 2, 37, 65},   {2, 0, 8, 232},  {2, 0, 175, 50},
                          {33, 0, 54, 218}, {50, 0, 7, 2},    {50, 0, 28, 8},  {77, 0, 109, 197},
                          {77, 1, 6, 4},    {100, 0, 0, 125}, {100, 0, 4, 67}, {100, 0, 4, 116}};
    for (const Case& c : cases) {
        const TRGB24 p{std::uint8_t(c.b), std::uint8_t(c.g), std::uint8_t(c.r)};
        const TRGB24 e = SepiaReference(p, c.strength);
        EXPECT_EQ(Map(Values(kSepia, {c.strength}), c.r, c.g, c.b), (std::array<int, 3>{e.R, e.G, e.B}))
            << c.strength << " at " << c.r << "," << c.g << "," << c.b;
    }
}

// Every strength over rows wider than a vector with every kind of remainder, on every level: the
// single-precision sums of the vector levels must hand each channel near a step, black and the
// channels capped at 255 to the exact reading or give what it gives.
TEST(Sepia, EveryStrengthMatchesTheReadingOnEveryLevel) {
    const TRGB24 edges[] = {{0, 0, 0},   {255, 255, 255}, {157, 84, 0}, {65, 37, 2},
                            {232, 8, 0}, {50, 175, 0},    {218, 54, 0}, {2, 7, 0},
                            {8, 28, 0},  {197, 109, 0},   {4, 6, 1},    {125, 0, 0},
                            {67, 4, 0},  {116, 4, 0},     {0, 0, 255},  {255, 0, 0}};
    for (TIsa isa : LevelsOfThisProcessor()) {
        const ScopedIsa level(isa);
        for (int width : {16, 23, 37, 100}) {
            Bitmap24 src = TestPicture(width, 5, std::uint32_t(width));
            for (int i = 0; i < int(std::size(edges)); ++i) src.Pixel((7 * i) % width, i % 5) = edges[i];
            for (int strength = 1; strength <= 100; ++strength) {
                const Bitmap24 out = RenderOneBlock(src, Values(kSepia, {strength}));
                for (int y = 0; y < src.Height(); ++y)
                    for (int x = 0; x < width; ++x) {
                        const TRGB24 e = SepiaReference(src.Pixel(x, y), strength), a = out.Pixel(x, y);
                        ASSERT_TRUE(e.R == a.R && e.G == a.G && e.B == a.B)
                            << IsaName(isa) << " width " << width << " strength " << strength << " at " << x
                            << "," << y;
                    }
            }
        }
    }
}

// Rows whose pixels end where their memory ends, source and output, on every level: the vector
// levels read and write whole vectors inside a row only (the sanitizer builds see a read past the
// source's last row; the bytes after each output row must stay as they were).
TEST(Sepia, TightRowsAreNeitherReadNorWrittenPastTheirEndOnEveryLevel) {
    constexpr std::uint8_t kCanary = 0xA5;
    constexpr std::size_t kGuard = 16;
    const Bitmap24 unused(1, 1);
    for (TIsa isa : LevelsOfThisProcessor()) {
        const ScopedIsa level(isa);
        for (int width = 1; width <= 70; ++width) {
            const int height = 3;
            const Bitmap24 picture = TestPicture(width, height, std::uint32_t(width) + 5);
            std::vector<TRGB24> source(std::size_t(width) * height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    source[std::size_t(y) * width + std::size_t(x)] = picture.Pixel(x, y);
            const std::size_t outStride = std::size_t(width) * 3 + kGuard;
            std::vector<std::uint8_t> output(outStride * height, kCanary);
            TGfxBlockView view;
            for (int y = 0; y < height; ++y) {
                view.SRow.push_back(source.data() + std::size_t(y) * width);
                view.DRow.push_back(reinterpret_cast<TRGB24*>(output.data() + std::size_t(y) * outStride));
            }
            view.sX = 0;
            view.eX = width - 1;
            view.sY = 0;
            view.eY = height - 1;
            TGfxScratch scratch;
            GfxSepia(view, scratch, unused, 61);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const TRGB24 e = SepiaReference(picture.Pixel(x, y), 61),
                                 a = view.DRow[std::size_t(y)][x];
                    ASSERT_TRUE(e.R == a.R && e.G == a.G && e.B == a.B)
                        << IsaName(isa) << " width " << width << " at " << x << "," << y;
                }
                for (std::size_t i = std::size_t(width) * 3; i < outStride; ++i)
                    ASSERT_EQ(output[std::size_t(y) * outStride + i], kCanary)
                        << IsaName(isa) << " width " << width << " row " << y << " byte " << i;
            }
        }
    }
}

namespace {

// The vignette pixel by pixel: the darkening of every channel from the squared distance to the
// centre, normalised by the half-width alone.
Bitmap24 VignetteReference(const Bitmap24& src, int amount) {
    Bitmap24 out = src;
    const long cx = src.Width() / 2, cy = src.Height() / 2;
    const float n = float(2 * cx * cx);
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            const float q = float((cx - x) * (cx - x) + (cy - y) * (cy - y));
            // The zero test comes before the division, which a width of 1 would otherwise break. A
            // negative amount gives a negative v, so subtracting it brightens the pixel.
            const long v = n == 0 ? 0 : long(std::trunc(amount / 100.0L * ((long double)q / n * 255)));
            const TRGB24 p = src.Pixel(x, y);
            // In the 2 x 30 picture q/n reaches 226 / 2 = 113 and v is then 28815 at amount 100,
            // so v needs a type wider than a byte and the clamp must come before the narrowing.
            out.Pixel(x, y) = {std::uint8_t(Clamp(p.B - v)), std::uint8_t(Clamp(p.G - v)),
                               std::uint8_t(Clamp(p.R - v))};
        }
    return out;
}

} // namespace

TEST(Vignette, MatchesAnIndependentReadingOverManyLayouts) {
    // Square, wide and tall pictures, odd and even sizes; in the tall ones q/n grows far beyond 1 and
    // the darkening beyond 255. The blocks of a layout meet the levels in different ranges.
    const Bitmap24 pictures[] = {TestPicture(41, 41, 1), TestPicture(98, 14, 2), TestPicture(13, 97, 3),
                                 TestPicture(2, 30, 4), TestPicture(64, 48, 5)};
    for (const Bitmap24& src : pictures)
        for (int amount : {-100, -57, -1, 1, 33, 100}) {
            // Position is measured from the centre of the whole picture, so one expected picture
            // holds for all three layouts; a block measuring from its own centre would fail here.
            const Bitmap24 expected = VignetteReference(src, amount);
            const TGfxValues v = Values(kVignette, {amount});
            const int w = src.Width(), h = src.Height();
            for (const auto& grid : {GridLayout(w, h, 1, 1), GridLayout(w, h, 5, 5), GridLayout(w, h, 3, 7)})
                ASSERT_EQ(FirstDifference(RenderOverGrid(src, v, grid), expected), "")
                    << w << "x" << h << " amount " << amount << " over " << grid.size() << " blocks";
        }
}

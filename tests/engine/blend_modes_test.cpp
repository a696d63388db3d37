// Blend modes: names read back, normal is the fade, the picture walk gives every pixel its blend on
// any size and thread count, and luminosity and color match a second reading of their formulas in
// exact rationals over a large sample of full pixel pairs. (tests/blend checks every mode against
// the formulas over all channel pairs.)
#include "engine/blend_modes.h"
#include "engine/fade.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Each pixel blended with BlendPixel and faded with FadeChannel: what the picture walk must give.
Bitmap24 PixelByPixel(const Bitmap24& backdrop, const Bitmap24& source, TBlendMode mode, int opacity) {
    // The copy only supplies the dimensions; each pixel is overwritten below.
    Bitmap24 out = source;
    for (int y = 0; y < backdrop.Height(); ++y)
        for (int x = 0; x < backdrop.Width(); ++x) {
            // The blend comes first and the fade second: opacity mixes the backdrop with the
            // blended colour, not with the raw source.
            const TRGB24 b = backdrop.Pixel(x, y), s = BlendPixel(mode, b, source.Pixel(x, y));
            out.Pixel(x, y) = {FadeChannel(b.B, s.B, opacity), FadeChannel(b.G, s.G, opacity),
                               FadeChannel(b.R, s.R, opacity)};
        }
    return out;
}

Bitmap24 Blended(const Bitmap24& backdrop, const Bitmap24& source, TBlendMode mode, int opacity,
                 int threads) {
    // BlendInto writes its result over the source picture, so it is given a copy and callers can
    // reuse theirs for the next mode or opacity.
    Bitmap24 out = source;
    BlendInto(backdrop, out, mode, opacity, threads);
    return out;
}

// A fraction p / q with q > 0, in 128 bits: the denominators of W3C's SetLum on v / 255 stay below
// 2^50, so nothing overflows and nothing needs reducing.
struct TRatio {
    __int128 p, q;
};
// With the default denominator R(1) is the whole number 1.
TRatio R(__int128 p, __int128 q = 1) {
    return {p, q};
}
// Cross-multiplying positive denominators gives a positive one again, so q > 0 holds without a
// check. 1/2 + 1/3 gives 5/6.
TRatio operator+(TRatio a, TRatio b) {
    return {a.p * b.q + b.p * a.q, a.q * b.q};
}
TRatio operator-(TRatio a, TRatio b) {
    return {a.p * b.q - b.p * a.q, a.q * b.q};
}
TRatio operator*(TRatio a, TRatio b) {
    return {a.p * b.p, a.q * b.q};
}
TRatio operator/(TRatio a, TRatio b) {
    // The divisor's numerator moves into the denominator, so when it is negative both signs are
    // flipped to keep q > 0. (1/2) / (-1/3) gives -3/2. The divisor must not be zero; ClipColor
    // sees to that with its conditions.
    return b.p < 0 ? TRatio{-a.p * b.q, -a.q * b.p} : TRatio{a.p * b.q, a.q * b.p};
}
bool operator<(TRatio a, TRatio b) {
    // Cross-multiplication keeps the order only while both denominators are positive. std::min and
    // std::max in ClipColor rely on this as well.
    return a.p * b.q < b.p * a.q;
}
TRatio Reduced(TRatio a) {
    // Euclid's algorithm on the absolute numerator, so the sign stays in p. 6/4 runs through (6,
    // 4), (4, 2), (2, 0) and becomes 3/2. A zero numerator ends with x equal to the denominator
    // and becomes 0/1, which also keeps later products small.
    __int128 x = a.p < 0 ? -a.p : a.p, y = a.q;
    while (y != 0) x = std::exchange(y, x % y);
    return x > 1 ? TRatio{a.p / x, a.q / x} : a;
}

using TColorRatio = std::array<TRatio, 3>; // R, G, B

TRatio Lum(const TColorRatio& c) {
    // The weights add up to exactly 1, so adding the same amount to all three channels raises the
    // result by that amount. SetLum depends on this.
    return Reduced(R(3, 10) * c[0] + R(59, 100) * c[1] + R(11, 100) * c[2]);
}

// Pulls an out-of-range colour toward its grey l until the offending channel is exactly 0 or 1,
// leaving the luminosity unchanged. SetLum passes colours with l within 0 to 1, so l - n is
// positive when n < 0, and x - l is positive when x > 1. The channels are at most 1 apart, so no
// colour needs both branches.
TColorRatio ClipColor(TColorRatio c) {
    const TRatio l = Lum(c);
    const TRatio n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    if (n < R(0))
        for (TRatio& ch : c) ch = Reduced(l + (ch - l) * l / (l - n));
    if (R(1) < x)
        for (TRatio& ch : c) ch = Reduced(l + (ch - l) * (R(1) - l) / (x - l));
    return c;
}

TColorRatio SetLum(TColorRatio c, TRatio l) {
    // Blue (0, 0, 1) has luminosity 0.11. Set to 0.5, it is shifted by 0.39 to (0.39, 0.39, 1.39),
    // and clipping scales the distances from 0.5 by 0.5 / 0.89. Blue becomes 1, the others about
    // 0.438, and the luminosity is still 0.5.
    const TRatio d = Reduced(l - Lum(c));
    for (TRatio& ch : c) ch = Reduced(ch + d);
    return ClipColor(c);
}

TColorRatio Unit(TRGB24 p) {
    return {R(p.R, 255), R(p.G, 255), R(p.B, 255)};
}

std::uint8_t Round8(TRatio v) {
    // Adding a half and taking the floor rounds halves up: 1/2 is 127.5 on the byte scale and
    // gives 128.
    const TRatio scaled = Reduced(v * R(255) + R(1, 2));
    __int128 f = scaled.p / scaled.q;
    // Integer division cuts toward zero, which is not the floor for a negative fraction: -1/4
    // gives 0 and has to become -1.
    if (scaled.p < 0 && f * scaled.q != scaled.p) --f;
    return std::uint8_t(std::clamp<__int128>(f, 0, 255));
}

TRGB24 ReadingOf(TBlendMode mode, TRGB24 backdrop, TRGB24 source) {
    // Luminosity keeps the backdrop's colour and takes the source's luminosity; Color is the same
    // operation with the two exchanged. Any mode other than Luminosity is read as Color, so
    // callers pass just these two.
    const TColorRatio c = mode == TBlendMode::Luminosity ? SetLum(Unit(backdrop), Lum(Unit(source)))
                                                         : SetLum(Unit(source), Lum(Unit(backdrop)));
    // TRGB24 is filled B first while the ratios are held R first, hence the reversed indices.
    return {Round8(c[2]), Round8(c[1]), Round8(c[0])};
}

} // namespace

TEST(BlendModes, NamesReadBackAndUnknownOnesAreRefused) {
    std::set<std::string_view> names;
    for (TBlendMode mode : kBlendModes) {
        const std::string_view name = BlendModeName(mode);
        EXPECT_EQ(ParseBlendMode(name), mode) << name;
        EXPECT_NE(BlendModeNames().find(name), std::string::npos) << name;
        names.insert(name);
    }
    // A set drops duplicates, so equal sizes mean that no two modes share a name.
    EXPECT_EQ(names.size(), kBlendModes.size());
    EXPECT_EQ(BlendModeName(TBlendMode::ColorDodge), "color-dodge");
    EXPECT_EQ(BlendModeName(TBlendMode::SoftLight), "soft-light");
    // rfind from position 0 can match only at the start, so this tests the prefix and with it the
    // order of the first two names.
    EXPECT_EQ(BlendModeNames().rfind("normal, multiply, ", 0), 0u);
    for (const char* bad : {"", "Normal", "colour-dodge", "color dodge", "hue", " multiply", "screen "})
        EXPECT_FALSE(ParseBlendMode(bad)) << '"' << bad << '"';
    EXPECT_FALSE(IsSeparable(TBlendMode::Luminosity));
    EXPECT_FALSE(IsSeparable(TBlendMode::Color));
    EXPECT_TRUE(IsSeparable(TBlendMode::SoftLight));
}

TEST(BlendModes, NormalIsTheFadeAtEveryOpacity) {
    const Bitmap24 backdrop = TestPicture(67, 29, 4), source = TestPicture(67, 29, 11);
    // The loop runs past both ends on purpose: opacities below 0 and above 100 must be treated
    // alike by the blend and the fade.
    for (int opacity = -3; opacity <= 103; ++opacity) {
        Bitmap24 faded = source;
        FadeInto(backdrop, faded, opacity);
        EXPECT_EQ(FirstDifference(Blended(backdrop, source, TBlendMode::Normal, opacity, 3), faded), "")
            << opacity;
    }
}

TEST(BlendModes, EveryModeOnOddSizesGivesEachPixelItsBlend) {
    // Some pictures have fewer rows than the four threads requested, down to a single row, and the
    // odd widths do not divide evenly into blocks of pixels.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {4, 4}, {257, 3}, {5, 131}, {333, 211}};
    for (auto [w, h] : sizes) {
        const Bitmap24 backdrop = TestPicture(w, h, 21), source = TestPicture(w, h, 22);
        for (TBlendMode mode : kBlendModes)
            for (int opacity : {0, 37, 100}) {
                const Bitmap24 got = Blended(backdrop, source, mode, opacity, 4);
                EXPECT_EQ(FirstDifference(got, PixelByPixel(backdrop, source, mode, opacity)), "")
                    << BlendModeName(mode) << " " << w << "x" << h << " at " << opacity;
                // At opacity 0 nothing of the blend may show, whatever the mode. This check does
                // not go through PixelByPixel, so it would catch an error shared by both sides.
                if (opacity == 0) {
                    EXPECT_TRUE(got.SamePixels(backdrop)) << BlendModeName(mode);
                }
            }
    }
}

TEST(BlendModes, OneThreadEqualsEightAndOpacityIsClamped) {
    // Large enough for eight bands; the odd height leaves bands of unequal size.
    const Bitmap24 backdrop = TestPicture(1031, 523, 5), source = TestPicture(1031, 523, 6);
    for (TBlendMode mode : kBlendModes) {
        // The single-threaded result is the reference, so a difference points to how the work is
        // divided and not to the formula.
        const Bitmap24 one = Blended(backdrop, source, mode, 37, 1);
        for (int threads : {2, 8, 0})
            EXPECT_EQ(FirstDifference(Blended(backdrop, source, mode, 37, threads), one), "")
                << BlendModeName(mode) << " with " << threads << " threads";
        // -20 has to act as 0 and return the backdrop, and 250 has to act as 100.
        EXPECT_TRUE(Blended(backdrop, source, mode, -20, 8).SamePixels(backdrop)) << BlendModeName(mode);
        EXPECT_TRUE(
            Blended(backdrop, source, mode, 250, 8).SamePixels(Blended(backdrop, source, mode, 100, 1)))
            << BlendModeName(mode);
    }
    // One row shorter than the backdrop: sizes that differ are refused with an exception, while
    // two empty pictures are accepted.
    Bitmap24 other = TestPicture(1031, 522);
    EXPECT_THROW(BlendInto(backdrop, other, TBlendMode::Multiply, 50), std::invalid_argument);
    Bitmap24 empty;
    EXPECT_NO_THROW(BlendInto(Bitmap24(), empty, TBlendMode::Color, 50));
}

TEST(BlendModes, SeparableModesKeepTheirDefiningIdentities) {
    // Worked values and the identities each formula implies, on every pair: a fault in one table
    // entry shows here as well as in the reference check.
    EXPECT_EQ(BlendChannel(TBlendMode::Multiply, 100, 200), 78);   // 78.43
    EXPECT_EQ(BlendChannel(TBlendMode::Screen, 100, 200), 222);    // 221.57
    EXPECT_EQ(BlendChannel(TBlendMode::ColorDodge, 0, 255), 0);    // cb = 0 wins over cs = 1
    EXPECT_EQ(BlendChannel(TBlendMode::ColorBurn, 255, 0), 255);   // cb = 1 wins over cs = 0
    EXPECT_EQ(BlendChannel(TBlendMode::ColorDodge, 1, 255), 255);  // cs = 1
    EXPECT_EQ(BlendChannel(TBlendMode::ColorBurn, 254, 0), 0);     // cs = 0
    EXPECT_EQ(BlendChannel(TBlendMode::ColorDodge, 1, 253), 128);  // 127.5 exactly: halves up
    // The half must be rounded after the subtraction. Rounding 127.5 up to 128 first would leave
    // 127.
    EXPECT_EQ(BlendChannel(TBlendMode::ColorBurn, 254, 2), 128);   // 255 - 127.5
    EXPECT_EQ(BlendChannel(TBlendMode::SoftLight, 255, 255), 255); // sqrt(1)
    EXPECT_EQ(BlendChannel(TBlendMode::SoftLight, 64, 255), 128);  // sqrt(64/255) * 255 = 127.75
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const auto cb = std::uint8_t(a), cs = std::uint8_t(b);
            // Returning int keeps the arithmetic plain and makes a failure print numbers, since
            // gtest shows a uint8_t as a character.
            const auto at = [&](TBlendMode m, std::uint8_t x, std::uint8_t y) {
                return int(BlendChannel(m, x, y));
            };
            // ASSERT stops at the first bad pair, where EXPECT could report up to 65,536 of them.
            ASSERT_EQ(at(TBlendMode::Normal, cb, cs), b);
            ASSERT_EQ(at(TBlendMode::Darken, cb, cs), std::min(a, b));
            ASSERT_EQ(at(TBlendMode::Lighten, cb, cs), std::max(a, b));
            ASSERT_EQ(at(TBlendMode::Difference, cb, cs), std::abs(a - b));
            ASSERT_EQ(at(TBlendMode::Multiply, cb, cs), at(TBlendMode::Multiply, cs, cb));
            // Overlay is hard light with backdrop and source exchanged, so the swapped arguments
            // are intended.
            ASSERT_EQ(at(TBlendMode::Overlay, cb, cs), at(TBlendMode::HardLight, cs, cb)) << a << " " << b;
            // Screen is multiply of the complements, complemented; both round without ties.
            ASSERT_EQ(at(TBlendMode::Screen, cb, cs), 255 - at(TBlendMode::Multiply, 255 - a, 255 - b));
            // This is a * a / 255 rounded to nearest in integers. For a = 100 it is 20255 / 510 =
            // 39, from 39.2. As 255 is odd, the quotient never falls on an exact half.
            ASSERT_EQ(at(TBlendMode::SoftLight, cb, 0), (a * a * 2 + 255) / 510) << a; // cb^2
        }
}

TEST(BlendModes, LuminosityAndColorMatchExactRationalsOnASampleOfPixelPairs) {
    // The fixed seed repeats the same pairs on each run with the same standard library, so a
    // failing pair can be found again.
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> channel(0, 255);
    const auto pixel = [&] {
        return TRGB24{std::uint8_t(channel(rng)), std::uint8_t(channel(rng)), std::uint8_t(channel(rng))};
    };
    // Pictures of sampled pairs, so that the picture walk is what is checked.
    constexpr int kWidth = 1000, kHeight = 1000;
    // A million pairs in one picture, at full opacity below so that the fade leaves the blended
    // colour as it is.
    Bitmap24 backdrop(kWidth, kHeight), source(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            backdrop.Pixel(x, y) = pixel();
            source.Pixel(x, y) = pixel();
        }
    for (TBlendMode mode : {TBlendMode::Luminosity, TBlendMode::Color}) {
        const Bitmap24 got = Blended(backdrop, source, mode, 100, 8);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const TRGB24 b = backdrop.Pixel(x, y), s = source.Pixel(x, y), o = got.Pixel(x, y);
                const TRGB24 want = ReadingOf(mode, b, s);
                // An exact match is required, with no tolerance of one level: the rationals carry
                // no rounding error before Round8.
                ASSERT_TRUE(o.B == want.B && o.G == want.G && o.R == want.R)
                    << BlendModeName(mode) << " backdrop B,G,R " << int(b.B) << "," << int(b.G) << ","
                    << int(b.R) << " source " << int(s.B) << "," << int(s.G) << "," << int(s.R) << ": "
                    << int(o.B) << "," << int(o.G) << "," << int(o.R) << " not " << int(want.B) << ","
                    << int(want.G) << "," << int(want.R);
            }
    }
}

TEST(BlendModes, LuminosityAndColorAreThePixelReadingOnEveryLevel) {
    // Random pairs clip often; the widths leave partial chunks of the vector loop.
    for (int w : {1000, 63, 65}) {
        Bitmap24 backdrop = TestPicture(w, 97, 31), source = TestPicture(w, 97, 32);
        std::mt19937 rng(w);
        // Every second pixel of both pictures is replaced by random bytes, the low eight bits of
        // each draw. The pixels between keep the test picture, so both kinds lie side by side in
        // one run of the loop.
        for (Bitmap24* picture : {&backdrop, &source})
            for (int y = 0; y < 97; ++y)
                for (int x = 0; x < w; x += 2)
                    picture->Pixel(x, y) = {std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
        for (TBlendMode mode : {TBlendMode::Luminosity, TBlendMode::Color})
            for (int opacity : {37, 100}) {
                const Bitmap24 want = PixelByPixel(backdrop, source, mode, opacity);
                for (TIsa isa : LevelsOfThisProcessor()) {
                    // The object needs a name: an unnamed temporary would be destroyed at the end
                    // of its own statement, before Blended runs. It lives for one pass, so each
                    // level is set anew.
                    const ScopedIsa level(isa);
                    EXPECT_EQ(FirstDifference(Blended(backdrop, source, mode, opacity, 2), want), "")
                        << BlendModeName(mode) << " width " << w << " at " << opacity << " on level "
                        << int(isa);
                }
            }
    }
}

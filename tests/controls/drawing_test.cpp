// Helpers behind the controls: number text, colour arithmetic, repeat delays and canvas lines.
#include "controls/control_drawing.h"

#include <QLocale>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace rovidiro {
namespace {

// Checks the free functions behind the controls against fixed tables, worked numbers or a second
// computation. Number text and parsing run in the C and German locales, whose decimal signs
// differ. Colours are compared whole, or per channel within a tolerance where the reference works
// in floating point. Lines are drawn into a small image whose pixels are read back.
TEST(FormatValue, FixedDecimalsWithoutGroupsOrNegativeZero) {
    const QLocale c = QLocale::c(), de(QLocale::German, QLocale::Germany);
    // The value is cut to eight significant digits before the decimals are filled up: 1234567.5678
    // becomes 1234567.6 and then 1234567.6000. A result of zero carries no minus sign, as -0.04
    // shows.
    struct Case {
        double v;
        int decimals;
        const char *inC, *inGerman;
    } cases[] = {
        {0.0, 1, "0.0", "0,0"},
        {2.55, 1, "2.5", "2,5"}, // 2.55 is held as 2.5499999...
        {2.5, 0, "3", "3"},      // an exact half rounds away from zero
        {-2.5, 0, "-3", "-3"},
        {-45.7, 0, "-46", "-46"},
        {-0.04, 1, "0.0", "0,0"},
        {1000.0, 1, "1000.0", "1000,0"},
        {1234567.5678, 4, "1234567.6000", "1234567,6000"}, // eight significant digits at most
        {12345678.9, 2, "12345679.00", "12345679,00"},
        {0.00012345, 4, "0.0001", "0,0001"},
        {180.0, 0, "180", "180"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(FormatValue(k.v, k.decimals, c).toStdString(), k.inC) << k.v;
        EXPECT_EQ(FormatValue(k.v, k.decimals, de).toStdString(), k.inGerman) << k.v;
    }
}

// The whole trimmed text has to be a finite number, otherwise the default comes back. Group
// separators are refused as well: 1,000 in the C locale and 1.000 in German give -1, not 1000.
TEST(StrToFloatDef, NumbersInTheLocaleFormatElseTheDefault) {
    const QLocale c = QLocale::c(), de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(StrToFloatDef("1.5", -1, c), 1.5);
    EXPECT_EQ(StrToFloatDef("  1.5 ", -1, c), 1.5);
    EXPECT_EQ(StrToFloatDef("-3", -1, c), -3.0);
    EXPECT_EQ(StrToFloatDef("1e3", -1, c), 1000.0);
    for (const char* bad : {"", " ", "abc", "1,000", "1.5x", "inf", "nan", "1e999"})
        EXPECT_EQ(StrToFloatDef(bad, -1, c), -1.0) << bad;
    EXPECT_EQ(StrToFloatDef("2,75", -1, de), 2.75);
    EXPECT_EQ(StrToFloatDef("1.000", -1, de), -1.0);
}

// Each delay is the previous one divided by 1.1 with the fraction dropped: 250 gives 227, 227
// gives 206. Exact quotients need care, since 187 / 1.1 must stay 170 and not slip to 169. Below
// 20 the result is raised to 20.
TEST(RepeatInterval, ShrinksByATenthInExtendedPrecisionAndStopsAtTwenty) {
    std::vector<int> seen{250};
    while (seen.size() < 30) seen.push_back(NextRepeatInterval(seen.back()));
    const std::vector<int> expected = {250, 227, 206, 187, 170, 154, 140, 127, 115, 104, 94, 85, 77, 70, 63,
                                       57,  51,  46,  41,  37,  33,  30,  27,  24,  21,  20, 20, 20, 20, 20};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(NextRepeatInterval(5), 20);
}

// The percentage belongs to the first colour. At 50 the weight is 128: 255 + floor(-127 * 128 /
// 256) = 255 - 64 = 191.
TEST(BlendColors, WeightsFromPercent) {
    EXPECT_EQ(BlendColors(qRgb(128, 128, 128), qRgb(255, 255, 255), 50), qRgb(191, 191, 191));
    EXPECT_EQ(BlendColors(qRgb(10, 20, 30), qRgb(200, 100, 0), 100), qRgb(10, 20, 30));
    EXPECT_EQ(BlendColors(qRgb(10, 20, 30), qRgb(200, 100, 0), 0), qRgb(200, 100, 0));
    // 25 % is weight 64: 200 + floor(-190 * 64 / 256) = 152.5 -> 152; 0 + floor(30 / 4) = 7
    EXPECT_EQ(BlendColors(qRgb(10, 20, 30), qRgb(200, 100, 0), 25), qRgb(152, 80, 7));
}

// The textbook HSL conversion in floating point.
QRgb ReferenceHsl(double hue, double lum, double sat) {
    // All three inputs are on a scale of 240, so hue 80 is 120 degrees and lum 120 is one half.
    const double h = hue * 360 / 240, l = lum / 240, s = sat / 240;
    const double c = (1 - std::fabs(2 * l - 1)) * s, x = c * (1 - std::fabs(std::fmod(h / 60, 2) - 1)),
                 m = l - c / 2;
    double r = 0, g = 0, b = 0;
    if (h < 60)
        r = c, g = x;
    else if (h < 120)
        r = x, g = c;
    else if (h < 180)
        g = c, b = x;
    else if (h < 240)
        g = x, b = c;
    else if (h < 300)
        r = x, b = c;
    else
        r = c, b = x;
    auto k = [m](double v) { return int(std::lround((v + m) * 255)); };
    return qRgb(k(r), k(g), k(b));
}

TEST(ColorHLSToRGB, AgreesWithTheTextbookConversion) {
    EXPECT_EQ(ColorHLSToRGB(0, 120, 240), qRgb(255, 0, 0));
    EXPECT_EQ(ColorHLSToRGB(80, 120, 240), qRgb(0, 255, 0));
    EXPECT_EQ(ColorHLSToRGB(160, 120, 240), qRgb(0, 0, 255));
    // The reference would round the same grey to 128; the sweep below allows up to 3 levels of
    // difference.
    EXPECT_EQ(ColorHLSToRGB(0, 120, 0), qRgb(127, 127, 127));
    for (int lum : {120, 140})
        for (int h = 0; h < 240; ++h) {
            const QRgb got = ColorHLSToRGB(h, lum, 240), want = ReferenceHsl(h, lum, 240);
            EXPECT_NEAR(qRed(got), qRed(want), 3) << h << " " << lum;
            EXPECT_NEAR(qGreen(got), qGreen(want), 3) << h << " " << lum;
            EXPECT_NEAR(qBlue(got), qBlue(want), 3) << h << " " << lum;
        }
}

TEST(ColorToRGB, SystemColoursUseThePaletteRoles) {
    QPalette pal;
    const std::pair<TColor, QPalette::ColorRole> roles[] = {
        {clBtnFace, QPalette::Button},      {clWindow, QPalette::Base},        {clBtnShadow, QPalette::Dark},
        {clHighlight, QPalette::Highlight}, {clBtnHighlight, QPalette::Light}, {clWindowText, QPalette::Text},
    };
    int i = 0;
    for (const auto& r : roles) {
        // Each role gets its own colour, so a swapped mapping shows. i restarts at 0 below to
        // rebuild the same colours.
        pal.setColor(QPalette::Active, r.second, QColor(10 + i, 20 + i, 30 + i));
        ++i;
    }
    i = 0;
    for (const auto& r : roles) {
        EXPECT_EQ(ColorToRGB(r.first, pal), qRgb(10 + i, 20 + i, 30 + i)) << r.first;
        ++i;
    }
    EXPECT_EQ(ColorToRGB(0x0000FF, pal), qRgb(255, 0, 0)); // $00BBGGRR
    EXPECT_EQ(ColorToRGB(RGBColor(1, 2, 3), pal), qRgb(1, 2, 3));
    EXPECT_EQ(PlainRGB(clBtnFace), qRgb(15, 0, 0));
}

// The start pixel is drawn and the end pixel is not, in either direction: 6 down to 3 fills 6, 5
// and 4.
TEST(CanvasLines, LeaveOutTheEndPixel) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QRgb k = qRgb(0, 0, 0);
    LinePx(img, 1, 0, 5, 0, k);
    LinePx(img, 6, 6, 3, 3, k);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(img.pixel(x, 0) == k, x >= 1 && x <= 4) << x;
    for (int d = 0; d < 8; ++d) EXPECT_EQ(img.pixel(d, d) == k, d >= 4 && d <= 6) << d;
    // Drawn after the diagonal check, because it also blackens (7, 7), which that check expects to
    // be untouched.
    LinePx(img, -3, 7, 20, 7, k); // clipped, no fault
    EXPECT_EQ(img.pixel(7, 7), k);
}

} // namespace
} // namespace rovidiro

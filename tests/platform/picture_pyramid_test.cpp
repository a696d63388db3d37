// The box-filtered levels and the area-averaged drawing of a picture below 100 %.
#include "color_support.h"
#include "platform/picture_pyramid.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace rovidiro;

namespace {

// Makes one-pixel columns that alternate in blue between 10 and 200, with the row number in green
// and a constant red, so each channel tests the averaging in its own way.
Bitmap24 Stripes(int w, int h) {
    Bitmap24 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = x % 2 ? 200 : 10;
            b.Pixel(x, y) = {v, std::uint8_t(y % 256), 77};
        }
    return b;
}

// Draws at the origin onto black, so whatever the pyramid leaves uncovered stays black. The
// pyramid comes by reference and keeps its levels between calls, which the tests of invalidation
// and of repainting depend on.
QImage Drawn(PicturePyramid& pyramid, const Bitmap24& picture, double scale, QSize size) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    pyramid.Draw(picture, scale, 0, 0, out, QPoint(0, 0), QRect(QPoint(0, 0), size));
    return out;
}

// The view's transform from Adobe RGB to the default (sRGB) display.
ViewColorTransformPtr AdobeToScreen() {
    QFile f(rovidiro::test::kColordAdobeRgb);
    // A profile that cannot be opened gives null, and the tests turn that into a skip.
    return f.open(QIODevice::ReadOnly) ? ViewTransformFor(f.readAll(), {}) : nullptr;
}

// No two neighbours alike, in every channel.
Bitmap24 Varied(int w, int h) {
    Bitmap24 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.Pixel(x, y) = {std::uint8_t(x * 7 + y), std::uint8_t(x * 3 + y * 5),
                             std::uint8_t((x ^ y) * 11)};
    return b;
}

} // namespace

TEST(PicturePyramid, LevelsAverageTheirSquaresAndCutEdgesAverageWhatTheyCover) {
    // Three is odd, so the last column and row of level 1 cover only part of a two by two square.
    Bitmap24 b(3, 3);
    const int v[3][3] = {{0, 10, 20}, {30, 40, 50}, {60, 70, 80}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) b.Pixel(x, y) = {std::uint8_t(v[y][x]), 0, 0};
    PicturePyramid p;
    QImage out(1, 1, QImage::Format_RGB32);
    // Level() takes no picture, so a Draw has to come first to hand the pyramid the pixels.
    p.Draw(b, 0.3, 0, 0, out, QPoint(0, 0), QRect(0, 0, 1, 1)); // level 1
    const Bitmap24& level = p.Level(1);
    ASSERT_EQ(level.Width(), 2);
    ASSERT_EQ(level.Height(), 2);
    EXPECT_EQ(level.Pixel(0, 0).B, 20); // (0 + 10 + 30 + 40) / 4
    EXPECT_EQ(level.Pixel(1, 0).B, 35); // (20 + 50) / 2
    EXPECT_EQ(level.Pixel(0, 1).B, 65); // (60 + 70) / 2
    EXPECT_EQ(level.Pixel(1, 1).B, 80);
    // A level is taken as soon as the scale is down to its own size: 0.5 already uses level 1,
    // 0.26 still does, and 0.25 goes on to level 2.
    EXPECT_EQ(PicturePyramid::LevelFor(1), 0);
    EXPECT_EQ(PicturePyramid::LevelFor(0.6), 0);
    EXPECT_EQ(PicturePyramid::LevelFor(0.5), 1);
    EXPECT_EQ(PicturePyramid::LevelFor(0.26), 1);
    EXPECT_EQ(PicturePyramid::LevelFor(0.25), 2);
}

TEST(PicturePyramid, EveryScreenPixelShowsTheMeanOfWhatItCovers) {
    // One-pixel stripes at exactly half size: every screen pixel covers one dark and one light column.
    const Bitmap24 stripes = Stripes(400, 256);
    PicturePyramid p;
    for (const double scale : {0.5, 0.25, 0.125}) {
        // 400 x 256 gives whole numbers at all three scales, the smallest being 50 x 32, so no
        // screen pixel is cut at the edge.
        const QImage out = Drawn(p, stripes, scale, QSize(int(400 * scale), int(256 * scale)));
        for (int y = 0; y < out.height(); y += 3)
            for (int x = 0; x < out.width(); x += 3) {
                // The mean of 10 and 200 is 105, with 1 allowed for rounding from level to level.
                EXPECT_NEAR(qBlue(out.pixel(x, y)), 105, 1) << scale;
                EXPECT_EQ(qRed(out.pixel(x, y)), 77) << scale;
                // The mean number of the rows covered: at scale 0.25, screen row 3 covers rows 12
                // to 15, and 3 / 0.25 + (4 - 1) / 2 = 13.5.
                EXPECT_NEAR(qGreen(out.pixel(x, y)), (y / scale + (1 / scale - 1) / 2), 1.5) << scale;
            }
    }
}

TEST(PicturePyramid, ALevelFollowsAChangedRectangleOnlyWhereMarked) {
    Bitmap24 b(64, 64);
    PicturePyramid p;
    QImage before = Drawn(p, b, 0.25, QSize(16, 16));
    EXPECT_EQ(before.pixel(3, 3), qRgb(0, 0, 0));
    // At scale 0.25 the square from 8 to 23 fills screen pixels 2 to 5. Pixel (3, 3) lies well
    // inside it, and (8, 8), which covers 32 to 35, outside.
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) b.Pixel(x, y) = {255, 255, 255};
    EXPECT_EQ(Drawn(p, b, 0.25, QSize(16, 16)).pixel(3, 3), qRgb(0, 0, 0)); // not marked: the kept levels
    p.Invalidate(QRect(8, 8, 16, 16));
    const QImage after = Drawn(p, b, 0.25, QSize(16, 16));
    EXPECT_EQ(after.pixel(3, 3), qRgb(255, 255, 255));
    EXPECT_EQ(after.pixel(8, 8), qRgb(0, 0, 0));
    PicturePyramid fresh;
    // Updating the marked rectangle must give the same picture as building all levels anew, its
    // borders included.
    EXPECT_EQ(after, Drawn(fresh, b, 0.25, QSize(16, 16)));
}

TEST(PicturePyramid, ThroughATransformEveryLevelShowsTheConvertedColours) {
    const ViewColorTransformPtr transform = AdobeToScreen();
    if (!transform) GTEST_SKIP() << "colord's Adobe RGB profile is missing (colord-data)";
    const TRGB24 colour{40, 160, 90};
    TRGB24 shown{};
    transform->Apply(&colour, &shown, 1);
    // Were the two colours equal, the test would pass even if nothing was converted.
    ASSERT_NE(qRgb(shown.R, shown.G, shown.B), qRgb(colour.R, colour.G, colour.B));
    // In a single colour every average is that colour, so the comparisons can be exact at any
    // scale. The odd sides give the levels cut edges.
    Bitmap24 flat(301, 203);
    for (int y = 0; y < flat.Height(); ++y)
        for (int x = 0; x < flat.Width(); ++x) flat.Pixel(x, y) = colour;
    PicturePyramid p;
    p.SetTransform(transform);
    const Bitmap24& whole = p.Shown(flat, 0, QRect(0, 0, flat.Width(), flat.Height()));
    for (int y = 0; y < flat.Height(); y += 7)
        for (int x = 0; x < flat.Width(); x += 5) {
            ASSERT_EQ(whole.Pixel(x, y).R, shown.R);
            ASSERT_EQ(whole.Pixel(x, y).G, shown.G);
            ASSERT_EQ(whole.Pixel(x, y).B, shown.B);
        }
    // 0.7 draws from the picture itself, 0.5 and 0.3 from level 1, and the others from deeper
    // levels.
    for (const double scale : {0.7, 0.5, 0.3, 0.125, 0.04}) {
        const QSize size(int(flat.Width() * scale), int(flat.Height() * scale));
        const QImage out = Drawn(p, flat, scale, size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(out.pixel(x, y), qRgb(shown.R, shown.G, shown.B))
                    << scale << " at " << x << ", " << y;
    }
    // Without the transform the stored colours are drawn again.
    p.SetTransform(nullptr);
    // Converted pixels kept from before must not be drawn once the transform is gone.
    EXPECT_EQ(Drawn(p, flat, 0.25, QSize(40, 40)).pixel(10, 10), qRgb(colour.R, colour.G, colour.B));
}

TEST(PicturePyramid, ARepaintConvertsNothingAndAChangeConvertsOnlyTheTilesUnderIt) {
    const ViewColorTransformPtr transform = AdobeToScreen();
    if (!transform) GTEST_SKIP() << "colord's Adobe RGB profile is missing (colord-data)";
    Bitmap24 b = Varied(1024, 768);
    PicturePyramid p;
    p.SetTransform(transform);
    const QSize quarter(256, 192);
    const QImage first = Drawn(p, b, 0.25, quarter);
    // The count adds up over the pyramid's life, so the checks below add to this first sum. 256 x
    // 192 is 4 x 3 tiles of 64 x 64.
    EXPECT_EQ(p.ConvertedPixels(), 256 * 192); // level 2, once
    EXPECT_EQ(Drawn(p, b, 0.25, quarter), first);
    EXPECT_EQ(p.ConvertedPixels(), 256 * 192);

    // A block of a run lands: only the tiles of level 2 above it are converted again.
    for (int y = 300; y < 340; ++y)
        for (int x = 500; x < 560; ++x) b.Pixel(x, y) = {255, 0, 0};
    // On level 2 the rectangle covers columns 125 to 139 and rows 75 to 84. With tiles of 64 the
    // columns cross the border at 128 and the rows do not, hence two tiles.
    p.Invalidate(QRect(500, 300, 60, 40));
    const QImage after = Drawn(p, b, 0.25, quarter);
    EXPECT_EQ(p.ConvertedPixels(), 256 * 192 + 2 * 64 * 64); // the rectangle straddles two tiles
    EXPECT_NE(after, first);
    PicturePyramid fresh;
    fresh.SetTransform(transform);
    EXPECT_EQ(after, Drawn(fresh, b, 0.25, quarter));

    // At 100 % only the part on the screen is converted, and kept.
    const long long before = p.ConvertedPixels();
    p.Shown(b, 0, QRect(0, 0, 100, 50));
    p.Shown(b, 0, QRect(10, 10, 50, 30));
    // The 100 x 50 part touches two tiles side by side. The second request lies within the first
    // of them and adds nothing.
    EXPECT_EQ(p.ConvertedPixels(), before + 2 * 64 * 64);
    b.Pixel(20, 20) = {0, 0, 255};
    p.Invalidate(QRect(20, 20, 1, 1));
    const TRGB24 red = p.Shown(b, 0, QRect(0, 0, 100, 50)).Pixel(20, 20);
    TRGB24 want{};
    transform->Apply(&b.Pixel(20, 20), &want, 1);
    EXPECT_EQ(qRgb(red.R, red.G, red.B), qRgb(want.R, want.G, want.B));
    // Pixel (20, 20) lies in one tile, so only that one is converted again.
    EXPECT_EQ(p.ConvertedPixels(), before + 3 * 64 * 64);
    // Another transform starts afresh.
    p.SetTransform(nullptr);
    // With no transform the picture itself is handed out, which comparing the addresses proves: no
    // copy is made.
    EXPECT_EQ(&p.Shown(b, 0, QRect(0, 0, 10, 10)), &b);
}

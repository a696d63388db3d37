// The box-filtered levels and the area-averaged drawing of a picture below 100 %.
#include "platform/picture_pyramid.h"

#include <gtest/gtest.h>

using namespace rovidiro;

namespace {

// Blue alternates 10 and 200 by column, so an even number of columns averages to 105. Green is the
// row number and red a constant 77, which lets a test tell a column error from a row error.
Bitmap24 Stripes(int w, int h) {
    Bitmap24 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = x % 2 ? 200 : 10;
            b.Pixel(x, y) = {v, std::uint8_t(y % 256), 77};
        }
    return b;
}

// The black ground makes a pixel that Draw leaves out show up as 0. The pyramid comes in by
// reference, so its levels live on from one call to the next.
QImage Drawn(PicturePyramid& pyramid, const Bitmap24& picture, double scale, QSize size) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    pyramid.Draw(picture, scale, 0, 0, out, QPoint(0, 0), QRect(QPoint(0, 0), size));
    return out;
}

} // namespace

TEST(PicturePyramid, LevelsAverageTheirSquaresAndCutEdgesAverageWhatTheyCover) {
    Bitmap24 b(3, 3);
    const int v[3][3] = {{0, 10, 20}, {30, 40, 50}, {60, 70, 80}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) b.Pixel(x, y) = {std::uint8_t(v[y][x]), 0, 0};
    PicturePyramid p;
    QImage out(1, 1, QImage::Format_RGB32);
    p.Draw(b, 0.3, 0, 0, out, QPoint(0, 0), QRect(0, 0, 1, 1)); // level 1
    const Bitmap24& level = p.Level(1);
    // Half of 3 is rounded up to 2, so the odd last column and row keep a level pixel of their
    // own.
    ASSERT_EQ(level.Width(), 2);
    ASSERT_EQ(level.Height(), 2);
    EXPECT_EQ(level.Pixel(0, 0).B, 20); // (0 + 10 + 30 + 40) / 4
    EXPECT_EQ(level.Pixel(1, 0).B, 35); // (20 + 50) / 2
    EXPECT_EQ(level.Pixel(0, 1).B, 65); // (60 + 70) / 2
    EXPECT_EQ(level.Pixel(1, 1).B, 80);
    // The level picked is at least as large as the drawn picture: 0.26 takes the half-size level,
    // and 0.25 exactly takes the quarter-size one.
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
        const QImage out = Drawn(p, stripes, scale, QSize(int(400 * scale), int(256 * scale)));
        for (int y = 0; y < out.height(); y += 3)
            for (int x = 0; x < out.width(); x += 3) {
                EXPECT_NEAR(qBlue(out.pixel(x, y)), 105, 1) << scale;
                EXPECT_EQ(qRed(out.pixel(x, y)), 77) << scale;
                // At scale 0.25, screen row 3 covers source rows 12 to 15, whose mean is 3 / 0.25
                // + (4 - 1) / 2 = 13.5.
                EXPECT_NEAR(qGreen(out.pixel(x, y)), (y / scale + (1 / scale - 1) / 2), 1.5) << scale;
            }
    }
}

TEST(PicturePyramid, ALevelFollowsAChangedRectangleOnlyWhereMarked) {
    Bitmap24 b(64, 64);
    PicturePyramid p;
    QImage before = Drawn(p, b, 0.25, QSize(16, 16));
    EXPECT_EQ(before.pixel(3, 3), qRgb(0, 0, 0));
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) b.Pixel(x, y) = {255, 255, 255};
    EXPECT_EQ(Drawn(p, b, 0.25, QSize(16, 16)).pixel(3, 3), qRgb(0, 0, 0)); // not marked: the kept levels
    // The rectangle is in source pixels. At 0.25, screen pixel (3, 3) covers 12 to 15 and lies
    // inside it, while (8, 8) starts at 32, outside.
    p.Invalidate(QRect(8, 8, 16, 16));
    const QImage after = Drawn(p, b, 0.25, QSize(16, 16));
    EXPECT_EQ(after.pixel(3, 3), qRgb(255, 255, 255));
    EXPECT_EQ(after.pixel(8, 8), qRgb(0, 0, 0));
    PicturePyramid fresh;
    // Updating the marked part must give the same picture as building the levels from nothing.
    EXPECT_EQ(after, Drawn(fresh, b, 0.25, QSize(16, 16)));
}

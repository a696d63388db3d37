// The area-averaged drawing of a picture below 100 %, and its colour-converted copy.
#include "area_mean_support.h"
#include "color_support.h"
#include "platform/screen_picture.h"

#include <QFile>

#include <cmath>

#include <gtest/gtest.h>

using namespace rovidiro;

namespace {

// Blue is the first member of a pixel, so the stripes are in blue, the row number in green and a
// constant 77 in red. An even number of neighbouring columns averages (10 + 200) / 2 = 105.
Bitmap24 Stripes(int w, int h) {
    Bitmap24 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = x % 2 ? 200 : 10;
            b.Pixel(x, y) = {v, std::uint8_t(y % 256), 77};
        }
    return b;
}

// The caller's ScreenPicture is used so that what it keeps lasts from one call to the next, which
// the conversion counts below rely on. The black fill makes undrawn pixels visible.
QImage Drawn(ScreenPicture& screen, const Bitmap24& picture, double scale, QSize size) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    screen.Draw(picture, scale, 0, 0, out, QPoint(0, 0), QRect(QPoint(0, 0), size));
    return out;
}

// The view's transform from Adobe RGB to the default (sRGB) display.
ViewColorTransformPtr AdobeToScreen() {
    // A null result means that the profile file could not be opened, and the tests then skip.
    QFile f(rovidiro::test::kColordAdobeRgb);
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

TEST(ScreenPicture, EveryScreenPixelIsTheExactAreaMeanOfWhatItCoversAtAnyScale) {
    const Bitmap24 b = Varied(301, 203);
    for (const double scale : {0.7, 2.0 / 3, 0.5, 1.0 / 3, 0.3, 0.25, 0.213, 0.0625})
        for (const double origin : {0.0, 3.0}) {
            // Rounding up keeps the last, partly covered pixel: 301 columns at 0.5 take 150.5, so
            // 151 are drawn.
            const QSize size(int(std::ceil(origin + b.Width() * scale)),
                             int(std::ceil(origin + b.Height() * scale)));
            QImage out(size, QImage::Format_RGB32);
            out.fill(Qt::black);
            ScreenPicture p;
            p.Draw(b, scale, origin, origin, out, QPoint(0, 0), QRect(QPoint(0, 0), size));
            double total = 0;
            int worst = 0, pixels = 0;
            for (int y = int(origin); y < size.height(); ++y)
                for (int x = int(origin); x < size.width(); ++x) {
                    // The screen pixel is mapped back to the source: at scale 0.5 and origin 3, x
                    // = 5 covers columns 4 to 6. The ends are mostly fractions at the other
                    // scales, and the mean weighs partly covered pixels accordingly.
                    const TRGB24 mean =
                        rovidiro::test::AreaMean(b, (x - origin) / scale, (x + 1 - origin) / scale,
                                                 (y - origin) / scale, (y + 1 - origin) / scale);
                    const QRgb got = out.pixel(x, y);
                    for (const int d : {qRed(got) - mean.R, qGreen(got) - mean.G, qBlue(got) - mean.B}) {
                        worst = std::max(worst, std::abs(d));
                        total += std::abs(d);
                    }
                    ++pixels;
                }
            // The last column and row are drawn too, however little of a screen pixel they cover.
            EXPECT_NE(out.pixel(size.width() - 1, size.height() - 1), qRgb(0, 0, 0)) << scale;
            EXPECT_LE(worst, 1) << scale << " at " << origin;
            // A single channel may be one level off through rounding, but the average limit of 0.3
            // keeps a steady shift of one level from passing.
            EXPECT_LE(total / (3.0 * pixels), 0.3) << scale << " at " << origin;
        }
}

TEST(ScreenPicture, EveryScreenPixelShowsTheMeanOfWhatItCovers) {
    // One-pixel stripes at exactly half size: every screen pixel covers one dark and one light column.
    const Bitmap24 stripes = Stripes(400, 256);
    ScreenPicture p;
    // At these scales a screen pixel covers 2, 4 or 8 whole columns, half of them dark.
    for (const double scale : {0.5, 0.25, 0.125}) {
        const QImage out = Drawn(p, stripes, scale, QSize(int(400 * scale), int(256 * scale)));
        for (int y = 0; y < out.height(); y += 3)
            for (int x = 0; x < out.width(); x += 3) {
                EXPECT_NEAR(qBlue(out.pixel(x, y)), 105, 1) << scale;
                EXPECT_EQ(qRed(out.pixel(x, y)), 77) << scale;
                // The expected green is the mean row number: at 0.25, y = 3 covers rows 12 to 15,
                // and 12 + 1.5 = 13.5. With 256 rows the value does not wrap.
                EXPECT_NEAR(qGreen(out.pixel(x, y)), (y / scale + (1 / scale - 1) / 2), 1.5) << scale;
            }
    }
}

TEST(ScreenPicture, ThroughATransformEveryScaleShowsTheConvertedColours) {
    const ViewColorTransformPtr transform = AdobeToScreen();
    if (!transform) GTEST_SKIP() << "colord's Adobe RGB profile is missing (colord-data)";
    const TRGB24 colour{40, 160, 90};
    TRGB24 shown{};
    transform->Apply(&colour, &shown, 1);
    // If the transform left this colour alone, the checks below could not tell converted pixels
    // from stored ones.
    ASSERT_NE(qRgb(shown.R, shown.G, shown.B), qRgb(colour.R, colour.G, colour.B));
    Bitmap24 flat(301, 203);
    for (int y = 0; y < flat.Height(); ++y)
        for (int x = 0; x < flat.Width(); ++x) flat.Pixel(x, y) = colour;
    ScreenPicture p;
    p.SetTransform(transform);
    const Bitmap24& whole = p.Shown(flat, QRect(0, 0, flat.Width(), flat.Height()));
    for (int y = 0; y < flat.Height(); y += 7)
        for (int x = 0; x < flat.Width(); x += 5) {
            ASSERT_EQ(whole.Pixel(x, y).R, shown.R);
            ASSERT_EQ(whole.Pixel(x, y).G, shown.G);
            ASSERT_EQ(whole.Pixel(x, y).B, shown.B);
        }
    for (const double scale : {0.7, 0.5, 0.3, 0.125, 0.04}) {
        // Rounding down leaves out the partly covered edge, so every pixel lies wholly inside the
        // picture. The mean of a flat colour is that colour, so exact equality can be asked.
        const QSize size(int(flat.Width() * scale), int(flat.Height() * scale));
        const QImage out = Drawn(p, flat, scale, size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(out.pixel(x, y), qRgb(shown.R, shown.G, shown.B))
                    << scale << " at " << x << ", " << y;
    }
    // Without the transform the stored colours are drawn again.
    p.SetTransform(nullptr);
    // The same ScreenPicture is used again on purpose: a converted copy kept from before would
    // show here.
    EXPECT_EQ(Drawn(p, flat, 0.25, QSize(40, 40)).pixel(10, 10), qRgb(colour.R, colour.G, colour.B));
}

TEST(ScreenPicture, ARepaintConvertsNothingAndAChangeConvertsOnlyTheTilesUnderIt) {
    const ViewColorTransformPtr transform = AdobeToScreen();
    if (!transform) GTEST_SKIP() << "colord's Adobe RGB profile is missing (colord-data)";
    Bitmap24 b = Varied(1024, 768);
    ScreenPicture p;
    p.SetTransform(transform);
    const QSize quarter(256, 192);
    const QImage first = Drawn(p, b, 0.25, quarter);
    // The count is in source pixels, not in the 256 x 192 pixels drawn.
    EXPECT_EQ(p.ConvertedPixels(), 1024 * 768); // the picture under the screen, once
    EXPECT_EQ(Drawn(p, b, 0.25, quarter), first);
    EXPECT_EQ(p.ConvertedPixels(), 1024 * 768);

    // A block of a run lands: only the tiles under it are converted again.
    for (int y = 300; y < 340; ++y)
        for (int x = 500; x < 560; ++x) b.Pixel(x, y) = {255, 0, 0};
    // The pixels were written straight into the bitmap, so the changed rectangle has to be
    // reported before the next drawing.
    p.Invalidate(QRect(500, 300, 60, 40));
    const QImage after = Drawn(p, b, 0.25, quarter);
    // Tiles are 64 pixels square. Columns 500 to 559 cross the edge at 512 and rows 300 to 339 the
    // one at 320, so 2 x 2 tiles are converted.
    EXPECT_EQ(p.ConvertedPixels(), 1024 * 768 + 4 * 64 * 64); // the rectangle straddles four tiles
    EXPECT_NE(after, first);
    ScreenPicture fresh;
    fresh.SetTransform(transform);
    // A new ScreenPicture converts everything, so equality shows that the partial update left no
    // stale pixels.
    EXPECT_EQ(after, Drawn(fresh, b, 0.25, quarter));

    // At 100 % only the part on the screen is converted, and kept.
    ScreenPicture at100;
    at100.SetTransform(transform);
    at100.Shown(b, QRect(0, 0, 100, 50));
    at100.Shown(b, QRect(10, 10, 50, 30));
    // The first request touches two tiles across and one down. The second lies inside them and
    // adds nothing.
    EXPECT_EQ(at100.ConvertedPixels(), 2 * 64 * 64);
    // With blue first, this is pure red. The pixel lies in the first tile, so one more tile is
    // converted, making three.
    b.Pixel(20, 20) = {0, 0, 255};
    at100.Invalidate(QRect(20, 20, 1, 1));
    const TRGB24 red = at100.Shown(b, QRect(0, 0, 100, 50)).Pixel(20, 20);
    TRGB24 want{};
    transform->Apply(&b.Pixel(20, 20), &want, 1);
    EXPECT_EQ(qRgb(red.R, red.G, red.B), qRgb(want.R, want.G, want.B));
    EXPECT_EQ(at100.ConvertedPixels(), 3 * 64 * 64);
    // Another transform starts afresh.
    p.SetTransform(nullptr);
    // Without a transform the caller gets the picture itself and no copy, so the addresses are
    // equal.
    EXPECT_EQ(&p.Shown(b, QRect(0, 0, 10, 10)), &b);
}

// The window on a screen scaled by 2 (QT_SCALE_FACTOR=2 on the offscreen platform): the view at
// 100 % shows every picture pixel on one device pixel, below 100 % every device pixel is the area
// mean of what it covers, a fit fits the device pixels, and the self-drawn controls are drawn at 2.
#include "app/main_window_fixture.h"
#include "area_mean_support.h"
#include "controls/angle_edit.h"
#include "controls/slider_edit.h"

#include <QCheckBox>
#include <QPixmap>
#include <QWheelEvent>

#include <cmath>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

class HiDpi : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_EQ(window->devicePixelRatioF(), 2) << "run with QT_SCALE_FACTOR=2";
    }
    // What the screen shows of the view, in device pixels.
    QImage Grab() { return window->View()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

QRgb Rgb(const TRGB24& p) {
    return qRgb(p.R, p.G, p.B);
}

} // namespace

TEST_F(HiDpi, AtAHundredPercentEachPicturePixelIsOneDevicePixel) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    PictureView* view = window->View();
    view->SetZoom(100);
    view->Repaint();
    const QImage& back = view->BackBuffer();
    EXPECT_EQ(back.size(), view->size() * 2);
    const QImage screen = Grab();
    ASSERT_EQ(screen.size(), view->size() * 2);
    const int ox = view->XBmp2Buffer(0), oy = view->YBmp2Buffer(0);
    // The picture is centred in device pixels and is as large as it is, not twice as large.
    EXPECT_EQ(ox, (back.width() - source.Width()) / 2);
    EXPECT_EQ(oy, (back.height() - source.Height()) / 2);
    int wrong = 0;
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) {
            wrong += back.pixel(ox + x, oy + y) != Rgb(source.Pixel(x, y));
            wrong += screen.pixel(ox + x, oy + y) != Rgb(source.Pixel(x, y));
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(screen.pixel(ox - 1, oy), qRgb(96, 96, 96));
    EXPECT_EQ(screen.pixel(ox + source.Width(), oy), qRgb(96, 96, 96));
    // The pointer's screen pixel reads the picture pixel under its first device pixel.
    EXPECT_EQ(view->XScr2Bmp(ox / 2 + 10), (ox / 2 + 10) * 2 - ox);
}

TEST_F(HiDpi, BelowAHundredPercentEachDevicePixelIsTheAreaMean) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    PictureView* view = window->View();
    for (const double zoom : {50.0, 100.0 / 3, 41.0}) {
        SCOPED_TRACE(zoom);
        view->SetZoom(zoom);
        view->Repaint();
        const QImage& back = view->BackBuffer();
        const double s = zoom / 100, ox = view->XBmp2Buffer(0), oy = view->YBmp2Buffer(0);
        int worst = 0;
        for (int y = int(oy); y < int(oy + source.Height() * s); ++y)
            for (int x = int(ox); x < int(ox + source.Width() * s); ++x) {
                const TRGB24 m =
                    AreaMean(source, (x - ox) / s, (x + 1 - ox) / s, (y - oy) / s, (y + 1 - oy) / s);
                const QRgb p = back.pixel(x, y);
                for (const int d : {qRed(p) - m.R, qGreen(p) - m.G, qBlue(p) - m.B})
                    worst = std::max(worst, std::abs(d));
            }
        EXPECT_LE(worst, 1);
    }
}

TEST_F(HiDpi, AFitFitsTheDevicePixelsAndTheWheelKeepsThePointUnderThePointer) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    PictureView* view = window->View();
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->Zoom(), 100 * std::min(2.0 * view->width() / source.Width(),
                                                  2.0 * view->height() / source.Height()));
    window->resize(700, 760);
    EXPECT_DOUBLE_EQ(view->Zoom(), 100 * std::min(2.0 * view->width() / source.Width(),
                                                  2.0 * view->height() / source.Height()));
    // A picture larger than the view at both zooms, so that the anchor matters.
    const QString large = dir.filePath("large.png");
    ASSERT_FALSE(SavePicture(large, TestPicture(400, 600, 5)));
    ASSERT_TRUE(window->OpenPicture(large));
    view->SetZoom(800);
    const QPointF at(130, 110);
    const int bx = view->XScr2Bmp(int(at.x())), by = view->YScr2Bmp(int(at.y()));
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    EXPECT_DOUBLE_EQ(view->Zoom(), 400);
    EXPECT_NEAR(view->XScr2Bmp(int(at.x())), bx, 1);
    EXPECT_NEAR(view->YScr2Bmp(int(at.y())), by, 1);
}

TEST_F(HiDpi, TheSplitViewsSourceHalfAndDividerAreInDevicePixels) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kSepia);
    WaitForRun();
    PictureView* view = window->View();
    view->SetZoom(100);
    window->SplitCheck()->click();
    view->Repaint();
    const QImage& back = view->BackBuffer();
    const int ox = view->XBmp2Buffer(0), oy = view->YBmp2Buffer(0), c = view->XBmp2Buffer(window->SplitX);
    const Bitmap24& result = view->Picture();
    int wrong = 0;
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) {
            if (x + ox >= c && x + ox < c + 2) continue; // the divider
            const TRGB24 expected = x + ox > c ? source.Pixel(x, y) : result.Pixel(x, y);
            wrong += back.pixel(ox + x, oy + y) != Rgb(expected);
        }
    EXPECT_EQ(wrong, 0);
    // A screen pixel wide: two device pixels.
    EXPECT_EQ(back.pixel(c, 0), qRgb(255, 0, 255));
    EXPECT_EQ(back.pixel(c + 1, 0), qRgb(255, 0, 255));
    EXPECT_NE(back.pixel(c + 2, oy + 1), qRgb(255, 0, 255));
}

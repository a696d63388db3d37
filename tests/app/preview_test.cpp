// The view below 100 %: what the screen shows of a Color halftone result, against the exact area
// mean of the picture pixels each screen pixel covers (a reading of its own), at the zooms a user
// meets. Halftone dots are the hardest case: any pixel taken by a wrong share shows as moiré.
#include "area_mean_support.h"
#include "main_window_fixture.h"

#include <cmath>
#include <cstdio>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

class PreviewTest : public MainWindowTest {};

TEST_F(PreviewTest, EveryZoomBelowOneHundredIsTheExactAreaMeanOfAHalftone) {
    const QString photo = QStringLiteral(ROVIDIRO_SOURCE_DIR "/assets/coffee.png");
    ASSERT_TRUE(window->OpenPicture(photo));
    WaitForFiles();
    Choose(kHalftone);
    WaitForRun();
    PictureView* view = window->View();
    const Bitmap24 halftone = view->Picture();
    struct Row {
        const char* zoom;
        double percent;
    };
    const Row zooms[] = {
        {"fit", 0}, {"66.7 %", 200.0 / 3}, {"50 %", 50}, {"33.3 %", 100.0 / 3}, {"25 %", 25}};
    for (const Row& z : zooms) {
        if (z.percent == 0) {
            view->resize(173, 131); // smaller than the picture, at no simple ratio to it
            view->Fit(false);
        } else {
            view->resize(halftone.Width(), halftone.Height());
            view->SetZoom(z.percent);
        }
        ASSERT_LT(view->Zoom(), 100) << z.zoom;
        // The back buffer: the picture as drawn, without the zoom note the screen shows over it.
        view->Repaint();
        const QImage shown = view->BackBuffer();
        const double s = view->Zoom() / 100, ox = view->XBmp2Scr(0), oy = view->YBmp2Scr(0);
        const int right = int(std::ceil(ox + halftone.Width() * s)),
                  bottom = int(std::ceil(oy + halftone.Height() * s));
        double total = 0;
        int worst = 0, pixels = 0;
        for (int y = std::max(0, int(oy)); y < std::min(bottom, shown.height()); ++y)
            for (int x = std::max(0, int(ox)); x < std::min(right, shown.width()); ++x) {
                const TRGB24 m =
                    AreaMean(halftone, (x - ox) / s, (x + 1 - ox) / s, (y - oy) / s, (y + 1 - oy) / s);
                const QRgb p = shown.pixel(x, y);
                for (const int d : {qRed(p) - m.R, qGreen(p) - m.G, qBlue(p) - m.B}) {
                    total += std::abs(d);
                    worst = std::max(worst, std::abs(d));
                }
                ++pixels;
            }
        ASSERT_GT(pixels, 0) << z.zoom;
        const double mean = total / (3.0 * pixels);
        std::printf("  %-7s zoom %6.2f %%: mean error %.3f levels, largest %d\n", z.zoom, view->Zoom(), mean,
                    worst);
        EXPECT_LE(mean, 1.0) << z.zoom;
        EXPECT_LE(worst, 1) << z.zoom;
    }
}

} // namespace

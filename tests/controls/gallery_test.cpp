// Renders both controls in every style and a few states into PNG sheets in the build folder, for a
// person to look at: gallery/slider_gallery.png and gallery/angle_gallery.png (drawn 3 times larger).
#include "controls_test_support.h"

#include <QDir>
#include <QPainter>

#include <functional>
#include <vector>

namespace rovidiro::test {
namespace {

// Draws the slider and angle controls in a set of prepared states and tiles the pictures into two
// labelled PNG sheets. Render builds a hosted control, runs a setup lambda on it, lets pending
// events finish and grabs the picture; the test collects the pictures with their labels as cells,
// and Sheet enlarges them and lays them out in a grid. The test checks that the folder can be made
// and that both files save and load again, not what they look like.
struct Cell {
    QString label;
    QImage image;
};

QImage Sheet(const std::vector<Cell>& cells, int columns) {
    constexpr int scale = 3, pad = 8, labelH = 16;
    int cw = 0, ch = 0;
    for (const Cell& c : cells) {
        cw = std::max(cw, c.image.width() * scale);
        ch = std::max(ch, c.image.height() * scale);
    }
    // Rounds up so that a part-filled last row still gets its space: 26 slider cells in 3 columns
    // give (26 + 2) / 3 = 9 rows.
    const int rows = (int(cells.size()) + columns - 1) / columns;
    QImage sheet(columns * (cw + pad) + pad, rows * (ch + labelH + pad) + pad, QImage::Format_RGB32);
    sheet.fill(QColor(255, 255, 255));
    QPainter p(&sheet);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int x = pad + int(i % std::size_t(columns)) * (cw + pad);
        const int y = pad + int(i / std::size_t(columns)) * (ch + labelH + pad);
        p.setPen(Qt::black);
        p.drawText(QRect(x, y, cw, labelH), Qt::AlignLeft | Qt::AlignVCenter, cells[i].label);
        // A picture keeps its own proportions at the top left of its slot, so a 33-high angle
        // control is drawn 99 high in a slot that is 120 high because of the 40-high ones.
        p.drawImage(QRect(x, y + labelH, cells[i].image.width() * scale, cells[i].image.height() * scale),
                    cells[i].image);
    }
    return sheet;
}

template <class T> QImage Render(int w, int h, const std::function<void(Hosted<T>&)>& setup) {
    Hosted<T> host(w, h);
    setup(host);
    // Focus changes and repaints asked for by the setup may still be queued; without this the grab
    // could show the state before them.
    Pump();
    return Grab(host.ctl);
}

TEST(Gallery, WritesBothControlsInEveryStyle) {
    const QString dir = QStringLiteral(ROVIDIRO_GALLERY_DIR);
    // Fatal, because neither sheet could be saved without the folder.
    ASSERT_TRUE(QDir().mkpath(dir));

    std::vector<Cell> sliders;
    // Indexed by the style's number, so the entries must keep the order of the enum, with seNormal
    // as 0.
    const char* names[] = {"seNormal",  "seContrast", "seHue",        "seSaturation",
                           "seOpacity", "seGradient", "seTrigradient"};
    // Three values per style fill one row of the three-column sheet, so a row shows a single
    // style.
    for (int style = seNormal; style <= seTrigradient; ++style)
        for (double v : {0.0, 37.5, 100.0}) {
            // The lambda can hold style and v by reference because Render calls it before
            // returning.
            sliders.push_back(
                {QString("%1, %2").arg(names[style]).arg(v), Render<SliderProbe>(137, 24, [&](auto& h) {
                     h.ctl->SetCaption("Amount");
                     h.ctl->SetColorGrad1(RGBColor(30, 60, 200));
                     h.ctl->SetColorGrad3(RGBColor(220, 40, 40));
                     h.ctl->SetBackground(TSliderStyle(style));
                     h.ctl->SetValue(v);
                 })});
        }
    sliders.push_back({"focused, 0 decimals", Render<SliderProbe>(137, 24, [](auto& h) {
                           h.ctl->SetCaption("Radius");
                           h.ctl->SetFloatDecimals(0);
                           // Brings the integer mirror to the new decimals before the value is
                           // written.
                           h.ctl->UpdateView();
                           h.ctl->SetValue(42);
                           h.ctl->setFocus();
                       })});
    sliders.push_back({"dragging", Render<SliderProbe>(137, 24, [](auto& h) {
                           h.ctl->SetCaption("Radius");
                           // No release follows, so the grab shows the control while it is still
                           // pressed.
                           h.Press({60, 12});
                       })});
    sliders.push_back({"editing", Render<SliderProbe>(137, 24, [](auto& h) {
                           h.ctl->SetValue(12.5);
                           h.ctl->DoEdit();
                       })});
    sliders.push_back({"no value box", Render<SliderProbe>(137, 24, [](auto& h) {
                           h.ctl->SetEditVisible(false);
                           h.ctl->SetValue(64);
                       })});
    sliders.push_back({"edit size 48, 2 decimals", Render<SliderProbe>(137, 24, [](auto& h) {
                           h.ctl->SetCaption("Sigma");
                           // The wider box comes out of the track, which shrinks to 137 - 14 - 48
                           // = 75 pixels.
                           h.ctl->SetEditSize(48);
                           h.ctl->SetFloatDecimals(2);
                           h.ctl->UpdateView();
                           h.ctl->SetValue(3.14159);
                       })});
    const QString sliderFile = dir + "/slider_gallery.png";
    EXPECT_TRUE(Sheet(sliders, 3).save(sliderFile));

    std::vector<Cell> angles;
    // Eight angles at two heights fill four rows of four, the 33-high controls first.
    for (int height : {33, 40})
        for (double v : {-180.0, -90.0, -45.0, 0.0, 30.0, 90.0, 135.0, 180.0})
            angles.push_back(
                {QString("h %1, %2").arg(height).arg(v), Render<AngleProbe>(137, height, [&](auto& h) {
                     h.ctl->SetCaption("Angle");
                     h.ctl->SetFloatDecimals(0);
                     h.ctl->UpdateView();
                     h.ctl->SetValue(v);
                 })});
    angles.push_back({"focused", Render<AngleProbe>(137, 33, [](auto& h) {
                          h.ctl->SetCaption("Angle");
                          h.ctl->SetValue(60);
                          h.ctl->setFocus();
                      })});
    angles.push_back({"editing", Render<AngleProbe>(137, 33, [](auto& h) {
                          h.ctl->SetValue(-30);
                          h.ctl->DoEdit();
                      })});
    const QString angleFile = dir + "/angle_gallery.png";
    EXPECT_TRUE(Sheet(angles, 4).save(angleFile));

    // Loading the files again shows that they hold readable images, which a successful save alone
    // does not prove.
    EXPECT_FALSE(QImage(sliderFile).isNull());
    EXPECT_FALSE(QImage(angleFile).isNull());
}

} // namespace
} // namespace rovidiro::test

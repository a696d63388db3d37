// Fixtures shared by the control tests: a shown, active window holding one control, a probe that
// reaches the auto-repeat timer, and pixel helpers.
#pragma once

#include "controls/angle_edit.h"
#include "controls/slider_edit.h"
#include "engine/gfx_math.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimerEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace rovidiro::test {

// Gives tests the timer step that Qt would deliver after the current repeat delay.
template <class T> class Probe : public T {
  public:
    using T::T;
    void Tick() {
        QTimerEvent e(this->FRepeatTimer.timerId());
        this->timerEvent(&e);
    }
    bool IsRepeating() const { return this->FRepeatTimer.isActive(); }
    bool ButtonDown() const { return this->FButtonDown; }
    int SliderW() const { return this->FSliderW; }
};

using SliderProbe = Probe<TqxSliderEdit>;
using AngleProbe = Probe<TqxAngleEdit>;

inline void Pump() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A top-level window with the control at (10, 10) and a line edit below it that can take the focus.
template <class T> struct Hosted {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    T* ctl;
    QLineEdit* other;
    int changes = 0;

    Hosted(int w, int h) {
        window->resize(w + 40, h + 60);
        ctl = new T(window.get());
        ctl->setGeometry(10, 10, w, h);
        other = new QLineEdit(window.get());
        other->setGeometry(10, h + 20, 100, 20);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        other->setFocus();
        Pump();
        ctl->UpdateView();
        ctl->OnChange = [this](QWidget* sender) {
            EXPECT_EQ(sender, ctl);
            ++changes;
        };
    }

    int Editors() const { return int(ctl->template findChildren<QLineEdit*>().size()); }
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(ctl, b, {}, p); }
    void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(ctl, b, {}, p); }
    void Click(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        Press(p, b);
        Release(p, b);
    }
    void Move(QPoint p) { QTest::mouseMove(ctl, p); }
    void Key(Qt::Key k) { QTest::keyClick(ctl, k); }
};

// The control as its paint path draws it.
inline QImage Grab(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb Px(const QImage& img, int x, int y) {
    return img.pixel(x, y) | 0xFF000000u;
}

// Plain, distinct colours, so that every pixel says which step drew it.
inline void UsePlainColours(ValueControlBase* c) {
    c->SetColorBorder(RGBColor(200, 0, 0));
    c->SetColorBrdFocused(RGBColor(0, 0, 200));
    c->SetColorGrip(RGBColor(250, 250, 0));
    c->SetColorShade1(RGBColor(0, 160, 0));
    c->SetColorShade2(RGBColor(90, 90, 90));
    c->SetColor(RGBColor(255, 255, 255));
}

// Grip pixels: outline in pen, inside in brush, nothing of the pen just outside. Only columns
// left <= x < right are looked at: later steps (value box, dial, frame) draw over the others.
inline void ExpectGrip(const QImage& img, int apex, int bottom, QRgb pen, QRgb brush, int left = 1,
                       int right = -1) {
    if (right < 0) right = img.width() - 1;
    for (int k = 0; k <= 6; ++k) {
        const int y = bottom - k;
        for (int x = apex - 6 + k; x <= apex + 6 - k; ++x) {
            if (x < left || x >= right) continue;
            const bool outline = k == 0 || x == apex - 6 + k || x == apex + 6 - k;
            EXPECT_EQ(Px(img, x, y), outline ? pen : brush) << "grip pixel " << x << ", " << y;
        }
        if (k > 0) {
            if (apex - 7 + k >= left && apex - 7 + k < right) {
                EXPECT_NE(Px(img, apex - 7 + k, y), pen) << "left of row " << y;
            }
            if (apex + 7 - k >= left && apex + 7 - k < right) {
                EXPECT_NE(Px(img, apex + 7 - k, y), pen) << "right of row " << y;
            }
        }
    }
    EXPECT_NE(Px(img, apex, bottom - 7), pen) << "above the apex";
}

// The chevrons of a spin strip whose rows run from 0 to rowHeight, xa = CW - 8.
inline std::vector<QPoint> Chevrons(int xa, int rowHeight) {
    const int q = rowHeight / 4, s = rowHeight - q - 2;
    return {{xa + 2, q - 1}, {xa + 1, q},     {xa, q + 1}, {xa + 1, q + 2}, {xa + 2, q + 3},
            {xa, s - 2},     {xa + 1, s - 1}, {xa + 2, s}, {xa + 1, s + 1}, {xa, s + 2}};
}

inline void ExpectOnlyChevronsBlack(const QImage& img, int cw, int top, int bottom, int rowHeight) {
    const std::vector<QPoint> set = Chevrons(cw - 8, rowHeight);
    for (int y = top; y < bottom; ++y)
        for (int x = cw - 13; x < cw - 1; ++x) {
            const bool expected = std::find(set.begin(), set.end(), QPoint(x, y)) != set.end();
            EXPECT_EQ(Px(img, x, y) == qRgb(0, 0, 0), expected) << x << ", " << y;
        }
}

} // namespace rovidiro::test

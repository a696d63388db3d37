#include "controls/slider_edit.h"

#include "engine/gfx_math.h"

#include <QFontInfo>
#include <QMouseEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace rovidiro {

// Shared by all sliders: the base class keeps a reference to it for the repeat delay and the
// refocus flag, so a spin press on one slider resets the delay for every other.
ValueControlBase::UnitState TqxSliderEdit::Unit;

TqxSliderEdit::TqxSliderEdit(QWidget* parent) : ValueControlBase(Unit, parent) {
    InCreate = true;
    resize(150, 25);
    InCreate = false;
    InEdit = false;
    // Hit testing and EditorRect read FSliderW, so it needs a value before the first Render.
    FSliderW = width() - 14 - FEditSize;
    FDefaultValue = FValue;
    FFloatDecimals = 1;
    IntDiv = 1;
    // IntDiv stays 1 only until the first Render, where RefreshMirror turns the one decimal into a
    // divisor of 10 and recomputes the positions.
    InitVals = true;
}

void TqxSliderEdit::SetValueMin(double V) {
    FValueMin = V;
    // The position is updated before PushValueIntoRange, because SetValue may raise OnChange and a
    // handler can already read or move the value.
    FValues[0] = PositionOf(V);
    PushValueIntoRange();
}

void TqxSliderEdit::SetValueMax(double V) {
    FValueMax = V;
    FValues[1] = PositionOf(V);
    PushValueIntoRange();
}

void TqxSliderEdit::PushValueIntoRange() {
    if (FValueMin > FValue)
        SetValue(FValueMin);
    else if (FValue > FValueMax)
        SetValue(FValueMax);
    // Makes the next Render recompute all four positions. With the minimum raised from 0 to 20 and
    // a value of 10, SetValue(20) has run by then and reported the change.
    InitVals = true;
    update();
}

void TqxSliderEdit::SetBackground(TSliderStyle S) {
    FDefaultBack = S;
    BuildBackground();
    update();
}

void TqxSliderEdit::SetEditVisible(bool B) {
    FEditVisible = B;
    FSliderW = B ? width() - 14 - FEditSize : width() - 14;
    update();
}

void TqxSliderEdit::ColorChanged(int index) {
    // FBack holds finished pixels, so a new colour in slots 5 to 7 shows only after a rebuild.
    // SetColorByIndex stores the colour before calling this.
    if (index >= 5 && index <= 7) BuildBackground();
}

void TqxSliderEdit::Render() {
    if (InCreate) return;
    RefreshMirror();
    const bool focused = FocusedLook();
    const int CW = width(), CH = height();
    FSliderW = FEditVisible ? CW - 14 - FEditSize : CW - 14;
    // At the screen's device pixel ratio, so that a scaled screen shows it drawn, not enlarged.
    const double ratio = devicePixelRatioF();
    if (FBmp.deviceIndependentSize() != QSizeF(size()) || FBmp.devicePixelRatio() != ratio)
        FBmp = MakeCanvas(size(), ratio, QImage::Format_ARGB32);
    // A screen of another ratio than the background was built for.
    if (FDefaultBack != seNormal && !FBack.isNull() && FBack.devicePixelRatio() != ratio) BuildBackground();
    if (FBmp.isNull()) return;

    const QRgb border = Resolve(ColorBorder());
    RectanglePx(FBmp, 0, 0, CW, CH, border, Resolve(ColorShade2()));

    const int g = std::abs(MulDiv(FSliderW, ClampToInt((long long)FValues[2] - FValues[0]), Range()));
    const int g3 = std::max(g, 3);
    if (FDefaultBack != seNormal) {
        DrawImagePx(FBmp, FBack, 0, 0);
        FrameRectPx(FBmp, 0, 0, CW, CH, border);
    } else {
        FillRectPx(FBmp, 1, 1, g3, CH, Resolve(ColorShade1()));
    }

    const QRgb pen = focused ? Resolve(ColorBrdFocused()) : border;
    DrawGrip(FBmp, g3 - 1, CH - 1, pen, FButtonDown ? Resolve(ColorGrip()) : pen);

    if (FEditVisible) {
        FillRectPx(FBmp, FSliderW + 1, 1, CW, CH, Resolve(FColor));
        DrawValueText(FSliderW + 1, 1, CW - 14, CH);
        DrawCaption(2, 2);
    }

    FrameRectPx(FBmp, 0, 0, CW, CH, pen);
    DrawSpinArrows(FBmp, CW - 8, CH, Resolve(clBlack));
    MakeOpaque(FBmp);
}

QRect TqxSliderEdit::EditorRect() const {
    int points = font().pointSize();
    // pointSize() is -1 for a font set in pixels; the point size is then taken from the font
    // really in use.
    if (points <= 0) points = qRound(QFontInfo(font()).pointSizeF());
    const int h = points + 6;
    // With the value box hidden, the editor lies over the right end of the track. A 9-point font
    // gives a height of 15, which in a 25-pixel control starts at y = 5.
    const int left = FEditVisible ? FSliderW + 1 : FSliderW - FEditSize + 1;
    return {left, (height() - h) / 2, FEditSize - 1, h};
}

void TqxSliderEdit::BuildBackground() {
    if (FDefaultBack == seNormal) return;
    // Sized from the current width; a later resize leaves the image as it is.
    // Built in device pixels (the grip's band and the checks scaled with it), so that a scaled screen
    // shows the patterns drawn at its own pixels.
    const double ratio = devicePixelRatioF();
    auto device = [ratio](int v) { return ratio == 1 ? v : int(std::lround(v * ratio)); };
    const int W = device(width() - FEditSize - 14), H = device(height());
    const int band = device(7), cell = device(4);
    if (W <= 0 || H <= 0) {
        FBack = QImage();
        return;
    }
    FBack = QImage(W, H, QImage::Format_RGB888);
    // Rows that get no pattern show the background colour before the shading.
    const QRgb s = Resolve(ColorShade2());
    FBack.fill(QColor(s));

    switch (FDefaultBack) {
    case seContrast: {
        const int hh = (H - band) / 2; // below 7 rows both bands are empty anyway
        const QRgb mid = BlendColors(0x808080, 0xFFFFFF, 50);
        FillGradientH(FBack, 0, 0, W, hh, mid, qRgb(255, 255, 255));
        FillGradientH(FBack, 0, hh, W, H - band, mid, qRgb(128, 128, 128));
        break;
    }
    case seHue: {
        std::array<QRgb, 240> hue;
        for (int h = 0; h < 240; ++h) hue[std::size_t(h)] = ColorHLSToRGB(h, 120, 240);
        for (int x = 0; x < W; ++x) FillRectPx(FBack, x, 0, x + 1, H, hue[std::size_t(MulDiv(239, x, W))]);
        break;
    }
    case seSaturation: {
        std::array<QRgb, 240> hue;
        for (int h = 0; h < 240; ++h) hue[std::size_t(h)] = ColorHLSToRGB(h, 140, 240);
        for (int x = 0; x < W; ++x) {
            const QRgb c = BlendColors(qRgb(128, 128, 128), hue[std::size_t(150 - MulDiv(150, x, W))],
                                       100 - MulDiv(100, x, W));
            FillRectPx(FBack, x, 0, x + 1, H, c);
        }
        break;
    }
    case seOpacity: {
        const QRgb c = Resolve(ColorGrad1());
        for (int y = 0; y <= H - band - 1; ++y)
            for (int x = 0; x < W; ++x) {
                const int a = 255 - MulDiv(255, x, W);
                const int k = ((x / cell + y / cell) & 1) ? 128 : 255;
                auto ch = [a, k](int cc) { return cc + (((k - cc) * a) >> 8); };
                FillRectPx(FBack, x, y, x + 1, y + 1, qRgb(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c))));
            }
        break;
    }
    case seGradient: FillGradientH(FBack, 0, 0, W, H, PlainRGB(ColorGrad1()), PlainRGB(ColorGrad2())); break;
    case seTrigradient: {
        const int half = W / 2;
        FillGradientH(FBack, 0, 0, half, H, PlainRGB(ColorGrad1()), PlainRGB(ColorGrad2()));
        FillGradientH(FBack, half, 0, W, H, PlainRGB(ColorGrad2()), PlainRGB(ColorGrad3()));
        break;
    }
    case seNormal: break;
    }

    // The band in which the grip stands is toned down toward the background colour.
    const int sc[3] = {qRed(s), qGreen(s), qBlue(s)}; // the byte order of Format_RGB888
    for (int y = std::max(H - band, 0); y < H; ++y) {
        uchar* row = FBack.scanLine(y);
        for (int i = 0; i < 3 * W; ++i) row[i] = uchar(sc[i % 3] + (((row[i] - sc[i % 3]) * 96) >> 8));
    }
    FBack.setDevicePixelRatio(ratio);
}

void TqxSliderEdit::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    TrackPointer(pos);
    // An open editor loses the focus here and closes itself.
    setFocus(Qt::MouseFocusReason);
    FButtonDown = false;
    const int X = pos.x(), Y = pos.y(), CW = width(), CH = height();
    if (e->button() == Qt::RightButton) {
        SetPosition(FValues[3]);
        update();
    } else if (e->button() == Qt::LeftButton && 0 < X && X < FSliderW) {
        FFineFrom.reset();
        // With Shift the value does not jump to the pointer: the drag moves it from where it is.
        if (e->modifiers() & Qt::ShiftModifier)
            FFineFrom = {X, FValues[2]};
        else
            SetPosition((long long)MulDiv(Range(), X, FSliderW) + FValues[0]);
        FButtonDown = true;
        update();
    } else if (CW - 14 < X && X < CW) {
        SpinPress(Y > CH / 2);
    } else if (FAllowEdit && FSliderW < X && X < CW - 14 && !InEdit) {
        DoEdit();
    }
    e->accept();
}

void TqxSliderEdit::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    TrackPointer(pos);
    if ((e->buttons() & Qt::LeftButton) && FButtonDown) {
        if (e->modifiers() & Qt::ShiftModifier) {
            if (!FFineFrom) FFineFrom = {pos.x(), FValues[2]};
            SetPosition((long long)FFineFrom->second + FineSteps(pos.x() - FFineFrom->first));
        } else {
            FFineFrom.reset();
            const int X = std::clamp(pos.x(), 0, std::max(FSliderW, 0));
            SetPosition((long long)MulDiv(Range(), X, FSliderW) + FValues[0]);
        }
        UpdateView();
    }
    e->accept();
}

long long TqxSliderEdit::FineSteps(int dx) const {
    // A tenth of the track's rate, and never more than one step a pixel: a wide range over a
    // narrow track (800 values in 91 pixels) can still be set to every value.
    const long double perPixel = FSliderW > 0 ? std::min((long double)Range() / FSliderW / 10, 1.0L) : 0;
    return std::llround(dx * perPixel);
}

void TqxSliderEdit::mouseReleaseEvent(QMouseEvent* e) {
    TrackPointer(e->position().toPoint());
    FButtonDown = false;
    FFineFrom.reset();
    StopRepeat();
    update();
    e->accept();
}

} // namespace rovidiro

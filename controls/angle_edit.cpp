/*
 * Paints an angle dial with a slider track beside it, and turns presses and drags on either into
 * values. Where a press lands decides FMouseMode; later moves follow that mode, whatever the
 * pointer is over, until the release clears it. Render also updates FEditHeight and FSliderW,
 * which the mouse handlers use to tell the zones apart and to scale the track, so hit testing
 * follows the layout last rendered.
 */
#include "controls/angle_edit.h"

#include "engine/gfx_math.h"

#include <QFontMetrics>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace rovidiro {

namespace {

constexpr TColor kRingColour = 0x8D6756;

} // namespace

ValueControlBase::UnitState TqxAngleEdit::Unit;

TqxAngleEdit::TqxAngleEdit(QWidget* parent) : ValueControlBase(Unit, parent) {
    // Render returns at once while this is set, so nothing is drawn from half-initialised fields.
    InCreate = true;
    resize(150, 40);
    FValueMin = -180.0;
    FValueMax = 180.0;
    InCreate = false;
    InEdit = false;
    // A starting value; Render replaces it with the track's width.
    FSliderW = width() - 14 - FEditSize;
    FDefaultValue = FValue;
    FFloatDecimals = 1;
    IntDiv = 1;
    InitVals = true;
}

// The differences run from P2 to P1, so a P2 to the left of P1 gives 0, above it 90, to the right
// 180 and below it 270. Two equal points give 0.
long double TqxAngleEdit::PointAngle(QPoint P1, QPoint P2) {
    const float dy = float(P1.y() - P2.y()), dx = float(P1.x() - P2.x());
    long double a = std::atan2((long double)dy, (long double)dx) * 180 / std::numbers::pi_v<long double>;
    if (a < 0) a += 360;
    return a;
}

// Turns the angle into one that is 0 at the right and grows counterclockwise: above the centre is
// 90, below it -90, to the left 180. The result lies above -180 and reaches up to 180.
double TqxAngleEdit::DialValue(QPoint pointer) const {
    const int c = DialCentre();
    return double(180 - PointAngle(QPoint(c, c), pointer));
}

void TqxAngleEdit::Render() {
    if (InCreate) return;
    FEditHeight = QFontMetrics(font()).size(Qt::TextSingleLine, QStringLiteral("Tg")).height() + 6;
    const int E = FEditHeight;
    RefreshMirror();
    const bool focused = FocusedLook();
    const int CW = width(), CH = height();
    FSliderW = CW - CH - 2;
    // At the screen's device pixel ratio, so that a scaled screen shows it drawn, not enlarged.
    const double ratio = devicePixelRatioF();
    // The canvas is kept between renders and replaced when the size or the screen's ratio changes.
    if (FBmp.deviceIndependentSize() != QSizeF(size()) || FBmp.devicePixelRatio() != ratio)
        FBmp = MakeCanvas(size(), ratio, QImage::Format_ARGB32);
    if (FBmp.isNull()) return;

    const QRgb border = Resolve(ColorBorder());
    RectanglePx(FBmp, 0, 0, CW, CH, border, Resolve(ColorShade2()));

    // The subtraction is done in long long, as the difference of two ints may not fit an int.
    const int g = std::abs(MulDiv(FSliderW, ClampToInt((long long)FValues[2] - FValues[0]), Range()));
    // At least three pixels stay filled, so the track is visible at its lowest value too.
    const int g3 = std::max(g, 3);
    FillRectPx(FBmp, CH, E, CH + g3, CH, Resolve(ColorShade1()));

    const QRgb pen = focused ? Resolve(ColorBrdFocused()) : border;
    DrawGrip(FBmp, CH + g3 - 1, CH - 1, pen, FButtonDown ? Resolve(ColorGrip()) : pen);

    if (FEditVisible) {
        FillRectPx(FBmp, CW - FEditSize - 16, 1, CW, E, Resolve(FColor));
        DrawValueText(CW - FEditSize - 16, 1, CW - 14, E);
        DrawCaption(CH + 2, 2);
    }

    // Drawn after the value box and the grip, which paint over the right border column and the
    // bottom row.
    FrameRectPx(FBmp, 0, 0, CW, CH, pen);
    DrawSpinArrows(FBmp, CW - 8, E, Resolve(clBlack));

    if (CH > 2) {
        QImage dial = MakeCanvas(QSize(CH - 2, CH - 2), ratio, QImage::Format_RGB888);
        dial.fill(QColor(Resolve(ColorShade1())));
        const int c = DialCentre();
        const QRgb black = Resolve(clBlack);
        FillRectPx(dial, c - 1, c - 1, c + 2, c + 2, black);
        DrawAntialiasedRing(dial, Resolve(kRingColour), float(c), float(c), float(c - 2), 2, 1);
        const long double n = std::nearbyint((long double)FValue);
        // Image rows grow downwards, so the angle is mirrored to make positive values point up. In
        // a control 40 high c is 19, and a value of 90 puts the needle's tip at (19, 5).
        const long double theta = (360 - n) * std::numbers::pi_v<long double> / 180;
        const int tx = TruncToInt(std::nearbyint(c + (c - 5) * std::cos(theta)));
        const int ty = TruncToInt(std::nearbyint(c + (c - 5) * std::sin(theta)));
        DrawAntialiasedLine(dial, c, c, tx, ty, black);
        DrawImagePx(FBmp, dial, 1, 1);
    }
    MakeOpaque(FBmp);
}

QRect TqxAngleEdit::EditorRect() const {
    return {width() - FEditSize - 14, 1, FEditSize - 1, FEditHeight - 1};
}

void TqxAngleEdit::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    TrackPointer(pos);
    // An open editor loses the focus here and closes itself.
    setFocus(Qt::MouseFocusReason);
    FButtonDown = false;
    FMouseMode = -1;
    const int X = pos.x(), Y = pos.y(), CW = width(), CH = height(), E = FEditHeight;
    if (e->button() == Qt::RightButton) {
        SetPosition(FValues[3]);
        update();
    } else if (e->button() == Qt::LeftButton) {
        // The zones are tested in turn. At 150 by 40 the dial takes X below 40, the track X from
        // 41 to 146 under the top row, and the spin strip X from 137 to 149 within that row.
        if (X < CH) {
            FMouseMode = 1;
            SetValue(DialValue(pos));
            FButtonDown = true;
        } else if (CH < X && X < CW - 3 && Y > E) {
            FMouseMode = 2;
            // At 150 by 40 the track is 108 wide, so a press at X = 94 is 54 pixels in and lands
            // half of Range() above FValues[0].
            const long long P = (long long)MulDiv(Range(), X - CH, FSliderW) + FValues[0];
            SetValue(double(P / (long double)IntDiv));
            FButtonDown = true;
        } else if (Y <= E && CW - 14 < X && X < CW) {
            // True stands for the lower half of the strip.
            SpinPress(Y > E / 2);
        } else if (FAllowEdit && CW - FEditSize - 16 < X && X < CW - 14 && !InEdit) {
            DoEdit();
        }
    }
    e->accept();
}

void TqxAngleEdit::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    TrackPointer(pos);
    // FButtonDown is set by presses on the dial and the track alone, so a drag that began on the
    // spin strip or the value box changes nothing here.
    if ((e->buttons() & Qt::LeftButton) && FButtonDown) {
        const int X = pos.x(), CW = width(), CH = height();
        if (FMouseMode == 1) {
            // The angle follows the pointer also outside the dial's square.
            SetValue(DialValue(pos));
            UpdateView();
        } else if (FMouseMode == 2) {
            // Past the end of the track the offset overshoots and the value clamps to the maximum.
            const int offset = X < CH ? 0 : X < CW - 3 ? X - CH : X;
            const long long P = (long long)MulDiv(Range(), offset, FSliderW) + FValues[0];
            SetValue(double(P / (long double)IntDiv));
            UpdateView();
        }
    }
    e->accept();
}

void TqxAngleEdit::mouseReleaseEvent(QMouseEvent* e) {
    TrackPointer(e->position().toPoint());
    FButtonDown = false;
    FMouseMode = -1;
    StopRepeat();
    // Repaints so that the grip loses its pressed colour.
    update();
    e->accept();
}

} // namespace rovidiro

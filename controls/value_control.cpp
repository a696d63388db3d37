/*
 * Holds one numeric value twice, as the double FValue and as an integer position in FValues, and
 * steps it from keys, wheel and an auto-repeat timer. SetValue goes from value to position and
 * SetPosition the other way; both clamp, call OnChange and request a repaint. Painting runs
 * through Render, which a derived control supplies and which fills FBmp for paintEvent to copy
 * out. The in-place editor goes through DoEdit, ExitEditMode and finally CMRelease, which a posted
 * event starts, so a closed editor outlives the handler that closed it. InEdit, FValEdit and
 * FClosedEdits track that path.
 */
#include "controls/value_control.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace rovidiro {

namespace {

// Positions per whole unit, indexed by the number of decimals, 0 to 4: with 2 decimals the value
// 12.5 is position 1250.
constexpr int kIntDiv[5] = {1, 10, 100, 1000, 10000};

// Posted to the control itself when an editor has been closed; it destroys that editor.
const QEvent::Type CM_RELEASE = QEvent::Type(QEvent::registerEventType());

bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A focus change caused by the window losing activation or by a popup leaves the focus where it
// is as far as the control is concerned.
bool IsPassingFocusChange(const QFocusEvent* e) {
    return e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
}

} // namespace

// The unit state is held by reference, so it must outlive the control, and controls given the same
// one share its repeat interval and refocus flag.
ValueControlBase::ValueControlBase(UnitState& unit, QWidget* parent) : QWidget(parent), FUnit(unit) {
    // Everything is drawn from the back buffer: no background erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetTabStop(true);
}

ValueControlBase::~ValueControlBase() {
    InShutdown = true;
    // Focus moves while the editor goes; nobody outside hears of it from a half-destroyed control.
    OnChange = OnEnter = OnExit = OnMouseEnter = OnMouseLeave = nullptr;
    ExitEditMode(false);
    // The release event posted by ExitEditMode no longer reaches a destroyed control, so the
    // waiting editors are deleted here. The filter comes off first, so that their last events
    // don't call back into this object.
    for (QLineEdit* ed : FClosedEdits) {
        ed->removeEventFilter(this);
        delete ed;
    }
    FClosedEdits.clear();
}

double ValueControlBase::ShownValue() const {
    // Read back from the very text the value box prints, so the two cannot round differently.
    const QLocale c = QLocale::c();
    bool ok = false;
    const double shown = c.toDouble(FormatValue(FValue, FFloatDecimals, c), &ok);
    return ok ? shown : FValue;
}

// NaN is dropped before anything changes. An open editor is closed without its text being read.
// With a maximum of 100 and a current value of 100, writing 150 leaves 100 but still calls
// OnChange, by which time value and position are both up to date.
void ValueControlBase::SetValue(double V) {
    if (std::isnan(V)) return;
    if (InEdit) ExitEditMode(true);
    const double old = FValue;
    FValue = V;
    if (FValueMin > FValue)
        FValue = FValueMin;
    else if (FValue > FValueMax)
        FValue = FValueMax;
    FValues[2] = PositionOf(FValue);
    // The request, not the clamped value, is compared: a write beyond the range always reports.
    if (V != old && OnChange) OnChange(this);
    update();
}

// Stored without clamping; the range is applied when the default is used, since SetValue and
// SetPosition both clamp.
void ValueControlBase::SetDefaultValue(double V) {
    FDefaultValue = V;
    FValues[3] = PositionOf(V);
}

void ValueControlBase::SetFloatDecimals(int N) {
    FFloatDecimals = std::clamp(N, 0, 4);
    InitVals = true;
    update();
}

void ValueControlBase::SetEditSize(int N) {
    FEditSize = N;
    update();
}

void ValueControlBase::SetEditVisible(bool B) {
    FEditVisible = B;
    update();
}

void ValueControlBase::SetCaption(const QString& S) {
    FCaption = S;
    update();
}

void ValueControlBase::SetColor(TColor C) {
    FColor = C;
    update();
}

// An index outside 0..7 is ignored. The colour is stored before ColorChanged runs, because an
// override may rebuild cached images from it.
void ValueControlBase::SetColorByIndex(int I, TColor C) {
    if (I < 0 || I >= 8) return;
    FCol[std::size_t(I)] = C;
    ColorChanged(I);
    update();
}

// Takes a long long so that callers can add a step near the int limits without overflow before the
// clamp. With IntDiv 10, position 505 becomes the value 50.5. Unlike SetValue, it reports only
// when the clamped position really differs.
void ValueControlBase::SetPosition(long long P) {
    const int old = FValues[2];
    if (P < FValues[0])
        P = FValues[0];
    else if (P > FValues[1])
        P = FValues[1];
    FValues[2] = ClampToInt(P);
    FValue = FValues[2] == 0 ? 0.0 : double((long double)FValues[2] / IntDiv);
    if (FValues[2] != old && OnChange) OnChange(this);
    update();
}

// Steps once at once, then starts the repeat at 250 ms. Text in an open editor is discarded, and
// the focus is not asked back.
void ValueControlBase::SpinPress(bool increment) {
    if (InEdit) ExitEditMode(false);
    FButtonInc = increment;
    SetPosition((long long)FValues[2] + (FButtonInc ? 1 : -1));
    FUnit.RepeatInterval = 250;
    FRepeatTimer.start(FUnit.RepeatInterval, this);
    update();
}

void ValueControlBase::RefreshMirror() {
    if (!InitVals) return;
    // The divisor is renewed before the positions, since SetPosition divides by it and both must
    // be on the same scale.
    IntDiv = kIntDiv[std::clamp(FFloatDecimals, 0, 4)];
    FValues = {PositionOf(FValueMin), PositionOf(FValueMax), PositionOf(FValue), PositionOf(FDefaultValue)};
    InitVals = false;
}

// Subtracts in long long: ends of -2000000000 and 2000000000 are 4000000000 apart, which is then
// held at the int maximum.
int ValueControlBase::Range() const {
    return ClampToInt((long long)FValues[1] - FValues[0]);
}

void ValueControlBase::DrawValueText(int l, int t, int r, int b) {
    if (r <= l || b <= t) return;
    QPainter p(&FBmp);
    p.setFont(font());
    p.setPen(QColor(Resolve(clWindowText)));
    const QRect box(l, t, r - l, b - t);
    const QString text = FormatValue(FValue, FFloatDecimals, QLocale());
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
}

void ValueControlBase::DrawCaption(int x, int y) {
    if (FCaption.isEmpty()) return;
    QPainter p(&FBmp);
    p.setFont(font());
    p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    // y is the top of the text, while drawText expects the baseline, hence the added ascent.
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), FCaption);
}

// Draws immediately instead of waiting for the event loop, as a drag needs. The flag keeps the
// paintEvent inside repaint from rendering a second time.
void ValueControlBase::UpdateView() {
    Render();
    FBufferFresh = true;
    repaint();
    FBufferFresh = false;
}

void ValueControlBase::paintEvent(QPaintEvent*) {
    if (!FBufferFresh) Render();
    if (FBmp.isNull()) return;
    QPainter p(this);
    // Source mode copies the buffer's pixels instead of blending them with what was there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, FBmp);
}

void ValueControlBase::DoEdit() {
    if (InEdit) return;
    auto* ed = new QLineEdit(this);
    FValEdit = ed;
    InEdit = true;
    ed->hide();
    ed->setFrame(EditorFramed());
    ed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ed->setFont(font());
    QPalette pal = ed->palette();
    pal.setColor(QPalette::Base, QColor(Resolve(FColor)));
    pal.setColor(QPalette::Text, QColor(Resolve(clWindowText)));
    ed->setPalette(pal);
    ed->setGeometry(EditorRect());
    ed->setText(FormatValue(FValue, FFloatDecimals, QLocale()));
    // The filter must be in place before the editor gets the focus, or eventFilter would miss that
    // FocusIn.
    ed->installEventFilter(this);
    ed->show();
    ed->setFocus(Qt::OtherFocusReason);
    ed->selectAll();
    UpdateView();
}

// InEdit is cleared first, so a nested or repeated call returns at once and each editor is queued
// and released once.
void ValueControlBase::ExitEditMode(bool SF) {
    if (!InEdit) return;
    InEdit = false;
    FUnit.RefocusAfterEdit = SF;
    // Never destroyed here: this may run inside the editor's own key or focus handling.
    FClosedEdits.push_back(FValEdit);
    FValEdit = nullptr;
    QCoreApplication::postEvent(this, new QEvent(CM_RELEASE));
}

// Each event releases the oldest closed editor. The filter stays on while the focus moves, so a
// focus that leaves the control altogether can still raise OnExit.
void ValueControlBase::CMRelease() {
    if (!FClosedEdits.empty()) {
        QLineEdit* ed = FClosedEdits.front();
        FClosedEdits.erase(FClosedEdits.begin());
        const bool refocus = FUnit.RefocusAfterEdit && ed->parentWidget() != nullptr;
        // The focus moves before the editor goes, so it never drops out of the control in between.
        if (refocus)
            setFocus(Qt::OtherFocusReason);
        else if (ed->hasFocus())
            ed->clearFocus();
        ed->removeEventFilter(this);
        delete ed;
    }
    update();
}

// The text is parsed in the same default locale DoEdit printed it in; unreadable text gives the
// default value. SetValue normally closes the editor already, so the last call matters when
// SetValue turned back on NaN.
void ValueControlBase::EditEnter(QLineEdit* editor) {
    const double v = StrToFloatDef(editor->text(), FDefaultValue, QLocale());
    SetValue(v);
    UpdateView();
    ExitEditMode(true);
}

// Losing the focus cancels the edit: the text is not read, and the focus is not pulled back from
// its new owner.
void ValueControlBase::EditExit() {
    ExitEditMode(false);
}

bool ValueControlBase::FocusIsWithin(const QWidget* w) const {
    return w && (w == this || isAncestorOf(w));
}

void ValueControlBase::FocusLeft() {
    FFocusWithin = false;
    if (OnExit) OnExit(this);
    FButtonDown = false;
    update();
}

bool ValueControlBase::event(QEvent* e) {
    if (e->type() == CM_RELEASE) {
        CMRelease();
        return true;
    }
    return QWidget::event(e);
}

bool ValueControlBase::eventFilter(QObject* watched, QEvent* e) {
    auto* ed = qobject_cast<QLineEdit*>(watched);
    if (!ed || ed->parentWidget() != this) return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::ShortcutOverride: {
        // Enter and Escape belong to the editor, not to a shortcut of the window.
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Escape || IsEnterKey(key)) {
            e->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // A closed editor still waiting for its release must not commit or cancel again.
        if (ed != FValEdit) break;
        if (key == Qt::Key_Escape) {
            ExitEditMode(true);
            return true;
        }
        if (IsEnterKey(key)) {
            EditEnter(ed);
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        if (!FFocusWithin) {
            FFocusWithin = true;
            if (OnEnter) OnEnter(this);
        }
        break;
    case QEvent::FocusOut: {
        const auto* fe = static_cast<QFocusEvent*>(e);
        if (IsPassingFocusChange(fe)) break;
        // The edit is closed before the exit check, so OnExit finds the control out of edit mode.
        if (ed == FValEdit) EditExit();
        if (FFocusWithin && !FocusIsWithin(QApplication::focusWidget())) FocusLeft();
        break;
    }
    default: break;
    }
    return false;
}

void ValueControlBase::keyPressEvent(QKeyEvent* e) {
    if (!FAllowKeyNav || InEdit) {
        QWidget::keyPressEvent(e);
        return;
    }
    FButtonDown = false;
    // S is ten whole units: with one decimal, IntDiv is 10 and a page moves 100 positions, or
    // 10.0, while Up and Down move 0.1.
    const long long pos = FValues[2], S = 10LL * IntDiv;
    switch (e->key()) {
    case Qt::Key_Space: DoEdit(); break;
    case Qt::Key_PageUp: SetPosition(pos + S); break;
    case Qt::Key_PageDown: SetPosition(pos - S); break;
    case Qt::Key_End: break;
    case Qt::Key_Home: SetValue(FDefaultValue); break;
    case Qt::Key_Left: SetPosition(pos - IntDiv); break;
    case Qt::Key_Right: SetPosition(pos + IntDiv); break;
    case Qt::Key_Up: SetPosition(pos + 1); break;
    case Qt::Key_Down: SetPosition(pos - 1); break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void ValueControlBase::wheelEvent(QWheelEvent* e) {
    // One notch steps as one press of an arrow key: Right / Left, or Up / Down with Shift.
    const QPoint delta = e->angleDelta(); // Shift turns the wheel sideways on some systems
    // A notch is 120 units; integer division makes a delta of 60 zero notches, which goes to the
    // base class.
    const int notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120;
    if (!FAllowKeyNav || InEdit || notches == 0) {
        QWidget::wheelEvent(e);
        return;
    }
    FButtonDown = false;
    const long long step = (e->modifiers() & Qt::ShiftModifier) ? 1 : IntDiv;
    SetPosition(FValues[2] + notches * step);
    e->accept();
}

void ValueControlBase::timerEvent(QTimerEvent* e) {
    if (e->timerId() != FRepeatTimer.timerId()) {
        QWidget::timerEvent(e);
        return;
    }
    // While hidden the value stands still, but the timer keeps running at its present interval.
    if (!isVisible()) return;
    SetPosition((long long)FValues[2] + (FButtonInc ? 1 : -1));
    // The delays shrink from 250 to 227, then 206, down to the floor of 20 ms, so a held button
    // speeds up.
    FUnit.RepeatInterval = NextRepeatInterval(FUnit.RepeatInterval);
    FRepeatTimer.start(FUnit.RepeatInterval, this);
}

void ValueControlBase::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // FFocusWithin covers the control and its editor together, so moving between them doesn't
    // raise OnEnter again.
    if (!FFocusWithin) {
        FFocusWithin = true;
        if (OnEnter) OnEnter(this);
    }
    update();
}

void ValueControlBase::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    // Handing the focus to the own editor is no exit.
    if (FFocusWithin && !IsPassingFocusChange(e) && !FocusIsWithin(QApplication::focusWidget())) FocusLeft();
    update();
}

void ValueControlBase::TrackPointer(const QPoint& pos) {
    SetPointerInside(rect().contains(pos));
}

// Fed by enter and leave events and by TrackPointer, since a held button can delay the leave
// event. The comparison keeps each crossing to one callback.
void ValueControlBase::SetPointerInside(bool inside) {
    if (inside == FMouseInside) return;
    FMouseInside = inside;
    if (inside) {
        if (OnMouseEnter) OnMouseEnter(this);
    } else {
        FButtonDown = false; // leaving the control ends a drag
        if (OnMouseLeave) OnMouseLeave(this);
        update();
    }
}

void ValueControlBase::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    SetPointerInside(true);
}

void ValueControlBase::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    SetPointerInside(false);
}

void ValueControlBase::resizeEvent(QResizeEvent*) {
    if (!InCreate && !InShutdown) update();
}

} // namespace rovidiro

// What the slider edit control and the angle edit control share: the value model with its integer
// mirror, the keyboard, the spin strip's auto-repeat, the in-place editor, focus and pointer events.
//
// Public surface (available on TqxSliderEdit and TqxAngleEdit):
//   TNotifyEvent OnChange, OnEnter, OnExit, OnMouseEnter, OnMouseLeave;  raised only when assigned
//   TOnErrorEvent OnError;                                               never raised
//   double Value() / void SetValue(double)
//   double DefaultValue() / void SetDefaultValue(double)
//   int IntValue()                                                       Trunc(Value), read-only
//   double ShownValue() / int ShownIntValue()                            the number the value box shows
//   int FloatDecimals() / void SetFloatDecimals(int)                    held within 0..4
//   int EditSize() / void SetEditSize(int)
//   bool EditVisible() / virtual void SetEditVisible(bool)
//   bool AllowEdit() / void SetAllowEdit(bool), bool AllowKeyNav() / void SetAllowKeyNav(bool)
//   QString Caption() / void SetCaption(const QString&)
//   TColor Color() / void SetColor(TColor)                              value box and editor colour
//   TColor ColorByIndex(int) / void SetColorByIndex(int, TColor), and by name ColorBorder,
//     ColorBrdFocused, ColorGrip, ColorShade1, ColorShade2, ColorGrad1, ColorGrad2, ColorGrad3
//     with SetColorBorder .. SetColorGrad3
//   bool TabStop() / void SetTabStop(bool)                              through the focus policy
//   int Tag() / void SetTag(int)
//   std::array<int, 4> FValues                                           min, max, position, default
//   void DoEdit(), void ExitEditMode(bool SF), void UpdateView()
//   bool InEditMode(), QLineEdit* Editor() (the open editor or nullptr), const QImage& BackBuffer()
//   position and size: the QWidget geometry (move, resize, setGeometry)
#pragma once

#include "controls/control_drawing.h"

#include <QBasicTimer>
#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QLineEdit;

namespace rovidiro {

using TNotifyEvent = std::function<void(QWidget* Sender)>;
using TOnErrorEvent = std::function<void(QWidget* Sender, std::uint8_t AException)>;

class ValueControlBase : public QWidget {
    Q_OBJECT
  public:
    ~ValueControlBase() override;

    TNotifyEvent OnChange, OnEnter, OnExit, OnMouseEnter, OnMouseLeave;
    TOnErrorEvent OnError;

    // The integer mirror in steps of 1 / IntDiv: minimum, maximum, position, default.
    std::array<int, 4> FValues{};

    double Value() const { return FValue; }
    void SetValue(double V);
    double DefaultValue() const { return FDefaultValue; }
    void SetDefaultValue(double V);
    int IntValue() const { return TruncToInt(FValue); }
    // Value keeps every digit a pointer or a typed text gave it, the value box rounds it to
    // FloatDecimals: whoever hands the value on takes the rounded number, so that what is used
    // and written back is what the user reads (45.7 with no decimals is used as 46, not 45).
    double ShownValue() const;
    int ShownIntValue() const { return TruncToInt(ShownValue()); }
    int FloatDecimals() const { return FFloatDecimals; }
    void SetFloatDecimals(int N);
    int EditSize() const { return FEditSize; }
    void SetEditSize(int N);
    bool EditVisible() const { return FEditVisible; }
    virtual void SetEditVisible(bool B);
    bool AllowEdit() const { return FAllowEdit; }
    void SetAllowEdit(bool B) { FAllowEdit = B; }
    bool AllowKeyNav() const { return FAllowKeyNav; }
    void SetAllowKeyNav(bool B) { FAllowKeyNav = B; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& S);
    TColor Color() const { return FColor; }
    void SetColor(TColor C);
    bool TabStop() const { return (focusPolicy() & Qt::TabFocus) != 0; }
    void SetTabStop(bool B) { setFocusPolicy(B ? Qt::StrongFocus : Qt::ClickFocus); }
    int Tag() const { return FTag; }
    void SetTag(int T) { FTag = T; }

    TColor ColorByIndex(int I) const { return I >= 0 && I < 8 ? FCol[std::size_t(I)] : clBlack; }
    void SetColorByIndex(int I, TColor C);
    TColor ColorBorder() const { return FCol[0]; }
    TColor ColorBrdFocused() const { return FCol[1]; }
    TColor ColorGrip() const { return FCol[2]; }
    TColor ColorShade1() const { return FCol[3]; }
    TColor ColorShade2() const { return FCol[4]; }
    TColor ColorGrad1() const { return FCol[5]; }
    TColor ColorGrad2() const { return FCol[6]; }
    TColor ColorGrad3() const { return FCol[7]; }
    void SetColorBorder(TColor C) { SetColorByIndex(0, C); }
    void SetColorBrdFocused(TColor C) { SetColorByIndex(1, C); }
    void SetColorGrip(TColor C) { SetColorByIndex(2, C); }
    void SetColorShade1(TColor C) { SetColorByIndex(3, C); }
    void SetColorShade2(TColor C) { SetColorByIndex(4, C); }
    void SetColorGrad1(TColor C) { SetColorByIndex(5, C); }
    void SetColorGrad2(TColor C) { SetColorByIndex(6, C); }
    void SetColorGrad3(TColor C) { SetColorByIndex(7, C); }

    // Opens the in-place editor over the value box.
    void DoEdit();
    // Closes the editor; it is destroyed later, from the event loop. SF: give the focus back.
    void ExitEditMode(bool SF);
    // Renders now.
    void UpdateView();

    bool InEditMode() const { return InEdit; }
    QLineEdit* Editor() const { return FValEdit; }
    const QImage& BackBuffer() const { return FBmp; }

  protected:
    // The auto-repeat delay and the refocus flag are shared by all controls of one kind.
    struct UnitState {
        int RepeatInterval = 250;
        bool RefocusAfterEdit = false;
    };

    ValueControlBase(UnitState& unit, QWidget* parent);

    // Draws the whole control into FBmp.
    virtual void Render() = 0;
    virtual QRect EditorRect() const = 0;
    virtual bool EditorFramed() const = 0;
    virtual void ColorChanged(int /*index*/) {}

    // The integer entry point of all pointer and key actions.
    void SetPosition(long long P);
    // A press on the spin strip: one step now, then the auto-repeat.
    void SpinPress(bool increment);
    void StopRepeat() { FRepeatTimer.stop(); }
    // The InitVals step of rendering.
    void RefreshMirror();
    int PositionOf(double v) const { return TruncToInt((long double)IntDiv * v); }
    int Range() const;
    bool FocusedLook() const { return hasFocus() || InEdit; }
    QRgb Resolve(TColor c) const { return ColorToRGB(c, palette()); }
    // Value box text and Caption, drawn with the widget's font.
    void DrawValueText(int l, int t, int r, int b);
    void DrawCaption(int x, int y);
    // Pointer position bookkeeping for enter and leave, also while a button holds the pointer.
    void TrackPointer(const QPoint& pos);

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    UnitState& FUnit;
    bool FAllowEdit = true;
    bool FAllowKeyNav = true;
    QImage FBmp; // back buffer, 32-bit
    bool FButtonDown = false;
    bool FButtonInc = false;
    // FCol1 .. FCol8: border, focused border, grip, shade 1, shade 2, gradient 1 .. 3.
    std::array<TColor, 8> FCol{clBtnShadow, clHighlight, clBtnHighlight, clBtnHighlight,
                               clBtnFace,   clBlack,     clWhite,        clGray};
    TColor FColor = clWindow;
    QString FCaption;
    int FTag = 0;
    double FDefaultValue = 0.0;
    int FEditSize = 32;
    bool FEditVisible = true;
    double FValue = 0.0, FValueMin = 0.0, FValueMax = 100.0;
    int FFloatDecimals = 1;
    QLineEdit* FValEdit = nullptr;
    int FSliderW = 0;
    bool InCreate = true;
    bool InEdit = false;
    bool InShutdown = false;
    bool InitVals = true;
    int IntDiv = 1;
    QBasicTimer FRepeatTimer;

  private:
    void CMRelease();
    void EditEnter(QLineEdit* editor);
    void EditExit();
    void FocusLeft();
    bool FocusIsWithin(const QWidget* w) const;
    void SetPointerInside(bool inside);

    // Closed editors waiting for their deferred destruction, oldest first.
    std::vector<QLineEdit*> FClosedEdits;
    bool FFocusWithin = false;
    bool FMouseInside = false;
    bool FBufferFresh = false;
};

} // namespace rovidiro

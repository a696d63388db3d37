// TqxAngleEdit: a self-drawn control for one angle in degrees, -180..180: a round dial at the left
// (press or drag anywhere in its square to point the needle), and to its right a top row with the
// Caption, the value box and a spin strip, above a track with a triangular grip.
//
// Public surface, beyond what ValueControlBase offers (see value_control.h):
//   enum TAngleStyle { seAngle }
//   explicit TqxAngleEdit(QWidget* parent = nullptr)                   150 x 40, 1 decimal
//   double ValueMin() / double ValueMax()                                fixed -180 and 180
//   TAngleStyle Background()
//   int EditHeight()                                                     top row height of the last render
//   static int RepeatInterval()                                          the next auto-repeat delay in ms
//   static long double PointAngle(QPoint P1, QPoint P2)                  degrees 0..360 of P2 seen from P1
#pragma once

#include "controls/value_control.h"

#include <QPoint>

namespace rovidiro {

enum TAngleStyle { seAngle };

class TqxAngleEdit : public ValueControlBase {
    Q_OBJECT
  public:
    explicit TqxAngleEdit(QWidget* parent = nullptr);

    double ValueMin() const { return FValueMin; }
    double ValueMax() const { return FValueMax; }
    TAngleStyle Background() const { return FDefaultBack; }
    int EditHeight() const { return FEditHeight; }

    static int RepeatInterval() { return Unit.RepeatInterval; }
    static long double PointAngle(QPoint P1, QPoint P2);

    QSize sizeHint() const override { return {150, 40}; }

  protected:
    void Render() override;
    QRect EditorRect() const override;
    bool EditorFramed() const override { return true; }

    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

    // The dial's centre in control coordinates and in the dial image: floor(CH / 2) - 1.
    int DialCentre() const { return height() / 2 - 1; }
    double DialValue(QPoint pointer) const;

    TAngleStyle FDefaultBack = seAngle;
    int FEditHeight = 0;
    int FMouseMode = 0; // -1 none, 1 dial drag, 2 track drag; 0 at creation acts as -1

  private:
    static UnitState Unit;
};

} // namespace rovidiro

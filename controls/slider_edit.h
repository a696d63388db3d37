// TqxSliderEdit: a self-drawn control for one numeric value: a track with a triangular grip, a value
// box with an in-place editor, and a 14-pixel spin strip (upper half down, lower half up).
//
// Public surface, beyond what ValueControlBase offers (see value_control.h):
//   enum TSliderStyle { seNormal, seContrast, seHue, seSaturation, seOpacity, seGradient, seTrigradient }
//   explicit TqxSliderEdit(QWidget* parent = nullptr)                  150 x 25, range 0..100, 1 decimal
//   double ValueMin() / void SetValueMin(double)
//   double ValueMax() / void SetValueMax(double)
//   TSliderStyle Background() / void SetBackground(TSliderStyle)
//   void SetEditVisible(bool)                                            also recomputes the track width
//   static int RepeatInterval()                                          the next auto-repeat delay in ms
#pragma once

#include "controls/value_control.h"

#include <QImage>

#include <optional>
#include <utility>

namespace rovidiro {

enum TSliderStyle { seNormal, seContrast, seHue, seSaturation, seOpacity, seGradient, seTrigradient };

class TqxSliderEdit : public ValueControlBase {
    Q_OBJECT
  public:
    explicit TqxSliderEdit(QWidget* parent = nullptr);

    double ValueMin() const { return FValueMin; }
    void SetValueMin(double V);
    double ValueMax() const { return FValueMax; }
    void SetValueMax(double V);
    TSliderStyle Background() const { return FDefaultBack; }
    void SetBackground(TSliderStyle S);
    void SetEditVisible(bool B) override;

    static int RepeatInterval() { return Unit.RepeatInterval; }

    QSize sizeHint() const override { return {150, 25}; }

  protected:
    void Render() override;
    QRect EditorRect() const override;
    bool EditorFramed() const override { return false; }
    void ColorChanged(int index) override;

    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

    // Builds the style background; the only place FBack is sized.
    void BuildBackground();

    QImage FBack; // 24-bit
    TSliderStyle FDefaultBack = seNormal;

  private:
    // After a range change: a value outside the range is set to the nearer end (raising OnChange).
    void PushValueIntoRange();
    // Positions a Shift drag moves for dx pointer pixels.
    long long FineSteps(int dx) const;

    // Where a Shift drag took hold: pointer x and position.
    std::optional<std::pair<int, int>> FFineFrom;

    static UnitState Unit;
};

} // namespace rovidiro

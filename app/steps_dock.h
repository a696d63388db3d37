// The Steps panel: a dock beside the view listing the applied steps, each with its effect, a short
// summary of its values and a check box that ticks it off and on. A selected step is the one the
// settings panel edits; no selection means the settings panel tunes the next step. Steps are
// reordered by dragging (or Alt+Up / Alt+Down) and deleted with Delete or the button; the opacity
// and blend mode below the list are those of the selected step, or of the next one.
#pragma once

#include "engine/step_stack.h"

#include <QDockWidget>
#include <QListWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace rovidiro {

// The blend modes as the dock lists them, in the order of kBlendModes: "Normal", "Color dodge", ...
QStringList BlendModeTitles();
int BlendIndex(TBlendMode mode);

// "Gaussian blur (IIR): Radius 12.5, ..." with the opacity and blend mode when they are not the
// defaults.
QString StepSummary(const TRecipeStep& step);

// A list whose rows are dragged to a new place with the mouse; it only reports the move, the
// window decides it (so that it can be undone). A click on a row's check box ticks the step off or
// on without selecting it for editing.
class TStepList : public QListWidget {
    Q_OBJECT
  public:
    explicit TStepList(QWidget* parent = nullptr);
    // The check box of a row, in the viewport's coordinates.
    QRect CheckRect(int row) const;

  signals:
    void MoveRequested(int from, int to);
    void DeleteRequested(int row);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    int DropRow(const QPoint& at) const;
    int dragRow_ = -1;
    int checkRow_ = -1; // a press on a row's check box: it ticks, it does not select
    QPoint pressAt_;
    bool dragging_ = false;
    int dropRow_ = -1;
};

class TStepsDock : public QDockWidget {
    Q_OBJECT
  public:
    explicit TStepsDock(QWidget* parent = nullptr);

    // Shows the steps and selects one (-1: none), without raising any signal.
    void SetSteps(const std::vector<TStackStep>& steps, int selected);
    // The opacity and blend mode shown below the list, without raising any signal.
    void SetComposition(int opacity, int blend);
    int Selected() const;

    TStepList* List() const { return list_; }
    QPushButton* DeleteButton() const { return delete_; }
    QSpinBox* OpacityBox() const { return opacity_; }
    QComboBox* BlendList() const { return blend_; }
    QLabel* EditedLabel() const { return edited_; }

  signals:
    void SelectionChanged(int row);
    void EnabledChanged(int row, bool enabled);
    void MoveRequested(int from, int to);
    void DeleteRequested(int row);
    void OpacityEdited(int opacity);
    void BlendEdited(int blend);
    void Closed(); // by its close button

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void UpdateEditedLabel();
    TStepList* list_;
    QPushButton* delete_;
    QSpinBox* opacity_;
    QComboBox* blend_;
    QLabel* edited_;
    bool filling_ = false;
};

} // namespace rovidiro

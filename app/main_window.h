// The main window: the picture view on the left and the tools column on the right with the effect
// list, the parameter panel, the elapsed time, the thread count, the split-view switch and the Open,
// Apply and Fit buttons. It owns the source picture (through the scheduler) and the effect
// definitions, starts and stops the block scheduler and draws the split view.
#pragma once

#include "engine/scheduler.h"
#include "engine/stop_watch.h"
#include "platform/picture_view.h"
#include "platform/qt_ui_thread.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace rovidiro {

class WindowRecipes;

// The web address shown after the effect name in the window caption.
inline constexpr const char* kRovidiroHomePage = "https://rovidiro.example.org";

class TfrmMain : public QWidget {
    Q_OBJECT
  public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Opens a picture file: the path the Open dialog, the command line and a drop all take. On failure
    // a message names the file and the reason, and the window keeps what it had.
    bool OpenPicture(const QString& path);

    // Event handlers.
    void btnOpenClick();
    void btnApplyClick();
    void btnToggleFitClick();
    void chkSplitClick();
    void cmbFXChange();
    void sbThreadsScroll(int scrollPos);
    void imgViewDrawBackBuffer(QImage& backBuffer);
    void imgViewKeyDown(QKeyEvent* e);
    void imgViewKeyUp(QKeyEvent* e);
    void imgViewMouseDown(QMouseEvent* e);
    void imgViewMouseMove(QMouseEvent* e);
    void imgViewMouseUp(QMouseEvent* e);
    void imgViewViewChange() { SplitDirty = true; }
    void imgViewZoomIn() { SplitDirty = true; }
    void imgViewZoomOut() { SplitDirty = true; }
    void CMThreadUpdate(std::intptr_t lParam);
    void CMThreadDone(std::intptr_t lParam);

    void StartRun();
    void StopThreads();
    void BuildPanel(QWidget* panel, int left, int top);
    void PositionChange(QWidget* sender);
    void StorePanelValues();
    void SetSplitX(int v);

    // Keeping and carrying results: save, clipboard, and stepping back and forth through Apply.
    bool SaveResult(const QString& path);
    void SaveResultAs();
    void CopyResult();
    void CopyEffectSettings();
    // The current effect's definition with the current values, as the write-back would store it.
    QString EffectSettingsText() const;
    void UndoApply();
    void RedoApply();
    bool CanUndo() const { return !UndoSteps.empty(); }
    bool CanRedo() const { return !RedoSteps.empty(); }

    TGfxScheduler& Scheduler() { return *scheduler_; }
    const TGfxScheduler& Scheduler() const { return *scheduler_; }
    char DecimalSeparator() const { return decimalSeparator_; }

    // Seams: how a message is shown (a modal box by default) and how a file name is asked for.
    std::function<void(const QString& text)> ShowMessage;
    std::function<QString()> AskOpenFileName;
    std::function<QString()> AskSaveFileName;
    // Returns the chosen colour, or an invalid one when the user cancels.
    std::function<QColor(const QColor& initial)> AskColor;

    // Sources before each Apply (oldest first) and after each Undo; together they hold at most
    // HistoryByteLimit bytes of pictures, the oldest steps being dropped first.
    std::vector<Bitmap24> UndoSteps, RedoSteps;
    std::size_t HistoryByteLimit = std::size_t(1) << 30;

    // Controls, named by kind and role.
    QWidget* pnlTools;
    QLabel* labFilter;
    QComboBox* cmbFX;
    QWidget* shpPro;
    QLabel* lblSetting;
    QWidget* pnlCtrls;
    QLabel* lblTime;
    QScrollBar* sbThreads;
    QCheckBox* chkSplit;
    QLabel* lblThreads;
    QPushButton* btnOpen;
    QPushButton* btnApply;
    QPushButton* btnToggleFit;
    QWidget* pnlView;
    PictureView* imgView;

    TStopWatch fxTime;
    std::vector<std::string> FxCtrls; // the current text of every effect definition
    bool FxThreadDone = true;
    int FxCurrentId = 0;
    int FxPanelId = 512; // 512: no panel shown yet
    QImage SplitBmp;     // the source picture as rendered for the current view
    int SplitX = -1;     // divider column; -1 centres it at the next paint
    bool SplitDrag = false;
    bool SplitDirty = true;
    bool PictureLoaded = false;
    // Seeds, fade, recipes and presets (app/window_recipes.*), hooked into the runs and the history.
    std::unique_ptr<WindowRecipes> Recipes;

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    void CreateControls();
    void LayOut();
    void ReportFailures();
    void CreateActions();
    void AddAboutAction();
    bool RefuseDuringRun(const QString& what);
    void ShowSource(const Bitmap24& source);
    void TrimHistory();

    QtUiThread ui_{this};
    std::unique_ptr<TGfxScheduler> scheduler_;
    char decimalSeparator_ = ',';
};

} // namespace rovidiro

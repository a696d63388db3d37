// The main window: the picture view on the left and the tools column on the right with the effect
// list, the parameter panel, the elapsed time, the thread count, the split-view switch and the Open,
// Apply and Fit buttons. It owns the source picture (through the scheduler) and the effect
// definitions, starts and stops the block scheduler and draws the split view.
#pragma once

#include "app/parameter_panel.h"
#include "app/spare_bitmaps.h"
#include "engine/scheduler.h"
#include "engine/stop_watch.h"
#include "platform/picture_metadata.h"
#include "platform/picture_view.h"
#include "platform/qt_ui_thread.h"
#include "rovidiro_version.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QMenu;
class QSettings;
class QTemporaryDir;
class QThread;
class QLabel;
class QMenuBar;
class QPushButton;
class QScrollBar;

namespace rovidiro {

class MetadataMenu;
class WindowRecipes;
class WindowSteps;

// FxPanelId before the first effect is chosen: no panel is shown.
inline constexpr int kNoPanel = 512;
// The recent files offered in the view's context menu.
inline constexpr int kRecentFiles = 8;

// The answer to "save the applied result first?" before closing or opening another picture.
enum class UnsavedChoice { Save, Discard, Cancel };

class TfrmMain : public QWidget {
    Q_OBJECT
  public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Opens a picture file: the path the Open dialog, the command line and a drop all take. On failure
    // a message names the file and the reason, and the window keeps what it had. The file is decoded
    // on a thread of its own; OpenPicture waits for it with the event loop running, BeginOpenPicture
    // returns at once (false when the opening was refused).
    bool OpenPicture(const QString& path);
    bool BeginOpenPicture(const QString& path);
    bool Busy() const { return saveThread_ || loadThread_; }
    // Asks Save / Discard / Cancel when an applied result has not been saved; true when the caller
    // may go on (at once, or once the save has ended: then `proceed` is called).
    bool ConfirmLeavingResult(std::function<void()> proceed);
    bool HasUnsavedApply() const { return unsavedApply_; }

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
    bool NearSplitDivider(QPointF at) const;
    void ShowSplitCursor(QPointF at);
    void imgViewViewChange() { SplitDirty = true; }
    void imgViewZoomIn() { SplitDirty = true; }
    void imgViewZoomOut() { SplitDirty = true; }
    // The workers' notices: a block in the picture, a worker's end.
    void CMThreadUpdate(const TBlockNotice& notice);
    void CMThreadDone(const TThreadDoneNotice& notice);
    // "Elapsed time: %d MS", in a font small enough to show it whole.
    void ShowElapsed(long long milliseconds);

    void StartRun();
    void StopThreads();
    void BuildPanel(TParameterPanel* panel, int left, int top);
    void PositionChange(QWidget* sender);
    void StorePanelValues();
    void SetSplitX(int v);
    // Enables the menus' entries that need an Apply step, a shown panel or an opened picture.
    void UpdateActions();
    // The caption, then the name of the file worked on and "*" while an edit is unsaved.
    void UpdateTitle();
    const QString& Caption() const { return caption_; }

    // Keeping and carrying results: save, clipboard, and stepping back and forth through Apply.
    // SaveResult starts writing the displayed result on a thread of its own and returns whether it
    // started; a failure found later is shown as a message.
    bool SaveResult(const QString& path);
    void SaveResultAs();
    // Saves again where this picture's result was saved last; the first time, asks as Save as does.
    void SaveResultAgain();
    // The name the save dialog offers: <input>-<effect>.png in the input's folder.
    QString SuggestedSaveName() const;
    // The built-in definition of the shown effect, its panel rebuilt, the run restarted.
    void ResetEffect();
    // Sets Origin X and Y of the shown effect, when it has them, to a picture point.
    bool SetOriginAt(int bx, int by);
    QStringList RecentFiles() const;
    void CopyResult();
    void CopyEffectSettings();
    // The current effect's definition with the current values, as the write-back would store it.
    QString EffectSettingsText() const;
    // Undo and redo of every edit of the steps (app/window_steps.*), not only of Apply.
    void UndoApply();
    void RedoApply();
    bool CanUndo() const;
    bool CanRedo() const;
    // The steps' pictures in place: `shown` in the view, `source` the scheduler's source (the input
    // of the edited step, or the final picture); a null pointer keeps what is there.
    void ShowStepsResult(const Bitmap24* shown, const Bitmap24* source);
    // The steps were edited: the result is unsaved and the undo entries change. Once they are saved
    // as a project, nothing is lost by leaving.
    void StepsEdited();
    void StepsSaved() {
        SetUnsaved(false);
        UpdateActions();
    }
    // A copy of a picture of the shown size, into memory mapped ahead of time when a spare is ready.
    Bitmap24 SpareCopyOf(const Bitmap24& picture) { return spares_.CopyOf(picture); }
    // The Steps dock was shown or hidden: the view makes room for it.
    void LayOutDock() { LayOut(); }

    TGfxScheduler& Scheduler() { return *scheduler_; }
    const TGfxScheduler& Scheduler() const { return *scheduler_; }
    char DecimalSeparator() const { return decimalSeparator_; }

    // Seams: how a message is shown (a modal box by default) and how a file name is asked for.
    // What the window remembers between sessions (a stand-in when the settings file cannot serve).
    QSettings& Settings() const { return *settings_; }
    std::function<void(const QString& text)> ShowMessage;
    std::function<QString()> AskOpenFileName;
    std::function<QString(const QString& suggested)> AskSaveFileName;
    std::function<UnsavedChoice()> AskUnsavedResult;
    // Returns the chosen colour, or an invalid one when the user cancels.
    std::function<QColor(const QColor& initial)> AskColor;
    // The compression of a PNG file about to be saved under a new name (0..9), or nothing when the
    // user cancels; the window remembers the answer for the next saves.
    std::function<std::optional<int>(int current)> AskPngCompression = [this](int current) {
        return AskPngCompressionDialog(current);
    };

    // Shows the picture at `percent`, or fitted (enlarged when small) for 0.
    void ZoomTo(double percent);

    // The controls, for tests and scripted checks.
    QWidget* ToolsPanel() const { return pnlTools; }
    QComboBox* EffectList() const { return cmbFX; }
    QWidget* ProgressBar() const { return shpPro; }
    TParameterPanel* Panel() const { return pnlCtrls; }
    QLabel* TimeLabel() const { return lblTime; }
    QScrollBar* ThreadsBar() const { return sbThreads; }
    QCheckBox* SplitCheck() const { return chkSplit; }
    QLabel* ThreadsLabel() const { return lblThreads; }
    QPushButton* OpenButton() const { return btnOpen; }
    QPushButton* ApplyButton() const { return btnApply; }
    QPushButton* FitButton() const { return btnToggleFit; }
    PictureView* View() const { return imgView; }
    QAction* UndoAction() const { return actUndo_; }
    QAction* RedoAction() const { return actRedo_; }
    QMenu* RecentMenu() const { return recentMenu_; }
    QMenuBar* MenuBar() const { return menuBar_; }
    // The area below the menu bar, laid out as the window was before it had one.
    QWidget* ClientArea() const { return client_; }
    QAction* OpenAction() const { return actOpen_; }
    QAction* ApplyAction() const { return actApply_; }
    QAction* SplitAction() const { return actSplit_; }
    QAction* ShortcutsAction() const { return actShortcuts_; }
    // The keys of every menu entry and of the view, as the Keyboard shortcuts dialog lists them.
    QList<QPair<QString, QString>> KeyboardShortcuts() const;

    TStopWatch fxTime;
    std::vector<std::string> FxCtrls; // the current text of every effect definition
    bool FxThreadDone = true;
    // Handles the window's events until at least one more arrives (a worker's notice among them).
    void WaitForEvents() { ui_.WaitForEvents(); }
    int FxCurrentId = 0;
    int FxPanelId = kNoPanel;
    QImage SplitBmp; // the source picture as rendered for the current view
    int SplitX = -1; // divider column; -1 centres it at the next paint
    bool SplitDrag = false;
    static constexpr int kSplitGrabReach = 6; // screen pixels either side of the divider
    bool SplitDirty = true;
    bool PictureLoaded = false;
    // Seeds, fade, recipes and presets (app/window_recipes.*), hooked into the runs and the history.
    std::unique_ptr<WindowRecipes> Recipes;
    // The stack of steps over the opened picture, its Steps dock and its undo stack.
    std::unique_ptr<WindowSteps> Steps;

  signals:
    void OpenFinished(bool opened);
    void SaveFinished(bool saved);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    // Controls, named by kind and role.
    QMenuBar* menuBar_;
    QWidget* client_;
    QWidget* pnlTools;
    QLabel* labFilter;
    QComboBox* cmbFX;
    QWidget* shpPro;
    QLabel* lblSetting;
    TParameterPanel* pnlCtrls;
    QLabel* lblTime;
    QScrollBar* sbThreads;
    QCheckBox* chkSplit;
    QLabel* lblThreads;
    QPushButton* btnOpen;
    QPushButton* btnApply;
    QPushButton* btnToggleFit;
    QWidget* pnlView;
    PictureView* imgView;

    void CreateControls();
    void LayOut();
    int MinimumPanelHeight() const;
    void FitTimeLabel();
    void ReportFailures();
    void CreateActions();
    // The view's context menu, in one place so that additions stay easy to see.
    void CreateContextMenu();
    QAction* AddAction(const QString& text, const QKeySequence& keys, std::function<void()> slot);
    // Menu bar, window title and tooltips (app/window_menus.cpp).
    void CreateMenuBar();
    void AddEffectMenus(QMenu* effect);
    void ShowKeyboardShortcuts();
    void SetToolTips();
    void SetPanelToolTips();
    void SetTabOrder();
    void SetUnsaved(bool unsaved);
    void EnableApply(bool enabled);
    int MenuBarHeight() const;
    bool RefuseDuringRun(const QString& what);
    void SourceChanged();
    // Keyboard zoom moves through the wheel's steps.
    void ZoomBy(int steps);
    bool HasOrigin() const;
    void DrawOriginCross(QImage& back);
    void DrawSplitView(QImage& back);

    // Files (app/window_files.cpp).
    void FinishOpen(const QString& path);
    void FinishSave();
    std::optional<int> AskPngCompressionDialog(int current);
    // For a .png name, asks for the compression and remembers it; false when the user cancelled.
    bool ChoosePngCompression(const QString& path);
    int PngCompression() const;
    void StartBusy(const QString& status);
    void EndBusy();
    void OpenWithConfirmation(const QString& path);
    // Settings (app/window_settings.cpp).
    void RestoreSettings();
    void ShowLastEffect(int id);
    void RememberLastEffect();
    void StoreEffectSettings();
    void StoreWindowSettings();
    void RememberRecent(const QString& path);
    void RemoveRecent(const QString& path);
    void RebuildRecentMenu();
    QString SettingsFolder(const char* key) const;
    void RememberFolder(const char* key, const QString& file);

    QtUiThread ui_;
    std::unique_ptr<TGfxScheduler> scheduler_ = std::make_unique<TGfxScheduler>(ui_);
    char decimalSeparator_ = ',';
    ScreenPicture sourceOnScreen_;
    TSpareBitmaps spares_;
    bool sourceIsDisplay_ = true; // GfxSource holds the displayed pixels (no run since it was set)
    bool unsavedApply_ = false;
    QString inputPath_;
    // Settings on a stand-in file when theirs is not a regular file (the user told).
    void UseSettingsThatCanServe();
    std::unique_ptr<QSettings> settings_;
    // Where the settings go when their file cannot serve (a pipe, a device or a folder in its place):
    // this session's changes, forgotten at the end, as the window says.
    std::unique_ptr<QTemporaryDir> settingsStandIn_;
    QAction* actUndo_ = nullptr;
    QAction* actRedo_ = nullptr;
    QAction* actReset_ = nullptr;
    QAction *actOpen_ = nullptr, *actApply_ = nullptr, *actSplit_ = nullptr, *actSave_ = nullptr,
            *actSaveAs_ = nullptr, *actCopy_ = nullptr, *actCopySettings_ = nullptr, *actZoomIn_ = nullptr,
            *actZoomOut_ = nullptr, *actFit_ = nullptr, *act100_ = nullptr, *actAbout_ = nullptr,
            *actQuit_ = nullptr, *actShortcuts_ = nullptr;
    QActionGroup* effectGroup_ = nullptr;
    QMenu* displayProfileMenu_ = nullptr;
    QWidget* shortcutsDialog_ = nullptr;
    QString caption_;
    QString lastSavedPath_; // where this picture's result was saved last, for Save
    QMenu* recentMenu_ = nullptr;
    bool originDrag_ = false;

    // A save or an open in progress: its thread, its input or output, and its outcome.
    std::unique_ptr<QThread> saveThread_, loadThread_;
    QString savePath_, loadPath_;
    Bitmap24 saving_, loaded_, loadedSource_, loadedOriginal_; // the last one the steps' original
    QString loadNote_; // what the loader said of the picture it opened (made 24-bit RGB), or ""
    PictureMetadata sourceMetadata_, loadedMetadata_,
        savingMetadata_; // the opened picture's, for every result
    MetadataMenu* metadataMenu_ = nullptr;
    QString saveError_, loadError_;
    std::function<void()> afterSave_;
    bool lastOpenOk_ = false;
    bool closeAfterSave_ = false;
};

} // namespace rovidiro

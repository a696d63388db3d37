// The window's work as a stack of editable steps over the opened picture, which stays the original.
// Apply pushes the tuned effect as a step; the Steps dock selects a step (its controls come back
// into the settings panel and edit it live), ticks steps off and on, reorders and deletes them; every
// such edit is a command of one undo stack. While step k is edited, the scheduler renders it live from
// its cached input; once its run has ended, the steps after it are rendered off the user-interface
// thread, each a complete run as rovidiro-render's, and the view shows the final picture.
#pragma once

#include "app/step_history.h"
#include "app/steps_dock.h"
#include "engine/step_stack.h"
#include "platform/project_file.h"

#include <QObject>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QAction;

namespace rovidiro {

class TfrmMain;

class WindowSteps : public QObject {
    Q_OBJECT
  public:
    explicit WindowSteps(TfrmMain& window);
    ~WindowSteps() override;

    TStepsDock* Dock() const { return dock_; }
    QUndoStack& History() { return history_; }
    // The stack of the opened picture (null before one is opened). It is rendered on a thread of
    // its own at times: read it when Rendering() is false.
    TStepStack* Stack() const { return stack_.get(); }
    const Bitmap24& Original() const;
    const std::vector<TStackStep>& Steps() const;
    std::vector<TRecipeStep> EnabledSteps() const;
    // The step the settings panel edits, or -1 when it tunes the next step.
    int Editing() const { return editing_; }
    // Steps are being rendered off the user-interface thread.
    bool Rendering() const { return job_.joinable(); }
    // Handles the window's events until no steps are being rendered (tests, scripted checks).
    void WaitForRender();
    // Stops the steps' render, if one is going; the picture it was making is not shown.
    void StopRender() { StopJob(); }
    // Shows or hides the dock beside the view (the window lays it out).
    void ShowDock(bool shown);
    bool DockShown() const { return dockShown_; }
    QAction* DockAction() const { return dockAction_; }
    QAction* SaveProjectAction() const { return saveProjectAction_; }
    QAction* SaveProjectAsAction() const { return saveProjectAsAction_; }
    QAction* MemoryAction() const { return memoryAction_; }
    // Adds the Steps panel and memory entries to the view's context menu.
    void AddContextMenuEntries();

    // Projects: the original's path and fingerprint and the steps, in one file (platform/project_file.h).
    // Saves to `path`; false with a message when it could not.
    bool SaveProject(const QString& path);
    // Ctrl+Alt+S: to the project opened or saved last, else to a path asked for; "Save project
    // as..." always asks.
    void SaveProjectAsked(bool askPath = false);
    // Reads a project and opens its original (asking where it is when it moved or changed); its steps
    // are put in place and rendered once the picture is open. False when nothing is being opened.
    bool BeginOpenProject(const QString& path);
    bool ProjectPending() const { return pending_.has_value(); }
    const QString& ProjectPath() const { return projectPath_; }
    // The Open dialog's filter: pictures and projects.
    static QString OpenFilter();
    static bool IsProjectPath(const QString& path);

    // Seams for the dialogs: each returns an empty path when the user cancels. AskLocateOriginal
    // shows the problem (the original named, missing or changed) and offers a file dialog.
    std::function<QString(const QString& suggested)> AskProjectPath;
    std::function<QString(const QString& problem, const QString& originalPath)> AskLocateOriginal;

    // Hooks of the window.
    void PictureOpened(Bitmap24 original, const QString& path);
    // Apply: pushes the tuned result as a step (false when there was none to push), or, while a step
    // is edited, ends its editing.
    bool Apply();
    // Before a run: false while the picture the run needs is still being rendered (the run then
    // starts once it is ready).
    bool MayStartRun();
    // As the scheduler starts a generation: while a step is edited, its seed is pinned and the tuned
    // values become the step's (one command per value dragged).
    void RunStarting();
    // After the last worker of a run has reported, and the fade has been laid over it.
    void RunEnded(bool complete);

    // Edits of the stack, each one undoable; `k` counts from 0.
    void Select(int k);
    void SetEnabled(int k, bool enabled);
    void Move(int from, int to);
    void Delete(int k);
    // The opacity and blend mode (an index into kBlendModes) of step k, or (k < 0) of the next step.
    void SetOpacity(int k, int opacity);
    void SetBlend(int k, int blend);
    // Replaces every step at once (a project opened) as one command.
    void ReplaceSteps(std::vector<TStackStep> steps, const QString& text);

    std::size_t Budget() const { return budget_; }
    void SetBudget(std::size_t bytes);

  signals:
    void RenderFinished(bool ok);

  private:
    void Push(const QString& text, std::vector<TStackStep> after, int selectedAfter, bool shownAlready,
              TEditMerge merge = {});
    void Show(const std::vector<TStackStep>& steps, int selected);
    void BringControls(int k);
    void Refresh();
    void StartJob();
    void JobDone(int generation, TStackRender input, TStackRender final);
    void StopJob();
    void Finish(const TStackPicture& input, const TStackPicture& final);
    void UpdateDock();
    static int ChangedValue(const TGfxValues& a, const TGfxValues& b);

    struct PendingProject {
        QString ProjectPath;
        ProjectFile Project;
    };

    TfrmMain& w_;
    std::unique_ptr<TStepStack> stack_;
    QString picturePath_, projectPath_;
    std::optional<PendingProject> pending_;
    std::size_t budget_;
    QUndoStack history_;
    TStepsDock* dock_;
    QAction* dockAction_ = nullptr;
    QAction *saveProjectAction_ = nullptr, *saveProjectAsAction_ = nullptr, *memoryAction_ = nullptr;
    bool dockShown_ = false;
    bool dockClosedByUser_ = false;
    int editing_ = -1;
    bool liveEdit_ = false;    // the run in progress renders the edited step's new values
    bool runWaiting_ = false;  // a run was asked for while its picture was being rendered
    bool sourceReady_ = false; // the scheduler's source is the edited step's input
    int generation_ = 0;
    std::jthread job_;
    // The stack's pictures the view and the scheduler's source were last copied from; not held, so
    // that the budget alone decides what stays.
    std::weak_ptr<const Bitmap24> shown_, source_;
};

} // namespace rovidiro

/*
 * Keeps the effects applied to a picture as an editable stack of steps and keeps the view matched
 * to it. An edit builds a changed copy of the step list and goes through Push onto the undo
 * history. Show puts a list and a selection in place, and Refresh then either shows pictures the
 * stack still holds or renders them in a worker thread, whose report comes back through JobDone to
 * Finish. The worker shares stack_, so the job is stopped before the step list is replaced, and
 * generation_ tells late reports from current ones. editing_ is the step being edited, -1 for
 * none.
 */
#include "app/window_steps.h"

#include "app/main_window.h"
#include "app/window_recipes.h"
#include "engine/definitions.h"
#include "engine/fade.h"
#include "platform/picture_io.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace rovidiro {

namespace {

// The smallest budget the setting takes: a few pictures of a photograph.
constexpr int kMinBudgetMegabytes = 64;
// The setting and the dialog count in megabytes, budget_ in bytes: 64 becomes 67108864.
constexpr std::size_t kMegabyte = std::size_t(1) << 20;
const QString kBudgetKey = QStringLiteral("Steps/MemoryBudgetMB");
// Which value of a step an edit changed, for merging the edits of one dragged control.
constexpr int kOpacityValue = 100, kBlendValue = 101;

// Whether a step is ticked on is not part of TRecipeStep, so RunStarting compares that separately.
bool SameStep(const TRecipeStep& a, const TRecipeStep& b) {
    return a.Definition == b.Definition && a.Values == b.Values && a.Seed == b.Seed &&
           a.Opacity == b.Opacity && a.Blend == b.Blend;
}

// Compares identity, not pixels. An expired or empty pointer counts as different, so Finish then
// hands the picture to the window again.
bool Same(const std::weak_ptr<const Bitmap24>& was, const TStackPicture& is) {
    return is && !was.expired() && was.lock() == is;
}

} // namespace

WindowSteps::WindowSteps(TfrmMain& window)
    : QObject(&window), w_(window), budget_(TStepStack::DefaultCacheBudget()),
      dock_(new TStepsDock(window.ClientArea())) {
    dock_->hide();
    // A missing setting reads as 0 and, like any value under 64, leaves the default budget; a
    // stored 256 gives 268435456 bytes.
    if (const int stored = w_.Settings().value(kBudgetKey, 0).toInt(); stored >= kMinBudgetMegabytes)
        budget_ = std::size_t(stored) * kMegabyte;

    connect(dock_, &TStepsDock::SelectionChanged, this, [this](int k) { Select(k); });
    connect(dock_, &TStepsDock::EnabledChanged, this, [this](int k, bool on) { SetEnabled(k, on); });
    connect(dock_, &TStepsDock::MoveRequested, this, [this](int from, int to) { Move(from, to); });
    connect(dock_, &TStepsDock::DeleteRequested, this, [this](int k) { Delete(k); });
    // editing_ is read when the signal arrives: with no step being edited it is -1, and the value
    // goes to the next step's fade instead of the stack.
    connect(dock_, &TStepsDock::OpacityEdited, this, [this](int v) { SetOpacity(editing_, v); });
    connect(dock_, &TStepsDock::BlendEdited, this, [this](int v) { SetBlend(editing_, v); });
    // Remembered so that applying a step, opening a project or replacing the steps does not bring
    // back a panel the user has closed.
    connect(dock_, &TStepsDock::Closed, this, [this] {
        dockClosedByUser_ = true;
        ShowDock(false);
    });
    connect(&history_, &QUndoStack::indexChanged, this, [this] {
        // Undone or redone back to what was saved last, nothing is lost by leaving; elsewhere it is.
        if (history_.isClean())
            w_.StepsSaved();
        else
            w_.StepsEdited();
    });
    // A project whose original could not be opened leaves nothing pending for the next picture.
    connect(&w_, &TfrmMain::OpenFinished, this, [this](bool opened) {
        if (!opened) pending_.reset();
    });
    AskProjectPath = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(&w_, tr("Save project"), suggested,
                                            tr("Rovidiro projects (*.rovidiro)"));
    };
    AskLocateOriginal = [this](const QString& problem, const QString& originalPath) {
        QMessageBox box(QMessageBox::Warning, w_.windowTitle(), problem, QMessageBox::Cancel, &w_);
        QPushButton* locate = box.addButton(tr("Locate\u2026"), QMessageBox::AcceptRole);
        box.setDefaultButton(locate);
        box.exec();
        // Cancelling or closing the box gives an empty path, which BeginOpenProject takes as
        // giving up.
        if (box.clickedButton() != locate) return QString();
        return QFileDialog::getOpenFileName(&w_, tr("Locate the original picture"),
                                            QFileInfo(originalPath).absolutePath(), ReadableFormatsFilter());
    };
}

// The worker uses stack_ and posts its reports to this object, so it is joined before either goes
// away.
WindowSteps::~WindowSteps() {
    StopJob();
}

// The reference is into the stack and lasts until the next picture is opened; without a stack an
// empty static picture stands in, so callers need no null check.
const Bitmap24& WindowSteps::Original() const {
    static const Bitmap24 none;
    return stack_ ? stack_->Original() : none;
}

// Refers to the stack's own list, or to an empty one without a picture. Edits work on a copy and
// hand it to Push, which still needs the old list for undo.
const std::vector<TStackStep>& WindowSteps::Steps() const {
    static const std::vector<TStackStep> none;
    return stack_ ? stack_->Steps() : none;
}

std::vector<TRecipeStep> WindowSteps::EnabledSteps() const {
    return stack_ ? stack_->EnabledSteps() : std::vector<TRecipeStep>{};
}

void WindowSteps::AddContextMenuEntries() {
    QWidget* view = w_.View();
    // Each action is added to the window, so that its shortcut works anywhere in it, and to the
    // view for the context menu.
    auto add = [this, view](const QString& text, const QKeySequence& keys, auto slot) {
        auto* a = new QAction(text, this);
        if (!keys.isEmpty()) a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        w_.addAction(a);
        view->addAction(a);
        return a;
    };
    dockAction_ = add(tr("Steps panel"), QKeySequence(Qt::CTRL | Qt::Key_L), [this] {
        // Opening the panel by hand withdraws the earlier closing, so it may again show itself
        // when a step is added.
        if (!dockShown_) dockClosedByUser_ = false;
        ShowDock(!dockShown_);
    });
    dockAction_->setCheckable(true);
    saveProjectAction_ =
        add(tr("Save project"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), [this] { SaveProjectAsked(); });
    saveProjectAsAction_ = add(tr("Save project as\u2026"), {}, [this] { SaveProjectAsked(true); });
    memoryAction_ = add(tr("Memory for steps\u2026"), {}, [this] {
        bool ok = false;
        // The largest value offered is four times the default budget, held between 64 and 1 << 30
        // so that it fits an int. A default of 2048 MB allows up to 8192.
        const std::size_t physical = TStepStack::DefaultCacheBudget() * 4 / kMegabyte;
        const int most = int(std::clamp<std::size_t>(physical, kMinBudgetMegabytes, 1 << 30));
        const int mb = QInputDialog::getInt(&w_, tr("Memory for steps"),
                                            tr("Pictures kept between steps, in megabytes:"),
                                            int(budget_ / kMegabyte), kMinBudgetMegabytes, most, 64, &ok);
        if (ok) SetBudget(std::size_t(mb) * kMegabyte);
    });
}

// Stores the budget even without a picture, for the next stack. A render in progress has to end
// before the stack is changed, so whether one was running is noted before StopJob, and only then
// is it started again.
void WindowSteps::SetBudget(std::size_t bytes) {
    budget_ = bytes;
    w_.Settings().setValue(kBudgetKey, int(std::min<std::size_t>(budget_ / kMegabyte, 1 << 30)));
    if (!stack_) return;
    const bool wasRendering = Rendering();
    StopJob();
    stack_->SetCacheBudget(budget_);
    if (wasRendering) Refresh();
}

// The flag, the widget, the action's tick and the window's layout change together here.
// dockAction_ is null until the menu entries have been added.
void WindowSteps::ShowDock(bool shown) {
    dockShown_ = shown;
    dock_->setVisible(shown);
    if (dockAction_) dockAction_->setChecked(shown);
    w_.LayOutDock();
}

// Events have to be handled while waiting, because the worker's report reaches JobDone as a queued
// call on this thread.
void WindowSteps::WaitForRender() {
    while (Rendering()) w_.WaitForEvents();
}

// ---------------------------------------------------------------- hooks of the window

void WindowSteps::PictureOpened(Bitmap24 original, const QString& path) {
    // The worker may still be reading the old stack, so it ends before that stack is destroyed
    // below.
    StopJob();
    history_.clear();
    stack_.reset(); // the last picture's pictures go first
    stack_ = std::make_unique<TStepStack>(std::move(original), budget_);
    editing_ = -1;
    liveEdit_ = runWaiting_ = sourceReady_ = false;
    // The original counts as both the shown picture and the source, so Finish hands over only
    // pictures that differ from it.
    shown_ = source_ = stack_->OriginalPicture();
    picturePath_ = QFileInfo(path).absoluteFilePath();
    projectPath_.clear();
    dock_->SetComposition(kFullOpacity, 0);
    if (pending_ && QFileInfo(pending_->Project.originalPath).absoluteFilePath() == picturePath_) {
        // A project opened: its steps in place, no undo entry (its history starts here), then rendered.
        projectPath_ = pending_->ProjectPath;
        // The steps are moved out before pending_ is reset, which destroys the project that held
        // them.
        std::vector<TStackStep> steps = std::move(pending_->Project.steps);
        pending_.reset();
        stack_->SetSteps(std::move(steps));
        UpdateDock();
        if (stack_->Size() > 0 && !dockShown_ && !dockClosedByUser_) ShowDock(true);
        Refresh();
        return;
    }
    // A project waiting for a different picture is dropped, so that its steps cannot land on a
    // later one.
    pending_.reset();
    UpdateDock();
}

// ---------------------------------------------------------------- projects

bool WindowSteps::IsProjectPath(const QString& path) {
    return path.endsWith(QLatin1String(kProjectSuffix), Qt::CaseInsensitive);
}

QString WindowSteps::OpenFilter() {
    // The pictures' patterns from the picture filter, with the projects' beside them.
    const QString pictures = ReadableFormatsFilter();
    // Takes the text between the first pair of parentheses: "Pictures (*.png *.jpg)" yields "*.png
    // *.jpg". Without such a pair the patterns are empty and the combined entry lists projects
    // only.
    const qsizetype open = pictures.indexOf(QLatin1Char('(')), close = pictures.indexOf(QLatin1Char(')'));
    const QString patterns = open >= 0 && close > open ? pictures.mid(open + 1, close - open - 1) : QString();
    const QString project = QStringLiteral("*") + QLatin1String(kProjectSuffix);
    return tr("Pictures and projects (%1 %2);;Rovidiro projects (%2);;").arg(patterns, project) + pictures;
}

// Writes all steps, ticked off ones included, with the path of the original rather than its
// pixels. Each refusal is shown to the user and returns false, leaving projectPath_ and the saved
// mark as they were.
bool WindowSteps::SaveProject(const QString& path) {
    if (!stack_) {
        w_.ShowMessage(tr("Open a picture first: a project keeps the steps over it."));
        return false;
    }
    if (picturePath_.isEmpty()) {
        w_.ShowMessage(tr("The picture has no file: a project names its original picture's file."));
        return false;
    }
    ProjectFile project;
    project.originalPath = picturePath_;
    project.steps = stack_->Steps();
    if (const QString error = WriteProject(path, project); !error.isEmpty()) {
        w_.ShowMessage(error);
        return false;
    }
    projectPath_ = QFileInfo(path).absoluteFilePath();
    // Undoing or redoing back to this point later makes isClean true again in the constructor's
    // handler. setClean itself does not emit indexChanged, so StepsSaved is called directly.
    history_.setClean();
    w_.StepsSaved();
    w_.View()->ShowNote(tr("Saved %1").arg(QFileInfo(path).fileName()));
    return true;
}

void WindowSteps::SaveProjectAsked(bool askPath) {
    if (!stack_) {
        SaveProject(QString()); // says why
        return;
    }
    // An empty path leads to the dialog, either on request or because the project has no file yet.
    // It suggests the current project file, else the picture's name beside the picture:
    // completeBaseName drops only the last extension, so summer.day.png becomes summer.day plus
    // the suffix.
    QString path = askPath ? QString() : projectPath_;
    if (path.isEmpty()) {
        const QFileInfo picture(picturePath_);
        const QString suggested =
            !projectPath_.isEmpty()
                ? projectPath_
                : QDir(picture.absolutePath())
                      .filePath(picture.completeBaseName() + QLatin1String(kProjectSuffix));
        path = AskProjectPath(suggested);
        if (path.isEmpty()) return;
        if (!IsProjectPath(path)) path += QLatin1String(kProjectSuffix);
    }
    SaveProject(path);
}

// True means only that opening has begun: the steps wait in pending_ until PictureOpened receives
// their original. An unreadable project, a cancelled search or a picture the window will not open
// returns false.
bool WindowSteps::BeginOpenProject(const QString& path) {
    ProjectRead read = ReadProject(path);
    if (!read.project) {
        w_.ShowMessage(read.error);
        return false;
    }
    if (!read.warnings.isEmpty())
        w_.ShowMessage(tr("The project %1 holds values outside their ranges; they are clamped:\n%2")
                           .arg(QFileInfo(path).fileName(), read.warnings.join(QLatin1Char('\n'))));
    if (read.original != ProjectOriginal::Found) {
        // Moved or changed: the user points at the picture, which must be the one the steps were made on.
        QString problem = read.originalProblem;
        // Asks until the chosen file matches the recorded SHA-256 or the user cancels; each new
        // question carries the reason the last file was turned down.
        while (true) {
            const QString located = AskLocateOriginal(problem, read.project->originalPath);
            if (located.isEmpty()) return false;
            QString why;
            if (CheckOriginal(located, read.project->originalSha256, &why) == ProjectOriginal::Found) {
                read.project->originalPath = QFileInfo(located).absoluteFilePath();
                break;
            }
            problem = why;
        }
    }
    // Copied first, because the project is moved into pending_ on the next line. pending_ in turn
    // is set before the picture starts to open, so that PictureOpened finds it.
    const QString original = read.project->originalPath;
    pending_ = PendingProject{QFileInfo(path).absoluteFilePath(), std::move(*read.project)};
    if (!w_.BeginOpenPicture(original)) {
        pending_.reset();
        return false;
    }
    return true;
}

// Turns the tuned effect into a new last step and returns true only then. Ending the edit of a
// step, a busy render or run, an unchanged picture and lack of memory all return false.
bool WindowSteps::Apply() {
    if (!stack_) return false;
    if (editing_ >= 0) {
        // Apply ends the editing of a step: its edits are in the stack already.
        Select(-1);
        UpdateDock();
        return false;
    }
    if (Rendering() || !w_.Scheduler().Idle()) return false;
    const Bitmap24& shown = w_.View()->Picture();
    // A result that is already the source is no new step.
    if (shown.SamePixels(w_.Scheduler().GfxSource)) return false;
    std::vector<TStackStep> after = stack_->Steps();
    after.push_back({w_.Recipes->TunedStep(), true});
    Bitmap24 output;
    try {
        output = w_.SpareCopyOf(w_.Recipes->UnfadedResult());
    } catch (const std::bad_alloc&) {
        // Refused before anything changed: the stack is as it was.
        w_.ShowMessage(tr("There is not enough memory to apply the result."));
        return false;
    }
    // Pushed as already shown, so the step is in the stack when Push returns and is its last. With
    // three steps before it, k is 3 and Kept(4) is the picture after it.
    Push(tr("Apply"), std::move(after), -1, true);
    const std::size_t k = stack_->Size() - 1;
    // The stack is given the result before its fade, since the step carries its own opacity and
    // blend mode; the effect need not run again.
    const TStackRender input = stack_->SetEffectOutput(k, std::move(output));
    const TStackPicture final = stack_->Kept(stack_->Size());
    if (!input.Failures.empty() || !final) {
        Refresh(); // the step's input was dropped and could not be made again here: render it
    } else {
        // The view shows the step's result already unless the run had not completed.
        if (w_.Recipes->ResultShown()) shown_ = final;
        // With no step being edited, the finished picture is also the source on which the next
        // effect runs.
        Finish(final, final);
    }
    // The opacity and blend mode now belong to the applied step; the next one starts unfaded.
    dock_->SetComposition(kFullOpacity, 0);
    if (!dockShown_ && !dockClosedByUser_) ShowDock(true);
    return true;
}

// False means not yet: runWaiting_ remembers the request, and Finish starts the run once the
// rendered pictures are in place.
bool WindowSteps::MayStartRun() {
    if (!Rendering()) return true;
    // While a step is edited its input is ready: the newer values win over the steps after it.
    if (editing_ >= 0 && sourceReady_) {
        StopJob();
        return true;
    }
    runWaiting_ = true;
    return false;
}

// Gives the first value that differs a number: GfxInt[2] is 3, GfxFloat[0] is 20, GfxBool[1] is
// 41. 0 stands for another effect, 80 for no difference. The ranges stay apart only while GfxInt
// has at most 19 entries and the other arrays at most 20.
int WindowSteps::ChangedValue(const TGfxValues& a, const TGfxValues& b) {
    if (a.GfxId != b.GfxId) return 0;
    for (std::size_t i = 0; i < a.GfxInt.size(); ++i)
        if (a.GfxInt[i] != b.GfxInt[i]) return 1 + int(i);
    for (std::size_t i = 0; i < a.GfxFloat.size(); ++i)
        if (a.GfxFloat[i] != b.GfxFloat[i]) return 20 + int(i);
    for (std::size_t i = 0; i < a.GfxBool.size(); ++i)
        if (a.GfxBool[i] != b.GfxBool[i]) return 40 + int(i);
    for (std::size_t i = 0; i < a.GfxColors.size(); ++i)
        if (!(a.GfxColors[i] == b.GfxColors[i])) return 60 + int(i);
    return 80;
}

void WindowSteps::RunStarting() {
    liveEdit_ = false;
    shown_.reset(); // the run's blocks land in the view
    if (editing_ < 0 || !stack_) return;
    StopJob();
    const std::size_t k = std::size_t(editing_);
    const TStackStep& current = stack_->Step(k);
    // The step keeps its seed through every edit, so that the stack renders it again the same way.
    if (current.Step.Seed) w_.Scheduler().GfxRandomSeed = *current.Step.Seed;
    // Taken after the seed is set above, so that the step records the seed of this run. Opacity
    // and blend mode come from the stack's step, because the dock's edits of them go straight
    // there.
    TRecipeStep tuned = w_.Recipes->TunedStep();
    tuned.Opacity = current.Step.Opacity;
    tuned.Blend = current.Step.Blend;
    // Set before the early return: even when the values are unchanged, this run's output belongs
    // to the edited step and RunEnded may keep it.
    liveEdit_ = true;
    // Editing a step that is ticked off ticks it on: the edit is meant to be seen.
    if (SameStep(tuned, current.Step) && current.Enabled) return;
    std::vector<TStackStep> after = stack_->Steps();
    const int changed = ChangedValue(current.Step.Values, tuned.Values);
    after[k] = {std::move(tuned), true};
    // Pushed as already shown, because Show would stop the threads and refill the panel in the
    // middle of this run's start. The step and the changed value's number form the key for
    // merging.
    Push(tr("Edit step %1").arg(k + 1), std::move(after), editing_, true, {editing_, changed});
}

// Hands the run's unfaded result to the stack as the edited step's output, so that Refresh need
// not run that effect again. Clearing liveEdit_ in the test lets one run be used once; an
// incomplete run leaves the stack alone.
void WindowSteps::RunEnded(bool complete) {
    if (editing_ < 0 || !std::exchange(liveEdit_, false) || !complete || !stack_) return;
    try {
        Bitmap24 output = w_.SpareCopyOf(w_.Recipes->UnfadedResult());
        stack_->SetEffectOutput(std::size_t(editing_), std::move(output));
    } catch (const std::bad_alloc&) {
        // Not kept: the stack renders the step itself from its input.
    } catch (const std::invalid_argument&) {
        // A step ticked off meanwhile: nothing of the run is kept.
    }
    Refresh();
}

// ---------------------------------------------------------------- edits of the stack

void WindowSteps::Push(const QString& text, std::vector<TStackStep> after, int selectedAfter,
                       bool shownAlready, TEditMerge merge) {
    // QUndoStack::push calls the command's redo at once. With shownAlready false that is what
    // brings the new list to Show; with it true the list is put in place here and the command only
    // serves later undo and redo.
    std::vector<TStackStep> before = stack_->Steps();
    if (shownAlready) {
        StopJob();
        stack_->SetSteps(std::move(after));
        after = stack_->Steps(); // with the seeds the stack gave
        UpdateDock();
    }
    history_.push(new StepsEditCommand(
        text, std::move(before), std::move(after), editing_, selectedAfter,
        [this](const std::vector<TStackStep>& steps, int selected) { Show(steps, selected); }, shownAlready,
        merge));
    w_.StepsEdited();
}

// Puts a list and its selection in place for a new edit, an undo or a redo. A selection past the
// end becomes -1, so editing_ stays a valid index into the stack.
void WindowSteps::Show(const std::vector<TStackStep>& steps, int selected) {
    StopJob();
    w_.StopThreads();
    // The source in the window is not yet the input of the newly selected step; Finish sets
    // sourceReady_ again when it is.
    liveEdit_ = sourceReady_ = false;
    stack_->SetSteps(steps);
    editing_ = selected < int(steps.size()) ? selected : -1;
    if (editing_ >= 0) BringControls(editing_);
    UpdateDock();
    w_.Recipes->ForgetResult();
    Refresh();
}

// Changes which step is edited, without an undo entry; an index past the end means none. The
// dock's list is not updated here, since its own signal leads here; Apply calls UpdateDock itself.
void WindowSteps::Select(int k) {
    if (!stack_) return;
    if (k >= int(stack_->Size())) k = -1;
    if (k == editing_) return;
    StopJob();
    w_.StopThreads();
    liveEdit_ = sourceReady_ = false;
    editing_ = k;
    if (k >= 0) {
        BringControls(k);
    } else {
        w_.Recipes->SetComposition(kFullOpacity, 0);
        dock_->SetComposition(kFullOpacity, 0);
    }
    w_.Recipes->ForgetResult();
    Refresh();
}

// k must be a valid index. SetComposition is used rather than SetOpacity and SetBlend because it
// leaves the shown result alone; Refresh follows in both callers.
void WindowSteps::BringControls(int k) {
    const TRecipeStep& step = stack_->Step(std::size_t(k)).Step;
    w_.Recipes->ShowValues(step.Values);
    w_.Recipes->SetComposition(step.Opacity, BlendIndex(step.Blend));
    dock_->SetComposition(step.Opacity, BlendIndex(step.Blend));
}

void WindowSteps::SetEnabled(int k, bool enabled) {
    if (!stack_ || k < 0 || k >= int(stack_->Size()) || stack_->Step(std::size_t(k)).Enabled == enabled)
        return;
    std::vector<TStackStep> after = stack_->Steps();
    after[std::size_t(k)].Enabled = enabled;
    Push((enabled ? tr("Tick step %1 on") : tr("Tick step %1 off")).arg(k + 1), std::move(after), editing_,
         false);
}

// The target index counts after the step has been taken out: moving 0 to 2 in A B C D gives B C D
// and then B C A D.
void WindowSteps::Move(int from, int to) {
    const int n = stack_ ? int(stack_->Size()) : 0;
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    std::vector<TStackStep> after = stack_->Steps();
    TStackStep moved = after[std::size_t(from)];
    after.erase(after.begin() + from);
    after.insert(after.begin() + to, std::move(moved));
    // The edited step stays the edited one wherever it goes.
    int selected = editing_;
    // When another step jumps over the edited one, its index shifts by one. With step 1 edited,
    // moving 0 to 2 makes it 0, and moving 3 to 1 makes it 2.
    if (editing_ == from)
        selected = to;
    else if (editing_ >= 0 && from < editing_ && to >= editing_)
        --selected;
    else if (editing_ >= 0 && from > editing_ && to <= editing_)
        ++selected;
    Push(tr("Move step %1 to %2").arg(from + 1).arg(to + 1), std::move(after), selected, false);
}

void WindowSteps::Delete(int k) {
    if (!stack_ || k < 0 || k >= int(stack_->Size())) return;
    std::vector<TStackStep> after = stack_->Steps();
    after.erase(after.begin() + k);
    // Deleting the edited step ends its editing. With step 3 edited, deleting step 1 makes it 2,
    // while deleting step 5 leaves it at 3.
    const int selected = editing_ == k ? -1 : editing_ > k ? editing_ - 1 : editing_;
    Push(tr("Delete step %1").arg(k + 1), std::move(after), selected, false);
}

void WindowSteps::SetOpacity(int k, int opacity) {
    opacity = std::clamp(opacity, 0, kFullOpacity);
    if (k < 0) {
        w_.Recipes->SetOpacity(opacity); // the next step's fade, shown at once
        return;
    }
    // An unchanged value returns here, so it adds no undo entry and starts no render.
    if (!stack_ || k >= int(stack_->Size()) || stack_->Step(std::size_t(k)).Step.Opacity == opacity) return;
    std::vector<TStackStep> after = stack_->Steps();
    after[std::size_t(k)].Step.Opacity = opacity;
    Push(tr("Opacity of step %1").arg(k + 1), std::move(after), editing_, false, {k, kOpacityValue});
}

void WindowSteps::SetBlend(int k, int blend) {
    blend = std::clamp(blend, 0, int(kBlendModes.size()) - 1);
    if (k < 0) {
        w_.Recipes->SetBlend(blend);
        return;
    }
    // The dock and the recipes count blend modes by index, while a step stores the mode itself;
    // BringControls converts back.
    const TBlendMode mode = kBlendModes[std::size_t(blend)];
    if (!stack_ || k >= int(stack_->Size()) || stack_->Step(std::size_t(k)).Step.Blend == mode) return;
    std::vector<TStackStep> after = stack_->Steps();
    after[std::size_t(k)].Step.Blend = mode;
    Push(tr("Blend mode of step %1").arg(k + 1), std::move(after), editing_, false, {k, kBlendValue});
}

void WindowSteps::ReplaceSteps(std::vector<TStackStep> steps, const QString& text) {
    if (!stack_) return;
    // Seeds are given here, so that undo and redo render the same random steps.
    for (TStackStep& s : steps)
        if (EffectUsesSeed(s.Step.Values.GfxId) && !s.Step.Seed) s.Step.Seed = TStepStack::DrawSeed();
    // Read before the list is moved away in the next call.
    const bool any = !steps.empty();
    Push(text, std::move(steps), -1, false);
    if (any && !dockShown_ && !dockClosedByUser_) ShowDock(true);
}

void WindowSteps::UpdateDock() {
    dock_->SetSteps(Steps(), editing_);
}

// ---------------------------------------------------------------- rendering

void WindowSteps::Refresh() {
    StopJob();
    w_.StopThreads();
    if (!stack_) return;
    const std::size_t n = stack_->Size();
    stack_->SetFocus(editing_ >= 0 ? std::optional<std::size_t>(std::size_t(editing_)) : std::nullopt);
    // Kept(i) is the picture below step i, and Kept(n) the finished one. With three steps and step
    // 1 edited, Kept(3) is shown and Kept(1) becomes the source. Only when either is no longer
    // held does a thread have to render.
    const TStackPicture final = stack_->Kept(n);
    const TStackPicture input = editing_ >= 0 ? stack_->Kept(std::size_t(editing_)) : final;
    if (final && input) {
        Finish(input, final);
        return;
    }
    StartJob();
}

void WindowSteps::StartJob() {
    // The job's number travels with its reports, and StopJob raises generation_, so a report
    // queued by an earlier job is recognised and ignored.
    const int generation = ++generation_;
    // The worker gets its own copy and does not read editing_, which belongs to the window's
    // thread.
    const int k = editing_;
    TStackControl control;
    control.Threads = w_.ThreadsBar()->value();
    // Called while the worker renders, so the text is set through a queued call on the window's
    // thread, where widgets must be used. The counts start at 0: Step 2 with 0 of 3 done reads
    // "step 3 (1 of 3)".
    control.Progress = [this, generation](const TStackProgress& p) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, p] {
                if (generation == generation_)
                    w_.View()->SetStatusText(tr("Rendering step %1 (%2 of %3)\u2026")
                                                 .arg(p.Step + 1)
                                                 .arg(p.StepsDone + 1)
                                                 .arg(p.StepsToRender));
            },
            Qt::QueuedConnection);
    };
    try {
        job_ = std::jthread([this, generation, k, control](std::stop_token stop) mutable {
            control.Stop = stop;
            TStackRender input, final;
            try {
                if (k >= 0) input = stack_->InputOf(std::size_t(k), control);
                // When the edited step's input could not be made, the final picture is not
                // attempted and stays empty.
                if (k < 0 || input.Picture) final = stack_->Final(control);
            } catch (const std::bad_alloc&) {
                // An exception leaving the thread's function would end the program, so it becomes
                // a failure that JobDone shows.
                final.Failures.push_back("there is not enough memory to render the steps");
            }
            QMetaObject::invokeMethod(
                this, [this, generation, input, final] { JobDone(generation, input, final); },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No worker means no JobDone, so the end of the render is announced here.
        w_.ShowMessage(tr("The system refused to start a thread to render the steps."));
        emit RenderFinished(false);
        return;
    }
    w_.View()->SetStatusText(tr("Rendering steps\u2026"));
}

void WindowSteps::JobDone(int generation, TStackRender input, TStackRender final) {
    if (generation != generation_) return;
    // Posting the report is the worker's last act, so this join hardly waits.
    job_.join();
    job_ = std::jthread();
    w_.View()->SetStatusText(QString());
    std::vector<std::string> failures = input.Failures;
    failures.insert(failures.end(), final.Failures.begin(), final.Failures.end());
    if (!failures.empty()) {
        w_.ShowMessage(
            tr("The steps could not be rendered: %1").arg(QString::fromStdString(failures.front())));
        emit RenderFinished(false);
        return;
    }
    if (input.Stopped || final.Stopped || !final.Picture) return;
    // editing_ is still what the job was started with: the code that changes it calls StopJob
    // first, which would have made this report out of date.
    Finish(editing_ >= 0 ? input.Picture : final.Picture, final.Picture);
}

void WindowSteps::StopJob() {
    ++generation_; // a render's report already on its way is out of date
    if (!job_.joinable()) return;
    // Stopping is cooperative, so join blocks until the worker has let go of the stack; callers
    // may change it as soon as this returns.
    job_.request_stop();
    job_.join();
    job_ = std::jthread();
    w_.View()->SetStatusText(QString());
}

// Shows the final picture and makes the input the source of the next run. A null pointer tells the
// window that this picture is the one it has already.
void WindowSteps::Finish(const TStackPicture& input, const TStackPicture& final) {
    try {
        w_.ShowStepsResult(Same(shown_, final) ? nullptr : final.get(),
                           Same(source_, input) ? nullptr : input.get());
    } catch (const std::bad_alloc&) {
        w_.ShowMessage(tr("There is not enough memory to show the steps."));
        emit RenderFinished(false);
        return;
    }
    // Recorded only after the window has taken both pictures, so a failure for lack of memory does
    // not mark them as shown.
    shown_ = final;
    source_ = input;
    // From here MayStartRun may interrupt the rendering of later steps, since the edited step's
    // input is in the window.
    sourceReady_ = editing_ >= 0;
    w_.Recipes->ForgetResult();
    emit RenderFinished(true);
    // Comes last, so that the waiting run finds its source in place. The flag is cleared before
    // StartRun, which may lead to a new request.
    if (std::exchange(runWaiting_, false)) w_.StartRun();
}

} // namespace rovidiro

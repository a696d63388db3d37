// The window's stack of steps, driven by real clicks, drags and keys on the Steps dock: every
// picture it shows is the original with the enabled steps applied, as RenderRecipe (the headless
// path) and rovidiro-render --recipe make them.
#include "app/command_line.h"
#include "app/main_window_fixture.h"
#include "app/steps_dock.h"
#include "app/window_recipes.h"
#include "app/window_steps.h"
#include "engine/definitions.h"
#include "engine/recipe.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

#include <cstdlib>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Fixture for the step tests. SetUp opens one picture, Tune sets an effect's sliders, Apply turns
// the tuned effect into a step, and the click, drag and key helpers then edit the stack. Expected
// pictures are rendered from the inherited source bitmap, so a test that writes another picture to
// picturePath must put the same one into source first.
class StepsWindow : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        window->activateWindow();
        // Widgets take the keyboard focus only in an active window, and later tests call setFocus
        // before sending keys. A failed ASSERT in SetUp keeps the test body from running at all.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(window->OpenPicture(picturePath));
    }

    // Sets sliders by their position in the effect's panel, then waits for the live run, so the
    // result is ready to apply. The index is not checked and must exist. An empty list leaves the
    // sliders as they are and only chooses the effect.
    void Tune(int id, std::initializer_list<std::pair<int, double>> sliders) {
        // An effect whose panel is already open is not chosen again, so sliders not named in the
        // list keep what an earlier call or edit gave them.
        if (window->FxPanelId != id) Choose(id);
        for (const auto& [index, value] : sliders)
            PanelControls<TqxSliderEdit>()[std::size_t(index)]->SetValue(value);
        WaitForRun();
    }
    // Turns the tuned effect into a step, or ends the editing when a step is selected. It returns
    // after the wait, so callers may read the stack and the picture at once.
    void Apply() {
        QTest::mouseClick(window->ApplyButton(), Qt::LeftButton);
        WaitForSteps();
    }
    // Four steps: a blur, a random effect, a faded tone and an exposure.
    void ApplyFourSteps() {
        // The kinds of step are mixed on purpose of coverage: Diffuse carries a seed, and Sepia an
        // opacity of 37. SetOpacity must come between Tune and Apply, since it belongs to the step
        // still being tuned. The ASSERT at the end leaves only this helper, not the test that
        // called it.
        Tune(kBoxBlur, {{0, 3}, {1, 1}});
        Apply();
        Tune(kDiffuse, {{1, 30}});
        Apply();
        Tune(kSepia, {{0, 70}});
        window->Recipes->SetOpacity(37);
        Apply();
        Tune(kExposure, {{0, 40}});
        Apply();
        ASSERT_EQ(window->Steps->Steps().size(), 4u);
    }

    TStepsDock* Dock() { return window->Steps->Dock(); }
    TStepList* List() { return Dock()->List(); }
    // The centre is in viewport coordinates, which is why the mouse helpers send their events to
    // the viewport and not to the list. The row must exist and be scrolled into view.
    QPoint RowCenter(int row) { return List()->visualItemRect(List()->item(row)).center(); }
    void ClickRow(int row) {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowCenter(row));
        WaitForSteps();
    }
    // Aims at the check box alone, so the tick changes without the click on the row that would
    // select the step.
    void ClickCheck(int row) {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->CheckRect(row).center());
        WaitForSteps();
    }
    // Moves in two stages with the button held, so the list sees motion before the pointer reaches
    // its target. With rows of equal height, Drag(2, 0) passes over the centre of row 1. The row
    // centres are all taken from the layout before the drop.
    void Drag(int from, int to) {
        QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, RowCenter(from));
        QTest::mouseMove(List()->viewport(), (RowCenter(from) + RowCenter(to)) / 2);
        QTest::mouseMove(List()->viewport(), RowCenter(to));
        QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, RowCenter(to));
        WaitForSteps();
    }
    // Sends the key to the window itself, as for its shortcuts; keys meant for the list or a
    // slider are sent to that widget directly. The run is waited for first because the rendering
    // of the following steps begins after it has ended.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window.get(), key, modifiers);
        WaitForRun();
        WaitForSteps();
    }
    void Undo() { Key(Qt::Key_Z, Qt::ControlModifier); }
    void Redo() { Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }

    const Bitmap24& Shown() { return window->View()->Picture(); }
    // Renders from source and not from the window's own copy of the original, so a window that
    // damaged its original would be caught. The picture is moved out of the local result.
    Bitmap24 Rendered(const std::vector<TRecipeStep>& steps, int threads = 4) {
        TRecipeRender r = RenderRecipe(source, steps, threads, 1);
        EXPECT_TRUE(r.Failures.empty());
        return std::move(r.Picture);
    }
    // The final picture, as the headless path renders the steps given here.
    void ExpectFinal(const std::vector<TRecipeStep>& steps, const std::string& when) {
        // FirstDifference gives an empty string for equal pictures, and otherwise its text appears
        // in the failure. Callers pass the enabled steps only: the count is compared too, so a
        // wrong set of steps that happens to give the same pixels still fails.
        EXPECT_EQ(FirstDifference(Shown(), Rendered(steps)), "") << when;
        EXPECT_EQ(window->Steps->EnabledSteps().size(), steps.size()) << when;
    }
    // Writes the steps to a recipe file, runs the command-line renderer on picturePath and loads
    // what it wrote. The thread count is part of both file names, so runs with 1 and 8 threads in
    // one test do not share files.
    Bitmap24 RenderedByTool(const std::vector<TRecipeStep>& steps, int threads) {
        // Each definition written again from the values, not taken from the window's text.
        std::vector<TRecipeStep> written = steps;
        // The loop changes a copy, so the caller's steps keep their definitions. GfxId is used as
        // the index into FxDefinitions, and the decimal separator is always a point here, whatever
        // the window uses.
        for (TRecipeStep& s : written)
            s.Definition = WriteBackDefinition(FxDefinitions[std::size_t(s.Values.GfxId)], s.Values, '.');
        const QString recipe = dir.filePath(QStringLiteral("edited%1.recipe").arg(threads));
        QFile f(recipe);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(WriteRecipe(written)));
        // Closing flushes the recipe to disk before another process reads it.
        f.close();
        const QString out = dir.filePath(QStringLiteral("tool%1.png").arg(threads));
        const std::string command = std::string(ROVIDIRO_RENDER_PATH) + " --threads " +
                                    std::to_string(threads) + " --recipe '" + recipe.toStdString() + "' '" +
                                    picturePath.toStdString() + "' '" + out.toStdString() + "'";
        // std::system returns a wait status, not the exit code. WEXITSTATUS has a meaning only
        // after WIFEXITED has confirmed a normal exit, hence the order of the two.
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        Bitmap24 picture;
        // A result that tests as false means success for LoadPicture, and for SavePicture in the
        // tests below.
        EXPECT_FALSE(LoadPicture(out, picture));
        return picture;
    }
};

} // namespace

TEST_F(StepsWindow, ApplyKeepsTheOriginalAndShowsTheDockBesideTheViewWithTheLayoutUnchanged) {
    // Both measures are taken before the first Apply, while the dock is still hidden, so that they
    // can be compared with the layout once it has appeared.
    const QRect tools = window->ToolsPanel()->geometry();
    const int viewWidth = window->View()->width();
    EXPECT_FALSE(Dock()->isVisible());
    Tune(kSepia, {{0, 70}});
    Apply();
    // The two sources part here: the stack keeps the untouched picture, while the scheduler goes
    // on from the applied result, which the next effect will work on.
    EXPECT_EQ(FirstDifference(window->Steps->Original(), source), "");
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, Shown()), "");
    ASSERT_TRUE(Dock()->isVisible());
    ASSERT_EQ(List()->count(), 1);
    EXPECT_TRUE(List()->item(0)->text().startsWith("1. Sepia")) << List()->item(0)->text().toStdString();
    EXPECT_EQ(List()->item(0)->checkState(), Qt::Checked);
    // The dock takes its room from the view; the tools column keeps its place and its controls.
    EXPECT_EQ(window->ToolsPanel()->geometry(), tools);
    // QRect::right() is the last column inside the rectangle, so one is added to get the first
    // column beyond it. A dock at x 300 that is 250 wide has right() 549, and the tools must start
    // at 550.
    EXPECT_EQ(Dock()->geometry().right() + 1, tools.left());
    EXPECT_EQ(window->View()->width() + Dock()->width(), viewWidth);
    EXPECT_EQ(window->ApplyButton()->text(), "Apply");

    // Ctrl+L hides and shows it; the view takes its room back.
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(Dock()->isVisible());
    EXPECT_EQ(window->View()->width(), viewWidth);
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(Dock()->isVisible());
    EXPECT_TRUE(window->Steps->DockAction()->isChecked());
}

TEST_F(StepsWindow, EditingStep2Of4ShowsTheFinalPictureOfTheEditedStepsAt1And8Threads) {
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // The second round opens the picture again over the first round's unsaved steps, and the
        // question about them has to be answered for the opening to go on.
        unsavedAnswer = UnsavedChoice::Discard;
        ASSERT_TRUE(window->OpenPicture(picturePath));
        window->ThreadsBar()->setValue(threads);
        ApplyFourSteps();
        // This copy is the baseline for the whole round: the edit, its undo and its redo are all
        // judged against it or against a copy of it with one step changed.
        std::vector<TRecipeStep> steps = window->Steps->EnabledSteps();
        ASSERT_TRUE(steps[1].Seed); // the random step keeps its seed
        ExpectFinal(steps, "after four Apply");

        // The second step's controls come back into the settings panel.
        ClickRow(1);
        // Editing() counts from 0 and is -1 when no step is selected, whereas the list's text
        // counts from 1: row 1 is shown as "2. Diffuse".
        EXPECT_EQ(window->Steps->Editing(), 1);
        EXPECT_EQ(window->EffectList()->currentIndex(), kDiffuse);
        TqxSliderEdit* slider = PanelControls<TqxSliderEdit>()[1];
        EXPECT_DOUBLE_EQ(slider->Value(), 30);
        // The scheduler's source is the step's input: the first step's output.
        EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, Rendered({steps[0]})), "");
        ExpectFinal(steps, "selecting changes nothing");

        // A key on its slider edits it live; the steps after it follow once its run has ended.
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        // The key has returned but its run has not finished, so the picture and the stored step
        // may be read only after both waits below.
        EXPECT_FALSE(window->FxThreadDone);
        WaitForRun();
        WaitForSteps();
        EXPECT_GT(slider->Value(), 30);
        std::vector<TRecipeStep> edited = steps;
        // The expected values come from what the scheduler ran with. The seed is left alone,
        // because a new one would change the random step's picture even with equal settings.
        edited[1].Values = window->Scheduler().GfxCurrentValues;
        EXPECT_EQ(window->Steps->Steps()[1].Step.Values, edited[1].Values);
        EXPECT_EQ(window->Steps->Steps()[1].Step.Seed, steps[1].Seed);
        ExpectFinal(edited, "after the edit");
        EXPECT_EQ(FirstDifference(Shown(), RenderedByTool(edited, threads)), "");
        EXPECT_TRUE(List()->item(1)->text().startsWith("2. Diffuse"))
            << List()->item(1)->text().toStdString();

        // Undo puts the step's values back, in its panel too.
        Undo();
        EXPECT_EQ(window->Steps->Editing(), 1);
        // The slider is looked up in the panel again, so this check does not depend on the earlier
        // pointer still being the control on show.
        EXPECT_DOUBLE_EQ(PanelControls<TqxSliderEdit>()[1]->Value(), 30);
        ExpectFinal(steps, "after Undo");
        Redo();
        ExpectFinal(edited, "after Redo");

        // Apply ends the editing: the next step is tuned over the final picture.
        Apply();
        // While a step is edited, Apply adds nothing: the count stays at four, the selection is
        // given up, and the scheduler's source becomes the output of the last step instead of the
        // input of the second.
        EXPECT_EQ(window->Steps->Editing(), -1);
        EXPECT_EQ(window->Steps->Steps().size(), 4u);
        EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, Rendered(edited)), "");
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }
}

TEST_F(StepsWindow, TogglingReorderingAndDeletingShowTheRecipeOfTheStepsAndEachIsUndone) {
    Tune(kBoxBlur, {{0, 3}, {1, 1}});
    Apply();
    Tune(kSepia, {{0, 70}});
    window->Recipes->SetOpacity(37);
    Apply();
    Tune(kExposure, {{0, 40}});
    Apply();
    // The three steps in their first order. Each expectation below is a selection or a
    // rearrangement of them, and each edit is undone before the next, so s stays valid throughout.
    const std::vector<TRecipeStep> s = window->Steps->EnabledSteps();
    ASSERT_EQ(s.size(), 3u);

    // The check box ticks the first step off without selecting it.
    ClickCheck(0);
    EXPECT_EQ(List()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(window->Steps->Editing(), -1);
    ExpectFinal({s[1], s[2]}, "first step ticked off");
    Undo();
    EXPECT_EQ(List()->item(0)->checkState(), Qt::Checked);
    ExpectFinal(s, "tick undone");
    // Space ticks the selected step.
    ClickRow(1);
    // Space goes to the list, which acts on its selected row, so the click before it is needed.
    // The undo leaves that row selected, and Escape then ends the editing so that the drag starts
    // with no step selected.
    QTest::keyClick(List(), Qt::Key_Space);
    WaitForSteps();
    EXPECT_EQ(List()->item(1)->checkState(), Qt::Unchecked);
    ExpectFinal({s[0], s[2]}, "second step ticked off by Space");
    Undo();
    ExpectFinal(s, "Space undone");
    QTest::keyClick(List(), Qt::Key_Escape);
    WaitForSteps();
    EXPECT_EQ(window->Steps->Editing(), -1);

    // The last step dragged to the top.
    Drag(2, 0);
    EXPECT_TRUE(List()->item(0)->text().startsWith("1. Exposure")) << List()->item(0)->text().toStdString();
    // Taking the third step out and putting it first turns s[0], s[1], s[2] into s[2], s[0], s[1].
    // The numbers in the list follow the new places, so Exposure is now number 1.
    ExpectFinal({s[2], s[0], s[1]}, "dragged to the top");
    Undo();
    EXPECT_TRUE(List()->item(0)->text().startsWith("1. BoxBlur")) << List()->item(0)->text().toStdString();
    ExpectFinal(s, "move undone");

    // Alt+Down moves the selected step one place down.
    ClickRow(0);
    QTest::keyClick(List(), Qt::Key_Down, Qt::AltModifier);
    WaitForSteps();
    ExpectFinal({s[1], s[0], s[2]}, "moved down by key");
    EXPECT_EQ(window->Steps->Editing(), 1); // the edited step is followed
    Undo();
    ExpectFinal(s, "key move undone");

    // Delete on the selected row, then the button.
    ClickRow(1);
    QTest::keyClick(List(), Qt::Key_Delete);
    WaitForSteps();
    // The undo text counts steps from 1, so deleting row 1 reads "step 2". A deleted step cannot
    // stay selected, and the editing ends with it.
    EXPECT_EQ(window->UndoAction()->text(), "Undo Delete step 2");
    EXPECT_EQ(List()->count(), 2);
    EXPECT_EQ(window->Steps->Editing(), -1);
    ExpectFinal({s[0], s[2]}, "deleted by key");
    Undo();
    ExpectFinal(s, "delete undone");
    ClickRow(2);
    QTest::mouseClick(Dock()->DeleteButton(), Qt::LeftButton);
    WaitForSteps();
    ExpectFinal({s[0], s[1]}, "deleted by the button");
    Undo();
    ExpectFinal(s, "button delete undone");
    Redo();
    ExpectFinal({s[0], s[1]}, "button delete redone");
    // Each edit was one entry, an undone one dropped by the next edit: three Apply and the delete.
    int undone = 0;
    // Six edits above were undone and then replaced by the next one, leaving only the three Apply
    // and the redone delete. Selecting a row must not make an entry, or the count would exceed 4.
    // At the end no step is left, so the original is shown.
    while (window->CanUndo()) {
        Undo();
        ++undone;
    }
    EXPECT_EQ(undone, 4);
    EXPECT_EQ(FirstDifference(Shown(), source), "");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(StepsWindow, TheDocksOpacityAndBlendOfAStepRenderWhatFollowsIt) {
    Tune(kSepia, {{0, 70}});
    Apply();
    // The blur comes after Sepia so that a change to Sepia's opacity or blend reaches the screen
    // only if the later step is rendered again.
    Tune(kBoxBlur, {{0, 2}, {1, 1}});
    Apply();
    std::vector<TRecipeStep> s = window->Steps->EnabledSteps();
    ClickRow(0);
    QSpinBox* opacity = Dock()->OpacityBox();
    EXPECT_EQ(opacity->value(), 100);
    opacity->setFocus();
    // With the old text selected, the typed digits replace 100 instead of being added to it. The
    // box passes through 4 on its way to 45, yet the undo below must go straight back to 100.
    opacity->selectAll();
    QTest::keyClicks(opacity, "45");
    WaitForSteps();
    s[0].Opacity = 45;
    ExpectFinal(s, "opacity 45");
    const int multiply = BlendIndex(TBlendMode::Multiply);
    QComboBox* blend = Dock()->BlendList();
    blend->setFocus();
    // Starting from Normal, each Down goes one mode further, and the ASSERT below confirms where
    // it ended. However many presses that takes, one Undo must later bring back Normal.
    for (int i = 0; i < multiply; ++i) QTest::keyClick(blend, Qt::Key_Down);
    WaitForSteps();
    ASSERT_EQ(blend->currentIndex(), multiply);
    s[0].Blend = TBlendMode::Multiply;
    ExpectFinal(s, "multiply");
    EXPECT_EQ(FirstDifference(Shown(), RenderedByTool(s, 8)), "");
    EXPECT_EQ(window->Steps->Steps()[0].Step.Blend, TBlendMode::Multiply);
    // Typing "45" was one undo entry with the opacity it ended at.
    Undo();
    s[0].Blend = TBlendMode::Normal;
    ExpectFinal(s, "blend undone");
    Undo();
    s[0].Opacity = 100;
    ExpectFinal(s, "opacity undone");
    EXPECT_EQ(opacity->value(), 100);
}

TEST_F(StepsWindow, ARecipeOpenedWhileAStepIsEditedAddsItsStepsAfterTheLast) {
    Tune(kSepia, {{0, 70}});
    Apply();
    Tune(kBoxBlur, {{0, 2}, {1, 1}});
    Apply();
    const std::vector<TRecipeStep> applied = window->Steps->EnabledSteps();
    const QString recipe = dir.filePath("two.recipe");
    // The file holds the two steps just applied, so opening it again makes a stack whose second
    // half repeats the first and whose order is easy to check.
    ASSERT_TRUE(window->Recipes->SaveRecipe(recipe));
    ClickRow(0);
    ASSERT_EQ(window->Steps->Editing(), 0);
    ASSERT_TRUE(window->Recipes->OpenRecipe(recipe));
    WaitForSteps();
    // The added steps go after the last one and not after the selected first step, and the
    // selection is given up.
    EXPECT_EQ(window->Steps->Editing(), -1);
    ASSERT_EQ(window->Steps->Steps().size(), 4u);
    ExpectFinal({applied[0], applied[1], applied[0], applied[1]}, "recipe added");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(StepsWindow, TheMemoryBudgetIsAQuarterOfThePhysicalMemoryUntilSetAndIsRemembered) {
    // Number of pages times bytes per page gives the machine's memory in bytes. With 16 GiB the
    // expected default would be 4 GiB.
    const std::size_t physical = std::size_t(sysconf(_SC_PHYS_PAGES)) * std::size_t(sysconf(_SC_PAGE_SIZE));
    EXPECT_EQ(window->Steps->Budget(), physical / 4);
    EXPECT_EQ(window->Steps->Stack()->CacheBudget(), physical / 4);
    // 300 shifted left by 20 bits is 314572800 bytes, that is 300 MiB.
    const std::size_t chosen = std::size_t(300) << 20;
    window->Steps->SetBudget(chosen);
    EXPECT_EQ(window->Steps->Stack()->CacheBudget(), chosen);
    // The old window is destroyed before the new one starts, so the new window can know the budget
    // only from what was stored.
    window.reset();
    StartWindow();
    EXPECT_EQ(window->Steps->Budget(), chosen);
    ASSERT_TRUE(window->OpenPicture(picturePath));
    EXPECT_EQ(window->Steps->Stack()->CacheBudget(), chosen); // passed to the stack of each picture
}

TEST_F(StepsWindow, TheFadeDialogsOpacityIsTheNextStepsInTheDockAndAnEditedStepsWhileEditing) {
    Tune(kSepia, {{0, 70}});
    // Stands in for the dialog, which would otherwise wait for a user. No step is selected yet, so
    // the answer goes to the step being tuned, and the dock shows it before Apply.
    window->Recipes->AskOpacity = [](int) { return std::optional<int>(40); };
    window->Recipes->Fade();
    EXPECT_EQ(Dock()->OpacityBox()->value(), 40);
    Apply();
    EXPECT_EQ(window->Steps->Steps()[0].Step.Opacity, 40);
    EXPECT_EQ(Dock()->OpacityBox()->value(), 100); // the next step starts whole
    ClickRow(0);
    EXPECT_EQ(Dock()->OpacityBox()->value(), 40);
    window->Recipes->AskOpacity = [](int) { return std::optional<int>(65); };
    // The same call now acts on the selected step, because row 0 was clicked: its stored opacity
    // goes from 40 to 65, and the picture is rendered again.
    window->Recipes->Fade();
    WaitForSteps();
    EXPECT_EQ(window->Steps->Steps()[0].Step.Opacity, 65);
    EXPECT_EQ(Dock()->OpacityBox()->value(), 65);
    std::vector<TRecipeStep> expected = window->Steps->EnabledSteps();
    expected[0].Opacity = 65;
    ExpectFinal(expected, "faded to 65");
}

// Runs the same edit, tick and undo on pictures as small as one pixel, where the effects have few
// or no neighbouring pixels to work with.
TEST_F(StepsWindow, OddSizedPicturesEditAndTickTheirStepsLikeAnyOther) {
    int round = 0;
    for (const QSize size : {QSize(1, 1), QSize(1, 7), QSize(9, 2), QSize(4, 4)}) {
        // Puts the size into one number for the failure text: 1 by 7 reads 107 and 9 by 2 reads
        // 902.
        SCOPED_TRACE(size.width() * 100 + size.height());
        ++round; // each round its own values: the panel keeps the last ones
        source = TestPicture(size.width(), size.height(), 3);
        ASSERT_FALSE(SavePicture(picturePath, source));
        unsavedAnswer = UnsavedChoice::Discard;
        ASSERT_TRUE(window->OpenPicture(picturePath));
        Tune(kExposure, {{0, 40.0 + round}});
        Apply();
        Tune(kSepia, {{0, 60.0 + round}});
        Apply();
        std::vector<TRecipeStep> s = window->Steps->EnabledSteps();
        ASSERT_EQ(s.size(), 2u);
        ClickRow(0);
        TqxSliderEdit* exposure = PanelControls<TqxSliderEdit>()[0];
        exposure->setFocus();
        QTest::keyClick(exposure, Qt::Key_Right);
        WaitForRun();
        WaitForSteps();
        s[0].Values = window->Scheduler().GfxCurrentValues;
        ExpectFinal(s, "edited");
        ClickCheck(1);
        ExpectFinal({s[0]}, "ticked off");
        // Two entries are taken back, newest first: the tick on the second step, then the key on
        // the exposure slider.
        Undo();
        Undo();
        // The first step is read back from the window, so this checks that the picture agrees with
        // the steps the window holds after the undo.
        s[0] = window->Steps->EnabledSteps()[0];
        ExpectFinal(s, "undone");
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(StepsWindow, ChangesDuringTheRenderOfTheStepsAfterTheEditedOneStopItAndTheLastChangeWins) {
    // Large enough that the steps after the edited one are still being rendered at the next key.
    source = TestPicture(900, 700, 21);
    ASSERT_FALSE(SavePicture(picturePath, source));
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Tune(kGaussian, {{0, 6}});
    Apply();
    // No slider is named, so the effect runs with the values its panel already has.
    Tune(kMotionBlur, {});
    Apply();
    Tune(kGaussian, {{0, 9}});
    Apply();
    Tune(kMedian, {});
    Apply();
    std::vector<TRecipeStep> s = window->Steps->EnabledSteps();
    ASSERT_EQ(s.size(), 4u);
    // The first step is chosen because three steps follow it, which gives each key the longest
    // render to interrupt.
    ClickRow(0);
    TqxSliderEdit* radius = PanelControls<TqxSliderEdit>()[0];
    radius->setFocus();
    bool stoppedARender = false;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(radius, Qt::Key_Right);
        // Until the live run has ended and the render of the steps after it has begun.
        QElapsedTimer t;
        t.start();
        // Events are handled for at most about a millisecond at a time, so the loop notices the
        // render soon after it starts and the next key can arrive while it is running. The 20
        // second limit keeps a render that never starts from hanging the test.
        while (!window->Steps->Rendering() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // One sighting is enough and is kept for the rest of the loop, so a render that ends
        // before it is seen in one round does not fail the test.
        stoppedARender = stoppedARender || window->Steps->Rendering();
    }
    EXPECT_TRUE(stoppedARender);
    // An undo in the middle of a render stops it as well, and the redo renders again.
    Undo();
    // Sent directly and not through Redo(), with the same two waits written out below. Only the
    // last state is compared, since the renders that were stopped have no picture to check.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    WaitForRun();
    WaitForSteps();
    s[0].Values = window->Scheduler().GfxCurrentValues;
    ExpectFinal(s, "after four keys, an undo and a redo");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(StepsWindow, TheNextStepsBlendAndOpacityFromTheDockAreInTheCopiedSettingsAndTheCommandLine) {
    Tune(kSepia, {{0, 80}});
    QComboBox* blend = Dock()->BlendList();
    blend->setFocus();
    // The blend list and the opacity box are used with no step selected, so both belong to the
    // step still being tuned. The two ASSERTs below make sure they arrived before anything is
    // built on them.
    for (int i = 0; i < BlendIndex(TBlendMode::Screen); ++i) QTest::keyClick(blend, Qt::Key_Down);
    QSpinBox* opacity = Dock()->OpacityBox();
    opacity->setFocus();
    opacity->selectAll();
    QTest::keyClicks(opacity, "60");
    ASSERT_EQ(window->Recipes->Blend(), BlendIndex(TBlendMode::Screen));
    ASSERT_EQ(window->Recipes->Opacity(), 60);
    TRecipeStep step = window->Recipes->TunedStep();
    EXPECT_EQ(step.Blend, TBlendMode::Screen);
    EXPECT_EQ(FirstDifference(Shown(), Rendered({step})), ""); // the pending result, laid over already

    // Reads the copied text back with the parser for recipe lines, so the blend and opacity are
    // checked by meaning and not by how they are spelled.
    const TStepParse copied = ParseStepLine(window->Recipes->CopiedSettingsText().toStdString());
    ASSERT_TRUE(copied.Step) << copied.Error;
    EXPECT_EQ(copied.Step->Blend, TBlendMode::Screen);
    EXPECT_EQ(copied.Step->Opacity, 60);
    const QString command = window->Recipes->CommandLineText();
    EXPECT_TRUE(command.contains("--blend screen")) << command.toStdString();
    const QString out = dir.filePath("command.png");
    QString runnable = command;
    // The command names the program without a folder and writes to result.png. Both are replaced,
    // so that the built renderer runs and its output lands in the test's folder; the rest runs as
    // the window wrote it.
    runnable.replace(QStringLiteral("rovidiro-render"), QStringLiteral(ROVIDIRO_RENDER_PATH));
    runnable.replace(QStringLiteral("result.png"), out);
    ASSERT_EQ(std::system(runnable.toLocal8Bit().constData()), 0) << runnable.toStdString();
    Bitmap24 written;
    ASSERT_FALSE(LoadPicture(out, written));
    EXPECT_EQ(FirstDifference(written, Shown()), "");
}

TEST_F(StepsWindow, WithABudgetOfTwoPicturesAnEarlierStepIsStillEditedFromItsInputRenderedAgain) {
    // Stride times height is the size of one picture in bytes: 360 bytes a row and 90 rows make
    // 32400, so the budget would be 64800. It is set before the steps are applied, so they are
    // already made under the limit.
    window->Steps->SetBudget(2 * std::size_t(source.Stride()) * std::size_t(source.Height()));
    ApplyFourSteps();
    std::vector<TRecipeStep> steps = window->Steps->EnabledSteps();
    ClickRow(2); // its input is not kept: it is rendered from the original first
    EXPECT_EQ(window->Steps->Editing(), 2);
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, Rendered({steps[0], steps[1]})), "");
    TqxSliderEdit* strength = PanelControls<TqxSliderEdit>()[0];
    strength->setFocus();
    QTest::keyClick(strength, Qt::Key_Left);
    WaitForRun();
    WaitForSteps();
    steps[2].Values = window->Scheduler().GfxCurrentValues;
    ExpectFinal(steps, "edited within a small budget");
    ClickRow(0);
    // The first step's input is the original itself, which the small budget must not affect.
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, source), "");
    ExpectFinal(steps, "first step selected");
}

namespace {

// A second window, as a new session would open the project.
class StepsProject : public StepsWindow {
  protected:
    // Both hooks are set before the window is shown, so no question or message can wait for a
    // user. They capture the fixture and write to its lists, which the tests then read.
    std::unique_ptr<TfrmMain> NewWindow() {
        auto w = std::make_unique<TfrmMain>();
        w->ShowMessage = [this](const QString& text) { messages << text; };
        // Notes each problem, then answers with the next path in located. Once the list is used up
        // the answer is an empty string, which counts as cancelling.
        w->Steps->AskLocateOriginal = [this](const QString& problem, const QString&) {
            problems << problem;
            return located.isEmpty() ? QString() : located.takeFirst();
        };
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // Takes the window as an argument because a test may also look at one that is not the
    // fixture's own. Both conditions are needed, since the steps are rendered after a run has
    // ended. The wait gives up after 60 seconds.
    static void WaitUntilRendered(TfrmMain& w) {
        QElapsedTimer t;
        t.start();
        while ((w.Busy() || w.Steps->Rendering()) && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(w.Steps->Rendering());
    }
    // Three steps, the random one blended with multiply, the last one ticked off; saved with
    // Ctrl+Alt+S.
    void MakeProject() {
        Tune(kBoxBlur, {{0, 2}, {1, 1}});
        Apply();
        Tune(kDiffuse, {{1, 25}});
        QComboBox* blend = Dock()->BlendList(); // the next step's blend mode
        blend->setFocus();
        for (int i = 0; i < BlendIndex(TBlendMode::Multiply); ++i) QTest::keyClick(blend, Qt::Key_Down);
        Apply();
        Tune(kSepia, {{0, 60}});
        Apply();
        ClickCheck(2);
        ASSERT_EQ(window->Steps->Steps()[1].Step.Blend, TBlendMode::Multiply);
        // Kept after the last tick and before the window is closed: this is the state that each
        // reopened project is compared with.
        final = Shown();
        steps = window->Steps->Steps();
        window->Steps->AskProjectPath = [this](const QString& suggested) {
            EXPECT_TRUE(suggested.endsWith("picture.rovidiro")) << suggested.toStdString();
            return project;
        };
        // The flag is read on both sides of the save, which shows that saving the project, and not
        // something earlier, clears it.
        EXPECT_TRUE(window->HasUnsavedApply());
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(QFile::exists(project));
        EXPECT_FALSE(window->HasUnsavedApply());
        EXPECT_EQ(window->Steps->ProjectPath(), project);
    }
    void ExpectProjectShown(TfrmMain& w, const char* when) {
        WaitUntilRendered(w);
        EXPECT_EQ(FirstDifference(w.View()->Picture(), final), "") << when;
        // The size is asserted first because the loop indexes both lists, and the check on item 2
        // below relies on the three steps of MakeProject.
        ASSERT_EQ(w.Steps->Steps().size(), steps.size()) << when;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(w.Steps->Steps()[i].Enabled, steps[i].Enabled) << when << i;
            EXPECT_EQ(WriteStepLine(w.Steps->Steps()[i].Step), WriteStepLine(steps[i].Step)) << when << i;
            EXPECT_EQ(w.Steps->Steps()[i].Step.Blend, steps[i].Step.Blend) << when << i;
        }
        EXPECT_EQ(w.Steps->Dock()->List()->item(2)->checkState(), Qt::Unchecked) << when;
        EXPECT_FALSE(w.CanUndo()) << when; // a project's history starts when it is opened
    }

    // The inherited dir is constructed before this member, so it can be used here. Only the path
    // is made; the file appears when a project is saved.
    QString project = dir.filePath("work.rovidiro");
    // In C++ final is special only in certain places of a declaration, so it may name a member.
    Bitmap24 final;
    std::vector<TStackStep> steps;
    QStringList problems, located;
};

} // namespace

TEST_F(StepsProject, ASavedProjectReopensInANewWindowAndRendersEqual) {
    MakeProject();
    EXPECT_EQ(FirstDifference(final, Rendered(window->Steps->EnabledSteps())), "");
    // Closing the first window leaves the saved file as the only source of the steps in the next
    // one.
    window.reset();
    window = NewWindow();
    ASSERT_TRUE(window->OpenPicture(project));
    ExpectProjectShown(*window, "reopened");
    EXPECT_EQ(FirstDifference(window->Steps->Original(), source), "");
    ASSERT_FALSE(window->RecentFiles().isEmpty());
    EXPECT_EQ(window->RecentFiles().front(), project);
    EXPECT_TRUE(problems.isEmpty());

    // An edit after opening renders as any other, and is undone back to the project's picture.
    ClickCheck(2);
    EXPECT_NE(FirstDifference(Shown(), final), "");
    Undo();
    EXPECT_EQ(FirstDifference(Shown(), final), "");

    // rovidiro-render renders the same project to the same bytes.
    const QString out = dir.filePath("tool.png");
    const std::string command = std::string(ROVIDIRO_RENDER_PATH) + " --threads 8 --project '" +
                                project.toStdString() + "' '" + out.toStdString() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Bitmap24 written;
    ASSERT_FALSE(LoadPicture(out, written));
    EXPECT_EQ(FirstDifference(written, final), "");

    // The command line opens a project as it opens a picture.
    WindowOptions options = ParseWindowArguments({"rovidiro", project});
    ASSERT_TRUE(options.error.isEmpty());
    // The function given here is run on the window to set its message hook, so anything the
    // opening reports lands in messages.
    auto windows = OpenWindows(
        options, [this](TfrmMain& w) { w.ShowMessage = [this](const QString& text) { messages << text; }; });
    ASSERT_EQ(windows.size(), 1u);
    ExpectProjectShown(*windows.front(), "from the command line");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(StepsProject, AMovedOriginalIsNamedAndFoundAgain) {
    MakeProject();
    window.reset();
    const QString moved = dir.filePath("elsewhere/picture.png");
    // The folder has to exist first, because renaming a file does not create one.
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    ASSERT_TRUE(QFile::rename(picturePath, moved));

    // Cancelled: nothing opens.
    window = NewWindow();
    EXPECT_FALSE(window->OpenPicture(project));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("picture.png")) << problems[0].toStdString();
    EXPECT_FALSE(window->PictureLoaded);

    // Another picture pointed at first is refused by its fingerprint; the moved one is taken.
    const QString other = dir.filePath("other.png");
    ASSERT_FALSE(SavePicture(other, TestPicture(120, 90, 99)));
    problems.clear();
    // The first answer is refused, so the question is asked again with the second. That makes two
    // problems: the missing original, then the wrong picture.
    located = {other, moved};
    ASSERT_TRUE(window->OpenPicture(project));
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems[1].contains("other.png")) << problems[1].toStdString();
    ExpectProjectShown(*window, "original located");

    // Saved again, the project names the picture where it is now; "Save project as..." asks where.
    window->Steps->SaveProjectAsked();
    const QString copy = dir.filePath("copy.rovidiro");
    window->Steps->AskProjectPath = [&](const QString& suggested) {
        EXPECT_EQ(suggested, project);
        return copy;
    };
    window->Steps->SaveProjectAsked(true);
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_EQ(window->Steps->ProjectPath(), copy);
    window->Steps->AskProjectPath = [&](const QString&) { return project; };
    // Saves back to the first path, because the window had moved on to the copy and the next
    // opening reads project again.
    window->Steps->SaveProjectAsked(true);
    window.reset();
    problems.clear();
    window = NewWindow();
    ASSERT_TRUE(window->OpenPicture(project));
    EXPECT_TRUE(problems.isEmpty());
    ExpectProjectShown(*window, "saved again");

    // A changed picture at the original's place is named too.
    ASSERT_TRUE(QFile::remove(moved));
    // The file is found where the project says but holds other pixels, so the problem must speak
    // of a change. The answers in located were both used above, so this opening is cancelled.
    ASSERT_FALSE(SavePicture(moved, TestPicture(120, 90, 5)));
    window.reset();
    window = NewWindow();
    EXPECT_FALSE(window->OpenPicture(project));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("changed")) << problems[0].toStdString();
}

TEST_F(StepsProject, ARefusedProjectOrAFailedSaveSaysWhyAndChangesNothing) {
    MakeProject();
    // A local count that hides the fixture's list of the same name within this test.
    const std::size_t steps = window->Steps->Steps().size();
    struct Case {
        const char* name;
        QByteArray text;
        const char* said;
    };
    // A format number of 2, a line that cannot be read and an empty file. The last column is a
    // piece of text that the message must contain: the number for the first, the file's name for
    // the others.
    for (const Case& c : {Case{"newer.rovidiro", "rovidiro-project 2\noriginal picture.png\n", "2"},
                          Case{"broken.rovidiro", "rovidiro-project 1\nnonsense here\n", "broken.rovidiro"},
                          Case{"empty.rovidiro", "", "empty.rovidiro"}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        messages.clear();
        unsavedAnswer = UnsavedChoice::Discard;
        EXPECT_FALSE(window->OpenPicture(path));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(c.said)) << messages[0].toStdString();
        // A refused file must leave the open project as it was, in its steps and in its picture,
        // with nothing left pending.
        EXPECT_EQ(window->Steps->Steps().size(), steps);
        EXPECT_EQ(FirstDifference(Shown(), final), "");
        EXPECT_FALSE(window->Steps->ProjectPending());
    }
    // A save into a folder that does not exist fails with a message; the project saved stays.
    const QByteArray before = [&] {
        // The file is read and closed inside the lambda, so it is not held open during the save
        // that follows. The bytes are compared afterwards to show that the failed save did not
        // touch the saved project.
        QFile f(project);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    messages.clear();
    EXPECT_FALSE(window->Steps->SaveProject(dir.filePath("no/such/folder/x.rovidiro")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("x.rovidiro")) << messages[0].toStdString();
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(window->Steps->ProjectPath(), project);
}

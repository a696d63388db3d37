// The window's menu bar, keys, tooltips and title, driven by real clicks and key presses on the
// offscreen platform: each menu's entries are the context menu's own actions, the bar sits above
// a client area of the design size, and the title follows the file and its unsaved result.
#include "main_window_fixture.h"

#include "app/window_recipes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>

#include <map>
#include <set>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Drops the mnemonic markers so that a menu text can be compared with the plain name a test uses:
// "&File" gives "File". The parameter is a copy, so the action's own text stays as it is.
QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

// Fixture that answers the window's two file questions with fixed paths and counts them, and that
// reaches commands through the real menu bar. Tests look menus up with Menu and Entry, drive them
// with Click, and use Tune to get a finished run.
class WindowMenus : public MainWindowTest {
  protected:
    void SetUp() override {
        // The base comes first, because the lines below already use the window it starts.
        MainWindowTest::SetUp();
        window->activateWindow();
        // Focus and shortcuts depend on the window being active. A fatal failure in SetUp keeps
        // the test body from running, so no key test starts on an inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Stands in for the file dialog, which would block the test. The count lets a test tell
        // that the window asked, and how often.
        window->AskOpenFileName = [this] {
            ++openQuestions;
            return picturePath;
        };
        // The argument is ignored and the same path is given each time, so only saveQuestions
        // tells whether a later save asked again or reused the path.
        window->AskSaveFileName = [this](const QString&) {
            ++saveQuestions;
            return dir.filePath("saved.png");
        };
    }

    // Returns null when no title matches. Some tests use the result without a check, so the titles
    // they pass must exist.
    QMenu* Menu(const QString& title) {
        for (QAction* a : window->MenuBar()->actions())
            if (Plain(a->text()) == title) return a->menu();
        return nullptr;
    }
    // Looks at the menu's direct entries only. For an entry of a submenu, the caller finds the
    // family's entry first and calls Entry again on its menu().
    static QAction* Entry(const QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (Plain(a->text()) == text) return a;
        return nullptr;
    }

    // Opens a menu of the bar with a click on its title, then clicks the entries along `path`
    // (submenus open on their click), the last one being `target` when it is given.
    void Click(const QString& title, const QStringList& path) {
        QMenuBar* bar = window->MenuBar();
        QAction* head = nullptr;
        for (QAction* a : bar->actions())
            if (Plain(a->text()) == title) head = a;
        // A fatal assertion in this helper leaves Click only; the calling test records the failure
        // and goes on with its next line.
        ASSERT_NE(head, nullptr) << title.toStdString();
        // actionGeometry is in the bar's own coordinates, which is what mouseClick on the bar
        // expects.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(head).center());
        QMenu* menu = head->menu();
        // qWaitFor keeps processing events until the popup is visible or 2000 ms are over. The
        // entries are clicked by position, so the menu has to be up first.
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) << title.toStdString();
        for (const QString& text : path) {
            QAction* a = Entry(menu, text);
            ASSERT_NE(a, nullptr) << text.toStdString();
            // A click on a disabled entry would do nothing; checking here names the entry instead
            // of letting a later expectation fail without a hint.
            ASSERT_TRUE(a->isEnabled()) << text.toStdString();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            // An entry without a submenu is a command and ends the path. For {"Colour and light",
            // "Sepia"} the first click moves `menu` to the family's submenu, and the second
            // triggers Sepia and leaves the loop.
            if (!a->menu()) break;
            menu = a->menu();
            ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) << text.toStdString();
        }
        // An open popup grabs mouse and keyboard, so the next click of a test would go to it. A
        // path that stops at a submenu leaves its popup open and fails here.
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 2000));
    }

    // Chooses the effect only when it is not shown yet, so a second call for the same effect just
    // moves the slider. `slider` counts from 0 among the slider controls alone, and the run has
    // ended on return.
    void Tune(int id, int slider, double value) {
        if (window->FxPanelId != id) Choose(id);
        PanelControls<TqxSliderEdit>()[std::size_t(slider)]->SetValue(value);
        WaitForRun();
    }

    // Each test gets a fixture object of its own, so both counts start at 0.
    int openQuestions = 0, saveQuestions = 0;
};

TEST_F(WindowMenus, EachMenuHoldsItsEntriesAsTheContextMenusOwnActions) {
    // The names are written without mnemonics, as Entry compares them. Entries of a menu that are
    // not listed here do not fail the test; a listed one that is absent does.
    const std::map<QString, QStringList> entries{
        {"File",
         {"Open\u2026", "Open recent", "Open recipe\u2026", "Save result", "Save result as\u2026",
          "Metadata when saving", "Save recipe\u2026", "Save project", "Save project as\u2026", "Quit"}},
        {"Edit",
         {"Undo Apply", "Redo Apply", "Copy result", "Copy effect settings", "Copy as command line",
          "Presets", "Save settings as preset\u2026", "Manage presets\u2026", "Import preset\u2026",
          "Export preset\u2026", "Memory for steps\u2026"}},
        {"View",
         {"Fit", "100 %", "Zoom in", "Zoom out", "Split view", "Steps panel", "Display colour profile"}},
        {"Effect", {"Apply", "Reset effect to defaults", "Fade\u2026"}},
        {"Help", {"Keyboard shortcuts", "About Rovidiro"}},
    };
    const QList<QAction*> context = window->View()->actions();
    // Keyed by the text as it stands, mnemonics included, unlike the lookups through Entry. A text
    // with an ampersand would therefore not be found by its plain name below.
    std::map<QString, QAction*> contextByText;
    for (QAction* a : context) contextByText[a->text()] = a;
    // The context menu keeps what it had and gains Open and Apply.
    for (const char* text :
         {"Open\u2026", "Apply", "Save result as\u2026", "Copy result", "Open recent", "Quit"})
        EXPECT_TRUE(contextByText.count(QString::fromUtf8(text))) << text;
    // Together with the lookup of each title below, the equal count shows that the bar has these
    // five menus and no other.
    ASSERT_EQ(window->MenuBar()->actions().size(), int(entries.size()));
    for (const auto& [title, texts] : entries) {
        const QMenu* menu = Menu(title);
        ASSERT_NE(menu, nullptr) << title.toStdString();
        for (const QString& text : texts) {
            QAction* a = Entry(menu, text);
            ASSERT_NE(a, nullptr) << title.toStdString() << ": " << text.toStdString();
            // One action for the command, wherever it is reached.
            if (contextByText.count(text)) {
                // The pointers are compared, not the texts: with one QAction in both places, the
                // enabled and checked states and the shortcut cannot drift apart.
                EXPECT_EQ(a, contextByText[text]) << text.toStdString();
            }
        }
    }
    // Every effect once in the Effect menu's families, under its list text.
    std::multiset<QString> offered;
    // Plain commands such as Apply have no submenu and are skipped. The multiset keeps duplicates,
    // so an effect offered by two families would be counted twice.
    for (const QAction* family : Menu("Effect")->actions())
        if (family->menu())
            for (const QAction* e : family->menu()->actions()) offered.insert(e->text());
    // The right total, and then a count of one for each list text, leave no room for a missing,
    // repeated or unknown entry.
    ASSERT_EQ(offered.size(), std::size_t(kEffectCount));
    for (int id = 0; id < kEffectCount; ++id)
        EXPECT_EQ(offered.count(window->EffectList()->itemText(id)), 1u) << id;
}

TEST_F(WindowMenus, TheClientAreaKeepsItsDesignSizeAndPlacesBelowTheBar) {
    // The bar's height depends on style and font, so it is measured and the other positions are
    // worked out from it.
    const int bar = window->MenuBar()->height();
    EXPECT_GT(bar, 0);
    EXPECT_EQ(window->size(), QSize(1051, 689 + bar));
    EXPECT_EQ(window->MenuBar()->geometry(), QRect(0, 0, 1051, bar));
    EXPECT_EQ(window->ClientArea()->geometry(), QRect(0, bar, 1051, 689));
    // geometry() is relative to the parent, hence y is 0 here, while the view's position below is
    // mapped to the window and starts at `bar`. The panel takes the right 149 pixels, from x =
    // 902.
    EXPECT_EQ(window->ToolsPanel()->geometry(), QRect(1051 - 149, 0, 149, 689));
    EXPECT_EQ(window->View()->mapTo(window.get(), QPoint(0, 0)), QPoint(0, bar));
    EXPECT_EQ(window->View()->size(), QSize(1051 - 149, 689));
    EXPECT_EQ(window->FitButton()->mapTo(window.get(), QPoint(0, 0)), QPoint(1051 - 149 + 6, bar + 650));
    // The bottom-anchored controls follow the window's bottom edge, below the bar as well.
    window->resize(800, 600);
    EXPECT_EQ(window->ClientArea()->geometry(), QRect(0, bar, 800, 600 - bar));
    // In the design the button's top is at 650, and 25 below that is 675, which leaves 14 to the
    // bottom at 689. In a window 600 high the same edge must be at 586, so the top is at 561
    // whatever the bar's height.
    EXPECT_EQ(window->FitButton()->mapTo(window.get(), QPoint(0, 0)).y() + 25, 600 - (689 - 675));
}

TEST_F(WindowMenus, ClickedEntriesDoWhatTheContextMenuDoes) {
    Click("File", {"Open\u2026"});
    EXPECT_EQ(openQuestions, 1);
    // The picture is loaded after the click has returned, so PictureLoaded is read only when the
    // file work is done.
    WaitForFiles();
    ASSERT_TRUE(window->PictureLoaded);
    // An effect chosen by its family is the list's choice, with its run.
    Click("Effect", {"Colour and light", "Sepia"});
    EXPECT_EQ(window->FxPanelId, kSepia);
    EXPECT_EQ(window->EffectList()->currentIndex(), kSepia);
    WaitForRun();
    Tune(kSepia, 0, 80);
    Click("Edit", {"Copy effect settings"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), window->Recipes->CopiedSettingsText());
    Click("Edit", {"Copy as command line"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), window->Recipes->CommandLineText());
    Click("Effect", {"Apply"});
    WaitForSteps();
    ASSERT_EQ(window->Steps->Steps().size(), 1u);
    // Uses the action's current text instead of a fixed one. Entry strips ampersands on the menu's
    // side only, so this text must not contain any to be found.
    Click("Edit", {window->UndoAction()->text()});
    WaitForSteps();
    EXPECT_EQ(window->Steps->Steps().size(), 0u);
    Click("Edit", {window->RedoAction()->text()});
    WaitForSteps();
    EXPECT_EQ(window->Steps->Steps().size(), 1u);
    Click("View", {"Split view"});
    EXPECT_TRUE(window->SplitCheck()->isChecked());
    // The second click puts the switch back, so the rest of the test runs with the split view off.
    Click("View", {"Split view"});
    EXPECT_FALSE(window->SplitCheck()->isChecked());
    // The entries checked follow the shown effect, however it was chosen.
    Choose(kMedian);
    WaitForRun();
    const QAction* median = Entry(Entry(Menu("Effect"), "Sharpness and noise")->menu(), "Median");
    const QAction* sepia = Entry(Entry(Menu("Effect"), "Colour and light")->menu(), "Sepia");
    EXPECT_TRUE(median->isChecked());
    EXPECT_FALSE(sepia->isChecked());
    Click("View", {"100 %"});
    EXPECT_EQ(window->View()->Zoom(), 100);
    Click("View", {"Steps panel"});
    // Compares the panel with its action and not with a fixed state, so it holds whether the click
    // showed the panel or hid it.
    EXPECT_EQ(window->Steps->DockShown(), window->Steps->DockAction()->isChecked());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(WindowMenus, TheKeyboardShortcutsDialogListsEveryMenuKey) {
    Click("Help", {"Keyboard shortcuts"});
    auto* dialog = window->findChild<QDialog*>("KeyboardShortcuts");
    ASSERT_NE(dialog, nullptr);
    // Click has returned and the dialog is still up, so the entry must open it without blocking; a
    // modal exec would have held the click.
    EXPECT_TRUE(dialog->isVisible());
    const auto* table = dialog->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    std::map<QString, QString> rows;
    // Column 1 holds the description and column 0 the keys; the map turns them round so that a key
    // can be looked up by what it does.
    for (int i = 0; i < table->rowCount(); ++i) rows[table->item(i, 1)->text()] = table->item(i, 0)->text();
    const auto native = [](QKeySequence k) { return k.toString(QKeySequence::NativeText); };
    for (const auto& [what, keys] : std::map<QString, QString>{
             {"Apply", native(QKeySequence(Qt::CTRL | Qt::Key_Return))},
             {"Split view", native(QKeySequence(Qt::CTRL | Qt::Key_D))},
             {"Open", native(QKeySequence::Open)},
             {"Save result", native(QKeySequence::Save)},
             {"Save result as", native(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S))},
             {"Steps panel", native(QKeySequence(Qt::CTRL | Qt::Key_L))},
             {"Quit", native(QKeySequence(Qt::CTRL | Qt::Key_Q))}}) {
        ASSERT_TRUE(rows.count(what)) << what.toStdString();
        // Only the start is compared, because a row may go on with further keys for the same
        // command. The first one must be the expected key.
        EXPECT_TRUE(rows[what].startsWith(keys)) << what.toStdString() << ": " << rows[what].toStdString();
    }
    // No key does two things.
    std::set<QString> keys;
    // insert reports false for a key that is already in the set, so a second action with the same
    // shortcut fails here.
    for (const QAction* a : window->actions())
        for (const QKeySequence& k : a->shortcuts())
            EXPECT_TRUE(keys.insert(native(k)).second) << native(k).toStdString();
}

TEST_F(WindowMenus, CtrlReturnAppliesAndCtrlDTogglesTheSplitView) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    // Before any run there is nothing to apply: the key does nothing.
    QTest::keyClick(window->View(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(window->Steps->Steps().size(), 0u);
    EXPECT_FALSE(window->ApplyAction()->isEnabled());
    Tune(kSepia, 0, 70);
    EXPECT_TRUE(window->ApplyAction()->isEnabled());
    window->View()->setFocus();
    QTest::keyClick(window->View(), Qt::Key_Return, Qt::ControlModifier);
    WaitForSteps();
    ASSERT_EQ(window->Steps->Steps().size(), 1u);
    // With the focus on a control of the panel, and with the keypad's Enter, it applies too.
    Tune(kGaussian, 0, 3.5);
    PanelControls<TqxSliderEdit>()[0]->setFocus();
    // Qt has separate codes for the keypad's Enter and the main Return, so a shortcut for Return
    // alone would not answer this press.
    QTest::keyClick(PanelControls<TqxSliderEdit>()[0], Qt::Key_Enter,
                    Qt::ControlModifier | Qt::KeypadModifier);
    WaitForSteps();
    EXPECT_EQ(window->Steps->Steps().size(), 2u);

    // The split view starts off, so three presses give on, off and on. It ends on, and the click
    // on the switch below must turn it off.
    for (const bool expected : {true, false, true}) {
        QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(window->SplitCheck()->isChecked(), expected);
        EXPECT_EQ(window->SplitAction()->isChecked(), expected);
    }
    // The switch and the entry are one setting.
    QTest::mouseClick(window->SplitCheck(), Qt::LeftButton);
    EXPECT_FALSE(window->SplitAction()->isChecked());
}

TEST_F(WindowMenus, EveryControlHasATooltipAndThePanelsSayRangeDefaultAndReset) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    // Direct children only, so the inner widgets of a compound control need no tooltip. The
    // parameter panel is a container and is left out here; its controls are checked effect by
    // effect below.
    for (QWidget* w : window->ToolsPanel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != window->Panel()) {
            EXPECT_FALSE(w->toolTip().isEmpty()) << w->metaObject()->className();
        }
    for (int id = 0; id < kEffectCount; ++id) {
        Choose(id);
        for (QWidget* w : window->Panel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QLabel*>(w)) {
                EXPECT_FALSE(w->toolTip().isEmpty()) << id << " " << w->metaObject()->className();
            }
        // Choosing an effect starts a run; it ends here before the next effect replaces the
        // controls.
        WaitForRun();
    }
    // The Steps panel's controls too.
    for (QWidget* w :
         window->Steps->Dock()->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<QLabel*>(w)) {
            EXPECT_FALSE(w->toolTip().isEmpty()) << w->metaObject()->className();
        }
    }
    // Read from the definitions: Sepia's Strength 1..100 (50), Gaussian's Radius 0,1..250 (7,5),
    // Motion blur's Angle (22), Median's kernel list (Circular), ShadowHighlights' check (ticked).
    const QString sep(QChar::fromLatin1(window->DecimalSeparator()));
    Choose(kSepia);
    EXPECT_TRUE(PanelControls<TqxSliderEdit>()[0]->toolTip().startsWith("1 to 100, default 50."));
    EXPECT_TRUE(
        PanelControls<TqxSliderEdit>()[0]->toolTip().contains("Right-click resets it to the default"));
    Choose(kGaussian);
    EXPECT_TRUE(PanelControls<TqxSliderEdit>()[0]->toolTip().startsWith("0" + sep + "1 to 250" + sep +
                                                                        "0, default 7" + sep + "5."))
        << PanelControls<TqxSliderEdit>()[0]->toolTip().toStdString();
    Choose(kMotionBlur);
    EXPECT_TRUE(PanelControls<TqxAngleEdit>()[0]->toolTip().contains("default 22\u00b0. Right-click"));
    Choose(kMedian);
    EXPECT_TRUE(PanelControls<QComboBox>()[0]->toolTip().startsWith("Default: Circular kernel."));
    Choose(kShadowHighlights);
    EXPECT_TRUE(PanelControls<QCheckBox>()[0]->toolTip().startsWith("Ticked by default."));
    WaitForRun();
}

TEST_F(WindowMenus, TheThreadCountIsCaptionedAndReachedByTab) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kSepia);
    WaitForRun();
    QScrollBar* threads = window->ThreadsBar();
    EXPECT_FALSE(threads->accessibleName().isEmpty());
    EXPECT_EQ(window->ThreadsLabel()->buddy(), threads);
    // Tab from the effect's last control reaches the thread count, then the split view switch.
    PanelControls<TqxSliderEdit>().back()->setFocus();
    // The key goes to whatever holds the focus, so it does not matter whether the control or a
    // widget inside it took it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), threads);
    const int before = threads->value();
    // Right and Up give more threads, Left and Down fewer.
    QTest::keyClick(threads, Qt::Key_Right);
    // Eight threads are the upper end: from 4 the key gives 5, from 8 it stays at 8.
    EXPECT_EQ(threads->value(), std::min(before + 1, 8));
    QTest::keyClick(threads, Qt::Key_Down);
    QTest::keyClick(threads, Qt::Key_Left);
    // From 4 the three keys give 5, 4 and 3, which is min(5, 8) - 2. From 8 they give 8, 7 and 6.
    EXPECT_EQ(threads->value(), std::min(before + 1, 8) - 2);
    EXPECT_EQ(window->ThreadsLabel()->text(), QString("%1 threads").arg(threads->value()));
    QTest::keyClick(threads, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->SplitCheck());
}

TEST_F(WindowMenus, TheTitleNamesTheFileAndMarksAnUnsavedResult) {
    const QString caption = "Rovidiro DU by Tamberlo";
    EXPECT_EQ(window->windowTitle(), caption);
    ASSERT_TRUE(window->OpenPicture(picturePath));
    EXPECT_EQ(window->windowTitle(), caption + QString::fromUtf8(" \u2014 picture.png"));
    Tune(kSepia, 0, 70);
    const QString sepia =
        QString("Rovidiro DU [Sepia]   ") + kRovidiroHomePage + QString::fromUtf8(" \u2014 picture.png");
    EXPECT_EQ(window->windowTitle(), sepia); // a run alone is not an edit that could be lost
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    WaitForSteps();
    EXPECT_EQ(window->windowTitle(), sepia + " *");
    // Ctrl+S asks the first time, then saves there again without asking.
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    // The mark goes and the file exists only once the saving has ended, so the wait comes before
    // both checks.
    WaitForFiles();
    EXPECT_EQ(saveQuestions, 1);
    EXPECT_EQ(window->windowTitle(), sepia);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("saved.png")));
    Tune(kSepia, 0, 30);
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    WaitForSteps();
    EXPECT_EQ(window->windowTitle(), sepia + " *");
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    WaitForFiles();
    // Still 1: the second Ctrl+S went to the path of the first without a question.
    EXPECT_EQ(saveQuestions, 1);
    EXPECT_EQ(window->windowTitle(), sepia);
    Bitmap24 saved;
    // LoadPicture and SavePicture return something that is false on success, hence ASSERT_FALSE.
    // FirstDifference gives an empty text for equal pictures.
    ASSERT_FALSE(LoadPicture(dir.filePath("saved.png"), saved));
    EXPECT_EQ(FirstDifference(saved, window->View()->Picture()), "");
    // Undo and redo are edits too, until they come back to what was saved.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    WaitForSteps();
    // Undo shows the first applied step again, while the file holds the second, so the mark
    // returns. The redo below comes back to the saved state and clears it.
    EXPECT_EQ(window->windowTitle(), sepia + " *");
    EXPECT_TRUE(window->HasUnsavedApply());
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    WaitForSteps();
    EXPECT_EQ(window->windowTitle(), sepia);
    EXPECT_FALSE(window->HasUnsavedApply());
    // Ctrl+Shift+S always asks.
    Tune(kSepia, 0, 45);
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    WaitForSteps();
    EXPECT_EQ(window->windowTitle(), sepia + " *");
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    WaitForFiles();
    EXPECT_EQ(saveQuestions, 2);
    EXPECT_EQ(window->windowTitle(), sepia);
    // Another picture in another window carries its own name.
    const QString other = dir.filePath("other.png");
    ASSERT_FALSE(SavePicture(other, TestPicture(30, 20, 5)));
    TfrmMain second;
    ASSERT_TRUE(second.OpenPicture(other));
    // This window has had no run, so its title is the plain caption and the file name, without an
    // effect in brackets.
    EXPECT_EQ(second.windowTitle(), caption + QString::fromUtf8(" \u2014 other.png"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace

namespace {

TEST_F(WindowMenus, CtrlReturnInAValueBoxTakesTheTypedValueBeforeAnythingIsApplied) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Tune(kSepia, 0, 70);
    TqxSliderEdit* strength = PanelControls<TqxSliderEdit>()[0];
    strength->setFocus();
    QTest::keyClick(strength, Qt::Key_Space);
    // Space opens the box for typing. Editor() is used next, so the edit mode is made sure of
    // first.
    ASSERT_TRUE(strength->InEditMode());
    QLineEdit* editor = strength->Editor();
    // With the old text selected, the typed 20 replaces it instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, "20");
    // The result shown is still that of 70: it is not applied; the typed value is taken and rendered.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(strength->InEditMode());
    EXPECT_EQ(strength->Value(), 20);
    WaitForRun();
    // Checked after the run has ended, so an Apply that was merely delayed until then would be
    // noticed too.
    EXPECT_EQ(window->Steps->Steps().size(), 0u);
    QTest::keyClick(strength, Qt::Key_Return, Qt::ControlModifier);
    WaitForSteps();
    ASSERT_EQ(window->Steps->Steps().size(), 1u);
    TGfxValues v = window->Scheduler().GfxCurrentValues;
    // The expected picture is that of the typed 20, set here by hand rather than taken on trust
    // from the scheduler.
    v.GfxInt[0] = 20;
    EXPECT_EQ(FirstDifference(window->Steps->Original(), source), "");
    EXPECT_EQ(FirstDifference(window->View()->Picture(), Headless(v)), "");
}

} // namespace

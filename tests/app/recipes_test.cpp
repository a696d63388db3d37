// What the window keeps of a tuning: presets, recipes, the seeds of random runs, the fade, and the
// settings and command line that rovidiro-render reproduces bit for bit.
#include "app/main_window_fixture.h"
#include "app/preset_store.h"
#include "app/window_recipes.h"
#include "engine/fade.h"
#include "engine/recipe.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// system() returns a packed wait status, and WEXITSTATUS is valid only for a normal exit. A
// command ended by a signal gives -1, which no exit code equals.
int RunShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes one shell word of a path or text, whatever blanks or quotes it contains.
std::string Quoted(const QString& s) {
    return ShellQuote(s).toStdString();
}

// A file that cannot be opened gives a null string, which compares equal to the content of an
// empty file.
QString ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A short write counts as failure too. The file is closed on return, so the window or a tool can
// read it at once.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Fixture for tests that tune an effect on an opened picture and compare what the window shows
// with other ways to render it: Headless, the scheduler alone, or the command line tool through
// RenderedByTool.
class WindowRecipesTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Presets go below the test's own folder, so each test starts with none and the user's own
        // are not touched. It is set before anything is saved or listed.
        Recipes().Presets().SetRoot(dir.filePath("presets"));
        ASSERT_TRUE(window->OpenPicture(picturePath));
    }
    WindowRecipes& Recipes() { return *window->Recipes; }

    // Chooses the effect and sets its sliders one after another, each change restarting the run
    // live, then waits for the last run's end.
    void Tune(int id, std::initializer_list<std::pair<int, double>> sliders) {
        // With an empty slider list this only chooses the effect and waits for its run.
        if (window->FxPanelId != id) Choose(id);
        for (const auto& [index, value] : sliders)
            PanelControls<TqxSliderEdit>()[std::size_t(index)]->SetValue(value);
        WaitForRun();
    }
    // A reference to the picture the view holds at the moment. A test that compares before and
    // after a change has to copy it first.
    const Bitmap24& Shown() { return window->View()->Picture(); }

    // Runs the tool with the options, then the input and the output path. The two paths are quoted
    // here; anything in `arguments` that needs quotes must come quoted. Failures are only
    // recorded, and the test goes on with whatever picture was read.
    Bitmap24 RenderedByTool(const std::string& arguments, const QString& out) {
        Bitmap24 written;
        const int rc = RunShell(std::string(ROVIDIRO_RENDER_PATH) + " " + arguments + " " +
                                Quoted(picturePath) + " " + Quoted(out));
        EXPECT_EQ(rc, 0) << arguments;
        EXPECT_FALSE(LoadPicture(out, written)) << arguments;
        return written;
    }
};

} // namespace

TEST_F(WindowRecipesTest, TheContextMenuOffersEveryAction) {
    QStringList texts;
    for (QAction* a : window->View()->actions()) texts << a->text();
    for (const char* text : {"Presets", "Save settings as preset\u2026", "Manage presets\u2026",
                             "Import preset\u2026", "Export preset\u2026", "Save recipe\u2026",
                             "Open recipe\u2026", "Fade\u2026", "Copy as command line"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
}

TEST_F(WindowRecipesTest, APresetSavedAndLoadedRestoresTheValues) {
    struct Case {
        int effect;
        double tuned, other;
    };
    // One slider with whole numbers and one with fractions, so that 12.5 also has to survive the
    // way through the text file.
    for (const Case c : {Case{kSepia, 77, 20}, Case{kGaussian, 12.5, 3.5}}) {
        Tune(c.effect, {{0, c.tuned}});
        const TGfxValues tuned = window->Scheduler().GfxCurrentValues;
        // The name has a colon and a slash, which cannot simply go into a file name. The list must
        // give it back unchanged, while the file stays inside the effect's folder.
        ASSERT_TRUE(Recipes().SavePreset(QStringLiteral("Mine: a/b")));
        const std::vector<PresetEntry> entries = Recipes().Presets().List(c.effect);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].Name, QStringLiteral("Mine: a/b"));
        EXPECT_TRUE(entries[0].Path.startsWith(Recipes().Presets().FolderOf(c.effect) + '/'));

        // Moves away from the saved value first, otherwise loading would have nothing to restore.
        Tune(c.effect, {{0, c.other}});
        ASSERT_TRUE(Recipes().LoadPreset(entries[0].Path));
        EXPECT_FALSE(window->FxThreadDone); // loading restarts the run
        WaitForRun();
        EXPECT_DOUBLE_EQ(PanelControls<TqxSliderEdit>()[0]->Value(), c.tuned);
        EXPECT_EQ(window->Scheduler().GfxCurrentValues, tuned);
        EXPECT_EQ(FirstDifference(Shown(), Headless(tuned)), "");
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    PresetStore& store = Recipes().Presets();
    // Rename, Save and Remove return an error text, and an empty one means success.
    EXPECT_EQ(store.Rename(kSepia, QStringLiteral("Mine: a/b"), QStringLiteral("Warm")), "");
    ASSERT_EQ(store.List(kSepia).size(), 1u);
    EXPECT_EQ(store.List(kSepia)[0].Name, QStringLiteral("Warm"));
    ASSERT_TRUE(store.Save(kSepia, QStringLiteral("Cold"), FxDefinitions[kSepia]).isEmpty());
    // "Warm" exists already. The rename is refused and both presets stay, as the count of 3 with
    // the dotted one confirms below.
    EXPECT_FALSE(store.Rename(kSepia, QStringLiteral("Cold"), QStringLiteral("Warm")).isEmpty());
    EXPECT_FALSE(store.Save(kSepia, QStringLiteral("  "), FxDefinitions[kSepia]).isEmpty());
    // These are 100 characters but 300 bytes in UTF-8, while common file systems allow 255 bytes
    // in a name; counting characters would not be enough.
    EXPECT_TRUE(store.Save(kSepia, QString(100, QChar(0x263A)), FxDefinitions[kSepia]).contains("too long"));
    ASSERT_EQ(store.Save(kSepia, QStringLiteral(".dotted ../"), FxDefinitions[kSepia]), "");
    EXPECT_TRUE(store.Exists(kSepia, QStringLiteral(".dotted ../")));
    ASSERT_EQ(store.List(kSepia).size(), 3u); // a leading dot does not hide it
    EXPECT_EQ(store.Remove(kSepia, QStringLiteral(".dotted ../")), "");
    EXPECT_EQ(store.Remove(kSepia, QStringLiteral("Warm")), "");
    ASSERT_EQ(store.List(kSepia).size(), 1u);
    EXPECT_EQ(store.List(kSepia)[0].Name, QStringLiteral("Cold"));
}

TEST_F(WindowRecipesTest, ImportRefusesBadOrForeignFilesAndClampsWithoutWidening) {
    // Makes Sepia the shown effect, against which each imported file is checked.
    Tune(kSepia, {});
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* mentions;
    };
    // Each file is wrong in one way, and the message must say which. The first needs its length of
    // 12 given, since it contains zero bytes and would otherwise end at the first of them.
    const Case refused[] = {
        {"picture.preset", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 12), "not a text file"},
        {"diffuse.preset", QByteArray("# grain\n") + FxDefinitions[kDiffuse],
         "is a preset of Diffuse, not of Sepia"},
        {"two.preset", QByteArray(FxDefinitions[kSepia]) + "\n" + FxDefinitions[kSepia], "more than one"},
        {"odd.preset", "0;8;Sepia;E:Strength:1:100:50:50;C:Extra:1", "not those of effect 8"},
        {"empty.preset", "", "no definition"},
    };
    for (const Case& c : refused) {
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(WriteAll(path, c.bytes));
        // Emptied for each case, so the single message counted below belongs to this file.
        messages.clear();
        EXPECT_FALSE(Recipes().ImportPreset(path)) << c.file;
        ASSERT_EQ(messages.size(), 1) << c.file;
        EXPECT_TRUE(messages[0].contains(QString::fromLatin1(c.mentions))) << messages[0].toStdString();
    }
    messages.clear();
    EXPECT_FALSE(Recipes().ImportPreset(dir.filePath("missing.preset")));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(Recipes().Presets().List(kSepia).empty());

    // Hand-edited to 700 in a widened range: imported as 100 within the built-in 1..100.
    const QString hot = dir.filePath("hot.preset");
    ASSERT_TRUE(WriteAll(hot, "# Hot\n0;8;Sepia;E:Strength:1:1000:700:50\n"));
    messages.clear();
    ASSERT_TRUE(Recipes().ImportPreset(hot));
    // The import succeeds and still reports once, so the user learns that the value was changed.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Strength 700 is outside 1..100; using 100"))
        << messages[0].toStdString();
    ASSERT_EQ(Recipes().Presets().List(kSepia).size(), 1u);
    const PresetEntry stored = Recipes().Presets().List(kSepia)[0];
    EXPECT_EQ(stored.Name, QStringLiteral("Hot"));
    // The range 1..1000 of the file goes back to 1..100, and 700 becomes 100, the nearest value
    // inside. The name is "Hot", from the comment line, and not "hot" from the file name.
    EXPECT_EQ(ReadAll(stored.Path), QStringLiteral("# Hot\n0;8;Sepia;E:Strength:1:100:100:50\n"));
    ASSERT_TRUE(Recipes().ImportPreset(hot)); // a name taken already gets a number
    EXPECT_EQ(Recipes().Presets().List(kSepia).size(), 2u);
    EXPECT_TRUE(Recipes().Presets().Exists(kSepia, QStringLiteral("Hot (2)")));

    ASSERT_TRUE(Recipes().LoadPreset(stored.Path));
    WaitForRun();
    EXPECT_EQ(window->Scheduler().GfxCurrentValues.GfxInt[0], 100);
    EXPECT_EQ(PanelControls<TqxSliderEdit>()[0]->ValueMax(), 100);

    const QString exported = dir.filePath("exported.preset");
    ASSERT_TRUE(Recipes().ExportPreset(QStringLiteral("Hot"), exported));
    EXPECT_EQ(ReadAll(exported), ReadAll(stored.Path));
}

TEST_F(WindowRecipesTest, FadeBlendsTheResultOverTheSourceExactly) {
    Tune(kSepia, {{0, 100}});
    const Bitmap24 result = Shown();
    // If the effect had changed nothing, each blend below would equal the source and prove
    // nothing.
    ASSERT_FALSE(result.SamePixels(source));
    Recipes().SetOpacity(0);
    // Checked without a wait: changing the opacity blends the two pictures at hand and needs no
    // new run.
    EXPECT_EQ(FirstDifference(Shown(), source), "");
    Recipes().SetOpacity(100);
    EXPECT_EQ(FirstDifference(Shown(), result), "");
    Recipes().AskOpacity = [](int current) {
        EXPECT_EQ(current, 100);
        return std::optional<int>(37);
    };
    Recipes().Fade();
    EXPECT_EQ(Recipes().Opacity(), 37);
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) {
            const TRGB24 s = source.Pixel(x, y), r = result.Pixel(x, y), o = Shown().Pixel(x, y);
            // Source and result are mixed 63 to 37 in whole numbers, and the 50 rounds to the
            // nearest level. For 10 and 12 the sum is 630 + 444 + 50 = 1124, which gives 11;
            // without the 50 it would be 10.
            ASSERT_EQ(o.B, (s.B * 63 + r.B * 37 + 50) / 100) << x << "," << y;
            ASSERT_EQ(o.R, (s.R * 63 + r.R * 37 + 50) / 100) << x << "," << y;
        }
    // A new run is faded as it ends; Apply keeps the faded picture and the next result starts at 100 %.
    Tune(kSepia, {{0, 90}});
    EXPECT_EQ(FirstDifference(Shown(), Fade(source, Headless(window->Scheduler().GfxCurrentValues), 37)), "");
    const Bitmap24 faded = Shown();
    window->btnApplyClick();
    // The faded picture becomes the source of the next effect. The opacity has to return to 100,
    // or the next result would be weakened as well.
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, faded), "");
    EXPECT_EQ(Recipes().Opacity(), 100);
}

TEST_F(WindowRecipesTest, TheZoomedOutPreviewShowsTheFade) {
    PictureView* view = window->View();
    view->SetZoom(40); // drawn from the box-filtered levels
    Tune(kSepia, {{0, 100}});
    // Draws once at full opacity, so the view has had the chance to keep scaled levels of the
    // unfaded picture. The repaint after the change must not use them.
    view->Repaint();
    Recipes().SetOpacity(30);
    view->Repaint();
    // A new ScreenPicture has nothing kept from earlier drawing, so the expected image comes from
    // the current picture alone. It is filled with the view's background, since the area around
    // the picture is compared too.
    ScreenPicture fresh;
    QImage expected(view->BackBuffer().size(), QImage::Format_RGB32);
    expected.fill(view->Background);
    view->DrawPicture(view->Picture(), fresh, expected, QPoint(0, 0));
    EXPECT_EQ(view->BackBuffer(), expected);
}

TEST_F(WindowRecipesTest, CopiedDiffuseSettingsRenderTheDisplayedPicture) {
    // Changes in a row restart the run live: the picture shown is the last generation's seed alone.
    Tune(kDiffuse, {{1, 40}, {2, 30}, {1, 60}});
    window->CopyEffectSettings();
    const QString copied = QGuiApplication::clipboard()->text();
    ASSERT_TRUE(copied.startsWith("seed=")) << copied.toStdString();
    const TStepParse step = ParseStepLine(copied.toStdString());
    ASSERT_TRUE(step.Step) << step.Error;
    EXPECT_EQ(step.Step->Seed, window->Scheduler().GfxRandomSeed);
    // One thread and eight must give the same picture: the seed and the values decide it, not how
    // the work is divided.
    for (int threads : {1, 8})
        EXPECT_EQ(
            FirstDifference(RenderWithScheduler(source, step.Step->Values, threads, *step.Step->Seed).picture,
                            Shown()),
            "")
            << threads << " threads";
    EXPECT_EQ(FirstDifference(RenderedByTool("--definition " + Quoted(copied), dir.filePath("copied.png")),
                              Shown()),
              "");

    // A non-random effect's settings stay the plain definition string.
    Tune(kSepia, {});
    window->CopyEffectSettings();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), window->EffectSettingsText());
}

TEST_F(WindowRecipesTest, TheCopiedCommandLineRunThroughAShellReproducesThePicture) {
    // A name a shell would split and unquote (blanks, a quote and a dollar sign) and a tool would
    // take for an option (a leading '-'), opened by a path relative to another folder than the one
    // the command runs in.
    const QString odd = dir.filePath("-it's $HOME pic.png");
    ASSERT_TRUE(QFile::copy(picturePath, odd));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const bool opened = window->OpenPicture(QStringLiteral("-it's $HOME pic.png"));
    // The folder is put back before the result is asserted, because a failed assertion leaves the
    // test at once and later tests would run in the wrong folder.
    QDir::setCurrent(before);
    ASSERT_TRUE(opened);
    Tune(kDiffuse, {{0, 7}, {2, 25}});
    Recipes().SetOpacity(60);
    Recipes().CopyCommandLine();
    const QString command = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(command.contains("--seed ")) << command.toStdString();
    EXPECT_TRUE(command.contains("--opacity 60")) << command.toStdString();
    const QString tools = QFileInfo(QStringLiteral(ROVIDIRO_RENDER_PATH)).absolutePath();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    // Runs in another folder, so the input must be found without relying on the folder it was
    // opened from. The tool's folder is put in front of PATH because the command names the tool
    // without a path.
    const std::string script = "cd " + Quoted(dir.filePath("elsewhere")) + " && PATH=" + Quoted(tools) +
                               ":\"$PATH\" " + command.toStdString() + " 2>/dev/null";
    // The script is quoted once more as a single argument of sh -c, since the shell started by
    // system() reads the line first and would otherwise expand it.
    ASSERT_EQ(RunShell("/bin/sh -c " + Quoted(QString::fromStdString(script))), 0) << command.toStdString();
    Bitmap24 written;
    ASSERT_FALSE(LoadPicture(dir.filePath("elsewhere/result.png"), written));
    EXPECT_EQ(FirstDifference(written, Shown()), "");

    // Sepia draws no random numbers: no --seed.
    Tune(kSepia, {});
    EXPECT_FALSE(Recipes().CommandLineText().contains("--seed"));
}

TEST_F(WindowRecipesTest, AThreeStepRecipeFromTheWindowEqualsTheToolAndReplaysAsUndoableSteps) {
    // The three steps differ on purpose: one without a seed, one with a seed, and one with a fade.
    // The saved recipe is checked for exactly these differences.
    Tune(kBoxBlur, {{0, 3}, {1, 1}});
    window->btnApplyClick();
    Tune(kDiffuse, {{1, 30}});
    window->btnApplyClick();
    Tune(kSepia, {{0, 70}});
    Recipes().SetOpacity(37);
    window->btnApplyClick();
    const Bitmap24 final = Shown();
    ASSERT_EQ(FirstDifference(window->Scheduler().GfxSource, final), "");

    const QString recipe = dir.filePath("three.recipe");
    ASSERT_TRUE(Recipes().SaveRecipe(recipe));
    const TRecipeParse saved = ParseRecipe(ReadAll(recipe).toStdString());
    ASSERT_TRUE(saved.Steps) << saved.Error;
    ASSERT_EQ(saved.Steps->size(), 3u);
    EXPECT_FALSE((*saved.Steps)[0].Seed);
    EXPECT_TRUE((*saved.Steps)[1].Seed);
    EXPECT_EQ((*saved.Steps)[2].Opacity, 37);

    for (const char* threads : {"1", "8"})
        EXPECT_EQ(FirstDifference(
                      RenderedByTool(std::string("--threads ") + threads + " --recipe " + Quoted(recipe),
                                     dir.filePath(QStringLiteral("tool%1.png").arg(threads))),
                      final),
                  "")
            << threads << " threads";

    // Undone to the opened picture, the recipe replays as three Apply steps to the same picture.
    for (int i = 0; i < 3; ++i) window->UndoApply();
    // The replay has to start from the opened picture; on any other the same steps would give
    // another result.
    ASSERT_EQ(FirstDifference(Shown(), source), "");
    EXPECT_TRUE(Recipes().Recipe().empty());
    window->ThreadsBar()->setValue(8);
    ASSERT_TRUE(Recipes().OpenRecipe(recipe));
    // Compared without a wait, so OpenRecipe has to return with its steps finished.
    EXPECT_EQ(FirstDifference(Shown(), final), "");
    EXPECT_EQ(window->Steps->Steps().size(), 3u);
    EXPECT_EQ(Recipes().Recipe().size(), 3u);
    // Writing the replayed steps must give the text of the file again, seed and opacity included.
    EXPECT_EQ(WriteRecipe(Recipes().Recipe()), ReadAll(recipe).toStdString());
    window->UndoApply();
    EXPECT_EQ(Recipes().Recipe().size(), 2u);
    window->UndoApply();
    window->UndoApply();
    EXPECT_EQ(FirstDifference(Shown(), source), "");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // A recipe the window cannot read is refused and changes nothing.
    const QString newer = dir.filePath("newer.recipe");
    ASSERT_TRUE(WriteAll(newer, QByteArray("rovidiro-recipe 2\n") + FxDefinitions[kSepia]));
    EXPECT_FALSE(Recipes().OpenRecipe(newer));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("newer")) << messages[0].toStdString();
    // The three steps were undone above, so something to undo could only come from the refused
    // recipe.
    EXPECT_FALSE(window->CanUndo());
}

TEST(TextFiles, AFailedWriteSaysWhyAndLeavesWhatWasThere) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.recipe");
    ASSERT_TRUE(WriteAll(path, "old"));
    EXPECT_TRUE(WriteTextFile(dir.filePath("no/such/folder/x.recipe"), "abc").contains("x.recipe"));

    // A file size limit fails the write for real (EFBIG), as a full quota would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard limit stays, because an ordinary process could not
    // raise it again afterwards.
    const rlimit small{64, saved.rlim_max};
    // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error instead, so this comes before the limit is set.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error = WriteTextFile(path, QByteArray(4096, 'x'));
    // The limit is lifted before any expectation runs, since it holds for the whole process and
    // would also stop a test log that goes to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(error.contains("kept.recipe")) << error.toStdString();
    EXPECT_EQ(ReadAll(path), QStringLiteral("old"));
    // Hidden files are listed as well, so a temporary file left by the failed write would be
    // found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.recipe"});

    EXPECT_EQ(WriteTextFile(path, "new"), "");
    EXPECT_EQ(ReadAll(path), QStringLiteral("new"));
}

namespace {

// Runs `act` on the dialog that the next modal call opens, once it is shown.
void OnNextDialog(std::function<void(QDialog&)> act) {
    // Must be called before the modal call, which blocks: the timer fires inside the dialog's own
    // event loop. `act` is copied, because this function has returned by then.
    QTimer::singleShot(0, [act] {
        QElapsedTimer t;
        t.start();
        // Gives up after five seconds without running `act`, if no dialog appears. `act` has to
        // close the dialog, or the modal call does not return.
        while (t.elapsed() < 5000) {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                act(*d);
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    });
}

} // namespace

TEST_F(WindowRecipesTest, TheFadeDialogHoldsOurSliderAndPreviewsIt) {
    Tune(kSepia, {{0, 100}});
    const Bitmap24 result = Shown();
    // Each change of the slider shows at once; Cancel puts the old opacity back, OK keeps the new one.
    for (const bool accept : {false, true}) {
        // Capturing by reference works here because Fade() returns only after the dialog has
        // closed, while the locals still exist.
        OnNextDialog([&](QDialog& d) {
            const auto sliders = d.findChildren<TqxSliderEdit*>();
            ASSERT_EQ(sliders.size(), 1);
            EXPECT_EQ(sliders[0]->Value(), 100);
            sliders[0]->SetValue(37);
            EXPECT_EQ(FirstDifference(Shown(), Fade(source, result, 37)), "");
            if (accept)
                d.accept();
            else
                d.reject();
        });
        Recipes().Fade();
        EXPECT_EQ(Recipes().Opacity(), accept ? 37 : 100);
        EXPECT_EQ(FirstDifference(Shown(), accept ? Fade(source, result, 37) : result), "");
    }
}

TEST_F(WindowRecipesTest, ThePresetsSubmenuAndTheManageDialogWork) {
    Tune(kSepia, {{0, 64}});
    ASSERT_TRUE(Recipes().SavePreset(QStringLiteral("Sixty-four")));
    Tune(kSepia, {{0, 10}});

    QMenu* menu = nullptr;
    for (QAction* a : window->View()->actions())
        if (a->text() == QStringLiteral("Presets")) menu = a->menu();
    ASSERT_TRUE(menu);
    // The submenu is filled when it is about to show. It is not opened here, so the signal is sent
    // by hand, and again after each change.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Sixty-four"));
    menu->actions()[0]->trigger();
    WaitForRun();
    EXPECT_EQ(window->Scheduler().GfxCurrentValues.GfxInt[0], 64);

    // Answers the question for the new name without a dialog, and checks that the present name is
    // offered as the start.
    Recipes().AskText = [](const QString&, const QString&, const QString& initial) {
        EXPECT_EQ(initial, QStringLiteral("Sixty-four"));
        return std::optional<QString>(QStringLiteral("Strong"));
    };
    OnNextDialog([](QDialog& d) {
        auto* list = d.findChild<QListWidget*>();
        ASSERT_TRUE(list);
        list->setCurrentRow(0);
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Rename\u2026")) b->click();
        // Read straight after the click, so the renaming and the update of the list must both
        // happen within it.
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Strong"));
        d.accept();
    });
    Recipes().ManagePresets();
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Strong"));

    // Another effect has its own, empty list.
    Tune(kDiffuse, {});
    emit menu->aboutToShow();
    // An effect without presets shows one disabled entry rather than an empty menu.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

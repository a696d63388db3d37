// Saving, copying and the Apply history of the main window.
#include "app/main_window_fixture.h"
#include "tools/render_options.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScrollBar>

#include <cstdlib>
#include <memory>

#include <unistd.h>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Checks what the main window keeps of an effect's result: a saved file, the clipboard, and the
// sources that Apply leaves behind for undo and redo. The tests drive a real window and compare
// whole pictures with FirstDifference, which gives an empty text when two are equal. Work goes on
// in the background, so a test waits before it looks: WaitForRun for the displayed picture,
// WaitForFiles for a save and WaitForSteps for a source that may have to be rendered again. Text
// shown to the user collects in messages, where a test counts it.
class KeepingResults : public MainWindowTest {
  protected:
    // Runs Exposure/Contrast with the given exposure to its end.
    void Expose(int exposure) {
        // Chosen only when another panel is up, so a second call in the same test just moves the
        // slider.
        if (window->FxPanelId != kExposure) Choose(kExposure);
        PanelControls<TqxSliderEdit>()[0]->SetValue(exposure);
        WaitForRun();
    }
};

} // namespace

TEST_F(KeepingResults, SavedResultReloadsAsTheDisplayedPicture) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Expose(45);
    const QString out = dir.filePath("result.png");
    // True means only that the save was accepted; the file is complete, or has failed, once
    // WaitForFiles returns.
    ASSERT_TRUE(window->SaveResult(out));
    WaitForFiles();
    Bitmap24 reloaded;
    // A false result is success here, as it is for SavePicture.
    ASSERT_FALSE(LoadPicture(out, reloaded));
    EXPECT_EQ(FirstDifference(reloaded, window->View()->Picture()), "");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(KeepingResults, AFailedSaveSaysWhyAndWritesNothing) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    const QString out = dir.filePath("no/such/folder/result.png");
    // The missing folder is noticed before the call returns, so the message can be checked without
    // WaitForFiles.
    EXPECT_FALSE(window->SaveResult(out));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("result.png"));
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(KeepingResults, SavingOnAFullDiskSaysSoAndKeepsTheOldFile) {
    const QString small = dir.filePath("small");
    ASSERT_TRUE(QDir().mkpath(small));
    // The user is tested first, so without root no mount is tried and the test is skipped.
    if (::geteuid() != 0 ||
        std::system(("mount -t tmpfs -o size=1m rovidiro-test '" + small.toStdString() + "'").c_str()) != 0)
        GTEST_SKIP() << "needs root and a tmpfs mount: the full-disk case is not checked";
    // Unmounted however the test ends; lazily, in case a file there is still open.
    const std::unique_ptr<const QString, void (*)(const QString*)> unmount(&small, [](const QString* where) {
        // Runs when the pointer leaves scope, also after a failed ASSERT. It frees nothing: the
        // pointer holds the address of a local string, which is declared earlier and so outlives
        // it.
        std::system(("umount -l '" + where->toStdString() + "'").c_str());
    });
    ASSERT_TRUE(window->OpenPicture(picturePath));
    WaitForRun();
    const QString out = small + "/result.png";
    // The old result has to be in place before the filler takes the remaining space.
    ASSERT_TRUE(QFile::copy(picturePath, out));
    // With no count, dd writes until the disk is full and then fails, so its exit status says
    // nothing useful.
    std::system(("dd if=/dev/zero of='" + small.toStdString() + "/filler' bs=4k > /dev/null 2>&1").c_str());
    const auto contents = [&] {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray old = contents();
    // An unreadable file also gives an empty array, so without this check two failed reads would
    // compare as equal.
    ASSERT_FALSE(old.isEmpty());
    // The disk fills up on the writer's thread, after the save has started.
    ASSERT_TRUE(window->SaveResult(out));
    WaitForFiles();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toStdString(), "Cannot save \"result.png\": No space left on device.");
    // Compared as a bool, so a failure does not print both files' bytes.
    EXPECT_TRUE(contents() == old);
}

TEST_F(KeepingResults, SavingDuringARunIsRefused) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    // One thread makes the run last longer, so that the save below meets it still going.
    window->ThreadsBar()->setValue(1);
    Choose(kMedian); // long enough to still run
    // Had the run already ended, the refusal below would not be put to the test.
    ASSERT_FALSE(window->Scheduler().Idle());
    const QString out = dir.filePath("half.png");
    EXPECT_FALSE(window->SaveResult(out));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(messages.size(), 1);
    WaitForRun();
}

TEST_F(KeepingResults, UndoAndRedoStepThroughTheAppliedSources) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    const Bitmap24 original = window->Scheduler().GfxSource;
    Expose(30);
    window->ApplyButton()->click();
    const Bitmap24 first = window->Scheduler().GfxSource;
    // Apply makes the displayed result the new source, so the two agree right after the click.
    EXPECT_EQ(FirstDifference(first, window->View()->Picture()), "");
    Expose(31);
    window->ApplyButton()->click();
    const Bitmap24 second = window->Scheduler().GfxSource;
    // If both steps gave the same picture, the undo checks below would pass without any undo.
    EXPECT_NE(FirstDifference(first, second), "");

    window->UndoApply();
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, first), "");
    EXPECT_EQ(FirstDifference(window->View()->Picture(), first), "");
    window->UndoApply();
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, original), "");
    EXPECT_FALSE(window->CanUndo());
    window->UndoApply(); // nothing left: no change
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, original), "");
    window->RedoApply();
    // A redo may have to render its step, so its picture is waited for.
    WaitForSteps();
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, first), "");
    EXPECT_EQ(FirstDifference(window->View()->Picture(), first), "");
    EXPECT_TRUE(window->CanRedo());

    // The next run starts from the restored source.
    Expose(32);
    TGfxValues v = Defaults(kExposure);
    // The expected picture is built apart from the window: exposure 32 rendered from the first
    // applied source. A run started from the original or from the second source would differ.
    v.GfxInt[0] = 32;
    EXPECT_EQ(FirstDifference(window->View()->Picture(), RenderWithScheduler(first, v, 1).picture), "");
}

TEST_F(KeepingResults, ABudgetOfTwoPicturesStillUndoesAndRedoesToEveryAppliedSource) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    const std::size_t pictureBytes = std::size_t(source.Stride()) * std::size_t(source.Height());
    // The original and one more picture: every other one is rendered again when it is needed.
    window->Steps->SetBudget(2 * pictureBytes);
    // Entry 0 is the original and entry k the source after k Applies, five pictures in the end.
    std::vector<Bitmap24> sources{window->Scheduler().GfxSource};
    for (int e : {10, 20, 30, 40}) {
        Expose(e);
        window->ApplyButton()->click();
        WaitForSteps();
        sources.push_back(window->Scheduler().GfxSource);
    }
    ASSERT_EQ(window->Steps->Steps().size(), 4u);
    // The bound leaves room for one picture over the budget of two. Keeping all five sources would
    // take about five times pictureBytes and fail.
    EXPECT_LE(window->Steps->Stack()->CachedBytes(), 3 * pictureBytes);
    // The index names the source expected after the undo: 3 after the first one, 0, the original,
    // after the fourth.
    for (int k = 3; k >= 0; --k) {
        window->UndoApply();
        WaitForSteps();
        EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, sources[std::size_t(k)]), "") << k;
        EXPECT_EQ(FirstDifference(window->View()->Picture(), sources[std::size_t(k)]), "") << k;
    }
    EXPECT_FALSE(window->CanUndo());
    for (std::size_t k = 1; k <= 4; ++k) {
        window->RedoApply();
        WaitForSteps();
        EXPECT_EQ(FirstDifference(window->View()->Picture(), sources[k]), "") << k;
    }
    EXPECT_FALSE(window->CanRedo());
}

TEST_F(KeepingResults, CopiedSettingsRenderTheDisplayedResult) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Expose(-25);
    // A second value off its default shows that the text carries more than the exposure.
    PanelControls<TqxSliderEdit>()[1]->SetValue(40);
    WaitForRun();
    window->CopyEffectSettings();
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_EQ(text, window->EffectSettingsText());
    // The copied text goes in as a single argument. The file names only complete the command line;
    // just the parsed values are used.
    const ParseOutcome o = ParseRenderArguments({"--definition", text.toStdString(), "in.png", "out.png"});
    ASSERT_TRUE(o.request) << o.error;
    EXPECT_EQ(
        FirstDifference(RenderWithScheduler(source, o.request->values, 2).picture, window->View()->Picture()),
        "");

    window->CopyResult();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(source.Width(), source.Height()));
    const TRGB24 p = window->View()->Picture().Pixel(7, 5);
    EXPECT_EQ(copied.pixel(7, 5), qRgb(p.R, p.G, p.B));
}

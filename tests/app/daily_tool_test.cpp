// The window as a daily tool: the area-averaged preview, files opened and saved off the
// user-interface thread, the mended faults, the settings it keeps, its shortcuts, the unsaved-result
// question and the origin set on the canvas.
#include "app/main_window_fixture.h"
#include "area_mean_support.h"
#include "engine/catalogue.h"
#include "engine/definitions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWheelEvent>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Squares of `cell` pixels, black and white.
Bitmap24 Checkerboard(int w, int h, int cell) {
    // Integer division puts each pixel in a square, and the parity of the two square numbers added
    // together gives its colour. With cell 1, (0,0) is black and both (1,0) and (0,1) are white;
    // with cell 2, x = 3 and y = 0 give 1 + 0, so white.
    Bitmap24 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = ((x / cell + y / cell) % 2) ? 255 : 0;
            b.Pixel(x, y) = {v, v, v};
        }
    return b;
}

// Reads the frame as it was last painted, so a caller has to repaint first or it sees an older
// picture. The coordinates are the view's own, not the picture's.
QRgb FramePixel(PictureView* view, int sx, int sy) {
    return view->BackBuffer().pixel(sx, sy);
}

// The helpers lean on what MainWindowTest provides: the open window, the temporary folder, and
// hooks that answer the dialogs without a user. A test may destroy the window and start another,
// so pointers taken from the old one must not outlive window.reset().
class DailyTool : public MainWindowTest {
  protected:
    // SavePicture gives back something that tests true on failure, hence EXPECT_FALSE. The path is
    // returned even then, and the caller's own open of it fails next.
    QString Write(const QString& name, const Bitmap24& picture) {
        const QString path = dir.filePath(name);
        EXPECT_FALSE(SavePicture(path, picture));
        return path;
    }
    // Runs Exposure/Contrast with the given exposure to its end.
    void Expose(int exposure) {
        // Choosing is skipped when the effect is already shown, so a second call in one test just
        // moves the existing slider and lets the run follow from that.
        if (window->FxPanelId != kExposure) Choose(kExposure);
        PanelControls<TqxSliderEdit>()[0]->SetValue(exposure);
        WaitForRun();
    }
    // The split view's source half at the middle of the picture's last visible column.
    void ExpectSourceHalfShows(const Bitmap24& expected, const char* when) {
        // The colours are compared exactly, so this suits a picture shown at 100 % or more, where
        // one screen pixel comes from one picture pixel. Zoomed out, a screen pixel is a mean and
        // would match no single one.
        PictureView* view = window->View();
        view->Repaint();
        const PictureView::RenderRects r = view->GetRenderRectangles();
        // One column in from the last drawn one: with xDst 0 and dxDst 120 the sample is at column
        // 118.
        const int sx = r.xDst + r.dxDst - 2, sy = r.yDst + r.dyDst / 2;
        // A sample left of the divider would read the result half and prove nothing about the
        // source. A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_GT(sx, view->XBmp2Scr(window->SplitX)) << when;
        const TRGB24 p = expected.Pixel(view->XScr2Bmp(sx), view->YScr2Bmp(sy));
        EXPECT_EQ(FramePixel(view, sx, sy), qRgb(p.R, p.G, p.B)) << when;
    }
};

} // namespace

// A checkerboard of single pixels is the hardest case for a zoomed-out view: picking one pixel in
// every few gives stripes or solid black and white, while a true mean gives an almost even grey.
TEST_F(DailyTool, AFittedFineCheckerboardShowsItsMeanGreyAndAHundredPercentItsPixels) {
    for (const QSize size : {QSize(2400, 1800), QSize(4100, 2300)}) {
        const Bitmap24 board = Checkerboard(size.width(), size.height(), 1);
        ASSERT_TRUE(window->OpenPicture(Write("board.png", board)));
        PictureView* view = window->View();
        // The averaging is what is tested, so the fitted zoom must lie well under 100 %; a picture
        // that fitted at a larger scale would make the checks below meaningless.
        ASSERT_LT(view->Zoom(), 50);
        view->Repaint();
        const PictureView::RenderRects r = view->GetRenderRectangles();
        // Each screen pixel is the exact area mean of the squares it covers: grey, off by what its
        // edges cut of one colour more than of the other.
        const double s = view->Zoom() / 100, ox = view->XBmp2Scr(0), oy = view->YBmp2Scr(0);
        int worst = 0, worstFromGrey = 0;
        // The steps of 7 and 5 are odd, so neighbouring samples alternate between even and odd
        // screen positions and a pattern of period two cannot hide between them. The margins keep
        // the samples off the picture's edges.
        for (int sy = r.yDst + 40; sy < r.yDst + r.dyDst - 40; sy += 7)
            for (int sx = r.xDst + 2; sx < r.xDst + r.dxDst - 2; sx += 5) {
                // The screen pixel is mapped back to the span of the picture it covers. At 40 %
                // with the picture starting at 0, s is 0.4 and screen column 10 covers picture
                // columns 25 to 27.5.
                const TRGB24 m =
                    AreaMean(board, (sx - ox) / s, (sx + 1 - ox) / s, (sy - oy) / s, (sy + 1 - oy) / s);
                const int shown = qGray(FramePixel(view, sx, sy));
                worst = std::max(worst, std::abs(shown - qGray(m.R, m.G, m.B)));
                // At 40 % a pixel covers 2.5 by 2.5 squares; starting on a square's edge, one
                // colour exceeds the other by 0.25 of 6.25, which moves the mean about 5 from
                // mid-grey. An unaveraged square would be off by 127 or 128.
                worstFromGrey = std::max(worstFromGrey, std::abs(shown - 128));
            }
        // One level of difference is left for rounding between the view's mean and the
        // reference's.
        EXPECT_LE(worst, 1) << size.width();
        EXPECT_LE(worstFromGrey, 20) << size.width(); // never the squares' pattern itself

        view->SetZoom(100);
        view->Repaint();
        // The first two points are neighbours and so have opposite colours: a frame that is
        // blurred, or shifted by one pixel, fails on them.
        for (const QPoint at : {QPoint(10, 10), QPoint(11, 10), QPoint(300, 201), QPoint(401, 333)}) {
            const TRGB24 p = board.Pixel(view->XScr2Bmp(at.x()), view->YScr2Bmp(at.y()));
            EXPECT_EQ(FramePixel(view, at.x(), at.y()), qRgb(p.R, p.G, p.B)) << at.x() << "," << at.y();
        }
    }
}

// The view keeps reduced levels of the picture and updates them block by block as the workers
// report. A block missed or taken too early would stay wrong there, so the kept frame is compared
// with one drawn from nothing.
TEST_F(DailyTool, ThePreviewFollowsEveryBlockOfARunWhenZoomedOut) {
    const Bitmap24 big = TestPicture(1800, 1400, 5);
    ASSERT_TRUE(window->OpenPicture(Write("big.png", big)));
    window->View()->Repaint(); // the levels are built from the unfiltered picture
    window->ThreadsBar()->setValue(8);
    Choose(kSepia);
    WaitForRun();
    // Drawn from scratch, the finished result must look exactly as the incrementally kept preview.
    PictureView* view = window->View();
    view->Repaint();
    // The copy keeps this frame apart from the later repaints of the view.
    const QImage kept = view->BackBuffer().copy();
    // A new ScreenPicture holds no levels yet, so drawing through it derives them from the
    // finished picture instead of from what the run left behind.
    ScreenPicture fresh;
    QImage expected(kept.size(), QImage::Format_RGB32);
    // A new QImage has undefined contents, and the whole frame is compared, including what lies
    // outside the picture.
    expected.fill(view->Background);
    view->DrawPicture(view->Picture(), fresh, expected, QPoint(0, 0));
    EXPECT_EQ(kept, expected);

    // Painted all along the run: a paint between a worker's step and its copy of the block must not
    // leave the levels built from the block's old pixels.
    PanelControls<TqxSliderEdit>()[0]->SetValue(20);
    QElapsedTimer t;
    t.start();
    // Painting and event handling take turns on this thread while the workers write, so paints
    // fall at many points of the run. The limit of 20 seconds ends the loop if the run does not
    // finish.
    while (!window->FxThreadDone && t.elapsed() < 20000) {
        view->Repaint();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    WaitForRun();
    view->Repaint();
    // The first fresh copy already holds levels of the earlier result, so a second one is needed
    // for the new values.
    ScreenPicture again;
    expected.fill(view->Background);
    view->DrawPicture(view->Picture(), again, expected, QPoint(0, 0));
    EXPECT_EQ(view->BackBuffer(), expected);
}

// Apply makes the result the new input of the effects, so the original can no longer be read from
// GfxSource. The right half must keep showing the picture as opened, and change only when another
// file is opened.
TEST_F(DailyTool, TheSplitViewsRightHalfShowsTheOriginalThroughApplyUndoRedoAndOpen) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    QTest::mouseClick(window->SplitCheck(), Qt::LeftButton);
    ExpectSourceHalfShows(source, "after ticking");
    Expose(60);
    window->ApplyButton()->click();
    EXPECT_TRUE(window->HasUnsavedApply());
    // Shows that Apply really changed the input; without this the next check would pass even if
    // the view simply drew GfxSource.
    EXPECT_NE(FirstDifference(window->Scheduler().GfxSource, source), "");
    // The split view compares the original with the final picture, however many steps lie between.
    ExpectSourceHalfShows(source, "after Apply");
    Expose(20);
    window->ApplyButton()->click();
    ExpectSourceHalfShows(source, "after a second Apply");
    window->UndoApply();
    // Undo and Redo finish after the call returns, so the view is sampled once the step is done.
    WaitForSteps();
    ExpectSourceHalfShows(source, "after Undo");
    window->RedoApply();
    WaitForSteps();
    ExpectSourceHalfShows(source, "after Redo");
    // Applied steps are still unsaved here, and opening would be refused unless the question is
    // answered with Discard.
    unsavedAnswer = UnsavedChoice::Discard;
    const Bitmap24 other = TestPicture(120, 90, 77);
    ASSERT_TRUE(window->OpenPicture(Write("other.png", other)));
    ExpectSourceHalfShows(other, "after Open");
}

// The bar shows progress by its own width, so width 0 means empty. Opening a picture starts no run
// and must leave it so.
TEST_F(DailyTool, TheProgressBarIsEmptyBeforeTheFirstNotice) {
    EXPECT_EQ(window->ProgressBar()->width(), 0);
    ASSERT_TRUE(window->OpenPicture(picturePath));
    EXPECT_EQ(window->ProgressBar()->width(), 0);
}

TEST_F(DailyTool, ApplyAddsAStepOnlyForANewResultAndUndoRedoAreEnabledOnlyWithOne) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    EXPECT_FALSE(window->UndoAction()->isEnabled());
    EXPECT_FALSE(window->RedoAction()->isEnabled());
    Expose(0); // no change: the result is the source
    window->ApplyButton()->click();
    // Exposure 0 leaves the pixels as they were, and a step for it would give the user an Undo
    // that changes nothing.
    EXPECT_FALSE(window->CanUndo());
    EXPECT_FALSE(window->UndoAction()->isEnabled());
    Expose(50);
    window->ApplyButton()->click();
    window->ApplyButton()->click(); // nothing rendered since
    // Two clicks on one result count as one step; the button stays enabled all the same.
    EXPECT_EQ(window->Steps->Steps().size(), 1u);
    EXPECT_TRUE(window->ApplyButton()->isEnabled());
    EXPECT_TRUE(window->UndoAction()->isEnabled());
    EXPECT_FALSE(window->RedoAction()->isEnabled());
    // The single step is taken back, so nothing is left to undo and the same step becomes the one
    // to redo.
    window->UndoAction()->trigger();
    EXPECT_FALSE(window->UndoAction()->isEnabled());
    EXPECT_TRUE(window->RedoAction()->isEnabled());
}

// The times have three, four and six digits, so the label is tried with short and long texts.
TEST_F(DailyTool, TheElapsedTimeIsNeverCutAtThePanelsEdge) {
    for (long long ms : {840LL, 2226LL, 123456LL}) {
        window->ShowElapsed(ms);
        const QLabel* label = window->TimeLabel();
        EXPECT_EQ(label->text(), QString("Elapsed time: %1 MS").arg(ms));
        // Two things can cut the text: a label narrower than its text, and a label reaching past
        // the panel. QRect::right() is the last column inside, so a panel 200 wide allows at most
        // 199.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << ms;
        EXPECT_LE(label->geometry().right(), window->ToolsPanel()->width() - 1) << ms;
    }
}

TEST_F(DailyTool, TheOpenEffectListShowsEveryEntryWhole) {
    QComboBox* list = window->EffectList();
    // No picture is opened in this test, so the list is enabled by hand.
    list->setEnabled(true);
    // In the plain list style the open list is as wide as the closed one unless told otherwise.
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Windows")));
    // QStyleFactory gives null for a style it does not know.
    ASSERT_NE(plain, nullptr);
    list->setStyle(plain.get());
    list->showPopup();
    QAbstractItemView* popup = list->view();
    // The entries are drawn after a check-mark column of at least 20 pixels.
    for (int i = 0; i < list->count(); ++i) {
        const QString text = list->itemText(i);
        // The closed list and its popup may use different fonts, so the wider measure counts.
        const int advance = std::max(popup->fontMetrics().horizontalAdvance(text),
                                     list->fontMetrics().horizontalAdvance(text));
        // An entry starting at 0 with a text 150 wide needs a viewport of at least 170.
        EXPECT_LE(popup->visualRect(popup->model()->index(i, 0)).left() + 20 + advance,
                  popup->viewport()->width())
            << text.toStdString();
    }
    list->hidePopup();
    // setStyle does not take ownership, so the list has to let go of the style before the
    // unique_ptr destroys it at the end of the test.
    list->setStyle(nullptr);
}

TEST_F(DailyTool, TheSmallestWindowKeepsEveryControlVisible) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    // The request is smaller than the window allows, and Qt raises it to the minimum size; that
    // minimum is the size under test.
    window->resize(300, 250);
    EXPECT_GE(window->width(), window->minimumWidth());
    EXPECT_GE(window->height(), window->minimumHeight());
    for (int id = 0; id < kEffectCount; ++id) {
        Choose(id);
        // A widget's geometry is relative to its parent, so the comparison with the panel's height
        // holds for direct children alone.
        for (QWidget* w : window->Panel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_LE(w->geometry().bottom(), window->Panel()->height() - 1) << id;
        WaitForRun();
    }
    EXPECT_GE(window->TimeLabel()->y(), window->Panel()->geometry().bottom());
    EXPECT_LE(window->FitButton()->geometry().bottom(), window->height() - 1);
    EXPECT_GT(window->View()->width(), 100);
}

// The first window is changed and destroyed, then a second one is started on the same settings.
// Whatever it shows must have gone through the stored file.
TEST_F(DailyTool, SettingsSurviveARestart) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kMedian);
    PanelControls<TqxSliderEdit>()[0]->SetValue(25);
    WaitForRun();
    Choose(kHalftone);
    PanelControls<TqxSliderEdit>()[0]->SetValue(7.5);
    WaitForRun();
    window->ThreadsBar()->setValue(7);
    QTest::mouseClick(window->SplitCheck(), Qt::LeftButton);
    window->resize(900, 640);
    // The text is copied out because the window that holds it is gone after the reset.
    const QString median = QString::fromStdString(window->FxCtrls[kMedian]);
    window.reset();

    StartWindow();
    EXPECT_EQ(QString::fromStdString(window->FxCtrls[kMedian]), median);
    // Slot 0 of the median holds the kernel choice and slot 1 the radius, which is why the
    // slider's 25 is looked up at index 1.
    EXPECT_EQ(ValuesFromDefinition(window->FxCtrls[kMedian], '.').GfxInt[1], 25);
    EXPECT_FLOAT_EQ(ValuesFromDefinition(window->FxCtrls[kHalftone], '.').GfxFloat[0], 7.5f);
    EXPECT_EQ(window->ThreadsBar()->value(), 7);
    EXPECT_EQ(window->ThreadsLabel()->text(), "7 threads");
    EXPECT_TRUE(window->SplitCheck()->isChecked());
    EXPECT_EQ(window->size(), QSize(900, 640));
    ASSERT_EQ(window->RecentFiles().size(), 1);
    EXPECT_EQ(window->RecentFiles()[0], QFileInfo(picturePath).absoluteFilePath());
    ASSERT_EQ(window->RecentMenu()->actions().size(), 1);
    EXPECT_TRUE(window->Scheduler().Idle()); // nothing runs on start
    // A separate QSettings object reads the stored value itself, not the window's idea of it.
    EXPECT_EQ(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Rovidiro", "Rovidiro")
                  .value("Folders/Open")
                  .toString(),
              QFileInfo(picturePath).absolutePath());
    // The menu entry opens the file in the background, so the checks wait for it.
    window->RecentMenu()->actions()[0]->trigger();
    WaitForFiles();
    EXPECT_TRUE(window->EffectList()->isEnabled());
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, source), "");
}

TEST_F(DailyTool, AGarbageOrForeignSettingsFileIsHarmless) {
    // The old window goes first, so that nothing it stores on its way out lands on top of the file
    // written below.
    window.reset();
    QDir().mkpath(dir.filePath("settings/Rovidiro"));
    QFile file(dir.filePath("settings/Rovidiro/Rovidiro.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x01\xff\xfe garbage [[[ = \n");
    // Each entry is wrong in its own way: a choice and a range the median does not have, a number
    // that is none, the text of a different effect, too many threads, a word for a switch, a
    // broken geometry and a number for the file list.
    file.write("[Effects]\n"
               "0=\"0;0;Median;B:Circular kernel,Square "
               "kernel:7;E:Radius:1:100000:99999:10;E:Percentil:0:100:-5:50\"\n"
               "4=\"0;4;Color halftone;F:Radius:1:2:300:nan:2,5\"\n"
               "8=\"0;9;Hybrid median;E:Level:1:7:2:2\"\n"
               "[General]\nThreads=99\nSplitView=maybe\nGeometry=@ByteArray(\\x1\\x2)\nRecentFiles=3\n");
    // Closing flushes the text to disk before the new window reads it.
    file.close();
    StartWindow();
    const TGfxValues median = ValuesFromDefinition(window->FxCtrls[kMedian], '.');
    EXPECT_EQ(median.GfxInt[0], 0);   // no eighth kernel: the default one
    // The stored 99999 fits the stored range of 1 to 100000, so trusting that range would let it
    // through; the built-in one brings it to 100. In the same way -5 becomes 0 in the next slot.
    EXPECT_EQ(median.GfxInt[1], 100); // clamped into the built-in range, not the stored one
    EXPECT_EQ(median.GfxInt[2], 0);
    EXPECT_EQ(window->FxCtrls[kHalftone], FxDefinitions[kHalftone]); // another layout: the built-in
    EXPECT_EQ(window->FxCtrls[kSepia], FxDefinitions[kSepia]);       // another effect's text: the built-in
    EXPECT_EQ(window->ThreadsBar()->value(), 8);
    EXPECT_FALSE(window->SplitCheck()->isChecked());
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kMedian);
    WaitForRun();
    // The panel must show the corrected value too, not just the definition behind it.
    EXPECT_EQ(PanelControls<TqxSliderEdit>()[0]->IntValue(), 100);
}

TEST_F(DailyTool, TheSaveDialogSuggestsTheInputAndTheEffectInTheInputsFolder) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    QString offered;
    // The hook stands in for the file dialog: it notes the suggested name and returns an empty
    // one, as a cancelled dialog does.
    window->AskSaveFileName = [&](const QString& suggested) {
        offered = suggested;
        return QString();
    };
    Choose(kHalftone);
    WaitForRun();
    window->SaveResultAs();
    EXPECT_EQ(offered, QDir(dir.path()).filePath("picture-Color halftone.png"));
    Choose(kShadowHighlights);
    WaitForRun();
    EXPECT_EQ(window->SuggestedSaveName(), QDir(dir.path()).filePath("picture-Shadow-Highlights.png"));
}

// Answers the next modal input dialog when it shows: notes the level it offers, then types `keys`
// into its box (all selected) and presses `finish`.
void AnswerInputDialog(int& offered, const QString& keys, Qt::Key finish) {
    // Must be called before the dialog opens: the dialog runs its own event loop and blocks the
    // caller, and the timer still fires inside that loop. `offered` is held by reference and has
    // to live until the answer is given.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &offered, keys, finish] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        // No dialog yet: the timer looks again 20 milliseconds later.
        if (!dialog) return;
        poll->deleteLater();
        auto* box = dialog->findChild<QSpinBox*>();
        ASSERT_NE(box, nullptr);
        // The offered level is read before the typing replaces it.
        offered = box->value();
        // With the old digit selected, typing 9 over 6 gives 9 instead of being added to it.
        box->selectAll();
        if (!keys.isEmpty()) QTest::keyClicks(box, keys);
        QTest::keyClick(box, finish);
    });
    poll->start(20);
}

TEST_F(DailyTool, APngSaveAsksForTheCompressionByKeyboardAndRemembersItAcrossARestart) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    // Puts the real dialog in place of the fixture's ready answer, since the keyboard handling is
    // part of the test.
    window->AskPngCompression = askPngByDialog;
    const QString first = dir.filePath("first.png"), cancelled = dir.filePath("cancelled.png");
    window->AskSaveFileName = [&](const QString&) { return first; };
    // No level is -1, so a dialog that was never answered shows up in the check for 6.
    int offered = -1;
    AnswerInputDialog(offered, QStringLiteral("9"), Qt::Key_Return);
    window->SaveResultAs();
    WaitForFiles();
    EXPECT_EQ(offered, 6);
    Bitmap24 written;
    ASSERT_FALSE(LoadPicture(first, written));
    EXPECT_EQ(FirstDifference(written, source), "");

    // Escape cancels the save; the offered level is the last answer.
    window->AskSaveFileName = [&](const QString&) { return cancelled; };
    AnswerInputDialog(offered, QString(), Qt::Key_Escape);
    window->SaveResultAs();
    WaitForFiles();
    EXPECT_EQ(offered, 9);
    EXPECT_FALSE(QFile::exists(cancelled));

    // Another format asks nothing; a new window offers the level remembered.
    int asked = 0;
    window->AskPngCompression = [&](int current) {
        ++asked;
        return std::optional<int>(current);
    };
    window->AskSaveFileName = [&](const QString&) { return dir.filePath("other.jpg"); };
    window->SaveResultAs();
    WaitForFiles();
    // The counter proves that the hook was not called for a JPEG name.
    EXPECT_EQ(asked, 0);
    window.reset();
    StartWindow();
    ASSERT_TRUE(window->OpenPicture(picturePath));
    window->AskPngCompression = [&](int current) {
        offered = current;
        return std::optional<int>(0);
    };
    const QString stored = dir.filePath("stored.png");
    window->AskSaveFileName = [&](const QString&) { return stored; };
    window->SaveResultAs();
    WaitForFiles();
    // The level 9 has outlived a cancelled save, a JPEG save and a restart.
    EXPECT_EQ(offered, 9);
    // Level 0 stores the rows: larger than the level-9 file of the same picture.
    EXPECT_GT(QFileInfo(stored).size(), QFileInfo(first).size());
}

TEST_F(DailyTool, APictureMadeRgbSaysSoInTheStatusLineUntilTheNextOne) {
    const QString grey = dir.filePath("grey.png");
    ASSERT_TRUE(QImage(picturePath).convertToFormat(QImage::Format_Grayscale8).save(grey)); // Qt's writer
    ASSERT_TRUE(window->OpenPicture(grey));
    EXPECT_TRUE(window->View()->StatusText().startsWith(QStringLiteral("\"grey.png\" holds grey pixels")))
        << window->View()->StatusText().toStdString();
    ASSERT_TRUE(window->OpenPicture(picturePath));
    // The note belongs to the picture that caused it; left standing, it would be read as being
    // about the new one.
    EXPECT_EQ(window->View()->StatusText(), QString());
}

TEST_F(DailyTool, ResetRestoresTheBuiltInDefinitionAndRestartsTheRun) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kMedian);
    PanelControls<TqxSliderEdit>()[0]->SetValue(25);
    WaitForRun();
    window->ResetEffect();
    // Checked straight after the call, before events are handled, so it shows that the reset
    // itself started a run.
    EXPECT_FALSE(window->FxThreadDone);
    EXPECT_EQ(PanelControls<TqxSliderEdit>()[0]->IntValue(), 10);
    EXPECT_EQ(window->Scheduler().GfxCurrentValues.GfxInt[1], 10);
    WaitForRun();
    EXPECT_EQ(window->EffectSettingsText().toStdString(), FxDefinitions[kMedian]);
    // The displayed pixels are compared with a run of the engine without the window, using the
    // default values, so the reset is proved on the result and not just on the controls.
    EXPECT_EQ(FirstDifference(window->View()->Picture(), Headless(Defaults(kMedian))), "");
}

TEST_F(DailyTool, KeyboardZoomShowsTheLevelAndArrowsPan) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    PictureView* view = window->View();
    view->setFocus();
    QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->Zoom(), 150);
    EXPECT_EQ(view->ZoomNote(), "150 %");
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->Zoom(), 100);
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    const double fitted = view->Zoom();
    EXPECT_GT(fitted, 100); // the small picture is enlarged to fit
    // Moves the zoom far from 100 %, so that the next key has something to change.
    view->SetZoom(3000);
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->Zoom(), 100);

    // At 2000 % one picture pixel takes 20 screen pixels, so the small picture is larger than the
    // view and there is room to pan.
    view->SetZoom(2000);
    // Panning is measured by which picture pixel lies under a fixed screen point: moving right
    // brings a higher column there.
    const int column = view->XScr2Bmp(100), row = view->YScr2Bmp(100);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_GT(view->XScr2Bmp(100), column);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_GT(view->YScr2Bmp(100), row);
    QTest::keyClick(view, Qt::Key_Left);
    // Left has to undo Right exactly, so both use the same step.
    EXPECT_EQ(view->XScr2Bmp(100), column);
}

// Nothing has been applied, so no question about unsaved work holds the window open.
TEST_F(DailyTool, CtrlQClosesTheWindow) {
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(DailyTool, TheWheelOverASliderOrADialStepsItAsTheArrowKeys) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kMotionBlur); // an angle dial and a slider
    WaitForRun();
    auto* dial = PanelControls<TqxAngleEdit>()[0];
    auto* slider = PanelControls<TqxSliderEdit>()[0];
    // The two controls have different types and are driven through their common base. The arrow
    // key goes first and sets the measure for the wheel: if Right moves 10 to 11, a notch up must
    // then give 12.
    for (ValueControlBase* control : std::initializer_list<ValueControlBase*>{dial, slider}) {
        const int before = control->IntValue();
        QTest::keyClick(control, Qt::Key_Right);
        const int byKey = control->IntValue();
        ASSERT_NE(byKey, before);
        const QPointF at(control->width() / 2.0, control->height() / 2.0);
        // An angle of 120 is one notch of an ordinary wheel, as Qt counts in eighths of a degree.
        QWheelEvent up(at, control->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(control, &up);
        EXPECT_EQ(control->IntValue() - byKey, byKey - before);
        EXPECT_FALSE(window->FxThreadDone); // the run restarted
        WaitForRun();
        // The panel tells which value slot a control feeds; the check then shows that the wheel's
        // change reached the running effect and not just the control.
        const TControlSlot slot = *window->Panel()->SlotOf(control);
        EXPECT_EQ(window->Scheduler().GfxCurrentValues.GfxInt[std::size_t(slot.Index)], control->IntValue());
    }
}

TEST_F(DailyTool, AnUnsavedApplyAsksBeforeClosingOrOpening) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    window->close(); // nothing applied: no question
    EXPECT_EQ(unsavedQuestions, 0);
    window->show();
    Expose(40);
    window->ApplyButton()->click();
    // A copy, since the scheduler's picture is replaced further on.
    const Bitmap24 applied = window->Scheduler().GfxSource;
    EXPECT_TRUE(window->HasUnsavedApply());

    unsavedAnswer = UnsavedChoice::Cancel;
    // close() returns false when the window refuses the close event, which is how Cancel keeps it
    // open.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    const QString otherPath = Write("other.png", TestPicture(60, 40, 3));
    EXPECT_FALSE(window->OpenPicture(otherPath));
    // One question came from closing and one from opening; the earlier close with nothing applied
    // added none.
    EXPECT_EQ(unsavedQuestions, 2);
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, applied), "");

    // Save: the dialog's name is written, then the window goes.
    unsavedAnswer = UnsavedChoice::Save;
    const QString out = dir.filePath("kept.png");
    window->AskSaveFileName = [&](const QString&) { return out; };
    // The file is written in the background, so the window can go only after the save has ended.
    // The test therefore waits for the files and then handles the events that follow before it
    // looks at the window.
    window->close();
    WaitForFiles();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->HasUnsavedApply());
    Bitmap24 kept;
    ASSERT_FALSE(LoadPicture(out, kept));
    EXPECT_EQ(FirstDifference(kept, applied), "");
    EXPECT_EQ(unsavedQuestions, 3);

    // Discard: the other picture opens.
    window->show();
    // Saving cleared the unsaved state, so a new result has to be applied before the question can
    // come up again.
    Expose(41);
    window->ApplyButton()->click();
    unsavedAnswer = UnsavedChoice::Discard;
    EXPECT_TRUE(window->OpenPicture(otherPath));
    EXPECT_EQ(window->Scheduler().GfxSource.Width(), 60);
    EXPECT_EQ(unsavedQuestions, 4);
}

TEST_F(DailyTool, CtrlClickOnTheCanvasSetsTheOriginOfZoomBlur) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kZoomBlur);
    WaitForRun();
    PictureView* view = window->View();
    const QPoint at(view->XBmp2Scr(30), view->YBmp2Scr(60));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, at);
    // A reference, so the checks below read the values as they are after the click. The origin
    // runs from -1 to 1 over the picture and is kept to two decimals.
    const TGfxValues& v = window->Scheduler().GfxCurrentValues;
    EXPECT_FLOAT_EQ(v.GfxFloat[0], -0.5f); // 2 * 30 / 119 - 1 = -0.496
    EXPECT_FLOAT_EQ(v.GfxFloat[1], 0.35f); // 2 * 60 / 89 - 1 = 0.348
    EXPECT_FALSE(window->FxThreadDone);
    WaitForRun();
    // The expected picture is made from the rounded origin, as the run uses the rounded values and
    // not the exact point clicked.
    TGfxValues expected = Defaults(kZoomBlur);
    expected.GfxFloat[0] = -0.5f;
    expected.GfxFloat[1] = 0.35f;
    EXPECT_EQ(FirstDifference(view->Picture(), Headless(expected)), "");
    // The cross-hair marks the point; Sepia has no origin and shows none.
    view->Repaint();
    // Five pixels above the point lies on the upright arm of the cross-hair, which is white. At
    // 100 % this is picture pixel (30, 55), the one compared again once the mark is gone.
    EXPECT_EQ(FramePixel(view, at.x(), at.y() - 5), qRgb(255, 255, 255));
    Choose(kSepia);
    WaitForRun();
    view->Repaint();
    const TRGB24 p = view->Picture().Pixel(30, 55);
    EXPECT_EQ(FramePixel(view, at.x(), at.y() - 5), qRgb(p.R, p.G, p.B));
}

TEST_F(DailyTool, SavingRunsOffTheWindowsThreadAndKeepsTheResultAskedFor) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Expose(45);
    // Copied before the save starts, as the picture on display is changed while the file is being
    // written.
    const Bitmap24 asked = window->View()->Picture();
    const QString first = dir.filePath("first.png"), second = dir.filePath("second.png");
    ASSERT_TRUE(window->SaveResult(first));
    EXPECT_TRUE(window->Busy());
    EXPECT_EQ(window->View()->StatusText(), QString::fromUtf8("Saving first.png\u2026"));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // The second save is refused with a message naming the file still being written, and it is not
    // queued: its file must not exist at the end.
    EXPECT_FALSE(window->SaveResult(second)); // one save at a time
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("first.png"));
    Expose(-45); // the displayed result changes while the file is written
    WaitForFiles();
    EXPECT_EQ(window->View()->StatusText(), "");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    Bitmap24 saved;
    ASSERT_FALSE(LoadPicture(first, saved));
    // Shows that the save works on the pixels of the moment it was asked for; writing from the
    // displayed picture would mix in the run at -45.
    EXPECT_EQ(FirstDifference(saved, asked), "");
    EXPECT_FALSE(QFile::exists(second));
}

TEST_F(DailyTool, OpeningDecodesOffTheWindowsThread) {
    // True means that the decoding has begun, not that the picture is there; the old state stays
    // until the files are waited for.
    ASSERT_TRUE(window->BeginOpenPicture(picturePath));
    EXPECT_TRUE(window->Busy());
    EXPECT_EQ(window->View()->StatusText(), QString::fromUtf8("Opening picture.png\u2026"));
    EXPECT_FALSE(window->BeginOpenPicture(picturePath)); // one at a time
    EXPECT_EQ(messages.size(), 1);
    WaitForFiles();
    EXPECT_TRUE(window->EffectList()->isEnabled());
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, source), "");
    // Loading leaves the scheduler idle: a run starts when an effect is chosen, not when a picture
    // arrives.
    EXPECT_TRUE(window->Scheduler().Idle()); // no run on load
}

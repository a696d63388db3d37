// The main window end to end on the offscreen platform: opening, building panels, live runs driven
// by real mouse events, write-back, Apply and the split view, messages, and closing during a run.
#include "app/main_window_fixture.h"
#include "controls/angle_edit.h"
#include "controls/slider_edit.h"
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/gfx_math.h"
#include "engine/headless_render.h"
#include "engine/test_support.h"
#include "platform/picture_io.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace rovidiro;
using namespace rovidiro::test;

// The window opens here with no picture, so the effect list is filled but disabled. Opening a
// picture enables the list without choosing an effect, which is why the scheduler stays idle and
// the view shows the file's own pixels.
TEST_F(MainWindowTest, StartsEmptyAndOpensAPictureWithoutARun) {
    EXPECT_EQ(window->windowTitle(), "Rovidiro DU by Tamberlo");
    EXPECT_FALSE(window->EffectList()->isEnabled());
    EXPECT_EQ(window->EffectList()->count(), kEffectCount);
    EXPECT_EQ(window->EffectList()->itemText(kHistogram), "Histogram equalize");
    // The panel is docked at the right edge: 1051 - 149 = 902 is its left side, which leaves the
    // columns before it to the view.
    EXPECT_EQ(window->ToolsPanel()->geometry(), QRect(1051 - 149, 0, 149, 689));
    EXPECT_EQ(window->ApplyButton()->geometry(), QRect(6, 619, 139, 25));
    EXPECT_FALSE(window->ApplyButton()->isEnabled());

    ASSERT_TRUE(window->OpenPicture(picturePath));
    EXPECT_TRUE(window->EffectList()->isEnabled());
    EXPECT_TRUE(window->Scheduler().Idle());
    EXPECT_TRUE(window->FxThreadDone);
    // Both copies must match the file: the one the view draws and the one the next run reads. A
    // run from a stale source would show the wrong picture.
    EXPECT_EQ(FirstDifference(window->View()->Picture(), source), "");
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, source), "");
    // The divider starts in the middle of the picture: 120 columns / 2 = 60.
    EXPECT_EQ(window->SplitX, 60);
    EXPECT_TRUE(messages.isEmpty());
}

// A failed open must leave the earlier picture, the scheduler's source and the enabled list as
// they were, and tell the user once with the file's name.
TEST_F(MainWindowTest, ABrokenFileKeepsThePictureItHad) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    const QString broken = dir.filePath("broken.png");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
    // Closing flushes the buffered text to disk, so the window reads a file with wrong content and
    // not an empty one.
    f.close();
    EXPECT_FALSE(window->OpenPicture(broken));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("broken.png"));
    EXPECT_EQ(FirstDifference(window->View()->Picture(), source), "");
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, source), "");
    EXPECT_TRUE(window->EffectList()->isEnabled());
}

// The panel is laid out downwards from the definition's items, so the expected positions are
// computed from the check box's real height, which depends on the platform's style.
TEST_F(MainWindowTest, ShadowHighlightsPanelFollowsItsDefinition) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kShadowHighlights);
    // The effect's caption, then the picture's name.
    EXPECT_EQ(window->windowTitle(), QString("Rovidiro DU [ShadowHighlights]   ") + kRovidiroHomePage +
                                         QString::fromUtf8(" \u2014 picture.png"));
    const auto checks = PanelControls<QCheckBox>();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0]->text(), "Use value in HSV");
    EXPECT_TRUE(checks[0]->isChecked());
    EXPECT_EQ(checks[0]->y(), 0);
    const auto sliders = PanelControls<TqxSliderEdit>();
    ASSERT_EQ(sliders.size(), 4u);
    const int below = checks[0]->height() + 8;
    // Sliders are 32 apart (24 high and a gap of 8), with 16 more before the third. With a check
    // box 17 high, below is 25 and the tops are 35, 67, 115 and 147.
    const int tops[] = {below + 10, below + 10 + 32, below + 10 + 64 + 16, below + 10 + 96 + 16};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sliders[i]->geometry(), QRect(0, tops[i], 137, 24)) << i;
        EXPECT_EQ(sliders[i]->EditSize(), 32);
    }
    EXPECT_EQ(sliders[0]->Caption(), "Highlight");
    EXPECT_EQ(sliders[3]->Caption(), "Blacks");
    // Choosing the effect started a run as well as building the panel. It is allowed to finish
    // before TearDown destroys the window.
    WaitForRun();
}

// Slots are numbered separately for each class: the halftone slider is Float 0 while its three
// dials are Int 0 to 2. A control bound to the wrong slot would feed its value to another
// parameter of the filter.
TEST_F(MainWindowTest, ColorHalftoneAndZoomBlurPanels) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kHalftone);
    auto sliders = PanelControls<TqxSliderEdit>();
    ASSERT_EQ(sliders.size(), 1u);
    EXPECT_EQ(sliders[0]->EditSize(), 48);
    EXPECT_EQ(sliders[0]->FloatDecimals(), 1);
    EXPECT_EQ(window->Panel()->SlotOf(sliders[0]), (TControlSlot{SlotClass::Float, 0}));
    EXPECT_DOUBLE_EQ(sliders[0]->Value(), 2.5);
    const auto dials = PanelControls<TqxAngleEdit>();
    ASSERT_EQ(dials.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dials[i]->height(), 33);
        EXPECT_EQ(window->Panel()->SlotOf(dials[i]), (TControlSlot{SlotClass::Int, i}));
    }
    // The defaults reach the scheduler's values as soon as the panel is built, before the run has
    // ended; slot 1 belongs to the second dial.
    EXPECT_EQ(window->Scheduler().GfxCurrentValues.GfxInt[1], 162);
    WaitForRun();

    Choose(kZoomBlur);
    const auto lists = PanelControls<QComboBox>();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->count(), 3);
    EXPECT_EQ(lists[0]->currentText(), "Quality = High");
    // A list stores the index of its entry: High is the last of three, so 2. The list takes Int 0,
    // which moves the first slider to Int 1.
    EXPECT_EQ(window->Scheduler().GfxCurrentValues.GfxInt[0], 2);
    sliders = PanelControls<TqxSliderEdit>();
    ASSERT_EQ(sliders.size(), 3u);
    EXPECT_EQ(sliders[0]->Caption(), "Strength");
    EXPECT_EQ(window->Panel()->SlotOf(sliders[0]), (TControlSlot{SlotClass::Int, 1}));
    WaitForRun();
}

// Every change during the drag starts the render anew, so the final picture must belong to the
// last slider value alone, with no block left over from an earlier one.
TEST_F(MainWindowTest, DraggingASliderRestartsTheRunAndTheResultMatchesAHeadlessRender) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kSepia);
    auto sliders = PanelControls<TqxSliderEdit>();
    ASSERT_EQ(sliders.size(), 1u);
    TqxSliderEdit* strength = sliders[0];
    int changes = 0;
    // The window's own handler is kept and called from the counting one. Without that call the
    // drag would move the slider but never reach the scheduler.
    auto original = strength->OnChange;
    strength->OnChange = [&](QWidget* s) {
        ++changes;
        original(s);
    };
    QTest::mousePress(strength, Qt::LeftButton, {}, QPoint(20, 12));
    QTest::mouseMove(strength, QPoint(40, 12));
    QTest::mouseMove(strength, QPoint(70, 12));
    QTest::mouseRelease(strength, Qt::LeftButton, {}, QPoint(70, 12));
    EXPECT_GE(changes, 2);
    // Apply stays disabled while the run is unfinished, so a half-rendered picture can't become
    // the source.
    EXPECT_FALSE(window->ApplyButton()->isEnabled());
    WaitForRun();
    // The value is read back from the slider, not written as a number, because the mapping from
    // pixels to values is the slider's own affair.
    const int value = strength->IntValue();
    EXPECT_EQ(window->Scheduler().GfxCurrentValues.GfxInt[0], value);
    TGfxValues v = Defaults(kSepia);
    v.GfxInt[0] = value;
    EXPECT_EQ(FirstDifference(window->View()->Picture(), Headless(v)), "");
    // A finished run empties the bar again, writes the elapsed time and enables Apply.
    EXPECT_EQ(window->ProgressBar()->width(), 0);
    EXPECT_TRUE(window->TimeLabel()->text().startsWith("Elapsed time: "));
    EXPECT_TRUE(window->TimeLabel()->text().endsWith(" MS"));
    EXPECT_TRUE(window->ApplyButton()->isEnabled());
}

// Edited values live in the effect's definition string while another effect is shown. Leaving the
// effect writes them into FxCtrls, and coming back builds the panel from that string.
TEST_F(MainWindowTest, ValuesAreWrittenBackWhenTheEffectChanges) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kMedian);
    auto sliders = PanelControls<TqxSliderEdit>();
    ASSERT_EQ(sliders.size(), 2u);
    sliders[0]->SetValue(25);
    WaitForRun();
    Choose(kSepia);
    // In an E item the numbers after the caption are minimum, maximum, current value and default.
    // Only Radius's current value became 25; its default stays 10, so it can still be told apart
    // after the panel is rebuilt.
    EXPECT_EQ(window->FxCtrls[kMedian],
              "0;0;Median;B:Circular kernel,Square kernel:0;E:Radius:1:100:25:10;E:Percentil:0:100:50:50");
    WaitForRun();
    Choose(kMedian);
    sliders = PanelControls<TqxSliderEdit>();
    ASSERT_EQ(sliders.size(), 2u);
    EXPECT_EQ(sliders[0]->IntValue(), 25);
    EXPECT_DOUBLE_EQ(sliders[0]->DefaultValue(), 10);
    WaitForRun();
}

TEST_F(MainWindowTest, ApplyMakesTheResultTheSourceAndTheSplitViewComparesThem) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    ASSERT_EQ(window->View()->Zoom(), 100); // one picture pixel a screen pixel
    Choose(kExposure);
    auto sliders = PanelControls<TqxSliderEdit>();
    ASSERT_EQ(sliders.size(), 2u);
    sliders[0]->SetValue(60);
    WaitForRun();
    TGfxValues v = Defaults(kExposure);
    v.GfxInt[0] = 60;
    // The expected result of the first run, rendered without the window. It then serves as the
    // source for the expected second run.
    const Bitmap24 once = Headless(v);
    EXPECT_EQ(FirstDifference(window->View()->Picture(), once), "");
    window->ApplyButton()->click();
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, once), "");
    // The slider's 61 is now rendered over the applied picture, not over the file's. Comparing
    // with a render of once proves that Apply replaced the source.
    sliders[0]->SetValue(61);
    WaitForRun();
    v.GfxInt[0] = 61;
    EXPECT_EQ(FirstDifference(window->View()->Picture(), RenderWithScheduler(once, v, 1).picture), "");

    // The split view: the original right of the divider (not the applied source: the steps lie
    // between them), the result left of it, a dashed divider.
    QTest::mouseClick(window->SplitCheck(), Qt::LeftButton);
    ASSERT_TRUE(window->SplitCheck()->isChecked());
    window->View()->Repaint();
    window->View()->Repaint();
    const QImage& frame = window->View()->BackBuffer();
    const PictureView::RenderRects r = window->View()->GetRenderRectangles();
    const int c = window->View()->XBmp2Scr(window->SplitX);
    // The samples below reach 20 columns to either side of the divider, so both sides need that
    // much picture on the screen.
    ASSERT_GT(c, r.xDst + 20);
    ASSERT_LT(c, r.xDst + r.dxDst - 20);
    // The divider sits in the middle of the visible part of the picture. With all 120 columns
    // visible from column 0 that is 120 / 2 + 0 = 60.
    EXPECT_EQ(window->SplitX, r.dxSrc / 2 + r.xSrc);
    EXPECT_EQ(frame.pixel(c, 0), qRgb(255, 0, 255));
    EXPECT_EQ(frame.pixel(c, 3), qRgb(255, 0, 255));
    EXPECT_EQ(frame.pixel(c, 4), qRgb(255, 255, 255));
    EXPECT_EQ(frame.pixel(c, 9), qRgb(255, 0, 255));
    const int y = r.yDst + r.dyDst / 2;
    // Gives the colour the picture should show at a screen column of row y. It uses the view's own
    // conversion, so the comparison holds wherever the picture is placed.
    auto pictureAt = [&](const Bitmap24& b, int sx) {
        const TRGB24 p = b.Pixel(window->View()->XScr2Bmp(sx), window->View()->YScr2Bmp(y));
        return qRgb(p.R, p.G, p.B);
    };
    const Bitmap24& result = window->View()->Picture();
    const Bitmap24& src = window->Steps->Original();
    EXPECT_EQ(FirstDifference(src, source), "");
    // Sampling starts one column beside the divider, because column c itself holds the dashes and
    // no picture.
    for (int sx : {c + 1, c + 20, r.xDst + r.dxDst - 1})
        EXPECT_EQ(frame.pixel(sx, y), pictureAt(src, sx)) << sx;
    for (int sx : {r.xDst, c - 20, c - 1}) EXPECT_EQ(frame.pixel(sx, y), pictureAt(result, sx)) << sx;

    // A press within 9 columns of the divider and a drag move it, within the picture.
    const int start = c;
    QTest::mousePress(window->View(), Qt::LeftButton, {}, QPoint(start + 2, y));
    QTest::mouseMove(window->View(), QPoint(start - 30, y));
    QTest::mouseRelease(window->View(), Qt::LeftButton, {}, QPoint(start - 30, y));
    // The divider goes to the pointer itself, and the 2 columns between the press and the divider
    // are not kept as an offset. At zoom 100 it moves from column 60 to 30.
    EXPECT_EQ(window->SplitX, window->View()->XScr2Bmp(start - 30));
    window->SetSplitX(100000);
    // Positions past the edge are limited to the last column: 100000 becomes 119 in a picture 120
    // wide.
    EXPECT_EQ(window->SplitX, source.Width() - 1);
}

// An item the panel can't build must not stop the ones after it: Strength still gets its slider
// although an unknown item stands before it.
TEST_F(MainWindowTest, AnUnknownItemShowsTheMessageOncePerBuild) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    // The definition is replaced before the effect is chosen, because the panel is built from
    // FxCtrls at that moment. The last E item has three numbers instead of four and gives no
    // slider.
    window->FxCtrls[kSepia] = "0;8;Sepia;Q:odd:1;E:Strength:1:100:50:50;X;E:Short:1:2:3";
    Choose(kSepia);
    ASSERT_EQ(messages.size(), 2); // one for each unknown item
    EXPECT_EQ(messages[0], "Control not suported");
    EXPECT_EQ(PanelControls<TqxSliderEdit>().size(), 1u);
    WaitForRun();
    Choose(kSepia);
    // The second build reports both items again, 2 + 2 = 4: messages are not remembered from one
    // build to the next.
    EXPECT_EQ(messages.size(), 4);
    WaitForRun();
}

// No picture is open, so moving the bar has nothing to render and only the label changes.
TEST_F(MainWindowTest, ThreadCountLabelFollowsTheScrollBarAtOnce) {
    window->ThreadsBar()->setValue(8);
    EXPECT_EQ(window->ThreadsLabel()->text(), "8 threads");
    EXPECT_TRUE(window->Scheduler().Idle());
}

TEST_F(MainWindowTest, ClosingDuringARunEndsEveryWorker) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    window->ThreadsBar()->setValue(8);
    Choose(kMedian);
    EXPECT_FALSE(window->Scheduler().Idle());
    window->close();
    // No events are handled between close and this check, so close itself must wait for the
    // workers. One that outlived the window would report to a destroyed object.
    EXPECT_TRUE(window->Scheduler().Idle());
    EXPECT_TRUE(window->FxThreadDone);
}

// The new picture is smaller than the old one, so a late block of the 120 x 90 run could even lie
// outside the 70 x 50 picture.
TEST_F(MainWindowTest, OpeningAPictureDuringARunStopsItFirst) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    const Bitmap24 other = TestPicture(70, 50, 99);
    const QString otherPath = dir.filePath("other.png");
    ASSERT_FALSE(SavePicture(otherPath, other));
    window->ThreadsBar()->setValue(8);
    Choose(kMedian);
    ASSERT_FALSE(window->Scheduler().Idle());
    ASSERT_TRUE(window->OpenPicture(otherPath));
    EXPECT_TRUE(window->Scheduler().Idle());
    // No block of the stopped run lands in the new picture, however late its notices come.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(FirstDifference(window->View()->Picture(), other), "");
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, other), "");
    // A fresh run must still work after the stop and must read the new picture.
    Choose(kSepia);
    WaitForRun();
    EXPECT_EQ(
        FirstDifference(window->View()->Picture(), RenderWithScheduler(other, Defaults(kSepia), 1).picture),
        "");
}

namespace {
// The last block's filter waits until the test lets it go, so the test can act during it.
std::atomic<bool> gInLastBlock{false}, gReleaseLastBlock{false};
// Runs on a worker thread in place of the effect's filter, which is why the two flags are atomic.
// The loop ends only when gReleaseLastBlock is set, so a test that holds the block must also
// release it, or the worker never returns.
void HoldTheLastBlock(const TGfxBlockView& view, TGfxScratch&, const TGfxValues&) {
    // Blocks are counted from 0, so 24 is the last of the 25 in the grid.
    if (view.Block == 24) {
        gInLastBlock = true;
        while (!gReleaseLastBlock) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CopyBlock(view);
}
} // namespace

// Starts Sepia on one worker and waits (at most 20 s) until it holds the last block.
class MainWindowHoldingTest : public MainWindowTest {
  protected:
    void HoldSepiaInItsLastBlock();
};

// The flags are shared by the tests and must be cleared before the run. The override also has to
// be in place before Choose, which starts it. The wait can end by its time limit, so callers check
// gInLastBlock first, and they remove the override themselves.
void MainWindowHoldingTest::HoldSepiaInItsLastBlock() {
    gInLastBlock = false;
    gReleaseLastBlock = false;
    window->Scheduler().FilterOverride = HoldTheLastBlock;
    // With a single worker no other block can still be in work while the last one is held.
    window->ThreadsBar()->setValue(1);
    Choose(kSepia);
    QElapsedTimer t;
    t.start();
    while (!gInLastBlock && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST_F(MainWindowHoldingTest, ApplyDuringTheLastBlockChangesNothing) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    HoldSepiaInItsLastBlock();
    ASSERT_TRUE(gInLastBlock);
    ASSERT_FALSE(window->Scheduler().Idle());
    EXPECT_FALSE(window->ApplyButton()->isEnabled());
    // The handler is called directly because click() does nothing on a disabled button. The
    // handler has to refuse by itself while a run is going on.
    window->btnApplyClick();
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, source), "");
    // No undo step may appear either, since nothing was applied.
    EXPECT_FALSE(window->CanUndo());
    // The block must be let go before the wait, or WaitForRun would run into its time limit and
    // fail.
    gReleaseLastBlock = true;
    WaitForRun();
    // Removed only after the run has ended, when no worker can be using it any more.
    window->Scheduler().FilterOverride = nullptr;
    EXPECT_TRUE(window->ApplyButton()->isEnabled());
    EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, source), "");
}

namespace {
// Counts the paints a widget gets.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    // Returning false passes the event on, so the view still paints as usual while being counted.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};
} // namespace

// StopThreads can't interrupt a filter in the middle of a block, so it has to wait for it. The
// window must go on handling events meanwhile, or it would freeze for as long as the block takes.
TEST_F(MainWindowHoldingTest, AStopWaitsForTheBlockInHandWithTheWindowPainting) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    HoldSepiaInItsLastBlock();
    ASSERT_TRUE(gInLastBlock);
    // The block in hand is let go only from the event loop, after a paint: the stop returns only if
    // it kept handling events while it waited.
    PaintCounter counter;
    window->View()->installEventFilter(&counter);
    bool released = false;
    // update() only asks for a paint, which comes later from the event loop. The second timer
    // leaves 30 ms for it, then notes whether a paint was counted and releases the block.
    QTimer::singleShot(30, window.get(), [&] {
        window->View()->update();
        QTimer::singleShot(30, window.get(), [&] {
            released = counter.paints > 0;
            gReleaseLastBlock = true;
        });
    });
    // Should the stop not handle events, the block would be held for ever: let it go after a while.
    std::thread fallback([] {
        // Waits at most 1000 x 10 ms = 10 s and ends early once the block is released. If it has
        // to step in, released is still false when the stop returns, so the test fails instead of
        // hanging.
        for (int i = 0; i < 1000 && !gReleaseLastBlock; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        gReleaseLastBlock = true;
    });
    window->StopThreads();
    // A std::thread must be joined before it is destroyed, or the program is terminated.
    fallback.join();
    window->View()->removeEventFilter(&counter);
    window->Scheduler().FilterOverride = nullptr;
    EXPECT_TRUE(released);
    EXPECT_TRUE(window->Scheduler().Idle());
    EXPECT_TRUE(window->FxThreadDone);
    EXPECT_TRUE(window->ApplyButton()->isEnabled()); // the last worker's end was handled
}

// Both runs have the same source and the same values, so a difference can come only from the
// random numbers.
TEST_F(MainWindowTest, EachRunOfDiffuseDrawsFromTheClock) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kDiffuse);
    WaitForRun();
    // Taken as a copy, because the second run draws into the view's picture.
    const Bitmap24 first = window->View()->Picture();
    Choose(kDiffuse);
    WaitForRun();
    EXPECT_NE(FirstDifference(window->View()->Picture(), first), "");
}

// Goes through the whole catalogue in one window, so it also covers the change from each panel to
// the next and values left over from the effect before.
TEST_F(MainWindowTest, EveryEffectOfTheListBuildsItsPanelAndRendersAsHeadless) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    for (int id = 0; id < kEffectCount; ++id) {
        Choose(id);
        EXPECT_EQ(window->FxCurrentId, id);
        const TDefinition def = ParseDefinition(FxDefinitions[std::size_t(id)]);
        std::size_t valueItems = 0;
        // The comparison adds 1 for each item that is neither S nor L. The sum must equal the
        // number of direct children of the panel; widgets inside a control are not counted.
        for (const TDefinitionItem& item : WalkSlots(def)) valueItems += item.Kind != 'S' && item.Kind != 'L';
        EXPECT_EQ(std::size_t(
                      window->Panel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size()),
                  valueItems)
            << id;
        WaitForRun();
        if (id == 21) continue; // Diffuse draws from the clock in the window
        // The reference is rendered over the grid the scheduler uses, so both sides cut the
        // picture into the same blocks.
        EXPECT_EQ(FirstDifference(window->View()->Picture(),
                                  RenderOverGrid(source, Defaults(id), SchedulerGrid(source))),
                  "")
            << EffectCatalogue()[std::size_t(id)].ListText;
    }
    // No message at all means that no definition in the catalogue holds an item the panel doesn't
    // know.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MainWindowTest, ProgressBarGrowsTo137AtAHundredPercent) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    // The bar shows the blocks handed out, in whole percent of the grid as it always has.
    auto handedOut = [&](int n) {
        // The notice is made by hand and passed straight to the handler, so the bar can be checked
        // at every count without a run and its timing.
        TBlockNotice notice;
        notice.Rect = window->Scheduler().GfxBlocks[0];
        notice.HandedOut = n;
        notice.BlockCount = kGridBlocks;
        window->CMThreadUpdate(notice);
        return window->ProgressBar()->width();
    };
    EXPECT_EQ(handedOut(25), 137);
    // Two steps, first to whole percent and then to pixels: 1 block is 4 %, 137 x 4 / 100 = 5
    // pixels; 13 blocks are 52 %, 71 pixels. Going from 25 back to 1 also shows that the width
    // follows each notice and doesn't only grow.
    for (int n = 1; n <= 25; ++n) EXPECT_EQ(handedOut(n), MulDiv(137, MulDiv(n, 100, 25), 100)) << n;
    EXPECT_EQ(handedOut(1), MulDiv(137, 4, 100));
    EXPECT_EQ(handedOut(0), MulDiv(137, 4, 100)); // no progress: the bar keeps its width
}

TEST_F(MainWindowTest, WheelZoomKeepsThePointUnderThePointerAndSpaceScrolls) {
    // The picture is larger than the view at both zooms, so the anchor matters.
    const QString large = dir.filePath("large.png");
    ASSERT_FALSE(SavePicture(large, TestPicture(400, 300, 5)));
    ASSERT_TRUE(window->OpenPicture(large));
    PictureView* view = window->View();
    view->SetZoom(400);
    const QPoint at(300, 200);
    const int bx = view->XScr2Bmp(at.x()), by = view->YScr2Bmp(at.y());
    // Cleared first, so that the check after the wheel proves the zoom itself marked the split
    // view for redrawing.
    window->SplitDirty = false;
    // An angle delta of 120 is one notch of a usual wheel, and one notch doubles the zoom from 400
    // to 800.
    QWheelEvent wheel(QPointF(at), view->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    EXPECT_DOUBLE_EQ(view->Zoom(), 800);
    // One picture pixel covers 8 screen pixels at 800 %, so rounding the scroll position may move
    // the point by one column.
    EXPECT_NEAR(view->XScr2Bmp(at.x()), bx, 1);
    EXPECT_NEAR(view->YScr2Bmp(at.y()), by, 1);
    EXPECT_TRUE(window->SplitDirty);

    // Scrolling lasts as long as the space bar is held: the press switches the left button to
    // scrolling, and the release ends it and marks the split view as dirty.
    QTest::keyPress(view, Qt::Key_Space);
    EXPECT_EQ(view->Interaction(), PictureView::MouseInteraction::Scroll);
    const int before = view->XScr2Bmp(at.x());
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    // 100 screen pixels at 800 % are 12.5 picture pixels, so a column further left comes under the
    // point.
    QTest::mouseMove(view, at + QPoint(100, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at + QPoint(100, 0));
    EXPECT_LT(view->XScr2Bmp(at.x()), before); // the picture moved right under the pointer
    window->SplitDirty = false;
    QTest::keyRelease(view, Qt::Key_Space);
    EXPECT_EQ(view->Interaction(), PictureView::MouseInteraction::None);
    EXPECT_TRUE(window->SplitDirty);
}

TEST_F(MainWindowTest, SwatchesRadioButtonsAndLabelsOfAnInjectedDefinition) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    window->FxCtrls[kSepia] = "0;8;Sepia;L:Tone;Z:FF8000;R:warm:1;R:cold:0;E:Strength:1:100:50:50";
    QColor offered;
    QColor answer; // invalid: the user cancels
    // Stands in for the colour dialog. It holds answer by reference, so the test changes the next
    // reply simply by assigning to it.
    window->AskColor = [&](const QColor& initial) {
        offered = initial;
        return answer;
    };
    Choose(kSepia);
    WaitForRun();
    // A reference to the live values, so the later checks see what each click changed.
    TGfxValues& values = window->Scheduler().GfxCurrentValues;
    // The definition writes red, green, blue, while the stored number has red in its lowest byte:
    // FF8000 becomes 0x0080FF.
    EXPECT_EQ(values.GfxColors[0], 0x0080FFu);
    EXPECT_EQ(values.GfxRadio, 0);
    const auto labels = PanelControls<QLabel>();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->text(), "Tone");

    QWidget* swatch = nullptr;
    // The swatch is recognised by its size. Sliders are 137 x 24 too and have to be left out.
    for (QWidget* w : window->Panel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->size() == QSize(137, 24) && !qobject_cast<TqxSliderEdit*>(w)) swatch = w;
    ASSERT_NE(swatch, nullptr);
    // Cancelling the colour dialog still restarts the run, with the values unchanged.
    QTest::mouseClick(swatch, Qt::LeftButton);
    // The stored number is turned back into the right colour for the dialog: red 255, green 128,
    // blue 0.
    EXPECT_EQ(offered, QColor(255, 128, 0));
    EXPECT_FALSE(window->FxThreadDone);
    EXPECT_EQ(values.GfxColors[0], 0x0080FFu);
    WaitForRun();
    answer = QColor(1, 2, 3);
    QTest::mouseClick(swatch, Qt::LeftButton);
    // Red 1, green 2 and blue 3 are stored in reverse order as 0x030201.
    EXPECT_EQ(values.GfxColors[0], 0x030201u);
    WaitForRun();

    const auto radios = PanelControls<QRadioButton>();
    ASSERT_EQ(radios.size(), 2u);
    QTest::mouseClick(radios[1], Qt::LeftButton, {}, QPoint(6, radios[1]->height() / 2)); // on its circle
    // GfxRadio holds the index of the chosen button, counted from 0, so the second one gives 1.
    EXPECT_EQ(values.GfxRadio, 1);
    WaitForRun();
    Choose(kVignette);
    // Leaving the effect writes back the colour in the definition's own order, 010203, and moves
    // the 1 from warm to cold. The label and the untouched slider keep their text.
    EXPECT_EQ(window->FxCtrls[kSepia], "0;8;Sepia;L:Tone;Z:010203;R:warm:0;R:cold:1;E:Strength:1:100:50:50");
    WaitForRun();
}

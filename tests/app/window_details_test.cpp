// The window's smaller daily details, driven by real pointer and key events.
#include "main_window_fixture.h"

#include "metadata_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

namespace rovidiro::test {
namespace {

// Plays whole user tasks against a live main window, then checks what the user would see or find
// on disk: the divider and its cursor, the remembered effect, saved names and types, a refused
// file, the written resolution. The usual path is to open a picture, choose an effect, wait for
// the run and then look, since a check before the wait would read unfinished work. Files go into
// the fixture's folder, while the user's settings outlast a window that is reset. Tests that need
// exiftool or ImageMagick skip themselves without it.
class WindowDetailsTest : public MainWindowTest {
  protected:
    // A picture much larger than the view, so that fit shows several picture pixels per screen pixel.
    void OpenLarge() {
        const QString large = dir.filePath("large.png");
        // SavePicture's result tests as true on failure, so ASSERT_FALSE demands that the file was
        // written.
        ASSERT_FALSE(SavePicture(large, TestPicture(3200, 2400, 5)));
        ASSERT_TRUE(window->OpenPicture(large));
        WaitForFiles();
    }
};

TEST_F(WindowDetailsTest, TheSplitDividerIsGrabbedWithinSixScreenPixelsAndShowsAResizeCursor) {
    OpenLarge();
    Choose(kSepia);
    WaitForRun();
    QTest::mouseClick(window->SplitCheck(), Qt::LeftButton);
    ASSERT_TRUE(window->SplitCheck()->isChecked());
    PictureView* view = window->View();
    view->Repaint();
    ASSERT_LT(view->Zoom(), 50.0); // ten picture pixels are less than five screen pixels here
    const PictureView::RenderRects r = view->GetRenderRectangles();
    const int y = r.yDst + r.dyDst / 2;
    const struct Case {
        int offset; // screen pixels from the drawn divider
        bool grabs;
    } cases[] = {{6, true}, {-6, true}, {3, true}, {0, true}, {8, false}, {-9, false}, {20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // A case that grabs leaves the divider 60 screen pixels further left, so each round first
        // puts it back to the middle of the 3200 picture pixels.
        window->SetSplitX(1600);
        const int line = view->XBmp2Scr(window->SplitX);
        QTest::mouseMove(view, QPoint(line + c.offset, y));
        EXPECT_EQ(view->cursor().shape(), c.grabs ? Qt::SplitHCursor : Qt::ArrowCursor);
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(line + c.offset, y));
        QTest::mouseMove(view, QPoint(line - 60, y));
        EXPECT_EQ(view->cursor().shape(), c.grabs ? Qt::SplitHCursor : Qt::ArrowCursor);
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(line - 60, y));
        // A grabbed divider goes to the pointer itself and forgets where it was seized: pressed at
        // line + 6 and dropped at line - 60, it lands on line - 60, not on line - 66. A press that
        // missed must leave it at 1600.
        EXPECT_EQ(window->SplitX, c.grabs ? view->XScr2Bmp(line - 60) : 1600);
    }
    // Without the split view the pointer keeps its arrow over the divider's place.
    QTest::mouseClick(window->SplitCheck(), Qt::LeftButton);
    ASSERT_FALSE(window->SplitCheck()->isChecked());
    const int line = view->XBmp2Scr(window->SplitX);
    // One pixel off is well within the six that grab while the split is on, so an arrow here shows
    // that the cursor depends on the split view and not on SplitX alone.
    QTest::mouseMove(view, QPoint(line + 1, y));
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(WindowDetailsTest, TheLastEffectAndItsValuesAreShownAfterARestartAndRunOnlyOnAChange) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kSepia);
    WaitForRun();
    auto* strength = PanelControls<TqxSliderEdit>().at(0);
    strength->setFocus();
    for (int i = 0; i < 5; ++i) QTest::keyClick(strength, Qt::Key_PageUp); // 50 + 5 x 10, the maximum
    WaitForRun();
    // Destroying the window stands for closing the program. The strength pointer belongs to the
    // old panel and must not be used after this; the new panel's slider is looked up again below.
    window.reset();

    StartWindow();
    EXPECT_EQ(window->EffectList()->currentIndex(), kSepia);
    EXPECT_EQ(window->FxPanelId, kSepia);
    const auto sliders = PanelControls<TqxSliderEdit>();
    ASSERT_EQ(sliders.size(), 1u);
    EXPECT_EQ(sliders[0]->Value(), 100.0);
    // The restored value has to reach the scheduler as well as the slider, or the next run would
    // start from other numbers than the panel shows.
    EXPECT_EQ(window->Scheduler().GfxCurrentValues.GfxInt[0], 100);
    ASSERT_TRUE(window->OpenPicture(picturePath));
    // Gives a run that was wrongly queued by the opening a chance to start before the scheduler is
    // asked whether it is idle.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->Scheduler().Idle());
    EXPECT_EQ(FirstDifference(window->View()->Picture(), source), ""); // nothing has run
    sliders[0]->setFocus();
    // One step down from the restored 100 gives 99. The picture must then equal a headless render
    // with 99, which shows that the change started a run and that it used the restored value.
    QTest::keyClick(sliders[0], Qt::Key_Down);
    WaitForRun();
    TGfxValues v = Defaults(kSepia);
    v.GfxInt[0] = 99;
    EXPECT_EQ(FirstDifference(window->View()->Picture(), Headless(v)), "");
    window.reset();

    // A remembered effect that is no effect leaves the list at its start and the panel empty.
    for (const char* stored : {"9999", "-1", "sepia"}) {
        SCOPED_TRACE(stored);
        // The temporary QSettings object writes its value out when it is destroyed at the end of
        // this statement, so the value is stored before StartWindow runs.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Rovidiro", "Rovidiro")
            .setValue("LastEffect", stored);
        StartWindow();
        EXPECT_EQ(window->EffectList()->currentIndex(), 0);
        EXPECT_EQ(window->FxPanelId, kNoPanel);
        EXPECT_TRUE(PanelControls<TqxSliderEdit>().empty());
        window.reset();
    }
}

TEST_F(WindowDetailsTest, TheSaveDialogAddsTheChosenTypesExtensionToANameWithout) {
    if (!RunQuietly("exiftool -ver")) GTEST_SKIP() << "exiftool is missing (libimage-exiftool-perl)";
    ASSERT_TRUE(window->OpenPicture(picturePath));
    Choose(kSepia);
    WaitForRun();
    const struct Case {
        const char* typed;
        int filterDowns; // Down presses in the type list: 0 PNG, 1 JPEG, 2 BMP
        const char* written;
        const char* type; // as exiftool reads the file
    } cases[] = {{"noext", 0, "noext.png", "PNG"},
                 {"other", 1, "other.jpg", "JPEG"},
                 {"kept.bmp", 0, "kept.bmp", "BMP"},
                 {"twice", 2, "twice.bmp", "BMP"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        bool driven = false;
        // SaveResultAs blocks in the dialog's own event loop, so the typing is queued beforehand
        // and runs from inside that loop. It is a std::function so that the lambda can name itself
        // when it queues another try 20 ms later.
        std::function<void()> drive = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(20, drive);
                return;
            }
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Rejecting the dialog lets SaveResultAs return, and driven stays false, so the test
            // fails instead of hanging.
            if (!types || !name) {
                dialog->reject();
                return;
            }
            types->setFocus();
            for (int i = 0; i < c.filterDowns; ++i) QTest::keyClick(types, Qt::Key_Down);
            name->setFocus();
            // Selects the name already in the field, so that the typed one replaces it instead of
            // being added to it.
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(name, QString::fromLatin1(c.typed));
            driven = true;
            QTest::keyClick(name, Qt::Key_Return);
        };
        QTimer::singleShot(0, drive);
        window->SaveResultAs();
        WaitForFiles();
        ASSERT_TRUE(driven);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
        const QString written = dir.filePath(QString::fromLatin1(c.written));
        ASSERT_TRUE(QFileInfo(written).isFile());
        // No second file may be left under the bare typed name. For "kept.bmp" the typed and the
        // written name are the same, so the check is switched off there; std::string makes it
        // compare text and not pointers.
        EXPECT_FALSE(QFileInfo(dir.filePath(QString::fromLatin1(c.typed))).exists() &&
                     c.written != std::string(c.typed));
        // exiftool judges by the content, so a PNG that was merely named .jpg would fail here.
        EXPECT_EQ(Output("exiftool -s3 -FileType " + Shell(written)).trimmed().toStdString(), c.type);
    }
}

TEST_F(WindowDetailsTest, APngCutAtFortyPercentIsRefusedWithOurOwnMessage) {
    if (!RunQuietly("convert -version")) GTEST_SKIP() << "ImageMagick is missing";
    const QString whole = dir.filePath("noise.png");
    // Random noise hardly compresses, so the file is large and a cut at two fifths falls inside
    // the pixel data, well after the header. The fixed seed repeats the same picture.
    ASSERT_TRUE(RunQuietly("convert -size 300x200 -seed 3 plasma:fractal +noise Random " + Shell(whole)));
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QFile cut(dir.filePath("cut.png"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    ASSERT_EQ(cut.write(bytes.left(bytes.size() * 2 / 5)), bytes.size() * 2 / 5);
    // Closing flushes QFile's buffer; without it the window could read fewer bytes than were
    // meant.
    cut.close();
    EXPECT_FALSE(window->OpenPicture(cut.fileName()));
    WaitForFiles();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toStdString(), "Cannot open \"cut.png\": the file is truncated.");
}

TEST_F(WindowDetailsTest, TheWindowAndTheToolWriteTheInputsResolutionOrOneFixedValue) {
    if (!RunQuietly("exiftool -ver")) GTEST_SKIP() << "exiftool is missing (libimage-exiftool-perl)";
    const QString tagged = dir.filePath("tagged.png");
    ASSERT_TRUE(QFile::copy(picturePath, tagged));
    // 300 pixels an inch, written by exiftool into the file our writer made.
    ASSERT_TRUE(RunQuietly("exiftool -overwrite_original -PixelsPerUnitX=11811 -PixelsPerUnitY=11812 "
                           "-PixelUnits=meters " +
                           Shell(tagged)));
    // With -n exiftool prints plain numbers, one a line, and simplified() joins them with single
    // spaces into a string such as "11811 11812 1".
    const auto resolution = [](const QString& path) {
        return Output("exiftool -s3 -n -PixelsPerUnitX -PixelsPerUnitY -PixelUnits " + Shell(path))
            .simplified()
            .toStdString();
    };
    // 11811 pixels a metre x 0.0254 is 300 an inch. The vertical value is one higher, so that
    // swapped axes or one value written twice would show. The untagged input must give 3780, about
    // 96 an inch.
    const struct Case {
        QString input;
        const char* expected; // x, y, unit (1: metres)
    } cases[] = {{picturePath, "3780 3780 1"}, {tagged, "11811 11812 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        ASSERT_TRUE(window->OpenPicture(c.input));
        WaitForFiles();
        Choose(kSepia);
        WaitForRun();
        const QString byWindow = dir.filePath("window.png"), byTool = dir.filePath("tool.png");
        ASSERT_TRUE(window->SaveResult(byWindow));
        WaitForFiles();
        // The tool gets the same effect and input as the window, so both writers are held to the
        // same expected text.
        const std::string tool =
            std::string(ROVIDIRO_RENDER_PATH) + " sepia " + Shell(c.input) + " " + Shell(byTool);
        ASSERT_TRUE(RunQuietly(tool));
        EXPECT_EQ(resolution(byWindow), c.expected);
        EXPECT_EQ(resolution(byTool), c.expected);
    }
}

} // namespace
} // namespace rovidiro::test

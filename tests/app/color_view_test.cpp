// The window shows a picture through the transform from its colour profile to the display's, in the
// view, the zoomed-out levels and the split view, while the pixels it renders, copies and saves stay
// the file's. Pictures are tagged by exiftool with Debian's profiles, never by our own writer.
#include "app/display_profile_menu.h"
#include "app/main_window_fixture.h"
#include "color_support.h"
#include "metadata_support.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

class WindowColorView : public MainWindowTest {
  protected:
    void SetUp() override {
        if (!RunQuietly("exiftool -ver")) GTEST_SKIP() << "exiftool is missing (libimage-exiftool-perl)";
        for (const QString& p : {kDebianSrgb, kColordSrgb, kDebianAdobeRgb, kColordAdobeRgb, kDebianGray})
            if (!QFile::exists(p))
                GTEST_SKIP() << p.toStdString() << " is missing (icc-profiles-free, colord-data)";
        MainWindowTest::SetUp();
    }

    // A copy of the untagged picture file with `profile` embedded by exiftool.
    QString Tagged(const QString& profile, const QString& name) {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(picturePath, path));
        EXPECT_TRUE(RunQuietly("exiftool -q -overwrite_original " + Shell("-icc_profile<=" + profile) + " " +
                               Shell(path)));
        EXPECT_EQ(ProfileOf(path), FileBytes(profile)) << "exiftool did not tag " << name.toStdString();
        return path;
    }

    // What the view shows of the picture, as a grab of the widget (the notes in the corners left out).
    QImage Screenshot() {
        const PictureView::RenderRects r = window->View()->GetRenderRectangles();
        return window->View()
            ->grab()
            .toImage()
            .convertToFormat(QImage::Format_RGB32)
            .copy(r.xDst, r.yDst, r.dxDst, r.dyDst);
    }

    // Ctrl+- on the window, as the user zooms out.
    void ZoomOut(int times) {
        for (int i = 0; i < times; ++i) QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    }

    DisplayProfileMenu* ProfileMenu() { return window->findChild<DisplayProfileMenu*>(); }
    QAction* MenuEntry(const QString& startsWith) {
        for (QAction* a : ProfileMenu()->actions())
            if (a->text().startsWith(startsWith)) return a;
        ADD_FAILURE() << "no entry " << startsWith.toStdString();
        return nullptr;
    }
    void ChooseDisplayProfile(const QString& path) {
        ProfileMenu()->AskProfileFile = [path] { return path; };
        MenuEntry(QStringLiteral("Choose profile file"))->trigger();
    }

    // The screenshots of a picture file at 100 % and zoomed out to 41 % (drawn from the first level);
    // the view is left at 100 %.
    std::pair<QImage, QImage> Screenshots(const QString& path) {
        EXPECT_TRUE(window->OpenPicture(path));
        EXPECT_EQ(window->View()->Zoom(), 100);
        const QImage full = Screenshot();
        ZoomOut(4);
        EXPECT_LT(window->View()->Zoom(), 50);
        const QImage small = Screenshot();
        QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
        EXPECT_EQ(window->View()->Zoom(), 100);
        return {full, small};
    }
};

Rgb ScreenPixel(const QImage& shot, int x, int y) {
    const QRgb p = shot.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

} // namespace

TEST_F(WindowColorView, TaggedPicturesAreShownThroughTheirProfileWhileTheirPixelsStay) {
    const auto [plainFull, plainSmall] = Screenshots(picturePath);
    const struct {
        const char* name;
        QString profile;
        bool sRgb;
    } cases[] = {
        {"Debian's sRGB.icc", kDebianSrgb, true},
        {"colord's sRGB.icc", kColordSrgb, true},
        {"Adobe RGB (icc-profiles-free)", kDebianAdobeRgb, false},
        {"Adobe RGB (colord)", kColordAdobeRgb, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [full, small] = Screenshots(Tagged(c.profile, QStringLiteral("tagged.png")));
        // The file's pixels, as the effects, the clipboard and a save get them.
        EXPECT_EQ(FirstDifference(window->Scheduler().GfxSource, source), "");
        EXPECT_EQ(FirstDifference(window->View()->Picture(), source), "");
        window->CopyResult();
        const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(copied.size(), QSize(source.Width(), source.Height()));
        EXPECT_EQ(ScreenPixel(copied, 31, 17),
                  (Rgb{source.Pixel(31, 17).R, source.Pixel(31, 17).G, source.Pixel(31, 17).B}));
        if (c.sRgb) {
            EXPECT_EQ(full, plainFull);
            EXPECT_EQ(small, plainSmall);
            continue;
        }
        EXPECT_NE(full, plainFull);
        EXPECT_NE(small, plainSmall);
        // At 100 % every screen pixel is its picture pixel in sRGB, as the published definitions give it.
        ASSERT_EQ(full.size(), QSize(source.Width(), source.Height()));
        for (int y = 0; y < source.Height(); y += 3)
            for (int x = 0; x < source.Width(); x += 2) {
                const TRGB24 p = source.Pixel(x, y);
                const Rgb want = AdobeRgbToSrgb({p.R, p.G, p.B}), got = ScreenPixel(full, x, y);
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(got[std::size_t(k)], want[std::size_t(k)], 2)
                        << x << ", " << y << " channel " << k;
            }
    }
}

TEST_F(WindowColorView, TheSplitViewShowsBothHalvesThroughTheProfile) {
    unsavedAnswer = UnsavedChoice::Discard;
    // The view before the effect, with the split view after it, and the divider's column in them.
    struct Shots {
        QImage before, split;
        int divider;
    };
    auto splitShot = [&](const QString& path, int zoomOuts) {
        EXPECT_TRUE(window->OpenPicture(path));
        ZoomOut(zoomOuts);
        const QImage before = Screenshot();
        Choose(kSepia);
        WaitForRun();
        QTest::mouseClick(window->SplitCheck(), Qt::LeftButton);
        EXPECT_TRUE(window->SplitCheck()->isChecked());
        window->View()->Repaint();
        const QImage split = Screenshot();
        const int divider =
            window->View()->XBmp2Scr(window->SplitX) - window->View()->GetRenderRectangles().xDst;
        QTest::mouseClick(window->SplitCheck(), Qt::LeftButton);
        EXPECT_FALSE(window->SplitCheck()->isChecked());
        return Shots{before, split, divider};
    };
    for (const int zoomOuts : {0, 4}) {
        SCOPED_TRACE(zoomOuts);
        const Shots plain = splitShot(picturePath, zoomOuts);
        const Shots srgb = splitShot(Tagged(kDebianSrgb, QStringLiteral("srgb.png")), zoomOuts);
        EXPECT_EQ(srgb.split, plain.split);
        const Shots adobe = splitShot(Tagged(kColordAdobeRgb, QStringLiteral("adobe.png")), zoomOuts);
        EXPECT_NE(adobe.split, plain.split);
        // Right of the divider the source, as the view showed it before the effect; left, the result.
        const int divider = adobe.divider;
        ASSERT_GT(divider, 4);
        ASSERT_LT(divider, adobe.before.width() - 4);
        const QRect right(divider + 1, 0, adobe.before.width() - divider - 1, adobe.before.height());
        EXPECT_EQ(adobe.split.copy(right), adobe.before.copy(right));
        EXPECT_NE(adobe.split.copy(right), plain.split.copy(right));
        const QRect left(0, 0, divider, adobe.before.height());
        EXPECT_NE(adobe.split.copy(left), plain.split.copy(left));
    }
}

TEST_F(WindowColorView, BlocksOfALiveRunAreConvertedAsTheyArriveAndARepaintConvertsNothing) {
    const QString adobe = Tagged(kColordAdobeRgb, QStringLiteral("adobe.png"));
    for (const int zoomOuts : {0, 4}) {
        SCOPED_TRACE(zoomOuts);
        ASSERT_TRUE(window->OpenPicture(adobe));
        ZoomOut(zoomOuts);
        PictureView* view = window->View();
        view->Repaint();
        Choose(kGaussian);
        // A live restart halfway: the blocks of both runs land in the converted copy.
        QCoreApplication::processEvents();
        PanelControls<TqxSliderEdit>()[0]->SetValue(7);
        WaitForRun();
        view->Repaint();
        const long long converted = view->Screen().ConvertedPixels();
        for (int i = 0; i < 5; ++i) view->Repaint();
        EXPECT_EQ(view->Screen().ConvertedPixels(), converted);
        // What is shown is what a fresh conversion of the result shows.
        QImage expected(view->size(), QImage::Format_RGB32);
        expected.fill(view->Background);
        ScreenPicture fresh;
        view->DrawPicture(view->Picture(), fresh, expected, QPoint(0, 0));
        EXPECT_GT(fresh.ConvertedPixels(), 0);
        EXPECT_EQ(view->BackBuffer(), expected);
    }
}

TEST_F(WindowColorView, TheTransformOfAProfilePairIsMadeOnce) {
    // A profile no other test of this program shows, so that the count is this test's own.
    const QString proPhoto = QStringLiteral("/usr/share/color/icc/colord/ProPhotoRGB.icc");
    if (!QFile::exists(proPhoto)) GTEST_SKIP() << "colord's ProPhotoRGB.icc is missing (colord-data)";
    const QString tagged = Tagged(proPhoto, QStringLiteral("prophoto.png"));
    unsavedAnswer = UnsavedChoice::Discard;
    const int before = ViewTransformsMade();
    ASSERT_TRUE(window->OpenPicture(tagged));
    EXPECT_EQ(ViewTransformsMade(), before + 1);
    for (int i = 0; i < 3; ++i) window->View()->Repaint();
    ZoomOut(3);
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    Choose(kSepia);
    WaitForRun();
    window->btnApplyClick();
    window->UndoApply();
    window->View()->Repaint();
    ASSERT_TRUE(window->OpenPicture(picturePath));
    window->View()->Repaint();
    ASSERT_TRUE(window->OpenPicture(tagged));
    window->View()->Repaint();
    EXPECT_EQ(ViewTransformsMade(), before + 1);
}

TEST_F(WindowColorView, AChosenDisplayProfileIsUsedRememberedAndLeftForTheSystems) {
    ASSERT_NE(ProfileMenu(), nullptr);
    EXPECT_TRUE(ProfileMenu()->ProfileFile().isEmpty());
    EXPECT_TRUE(MenuEntry(QStringLiteral("System profile (sRGB)"))->isChecked());
    const QImage plain = Screenshots(picturePath).first;

    ChooseDisplayProfile(kColordAdobeRgb);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(window->View()->DisplayProfile(), FileBytes(kColordAdobeRgb));
    EXPECT_FALSE(MenuEntry(QStringLiteral("System profile"))->isChecked());
    EXPECT_TRUE(
        MenuEntry(QStringLiteral("Compatible with Adobe RGB (1998) (AdobeRGB1998.icc)"))->isChecked());
    const QImage onAdobe = Screenshot();
    EXPECT_NE(onAdobe, plain);
    // Adobe RGB pixels on an Adobe RGB display are shown as stored, as sRGB ones on an sRGB display.
    EXPECT_EQ(Screenshots(Tagged(kColordAdobeRgb, QStringLiteral("adobe.png"))).first, plain);

    window.reset();
    StartWindow();
    EXPECT_EQ(ProfileMenu()->ProfileFile(), kColordAdobeRgb);
    EXPECT_EQ(Screenshots(picturePath).first, onAdobe);

    MenuEntry(QStringLiteral("System profile"))->trigger();
    EXPECT_TRUE(ProfileMenu()->ProfileFile().isEmpty());
    EXPECT_TRUE(window->View()->DisplayProfile().isEmpty());
    EXPECT_EQ(Screenshot(), plain);
    window.reset();
    StartWindow();
    EXPECT_TRUE(ProfileMenu()->ProfileFile().isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(WindowColorView, AProfileFileThatCannotServeIsRefusedAndTheChoiceStays) {
    const QString text = dir.filePath("notes.icc");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a profile\n");
    }
    ChooseDisplayProfile(kColordAdobeRgb);
    ASSERT_TRUE(window->OpenPicture(picturePath));
    const QImage onAdobe = Screenshot();
    const struct {
        QString path, why;
    } cases[] = {
        {text, QStringLiteral("not an ICC profile")},
        {kDebianGray, QStringLiteral("not an RGB profile")},
        {dir.filePath("gone.icc"), QStringLiteral("cannot be read")},
    };
    for (const auto& c : cases) {
        messages.clear();
        ChooseDisplayProfile(c.path);
        ASSERT_EQ(messages.size(), 1) << c.path.toStdString();
        EXPECT_TRUE(messages[0].contains(QFileInfo(c.path).fileName())) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(c.why)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QLatin1String("stays as it was"))) << messages[0].toStdString();
        EXPECT_EQ(ProfileMenu()->ProfileFile(), kColordAdobeRgb);
        EXPECT_TRUE(MenuEntry(QStringLiteral("Compatible with Adobe RGB"))->isChecked());
        EXPECT_EQ(Screenshot(), onAdobe);
    }

    // A remembered file that has gone since: said once the window is up, and the system's profile used.
    const QString copy = dir.filePath("display.icc");
    ASSERT_TRUE(QFile::copy(kColordAdobeRgb, copy));
    ChooseDisplayProfile(copy);
    window.reset();
    ASSERT_TRUE(QFile::remove(copy));
    messages.clear();
    StartWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QLatin1String("display.icc"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QLatin1String("system's profile is used"))) << messages[0].toStdString();
    EXPECT_TRUE(window->View()->DisplayProfile().isEmpty());
    EXPECT_TRUE(MenuEntry(QStringLiteral("System profile"))->isChecked());
}

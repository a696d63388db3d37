// How the window program starts: its command line, the windows one launch opens for several
// pictures (as a file manager's "Open with" passes them), and the About box.
#include "app/about_rovidiro.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "engine/catalogue.h"
#include "engine/test_support.h"
#include "platform/picture_io.h"
#include "rovidiro_version.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Checks the way from a command line to open windows at three depths. Parse puts a program name in
// front of the arguments, as a real command line has, and calls the parser alone. LaunchTest's
// Open passes finished options to OpenWindows inside this process and notes which window said
// what. Other tests start the built program and judge it from outside by its exit code, standard
// error and the files it leaves. The last test opens the About box from the picture view's
// actions.
WindowOptions Parse(QStringList args) {
    args.prepend(QStringLiteral("rovidiro"));
    return ParseWindowArguments(args);
}

// Gives each test a fresh folder and message list. The windows from Open are held by the test
// body, so they are gone before the members that their message hooks write to.
class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Writes a picture of its own size for each name, so that each window's picture tells which
    // file it came from.
    QStringList Pictures(int count) {
        QStringList paths;
        // Picture 2, for example, is 22 by 12. The names depend only on the index, so a second
        // call in one test overwrites the files of the first.
        for (int i = 0; i < count; ++i) {
            paths << dir.filePath(QStringLiteral("picture%1.png").arg(i));
            // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function
            // that returns a value.
            EXPECT_FALSE(SavePicture(paths.back(), TestPicture(20 + i, 10 + i, std::uint32_t(i))));
        }
        return paths;
    }

    std::vector<std::unique_ptr<TfrmMain>> Open(const WindowOptions& options) {
        return OpenWindows(options, [this](TfrmMain& w) {
            // The hook has to be in place before a window opens its picture, or a message about
            // that picture would miss the list. Holding the window by reference works because each
            // one sits behind its own unique_ptr and does not move when the vector grows.
            w.ShowMessage = [this, &w](const QString& text) { messages.push_back({&w, text}); };
        });
    }

    QTemporaryDir dir;
    // The pointers serve only to tell which window spoke; they own nothing and are compared while
    // the windows still live.
    std::vector<std::pair<TfrmMain*, QString>> messages;
};

} // namespace

TEST(WindowArguments, PicturesAndOptions) {
    const WindowOptions none = Parse({});
    EXPECT_TRUE(none.pictures.isEmpty());
    EXPECT_TRUE(none.error.isEmpty());

    // Options stand between and after the pictures, and two arguments contain spaces: each must
    // stay one argument, and the order of the pictures must hold.
    const WindowOptions several =
        Parse({"a.png", "--effect", "Color halftone", "/x/b c.jpg", "--split", "--screenshot", "s.png"});
    ASSERT_TRUE(several.error.isEmpty()) << several.error.toStdString();
    EXPECT_EQ(several.pictures, QStringList({"a.png", "/x/b c.jpg"}));
    EXPECT_EQ(several.effect, FindEffect("Color halftone")->Id);
    EXPECT_TRUE(several.split);
    EXPECT_EQ(several.screenshot, QStringLiteral("s.png"));

    // After "--" even a name that looks like an option is a picture.
    const WindowOptions ended = Parse({"--", "--split", "-x.png"});
    EXPECT_EQ(ended.pictures, QStringList({"--split", "-x.png"}));
    EXPECT_FALSE(ended.split);

    EXPECT_TRUE(Parse({"--version"}).version);
    EXPECT_TRUE(Parse({"--help"}).help);
}

TEST(WindowArguments, UsageErrorsNameWhatWasWrong) {
    // Each row pairs a command line with a text its error must contain. A bad zoom is expected in
    // quotes exactly as typed, with its percent sign, as in "4000%".
    const struct {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{"--effect", "Frobnicate", "a.png"}, "Frobnicate"},
        {{"a.png", "--effect"}, "--effect needs a value"},
        {{"--screenshot"}, "--screenshot needs a value"},
        {{"--splitt", "a.png"}, "--splitt"},
        {{"--zoom"}, "--zoom needs a value"},
        {{"--zoom", "half", "a.png"}, "\"half\""},
        {{"--zoom", "0.5"}, "\"0.5\""},
        {{"--zoom", "4000%"}, "\"4000%\""},
    };
    for (const auto& c : cases) {
        const QString error = Parse(c.args).error;
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << c.mentions << ": " << error.toStdString();
    }
}

TEST(WindowArguments, TheZoomIsFitOrAPercent) {
    // Fit is stored as 0 in either case of letters, and the percent sign is optional. The rows 1
    // and 3200 are accepted while 0.5 and 4000 are refused above, so the limits lie between those
    // pairs.
    const struct {
        const char* given;
        double zoom;
    } cases[] = {{"fit", 0},      {"FIT", 0},     {"200", 200}, {"33.3", 33.3},
                 {"12.5%", 12.5}, {"3200", 3200}, {"1", 1}};
    for (const auto& c : cases) {
        const WindowOptions o = Parse({"--zoom", c.given, "a.png"});
        EXPECT_TRUE(o.error.isEmpty()) << c.given << ": " << o.error.toStdString();
        EXPECT_DOUBLE_EQ(o.zoom, c.zoom) << c.given;
    }
    // Distinct from 0, so that a missing option is not taken for a fit.
    EXPECT_EQ(Parse({"a.png"}).zoom, -1); // as opened
}

TEST(WindowArguments, TheProgramRefusesAUsageErrorWithExitCode2) {
    QProcess program;
    program.start(QStringLiteral(ROVIDIRO_PATH), {QStringLiteral("--frobnicate"), QStringLiteral("a.png")});
    // A program that opened a window instead of refusing would run on and fail here, before its
    // exit code is read.
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.readAllStandardError().contains("unknown option --frobnicate"));
}

TEST_F(LaunchTest, EachPictureOpensInAWindowOfItsOwnWithTheOptions) {
    WindowOptions options;
    options.pictures = Pictures(3);
    options.effect = FindEffect("Sepia")->Id;
    options.split = true;
    const auto windows = Open(options);
    ASSERT_EQ(windows.size(), 3u);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        TfrmMain& w = *windows[i];
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.PictureLoaded);
        // The sizes prove the order as well: the second window must hold the picture of 21 by 11.
        EXPECT_EQ(w.Scheduler().GfxSource.Width(), 20 + int(i));
        EXPECT_EQ(w.Scheduler().GfxSource.Height(), 10 + int(i));
        EXPECT_EQ(w.FxCurrentId, options.effect);
        EXPECT_TRUE(w.SplitCheck()->isChecked());
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(LaunchTest, WithoutPicturesOneEmptyWindowOpens) {
    const auto windows = Open(WindowOptions{});
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows.front()->isVisible());
    EXPECT_FALSE(windows.front()->PictureLoaded);
    EXPECT_TRUE(messages.empty());
}

TEST_F(LaunchTest, PicturesBeyondTheLimitAreNamedNotOpened) {
    WindowOptions options;
    // Two too many, so that the one message has to name more than one file.
    options.pictures = Pictures(kMaxWindowsPerLaunch + 2);
    const auto windows = Open(options);
    ASSERT_EQ(windows.size(), std::size_t(kMaxWindowsPerLaunch));
    for (const auto& w : windows) EXPECT_TRUE(w->PictureLoaded);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().first, windows.front().get());
    const QString& text = messages.front().second;
    // The refused paths must appear in the text and the opened ones must not. The ending right
    // after the number keeps picture1.png from matching inside picture10.png.
    for (int i = 0; i < options.pictures.size(); ++i)
        EXPECT_EQ(text.contains(options.pictures[i]), i >= kMaxWindowsPerLaunch) << i;
}

TEST_F(LaunchTest, ABrokenPictureFailsInItsOwnWindowOnly) {
    WindowOptions options;
    options.pictures = Pictures(2);
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A proper PNG signature followed by junk: the file looks like a PNG at its start but cannot
    // be decoded.
    file.write("\x89PNG\r\n\x1a\n not really");
    file.close();
    // Placed in the middle, so the windows on both sides show that the failure neither stops the
    // launch nor shifts the pictures.
    options.pictures.insert(1, broken);
    const auto windows = Open(options);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_TRUE(windows[0]->PictureLoaded);
    EXPECT_FALSE(windows[1]->PictureLoaded);
    EXPECT_TRUE(windows[2]->PictureLoaded);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().first, windows[1].get());
    EXPECT_TRUE(messages.front().second.contains(QStringLiteral("broken.png")));
}

// A scripted screenshot at a zoom: a one-colour picture shows as a block of the zoomed size, or as
// large as the view allows when fitted.
TEST_F(LaunchTest, AScriptedScreenshotShowsThePictureAtTheGivenZoom) {
    const QString picture = dir.filePath(QStringLiteral("red.png"));
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(qRgb(250, 0, 0));
    ASSERT_TRUE(red.save(picture));
    // Runs the program once at the given zoom and returns the smallest rectangle around the pixels
    // of exactly the picture's red. The size of the view comes back through the second parameter.
    auto redBox = [&](const QString& zoom, QSize& viewSize) {
        const QString shot = dir.filePath(QStringLiteral("shot-%1.png").arg(zoom));
        QProcess program;
        program.start(QStringLiteral(ROVIDIRO_PATH),
                      {QStringLiteral("--zoom"), zoom, QStringLiteral("--screenshot"), shot, picture});
        EXPECT_TRUE(program.waitForFinished(60000)) << zoom.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        const QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32);
        QRect box;
        // The box starts null, and uniting a null rectangle with a pixel gives that pixel. If no
        // red is found it stays null and the size checks fail.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(250, 0, 0)) box |= QRect(x, y, 1, 1);
        // The view is the window left of the tools column, under the menu bar; neither holds such red.
        viewSize = QSize(image.width() - 149, image.height());
        return box;
    };
    QSize view;
    EXPECT_EQ(redBox(QStringLiteral("200"), view).size(), QSize(80, 60));
    // 40 columns at a quarter make 10, but 30 rows make 7.5: the eighth row is only half covered
    // and still counts.
    EXPECT_EQ(redBox(QStringLiteral("25"), view).size(), QSize(10, 8)); // the last row's mean is red too
    const QRect fitted = redBox(QStringLiteral("fit"), view);
    // As wide as the view, or as high as the window less its menu bar.
    EXPECT_TRUE(fitted.width() == view.width() ||
                (fitted.height() > view.height() - 40 && fitted.bottom() < view.height()))
        << fitted.width() << "x" << fitted.height() << " in " << view.width() << "x" << view.height();
    // Wider than at 200 %, so the fit really enlarged the small picture.
    EXPECT_GT(fitted.width(), 80);
}

// A scripted run has nobody to close a message box: whatever would show one ends the run with the
// message on standard error and a failure, instead of waiting for ever.
TEST_F(LaunchTest, AScriptedScreenshotNeverWaitsOnAMessage) {
    const QString cut = dir.filePath(QStringLiteral("cut.png"));
    {
        QFile whole(Pictures(1).front()), part(cut);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && part.open(QIODevice::WriteOnly));
        const QByteArray bytes = whole.readAll();
        // The first two fifths of the bytes, 400 of 1000 for example: a sound beginning that
        // breaks off. Both files close at the end of this block, so the program finds the part
        // fully written.
        part.write(bytes.left(bytes.size() * 2 / 5));
    }
    const QString tall = dir.filePath(QStringLiteral("tall.png"));
    // The file itself is well formed. Its height, one more than 65536, is what the program is
    // expected to refuse.
    QImage tallImage(3, 65537, QImage::Format_RGB32);
    tallImage.fill(Qt::gray);
    ASSERT_TRUE(tallImage.save(tall));
    const struct {
        QStringList pictures;
        const char* said;
    } cases[] = {
        {{dir.filePath(QStringLiteral("missing.png"))}, "missing.png"},
        {{cut}, "cut.png"},
        {{tall}, "tall.png"},
        {Pictures(kMaxWindowsPerLaunch + 1), "Not opened"},
    };
    for (const auto& c : cases) {
        const QString shot = dir.filePath(QStringLiteral("shot.png"));
        QProcess program;
        program.start(QStringLiteral(ROVIDIRO_PATH),
                      QStringList{QStringLiteral("--screenshot"), shot, QStringLiteral("--")} + c.pictures);
        // This is the check for waiting: a program held up by a message box would not finish
        // within the minute.
        ASSERT_TRUE(program.waitForFinished(60000)) << c.said;
        // A failed run ends with 1, apart from the 2 of a usage error.
        EXPECT_EQ(program.exitCode(), 1) << c.said;
        EXPECT_TRUE(program.readAllStandardError().contains(c.said)) << c.said;
        // The cases share this path, so a screenshot left by one would also fail those after it.
        EXPECT_FALSE(QFile::exists(shot)) << c.said;
    }
}

// An ending signal closes the windows as a user would, without questions: the program ends with the
// signal's status after its windows are gone, their settings stored.
TEST_F(LaunchTest, AnEndingSignalClosesTheWindowsAndStoresTheSettings) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Sends the settings to the test's own folder, so the user's are left alone and the file
    // checked at the end can only come from this run.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ROVIDIRO_PATH), Pictures(1));
    ASSERT_TRUE(program.waitForStarted());
    // Being started says only that the process exists. A signal that came before the program was
    // ready to handle it would kill it outright.
    QThread::msleep(1500); // the window is up and its loop runs
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    // A process killed by the signal would report a crash; a normal exit shows that the program
    // caught it and ended by itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // SIGTERM is 15 on Linux, which makes 143, the status a shell gives for a command ended by
    // that signal.
    EXPECT_EQ(program.exitCode(), 128 + SIGTERM);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("config/Rovidiro/Rovidiro.conf"))));
}

TEST(AboutRovidiro, TheContextMenuShowsVersionLicenceAndCredits) {
    TfrmMain window;
    window.show();
    QAction* about = nullptr;
    for (QAction* a : window.View()->actions())
        if (a->text() == QStringLiteral("About Rovidiro")) about = a;
    // Stops here if no action has that text, since the pointer is used below.
    ASSERT_NE(about, nullptr);

    // The box is modal: a timer inside its event loop reads and closes it.
    QString shown, title;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer may fire before the box is up; that tick does nothing and the next one looks
        // again.
        if (!box) return;
        shown = box->text();
        title = box->windowTitle();
        box->accept();
    });
    poll.start(10);
    // Does not return until the box is closed, so the timer has to be running already.
    about->trigger();
    poll.stop();
    EXPECT_EQ(title, QStringLiteral("About Rovidiro"));
    EXPECT_EQ(shown, AboutRovidiroText());
    // The comparison above would also hold if both texts lacked something, so the required parts
    // are looked for one by one.
    for (const char* part : {kRovidiroVersion, kRovidiroLicense, "coffee.png", "chelsea.png", "CC0"})
        EXPECT_TRUE(shown.contains(QLatin1String(part))) << part;
}

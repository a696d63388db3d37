// Rovidiro: image effects rendered live by several threads at once.
//   rovidiro [--effect EFFECT] [--split] [--screenshot FILE] [--] [PICTURE]...
// Each picture opens in a window of its own; --effect chooses an effect once the picture is open,
// --split ticks the split view, and --screenshot saves the first window once the run has ended and
// quits (for scripted checks).
#include "app/command_line.h"
#include "app/legacy_presets.h"
#include "app/main_window.h"
#include "app/preset_store.h"
#include "rovidiro_version.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

using namespace rovidiro;

namespace {

void SaveWhenDone(TfrmMain& window, const QString& file) {
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, file, poll] {
        // The run has ended, no file is being read and the zoom level's note has gone.
        if (!window.FxThreadDone || window.Busy() || !window.View()->ZoomNote().isEmpty()) return;
        poll->stop();
        window.View()->Repaint();
        const bool saved = window.grab().save(file);
        std::fprintf(saved ? stdout : stderr, saved ? "Screenshot saved to %s\n" : "Cannot save %s\n",
                     file.toLocal8Bit().constData());
        QApplication::exit(saved ? 0 : 1);
    });
    poll->start(200);
}

// Our texts in the user's language, and Qt's own (the dialogs' buttons). Ours are looked for beside
// the program, so that a build folder and an unpacked package find theirs as an installed one does.
void InstallTranslations(QCoreApplication& app) {
    const QString programDir = QCoreApplication::applicationDirPath();
    for (const QString& dir : {programDir + QStringLiteral("/../share/rovidiro/translations"),
                               programDir + QStringLiteral("/../translations")}) {
        auto* ours = new QTranslator(&app);
        if (ours->load(QLocale(), QStringLiteral("rovidiro"), QStringLiteral("_"), QDir::cleanPath(dir))) {
            QCoreApplication::installTranslator(ours);
            break;
        }
        delete ours;
    }
    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

// The icon's bitmaps at every size, built into the program (packaging/).
QIcon BuiltInIcon() {
    QIcon icon;
    for (const QFileInfo& size : QDir(QStringLiteral(":/icons")).entryInfoList())
        icon.addFile(size.filePath() + QStringLiteral("/rovidiro.png"));
    return icon;
}

// The program's folders, its X11 class and its desktop id, before any folder is looked up.
void SetIdentity() {
    QCoreApplication::setApplicationName(QString::fromLatin1(kRovidiroAppName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kRovidiroVersion));
}

// --help and --version answer before Qt looks for a display, so that they work on a console too.
// Qt's own options (-platform ...) are still in argv here, so only these two words are looked for.
bool AnsweredWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            // A console application is enough for the translations and needs no display.
            QCoreApplication console(argc, argv);
            SetIdentity();
            InstallTranslations(console);
            std::fputs(WindowUsage().toLocal8Bit().constData(), stdout);
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("rovidiro %s\n", kRovidiroVersion);
        } else {
            continue;
        }
        return true;
    }
    return false;
}

// SIGTERM, SIGINT and SIGHUP end the program as closing its windows without questions would: the
// event loops end, and the windows' destructors finish a save in progress (so that no temporary
// file is left beside it) and store the settings. The handler only writes the signal into a pipe,
// which the event loop reads.
int gSignalPipe[2] = {-1, -1};

void OnEndingSignal(int signal) {
    const unsigned char s = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &s, 1);
}

void EndGracefullyOnSignals(QApplication& app) {
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        unsigned char s = 0;
        if (::read(gSignalPipe[0], &s, 1) == 1) QCoreApplication::exit(128 + s);
    });
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (AnsweredWithoutWindow(argc, argv)) return 0;
    // Before the application exists, so that the X11 window class is the program's name too.
    SetIdentity();
    QApplication app(argc, argv);
    EndGracefullyOnSignals(app);
    QApplication::setDesktopFileName(QString::fromLatin1(kRovidiroAppId));
    // The installed theme's icon where there is one, else the icon built into the program.
    QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kRovidiroAppId), BuiltInIcon()));
    InstallTranslations(app);
    PresetStore().RemoveLeftovers();
    const QString moved = MoveLegacyPresets(LegacyPresetRoot(), PresetStore::DefaultRoot());
    if (!moved.isEmpty()) std::fprintf(stderr, "rovidiro: %s\n", moved.toLocal8Bit().constData());
    QFont font = QApplication::font();
    font.setPointSize(9);
    QApplication::setFont(font);

    const WindowOptions o = ParseWindowArguments(QApplication::arguments());
    if (!o.error.isEmpty()) {
        std::fprintf(stderr, "rovidiro: %s\n%s", o.error.toLocal8Bit().constData(),
                     WindowUsage().toLocal8Bit().constData());
        return 2;
    }
    if (o.screenshot.isEmpty()) {
        const auto windows = OpenWindows(o);
        return app.exec();
    }
    // A scripted run has nobody to answer a message box: the message goes to standard error and
    // the run ends with a failure instead.
    bool told = false;
    const auto toStandardError = [&told](TfrmMain& window) {
        window.ShowMessage = [&told](const QString& text) {
            std::fprintf(stderr, "rovidiro: %s\n", text.toLocal8Bit().constData());
            told = true;
            QApplication::exit(1);
        };
    };
    const auto windows = OpenWindows(o, toStandardError);
    if (told) return 1;
    SaveWhenDone(*windows.front(), o.screenshot);
    return app.exec();
}

// Rovidiro: image effects rendered live by several threads at once.
//   rovidiro [--effect EFFECT] [--split] [--screenshot FILE] [--] [PICTURE]...
// Each picture opens in a window of its own; --effect chooses an effect once the picture is open,
// --split ticks the split view, and --screenshot saves the first window once the run has ended and
// quits (for scripted checks).
#include "app/command_line.h"
#include "app/main_window.h"
#include "rovidiro_version.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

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

// --help and --version answer before Qt looks for a display, so that they work on a console too.
// Qt's own options (-platform ...) are still in argv here, so only these two words are looked for.
bool AnsweredWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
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

} // namespace

int main(int argc, char** argv) {
    if (AnsweredWithoutWindow(argc, argv)) return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QRT multi rovidiro du Demo"));
    QApplication::setApplicationVersion(QString::fromLatin1(kRovidiroVersion));
    QApplication::setDesktopFileName(QStringLiteral("org.example.rovidiro"));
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

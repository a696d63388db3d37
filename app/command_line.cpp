/*
 * Turns the argument list into a WindowOptions and opens the windows it asks for. Parsing only
 * records what was asked: help, version, screenshot and error are left for the caller to act on,
 * and the caller looks at the error before it opens anything. OpenWindows then applies the split
 * view, the effect and the zoom to each window whose picture opened. The returned vector owns the
 * windows, so it must live as long as the event loop that serves them.
 */
#include "app/command_line.h"

#include "app/main_window.h"
#include "engine/catalogue.h"
#include "platform/picture_view.h"
#include "platform/zoom_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace rovidiro {

WindowOptions ParseWindowArguments(const QStringList& args) {
    WindowOptions o;
    bool optionsEnded = false;
    // Index 0 is the program's name. The first error ends the loop, so the message names the first
    // problem and later arguments stay unread.
    for (int i = 1; i < args.size() && o.error.isEmpty(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // A lone "-" counts as a picture name, not as an option.
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            o.pictures << a;
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
        } else if (a == QLatin1String("--split")) {
            o.split = true;
        } else if (a == QLatin1String("--effect") && hasValue) {
            // Taking the value advances i, so the loop does not read it again as a picture: with
            // "--effect 3 a.png" i goes from 1 to 2 here, and the next turn starts at a.png.
            const QString name = args[++i];
            const TEffectInfo* e = FindEffect(name.toStdString());
            if (e)
                o.effect = e->Id;
            else
                o.error =
                    QStringLiteral("unknown effect \"%1\" (rovidiro-render --list shows them)").arg(name);
        } else if (a == QLatin1String("--screenshot") && hasValue) {
            o.screenshot = args[++i];
        } else if (a == QLatin1String("--zoom") && hasValue) {
            const QString zoom = args[++i];
            // The optional keeps a text that cannot be read apart from 0, which is a valid zoom
            // and means fit. In the message the typed text is filled in last, so a marker such as
            // "%1" inside it is not replaced.
            if (const std::optional<double> z = ReadZoomText(zoom))
                o.zoom = *z;
            else
                o.error = QStringLiteral("--zoom takes \"fit\" or a percent from %1 to %2, not \"%3\"")
                              .arg(PictureView::kMinZoom)
                              .arg(PictureView::kMaxZoom)
                              .arg(zoom);
        } else if (a == QLatin1String("--effect") || a == QLatin1String("--screenshot") ||
                   a == QLatin1String("--zoom")) {
            // Reached only when the option is the last argument, as the branches above take it
            // whenever a value follows.
            o.error = QStringLiteral("%1 needs a value").arg(a);
        } else {
            o.error = QStringLiteral("unknown option %1").arg(a);
        }
    }
    return o;
}

// The limits come from the constants the program itself uses, so the help follows them when they
// change. The two halves are separate texts for translators, each with its own numbering of
// markers.
QString WindowUsage() {
    return QCoreApplication::translate(
               "rovidiro",
               "usage: rovidiro [--effect EFFECT] [--split] [--screenshot FILE] [--] [PICTURE]...\n"
               "       rovidiro --help | --version\n"
               "Each PICTURE, or .rovidiro project, opens in a window of its own (at most %1; the others\n"
               "are named in a message); a project opens its original picture and renders its steps.\n"
               "EFFECT (an id 0..%2, a list text or a definition name) is chosen once a picture is open, "
               "and\n"
               "--split ticks the split view. --screenshot saves the first window once its run has ended,\n"
               "then quits; a message the window would show goes to standard error and ends the run\n"
               "with exit status 1.\n")
               .arg(kMaxWindowsPerLaunch)
               .arg(kLastEffectId) +
           QCoreApplication::translate("rovidiro",
                                       "--zoom fit|PERCENT fits each picture to its window, or shows it at "
                                       "PERCENT (%1 to %2;\n"
                                       "100 shows one picture pixel on one device pixel), also for "
                                       "--screenshot.\n")
               .arg(PictureView::kMinZoom)
               .arg(PictureView::kMaxZoom);
}

std::vector<std::unique_ptr<TfrmMain>> OpenWindows(const WindowOptions& options,
                                                   const std::function<void(TfrmMain&)>& prepare) {
    std::vector<std::unique_ptr<TfrmMain>> windows;
    const qsizetype opened = std::min<qsizetype>(options.pictures.size(), kMaxWindowsPerLaunch);
    // Runs at least once. Without pictures opened is 0 and one empty window is shown; with ten
    // pictures opened is 8 and the last two are left for the message below.
    for (qsizetype i = 0; i < std::max<qsizetype>(opened, 1); ++i) {
        // The reference is to the window itself, not to the vector's element, so it holds when the
        // vector grows.
        auto& window = *windows.emplace_back(std::make_unique<TfrmMain>());
        // Comes before OpenPicture so that a ShowMessage replaced by the caller already receives a
        // message about a picture that cannot be opened.
        if (prepare) prepare(window);
        window.show();
        // A window whose picture fails to open stays, but gets none of the options.
        if (i >= opened || !window.OpenPicture(options.pictures[i])) continue;
        // The split view may be ticked already, remembered from the last session.
        if (options.split && !window.SplitCheck()->isChecked()) window.SplitCheck()->click();
        if (options.effect >= 0) {
            // Setting the index in code does not emit activated, the signal the window listens to,
            // so the change is passed on by hand. The effect's id serves as its index in the list.
            window.EffectList()->setCurrentIndex(options.effect);
            window.cmbFXChange();
        }
        if (options.zoom >= 0) window.ZoomTo(options.zoom);
    }
    if (options.pictures.size() > opened) {
        const QStringList left = options.pictures.mid(opened);
        // The first window exists even here, because the loop made at least one.
        windows.front()->ShowMessage(
            QObject::tr(
                "Rovidiro opens at most %1 pictures at once, each in a window of its own. Not opened:\n%2")
                .arg(kMaxWindowsPerLaunch)
                .arg(left.join(QLatin1Char('\n'))));
    }
    return windows;
}

} // namespace rovidiro

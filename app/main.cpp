// Rovidiro: image effects rendered live by several threads at once.
//   rovidiro [PICTURE] [--effect ID] [--split] [--screenshot FILE]
// --effect chooses an effect once the picture is open, --split ticks the split view, and
// --screenshot saves the window once the run has ended and quits (for scripted checks).
#include "app/main_window.h"
#include "engine/catalogue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

#include <cstdio>

using namespace rovidiro;

namespace {

struct Options {
    QString picture, screenshot;
    int effect = -1;
    bool split = false;
};

Options ParseOptions(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--effect") && i + 1 < args.size()) {
            const TEffectInfo* e = FindEffect(args[++i].toStdString());
            o.effect = e ? e->Id : -1;
        } else if (a == QLatin1String("--screenshot") && i + 1 < args.size()) {
            o.screenshot = args[++i];
        } else if (a == QLatin1String("--split")) {
            o.split = true;
        } else if (!a.startsWith(QLatin1String("--"))) {
            o.picture = a;
        }
    }
    return o;
}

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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QRT multi rovidiro du Demo"));
    QFont font = QApplication::font();
    font.setPointSize(9);
    QApplication::setFont(font);

    TfrmMain window;
    window.show();
    const Options o = ParseOptions(QApplication::arguments());
    if (!o.picture.isEmpty() && window.OpenPicture(o.picture)) {
        if (o.split && !window.SplitCheck()->isChecked()) window.SplitCheck()->click();
        if (o.effect >= 0) {
            window.EffectList()->setCurrentIndex(o.effect);
            window.cmbFXChange();
        }
    }
    if (!o.screenshot.isEmpty()) SaveWhenDone(window, o.screenshot);
    return app.exec();
}

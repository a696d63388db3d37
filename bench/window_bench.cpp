// The window's responsiveness on a large picture, offscreen: a 1 ms heartbeat timer records the
// longest time the event loop went without running it (the worst stall) while the window opens a
// 24-megapixel picture, repaints it fitted, renders an effect, shows the split view, applies, saves
// a PNG, undoes, zooms and pans, and stops a run halfway. It also times repaints of a fitted
// 12-megapixel picture, untagged and tagged Adobe RGB (drawn through the colour transform). A
// benchmark, not a test: it prints its figures and asserts nothing about time.
//   window_bench [--megapixels N]
//   window_bench --write-picture FILE WIDTHxHEIGHT   (the demo photo enlarged, for scripted checks)
#include "app/main_window.h"
#include "engine/catalogue.h"
#include "platform/picture_io.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace rovidiro;

namespace {

Bitmap24 DemoPicture(int w, int h) {
    Bitmap24 small;
    if (const PictureError e = LoadPicture(QStringLiteral(ROVIDIRO_SOURCE_DIR "/assets/coffee.png"), small)) {
        std::fprintf(stderr, "window_bench: %s\n", e.message.toUtf8().constData());
        std::exit(3);
    }
    const QImage image(small.Bits(), small.Width(), small.Height(), small.Stride(), QImage::Format_BGR888);
    const QImage big = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_BGR888);
    Bitmap24 out(big.width(), big.height());
    for (int y = 0; y < big.height(); ++y)
        std::memcpy(out.ScanLine(y), big.constScanLine(y), std::size_t(big.width()) * 3);
    return out;
}

// The longest gap between two runs of a 1 ms timer since the last Reset.
class Heartbeat {
  public:
    Heartbeat() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
        timer_.start();
        clock_.start();
    }
    void Reset() {
        worst_ = 0;
        last_ = clock_.nsecsElapsed();
    }
    // The time since the last beat counts too: a stall may last to the end of the phase.
    double WorstMs() const { return double(std::max(worst_, clock_.nsecsElapsed() - last_)) / 1e6; }

  private:
    void Beat() {
        const qint64 now = clock_.nsecsElapsed();
        worst_ = std::max(worst_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, worst_ = 0;
};

// Runs `step` from the event loop, then lets the loop run until `done` holds.
double Phase(Heartbeat& beat, const char* name, const std::function<void()>& step,
             const std::function<bool()>& done) {
    beat.Reset();
    QTimer::singleShot(0, step);
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while ((!done() || t.elapsed() < 50) && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("  %-44s worst stall %7.1f ms   (phase %6lld ms)\n", name, beat.WorstMs(), t.elapsed());
    return beat.WorstMs();
}

double MedianRepaintMs(PictureView* view, int runs, bool invalidate) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        if (invalidate) view->PictureChanged(QRect(0, 0, view->Picture().Width(), view->Picture().Height()));
        QElapsedTimer t;
        t.start();
        view->Repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

int WritePicture(const char* file, const char* size) {
    int w = 0, h = 0;
    if (std::sscanf(size, "%dx%d", &w, &h) != 2 || w < 1 || h < 1) {
        std::fprintf(stderr, "window_bench: the size is WIDTHxHEIGHT, not \"%s\"\n", size);
        return 2;
    }
    if (const PictureError e = SavePicture(QString::fromLocal8Bit(file), DemoPicture(w, h))) {
        std::fprintf(stderr, "window_bench: %s\n", e.message.toUtf8().constData());
        return 4;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--write-picture") == 0) {
        QGuiApplication app(argc, argv);
        return WritePicture(argv[2], argv[3]);
    }
    QApplication app(argc, argv);
    double megapixels = 24;
    if (argc == 3 && std::strcmp(argv[1], "--megapixels") == 0) megapixels = std::atof(argv[2]);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));

    const int w = int(std::lround(std::sqrt(megapixels * 1e6 * 1.5))), h = w * 2 / 3;
    const QString path = dir.filePath("large.png"), out = dir.filePath("saved.png");
    std::printf("Writing a %d x %d picture (%.1f MP)...\n", w, h, w * double(h) / 1e6);
    if (const PictureError e = SavePicture(path, DemoPicture(w, h))) {
        std::fprintf(stderr, "window_bench: %s\n", e.message.toUtf8().constData());
        return 4;
    }

    TfrmMain window;
    window.ShowMessage = [](const QString& text) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    };
    window.AskUnsavedResult = [] { return UnsavedChoice::Discard; };
    window.show();
    Heartbeat beat;
    const int halftone = FindEffect("Color halftone")->Id;
    double worst = 0;
    auto idle = [&] { return window.FxThreadDone && !window.Busy(); };
    std::printf("Worst event-loop stall per step (1 ms heartbeat), %u hardware threads:\n",
                std::thread::hardware_concurrency());
    worst = std::max(worst, Phase(
                                beat, "open (decode on its own thread), fitted",
                                [&] { window.BeginOpenPicture(path); }, idle));
    worst = std::max(worst, Phase(
                                beat, "repaint the fitted picture", [&] { window.View()->update(); }, idle));
    worst = std::max(worst, Phase(
                                beat, "choose Color halftone, render at 4 threads",
                                [&] {
                                    window.EffectList()->setCurrentIndex(halftone);
                                    window.cmbFXChange();
                                },
                                idle));
    worst = std::max(worst, Phase(
                                beat, "tick Split view", [&] { window.SplitCheck()->click(); }, idle));
    worst = std::max(worst, Phase(
                                beat, "Apply", [&] { window.ApplyButton()->click(); }, idle));
    worst = std::max(
        worst, Phase(
                   beat, "save the result as PNG (its own thread)", [&] { window.SaveResult(out); }, idle));
    worst = std::max(worst, Phase(
                                beat, "Undo Apply", [&] { window.UndoApply(); }, idle));
    worst = std::max(worst, Phase(
                                beat, "zoom in, 100 %, pan, fit",
                                [&] {
                                    window.View()->SetZoom(window.View()->Zoom() * 1.25);
                                    window.View()->SetZoom(100);
                                    window.View()->SetZoomAt(100, QPointF(10, 10));
                                    window.View()->Fit(true);
                                },
                                idle));
    worst = std::max(worst, Phase(
                                beat, "render again, stop it 40 ms in",
                                [&] {
                                    window.StartRun();
                                    QTimer::singleShot(40, &window, [&] { window.StopThreads(); });
                                },
                                idle));
    std::printf("Worst stall over all steps: %.1f ms\n\n", worst);

    // Repaint of a fitted 12-megapixel picture, unchanged and after a whole run changed it; the same
    // pixels tagged Adobe RGB (1998) are drawn through the colour transform, whose converted copy
    // is kept the same way.
    window.SplitCheck()->setChecked(false);
    window.AskUnsavedResult = [] { return UnsavedChoice::Discard; };
    const Bitmap24 twelvePixels = DemoPicture(4243, 2828);
    const QString twelve = dir.filePath("twelve.png"), twelveAdobe = dir.filePath("twelve-adobe.png");
    SavePicture(twelve, twelvePixels);
    QFile adobeProfile(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
    PictureMetadata adobe;
    if (adobeProfile.open(QIODevice::ReadOnly)) adobe.iccProfile = adobeProfile.readAll();
    const bool tagged = !adobe.iccProfile.isEmpty() && !SavePicture(twelveAdobe, twelvePixels, adobe);
    struct Figures {
        double kept = 0, rebuilt = 0, fullKept = 0, fullChanged = 0;
        long long convertedByRepaints = 0;
    };
    auto measure = [&](const QString& file) {
        Figures f;
        window.OpenPicture(file);
        PictureView* view = window.View();
        view->Repaint();
        const long long converted = view->Screen().ConvertedPixels();
        f.kept = MedianRepaintMs(view, 15, false);
        f.convertedByRepaints = view->Screen().ConvertedPixels() - converted;
        f.rebuilt = MedianRepaintMs(view, 15, true);
        view->SetZoom(100);
        view->Repaint();
        f.fullKept = MedianRepaintMs(view, 15, false);
        f.fullChanged = MedianRepaintMs(view, 15, true);
        view->Fit(false);
        return f;
    };
    const Figures plain = measure(twelve);
    const Figures managed = tagged ? measure(twelveAdobe) : Figures{};
    std::printf("Repaint of a fitted %d x %d picture in a %d x %d view (median of 15):\n", 4243, 2828,
                window.View()->width(), window.View()->height());
    std::printf("  %-44s %9s %11s\n", "", "untagged", tagged ? "Adobe RGB" : "(no Adobe RGB profile)");
    auto row = [&](const char* name, double a, double b) {
        if (tagged)
            std::printf("  %-44s %6.2f ms %8.2f ms\n", name, a, b);
        else
            std::printf("  %-44s %6.2f ms\n", name, a);
    };
    row("the picture unchanged", plain.kept, managed.kept);
    row("the whole picture changed (and converted) first", plain.rebuilt, managed.rebuilt);
    row("at 100 %, nothing changed", plain.fullKept, managed.fullKept);
    row("at 100 %, the whole picture changed first", plain.fullChanged, managed.fullChanged);
    if (tagged)
        std::printf("  pixels converted by 15 repaints of the unchanged fitted picture: %lld\n",
                    managed.convertedByRepaints);
    {
        // The largest picture a user commonly fits: every screen pixel the exact mean of ~40 pixels.
        const QString large = dir.filePath("large.png");
        SavePicture(large, DemoPicture(6000, 4000));
        window.OpenPicture(large);
        window.View()->Repaint();
        std::printf("Repaint of a fitted 6000 x 4000 picture, unchanged (median of 15): %.2f ms\n",
                    MedianRepaintMs(window.View(), 15, false));
    }
    return 0;
}

// rovidiro-bench: times complete runs of the effects through the real scheduler (25 blocks, N
// workers, headless loop) on a 12-megapixel picture made from the demo photo.
//   rovidiro-bench [--effects ID,ID,...|all] [--threads 1,2,4,8] [--runs N] [--picture FILE]
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/headless_render.h"
#include "platform/picture_io.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace rovidiro;

namespace {

std::vector<int> ParseList(const std::string& text) {
    std::vector<int> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        if (const auto n = ParseInt(item)) out.push_back(*n);
    return out;
}

// The demo photo scaled to 4000 x 3000 pixels.
Bitmap24 BenchPicture(const QString& path) {
    Bitmap24 small;
    if (const PictureError e = LoadPicture(path, small)) {
        std::fprintf(stderr, "rovidiro-bench: %s\n", e.message.toUtf8().constData());
        std::exit(3);
    }
    const QImage image(small.Bits(), small.Width(), small.Height(), small.Stride(), QImage::Format_BGR888);
    const QImage big = image.scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_BGR888);
    Bitmap24 out(big.width(), big.height());
    for (int y = 0; y < big.height(); ++y) std::memcpy(out.ScanLine(y), big.constScanLine(y), std::size_t(big.width()) * 3);
    return out;
}

// The median time of complete runs, from StartRun to the last worker's end, as the window times them.
double MedianMs(const Bitmap24& picture, const TGfxValues& values, int threads, int runs) {
    HeadlessSession session(picture);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        session.StartRun(values, threads);
        session.WaitUntilIdle();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (!session.scheduler.GfxFailures.empty())
            std::fprintf(stderr, "failure: %s\n", session.scheduler.GfxFailures[0].c_str());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void CopyFilter(TGfxFilterContext& c, const TGfxValues&) { c.CopyBlock(); }

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> effects;
    std::vector<int> threads = {1, 2, 4, 8};
    int runs = 3;
    QString picturePath = QStringLiteral(ROVIDIRO_SOURCE_DIR "/assets/coffee.png");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const std::string v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--effects") effects = v == "all" ? std::vector<int>{} : ParseList(v), ++i;
        else if (a == "--threads") threads = ParseList(v), ++i;
        else if (a == "--runs") runs = std::max(1, ParseInt(v).value_or(3)), ++i;
        else if (a == "--picture") picturePath = QString::fromStdString(v), ++i;
        else {
            std::fprintf(stderr, "usage: rovidiro-bench [--effects ID,...|all] [--threads 1,2,4,8] [--runs N] [--picture FILE]\n");
            return 2;
        }
    }
    if (effects.empty())
        for (const TEffectInfo& e : EffectCatalogue())
            if (e.Available) effects.push_back(e.Id);
    threads.erase(std::remove_if(threads.begin(), threads.end(), [](int t) { return t < 1 || t > 8; }), threads.end());
    if (threads.empty()) threads = {1, 8};

    const Bitmap24 picture = BenchPicture(picturePath);
    const double megapixels = double(picture.Width()) * picture.Height() / 1e6;
    std::printf("Picture %d x %d (%.1f MP), %d runs each, median times; %u hardware threads\n\n", picture.Width(),
                picture.Height(), megapixels, runs, std::thread::hardware_concurrency());
    std::printf("%-28s", "effect");
    for (int t : threads) std::printf("  %4d thr: ms    MP/s", t);
    std::printf("  speed-up\n");

    auto row = [&](const char* name, const TGfxValues& values) {
        std::printf("%-28s", name);
        double first = 0, last = 0;
        for (std::size_t i = 0; i < threads.size(); ++i) {
            const double ms = MedianMs(picture, values, threads[i], runs);
            if (i == 0) first = ms;
            last = ms;
            std::printf("  %12.1f %7.1f", ms, megapixels / (ms / 1000));
        }
        std::printf("  %7.2fx\n", first / last);
        std::fflush(stdout);
    };

    TGfxFilterContext::FilterOverride = CopyFilter;
    TGfxValues copyValues;
    row("(copy floor)", copyValues);
    TGfxFilterContext::FilterOverride = nullptr;
    for (int id : effects) {
        if (id < 0 || id >= kEffectCount) continue;
        TGfxValues v = ValuesFromDefinition(FxDefinitions[std::size_t(id)], '.');
        v.GfxId = id;
        row(EffectCatalogue()[std::size_t(id)].ListText, v);
    }
    return 0;
}

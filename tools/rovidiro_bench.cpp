// rovidiro-bench: times complete runs of the effects through the real scheduler (25 blocks, N
// workers, headless loop) on a 12-megapixel picture made from the demo photo, and, where OpenCV has
// a close counterpart, times that on the same picture with the same number of threads.
//   rovidiro-bench [--effects ID|NAME,...|all] [--threads 1,8] [--runs N] [--picture FILE]
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/headless_render.h"
#include "platform/picture_io.h"
#ifdef ROVIDIRO_BENCH_OPENCV
#include "tools/opencv_reference.h"
#endif

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace rovidiro;

namespace {

constexpr const char* kUsage =
    "usage: rovidiro-bench [--effects ID|NAME,...|all] [--threads 1,8] [--runs N] [--picture FILE]\n";

// The comma-separated items, or nothing when an item is empty ("," or "1,,8"): a list with a hole
// is a typing slip, not a request for the defaults.
std::optional<std::vector<std::string>> SplitList(const std::string& text) {
    // Each pass cuts one item, from start to the next comma or the end of the text. "1,8" gives
    // "1" and "8"; "1,,8" stops at the second item. An empty text is refused too, because its
    // single item is empty.
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // Tested before the end of the text is, so that a trailing comma is caught: "1,8," leaves
        // start at 4, the length of the text, where substr still yields an empty string instead of
        // throwing.
        if (out.back().empty()) return std::nullopt;
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

// The demo photo scaled to 4000 x 3000 pixels.
Bitmap24 BenchPicture(const QString& path) {
    Bitmap24 small;
    if (const PictureError e = LoadPicture(path, small)) {
        std::fprintf(stderr, "rovidiro-bench: %s\n", e.message.toUtf8().constData());
        // Ends the program from inside the helper, so main can use the returned picture without a
        // check of its own.
        std::exit(3);
    }
    // This QImage only wraps the pixels of small and copies nothing, so small has to stay alive
    // until the rows have been copied out. The stride is passed because a row may be longer than
    // its pixels.
    const QImage image(small.Bits(), small.Width(), small.Height(), small.Stride(), QImage::Format_BGR888);
    // Ignoring the aspect ratio gives 4000 x 3000 for every source, so the megapixel count stays
    // at 12, at the price of stretching pictures that are not 4:3. The scaled image may come back
    // in another pixel format; the copy below relies on three bytes per pixel in BGR order.
    const QImage big = image.scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_BGR888);
    Bitmap24 out(big.width(), big.height());
    // Copied row by row because the two images may pad their rows differently; only the 3 bytes of
    // each pixel are taken, never the padding.
    for (int y = 0; y < big.height(); ++y)
        std::memcpy(out.ScanLine(y), big.constScanLine(y), std::size_t(big.width()) * 3);
    return out;
}

// Calls once runs times and takes the middle of the sorted times, so a single slow run does not
// shift the figure as it would a mean. With 3 runs that is index 1; with 4 it is index 2, the
// upper of the two middle times. runs must be at least 1, which the check of --runs ensures.
template <class Once> double MedianOf(int runs, Once once) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(once());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The steady clock never jumps when the system time is set, and the floating-point milliseconds
// keep the fractions of short runs.
double MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Complete runs from StartRun to the last worker's end, as the window times them.
double OurMedianMs(const Bitmap24& picture, const TGfxValues& values, int threads, int runs) {
    // One session serves all the runs, so setting it up stays outside the measured time.
    HeadlessSession session(picture);
    return MedianOf(runs, [&] {
        const auto t0 = std::chrono::steady_clock::now();
        session.StartRun(values, threads);
        session.WaitUntilIdle();
        const double ms = MsSince(t0);
        // Looked at only after the time is taken, so that printing a failure does not lengthen the
        // figure.
        if (!session.scheduler.GfxFailures.empty())
            std::fprintf(stderr, "failure: %s\n", session.scheduler.GfxFailures[0].c_str());
        return ms;
    });
}

// Stands in for an effect's filter and ignores the values. A run with it measures what scheduling
// and copying the blocks cost, a floor to hold the effects' times against.
void CopyFilter(TGfxFilterContext& c, const TGfxValues&) {
    c.CopyBlock();
}

// Reads the first three numbers of the file, the averages over 1, 5 and 15 minutes on Linux. Where
// it cannot be opened or parsed, the text is "unknown" and the benchmark goes on.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double a = 0, b = 0, c = 0;
    if (!(in >> a >> b >> c)) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> effects;
    std::vector<int> threads = {1, 8};
    int runs = 3;
    QString picturePath = QStringLiteral(ROVIDIRO_SOURCE_DIR "/assets/coffee.png");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option takes a value, so arguments are read in pairs; an option standing last
        // without one ends in the usage text and code 2.
        if (i + 1 >= argc) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--effects") {
            effects.clear();
            // "all" leaves the list empty, which is also the state without the option; the list is
            // filled after the loop.
            if (v == "all") continue;
            const auto keys = SplitList(v);
            if (!keys) {
                std::fprintf(stderr,
                             "rovidiro-bench: --effects needs ids or names separated by commas, not \"%s\"\n",
                             v.c_str());
                return 2;
            }
            for (const std::string& key : *keys) {
                const TEffectInfo* e = FindEffect(key);
                if (!e) {
                    std::fprintf(stderr, "rovidiro-bench: unknown effect \"%s\"\n", key.c_str());
                    return 2;
                }
                effects.push_back(e->Id);
            }
        } else if (a == "--threads") {
            threads.clear();
            const auto items = SplitList(v);
            if (!items) {
                std::fprintf(stderr,
                             "rovidiro-bench: --threads needs counts separated by commas, not \"%s\"\n",
                             v.c_str());
                return 2;
            }
            for (const std::string& item : *items) {
                const auto n = ParseInt(item);
                if (!n || *n < 1 || *n > 8) {
                    std::fprintf(stderr, "rovidiro-bench: thread counts are 1..8, not \"%s\"\n",
                                 item.c_str());
                    return 2;
                }
                threads.push_back(*n);
            }
            if (threads.empty()) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (a == "--runs") {
            const auto n = ParseInt(v);
            if (!n || *n < 1) {
                std::fprintf(stderr, "rovidiro-bench: --runs needs a positive count, not \"%s\"\n",
                             v.c_str());
                return 2;
            }
            runs = *n;
        } else if (a == "--picture") {
            picturePath = QString::fromStdString(v);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // Only available effects are added here. One that is not available can still be timed by
    // naming it in --effects, and its row then carries a star.
    if (effects.empty())
        for (const TEffectInfo& e : EffectCatalogue())
            if (e.Available) effects.push_back(e.Id);

    const Bitmap24 picture = BenchPicture(picturePath);
    const double megapixels = double(picture.Width()) * picture.Height() / 1e6;
#ifdef ROVIDIRO_BENCH_OPENCV
    const std::string reference = ReferenceLibraryName();
#else
    const std::string reference = "none (built without OpenCV)";
#endif
    std::printf("Picture %d x %d (%.1f MP), median of %d runs; %u hardware threads; load average %s\n",
                picture.Width(), picture.Height(), megapixels, runs, std::thread::hardware_concurrency(),
                LoadAverage().c_str());
    std::printf("Reference: %s\n\n", reference.c_str());

    std::printf("%-28s", "effect");
    for (int t : threads) std::printf("  %3d thr ms    MP/s", t);
    std::printf("  speed-up");
    for (int t : threads) std::printf("  %3d thr ref ms  ours/ref", t);
    std::printf("  reference\n");

    auto row = [&](const std::string& name, const TGfxValues& values, bool hasReference) {
        std::printf("%-28s", name.c_str());
        // The name has no newline after it, so without the flush it might not show until the
        // measurements that follow are done.
        std::fflush(stdout);
        std::vector<double> ours, refs;
        std::string description = "-";
#ifdef ROVIDIRO_BENCH_OPENCV
        std::optional<ReferenceOperation> op;
        if (hasReference) op = MakeReference(picture, values);
        if (op) description = op->description;
#else
        if (hasReference) description = "n/a";
#endif
        for (int t : threads) {
            // Ours and the reference back to back, so both meet the same load on the machine.
            ours.push_back(OurMedianMs(picture, values, t, runs));
#ifdef ROVIDIRO_BENCH_OPENCV
            if (op) {
                // Set anew for each column, so that the reference runs with the same thread count
                // as our time beside it.
                SetReferenceThreads(t);
                refs.push_back(MedianOf(runs, [&] {
                    const auto t0 = std::chrono::steady_clock::now();
                    op->run();
                    return MsSince(t0);
                }));
            }
#endif
            // Milliseconds become seconds for the rate: 12 megapixels in 240 ms give 12 / 0.24 =
            // 50 MP/s.
            std::printf("  %10.1f %7.1f", ours.back(), megapixels / (ours.back() / 1000));
            std::fflush(stdout);
        }
        // Compares the first and last thread counts in the order given. With 1,8 and times of 800
        // and 125 ms it prints 6.40x; with 8,1 the same times would give 0.16x.
        if (threads.size() > 1)
            std::printf("  %7.2fx", ours.front() / ours.back());
        else
            std::printf("  %8s", "-");
        // refs holds either one time per thread count, in the same order as ours, or nothing at
        // all. Without a reference every column still gets a placeholder, which keeps the last
        // column aligned.
        for (std::size_t i = 0; i < threads.size(); ++i) {
            if (i < refs.size())
                std::printf("  %14.1f  %8.2f", refs[i], ours[i] / refs[i]);
            else
                std::printf("  %14s  %8s", description == "n/a" ? "n/a" : "-",
                            description == "n/a" ? "n/a" : "-");
        }
        std::printf("  %s\n", description.c_str());
        std::fflush(stdout);
    };

    // The override is not tied to one run, so it has to be set back to nullptr before the effects
    // are timed; otherwise their rows would measure the plain copy as well.
    TGfxFilterContext::FilterOverride = CopyFilter;
    row("(copy floor)", TGfxValues{}, false);
    TGfxFilterContext::FilterOverride = nullptr;
    bool unavailable = false;
    for (int id : effects) {
        // An effect's id serves as its index in both the catalogue and FxDefinitions, so the two
        // tables must keep the same order.
        const TEffectInfo& info = EffectCatalogue()[std::size_t(id)];
        TGfxValues v = DefaultsFromDefinition(FxDefinitions[std::size_t(id)], '.');
        v.GfxId = id;
        unavailable |= !info.Available;
        row(std::string(info.ListText) + (info.Available ? "" : " *"), v, true);
    }

    std::printf("\nms: median time of a complete run; MP/s: megapixels per second");
    if (threads.size() > 1)
        std::printf("; speed-up: time with %d thread%s / time with %d", threads.front(),
                    threads.front() == 1 ? "" : "s", threads.back());
    std::printf(
        ".\nours/ref: our time / the reference's time with as many threads (below 1: ours is faster).\n");
    if (unavailable)
        std::printf("* not yet marked available in the catalogue: its filter may be unfinished.\n");
    // Read a second time so that it can be compared with the value in the heading: a clear
    // difference suggests that other work on the machine changed during the measurements.
    std::printf("Load average at the end: %s\n", LoadAverage().c_str());
    return 0;
}

// rovidiro-bench: times complete runs of the effects through the real scheduler (25 blocks, N
// workers, headless loop) on a 12-megapixel picture made from the demo photo, and, where OpenCV has
// a close counterpart, times that on the same picture with the same number of threads.
// It also times saving that picture as a PNG at compression 6 against libvips's pngsave. With
// --scaling it prints instead each effect's cost per pixel at 3, 12 and 48 megapixels, and at the
// default and the largest value of each radius or size parameter.
//   rovidiro-bench [--scaling] [--effects ID|NAME,...|all] [--threads 1,8] [--runs N] [--picture FILE]
//                  [--png-save on|off]
//   rovidiro-bench --help | --version
#include "bench/opencv_reference.h"
#include "engine/blend_modes.h"
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/effect_params.h"
#include "engine/headless_render.h"
#include "platform/picture_io.h"
#include "rovidiro_version.h"
#ifdef ROVIDIRO_BENCH_VIPS
#include "bench/vips_reference.h"
#endif

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <barrier>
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
    "usage: rovidiro-bench [--scaling] [--effects ID|NAME,...|all] [--threads 1,8] [--runs N] [--picture FILE]\n"
    "                      [--png-save on|off]\n"
    "       rovidiro-bench --help | --version\n"
    "--scaling prints each effect's cost per pixel at 3, 12 and 48 megapixels, and at 12 megapixels\n"
    "at the default and the largest value of each radius or size parameter (with 8 threads unless\n"
    "--threads is given; a table per thread count) in place of the timings against the references.\n";

// The comma-separated items, or nothing when an item is empty ("," or "1,,8"): a list with a hole
// is a typing slip, not a request for the defaults.
std::optional<std::vector<std::string>> SplitList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (out.back().empty()) return std::nullopt;
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

// The demo photo scaled to width x height pixels (12 megapixels by default).
Bitmap24 BenchPicture(const QString& path, int width = 4000, int height = 3000) {
    Bitmap24 small;
    if (const PictureError e = LoadPicture(path, small)) {
        std::fprintf(stderr, "rovidiro-bench: %s\n", e.message.toUtf8().constData());
        std::exit(3);
    }
    const QImage image(small.Bits(), small.Width(), small.Height(), small.Stride(), QImage::Format_BGR888);
    const QImage big = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_BGR888);
    Bitmap24 out(big.width(), big.height());
    for (int y = 0; y < big.height(); ++y)
        std::memcpy(out.ScanLine(y), big.constScanLine(y), std::size_t(big.width()) * 3);
    return out;
}

template <class Once> double MedianOf(int runs, Once once) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(once());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Time given before a run to let every thread fall asleep: the scheduler's workers wait for a run
// asleep, while threads started back to back are still awake, and waking a thread on an idle
// processor can take a good part of a millisecond. The rows measured after it compare the floor and
// memcpy under the same start.
constexpr auto kIdleBeforeRun = std::chrono::milliseconds(5);

// A plain copy of the picture's bytes split into `threads` bands, each copied by a thread of its own
// started beforehand: what memory bandwidth allows, the bound the scheduler's floor is measured
// against. With `idle` every run starts with the copying threads asleep.
double MemcpyMedianMs(const Bitmap24& picture, int threads, int runs, bool idle) {
    const std::size_t bytes = std::size_t(picture.Stride()) * std::size_t(picture.Height());
    std::vector<std::uint8_t> copy(bytes, 1); // touched once, so no run pays for page faults
    std::barrier start(threads + 1), finish(threads + 1);
    bool stop = false;
    std::vector<std::thread> copiers;
    for (int t = 0; t < threads; ++t)
        copiers.emplace_back([&, t] {
            const std::size_t from = bytes * std::size_t(t) / std::size_t(threads);
            const std::size_t to = bytes * std::size_t(t + 1) / std::size_t(threads);
            for (;;) {
                start.arrive_and_wait();
                if (stop) return;
                std::memcpy(copy.data() + from, picture.Bits() + from, to - from);
                finish.arrive_and_wait();
            }
        });
    const double ms = MedianOf(runs, [&] {
        if (idle) std::this_thread::sleep_for(kIdleBeforeRun);
        const auto t0 = std::chrono::steady_clock::now();
        start.arrive_and_wait();
        finish.arrive_and_wait();
        return MsSince(t0);
    });
    stop = true;
    start.arrive_and_wait();
    for (std::thread& c : copiers) c.join();
    return ms;
}

// A library whose closest operations are timed beside ours.
struct ReferenceLibrary {
    const char* tag;
    std::string name;
    std::optional<ReferenceOperation> (*make)(const Bitmap24& picture, const TGfxValues& values);
    void (*setThreads)(int threads);
};

std::vector<ReferenceLibrary> ReferenceLibraries() {
    std::vector<ReferenceLibrary> libraries;
#ifdef ROVIDIRO_BENCH_OPENCV
    libraries.push_back({"opencv", ReferenceLibraryName(), MakeReference, SetReferenceThreads});
#endif
#ifdef ROVIDIRO_BENCH_VIPS
    libraries.push_back({"vips", VipsLibraryName(), MakeVipsReference, SetVipsThreads});
#endif
    return libraries;
}

// Complete runs from StartRun to the last worker's end, as the window times them.
double OurMedianMs(const Bitmap24& picture, const TGfxValues& values, int threads, int runs,
                   TFilterOverride filterOverride, bool idle) {
    HeadlessSession session(picture);
    session.scheduler.FilterOverride = filterOverride;
    return MedianOf(runs, [&] {
        if (idle) std::this_thread::sleep_for(kIdleBeforeRun);
        const auto t0 = std::chrono::steady_clock::now();
        session.StartRun(values, threads);
        session.WaitUntilIdle();
        const double ms = MsSince(t0);
        if (!session.scheduler.GfxFailures.empty())
            std::fprintf(stderr, "failure: %s\n", session.scheduler.GfxFailures[0].c_str());
        return ms;
    });
}

void CopyFilter(const TGfxBlockView& view, TGfxScratch&, const TGfxValues&) {
    CopyBlock(view);
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double a = 0, b = 0, c = 0;
    if (!(in >> a >> b >> c)) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
    return text;
}

// The demo photo: installed beside the programs in ../share/rovidiro, or in the source tree when
// the bench runs from its build folder.
QString DefaultPicture() {
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/rovidiro/coffee.png");
    if (QFileInfo::exists(installed)) return installed;
    return QStringLiteral(ROVIDIRO_SOURCE_DIR "/assets/coffee.png");
}

qint64 FileSize(const QString& path) {
    return QFileInfo(path).size();
}

// Our PNG save (SavePicture, verified and renamed into place, as every save is) and libvips's
// pngsave of the same picture at the same level, run alternately so both meet the same load.
void PngSaveRow(const Bitmap24& picture, int runs) {
    constexpr int kLevel = kDefaultPngCompression;
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.png"));
    std::vector<double> ourTimes;
    std::vector<double> vipsTimes;
#ifdef ROVIDIRO_BENCH_VIPS
    const QString theirs = dir.filePath(QStringLiteral("vips.png"));
    const ReferenceOperation vips = MakeVipsPngSave(picture, theirs.toStdString(), kLevel);
#endif
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (const PictureError e =
                SavePicture(ours, picture, PictureMetadata(), MetadataChoice::Keep, kLevel)) {
            std::fprintf(stderr, "rovidiro-bench: %s\n", e.message.toUtf8().constData());
            return;
        }
        ourTimes.push_back(MsSince(t0));
#ifdef ROVIDIRO_BENCH_VIPS
        const auto t1 = std::chrono::steady_clock::now();
        vips.run();
        vipsTimes.push_back(MsSince(t1));
#endif
    }
    const auto median = [](std::vector<double> t) {
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    std::printf("\n%-28s  %10.1f ms  %11lld bytes", "PNG save, compression 6", median(ourTimes),
                static_cast<long long>(FileSize(ours)));
#ifdef ROVIDIRO_BENCH_VIPS
    std::printf("  vips %s: %10.1f ms  %11lld bytes  ours/vips time %.2f, size %.3f",
                vips.description.c_str(), median(vipsTimes), static_cast<long long>(FileSize(theirs)),
                median(ourTimes) / median(vipsTimes), double(FileSize(ours)) / double(FileSize(theirs)));
#endif
    std::printf("\n");
}

// The parameters whose value sets how far an effect reaches from each pixel: a radius, a square
// size, or a length or distance in whole pixels (a Length from 0 to 1 is a fraction of the picture).
std::vector<TParameter> ReachParameters(int effectId) {
    std::vector<TParameter> out;
    for (const TParameter& p : EffectParameters(effectId)) {
        QString caption = QString::fromStdString(p.Caption).toLower();
        const bool reach =
            caption.contains(QLatin1String("radius")) || caption.contains(QLatin1String("size")) ||
            ((caption.contains(QLatin1String("length")) || caption.contains(QLatin1String("distance"))) &&
             p.Kind != 'F');
        if (reach) out.push_back(p);
    }
    return out;
}

double NsPerPixel(double ms, const Bitmap24& picture) {
    return ms * 1e6 / (double(picture.Width()) * picture.Height());
}

std::string NumberText(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The scaling tables: for every effect, its cost per pixel at three sizes, then at 12 megapixels at
// the default and the largest value of each parameter that sets its reach.
int RunScaling(const QString& picturePath, const std::vector<int>& effects, const std::vector<int>& threads,
               int runs) {
    struct Size {
        int width, height;
    };
    const Size sizes[3] = {{2000, 1500}, {4000, 3000}, {8000, 6000}};
    std::vector<Bitmap24> pictures;
    for (const Size& size : sizes) pictures.push_back(BenchPicture(picturePath, size.width, size.height));
    std::printf("Cost per pixel in ns (median of %d runs) at 3, 12 and 48 MP; %u hardware threads; load "
                "average %s\n",
                runs, std::thread::hardware_concurrency(), LoadAverage().c_str());
    auto defaults = [](int id) {
        TGfxValues v = DefaultsFromDefinition(FxDefinitions[std::size_t(id)], '.');
        v.GfxId = id;
        return v;
    };
    for (int t : threads) {
        std::printf("\n%d thread%s\n%-28s  %8s  %8s  %8s  %8s\n", t, t == 1 ? "" : "s", "effect", "3 MP",
                    "12 MP", "48 MP", "48 / 12");
        auto sizeRow = [&](const std::string& name, const TGfxValues& values,
                           TFilterOverride filterOverride) {
            std::printf("%-28s", name.c_str());
            std::fflush(stdout);
            double ns[3] = {};
            for (std::size_t i = 0; i < pictures.size(); ++i) {
                ns[i] =
                    NsPerPixel(OurMedianMs(pictures[i], values, t, runs, filterOverride, false), pictures[i]);
                std::printf("  %8.2f", ns[i]);
                std::fflush(stdout);
            }
            std::printf("  %8.2f\n", ns[2] / ns[1]);
        };
        sizeRow("(copy floor)", TGfxValues{}, CopyFilter);
        for (int id : effects) sizeRow(EffectCatalogue()[std::size_t(id)].ListText, defaults(id), nullptr);

        std::printf("\n%d thread%s, 12 MP: the default and the largest value of each radius or size\n"
                    "%-28s  %-14s  %8s  %8s  %8s  %8s  %8s\n",
                    t, t == 1 ? "" : "s", "effect", "parameter", "default", "ns/px", "largest", "ns/px",
                    "ratio");
        const Bitmap24& picture = pictures[1];
        for (int id : effects)
            for (const TParameter& p : ReachParameters(id)) {
                std::printf("%-28s  %-14s", EffectCatalogue()[std::size_t(id)].ListText, p.Caption.c_str());
                std::fflush(stdout);
                const TGfxValues base = defaults(id);
                const double atDefault =
                    NsPerPixel(OurMedianMs(picture, base, t, runs, nullptr, false), picture);
                TGfxValues largest = base;
                std::vector<std::string> warnings;
                SetEffectParameter(p, NumberText(p.Max, p.Decimals), largest, warnings);
                const double atLargest =
                    NsPerPixel(OurMedianMs(picture, largest, t, runs, nullptr, false), picture);
                std::printf("  %8s  %8.2f  %8s  %8.2f  %8.2f\n", NumberText(p.Default, p.Decimals).c_str(),
                            atDefault, NumberText(p.Max, p.Decimals).c_str(), atLargest,
                            atLargest / atDefault);
                std::fflush(stdout);
            }
    }
    std::printf("\nns/px: median time of a complete run over the picture's pixels; 48 / 12 and ratio: the\n"
                "cost per pixel at 48 MP over that at 12 MP, and at the largest value over the default.\n");
    std::printf("Load average at the end: %s\n", LoadAverage().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("rovidiro-bench %s\n", kRovidiroVersion);
        return 0;
    }
    std::vector<int> effects;
    std::vector<int> threads = {1, 8};
    bool threadsGiven = false, scaling = false;
    int runs = 3;
    QString picturePath = DefaultPicture();
    bool pngSave = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--scaling") {
            scaling = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--effects") {
            effects.clear();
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
            threadsGiven = true;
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
        } else if (a == "--png-save" && (v == "on" || v == "off")) {
            pngSave = v == "on";
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (effects.empty())
        for (const TEffectInfo& e : EffectCatalogue()) effects.push_back(e.Id);
    if (scaling) return RunScaling(picturePath, effects, threadsGiven ? threads : std::vector<int>{8}, runs);

    const Bitmap24 picture = BenchPicture(picturePath);
    const double megapixels = double(picture.Width()) * picture.Height() / 1e6;
    const std::vector<ReferenceLibrary> references = ReferenceLibraries();
    std::printf("Picture %d x %d (%.1f MP), median of %d runs; %u hardware threads; load average %s\n",
                picture.Width(), picture.Height(), megapixels, runs, std::thread::hardware_concurrency(),
                LoadAverage().c_str());
    for (const ReferenceLibrary& r : references) std::printf("Reference %s: %s\n", r.tag, r.name.c_str());
    if (references.empty()) std::printf("Reference: none (built without OpenCV and libvips)\n");
    std::printf("\n");

    std::printf("%-28s", "effect");
    for (int t : threads) std::printf("  %3d thr ms    MP/s", t);
    std::printf("  speed-up");
    for (const ReferenceLibrary& r : references)
        for (int t : threads) std::printf("  %3d thr %-6s ms  ours/ref", t, r.tag);
    std::printf("  references\n");

    auto row = [&](const std::string& name, const TGfxValues& values, bool hasReference,
                   TFilterOverride filterOverride = nullptr, bool idle = false) {
        std::printf("%-28s", name.c_str());
        std::fflush(stdout);
        std::vector<double> ours;
        std::vector<std::optional<ReferenceOperation>> ops(references.size());
        std::vector<std::vector<double>> refs(references.size());
        std::string descriptions;
        for (std::size_t r = 0; r < references.size(); ++r) {
            if (hasReference) ops[r] = references[r].make(picture, values);
            if (ops[r]) descriptions += (descriptions.empty() ? "" : "; ") + ops[r]->description;
        }
        for (int t : threads) {
            // Ours and the references back to back, so all meet the same load on the machine.
            ours.push_back(OurMedianMs(picture, values, t, runs, filterOverride, idle));
            for (std::size_t r = 0; r < references.size(); ++r) {
                if (!ops[r]) continue;
                references[r].setThreads(t);
                refs[r].push_back(MedianOf(runs, [&] {
                    const auto t0 = std::chrono::steady_clock::now();
                    ops[r]->run();
                    return MsSince(t0);
                }));
            }
            std::printf("  %10.1f %7.1f", ours.back(), megapixels / (ours.back() / 1000));
            std::fflush(stdout);
        }
        if (threads.size() > 1)
            std::printf("  %7.2fx", ours.front() / ours.back());
        else
            std::printf("  %8s", "-");
        for (std::size_t r = 0; r < references.size(); ++r)
            for (std::size_t i = 0; i < threads.size(); ++i) {
                if (i < refs[r].size())
                    std::printf("  %16.1f  %8.2f", refs[r][i], ours[i] / refs[r][i]);
                else
                    std::printf("  %16s  %8s", "-", "-");
            }
        std::printf("  %s\n", descriptions.empty() ? "-" : descriptions.c_str());
        std::fflush(stdout);
    };

    auto memcpyRow = [&](const char* name, bool idle) {
        std::printf("%-28s", name);
        for (int t : threads) {
            const double ms = MemcpyMedianMs(picture, t, std::max(runs, 5), idle);
            std::printf("  %10.1f %7.1f", ms, megapixels / (ms / 1000));
        }
        std::printf("\n");
    };
    // A step's blend over its input, as a recipe applies it after each run: a separable mode is a
    // table lookup per byte, luminosity and color a little arithmetic per pixel.
    auto blendRow = [&](TBlendMode mode) {
        std::printf("%-28s", ("(blend " + std::string(BlendModeName(mode)) + " at 37 %)").c_str());
        // The picture's negative as the effect's result: a source unlike its backdrop, which makes
        // luminosity and color clip as often as a strong effect would.
        Bitmap24 negative = picture, result = picture;
        const std::size_t bytes = std::size_t(picture.Stride()) * std::size_t(picture.Height());
        for (std::size_t i = 0; i < bytes; ++i) negative.Bits()[i] = std::uint8_t(255 - picture.Bits()[i]);
        for (int t : threads) {
            const double ms = MedianOf(runs, [&] {
                std::memcpy(result.Bits(), negative.Bits(), bytes);
                const auto t0 = std::chrono::steady_clock::now();
                BlendInto(picture, result, mode, 37, t);
                return MsSince(t0);
            });
            std::printf("  %10.1f %7.1f", ms, megapixels / (ms / 1000));
        }
        std::printf("\n");
    };
    memcpyRow("(memcpy of the picture)", false);
    row("(copy floor)", TGfxValues{}, false, CopyFilter);
    memcpyRow("(memcpy, threads asleep)", true);
    row("(copy floor, threads asleep)", TGfxValues{}, false, CopyFilter, true);
    for (TBlendMode mode :
         {TBlendMode::Normal, TBlendMode::Multiply, TBlendMode::SoftLight, TBlendMode::Luminosity})
        blendRow(mode);
    for (int id : effects) {
        const TEffectInfo& info = EffectCatalogue()[std::size_t(id)];
        TGfxValues v = DefaultsFromDefinition(FxDefinitions[std::size_t(id)], '.');
        v.GfxId = id;
        row(info.ListText, v, true);
    }

    if (pngSave) PngSaveRow(picture, std::max(runs, 3));

    std::printf("\nms: median time of a complete run; MP/s: megapixels per second");
    if (threads.size() > 1)
        std::printf("; speed-up: time with %d thread%s / time with %d", threads.front(),
                    threads.front() == 1 ? "" : "s", threads.back());
    std::printf(
        ".\nours/ref: our time / the reference's time with as many threads (below 1: ours is faster).\n");
    std::printf("Load average at the end: %s\n", LoadAverage().c_str());
    return 0;
}

// rovidiro-render: renders a picture file with one effect through the real block scheduler.
#include "engine/headless_render.h"
#include "platform/picture_io.h"
#include "tools/render_options.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <iostream>

using namespace rovidiro;

namespace {
enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2, kInputUnreadable = 3, kOutputNotWritable = 4 };
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << RenderUsage();
        return args.empty() ? kUsage : kDone;
    }
    const ParseOutcome parsed = ParseRenderArguments(args);
    if (!parsed.request) {
        std::cerr << "rovidiro-render: " << parsed.error << "\n" << RenderUsage();
        return kUsage;
    }
    const RenderRequest& r = *parsed.request;
    if (r.list) {
        std::cout << ListEffects();
        return kDone;
    }
    for (const std::string& w : r.warnings) std::cerr << "rovidiro-render: warning: " << w << "\n";
    const QString output = QString::fromStdString(r.output);
    if (WriteFormatFor(output).isEmpty()) {
        std::cerr << "rovidiro-render: the output name must end in .png, .jpg, .bmp, .webp or .tif\n";
        return kUsage;
    }

    Bitmap24 source;
    if (const PictureError e = LoadPicture(QString::fromStdString(r.input), source)) {
        std::cerr << "rovidiro-render: " << e.message.toStdString() << "\n";
        return kInputUnreadable;
    }
    const std::uint64_t seed =
        r.seed ? *r.seed : std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    const HeadlessResult result = RenderWithScheduler(source, r.values, r.threads, seed);
    if (!result.failures.empty()) {
        std::cerr << "rovidiro-render: rendering failed: " << result.failures.front() << "\n";
        return kFailed;
    }
    if (const PictureError e = SavePicture(output, result.picture)) {
        std::cerr << "rovidiro-render: " << e.message.toStdString() << "\n";
        return kOutputNotWritable;
    }
    if (r.time) std::printf("Elapsed time: %lld MS\n", static_cast<long long>(result.elapsedMs));
    return kDone;
}

// rovidiro-render: renders picture files with one effect through the real block scheduler.
#include "engine/headless_render.h"
#include "platform/picture_io.h"
#include "rovidiro_version.h"
#include "tools/recipe_options.h"
#include "tools/render_options.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <iostream>

using namespace rovidiro;

namespace {

enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2, kInputUnreadable = 3, kOutputNotWritable = 4 };

// Renders one input into one output; prints any failure and returns its exit code.
int RenderOne(const RenderRequest& r, const std::string& input, const std::string& output, std::uint64_t seed,
              std::int64_t& elapsedMs) {
    Bitmap24 source;
    if (const PictureError e = LoadPicture(QString::fromStdString(input), source)) {
        std::cerr << "rovidiro-render: " << e.message.toStdString() << "\n";
        return kInputUnreadable;
    }
    const HeadlessResult result = RenderRequestPicture(r, source, seed);
    if (!result.failures.empty()) {
        std::cerr << "rovidiro-render: rendering " << input << " failed: " << result.failures.front() << "\n";
        return kFailed;
    }
    if (const PictureError e = SavePicture(QString::fromStdString(output), result.picture)) {
        std::cerr << "rovidiro-render: " << e.message.toStdString() << "\n";
        return kOutputNotWritable;
    }
    elapsedMs = result.elapsedMs;
    return kDone;
}

int RenderBatch(const RenderRequest& r, std::uint64_t seed) {
    if (!QDir().mkpath(QString::fromStdString(r.outDir))) {
        std::cerr << "rovidiro-render: cannot create the folder " << r.outDir << "\n";
        return kOutputNotWritable;
    }
    std::vector<std::string> failed;
    int code = kDone;
    const std::size_t n = r.inputs.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string output = BatchOutputPath(r.inputs[i], r.outDir);
        std::int64_t ms = 0;
        const int rc = RenderOne(r, r.inputs[i], output, seed, ms);
        std::printf("[%zu/%zu] %s -> %s: %s", i + 1, n, r.inputs[i].c_str(), output.c_str(),
                    rc == kDone ? "done" : "FAILED");
        if (rc == kDone && r.time) std::printf(", Elapsed time: %lld MS", static_cast<long long>(ms));
        std::printf("\n");
        std::fflush(stdout);
        if (rc != kDone) {
            failed.push_back(r.inputs[i]);
            if (code == kDone) code = rc;
        }
    }
    if (!failed.empty()) {
        std::cerr << "rovidiro-render: " << failed.size() << " of " << n << " pictures failed:";
        for (const std::string& f : failed) std::cerr << " " << f;
        std::cerr << "\n";
    }
    return code;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << RenderUsage();
        return args.empty() ? kUsage : kDone;
    }
    if (args[0] == "--version") {
        std::cout << "rovidiro-render " << kRovidiroVersion << "\n";
        return kDone;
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
    const std::uint64_t seed =
        r.seed ? *r.seed : std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    if (!r.outDir.empty()) return RenderBatch(r, seed);

    if (WriteFormatFor(QString::fromStdString(r.output)).isEmpty()) {
        std::cerr << "rovidiro-render: the output name must end in .png, .jpg, .bmp, .webp or .tif\n";
        return kUsage;
    }
    std::int64_t ms = 0;
    const int rc = RenderOne(r, r.inputs.front(), r.output, seed, ms);
    if (rc == kDone && r.time) std::printf("Elapsed time: %lld MS\n", static_cast<long long>(ms));
    return rc;
}

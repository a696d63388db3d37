// Arbitrary bytes as a picture file, loaded with a small pixel cap. A load either gives a picture
// within the caps or an error naming the file, and leaves the previous picture alone on failure.
#include "platform/picture_io.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace rovidiro;

namespace {

constexpr long long kFuzzMaxPixels = 4'000'000;

QTemporaryDir* dir = nullptr;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The readers' warnings about every broken input would drown the fuzzer's own report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QGuiApplication app(*argc, *argv);
    static QTemporaryDir files; // removed when the run ends
    dir = &files;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // No suffix: Qt picks the reader from the content, as it does for a file with a wrong one.
    const QString path = dir->filePath(QStringLiteral("input"));
    {
        QFile file(path);
        Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "temporary file");
        Check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
              "temporary file");
    }
    Bitmap24 out(2, 1);
    out.Pixel(1, 0) = {1, 2, 3};
    const Bitmap24 before = out;
    const PictureError error = LoadPicture(path, out, kFuzzMaxPixels);
    if (error) {
        Check(error.message.startsWith(QStringLiteral("Cannot open \"input\": ")),
              "the message names the file");
        Check(out.SamePixels(before), "a failed load changed the picture");
    } else {
        Check(out.Width() >= 1 && out.Height() >= 1, "an empty picture");
        Check(out.Width() <= kMaxPictureSide && out.Height() <= kMaxPictureSide, "a side over the limit");
        Check(static_cast<long long>(out.Width()) * out.Height() <= kFuzzMaxPixels, "over the pixel cap");
    }
    return 0;
}

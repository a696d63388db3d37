#include "platform/picture_io.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <cstring>

namespace rovidiro {

namespace {

PictureError Fail(const QString& path, const QString& reason) {
    return {QStringLiteral("Cannot open \"%1\": %2").arg(QFileInfo(path).fileName(), reason)};
}

// libjpeg decodes a file that was cut short without an error and greys the rows it never got. A
// whole stream has its end-of-image marker after the scan data; the walk skips marker segments by
// their lengths, so the markers of an embedded thumbnail do not count.
bool JpegEndsEarly(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    QByteArray copy;
    const uchar* data = file.map(0, size);
    if (!data) {
        copy = file.readAll();
        data = reinterpret_cast<const uchar*>(copy.constData());
    }
    qint64 at = 2; // after the start-of-image marker
    bool inScan = false;
    while (at < size) {
        if (inScan) {
            // In scan data a 0xFF is followed by a stuffed 0, a restart marker or fill bytes.
            if (data[at] != 0xFF || at + 1 >= size) {
                ++at;
                continue;
            }
            const uchar next = data[at + 1];
            if (next == 0xFF)
                ++at;
            else if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                at += 2;
            else
                inScan = false;
            continue;
        }
        if (data[at] != 0xFF) return false; // a layout the decoder accepted; not ours to judge
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) return true;
        const uchar marker = data[at++];
        if (marker == 0xD9) return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        if (at + 2 > size) return true;
        at += (data[at] << 8) | data[at + 1];
        if (marker == 0xDA) inScan = true;
    }
    return true;
}

} // namespace

PictureError LoadPicture(const QString& path, Bitmap24& out, long long maxPixels) {
    const QFileInfo info(path);
    if (!info.exists()) return Fail(path, QStringLiteral("the file does not exist."));
    if (!info.isFile()) return Fail(path, QStringLiteral("it is not a file."));
    if (info.size() == 0) return Fail(path, QStringLiteral("the file is empty."));

    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return Fail(path, QStringLiteral("it is not a picture in a format this program reads."));
    const QSize claimed = reader.size();
    const QByteArray format = reader.format(); // empty once the picture is read
    const auto tooLarge = [&](QSize s) {
        return s.width() > kMaxPictureSide || s.height() > kMaxPictureSide ||
               static_cast<long long>(s.width()) * s.height() > maxPixels;
    };
    const QString limit =
        QStringLiteral("the picture is %1 x %2 pixels; the largest this program opens is %3 "
                       "pixels a side and %4 megapixels.");
    if (claimed.isValid() && tooLarge(claimed))
        return Fail(
            path,
            limit.arg(claimed.width()).arg(claimed.height()).arg(kMaxPictureSide).arg(maxPixels / 1'000'000));
    // Room for the largest picture we accept at 64 bits a pixel, and no more.
    QImageReader::setAllocationLimit(int(maxPixels * 8 / (1024 * 1024)) + 1);

    QImage image = reader.read();
    if (image.isNull()) return Fail(path, reader.errorString() + QLatin1Char('.'));
    if ((format == "jpeg" || format == "jpg") && JpegEndsEarly(path))
        return Fail(path, QStringLiteral("the file is truncated."));
    if (tooLarge(image.size()))
        return Fail(
            path,
            limit.arg(image.width()).arg(image.height()).arg(kMaxPictureSide).arg(maxPixels / 1'000'000));
    if (image.width() < 1 || image.height() < 1)
        return Fail(path, QStringLiteral("the picture has no pixels."));

    // Transparent pixels show their colour as if laid on white, as a viewer would show them.
    if (image.hasAlphaChannel()) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) return Fail(path, QStringLiteral("there is not enough memory to convert it."));
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                const int a = qAlpha(p);
                auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                line[x] = qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p)));
            }
        }
    }
    image = image.convertToFormat(QImage::Format_BGR888);
    if (image.isNull()) return Fail(path, QStringLiteral("there is not enough memory to convert it."));

    Bitmap24 picture(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(picture.ScanLine(y), image.constScanLine(y), std::size_t(image.width()) * 3);
    out = std::move(picture);
    return {};
}

QByteArray WriteFormatFor(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("png")) return "png";
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return "jpg";
    if (ext == QLatin1String("bmp")) return "bmp";
    if (ext == QLatin1String("webp")) return "webp";
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) return "tiff";
    return {};
}

PictureError SavePicture(const QString& path, const Bitmap24& picture) {
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString& reason) {
        return PictureError{QStringLiteral("Cannot save \"%1\": %2").arg(name, reason)};
    };
    const QByteArray format = WriteFormatFor(path);
    if (format.isEmpty())
        return fail(QStringLiteral("choose a name ending in .png, .jpg, .bmp, .webp or .tif."));
    if (!QImageWriter::supportedImageFormats().contains(format))
        return fail(
            QStringLiteral("this system has no writer for %1 files.").arg(QString::fromLatin1(format)));
    if (picture.IsEmpty()) return fail(QStringLiteral("there is no picture to save."));

    const QImage image(picture.Bits(), picture.Width(), picture.Height(), picture.Stride(),
                       QImage::Format_BGR888);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString() + QLatin1Char('.'));
    QImageWriter writer(&file, format);
    if (format == "jpg") writer.setQuality(92);
    if (!writer.write(image)) {
        file.cancelWriting();
        return fail(writer.errorString() + QLatin1Char('.'));
    }
    if (!file.commit()) return fail(file.errorString() + QLatin1Char('.'));
    return {};
}

QString ReadableFormatsFilter() {
    QStringList patterns;
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    return QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace rovidiro

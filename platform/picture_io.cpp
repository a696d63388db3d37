#include "platform/picture_io.h"

#include "platform/display_color.h"
#include "platform/picture_codec.h"
#include "platform/srgb_conversion.h"

#include <tiffio.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace rovidiro {

namespace {

// libtiff writes its own errors and warnings to standard error ("foo: Error writing TIFF header."),
// beside the message that names the file and the reason; Qt's TIFF plugin shares this libtiff.
void QuietTiff() {
    static const bool quiet = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)quiet;
}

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

// Qt's PNG reader stops after the last row and never reads the end chunk, so a file cut after its
// data opens; a whole file has the IEND chunk with its CRC (and may have more after it).
bool PngEndsEarly(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 tail = std::min<qint64>(file.size(), 65536);
    if (!file.seek(file.size() - tail)) return false;
    const QByteArray end = file.read(tail);
    const qsizetype at = end.lastIndexOf("IEND");
    return at < 0 || at + 8 > end.size();
}

// Whether the frame of a JPEG is arithmetic-coded (SOF9 to SOF15), which can spend less than a bit
// on a block: the segments before the frame header are skipped by their lengths.
bool JpegIsArithmetic(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(2)) return false;
    for (int segments = 0; segments < 1000; ++segments) {
        const QByteArray marker = file.read(4);
        if (marker.size() < 4 || uchar(marker[0]) != 0xFF) return false;
        const uchar type = uchar(marker[1]);
        if (type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC) return type >= 0xC9;
        if (!file.seek(file.pos() - 2 + ((uchar(marker[2]) << 8) | uchar(marker[3])))) return false;
    }
    return false;
}

// A file that notes when a decoder asked for bytes it does not have.
class WatchedFile : public QFile {
  public:
    using QFile::QFile;
    void Forget() { shortReads_ = emptyReads_ = 0; }
    int ShortReads() const { return shortReads_; }
    int EmptyReads() const { return emptyReads_; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = QFile::readData(data, maxSize);
        if (maxSize > 0 && n == 0) ++emptyReads_;
        if (n >= 0 && n < maxSize) ++shortReads_;
        return n;
    }

  private:
    int shortReads_ = 0;
    int emptyReads_ = 0;
};

// Whether the decoder missed data, judged by how its reader reads. Readers that take whole records
// (BMP rows, TGA pixels, PNG chunks) ask for exactly what the header promised, so any short read
// means a cut file. Readers that fill a buffer of their own (JPEG, GIF, MNG) get a short last read
// from a whole file too, but ask again after the end only when they still miss data. Text formats
// read up to the end of a whole file that lacks a final line break, so their reads tell nothing:
// XPM and plain-text PBM, PGM and PPM readers fail by themselves on a cut file, and an XBM is
// checked by counting its values.
bool MissedData(const QByteArray& format, const QByteArray& head, const WatchedFile& file) {
    if (format == "jpeg" || format == "jpg" || format == "gif" || format == "mng")
        return file.EmptyReads() > 0;
    const bool plainTextPnm = head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '3';
    if (format == "xbm" || format == "xpm" ||
        ((format == "pbm" || format == "pgm" || format == "ppm") && plainTextPnm))
        return false;
    return file.ShortReads() > 0;
}

// An XBM holds one value for each 8 pixels of a row; Qt leaves the rows it did not get as they were.
bool XbmTooShort(const QString& path, QSize size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = file.readAll();
    const qsizetype open = text.indexOf('{');
    if (open < 0) return true;
    return text.mid(open).count("0x") + text.mid(open).count("0X") <
           qsizetype((size.width() + 7) / 8) * size.height();
}

std::uint32_t Little(const QByteArray& b, int at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + i]);
    return v;
}

// The bytes an uncompressed picture of this header needs, or 0 when the layout is not a plain one.
qint64 PlainPictureBytes(const QByteArray& format, const QByteArray& head, QSize size) {
    const qint64 w = size.width(), h = size.height();
    // The sizes of a Windows info header (40 bytes or the longer later ones); an OS/2 core header of
    // 12 bytes lays its fields out otherwise.
    if (format == "bmp" && head.size() >= 34 && head.startsWith("BM") && Little(head, 14, 4) >= 40) {
        const std::uint32_t compression = Little(head, 30, 4);
        const int bits = int(Little(head, 28, 2));
        if (compression != 0 && compression != 3) return 0; // run-length coded
        return qint64(Little(head, 10, 4)) + (w * bits + 31) / 32 * 4 * h;
    }
    if (format == "tga" && head.size() >= 18) {
        const int type = std::uint8_t(head[2]);
        const qint64 map = qint64(Little(head, 5, 2)) * ((std::uint8_t(head[7]) + 7) / 8);
        const qint64 pixel = (std::uint8_t(head[16]) + 7) / 8;
        const qint64 start = 18 + std::uint8_t(head[0]) + map;
        if (type == 1 || type == 2 || type == 3) return start + w * h * pixel;
    }
    return 0;
}

// The most pixels a file of this format and size can describe, or 0 when there is no useful bound.
// Deflate expands at most 1032 times and 1-bit samples pack 8 pixels a byte; a Huffman-coded JPEG
// spends at least one bit on each 8 x 8 block (an arithmetic-coded one has no such floor); an LZW code of a
// GIF is at least 3 bits long and stands for at most 4096 pixels.
qint64 MostPixelsIn(const QByteArray& format, qint64 fileSize, bool arithmeticJpeg) {
    if (format == "png") return fileSize * 1032 * 8;
    if ((format == "jpeg" || format == "jpg") && !arithmeticJpeg) return fileSize * 8 * 64;
    if (format == "gif") return fileSize * 8 * 4096 / 3;
    return 0;
}

PictureError ConvertInto(const QString& path, const QImage& image, Bitmap24& out, bool& transparent) {
    // Row by row, by hand for the usual formats and through one-row images for the others: Qt
    // converts large images on its global thread pool and waits for it, which never returns when
    // the system refuses the pool's threads.
    const int w = image.width(), h = image.height();
    Bitmap24 picture(w, h);
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format direct = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QImage row;
    for (int y = 0; y < h; ++y) {
        const QRgb* line = nullptr;
        if (image.format() == direct) {
            line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        } else {
            QImage one(image.constScanLine(y), w, 1, image.bytesPerLine(), image.format());
            if (!image.colorTable().isEmpty()) one.setColorTable(image.colorTable());
            row = one.convertToFormat(direct);
            if (row.isNull()) return Fail(path, QStringLiteral("there is not enough memory to convert it."));
            line = reinterpret_cast<const QRgb*>(row.constScanLine(0));
        }
        TRGB24* to = picture.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            if (!alpha) {
                to[x] = {std::uint8_t(qBlue(p)), std::uint8_t(qGreen(p)), std::uint8_t(qRed(p))};
                continue;
            }
            // Transparent pixels show their colour as if laid on white, as a viewer would show them.
            const int a = qAlpha(p);
            transparent = transparent || a < 255;
            const auto over = [a](int c) { return std::uint8_t((c * a + 255 * (255 - a) + 127) / 255); };
            to[x] = {over(qBlue(p)), over(qGreen(p)), over(qRed(p))};
        }
    }
    out = std::move(picture);
    return {};
}

QString TooLargeText(QSize s, long long maxPixels) {
    return QStringLiteral("the picture is %1 x %2 pixels; the largest this program opens is %3 "
                          "pixels a side and %4 megapixels.")
        .arg(s.width())
        .arg(s.height())
        .arg(kMaxPictureSide)
        .arg(maxPixels / 1'000'000);
}

// Turns the picture upright by its EXIF orientation, for the readers that leave it to the caller
// (Qt's PNG and WebP readers): 2 to 8 are the mirrorings and quarter turns of the EXIF standard.
QImage Upright(const QImage& image, int orientation) {
    const bool mirror = orientation == 2 || orientation == 7;
    const bool flip = orientation == 4 || orientation == 5;
    int turn = 0;
    if (orientation == 5 || orientation == 6 || orientation == 7) turn = 90;
    if (orientation == 8) turn = 270;
    QImage upright = mirror || flip ? image.mirrored(mirror, flip) : image;
    if (orientation == 3) return upright.mirrored(true, true);
    return turn ? upright.transformed(QTransform().rotate(turn)) : upright;
}

bool TooLarge(long long width, long long height, long long maxPixels) {
    return width > kMaxPictureSide || height > kMaxPictureSide || width * height > maxPixels;
}

// HEIF, AVIF and JPEG XL, read whole: their codecs take the file from memory, and give the profile
// and the blocks themselves. Their pictures come out upright by the file's own rotation or
// orientation, which an EXIF orientation there does not override.
// What a picture was before it became 24-bit RGB, for the note the user sees.
struct SourceKind {
    int bits = 8; // a channel's
    QString kind; // "grey", "palette", "black-and-white", "CMYK", or "" for RGB
    bool grey = false;
};

SourceKind KindOf(const QByteArray& format, const QByteArray& head, QImage::Format decoded) {
    SourceKind k;
    // A PNG's header tells its bit depth and colour type exactly (Qt widens some of them).
    if (format == "png" && head.size() >= 26 && head.mid(12, 4) == "IHDR") {
        const int depth = std::uint8_t(head[24]), type = std::uint8_t(head[25]);
        k.bits = depth == 16 ? 16 : 8;
        k.grey = type == 0 || type == 4;
        k.kind = k.grey ? QStringLiteral("grey") : type == 3 ? QStringLiteral("palette") : QString();
        return k;
    }
    switch (decoded) {
    case QImage::Format_Grayscale16: k.bits = 16; [[fallthrough]];
    case QImage::Format_Grayscale8:
        k.grey = true;
        k.kind = QStringLiteral("grey");
        break;
    case QImage::Format_Indexed8: k.kind = QStringLiteral("palette"); break;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: k.kind = QStringLiteral("black-and-white"); break;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied: k.bits = 16; break;
    default: break;
    }
    return k;
}

QString ConversionNote(const QString& path, const SourceKind& k, bool transparent,
                       const QString& howConverted) {
    if (k.bits <= 8 && k.kind.isEmpty() && !transparent) return {};
    QString pixels = (k.bits > 8 ? QStringLiteral("%1-bit ").arg(k.bits) : QString()) +
                     (k.kind.isEmpty() ? QStringLiteral("RGB") : k.kind) + QStringLiteral(" pixels");
    if (transparent) pixels += QStringLiteral(" with transparency");
    QString note = QStringLiteral("\"%1\" holds %2: it was opened as 24-bit RGB")
                       .arg(QFileInfo(path).fileName(), pixels);
    if (transparent) note += QStringLiteral(", its transparent parts laid on white");
    if (!howConverted.isEmpty()) note += QStringLiteral(", ") + howConverted;
    return note + QLatin1Char('.');
}

// The note of a picture that HEIF's, AVIF's or JPEG XL's decoder made 24-bit RGB.
QString CodecNote(const QString& path, const CodecMetadata& decoded) {
    SourceKind k;
    k.bits = decoded.sourceBits;
    k.grey = decoded.sourceGrey;
    if (k.grey) k.kind = QStringLiteral("grey");
    return ConversionNote(path, k, decoded.sourceAlpha, QString());
}

PictureError LoadWithCodec(const QString& path, QFile& file, const QByteArray& head, Bitmap24& out,
                           PictureMetadata& metadata, QString& note, long long maxPixels) {
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return Fail(path, QStringLiteral("it cannot be read: %1.").arg(file.errorString()));
    CodecMetadata carried;
    const QString reason = CodecDecode(
        bytes, head, out,
        [maxPixels](long long w, long long h) {
            return TooLarge(w, h, maxPixels) ? TooLargeText(QSize(int(std::min<long long>(w, INT_MAX)),
                                                                  int(std::min<long long>(h, INT_MAX))),
                                                            maxPixels)
                                             : QString();
        },
        &carried);
    if (!reason.isEmpty()) return Fail(path, reason);
    metadata = PictureMetadata{carried.icc, carried.exif, carried.xmp, {}};
    note = CodecNote(path, carried);
    return {};
}

QString ThroughProfileText(const QString& what, const QByteArray& profile) {
    const QString name = ProfileDescription(profile);
    return QStringLiteral("%1 converted to sRGB through its profile%2 (%3 intent)")
        .arg(what, name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name),
             QLatin1String(kConversionIntentName));
}

// Replaces each grey level by its sRGB colour; the pixels are grey, so any channel is the level.
void MapGreyLevels(Bitmap24& picture, const std::array<TRGB24, 256>& table) {
    for (int y = 0; y < picture.Height(); ++y) {
        TRGB24* row = picture.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x) row[x] = table[row[x].G];
    }
}

// Whether the JPEG at `path` has four components (CMYK or YCCK), which Qt's reader flattens without
// regard to the profile.
bool JpegIsCmyk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const uchar* data = file.map(0, file.size());
    if (data)
        return JpegComponentCount(
                   QByteArray::fromRawData(reinterpret_cast<const char*>(data), file.size())) == 4;
    return JpegComponentCount(file.readAll()) == 4;
}

PictureError LoadChecked(const QString& path, Bitmap24& out, PictureMetadata& metadata, QString& note,
                         long long maxPixels) {
    const QFileInfo info(path);
    if (!info.exists()) return Fail(path, QStringLiteral("the file does not exist."));
    if (!info.isFile()) return Fail(path, QStringLiteral("it is not a file."));
    if (info.size() == 0) return Fail(path, QStringLiteral("the file is empty."));

    WatchedFile file(path);
    // Unbuffered, so that every read of a decoder reaches the file as it asked for it.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Fail(path, QStringLiteral("it cannot be read: %1.").arg(file.errorString()));
    const QByteArray head = file.peek(64);
    if (CodecReads(head)) return LoadWithCodec(path, file, head, out, metadata, note, maxPixels);
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return Fail(path, QStringLiteral("it is not a picture in a format this program reads."));
    const QByteArray format = reader.format(); // empty once the picture is read
    QSize claimed = reader.size();
    // Qt tells the size of a GIF's first frame but gives a picture of the whole logical screen.
    if (format == "gif" && head.size() >= 10 && claimed.isValid())
        claimed = claimed.expandedTo(QSize(int(Little(head, 6, 2)), int(Little(head, 8, 2))));
    const QImage::Format decodedFormat = reader.imageFormat();
    const QImageIOHandler::Transformations turnedByReader = reader.transformation();
    const auto tooLarge = [&](QSize s) {
        return s.width() > kMaxPictureSide || s.height() > kMaxPictureSide ||
               static_cast<long long>(s.width()) * s.height() > maxPixels;
    };
    if (claimed.isValid() && tooLarge(claimed)) return Fail(path, TooLargeText(claimed, maxPixels));
    const QString truncated = QStringLiteral("the file is truncated.");
    if (claimed.isValid()) {
        const qint64 plain = PlainPictureBytes(format, head, claimed);
        const qint64 most = MostPixelsIn(format, info.size(),
                                         (format == "jpeg" || format == "jpg") && JpegIsArithmetic(path));
        if (plain > info.size() || (most > 0 && qint64(claimed.width()) * claimed.height() > most))
            return Fail(path, truncated);
    }
    // Room for the largest picture we accept at 64 bits a pixel, and no more.
    QImageReader::setAllocationLimit(int(maxPixels * 8 / (1024 * 1024)) + 1);

    // A decoder that stops early leaves the rest of the picture as it found it: filled, never as
    // whatever the memory held before.
    const bool jpeg = format == "jpeg" || format == "jpg";
    const bool cmyk = jpeg && JpegIsCmyk(path);
    QImage image;
    if (!cmyk && claimed.isValid() && decodedFormat != QImage::Format_Invalid) {
        image = QImage(claimed, decodedFormat);
        if (image.isNull()) return Fail(path, QStringLiteral("there is not enough memory to open it."));
        image.fill(0);
    }
    file.Forget();
    SourceKind kind;
    PictureMetadata carried;
    QString howConverted;
    if (cmyk) {
        carried = ReadPictureMetadata(path); // the profile the pixels are converted through
        QFile whole(path);
        if (!whole.open(QIODevice::ReadOnly))
            return Fail(path, QStringLiteral("it cannot be read: %1.").arg(whole.errorString()));
        CmykDecoded decoded;
        if (const QString reason = DecodeCmykJpeg(whole.readAll(), carried.iccProfile, decoded);
            !reason.isEmpty())
            return Fail(path, reason);
        image = std::move(decoded.image);
        kind.kind = QStringLiteral("CMYK");
        howConverted =
            decoded.throughProfile
                ? ThroughProfileText(QStringLiteral("its colours"), carried.iccProfile)
                : QStringLiteral("its colours converted by the plain formula, as it has no CMYK profile");
        // The pixels are sRGB now; the CMYK profile would misname them.
        carried.iccProfile = SrgbProfile();
    } else if (!reader.read(&image) || image.isNull()) {
        return Fail(path, reader.errorString() + QLatin1Char('.'));
    } else {
        // What the decoder made, not what it announced: a reader that failed early leaves the latter unset.
        kind = KindOf(format, head, image.format());
        carried = ReadPictureMetadata(path);
    }
    if (MissedData(format, head, file)) return Fail(path, truncated);
    if (format == "xbm" && XbmTooShort(path, image.size())) return Fail(path, truncated);
    if (jpeg && JpegEndsEarly(path)) return Fail(path, truncated);
    if (format == "png" && PngEndsEarly(path)) return Fail(path, truncated);
    // Qt makes a profile of its own from a PNG's gamma and primaries; only a profile the file holds counts.
    if (carried.iccProfile.isEmpty() && format != "png") carried.iccProfile = image.colorSpace().iccProfile();
    // Our CMYK decoder leaves the turning to us, whatever Qt's reader would have done.
    if ((cmyk || turnedByReader == QImageIOHandler::TransformationNone) && ExifOrientation(carried) != 1) {
        image = Upright(image, ExifOrientation(carried));
        if (image.isNull()) return Fail(path, QStringLiteral("there is not enough memory to open it."));
    }
    if (tooLarge(image.size())) return Fail(path, TooLargeText(image.size(), maxPixels));
    if (image.width() < 1 || image.height() < 1)
        return Fail(path, QStringLiteral("the picture has no pixels."));
    Bitmap24 converted;
    bool transparent = false;
    if (const PictureError e = ConvertInto(path, image, converted, transparent)) return e;
    // A grey picture's profile cannot go with RGB pixels, so its levels are brought into sRGB by it
    // here, or they would show other tones than they meant (a linear or a dot-gain profile differs
    // much from sRGB's curve).
    if (kind.grey && IsGreyProfile(carried.iccProfile)) {
        if (const auto table = GreyToSrgb(carried.iccProfile)) {
            MapGreyLevels(converted, *table);
            howConverted = ThroughProfileText(QStringLiteral("its levels"), carried.iccProfile);
            carried.iccProfile = SrgbProfile();
        }
    }
    out = std::move(converted);
    metadata = std::move(carried);
    note = ConversionNote(path, kind, transparent, howConverted);
    return {};
}

} // namespace

PictureError LoadPicture(const QString& path, Bitmap24& out, long long maxPixels) {
    PictureMetadata unused;
    return LoadPicture(path, out, unused, maxPixels);
}

PictureError LoadPicture(const QString& path, Bitmap24& out, PictureMetadata& metadata, long long maxPixels) {
    QString unused;
    return LoadPicture(path, out, metadata, unused, maxPixels);
}

PictureError LoadPicture(const QString& path, Bitmap24& out, PictureMetadata& metadata, QString& note,
                         long long maxPixels) {
    QuietTiff();
    note.clear();
    try {
        return LoadChecked(path, out, metadata, note, maxPixels);
    } catch (const std::bad_alloc&) {
        return Fail(path, QStringLiteral("there is not enough memory to open it."));
    }
}

QByteArray WriteFormatFor(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("png")) return "png";
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return "jpg";
    if (ext == QLatin1String("bmp")) return "bmp";
    if (ext == QLatin1String("webp")) return "webp";
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) return "tiff";
    return CodecFormatForSuffix(ext);
}

namespace {

// A save file that keeps the first write failure: Qt forgets a failed write at the next seek, which
// the TIFF writer makes, and most writers report a failed write only as "Unknown error".
class CheckedSaveFile : public QSaveFile {
  public:
    using QSaveFile::QSaveFile;
    const QString& WriteFailure() const { return failure_; }
    qint64 Written() const { return written_; }

  protected:
    qint64 writeData(const char* data, qint64 size) override {
        // A write that the disk cut short is tried again for the rest, which brings the reason.
        const qint64 start = pos();
        qint64 done = 0;
        while (done < size) {
            const qint64 n = QSaveFile::writeData(data + done, size - done);
            if (n <= 0) break;
            done += n;
        }
        if (done != size && failure_.isEmpty())
            failure_ =
                error() != QFileDevice::NoError ? errorString() : QStringLiteral("a write was cut short");
        written_ = std::max(written_, start + done);
        return done;
    }

  private:
    QString failure_;
    qint64 written_ = 0;
};

constexpr int kMaxWebpSide = 16383;

QImage Rgb32Copy(const Bitmap24& picture) {
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
    if (image.isNull()) return image;
    for (int y = 0; y < picture.Height(); ++y) {
        const TRGB24* from = picture.ScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.Width(); ++x) to[x] = qRgb(from[x].R, from[x].G, from[x].B);
    }
    return image;
}

} // namespace

PictureError CheckSaveTarget(const QString& path, int width, int height) {
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString& reason) {
        return PictureError{QStringLiteral("Cannot save \"%1\": %2").arg(name, reason)};
    };
    const QByteArray format = WriteFormatFor(path);
    if (format.isEmpty())
        return fail(QStringLiteral("choose a name ending in .png, .jpg, .bmp, .webp or .tif."));
    if (CodecFormatForSuffix(QString::fromLatin1(format)).isEmpty()
            ? !QImageWriter::supportedImageFormats().contains(format)
            : !CodecWrites(format))
        return fail(
            QStringLiteral("this system has no writer for %1 files.").arg(QString::fromLatin1(format)));
    if (format == "webp" && (width > kMaxWebpSide || height > kMaxWebpSide))
        return fail(QStringLiteral("a WebP picture is at most %1 pixels a side; this one is %2 x %3.")
                        .arg(kMaxWebpSide)
                        .arg(width)
                        .arg(height));
    // A FIFO or a device would be replaced by a regular file, or block the program.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return fail(target.isDir() ? QStringLiteral("it is a folder.")
                                   : QStringLiteral("it is not a regular file (a device or a pipe)."));
    return {};
}

namespace {

// A profile Qt understands is written by Qt's own writers, byte for byte as it came; others (the
// lookup-table profiles, for one) are written with Exiv2 after the encoding.
QColorSpace QtColorSpaceFor(const QByteArray& profile) {
    if (profile.isEmpty()) return {};
    const QColorSpace space = QColorSpace::fromIccProfile(profile);
    return space.isValid() && space.iccProfile() == profile ? space : QColorSpace();
}

// The data colour space field of the profile's header: the pixels written are RGB, so a grey or a
// CMYK profile, which came with pixels the loader converted, would misname their colours.
bool IsRgbProfile(const QByteArray& profile) {
    return profile.size() >= 20 && profile.mid(16, 4) == "RGB ";
}

// The encoder's failure, or "". PNG files are ours to write (Qt's writer deflates on one thread at a
// fixed level); the pHYs resolution is the one Qt's writer would give the picture.
QString Encode(QIODevice& device, const QByteArray& format, const QImage& image, const Bitmap24& picture,
               const QByteArray& profile, int pngCompression, int quality) {
    if (format == "png")
        return WritePng(device, picture,
                        {pngCompression, profile, image.dotsPerMeterX(), image.dotsPerMeterY()});
    QImageWriter writer(&device, format);
    if (format == "jpg") writer.setQuality(quality == kFormatQuality ? kDefaultJpegQuality : quality);
    if (format == "webp") writer.setQuality(quality == kFormatQuality ? kLosslessWebpQuality : quality);
    return writer.write(image) ? QString() : writer.errorString();
}

} // namespace

PictureError SavePicture(const QString& path, const Bitmap24& picture) {
    return SavePicture(path, picture, PictureMetadata());
}

PictureError SavePicture(const QString& path, const Bitmap24& picture, const PictureMetadata& metadata,
                         MetadataChoice choice, int pngCompression, int quality) {
    QuietTiff();
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString& reason) {
        return PictureError{QStringLiteral("Cannot save \"%1\": %2").arg(name, reason)};
    };
    if (const PictureError e = CheckSaveTarget(path, picture.Width(), picture.Height())) return e;
    if (picture.IsEmpty()) return fail(QStringLiteral("there is no picture to save."));
    if (pngCompression < 0 || pngCompression > kMaxPngCompression)
        return fail(QStringLiteral("the PNG compression is 0 to %1, not %2.")
                        .arg(kMaxPngCompression)
                        .arg(pngCompression));
    if (quality != kFormatQuality && (quality < 1 || quality > 100))
        return fail(QStringLiteral("the quality is 1 to 100, not %1.").arg(quality));
    try {
        const QByteArray format = WriteFormatFor(path);
        PictureMetadata kept;
        if (format != "bmp" && !metadata.IsEmpty())
            kept = MetadataForResult(ChosenMetadata(metadata, choice), picture.Width(), picture.Height());
        if (!IsRgbProfile(kept.iccProfile)) kept.iccProfile.clear();
        // Our PNG writer writes any profile itself.
        const bool png = format == "png";
        const QColorSpace qtSpace = png ? QColorSpace() : QtColorSpaceFor(kept.iccProfile);
        const bool profileByExiv2 = !png && !kept.iccProfile.isEmpty() && !qtSpace.isValid();
        const bool embed =
            profileByExiv2 || !kept.exif.isEmpty() || !kept.xmp.isEmpty() || !kept.iptc.isEmpty();
        // Qt's BMP writer converts any other format on its global thread pool and waits for it,
        // which never returns when the system refuses the pool's threads; so it gets 32-bit rows
        // made here. The other writers take the picture as it is: they only read it, and a picture
        // over writable memory takes a colour space without being copied.
        QImage image = format == "bmp" ? Rgb32Copy(picture)
                                       : QImage(const_cast<uchar*>(picture.Bits()), picture.Width(),
                                                picture.Height(), picture.Stride(), QImage::Format_BGR888);
        if (image.isNull()) return fail(QStringLiteral("there is not enough memory to encode it."));
        if (qtSpace.isValid()) image.setColorSpace(qtSpace);
        // Exiv2 0.27 writes a profile into a simple WebP file under a wrong chunk name, but replaces
        // one in an extended file well: Qt's writer makes that file when it has a profile to write.
        if (profileByExiv2 && format == "webp") image.setColorSpace(QColorSpace::SRgb);
        // The new file is written beside the old one and renamed over it only when it is whole, so a
        // failure leaves what was there, even when the picture came from that very file.
        CheckedSaveFile file(path);
        // Unbuffered: a full disk shows at the write that hit it, not at a later flush.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return fail(file.errorString() + QLatin1Char('.'));
        QString problem;
        if (!CodecFormatForSuffix(QString::fromLatin1(format)).isEmpty()) {
            // libheif and libjxl place the profile and the blocks themselves (IPTC has no place).
            const CodecMetadata given{kept.iccProfile, kept.exif, kept.xmp};
            QByteArray encoded;
            problem = CodecEncode(format, picture, encoded, &given);
            if (problem.isEmpty() && file.write(encoded) != encoded.size() && file.WriteFailure().isEmpty())
                problem = file.errorString();
        } else if (embed) {
            // Exiv2 places the blocks where each format wants them, so it gets the encoded file whole.
            QByteArray encoded;
            QBuffer buffer(&encoded);
            buffer.open(QIODevice::WriteOnly);
            problem = Encode(buffer, format, image, picture, kept.iccProfile, pngCompression, quality);
            buffer.close();
            if (problem.isEmpty()) problem = EmbedMetadata(encoded, kept, profileByExiv2);
            if (problem.isEmpty() && file.write(encoded) != encoded.size() && file.WriteFailure().isEmpty())
                problem = file.errorString();
        } else {
            problem = Encode(file, format, image, picture, kept.iccProfile, pngCompression, quality);
        }
        if (!file.WriteFailure().isEmpty()) problem = file.WriteFailure();
        if (problem.isEmpty() && !file.flush()) problem = file.errorString();
        if (problem.isEmpty() && file.size() != file.Written())
            problem = QStringLiteral("the file came out short");
        if (!problem.isEmpty()) {
            file.cancelWriting();
            return fail(problem + QLatin1Char('.'));
        }
        if (!file.commit()) return fail(file.errorString() + QLatin1Char('.'));
        return {};
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("there is not enough memory to encode it."));
    }
}

void LoadImagePluginsOnThisThread() {
    // Each list instantiates every plugin of its kind to ask it what it can do.
    QImageReader::supportedImageFormats();
    QImageWriter::supportedImageFormats();
}

QString ReadableFormatsFilter() {
    QStringList patterns;
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    patterns << CodecReadPatterns();
    return QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace rovidiro

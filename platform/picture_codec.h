// What the codecs that Qt has no reader for (HEIF, AVIF, JPEG XL) share with the picture loader.
#pragma once

#include "engine/gfx_types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace rovidiro {

// The bytes a file carries beside its pixels, as the file holds them: an ICC profile, EXIF as a
// TIFF structure (from its byte-order mark, without the "Exif\0\0" or offset prefixes the
// containers add), and XMP as its XML packet. Empty where the file has none.
struct CodecMetadata {
    QByteArray icc;
    QByteArray exif;
    QByteArray xmp;
    // What the file's pixels were before they became 24-bit RGB, for the loader's note.
    int sourceBits = 8; // a channel's
    bool sourceGrey = false;
    bool sourceAlpha = false;
};

// The reason a picture of this size is refused, or an empty string when it may open. The loader
// asks before any memory is taken for the pixels.
using PictureSizeCheck = std::function<QString(long long width, long long height)>;

// A transparent pixel shows its colour as if laid on white, as a viewer would show it; the same
// rounding as for the formats Qt reads.
inline TRGB24 OverWhite(int r, int g, int b, int a) {
    const auto over = [a](int c) { return std::uint8_t((c * a + 255 * (255 - a) + 127) / 255); };
    return {over(b), over(g), over(r)};
}

// EXIF from a box that starts with the offset of the TIFF header (HEIF and JPEG XL both do), as the
// bare TIFF structure; empty when the offset points outside the box.
inline QByteArray ExifFromOffsetBox(const QByteArray& box) {
    if (box.size() < 4) return {};
    const std::uint32_t offset = (std::uint32_t(std::uint8_t(box[0])) << 24) |
                                 (std::uint32_t(std::uint8_t(box[1])) << 16) |
                                 (std::uint32_t(std::uint8_t(box[2])) << 8) | std::uint8_t(box[3]);
    if (offset > std::uint32_t(box.size() - 4)) return {};
    return box.mid(4 + qsizetype(offset));
}

// The bare TIFF structure of EXIF that may come with the "Exif\0\0" prefix of JPEG's APP1.
inline QByteArray BareExif(const QByteArray& exif) {
    return exif.startsWith(QByteArray("Exif\0\0", 6)) ? exif.mid(6) : exif;
}

} // namespace rovidiro

namespace rovidiro {

class Bitmap24;

// ---- The formats above, as the picture loader and writer choose them.

// Whether one of these codecs reads the file whose first bytes (64 or all there are) these are.
bool CodecReads(const QByteArray& head);

// Decodes a file that CodecReads took. Returns the reason it cannot be opened, or an empty string.
QString CodecDecode(const QByteArray& file, const QByteArray& head, Bitmap24& out,
                    const PictureSizeCheck& sizeCheck, CodecMetadata* metadata = nullptr);

// The format ("heic", "avif", "jxl") a lower-case file extension names, or an empty string.
QByteArray CodecFormatForSuffix(const QString& suffix);

// Whether this system can write the format.
bool CodecWrites(const QByteArray& format);

// Encodes the picture in one of these formats. Returns the reason it failed, or an empty string.
QString CodecEncode(const QByteArray& format, const Bitmap24& picture, QByteArray& file,
                    const CodecMetadata* metadata = nullptr);

// File-dialog patterns ("*.heic" ...) and MIME types of the formats this system's libraries decode.
QStringList CodecReadPatterns();
QStringList CodecReadMimeTypes();

} // namespace rovidiro

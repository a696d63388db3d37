/*
 * Routes pictures to the libheif or libjxl codec, by their first bytes when reading and by a
 * format name when writing. The name a suffix maps to is the one the write check and the encoder
 * take.
 */
#include "platform/picture_codec.h"

#include "platform/heif_codec.h"
#include "platform/jxl_codec.h"

#include <libheif/heif.h>

namespace rovidiro {

bool CodecReads(const QByteArray& head) {
    return LooksLikeHeif(head) || LooksLikeJxl(head);
}

QString CodecDecode(const QByteArray& file, const QByteArray& head, Bitmap24& out,
                    const PictureSizeCheck& sizeCheck, CodecMetadata* metadata) {
    if (LooksLikeJxl(head)) return DecodeJxl(file, out, sizeCheck, metadata);
    // Whatever lacks a JPEG XL signature lands here, unrecognised data too; only CodecReads tells
    // that apart.
    return DecodeHeif(file, out, sizeCheck, metadata);
}

QByteArray CodecFormatForSuffix(const QString& suffix) {
    // The match is exact: "HEIC" or ".heic" gives the empty name, for which CodecWrites returns
    // false.
    if (suffix == QLatin1String("heic") || suffix == QLatin1String("heif")) return "heic";
    if (suffix == QLatin1String("avif")) return "avif";
    if (suffix == QLatin1String("jxl")) return "jxl";
    return {};
}

bool CodecWrites(const QByteArray& format) {
    if (format == "heic") return CanEncodeHeif(HeifCoding::Hevc);
    if (format == "avif") return CanEncodeHeif(HeifCoding::Av1);
    return format == "jxl";
}

QString CodecEncode(const QByteArray& format, const Bitmap24& picture, QByteArray& file,
                    const CodecMetadata* metadata) {
    if (format == "jxl") return EncodeJxl(picture, file, metadata);
    // Any name but "jxl" and "heic" is coded as AV1, even an empty one, so check it with
    // CodecWrites first.
    return EncodeHeif(picture, format == "heic" ? HeifCoding::Hevc : HeifCoding::Av1, file, metadata);
}

QStringList CodecReadMimeTypes() {
    QStringList types;
    // libheif can be built without either decoder, hence the run-time tests; CodecReadPatterns
    // repeats them and must stay in step.
    if (heif_have_decoder_for_format(heif_compression_HEVC))
        types << QStringLiteral("image/heic") << QStringLiteral("image/heif");
    if (heif_have_decoder_for_format(heif_compression_AV1)) types << QStringLiteral("image/avif");
    types << QStringLiteral("image/jxl");
    return types;
}

QStringList CodecReadPatterns() {
    QStringList patterns;
    if (heif_have_decoder_for_format(heif_compression_HEVC))
        patterns << QStringLiteral("*.heic") << QStringLiteral("*.heif");
    if (heif_have_decoder_for_format(heif_compression_AV1)) patterns << QStringLiteral("*.avif");
    patterns << QStringLiteral("*.jxl");
    return patterns;
}

} // namespace rovidiro

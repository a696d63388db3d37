// HEIF pictures (HEIC, coded with HEVC, and AVIF, coded with AV1) through libheif.
#pragma once

#include "engine/bitmap24.h"
#include "platform/picture_codec.h"

#include <QByteArray>
#include <QString>

namespace rovidiro {

enum class HeifCoding { Hevc, Av1 };

// Whether the first bytes of a file (at least 12) are those of a HEIF file of either coding.
bool LooksLikeHeif(const QByteArray& head);

// Decodes the primary picture of a HEIF file, with its rotation, mirroring and crop applied, as
// 24-bit B, G, R (grey, 10- and 12-bit and transparent pictures included). Returns the reason the
// file cannot be opened, or an empty string; `out` and `metadata` are set only on success.
QString DecodeHeif(const QByteArray& file, Bitmap24& out, const PictureSizeCheck& sizeCheck,
                   CodecMetadata* metadata = nullptr);

// Whether this system's libheif has an encoder for the coding.
bool CanEncodeHeif(HeifCoding coding);

// Encodes the picture at quality 90 into `file`, embedding what `metadata` holds. Returns the
// reason it failed, or an empty string.
QString EncodeHeif(const Bitmap24& picture, HeifCoding coding, QByteArray& file,
                   const CodecMetadata* metadata = nullptr);

} // namespace rovidiro

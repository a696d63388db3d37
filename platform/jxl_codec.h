// JPEG XL pictures through libjxl.
#pragma once

#include "engine/bitmap24.h"
#include "platform/picture_codec.h"

#include <QByteArray>
#include <QString>

namespace rovidiro {

// Whether the first bytes of a file are a JPEG XL codestream or container signature.
bool LooksLikeJxl(const QByteArray& head);

// Decodes the first frame of a JPEG XL file (all its layers composed, its orientation applied) as
// 24-bit B, G, R; grey, high-bit-depth and transparent pictures included. Returns the reason the
// file cannot be opened, or an empty string; `out` and `metadata` are set only on success. The ICC
// profile given is that of the decoded pixels, and only when they are not plain sRGB.
QString DecodeJxl(const QByteArray& file, Bitmap24& out, const PictureSizeCheck& sizeCheck,
                  CodecMetadata* metadata = nullptr);

// Encodes the picture (butteraugli distance 1, libjxl's "visually lossless") into `file`,
// embedding what `metadata` holds. Returns the reason it failed, or an empty string.
QString EncodeJxl(const Bitmap24& picture, QByteArray& file, const CodecMetadata* metadata = nullptr);

} // namespace rovidiro

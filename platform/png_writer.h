// PNG files written by zlib directly: the rows are filtered and deflated in strips on several
// threads and joined into one ordinary zlib stream, so a large picture is written in a fraction of
// the time of a single-stream writer, and any PNG reader reads it.
#pragma once

#include "engine/bitmap24.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace rovidiro {

constexpr int kDefaultPngCompression = 6;
constexpr int kMaxPngCompression = 9;

struct PngWriteOptions {
    int compression = kDefaultPngCompression; // zlib's level, 0 (stored) to 9 (smallest)
    QByteArray iccProfile;                    // written as the iCCP chunk when not empty
    int dotsPerMeterX = 0;                    // the pHYs chunk, when both are above 0
    int dotsPerMeterY = 0;
};

// Writes `picture` as an 8-bit RGB PNG to `device`. Returns "" or the reason it failed (the device's
// own failures are the caller's to read).
QString WritePng(QIODevice& device, const Bitmap24& picture, const PngWriteOptions& options);

} // namespace rovidiro

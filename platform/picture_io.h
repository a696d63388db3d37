// Picture files in and out of the engine's 24-bit pictures, through Qt's image readers and writers.
#pragma once

#include "engine/bitmap24.h"
#include "platform/picture_metadata.h"
#include "platform/png_writer.h"

#include <QString>

namespace rovidiro {

// Largest picture we open: the engine's widest row, and a total that keeps the source, the
// displayed picture and the split-view copy well inside a desktop's memory.
constexpr int kMaxPictureSide = 32768;
constexpr long long kMaxPicturePixels = 120'000'000;

// The quality of JPEG and WebP files when none is chosen: each format's own default.
constexpr int kFormatQuality = -1;
constexpr int kDefaultJpegQuality = 92;
constexpr int kLosslessWebpQuality = 100; // Qt's WebP writer is lossless at 100

struct PictureError {
    QString message; // empty when the operation succeeded
    explicit operator bool() const { return !message.isEmpty(); }
    // Whether the system refused the memory: every such reason of the loader, the writer and the
    // codecs says "there is not enough memory to ...".
    bool OutOfMemory() const { return message.contains(QLatin1String("there is not enough memory")); }
};

// Reads any picture Qt reads (grey, palette, alpha and 16-bit ones too) as 24-bit B, G, R. On failure
// `out` is left as it was and the error names the file and the reason.
// Pictures whose EXIF orientation says they were taken turned come out upright.
PictureError LoadPicture(const QString& path, Bitmap24& out, long long maxPixels = kMaxPicturePixels);
// The same, with the colour profile and the metadata the file carries (left as it was on failure).
PictureError LoadPicture(const QString& path, Bitmap24& out, PictureMetadata& metadata,
                         long long maxPixels = kMaxPicturePixels);
// The same, with a note for the user when the picture was not 24-bit RGB to begin with (grey, 16
// bits a channel, CMYK, palette, black-and-white, transparent): what it was and how it became 24-bit
// RGB; "" for an RGB picture and on failure. A CMYK or YCCK JPEG is converted to sRGB through its
// profile and a grey picture's levels through its grey profile, and their metadata then carries
// LittleCMS's sRGB profile, which describes the pixels, in place of the file's.
PictureError LoadPicture(const QString& path, Bitmap24& out, PictureMetadata& metadata, QString& note,
                         long long maxPixels = kMaxPicturePixels);

// Writes the picture in the format of the file's extension (png, jpg/jpeg, bmp, webp, tif/tiff),
// verified: every write, the encoder's status, the flush and the rename over the old file are
// checked. On failure the error names the file and the reason, and the old file stays as it was.
// Nothing is left behind on failure.
PictureError SavePicture(const QString& path, const Bitmap24& picture);
// The same, with the colour profile and what `choice` lets through of the metadata, brought up to
// date for this picture (see MetadataForResult). A BMP file holds neither. A PNG file is deflated
// at `pngCompression`, zlib's level 0 (none, fastest) to 9 (smallest); other formats ignore it.
// `quality` (1..100) is a JPEG or WebP file's; kFormatQuality keeps each format's own: JPEG 92 and
// WebP lossless (100), so that a saved WebP holds the very pixels of the result.
PictureError SavePicture(const QString& path, const Bitmap24& picture, const PictureMetadata& metadata,
                         MetadataChoice choice = MetadataChoice::Keep,
                         int pngCompression = kDefaultPngCompression, int quality = kFormatQuality);

// Whether a picture of this size can be saved at `path` (a format we write, within its size limit,
// and not a folder, a device or a pipe), so that a tool can refuse before rendering.
PictureError CheckSaveTarget(const QString& path, int width, int height);

// The format a file name's extension selects, or an empty string when it is not one we write.
QByteArray WriteFormatFor(const QString& path);

// Loads Qt's image format plugins now, on the calling thread, which then owns them. Qt destroys them
// at the process's exit; if they belong to a thread that has ended by then (the first load or save
// made on a short-lived thread without a QCoreApplication), the destruction reads freed memory. A
// host without an application object (the Python module) calls this on a thread that lasts until
// the exit.
void LoadImagePluginsOnThisThread();

// The formats Qt can read here, as a file-dialog filter ("Pictures (*.png *.jpg ...)").
QString ReadableFormatsFilter();

} // namespace rovidiro

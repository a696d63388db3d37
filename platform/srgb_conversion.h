// Pictures whose pixels are not RGB (CMYK and YCCK JPEG files, grey pictures with a grey profile)
// brought into sRGB through their own ICC profiles with LittleCMS 2, so that the 24-bit RGB the
// effects work on shows the colours the file meant. Only this file and the loader see it.
#pragma once

#include "engine/bitmap24.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <optional>

namespace rovidiro {

// The rendering intent of every conversion here: perceptual with black-point compensation, as
// GIMP converts by default, so that a print profile's gamut and black map into sRGB smoothly.
inline constexpr const char* kConversionIntentName = "perceptual";

// LittleCMS's own sRGB profile, to tag the converted pixels.
QByteArray SrgbProfile();

// Whether the profile describes grey (its header's data colour space is GRAY).
bool IsGreyProfile(const QByteArray& profile);

// What each of the 256 grey levels of a picture in `profile` is in sRGB, or nothing when the profile
// cannot be used.
std::optional<std::array<TRGB24, 256>> GreyToSrgb(const QByteArray& profile);

// The number of colour components of a JPEG's frame, or 0 when its header cannot be read.
int JpegComponentCount(const QByteArray& file);

struct CmykDecoded {
    QImage image;                // Format_RGB32, in sRGB
    bool throughProfile = false; // converted through the file's profile (else by the plain formula)
};

// Decodes a 4-component JPEG (CMYK or YCCK, Adobe's inverted values when its APP14 marker says so)
// and converts it to sRGB through `profile` when that is a usable CMYK profile, or else by the plain
// formula R = (1 - C)(1 - K), as browsers and GIMP do without one. Returns "" or the reason it
// failed ("the file is truncated." for a cut file).
QString DecodeCmykJpeg(const QByteArray& file, const QByteArray& profile, CmykDecoded& out);

} // namespace rovidiro

// What a HEIF file says of its sizes, read from its boxes before libheif sees it: libheif and its
// decoders allocate by sizes they compare with nothing first.
#pragma once

#include "platform/picture_codec.h"

#include <QByteArray>
#include <QString>

namespace rovidiro {

// Whether a box at the top of the file runs past its end. libheif reads only the boxes that fit and
// then misses the one that was cut ("No 'meta' box"), which would not say what happened.
bool HeifTopBoxCut(const QByteArray& file);

// The refusal `sizeCheck` gives for the largest picture the file's data would have a decoder
// allocate, or an empty string: every grid's and overlay's canvas (a grid's tile may itself be an
// overlay), every HEVC stream's sequence parameter set and the largest frame every AV1 sequence
// header allows. Boxes that cannot be followed are left to libheif to refuse.
QString HeifSizeRefusal(const QByteArray& file, const PictureSizeCheck& sizeCheck);

} // namespace rovidiro

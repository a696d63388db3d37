// What a picture file carries beside its pixels: the colour profile and the EXIF, XMP and IPTC
// blocks, so that a picture run through an effect keeps them. Exiv2 reads and writes the blocks;
// this header stays free of it.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace rovidiro {

struct PictureMetadata {
    QByteArray iccProfile; // the ICC profile, byte for byte as the file held it
    QByteArray exif;       // EXIF as a TIFF structure (byte-order mark first, no "Exif" header)
    QByteArray xmp;        // the XMP packet
    QByteArray iptc;       // IPTC-IIM datasets
    // The resolution the file gave in pixels a metre; 0 when it gave none. Not metadata to choose:
    // every save writes it, or one fixed resolution.
    int dotsPerMeterX = 0, dotsPerMeterY = 0;

    bool IsEmpty() const { return iccProfile.isEmpty() && exif.isEmpty() && xmp.isEmpty() && iptc.isEmpty(); }
    // The blocks alone: a resolution is not metadata a save may keep or strip.
    bool operator==(const PictureMetadata& o) const {
        return iccProfile == o.iccProfile && exif == o.exif && xmp == o.xmp && iptc == o.iptc;
    }
};

// What a save writes of the metadata: all of it, all but the location, or only the colour profile
// (which the pixels need to show their colours).
enum class MetadataChoice { Keep, NoLocation, Strip };

// "keep", "no-location" or "strip", as the command lines and the settings spell them.
std::optional<MetadataChoice> MetadataChoiceNamed(std::string_view name);
const char* MetadataChoiceName(MetadataChoice choice);

// What the file at `path` carries; empty for a format without metadata or a file Exiv2 cannot read
// (the pixels are the loader's concern, not this function's).
PictureMetadata ReadPictureMetadata(const QString& path);

// The EXIF orientation (1 to 8) of the metadata, 1 when it has none.
int ExifOrientation(const PictureMetadata& metadata);

// The metadata `choice` lets through.
PictureMetadata ChosenMetadata(const PictureMetadata& metadata, MetadataChoice choice);

// The metadata as it holds for upright pixels of this size written by this program: orientation 1,
// the pixel dimensions, no embedded thumbnail (it shows the picture before the effect), and this
// program as the software.
PictureMetadata MetadataForResult(const PictureMetadata& metadata, int width, int height);

// Writes the blocks (and, when `withProfile`, the ICC profile) into an encoded picture file held in
// `file`. Returns "" or the reason it failed.
QString EmbedMetadata(QByteArray& file, const PictureMetadata& metadata, bool withProfile);

} // namespace rovidiro

/*
 * Carries the colour profile and the EXIF, XMP and IPTC blocks of a picture file through Exiv2 as
 * plain byte arrays. ReadPictureMetadata fills a PictureMetadata from a path, ChosenMetadata and
 * MetadataForResult return edited copies of one, and EmbedMetadata puts the blocks into an encoded
 * file held in memory. An edit decodes a block, changes it and encodes it again; an empty array
 * stands for an absent block. The public functions run PrepareExiv2 before they reach Exiv2 and
 * catch the library's exceptions, so a failure costs blocks or yields a message.
 */
#include "platform/picture_metadata.h"

#include "rovidiro_version.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

#include <exception>
#include <mutex>
#include <string>

namespace rovidiro {

namespace {

// The XMP toolkit registers namespaces in shared tables; renders in several Python threads save at
// once, so its registrations are serialised. The toolkit may take the lock again while it holds it.
std::recursive_mutex xmpLock;

// Exiv2 calls this with the pointer given at registration, here &xmpLock; `lock` says whether to
// take or release it.
void LockXmp(void* data, bool lock) {
    auto* m = static_cast<std::recursive_mutex*>(data);
    lock ? m->lock() : m->unlock();
}

// The helpers below do not call this themselves, so a new public function must do so before its
// first Exiv2 call. call_once also makes other threads wait until the setup is finished.
void PrepareExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Exiv2 reports odd but readable files on stderr; the pixels are what the user asked for.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(LockXmp, &xmpLock);
    });
}

// Makes a deep copy, so the result outlives the Exiv2 buffer it came from.
QByteArray BytesOf(const Exiv2::byte* data, long size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Borrows the array's memory without copying: the pointer holds only while `bytes` lives and is
// not modified.
const Exiv2::byte* DataOf(const QByteArray& bytes) {
    return reinterpret_cast<const Exiv2::byte*>(bytes.constData());
}

// Tags that describe how one file lays out its pixels, or that hold blocks kept on their own: they
// belong to the file they were read from, never to a result.
constexpr const char* kFileLayoutTags[] = {
    "Exif.Image.NewSubfileType",
    "Exif.Image.SubfileType",
    "Exif.Image.ImageWidth",
    "Exif.Image.ImageLength",
    "Exif.Image.BitsPerSample",
    "Exif.Image.Compression",
    "Exif.Image.PhotometricInterpretation",
    "Exif.Image.FillOrder",
    "Exif.Image.StripOffsets",
    "Exif.Image.SamplesPerPixel",
    "Exif.Image.RowsPerStrip",
    "Exif.Image.StripByteCounts",
    "Exif.Image.PlanarConfiguration",
    "Exif.Image.Predictor",
    "Exif.Image.TileWidth",
    "Exif.Image.TileLength",
    "Exif.Image.TileOffsets",
    "Exif.Image.TileByteCounts",
    "Exif.Image.SubIFDs",
    "Exif.Image.ExtraSamples",
    "Exif.Image.SampleFormat",
    "Exif.Image.JPEGTables",
    "Exif.Image.JPEGInterchangeFormat",
    "Exif.Image.JPEGInterchangeFormatLength",
    "Exif.Image.InterColorProfile",
    "Exif.Image.XMLPacket",
    "Exif.Image.IPTCNAA",
    "Exif.Image.ImageResources",
};

// A key that is absent is no error, so callers can run through a whole list of tags blindly.
void EraseKey(Exiv2::ExifData& exif, const char* key) {
    const auto at = exif.findKey(Exiv2::ExifKey(key));
    if (at != exif.end()) exif.erase(at);
}

// The byte order travels with the tags so that an edited block is encoded in the order it was read
// in.
struct DecodedExif {
    Exiv2::ExifData data;
    Exiv2::ByteOrder order = Exiv2::bigEndian;
};

// An empty block gives no tags and big-endian. The same order replaces an invalid one, because
// EncodeExif needs a real order to write with.
DecodedExif DecodeExif(const QByteArray& exif) {
    DecodedExif decoded;
    if (exif.isEmpty()) return decoded;
    decoded.order = Exiv2::ExifParser::decode(decoded.data, DataOf(exif), uint32_t(exif.size()));
    if (decoded.order == Exiv2::invalidByteOrder) decoded.order = Exiv2::bigEndian;
    return decoded;
}

// No tags means no block at all rather than an empty TIFF structure, which keeps the isEmpty()
// tests elsewhere meaningful.
QByteArray EncodeExif(const Exiv2::ExifData& exif, Exiv2::ByteOrder order) {
    if (exif.empty()) return {};
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, exif);
    return blob.empty() ? QByteArray() : BytesOf(blob.data(), long(blob.size()));
}

// A packet the toolkit fails to serialise comes back empty, just like one without properties.
QByteArray EncodeXmp(const Exiv2::XmpData& xmp) {
    if (xmp.empty()) return {};
    std::string packet;
    if (Exiv2::XmpParser::encode(packet, xmp) != 0) return {};
    return QByteArray::fromStdString(packet);
}

Exiv2::XmpData DecodeXmp(const QByteArray& packet) {
    Exiv2::XmpData xmp;
    if (!packet.isEmpty()) Exiv2::XmpParser::decode(xmp, packet.toStdString());
    return xmp;
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Removes the tags of the GPS directory and then the main directory's pointer to it, so that no
// reference to an emptied directory remains. erase() returns the next element, which is why the
// loop advances only when it keeps a tag.
QByteArray WithoutGpsExif(const QByteArray& exif) {
    DecodedExif decoded = DecodeExif(exif);
    for (auto it = decoded.data.begin(); it != decoded.data.end();)
        it = it->groupName() == "GPSInfo" ? decoded.data.erase(it) : std::next(it);
    EraseKey(decoded.data, "Exif.Image.GPSTag");
    return EncodeExif(decoded.data, decoded.order);
}

QByteArray WithoutGpsXmp(const QByteArray& packet) {
    Exiv2::XmpData xmp = DecodeXmp(packet);
    bool found = false;
    for (auto it = xmp.begin(); it != xmp.end();) {
        const bool gps = StartsWith(it->key(), "Xmp.exif.GPS");
        found = found || gps;
        it = gps ? xmp.erase(it) : std::next(it);
    }
    // A packet without a location stays as it was, byte for byte.
    return found ? EncodeXmp(xmp) : packet;
}

// A picture without EXIF is not given any. Otherwise the tags are corrected in place and encoded
// in their former byte order.
QByteArray ExifForResult(const QByteArray& exif, int width, int height) {
    if (exif.isEmpty()) return {};
    DecodedExif decoded = DecodeExif(exif);
    Exiv2::ExifData& data = decoded.data;
    Exiv2::ExifThumb(data).erase();
    for (const char* key : kFileLayoutTags) EraseKey(data, key);
    // Orientation is corrected only where the file had it, while the dimensions and the software
    // below are added when absent, since operator[] creates a missing tag. The integer casts
    // matter: they select the tag's type, 16-bit SHORT here and 32-bit LONG for the dimensions.
    if (data.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != data.end())
        data["Exif.Image.Orientation"] = uint16_t(1);
    data["Exif.Photo.PixelXDimension"] = uint32_t(width);
    data["Exif.Photo.PixelYDimension"] = uint32_t(height);
    data["Exif.Image.Software"] = std::string("Rovidiro ") + kRovidiroVersion;
    return EncodeExif(data, decoded.order);
}

QByteArray XmpForResult(const QByteArray& packet, int width, int height) {
    if (packet.isEmpty()) return {};
    Exiv2::XmpData xmp = DecodeXmp(packet);
    bool changed = false;
    // Touches only a property the packet already has, and only when its value differs. A picture
    // turned upright may change "6" to "1" and so need encoding again; a packet whose values all
    // fit is returned with its original bytes.
    const auto update = [&](const char* key, const std::string& value) {
        const auto at = xmp.findKey(Exiv2::XmpKey(key));
        if (at == xmp.end() || at->toString() == value) return;
        at->setValue(value);
        changed = true;
    };
    update("Xmp.tiff.Orientation", "1");
    update("Xmp.exif.PixelXDimension", std::to_string(width));
    update("Xmp.exif.PixelYDimension", std::to_string(height));
    update("Xmp.tiff.ImageWidth", std::to_string(width));
    update("Xmp.tiff.ImageLength", std::to_string(height));
    return changed ? EncodeXmp(xmp) : packet;
}

} // namespace

// Names must match exactly, case included; anything else gives nullopt and leaves the decision to
// the caller.
std::optional<MetadataChoice> MetadataChoiceNamed(std::string_view name) {
    if (name == "keep") return MetadataChoice::Keep;
    if (name == "no-location") return MetadataChoice::NoLocation;
    if (name == "strip") return MetadataChoice::Strip;
    return std::nullopt;
}

// The inverse of MetadataChoiceNamed. The return after the switch serves Keep and also any value
// outside the enum.
const char* MetadataChoiceName(MetadataChoice choice) {
    switch (choice) {
    case MetadataChoice::NoLocation: return "no-location";
    case MetadataChoice::Strip: return "strip";
    case MetadataChoice::Keep: break;
    }
    return "keep";
}

// The blocks are filled one after another, so an exception part-way keeps those already read. The
// resolution fields are not set here and stay 0.
PictureMetadata ReadPictureMetadata(const QString& path) {
    PrepareExiv2();
    PictureMetadata m;
    try {
        const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        if (!image.get()) return m;
        image->readMetadata();
        if (image->iccProfileDefined())
            m.iccProfile = BytesOf(image->iccProfile()->pData_, image->iccProfile()->size_);
        // A copy, so that the layout tags are erased from it and not from the image's own data.
        Exiv2::ExifData exif = image->exifData();
        for (const char* key : kFileLayoutTags) EraseKey(exif, key);
        const Exiv2::ByteOrder order = image->byteOrder();
        m.exif = EncodeExif(exif, order == Exiv2::invalidByteOrder ? Exiv2::bigEndian : order);
        // The packet as the file holds it: without this Exiv2 hands out its own serialisation.
        image->writeXmpFromPacket(true);
        m.xmp = QByteArray::fromStdString(image->xmpPacket());
        // When there is no raw packet but Exiv2 has parsed XMP properties, they are serialised
        // instead.
        if (m.xmp.isEmpty()) m.xmp = EncodeXmp(image->xmpData());
        if (!image->iptcData().empty()) {
            const Exiv2::DataBuf iptc = Exiv2::IptcParser::encode(image->iptcData());
            m.iptc = BytesOf(iptc.pData_, iptc.size_);
        }
    } catch (const std::exception&) {
        // A block Exiv2 cannot read is left out; the picture opens all the same.
    }
    return m;
}

// Every doubtful case counts as upright: no EXIF, no tag, a tag without a value, unreadable data
// or a number out of range. A stored 6 is returned as 6, a stored 0 or 9 as 1.
int ExifOrientation(const PictureMetadata& metadata) {
    if (metadata.exif.isEmpty()) return 1;
    PrepareExiv2();
    try {
        const DecodedExif decoded = DecodeExif(metadata.exif);
        const auto at = decoded.data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (at == decoded.data.end() || at->count() < 1) return 1;
        const long value = at->toLong();
        return value >= 1 && value <= 8 ? int(value) : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

PictureMetadata ChosenMetadata(const PictureMetadata& metadata, MetadataChoice choice) {
    switch (choice) {
    case MetadataChoice::Keep: return metadata;
    case MetadataChoice::Strip: return {metadata.iccProfile, {}, {}, {}};
    case MetadataChoice::NoLocation: break;
    }
    PrepareExiv2();
    PictureMetadata out = metadata;
    // One exception clears both blocks, even if the EXIF had already come through.
    try {
        out.exif = WithoutGpsExif(metadata.exif);
        out.xmp = WithoutGpsXmp(metadata.xmp);
    } catch (const std::exception&) {
        // What cannot be read cannot be trusted to hold no location.
        out.exif.clear();
        out.xmp.clear();
    }
    return out;
}

// The size must be that of the final pixels. The profile, the IPTC block and the resolution pass
// through unchanged.
PictureMetadata MetadataForResult(const PictureMetadata& metadata, int width, int height) {
    PrepareExiv2();
    PictureMetadata out = metadata;
    try {
        out.exif = ExifForResult(metadata.exif, width, height);
    } catch (const std::exception&) {
        out.exif.clear();
    }
    // Has its own try, so that EXIF which cannot be rewritten does not cost the picture its XMP,
    // and the other way round.
    try {
        out.xmp = XmpForResult(metadata.xmp, width, height);
    } catch (const std::exception&) {
        out.xmp.clear();
    }
    return out;
}

// `file` is assigned only as the last step, so on every failure it still holds the bytes it came
// with.
QString EmbedMetadata(QByteArray& file, const PictureMetadata& metadata, bool withProfile) {
    PrepareExiv2();
    try {
        const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(DataOf(file), long(file.size()));
        if (!image.get()) return QStringLiteral("the format holds no metadata");
        // Reads what the encoder already wrote, so that blocks not replaced below are kept when
        // the file is written again.
        image->readMetadata();
        if (!metadata.exif.isEmpty()) image->setExifData(DecodeExif(metadata.exif).data);
        if (!metadata.xmp.isEmpty()) {
            // The packet as it came, not as Exiv2 would write it again.
            image->setXmpPacket(metadata.xmp.toStdString());
            image->writeXmpFromPacket(true);
        }
        if (!metadata.iptc.isEmpty()) {
            Exiv2::IptcData iptc;
            // IPTC that does not decode is left out without failing the whole call.
            if (Exiv2::IptcParser::decode(iptc, DataOf(metadata.iptc), uint32_t(metadata.iptc.size())) == 0)
                image->setIptcData(iptc);
        }
        if (withProfile && !metadata.iccProfile.isEmpty()) {
            Exiv2::DataBuf profile(DataOf(metadata.iccProfile), long(metadata.iccProfile.size()));
            // The false skips Exiv2's own check of the profile, which goes in as it is.
            image->setIccProfile(profile, false);
        }
        // The rewritten file exists only in the image's memory stream, so it is opened and read
        // back from there. Its size is asked for after the write because the blocks change it.
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) return QStringLiteral("the metadata could not be written");
        const long size = io.size();
        const Exiv2::DataBuf written = io.read(size);
        io.close();
        // A short read counts as a failure; otherwise a truncated picture would replace the good
        // one.
        if (written.size_ != size) return QStringLiteral("the metadata could not be written");
        file = BytesOf(written.pData_, written.size_);
        return {};
    } catch (const std::exception& e) {
        return QStringLiteral("its metadata could not be written (%1)").arg(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace rovidiro

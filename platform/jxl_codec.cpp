#include "platform/jxl_codec.h"

#include <jxl/decode_cxx.h>
#include <jxl/encode_cxx.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace rovidiro {

namespace {

const QString kTruncated = QStringLiteral("the file is truncated.");

QString Undecodable() {
    return QStringLiteral("it cannot be decoded (the JPEG XL data is damaged).");
}

bool IsPlainSrgb(const JxlColorEncoding& c) {
    return c.color_space == JXL_COLOR_SPACE_RGB && c.white_point == JXL_WHITE_POINT_D65 &&
           c.primaries == JXL_PRIMARIES_SRGB && c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The profile of the pixels the decoder hands out, when they are not plain sRGB (which every other
// format of ours assumes without a profile).
QString ReadProfile(const JxlDecoder* dec, QByteArray& icc) {
    JxlColorEncoding encoding;
    if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
            JXL_DEC_SUCCESS &&
        (IsPlainSrgb(encoding) ||
         (encoding.color_space == JXL_COLOR_SPACE_GRAY && encoding.white_point == JXL_WHITE_POINT_D65 &&
          encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB)))
        return {};
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS)
        return {}; // no profile can describe them: nothing to carry
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       reinterpret_cast<uint8_t*>(bytes.data()), size) != JXL_DEC_SUCCESS)
        return Undecodable();
    icc = std::move(bytes);
    return {};
}

// A metadata box being read: the decoder fills the buffer, which grows when it asks for more room.
struct BoxReader {
    QByteArray* target = nullptr;
    QByteArray buffer;
    bool exif = false;

    void Start(JxlDecoder* dec, QByteArray* to, bool isExif) {
        target = to;
        exif = isExif;
        buffer.resize(4096);
        JxlDecoderSetBoxBuffer(dec, reinterpret_cast<uint8_t*>(buffer.data()), size_t(buffer.size()));
    }
    void Grow(JxlDecoder* dec) {
        const qsizetype used = buffer.size() - qsizetype(JxlDecoderReleaseBoxBuffer(dec));
        // A compressed box may unpack to far more than the file holds: past this it is dropped.
        constexpr qsizetype kLargestBox = 64 * 1024 * 1024;
        if (!target || buffer.size() >= kLargestBox) {
            target = nullptr;
            return;
        }
        buffer.resize(buffer.size() * 2);
        JxlDecoderSetBoxBuffer(dec, reinterpret_cast<uint8_t*>(buffer.data()) + used,
                               size_t(buffer.size() - used));
    }
    void Finish(JxlDecoder* dec) {
        if (!target) return;
        buffer.resize(buffer.size() - qsizetype(JxlDecoderReleaseBoxBuffer(dec)));
        *target = exif ? ExifFromOffsetBox(buffer) : buffer;
        target = nullptr;
    }
};

struct Decoded {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    bool alpha = false;
    bool haveImage = false;
};

// Returns whether any pixel was not opaque.
bool CopyRows(const Decoded& d, Bitmap24& picture) {
    const int channels = d.alpha ? 4 : 3;
    bool seeThrough = false;
    for (int y = 0; y < d.height; ++y) {
        const uint8_t* from = d.pixels.data() + std::size_t(y) * std::size_t(d.width) * channels;
        TRGB24* to = picture.ScanLine(y);
        for (int x = 0; x < d.width; ++x, from += channels) {
            seeThrough = seeThrough || (d.alpha && from[3] != 255);
            to[x] =
                d.alpha ? OverWhite(from[0], from[1], from[2], from[3]) : TRGB24{from[2], from[1], from[0]};
        }
    }
    return seeThrough;
}

QString Decode(const QByteArray& file, Bitmap24& out, const PictureSizeCheck& sizeCheck,
               CodecMetadata* metadata) {
    const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder) return QStringLiteral("there is not enough memory to open it.");
    JxlDecoder* dec = decoder.get();
    // The boxes are read also when their contents are not wanted, so that a file cut in a box after
    // the picture is told as cut whoever asks.
    if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE |
                                           JXL_DEC_BOX) != JXL_DEC_SUCCESS)
        return Undecodable();
    JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE);
    JxlDecoderSetDecompressBoxes(dec, JXL_TRUE);
    JxlDecoderSetInput(dec, reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()));
    // The input is closed only when the decoder asks for more: with it closed from the start, libjxl
    // tells a cut file only as an error like any damage.
    bool closed = false;

    Decoded d;
    CodecMetadata found;
    BoxReader box;
    bool ownColourSpace = false, grey = false;
    int sourceBits = 8;
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        switch (status) {
        case JXL_DEC_ERROR: return closed ? kTruncated : Undecodable();
        case JXL_DEC_NEED_MORE_INPUT:
            // A whole file ends here too when its last box runs to the end of the file.
            if (closed) return kTruncated;
            JxlDecoderCloseInput(dec);
            closed = true;
            break;
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) return Undecodable();
            const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const long long w = turned ? info.ysize : info.xsize, h = turned ? info.xsize : info.ysize;
            if (QString refused = sizeCheck(w, h); !refused.isEmpty()) return refused;
            if (w < 1 || h < 1) return QStringLiteral("the picture has no pixels.");
            d.width = int(w), d.height = int(h);
            d.alpha = info.alpha_bits > 0;
            format.num_channels = d.alpha ? 4 : 3;
            ownColourSpace = !info.uses_original_profile;
            grey = info.num_color_channels == 1;
            sourceBits = int(info.bits_per_sample);
            break;
        }
        case JXL_DEC_COLOR_ENCODING:
            // Pixels the codec keeps in its own colour space come out in the colour space of the
            // picture that was coded, as in every other format; when that was an ICC profile the
            // decoder cannot convert to, as sRGB rather than libjxl's linear default, which a
            // viewer without colour management would show too dark.
            if (ownColourSpace) {
                JxlColorEncoding wanted;
                if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                                       &wanted) != JXL_DEC_SUCCESS)
                    JxlColorEncodingSetToSRGB(&wanted, grey);
                if (JxlDecoderSetPreferredColorProfile(dec, &wanted) != JXL_DEC_SUCCESS) return Undecodable();
            }
            if (QString problem = ReadProfile(dec, found.icc); !problem.isEmpty()) return problem;
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t size = 0;
            if (JxlDecoderImageOutBufferSize(dec, &format, &size) != JXL_DEC_SUCCESS ||
                size != std::size_t(d.width) * std::size_t(d.height) * format.num_channels)
                return Undecodable();
            d.pixels.resize(size);
            if (JxlDecoderSetImageOutBuffer(dec, &format, d.pixels.data(), size) != JXL_DEC_SUCCESS)
                return Undecodable();
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The first frame is the picture; the frames of an animation after it are read through,
            // not drawn, so that a file cut anywhere is still told.
            d.haveImage = true;
            JxlDecoderSkipFrames(dec, std::numeric_limits<std::uint32_t>::max());
            break;
        case JXL_DEC_BOX: {
            box.Finish(dec);
            JxlBoxType type;
            if (JxlDecoderGetBoxType(dec, type, JXL_TRUE) != JXL_DEC_SUCCESS) return Undecodable();
            if (std::memcmp(type, "Exif", 4) == 0 && found.exif.isEmpty())
                box.Start(dec, &found.exif, true);
            else if (std::memcmp(type, "xml ", 4) == 0 && found.xmp.isEmpty())
                box.Start(dec, &found.xmp, false);
            break;
        }
        case JXL_DEC_BOX_NEED_MORE_OUTPUT: box.Grow(dec); break;
        case JXL_DEC_SUCCESS: {
            box.Finish(dec);
            if (!d.haveImage) return kTruncated;
            Bitmap24 picture(d.width, d.height);
            found.sourceAlpha = CopyRows(d, picture);
            found.sourceGrey = grey;
            found.sourceBits = sourceBits;
            out = std::move(picture);
            if (metadata) *metadata = std::move(found);
            return {};
        }
        default: break;
        }
    }
}

QString Encode(const Bitmap24& picture, QByteArray& file, const CodecMetadata* metadata) {
    const JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
    if (!encoder) return QStringLiteral("there is not enough memory to encode it");
    JxlEncoder* enc = encoder.get();
    const QString failed = QStringLiteral("the JPEG XL encoder failed");
    const bool boxes = metadata && (!metadata->exif.isEmpty() || !metadata->xmp.isEmpty());
    if (boxes && JxlEncoderUseBoxes(enc) != JXL_ENC_SUCCESS) return failed;

    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(picture.Width());
    info.ysize = uint32_t(picture.Height());
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.uses_original_profile = JXL_FALSE;
    if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS) return failed;
    if (metadata && !metadata->icc.isEmpty()) {
        if (JxlEncoderSetICCProfile(enc, reinterpret_cast<const uint8_t*>(metadata->icc.constData()),
                                    size_t(metadata->icc.size())) != JXL_ENC_SUCCESS)
            return QStringLiteral("the JPEG XL encoder does not take the picture's ICC profile");
    } else {
        JxlColorEncoding srgb;
        JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
        if (JxlEncoderSetColorEncoding(enc, &srgb) != JXL_ENC_SUCCESS) return failed;
    }
    if (boxes) {
        if (!metadata->exif.isEmpty()) {
            const QByteArray exif = QByteArray(4, '\0') + BareExif(metadata->exif); // TIFF header at 0
            if (JxlEncoderAddBox(enc, "Exif", reinterpret_cast<const uint8_t*>(exif.constData()),
                                 size_t(exif.size()), JXL_FALSE) != JXL_ENC_SUCCESS)
                return failed;
        }
        if (!metadata->xmp.isEmpty() &&
            JxlEncoderAddBox(enc, "xml ", reinterpret_cast<const uint8_t*>(metadata->xmp.constData()),
                             size_t(metadata->xmp.size()), JXL_FALSE) != JXL_ENC_SUCCESS)
            return failed;
        JxlEncoderCloseBoxes(enc);
    }

    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
    if (!settings || JxlEncoderSetFrameDistance(settings, 1.0f) != JXL_ENC_SUCCESS) return failed;
    std::vector<uint8_t> rgb(std::size_t(picture.Width()) * std::size_t(picture.Height()) * 3);
    for (int y = 0; y < picture.Height(); ++y) {
        const TRGB24* from = picture.ScanLine(y);
        uint8_t* to = rgb.data() + std::size_t(y) * std::size_t(picture.Width()) * 3;
        for (int x = 0; x < picture.Width(); ++x, to += 3)
            to[0] = from[x].R, to[1] = from[x].G, to[2] = from[x].B;
    }
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    if (JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size()) != JXL_ENC_SUCCESS) return failed;
    JxlEncoderCloseInput(enc);

    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        uint8_t* next = reinterpret_cast<uint8_t*>(bytes.data()) + used;
        size_t room = size_t(bytes.size() - used);
        const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &room);
        used = bytes.size() - qsizetype(room);
        if (status == JXL_ENC_SUCCESS) break;
        if (status != JXL_ENC_NEED_MORE_OUTPUT) return failed;
        bytes.resize(bytes.size() * 2);
    }
    bytes.resize(used);
    file = std::move(bytes);
    return {};
}

} // namespace

bool LooksLikeJxl(const QByteArray& head) {
    const JxlSignature kind =
        JxlSignatureCheck(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()));
    return kind == JXL_SIG_CODESTREAM || kind == JXL_SIG_CONTAINER;
}

QString DecodeJxl(const QByteArray& file, Bitmap24& out, const PictureSizeCheck& sizeCheck,
                  CodecMetadata* metadata) {
    return Decode(file, out, sizeCheck, metadata);
}

QString EncodeJxl(const Bitmap24& picture, QByteArray& file, const CodecMetadata* metadata) {
    return Encode(picture, file, metadata);
}

} // namespace rovidiro

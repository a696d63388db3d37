#include "platform/heif_codec.h"

#include "platform/heif_sizes.h"

#include <libheif/heif.h>

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace rovidiro {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct EncoderRelease {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct DecodingOptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
struct EncodingOptionsFree {
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};

using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;
using Encoder = std::unique_ptr<heif_encoder, EncoderRelease>;

QString Reason(const heif_error& error) {
    // The container's boxes or an item's extents run past the end of the file.
    if (error.subcode == heif_suberror_End_of_data) return QStringLiteral("the file is truncated.");
    if (error.subcode == heif_suberror_Security_limit_exceeded)
        return QStringLiteral("it describes a picture or a part far larger than this program opens.");
    if (error.code == heif_error_Memory_allocation_error)
        return QStringLiteral("there is not enough memory to open it.");
    QString text = QString::fromUtf8(error.message ? error.message : "").trimmed();
    if (text.isEmpty()) text = QStringLiteral("the HEIF data cannot be decoded");
    return QStringLiteral("it cannot be decoded (%1).").arg(text);
}

QString ReadMetadataBlock(const heif_image_handle* handle, heif_item_id id, QByteArray& to) {
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    const heif_error e = heif_image_handle_get_metadata(handle, id, bytes.data());
    if (e.code != heif_error_Ok) return Reason(e);
    to = std::move(bytes);
    return {};
}

// The ICC profile, EXIF and XMP of the picture; a block libheif cannot give is a broken file.
QString ReadMetadata(const heif_image_handle* handle, CodecMetadata& metadata) {
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
        const heif_error e = heif_image_handle_get_raw_color_profile(handle, icc.data());
        if (e.code != heif_error_Ok) return Reason(e);
        metadata.icc = std::move(icc);
    }
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
    std::vector<heif_item_id> ids(std::size_t(std::max(count, 0)));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
    for (const heif_item_id id : ids) {
        const QByteArray type = heif_image_handle_get_metadata_type(handle, id);
        const QByteArray content = heif_image_handle_get_metadata_content_type(handle, id);
        if (type == "Exif" && metadata.exif.isEmpty()) {
            QByteArray block;
            if (QString e = ReadMetadataBlock(handle, id, block); !e.isEmpty()) return e;
            metadata.exif = ExifFromOffsetBox(block);
        } else if (type == "mime" && content == "application/rdf+xml" && metadata.xmp.isEmpty()) {
            if (QString e = ReadMetadataBlock(handle, id, metadata.xmp); !e.isEmpty()) return e;
        }
    }
    return {};
}

// Returns whether any pixel was not opaque.
bool CopyRows(const heif_image* image, bool alpha, Bitmap24& picture) {
    bool seeThrough = false;
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const bool premultiplied = heif_image_is_premultiplied_alpha(const_cast<heif_image*>(image)) != 0;
    for (int y = 0; y < picture.Height(); ++y) {
        const uint8_t* from = plane + std::ptrdiff_t(y) * stride;
        TRGB24* to = picture.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x) {
            if (!alpha) {
                to[x] = {from[3 * x + 2], from[3 * x + 1], from[3 * x]};
                continue;
            }
            const uint8_t* p = from + 4 * x;
            seeThrough = seeThrough || p[3] != 255;
            if (premultiplied) {
                // The colour is already scaled by its alpha: white shows through by what is left.
                const auto over = [&](int c) { return std::uint8_t(std::min(255, c + 255 - p[3])); };
                to[x] = {over(p[2]), over(p[1]), over(p[0])};
            } else {
                to[x] = OverWhite(p[0], p[1], p[2], p[3]);
            }
        }
    }
    return seeThrough;
}

// How many threads the system lets this process start now, up to `wanted`: all of them held at once.
int StartableThreads(int wanted) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::vector<std::thread> probes;
    try {
        while (int(probes.size()) < wanted) probes.emplace_back([released] { released.wait(); });
    } catch (const std::system_error&) {
    }
    release.set_value();
    for (std::thread& t : probes) t.join();
    return int(probes.size());
}

QString Decode(const QByteArray& file, Bitmap24& out, const PictureSizeCheck& sizeCheck,
               CodecMetadata* metadata) {
    if (HeifTopBoxCut(file)) return QStringLiteral("the file is truncated.");
    const Context context(heif_context_alloc());
    if (!context) return QStringLiteral("there is not enough memory to open it.");
    // Above our own limit, so that a picture we refuse is refused with its size; libheif's check
    // still guards the tiles of a grid, which we do not see before they are decoded.
    heif_context_set_maximum_image_size_limit(context.get(), 65536);
    // Tiles in this thread: the loader runs where the system may refuse further threads.
    heif_context_set_max_decoding_threads(context.get(), 0);
    heif_error e = heif_context_read_from_memory_without_copy(context.get(), file.constData(),
                                                              size_t(file.size()), nullptr);
    if (e.code != heif_error_Ok) return Reason(e);
    heif_image_handle* rawHandle = nullptr;
    e = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    const Handle handle(rawHandle);
    if (e.code != heif_error_Ok) return Reason(e);

    // The size as shown and the size as coded (before a rotation or crop) must both be allowed.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    for (const auto& [w, h] :
         {std::pair{width, height},
          {heif_image_handle_get_ispe_width(handle.get()), heif_image_handle_get_ispe_height(handle.get())}})
        if (QString refused = sizeCheck(w, h); !refused.isEmpty()) return refused;
    if (width < 1 || height < 1) return QStringLiteral("the picture has no pixels.");
    if (QString refused = HeifSizeRefusal(file, sizeCheck); !refused.isEmpty()) return refused;

    // Read also when not wanted, so that a broken block is told the same whoever asks.
    CodecMetadata found;
    if (QString problem = ReadMetadata(handle.get(), found); !problem.isEmpty()) return problem;

    // libde265 waits for ever for a decoding thread the system refused; the AV1 decoders (dav1d,
    // and aom's too) fail without a reason when they cannot start about one a core.
    const int manyThreads = int(std::thread::hardware_concurrency()) + 2;
    const int startable = StartableThreads(manyThreads);
    if (startable < 1) return QStringLiteral("the system refused to start a thread to decode it.");

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, DecodingOptionsFree> options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    // A damaged stream is an error, not a picture with a warning attached; that is judged here from
    // the warnings, since libheif's strict mode loses the decoded picture when it fails.
    options->strict_decoding = 0;
    heif_image* rawImage = nullptr;
    e = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    const Image image(rawImage);
    if (e.code == heif_error_Decoder_plugin_error && startable < manyThreads)
        return QStringLiteral("the system refused to start the threads to decode it.");
    if (e.code != heif_error_Ok) return Reason(e);
    // The text of a warning does not outlive the call that gives it in libheif 1.15: only the fact.
    if (heif_image_get_decoding_warnings(image.get(), 0, nullptr, 0) > 0)
        return QStringLiteral("it cannot be decoded (the HEIF data is damaged).");
    const int decodedWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (QString refused = sizeCheck(decodedWidth, decodedHeight); !refused.isEmpty()) return refused;
    if (decodedWidth != width || decodedHeight != height || decodedWidth < 1 || decodedHeight < 1)
        return QStringLiteral("its coded picture does not match the size its header gives.");
    if (const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
        bits != 8)
        return QStringLiteral("it cannot be decoded (libheif gives its %1-bit samples unconverted).")
            .arg(bits);

    Bitmap24 picture(width, height);
    found.sourceAlpha = CopyRows(image.get(), alpha, picture);
    found.sourceBits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    out = std::move(picture);
    if (metadata) *metadata = std::move(found);
    return {};
}

QString EncodeFailure(const heif_error& e);

// x265 waits for ever for a thread the system refused, so it gets only the threads there are: its
// pools (about one a core) when they can all start, else one frame thread and no pools, else none.
// aom fails instead, but it also works with fewer threads than its default four.
QString ChooseThreads(heif_encoder* encoder, HeifCoding coding) {
    const int wanted = coding == HeifCoding::Hevc ? int(std::thread::hardware_concurrency()) + 4 : 4;
    const int startable = StartableThreads(wanted);
    if (startable >= wanted) return {};
    if (startable < 1) return QStringLiteral("the system refused to start a thread to encode it");
    if (coding == HeifCoding::Av1) {
        const heif_error e = heif_encoder_set_parameter_integer(encoder, "threads", startable);
        return e.code == heif_error_Ok ? QString() : EncodeFailure(e);
    }
    for (const auto& [name, value] : {std::pair{"x265:pools", "none"}, {"x265:frame-threads", "1"}}) {
        const heif_error e = heif_encoder_set_parameter(encoder, name, value);
        if (e.code != heif_error_Ok) return EncodeFailure(e);
    }
    return {};
}

heif_error AppendTo(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

QString EncodeFailure(const heif_error& e) {
    if (e.code == heif_error_Memory_allocation_error)
        return QStringLiteral("there is not enough memory to encode it");
    return QString::fromUtf8(e.message ? e.message : "the encoder failed");
}

heif_compression_format Compression(HeifCoding coding) {
    return coding == HeifCoding::Hevc ? heif_compression_HEVC : heif_compression_AV1;
}

QString Encode(const Bitmap24& picture, HeifCoding coding, QByteArray& file, const CodecMetadata* metadata) {
    const Context context(heif_context_alloc());
    if (!context) return QStringLiteral("there is not enough memory to encode it");
    heif_encoder* rawEncoder = nullptr;
    heif_error e = heif_context_get_encoder_for_format(context.get(), Compression(coding), &rawEncoder);
    const Encoder encoder(rawEncoder);
    if (e.code != heif_error_Ok) return EncodeFailure(e);
    e = heif_encoder_set_lossy_quality(encoder.get(), 90);
    if (e.code != heif_error_Ok) return EncodeFailure(e);
    if (QString refused = ChooseThreads(encoder.get(), coding); !refused.isEmpty()) return refused;

    heif_image* rawImage = nullptr;
    e = heif_image_create(picture.Width(), picture.Height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          &rawImage);
    const Image image(rawImage);
    if (e.code != heif_error_Ok) return EncodeFailure(e);
    e = heif_image_add_plane(image.get(), heif_channel_interleaved, picture.Width(), picture.Height(), 8);
    if (e.code != heif_error_Ok) return EncodeFailure(e);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.Height(); ++y) {
        const TRGB24* from = picture.ScanLine(y);
        uint8_t* to = plane + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < picture.Width(); ++x) {
            to[3 * x] = from[x].R;
            to[3 * x + 1] = from[x].G;
            to[3 * x + 2] = from[x].B;
        }
    }
    if (metadata && !metadata->icc.isEmpty()) {
        e = heif_image_set_raw_color_profile(image.get(), "prof", metadata->icc.constData(),
                                             size_t(metadata->icc.size()));
        if (e.code != heif_error_Ok) return EncodeFailure(e);
    }

    const std::unique_ptr<heif_encoding_options, EncodingOptionsFree> options(heif_encoding_options_alloc());
    heif_image_handle* rawHandle = nullptr;
    e = heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &rawHandle);
    const Handle handle(rawHandle);
    if (e.code != heif_error_Ok) return EncodeFailure(e);
    if (metadata && !metadata->exif.isEmpty()) {
        const QByteArray exif = BareExif(metadata->exif);
        e = heif_context_add_exif_metadata(context.get(), handle.get(), exif.constData(), int(exif.size()));
        if (e.code != heif_error_Ok) return EncodeFailure(e);
    }
    if (metadata && !metadata->xmp.isEmpty()) {
        e = heif_context_add_XMP_metadata(context.get(), handle.get(), metadata->xmp.constData(),
                                          int(metadata->xmp.size()));
        if (e.code != heif_error_Ok) return EncodeFailure(e);
    }
    heif_writer writer{1, &AppendTo};
    QByteArray bytes;
    e = heif_context_write(context.get(), &writer, &bytes);
    if (e.code != heif_error_Ok) return EncodeFailure(e);
    file = std::move(bytes);
    return {};
}

} // namespace

bool LooksLikeHeif(const QByteArray& head) {
    if (head.size() < 12) return false;
    const heif_filetype_result kind =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()));
    return kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported;
}

QString DecodeHeif(const QByteArray& file, Bitmap24& out, const PictureSizeCheck& sizeCheck,
                   CodecMetadata* metadata) {
    return Decode(file, out, sizeCheck, metadata);
}

bool CanEncodeHeif(HeifCoding coding) {
    return heif_have_encoder_for_format(Compression(coding)) != 0;
}

QString EncodeHeif(const Bitmap24& picture, HeifCoding coding, QByteArray& file,
                   const CodecMetadata* metadata) {
    return Encode(picture, coding, file, metadata);
}

} // namespace rovidiro

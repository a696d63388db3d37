#include "platform/srgb_conversion.h"

#include <lcms2.h>

#include <cstdio> // jpeglib.h needs FILE and size_t declared before it
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace rovidiro {

namespace {

using Profile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
using Transform = std::unique_ptr<void, decltype(&cmsDeleteTransform)>;

Profile OpenProfile(const QByteArray& bytes) {
    return Profile(bytes.isEmpty() ? nullptr
                                   : cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())),
                   cmsCloseProfile);
}

Profile OpenSrgb() {
    return Profile(cmsCreate_sRGBProfile(), cmsCloseProfile);
}

// Unoptimised: LittleCMS's precalculated 8-bit tables are off by up to 15 levels where a print
// profile's gamut ends; the full pipeline is exact, and the rows share the threads to pay for it.
constexpr cmsUInt32Number kFlags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE;
constexpr int kMostThreads = 8;

// A transform from `from` in `inputFormat` to 8-bit sRGB in `outputFormat`, or none.
Transform ToSrgb(const Profile& from, cmsUInt32Number inputFormat, cmsUInt32Number outputFormat) {
    if (!from) return Transform(nullptr, cmsDeleteTransform);
    const Profile srgb = OpenSrgb();
    return Transform(srgb ? cmsCreateTransform(from.get(), inputFormat, srgb.get(), outputFormat,
                                               INTENT_PERCEPTUAL, kFlags)
                          : nullptr,
                     cmsDeleteTransform);
}

bool HeaderSpaceIs(const QByteArray& profile, const char* space) {
    return profile.size() >= 20 && profile.mid(16, 4) == space;
}

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to the
// decoder's setjmp. A warning of a premature end is kept, since libjpeg then fills the rest grey.
struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    bool endedEarly = false;
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void JpegFailed(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void JpegWarned(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) errors->endedEarly = true;
}

// The plain formula for stored values that are inverted (Adobe's) or not.
QRgb PlainCmykToRgb(const std::uint8_t* cmyk, bool inverted) {
    const auto clear = [inverted](std::uint8_t v) { return inverted ? int(v) : 255 - int(v); };
    const int k = clear(cmyk[3]);
    const auto channel = [k](int c) { return (c * k + 127) / 255; };
    return qRgb(channel(clear(cmyk[0])), channel(clear(cmyk[1])), channel(clear(cmyk[2])));
}

// Rows decoded at a time: the CMYK values of a band are converted before the next is read, so a
// large picture never holds all of them.
constexpr int kBandRows = 256;

// Decodes the next rows (up to kBandRows) into `cmyk` (4 bytes a pixel, packed) and says how many in
// `rows`. Only plain data lives in this frame, so the jump back from libjpeg skips no destructor.
bool DecodeBand(jpeg_decompress_struct& info, JpegErrors& errors, std::uint8_t* cmyk, int& rows) {
    rows = 0;
    if (setjmp(errors.jump)) return false;
    const std::size_t stride = std::size_t(info.output_width) * 4;
    while (rows < kBandRows && info.output_scanline < info.output_height) {
        JSAMPROW row = cmyk + stride * std::size_t(rows);
        if (jpeg_read_scanlines(&info, &row, 1) != 1) return true;
        ++rows;
    }
    return true;
}

bool StartDecoding(jpeg_decompress_struct& info, JpegErrors& errors) {
    if (setjmp(errors.jump)) return false;
    return jpeg_start_decompress(&info) == TRUE;
}

bool FinishDecoding(jpeg_decompress_struct& info, JpegErrors& errors) {
    if (setjmp(errors.jump)) return false;
    jpeg_finish_decompress(&info);
    return true;
}

// Converts rows [from, to) of the band (its first row is the image's row `top`) into the image,
// through `transform` or, without one, by the plain formula.
void ConvertRows(const std::uint8_t* cmyk, QImage& image, int top, int from, int to, cmsHTRANSFORM transform,
                 bool inverted) {
    const int w = image.width();
    for (int y = from; y < to; ++y) {
        const std::uint8_t* in = cmyk + std::size_t(y) * std::size_t(w) * 4;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(top + y));
        if (transform)
            cmsDoTransform(transform, in, out, cmsUInt32Number(w));
        else
            for (int x = 0; x < w; ++x) out[x] = PlainCmykToRgb(in + 4 * x, inverted);
    }
}

// The band's rows in parts on up to kMostThreads threads, the calling one among them, so that a
// system that refuses threads only makes it slower. LittleCMS's transforms may be used by several
// threads at once.
void ConvertBand(const std::uint8_t* cmyk, QImage& image, int top, int rows, cmsHTRANSFORM transform,
                 bool inverted) {
    const int parts = std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(kMostThreads, rows));
    std::vector<std::thread> helpers;
    int started = 1;
    for (; started < parts; ++started) {
        try {
            helpers.emplace_back(ConvertRows, cmyk, std::ref(image), top, rows * started / parts,
                                 rows * (started + 1) / parts, transform, inverted);
        } catch (const std::system_error&) {
            break;
        }
    }
    ConvertRows(cmyk, image, top, 0, rows / parts, transform, inverted);
    ConvertRows(cmyk, image, top, rows * started / parts, rows, transform, inverted); // parts no thread took
    for (std::thread& t : helpers) t.join();
}

bool ReadHeader(jpeg_decompress_struct& info, JpegErrors& errors, const QByteArray& file) {
    if (setjmp(errors.jump)) return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.constData()),
                 static_cast<unsigned long>(file.size()));
    jpeg_save_markers(&info, JPEG_APP0 + 14, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    info.out_color_space = JCS_CMYK; // libjpeg turns YCCK into CMYK itself
    return true;
}

} // namespace

QByteArray SrgbProfile() {
    static const QByteArray bytes = [] {
        const Profile srgb = OpenSrgb();
        cmsUInt32Number size = 0;
        if (!srgb || !cmsSaveProfileToMem(srgb.get(), nullptr, &size)) return QByteArray();
        QByteArray out(qsizetype(size), Qt::Uninitialized);
        return cmsSaveProfileToMem(srgb.get(), out.data(), &size) ? out : QByteArray();
    }();
    return bytes;
}

bool IsGreyProfile(const QByteArray& profile) {
    return HeaderSpaceIs(profile, "GRAY");
}

std::optional<std::array<TRGB24, 256>> GreyToSrgb(const QByteArray& bytes) {
    const Profile profile = OpenProfile(bytes);
    if (!profile || cmsGetColorSpace(profile.get()) != cmsSigGrayData) return std::nullopt;
    const Transform transform = ToSrgb(profile, TYPE_GRAY_8, TYPE_BGR_8);
    if (!transform) return std::nullopt;
    std::array<std::uint8_t, 256> levels{};
    for (int i = 0; i < 256; ++i) levels[std::size_t(i)] = std::uint8_t(i);
    std::array<TRGB24, 256> table{};
    static_assert(sizeof(TRGB24) == 3, "the table is written as packed B, G, R");
    cmsDoTransform(transform.get(), levels.data(), table.data(), 256);
    return table;
}

int JpegComponentCount(const QByteArray& file) {
    // The frame header (SOF0..SOF15 but DHT, JPG and DAC) follows segments skipped by their lengths.
    qsizetype at = 2;
    for (int segments = 0; segments < 1000 && at + 4 <= file.size(); ++segments) {
        if (std::uint8_t(file[at]) != 0xFF) return 0;
        const std::uint8_t type = std::uint8_t(file[at + 1]);
        if (type == 0xFF) {
            ++at;
            continue;
        }
        const int length = (std::uint8_t(file[at + 2]) << 8) | std::uint8_t(file[at + 3]);
        if (type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC)
            return at + 9 < file.size() ? std::uint8_t(file[at + 9]) : 0;
        at += 2 + length;
    }
    return 0;
}

QString DecodeCmykJpeg(const QByteArray& file, const QByteArray& profileBytes, CmykDecoded& out) {
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFailed;
    errors.manager.emit_message = JpegWarned;
    jpeg_create_decompress(&info);
    const std::unique_ptr<jpeg_decompress_struct, void (*)(jpeg_decompress_struct*)> owner(
        &info, [](jpeg_decompress_struct* i) { jpeg_destroy_decompress(i); });
    if (!ReadHeader(info, errors, file))
        return QString::fromLatin1(errors.message[0] ? errors.message : "its header cannot be read") + '.';
    if (info.num_components != 4) return QStringLiteral("it is not a CMYK picture.");
    // Photoshop and most programs after it store CMYK inverted and say so with Adobe's marker.
    const bool inverted = info.saw_Adobe_marker;
    const Profile profile = OpenProfile(profileBytes);
    const bool usable = profile && cmsGetColorSpace(profile.get()) == cmsSigCmykData;
    const Transform transform = usable
                                    ? ToSrgb(profile, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_BGRA_8)
                                    : Transform(nullptr, cmsDeleteTransform);
    QImage image(int(info.image_width), int(info.image_height), QImage::Format_RGB32);
    if (image.isNull()) return QStringLiteral("there is not enough memory to open it.");
    image.fill(Qt::white); // also sets the alpha bytes the transform leaves alone
    std::vector<std::uint8_t> band(std::size_t(info.image_width) * 4 * kBandRows);
    if (!StartDecoding(info, errors)) return QString::fromLatin1(errors.message) + '.';
    for (int top = 0; top < image.height();) {
        int rows = 0;
        if (!DecodeBand(info, errors, band.data(), rows)) return QString::fromLatin1(errors.message) + '.';
        if (rows == 0 || errors.endedEarly) return QStringLiteral("the file is truncated.");
        ConvertBand(band.data(), image, top, rows, transform.get(), inverted);
        top += rows;
    }
    if (!FinishDecoding(info, errors)) return QString::fromLatin1(errors.message) + '.';
    if (errors.endedEarly) return QStringLiteral("the file is truncated.");
    out.image = std::move(image);
    out.throughProfile = bool(transform);
    return {};
}

} // namespace rovidiro

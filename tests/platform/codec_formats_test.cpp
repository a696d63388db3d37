// HEIC, AVIF and JPEG XL in and out. The files read are made by other programs (libheif's heif-enc,
// libjxl's cjxl) from PNGs whose pixels the test chose, and the files written are read back by
// other programs (heif-convert, djxl); the oracle is always the picture the test made.
#include "picture_file_fixture.h"
#include "platform/picture_codec.h"
#include "platform/picture_io.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace rovidiro;

namespace {

bool Have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " > /dev/null").c_str()) == 0;
}

#define SKIP_WITHOUT(tool, package)                                                                          \
    if (!Have(tool))                                                                                         \
    GTEST_SKIP() << tool << " is not installed (scripts/install-deps brings " << package << "): not checked"

std::string Quote(const QString& s) {
    return "'" + s.toStdString() + "'";
}

bool RunQuietly(const std::string& command) {
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- Source pictures: smooth enough that a lossy coding stays near, with detail in every channel.

constexpr int kWidth = 37, kHeight = 21; // odd: chroma subsampling and row padding both show

int Red(int x, int y) {
    return x * 200 / (kWidth - 1) + y * 2;
}
int Green(int, int y) {
    return 40 + y * 180 / (kHeight - 1);
}
int Blue(int x, int y) {
    return 200 - (x + y) * 3;
}
int Alpha(int x, int y) {
    return (x * 7 + y * 5) % 256;
}
int Grey(int x, int y) {
    return 20 + x * 4 + y * 2;
}

enum class Source { Rgb, Alpha, Grey, Rgb16 };

QImage MakeSource(Source kind) {
    if (kind == Source::Grey) {
        QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) image.scanLine(y)[x] = uchar(Grey(x, y));
        return image;
    }
    if (kind == Source::Rgb16) {
        QImage image(kWidth, kHeight, QImage::Format_RGBX64);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                image.setPixelColor(x, y,
                                    QColor::fromRgba64(quint16(Red(x, y) * 256 + x * 3),
                                                       quint16(Green(x, y) * 257),
                                                       quint16(Blue(x, y) * 256 + 100)));
        return image;
    }
    QImage image(kWidth, kHeight, kind == Source::Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(
                x, y, qRgba(Red(x, y), Green(x, y), Blue(x, y), kind == Source::Alpha ? Alpha(x, y) : 255));
    return image;
}

// What the loader must give for a pixel of the source: 8 bits, laid on white.
TRGB24 Expected(Source kind, int x, int y) {
    if (kind == Source::Grey) {
        const auto g = std::uint8_t(Grey(x, y));
        return {g, g, g};
    }
    if (kind == Source::Rgb16) {
        const auto to8 = [](int v) { return std::uint8_t(std::lround(v / 257.0)); };
        return {to8(Blue(x, y) * 256 + 100), to8(Green(x, y) * 257), to8(Red(x, y) * 256 + x * 3)};
    }
    if (kind == Source::Rgb)
        return {std::uint8_t(Blue(x, y)), std::uint8_t(Green(x, y)), std::uint8_t(Red(x, y))};
    const int a = Alpha(x, y);
    const auto over = [a](int c) { return std::uint8_t(std::lround((c * a + 255.0 * (255 - a)) / 255.0)); };
    return {over(Blue(x, y)), over(Green(x, y)), over(Red(x, y))};
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference Compare(const Bitmap24& got, Source kind) {
    Difference d;
    long long sum = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const TRGB24 want = Expected(kind, x, y), have = got.Pixel(x, y);
            for (const int e : {have.B - want.B, have.G - want.G, have.R - want.R}) {
                d.largest = std::max(d.largest, std::abs(e));
                sum += std::abs(e);
            }
        }
    d.mean = double(sum) / (kWidth * kHeight * 3);
    return d;
}

class CodecFiles : public test::PictureFileTest {
  protected:
    QString SourcePng(Source kind) const {
        const QString path = Path(QStringLiteral("source-%1.png").arg(int(kind)));
        if (!QFileInfo::exists(path)) {
            EXPECT_TRUE(MakeSource(kind).save(path, "png"));
        }
        return path;
    }

    // A file made by `tool` from the source, or an empty string when the tool failed.
    QString Made(const std::string& tool, Source kind, const QString& name) const {
        const QString out = Path(name);
        const std::string in = Quote(SourcePng(kind));
        const std::string command = tool.rfind("cjxl", 0) == 0
                                        ? tool.substr(0, 4) + " " + in + " " + Quote(out) + tool.substr(4)
                                        : tool + " -o " + Quote(out) + " " + in;
        return RunQuietly(command) && QFileInfo(out).size() > 0 ? out : QString();
    }
};

struct ForeignCase {
    const char* name; // the file made, whose suffix is the format
    const char* tool; // the command; "cjxl" takes its options after the file names
    Source source;
    int largest; // the largest difference of a sample allowed, 0 for the lossless modes
    double mean; // the mean difference allowed
};

// heif-enc's lossless mode: libheif's own heif-convert reads these files up to 1 off the PNG they
// came from (heif-enc writes no colour box for them), so that is what "lossless" is held to here.
const char* const kLosslessHeif = "heif-enc -L -p chroma=444 --matrix_coefficients=0";

const ForeignCase kForeign[] = {
    {"lossless-rgb.heic", kLosslessHeif, Source::Rgb, 1, 0.5},
    {"lossless-rgb.avif", kLosslessHeif, Source::Rgb, 1, 0.5},
    {"lossless-alpha.heic", kLosslessHeif, Source::Alpha, 1, 0.5},
    {"lossless-alpha.avif", kLosslessHeif, Source::Alpha, 1, 0.5},
    {"lossless-grey.heic", kLosslessHeif, Source::Grey, 0, 0},
    {"lossless-rgb.jxl", "cjxl -d 0", Source::Rgb, 0, 0},
    {"lossless-alpha.jxl", "cjxl -d 0", Source::Alpha, 0, 0},
    {"lossless-grey.jxl", "cjxl -d 0", Source::Grey, 0, 0},
    {"lossless-16bit.jxl", "cjxl -d 0", Source::Rgb16, 0, 0},
    {"lossy-rgb.heic", "heif-enc -q 90", Source::Rgb, 40, 3},
    {"lossy-rgb.avif", "heif-enc -q 90", Source::Rgb, 40, 3},
    {"lossy-alpha.heic", "heif-enc -q 90", Source::Alpha, 40, 3},
    {"lossy-alpha.avif", "heif-enc -q 90", Source::Alpha, 40, 3},
    {"lossy-grey.heic", "heif-enc -q 90", Source::Grey, 40, 3},
    {"lossy-grey.avif", "heif-enc -q 90", Source::Grey, 40, 3},
    {"lossy-10bit.heic", "heif-enc -q 90 -b 10", Source::Rgb16, 40, 3},
    {"lossy-12bit.avif", "heif-enc -q 90 -b 12", Source::Rgb16, 40, 3},
    {"lossy-rgb.jxl", "cjxl -d 1", Source::Rgb, 40, 3},
    {"lossy-alpha.jxl", "cjxl -d 1", Source::Alpha, 40, 3},
};

} // namespace

TEST_F(CodecFiles, FilesMadeByOtherProgramsOpenAtTheirSizeWithTheSourcesPixels) {
    SKIP_WITHOUT("heif-enc", "libheif-examples");
    SKIP_WITHOUT("heif-convert", "libheif-examples");
    SKIP_WITHOUT("cjxl", "libjxl-tools");
    SKIP_WITHOUT("djxl", "libjxl-tools");
    for (const ForeignCase& c : kForeign) {
        SCOPED_TRACE(c.name);
        const QString path = Made(c.tool, c.source, QString::fromLatin1(c.name));
        ASSERT_FALSE(path.isEmpty()) << c.tool << " failed";
        Bitmap24 out = sentinel_;
        const PictureError error = LoadPicture(path, out);
        ASSERT_FALSE(error) << error.message.toStdString();
        ASSERT_EQ(out.Width(), kWidth);
        ASSERT_EQ(out.Height(), kHeight);
        const Difference d = Compare(out, c.source);
        EXPECT_LE(d.largest, c.largest) << "mean " << d.mean;
        EXPECT_LE(d.mean, c.mean) << "largest " << d.largest;

        // The format's own tool reads the same pixels (its PNG laid on white by the PNG loader); a
        // 16-bit PNG of a deep picture is brought to 8 bits by Qt, which may round otherwise.
        const bool jxl = path.endsWith(QLatin1String(".jxl"));
        const QString png = path + QStringLiteral(".png");
        ASSERT_TRUE(
            RunQuietly(std::string(jxl ? "djxl " : "heif-convert ") + Quote(path) + " " + Quote(png)));
        Bitmap24 reference;
        ASSERT_FALSE(LoadPicture(png, reference));
        ASSERT_EQ(reference.Width(), kWidth);
        int largest = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const TRGB24 a = out.Pixel(x, y), b = reference.Pixel(x, y);
                largest = std::max({largest, std::abs(a.B - b.B), std::abs(a.G - b.G), std::abs(a.R - b.R)});
            }
        EXPECT_LE(largest, c.source == Source::Rgb16 ? 1 : 0) << "apart from the format's own tool";
    }
}

// What a decoder made 24-bit RGB of is said as for the formats Qt reads: deep samples, grey (as
// JPEG XL tells it) and transparent pixels; an 8-bit RGB picture gets no note.
TEST_F(CodecFiles, APictureTheDecoderMadeRgbGetsANote) {
    SKIP_WITHOUT("heif-enc", "libheif-examples");
    SKIP_WITHOUT("cjxl", "libjxl-tools");
    const struct {
        const char* name;
        const char* tool;
        Source source;
        const char* says; // "" for no note
    } cases[] = {
        {"note-rgb.jxl", "cjxl -d 0", Source::Rgb, ""},
        {"note-rgb.heic", kLosslessHeif, Source::Rgb, ""},
        {"note-16bit.jxl", "cjxl -d 0", Source::Rgb16, "holds 16-bit RGB pixels"},
        {"note-10bit.heic", "heif-enc -q 90 -b 10", Source::Rgb16, "holds 10-bit RGB pixels"},
        {"note-grey.jxl", "cjxl -d 0", Source::Grey, "holds grey pixels"},
        {"note-alpha.jxl", "cjxl -d 0", Source::Alpha, "with transparency"},
        {"note-alpha.avif", kLosslessHeif, Source::Alpha, "with transparency"},
    };
    for (const auto& c : cases) {
        const QString path = Made(c.tool, c.source, QString::fromLatin1(c.name));
        ASSERT_FALSE(path.isEmpty()) << c.tool << " failed for " << c.name;
        Bitmap24 out;
        PictureMetadata metadata;
        QString note;
        ASSERT_FALSE(LoadPicture(path, out, metadata, note)) << c.name;
        if (*c.says == '\0')
            EXPECT_TRUE(note.isEmpty()) << c.name << ": " << note.toStdString();
        else
            EXPECT_TRUE(note.contains(QLatin1String(c.says))) << c.name << ": " << note.toStdString();
    }
}

TEST_F(CodecFiles, CutEmptyAndDamagedFilesAreRefusedAndKeepThePicture) {
    SKIP_WITHOUT("heif-enc", "libheif-examples");
    SKIP_WITHOUT("cjxl", "libjxl-tools");
    for (const ForeignCase& c : kForeign) {
        const QByteArray whole = ReadAll(Made(c.tool, c.source, QString::fromLatin1(c.name)));
        ASSERT_FALSE(whole.isEmpty()) << c.name;
        std::vector<qsizetype> cuts;
        for (const double part : {0.02, 0.1, 0.25, 0.5, 0.75, 0.9, 0.98})
            cuts.push_back(qsizetype(whole.size() * part));
        cuts.push_back(whole.size() - 1);
        for (const qsizetype cut : cuts) {
            const QString name = QStringLiteral("cut-%1-").arg(cut) + QString::fromLatin1(c.name);
            SCOPED_TRACE(name.toStdString());
            // The first few bytes do not yet tell the format.
            ExpectRefused(Write(name, whole.left(cut)), cut < 16 ? "." : "the file is truncated.");
        }
        // The coded data overwritten in its middle: an error or a picture, never a crash.
        QByteArray damaged = whole;
        for (qsizetype i = damaged.size() * 2 / 3; i < damaged.size() * 2 / 3 + 24 && i < damaged.size(); ++i)
            damaged[i] = char(damaged[i] ^ 0x5A);
        Bitmap24 out = sentinel_;
        const QString damagedPath = Write(QStringLiteral("damaged-") + QString::fromLatin1(c.name), damaged);
        if (const PictureError e = LoadPicture(damagedPath, out)) {
            EXPECT_TRUE(out.SamePixels(sentinel_)) << c.name;
            EXPECT_TRUE(e.message.startsWith(QStringLiteral("Cannot open \"damaged-")))
                << e.message.toStdString();
        } else {
            EXPECT_EQ(out.Width(), kWidth) << c.name;
        }
    }
    for (const char* name : {"empty.heic", "empty.avif", "empty.jxl"})
        ExpectRefused(Write(QString::fromLatin1(name), {}), "the file is empty.");
}

namespace {

// The picture size a HEIF file gives in its last 'ispe' property, replaced: that of the picture
// shown (heif-enc codes an odd-sized HEIC as a grid whose tiles have their own, earlier one).
QByteArray WithIspe(QByteArray heif, std::uint32_t width, std::uint32_t height) {
    const qsizetype at = heif.lastIndexOf("ispe");
    if (at < 0) return {};
    for (int i = 0; i < 4; ++i) {
        heif[at + 8 + i] = char(width >> (24 - 8 * i));
        heif[at + 12 + i] = char(height >> (24 - 8 * i));
    }
    return heif;
}

// A JPEG XL codestream that has only its size header and default metadata: as much as a file
// needs to claim a size.
QByteArray JxlHeaderClaiming(std::uint32_t width, std::uint32_t height) {
    std::vector<bool> bits;
    const auto put = [&](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bits.push_back((value >> i) & 1);
    };
    // A side as U32(Bits(9) + 1, Bits(13) + 1, Bits(18) + 1, Bits(30) + 1), selector first.
    const auto side = [&](std::uint32_t v) {
        const int sizes[] = {9, 13, 18, 30};
        int selector = 0;
        while (v - 1 >= (1u << sizes[selector])) ++selector;
        put(std::uint32_t(selector), 2);
        put(v - 1, sizes[selector]);
    };
    put(0, 1); // not a small picture
    side(height);
    put(0, 3); // no ratio: the width follows
    side(width);
    put(1, 1); // all metadata default
    QByteArray out("\xFF\x0A", 2);
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        int byte = 0;
        for (std::size_t k = 0; k < 8 && i + k < bits.size(); ++k) byte |= bits[i + k] << k;
        out.append(char(byte));
    }
    return out + QByteArray(16, '\0');
}

} // namespace

TEST_F(CodecFiles, HeadersClaimingHugeOrFalseSizesAreRefusedWithoutThePixels) {
    SKIP_WITHOUT("heif-enc", "libheif-examples");
    struct Case {
        QString name;
        QByteArray bytes;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"huge.jxl", JxlHeaderClaiming(100000, 100000),
         "the picture is 100000 x 100000 pixels; the largest this program opens is 32768 pixels a side and 120 "
         "megapixels."},
        {"too-many.jxl", JxlHeaderClaiming(20000, 20000), "20000 x 20000"},
        {"too-wide.jxl", JxlHeaderClaiming(32769, 1), "32769 x 1"},
        {"no-frame.jxl", JxlHeaderClaiming(2000, 1500), "the file is truncated."},
    };
    for (const char* suffix : {"heic", "avif"}) {
        const QByteArray made =
            ReadAll(Made("heif-enc -q 90", Source::Rgb, QStringLiteral("made.") + suffix));
        ASSERT_FALSE(made.isEmpty());
        const QString s = QString::fromLatin1(suffix);
        cases.push_back({"huge." + s, WithIspe(made, 40000, 40000), "40000 x 40000"});
        cases.push_back({"too-many." + s, WithIspe(made, 20000, 20000), "20000 x 20000"});
        cases.push_back({"far-too-huge." + s, WithIspe(made, 3000000, 3000000), "."});
        // Within the limits, but not the size of the coded picture.
        cases.push_back({"false-size." + s, WithIspe(made, 3000, 2000), "."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_FALSE(c.bytes.isEmpty());
        ExpectRefused(Write(c.name, c.bytes), c.reason);
    }

    // The HEVC stream's own size counts before libde265 takes memory for it: heif-enc codes this
    // 37 x 21 picture as one 64 x 64 tile of a grid.
    const QString tiled = Made("heif-enc -q 90", Source::Rgb, QStringLiteral("tiled.heic"));
    Bitmap24 out = sentinel_;
    const PictureError e = LoadPicture(tiled, out, 37 * 21);
    ASSERT_TRUE(e);
    EXPECT_NE(e.message.toStdString().find("64 x 64"), std::string::npos) << e.message.toStdString();
    EXPECT_FALSE(LoadPicture(tiled, out, 64 * 64));
    // Likewise the largest frame of an AV1 sequence header, whatever size the item claims.
    const QByteArray avif = ReadAll(Made("heif-enc -q 90", Source::Rgb, QStringLiteral("claims-less.avif")));
    ExpectRefused(Write("claims-less.avif", WithIspe(avif, 20, 10)), "37 x 21", 300);
}

TEST_F(CodecFiles, WrittenFilesAreReadByOtherProgramsAtTheirSize) {
    SKIP_WITHOUT("heif-convert", "libheif-examples");
    SKIP_WITHOUT("djxl", "libjxl-tools");
    Bitmap24 picture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) picture.Pixel(x, y) = Expected(Source::Rgb, x, y);
    for (const auto& [name, reader] :
         {std::pair{"ours.heic", "heif-convert"}, {"ours.avif", "heif-convert"}, {"ours.jxl", "djxl"}}) {
        SCOPED_TRACE(name);
        const QString path = Path(QString::fromLatin1(name));
        ASSERT_FALSE(CheckSaveTarget(path, kWidth, kHeight));
        const PictureError saved = SavePicture(path, picture);
        ASSERT_FALSE(saved) << saved.message.toStdString();
        const QString png = path + QStringLiteral(".png");
        ASSERT_TRUE(RunQuietly(std::string(reader) + " " + Quote(path) + " " + Quote(png)))
            << reader << " cannot read it";
        QImage back(png);
        ASSERT_EQ(back.size(), QSize(kWidth, kHeight));
        back = back.convertToFormat(QImage::Format_RGB32);
        Bitmap24 read(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const QRgb p = back.pixel(x, y);
                read.Pixel(x, y) = {std::uint8_t(qBlue(p)), std::uint8_t(qGreen(p)), std::uint8_t(qRed(p))};
            }
        const Difference d = Compare(read, Source::Rgb);
        EXPECT_LE(d.largest, 40) << "mean " << d.mean;
        EXPECT_LE(d.mean, 3) << "largest " << d.largest;

        // And by us, as the other program read it.
        Bitmap24 ours;
        ASSERT_FALSE(LoadPicture(path, ours));
        EXPECT_LE(Compare(ours, Source::Rgb).mean, 3);
    }
    // A one-pixel picture and one of a single row: the codecs' smallest blocks are larger.
    for (const char* name : {"dot.heic", "dot.avif", "dot.jxl", "row.heic", "row.avif", "row.jxl"}) {
        SCOPED_TRACE(name);
        const bool dot = name[0] == 'd';
        Bitmap24 small(dot ? 1 : 9, 1);
        for (int x = 0; x < small.Width(); ++x) small.Pixel(x, 0) = {40, 120, 200};
        ASSERT_FALSE(SavePicture(Path(QString::fromLatin1(name)), small));
        Bitmap24 back;
        ASSERT_FALSE(LoadPicture(Path(QString::fromLatin1(name)), back));
        EXPECT_EQ(back.Width(), small.Width());
        EXPECT_EQ(back.Height(), 1);
    }
}

namespace {

// A JPEG carrying an ICC profile (Qt writes the picture's colour space) and EXIF put in by hand:
// heif-enc and cjxl copy both into what they make.
QByteArray JpegWithMetadata(const QByteArray& exif, QByteArray& icc) {
    QImage image = MakeSource(Source::Rgb);
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    icc = image.colorSpace().iccProfile();
    QByteArray jpg;
    {
        QBuffer buffer(&jpg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "jpg", 95);
    }
    const QByteArray payload = QByteArray("Exif\0\0", 6) + exif;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 255)).append(payload);
    return jpg.left(2) + app1 + jpg.mid(2);
}

// A little-endian TIFF structure with one IFD entry: the image description.
QByteArray SmallExif() {
    QByteArray t("II*\0\x08\0\0\0", 8);
    t += QByteArray("\x01\0", 2);                              // one entry
    t += QByteArray("\x0E\x01\x02\0\x0C\0\0\0\x1A\0\0\0", 12); // ImageDescription, ASCII, 12, at 26
    t += QByteArray(4, '\0');                                  // no next IFD
    t += QByteArray("test picture", 12);
    return t;
}

const QByteArray kXmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>";

} // namespace

TEST_F(CodecFiles, MetadataOfOtherProgramsFilesComesOutAndOursGoesIn) {
    SKIP_WITHOUT("heif-enc", "libheif-examples");
    SKIP_WITHOUT("cjxl", "libjxl-tools");
    QByteArray icc;
    const QByteArray exif = SmallExif();
    const QString jpg = Write("tagged.jpg", JpegWithMetadata(exif, icc));
    ASSERT_FALSE(icc.isEmpty());
    for (const auto& [name, tool] : {std::pair{"tagged.heic", "heif-enc -q 90"},
                                     {"tagged.avif", "heif-enc -q 90"},
                                     {"tagged.jxl", "cjxl"}}) {
        SCOPED_TRACE(name);
        const QString path = Path(QString::fromLatin1(name));
        const std::string command = std::string(tool) == "cjxl"
                                        ? "cjxl " + Quote(jpg) + " " + Quote(path)
                                        : std::string(tool) + " -o " + Quote(path) + " " + Quote(jpg);
        ASSERT_TRUE(RunQuietly(command));
        const QByteArray file = ReadAll(path);
        Bitmap24 out;
        CodecMetadata found;
        ASSERT_TRUE(CodecReads(file.left(64)));
        const QString problem = CodecDecode(
            file, file.left(64), out, [](long long, long long) { return QString(); }, &found);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_EQ(out.Width(), kWidth);
        EXPECT_TRUE(found.icc == icc) << found.icc.size() << " bytes of ICC profile";
        EXPECT_TRUE(found.exif == exif) << found.exif.size() << " bytes of EXIF";

        // Written with what was found and more, read back the same.
        const QByteArray format = QFileInfo(path).suffix().toLatin1();
        CodecMetadata given{icc, QByteArray("Exif\0\0", 6) + exif, kXmp};
        QByteArray written;
        const QString failed = CodecEncode(format, out, written, &given);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        CodecMetadata back;
        Bitmap24 again;
        ASSERT_TRUE(
            CodecDecode(
                written, written.left(64), again, [](long long, long long) { return QString(); }, &back)
                .isEmpty());
        // libjxl keeps a profile it can name (Display P3 here) as the name, and makes the profile
        // anew on reading: the same colour space, not the same bytes.
        if (format == "jxl")
            EXPECT_EQ(QColorSpace::fromIccProfile(back.icc), QColorSpace(QColorSpace::DisplayP3));
        else
            EXPECT_TRUE(back.icc == icc) << back.icc.size();
        EXPECT_TRUE(back.exif == exif) << back.exif.size();
        EXPECT_TRUE(back.xmp == kXmp) << back.xmp.toStdString();
        // The other programs see the profile and the EXIF we put in.
        const QString ours = Write(QStringLiteral("ours-") + QString::fromLatin1(name), written);
        const QString info = Path("info.txt");
        const std::string lister = format == "jxl" ? "jxlinfo -v " : "heif-info ";
        ASSERT_EQ(std::system((lister + Quote(ours) + " > " + Quote(info) + " 2>&1").c_str()), 0);
        const QByteArray listing = ReadAll(info);
        EXPECT_TRUE(listing.contains("Exif")) << listing.toStdString();
        EXPECT_TRUE(listing.contains(format == "jxl" ? "P3 primaries" : "color profile: prof"))
            << listing.toStdString();
    }
}

TEST_F(CodecFiles, AFullFileSystemFailsTheSaveWithItsReasonAndKeepsTheOldFile) {
    const QString small = Path("small");
    ASSERT_TRUE(QDir().mkpath(small));
    if (::geteuid() != 0 ||
        std::system(("mount -t tmpfs -o size=1m rovidiro-test " + Quote(small) + " 2>/dev/null").c_str()) !=
            0)
        GTEST_SKIP() << "needs root and a tmpfs mount: the full-disk case is not checked";
    const std::unique_ptr<const QString, void (*)(const QString*)> unmount(&small, [](const QString* where) {
        std::system(("umount -l " + Quote(*where)).c_str()); // however the test ends
    });
    Bitmap24 noise(200, 150); // hard to compress: tens of kilobytes in each format
    for (int y = 0; y < noise.Height(); ++y)
        for (int x = 0; x < noise.Width(); ++x) {
            const unsigned h = unsigned(x * 2654435761u ^ y * 40503u) * 2246822519u;
            noise.Pixel(x, y) = {std::uint8_t(h >> 24), std::uint8_t(h >> 16), std::uint8_t(h >> 8)};
        }
    Bitmap24 old(5, 4);
    for (const char* name : {"victim.heic", "victim.avif", "victim.jxl"}) {
        SCOPED_TRACE(name);
        const QString path = small + "/" + QString::fromLatin1(name);
        ASSERT_FALSE(SavePicture(path, old));
        const QByteArray before = ReadAll(path);
        RunQuietly("dd if=/dev/zero of=" + Quote(small + "/filler") + " bs=4k");
        const PictureError error = SavePicture(path, noise);
        ASSERT_TRUE(error);
        EXPECT_EQ(error.message.toStdString(),
                  "Cannot save \"" + std::string(name) + "\": No space left on device.");
        EXPECT_TRUE(ReadAll(path) == before) << "the old file was changed";
        EXPECT_EQ(QDir(small).entryList(QDir::Files).size(), 2) << "a temporary file was left";
        QFile::remove(small + "/filler");
        QFile::remove(path);
    }
}

TEST_F(CodecFiles, AJpegXlOpensTurnedByItsOrientationAsTheJpegItCameFrom) {
    SKIP_WITHOUT("cjxl", "libjxl-tools");
    // EXIF orientation 6 (turned a quarter clockwise), which cjxl carries into the codestream.
    QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26);
    QByteArray icc;
    const QString jpg = Write("turned.jpg", JpegWithMetadata(tiff, icc));
    Bitmap24 fromJpeg, fromJxl;
    ASSERT_FALSE(LoadPicture(jpg, fromJpeg));
    ASSERT_EQ(fromJpeg.Width(), kHeight) << "Qt turns the JPEG";
    for (const char* options : {"", " -j 0 -d 0"}) { // the JPEG kept whole, and its pixels coded anew
        SCOPED_TRACE(options);
        const QString jxl = Path("turned.jxl");
        ASSERT_TRUE(RunQuietly("cjxl " + Quote(jpg) + " " + Quote(jxl) + options));
        ASSERT_FALSE(LoadPicture(jxl, fromJxl));
        ASSERT_EQ(fromJxl.Width(), kHeight);
        ASSERT_EQ(fromJxl.Height(), kWidth);
        int largest = 0;
        for (int y = 0; y < kWidth; ++y)
            for (int x = 0; x < kHeight; ++x) {
                const TRGB24 a = fromJpeg.Pixel(x, y), b = fromJxl.Pixel(x, y);
                largest = std::max({largest, std::abs(a.B - b.B), std::abs(a.G - b.G), std::abs(a.R - b.R)});
            }
        EXPECT_LE(largest, 8);
    }
}

TEST_F(CodecFiles, APremultipliedHeifShowsItsColourLaidOnWhite) {
    SKIP_WITHOUT("heif-enc", "libheif-examples");
    // The PNG's colours are taken as already scaled by their alpha, so they never exceed it.
    QImage source(kWidth, kHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int a = Alpha(x, y);
            source.setPixel(x, y, qRgba(a * x / kWidth, a * y / kHeight, a / 2, a));
        }
    const QString png = Path("premultiplied.png"), heic = Path("premultiplied.heic");
    ASSERT_TRUE(source.save(png));
    ASSERT_TRUE(RunQuietly(std::string(kLosslessHeif) + " --premultiplied-alpha -o " + Quote(heic) + " " +
                           Quote(png)));
    Bitmap24 out;
    ASSERT_FALSE(LoadPicture(heic, out));
    ASSERT_EQ(out.Width(), kWidth);
    int largest = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QRgb p = source.pixel(x, y);
            const int white = 255 - qAlpha(p); // what shows through
            const TRGB24 got = out.Pixel(x, y);
            largest = std::max({largest, std::abs(got.R - (qRed(p) + white)),
                                std::abs(got.G - (qGreen(p) + white)), std::abs(got.B - (qBlue(p) + white))});
        }
    EXPECT_LE(largest, 2) << "as heif-enc's lossless mode and one rounding allow";
}

TEST_F(CodecFiles, TheLoaderAndTheWriterCarryTheirMetadataAsExiftoolReadsIt) {
    SKIP_WITHOUT("heif-enc", "libheif-examples");
    SKIP_WITHOUT("exiftool", "libimage-exiftool-perl");
    QByteArray icc;
    const QString jpg = Write("tagged.jpg", JpegWithMetadata(SmallExif(), icc));
    const QString heic = Path("tagged.heic");
    ASSERT_TRUE(RunQuietly("heif-enc -q 90 -o " + Quote(heic) + " " + Quote(jpg)));
    Bitmap24 picture;
    PictureMetadata metadata;
    ASSERT_FALSE(LoadPicture(heic, picture, metadata));
    EXPECT_TRUE(metadata.iccProfile == icc);
    EXPECT_TRUE(metadata.exif == SmallExif());
    metadata.xmp = kXmp;
    for (const char* name : {"kept.heic", "kept.avif", "kept.jxl"}) {
        SCOPED_TRACE(name);
        const QString path = Path(QString::fromLatin1(name));
        const PictureError saved = SavePicture(path, picture, metadata);
        ASSERT_FALSE(saved) << saved.message.toStdString();
        const QString listing = Path("exiftool.txt");
        ASSERT_EQ(std::system(("exiftool -s -s -s -ImageDescription -Software " + Quote(path) + " > " +
                               Quote(listing))
                                  .c_str()),
                  0);
        const QByteArray tags = ReadAll(listing);
        EXPECT_TRUE(tags.contains("test picture")) << tags.toStdString();
        EXPECT_TRUE(tags.contains("Rovidiro"))
            << "the software is brought up to date: " << tags.toStdString();
        PictureMetadata back;
        Bitmap24 again;
        ASSERT_FALSE(LoadPicture(path, again, back));
        EXPECT_FALSE(back.iccProfile.isEmpty());
        EXPECT_TRUE(back.xmp == kXmp);

        // Stripped, only the profile stays.
        ASSERT_FALSE(SavePicture(path, picture, metadata, MetadataChoice::Strip));
        ASSERT_FALSE(LoadPicture(path, again, back));
        EXPECT_FALSE(back.iccProfile.isEmpty());
        EXPECT_TRUE(back.exif.isEmpty() && back.xmp.isEmpty());
    }
}

// Our PNG writer, read back by other programs' readers (ImageMagick, libpng's pngfix, exiftool), and
// pictures that are not RGB (CMYK and YCCK JPEG, grey with a grey profile, 16-bit, palette, alpha)
// made by other programs (ImageMagick, jpgicc, cjpeg) and checked against LittleCMS's own
// calculator (transicc) or the plain formulas, never against our own output.
#include "metadata_support.h"
#include "picture_file_fixture.h"
#include "platform/picture_io.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

const QString kCmykProfile = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
const QString kSrgbProfile = QStringLiteral("/usr/share/color/icc/ghostscript/srgb.icc");
// L* as the grey curve: far enough from sRGB's that a level taken as it stands shows.
const QString kGreyProfile = QStringLiteral("/usr/share/color/icc/Gray-CIE_L.icc");
// A full path, so that no other program named convert earlier in PATH is run. Have() accepts it
// because the shell's command -v takes paths as well as names.
const std::string kMagick = "/usr/bin/convert";

bool Have(const std::string& tool) {
    return RunQuietly("command -v " + tool);
}

// Why these tests cannot run here, or "".
std::string ToolsMissing() {
    // The first thing missing is named together with its package, so that the skip message tells
    // what to install.
    if (!Have(kMagick)) return "ImageMagick's convert is missing (imagemagick)";
    if (!Have("transicc") || !Have("jpgicc")) return "transicc and jpgicc are missing (liblcms2-utils)";
    if (!Have("pngfix")) return "pngfix is missing (libpng-tools)";
    if (!QFile::exists(kCmykProfile) || !QFile::exists(kGreyProfile))
        return "Ghostscript's ICC profiles are missing (libgs-common)";
    return MetadataToolsMissing();
}

// This is a macro because GTEST_SKIP returns from the function it stands in. Inside a helper
// function it would leave only the helper, and the test would go on without its tools.
#define SKIP_WITHOUT_TOOLS()                                                                                 \
    if (const std::string missing = ToolsMissing(); !missing.empty()) GTEST_SKIP() << missing

// A picture with gradients, edges and noise in every channel, so that every filter gets chosen.
Bitmap24 TestPicture(int w, int h) {
    Bitmap24 p(w, h);
    // The fixed seed gives the same picture in every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The unsigned product and sum wrap modulo 2^32, which is what this kind of generator
            // relies on.
            seed = seed * 1664525u + 1013904223u;
            // Takes the top four bits, giving 0 to 15. In such a generator the high bits are far
            // less regular than the low ones.
            const int noise = int(seed >> 28);
            p.Pixel(x, y) = {std::uint8_t((x * 3 + noise) & 255), std::uint8_t((y * 5 + (x / 16) * 40) & 255),
                             std::uint8_t(((x ^ y) + noise * 3) & 255)};
        }
    return p;
}

// The file's pixels as ImageMagick reads them, as B, G, R.
std::vector<std::uint8_t> MagickBgr(const QString& path) {
    // The rgb: output is bare bytes with no header, three a pixel and without row padding, so its
    // size alone shows whether the whole picture was read. If the tool fails, the result is empty
    // and the caller's comparison fails.
    const QByteArray rgb = Output(kMagick + " " + Shell(path) + " -depth 8 rgb:-");
    std::vector<std::uint8_t> bgr(std::size_t(rgb.size()));
    // Swaps red and blue within each triple. The bound i + 2 keeps an incomplete last triple from
    // being read past the end.
    for (qsizetype i = 0; i + 2 < rgb.size(); i += 3) {
        bgr[std::size_t(i)] = std::uint8_t(rgb[i + 2]);
        bgr[std::size_t(i + 1)] = std::uint8_t(rgb[i + 1]);
        bgr[std::size_t(i + 2)] = std::uint8_t(rgb[i]);
    }
    return bgr;
}

// Lays the pixels end to end without row padding, in the same order as MagickBgr, so that the two
// vectors can be compared directly.
std::vector<std::uint8_t> PackedBgr(const Bitmap24& p) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            out.insert(out.end(), {p.Pixel(x, y).B, p.Pixel(x, y).G, p.Pixel(x, y).R});
    return out;
}

qint64 SizeOf(const QString& path) {
    return QFileInfo(path).size();
}

class PngWriter : public PictureFileTest {};

TEST_F(PngWriter, EveryLevelAndShapeReadsBackExactlyByOtherReaders) {
    SKIP_WITHOUT_TOOLS();
    // 1100 x 600 spans several strips of the parallel deflate; the thin ones have one row or column.
    const std::pair<int, int> shapes[] = {{1, 1}, {1, 9}, {9, 1}, {4, 4}, {301, 2}, {3, 700}, {1100, 600}};
    for (const auto& [w, h] : shapes) {
        const Bitmap24 picture = TestPicture(w, h);
        // Level 0 stores without compressing and 9 is the strongest, so both ends of the allowed
        // range are covered.
        for (int level : {0, 1, 6, 9}) {
            const QString path = Path(QStringLiteral("p%1x%2-%3.png").arg(w).arg(h).arg(level));
            ASSERT_FALSE(SavePicture(path, picture, PictureMetadata(), MetadataChoice::Keep, level));
            const std::string where = path.toStdString();
            // The three checks complement each other: pngfix judges the structure of the file,
            // ImageMagick reads the pixels independently, and our own reader must agree with both.
            EXPECT_TRUE(RunQuietly("pngfix " + Shell(path))) << where << ": libpng finds a fault";
            EXPECT_EQ(MagickBgr(path), PackedBgr(picture)) << where;
            EXPECT_TRUE(ExpectOpens(path, w, h).SamePixels(picture)) << where;
        }
    }
}

TEST_F(PngWriter, HigherLevelsMakeSmallerFilesAndLevelZeroStoresTheRows) {
    SKIP_WITHOUT_TOOLS();
    // Smooth, so that every level finds more to gain than the last.
    Bitmap24 picture(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            picture.Pixel(x, y) = {std::uint8_t(x / 3), std::uint8_t((x * y) / 997),
                                   std::uint8_t(y / 2 + x / 7)};
    std::vector<qint64> sizes;
    for (int level : {0, 1, 9}) {
        const QString path = Path(QStringLiteral("l%1.png").arg(level));
        ASSERT_FALSE(SavePicture(path, picture, PictureMetadata(), MetadataChoice::Keep, level));
        EXPECT_EQ(MagickBgr(path), PackedBgr(picture));
        sizes.push_back(SizeOf(path));
    }
    // Each PNG row has one filter byte before its pixels, so a row takes 640 * 3 + 1 = 1921 bytes
    // and all 480 rows 922,080.
    const qint64 raw = qint64(640 * 3 + 1) * 480;
    EXPECT_GT(sizes[0], raw) << "level 0 stores every filtered row";
    // The chunks, the zlib wrapping and the stored-block headers may add at most a fiftieth, here
    // 18,441 bytes.
    EXPECT_LT(sizes[0], raw + raw / 50);
    // The indices follow the order of the loop: sizes[0] is level 0, sizes[1] level 1 and sizes[2]
    // level 9.
    EXPECT_LT(sizes[1], sizes[0] / 4);
    EXPECT_LT(sizes[2], sizes[1]);
}

TEST_F(PngWriter, TheProfileAndResolutionAreWrittenAsQtWroteThem) {
    SKIP_WITHOUT_TOOLS();
    const QString path = Path(QStringLiteral("tagged.png"));
    PictureMetadata metadata;
    metadata.iccProfile = FileBytes(kAdobeRgbProfile);
    ASSERT_FALSE(SavePicture(path, TestPicture(20, 10), metadata));
    EXPECT_EQ(ProfileOf(path), metadata.iccProfile);
    // Qt's writer gave every picture the resolution of a new QImage, in pixels a metre.
    const std::map<std::string, std::string> tags = Tags(path);
    // The expected resolution is asked of Qt instead of being written down as a number, so the
    // test follows Qt's own default.
    const QImage fresh(1, 1, QImage::Format_RGB32);
    // at() throws if the tag is absent, which googletest reports as a failure, so a missing pHYs
    // chunk cannot pass unnoticed.
    EXPECT_EQ(tags.at("PNG-pHYs:PixelsPerUnitX"), std::to_string(fresh.dotsPerMeterX()));
    EXPECT_EQ(tags.at("PNG-pHYs:PixelsPerUnitY"), std::to_string(fresh.dotsPerMeterY()));
    // In PNG's pHYs chunk, unit 1 is the metre. With unit 0 the two numbers would give only the
    // shape of a pixel.
    EXPECT_EQ(tags.at("PNG-pHYs:PixelUnits"), "1");
    EXPECT_TRUE(RunQuietly("pngfix " + Shell(path)));
}

TEST_F(PngWriter, ALevelOutsideZeroToNineIsRefusedAndTheOldFileStays) {
    // The old file is not even a PNG, so anything written to it would show. No outside tool is
    // used, so this test needs no skip.
    const QString path = Write(QStringLiteral("old.png"), "old contents");
    // The nearest values on either side of the allowed range, which catch a bound that is off by
    // one.
    for (int level : {-1, 10}) {
        const PictureError e =
            SavePicture(path, TestPicture(4, 4), PictureMetadata(), MetadataChoice::Keep, level);
        ASSERT_TRUE(e);
        EXPECT_NE(e.message.toStdString().find("the PNG compression is 0 to 9, not " + std::to_string(level)),
                  std::string::npos)
            << e.message.toStdString();
        // The level has to be refused before the target is touched. A writer that opened the file
        // first would have emptied it by then.
        EXPECT_EQ(FileBytes(path), QByteArray("old contents"));
    }
}

// ---- CMYK, grey and the notes

// LittleCMS's own reading: each CMYK (ink amounts) or grey value through `profile` into sRGB, with
// the perceptual intent and black-point compensation, unoptimised and clipped to 0..255. transicc
// takes CMYK in per cent and grey in 0..255.
std::vector<std::uint8_t> TransiccToSrgb(const QString& profile, const QByteArray& values, int channels) {
    std::ostringstream input;
    for (qsizetype i = 0; i + channels <= values.size(); i += channels) {
        // One line is written for each pixel. A CMYK byte is scaled by 100 / 255, so 51 becomes 20
        // per cent and 255 becomes 100, while a grey byte goes in as it is.
        for (int c = 0; c < channels; ++c)
            input << std::uint8_t(values[i + c]) * (channels == 4 ? 100.0 / 255 : 1.0) << ' ';
        input << '\n';
    }
    // The process number keeps test programs that run at the same time from writing to each
    // other's input.
    const QString in = QDir::temp().filePath(QStringLiteral("rovidiro-transicc-%1.txt").arg(::getpid()));
    QFile f(in);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(input.str()));
    f.close();
    // No output profile is named, so transicc uses its built-in sRGB. The -i option takes its
    // value without a space, so both are quoted as one word. With -n it prints bare numbers, which
    // the loop below can split.
    const QByteArray out = Output("transicc -n -t0 -b -c0 " + Shell("-i" + profile) + " < " + Shell(in));
    QFile::remove(in);
    std::vector<std::uint8_t> rgb;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> numbers = line.simplified().split(' ');
        // Passes over blank lines and anything else that is not three numbers. A pixel lost this
        // way makes the result shorter, and LargestDifference reports the unequal sizes.
        if (numbers.size() != 3) continue;
        // The values can fall outside 0 to 255, since transicc calculates without clipping here.
        // They are clamped before being narrowed, as -3 would otherwise wrap round to 253.
        for (const QByteArray& n : numbers)
            rgb.push_back(std::uint8_t(std::clamp(std::lround(n.toDouble()), 0L, 255L)));
    }
    return rgb;
}

// Gives red first, unlike PackedBgr, because transicc prints its results in that order.
std::vector<std::uint8_t> Rgb(const Bitmap24& p) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            out.insert(out.end(), {p.Pixel(x, y).R, p.Pixel(x, y).G, p.Pixel(x, y).B});
    return out;
}

int LargestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // This check does not stop the function, so the loop runs only over the shorter length.
    // Vectors of unequal length fail the test even if their common part agrees.
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so the difference can be negative and
    // abs gives the true distance. Callers allow 1, for two programs that round differently.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

class NotRgbPictures : public PictureFileTest {
  protected:
    // A 32 x 24 sRGB picture with saturated and dark corners, as a PPM only ImageMagick and the
    // libjpeg tools read.
    QString SourcePpm() {
        const QString path = Path(QStringLiteral("src.ppm"));
        // A binary PPM has its width, height and largest value as text, then a single white-space
        // byte, then the pixels as red, green and blue. The newline here is that byte.
        QByteArray data = "P6 32 24 255\n";
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                // No channel overflows a byte: the largest values are 31 * 8 = 248, 23 * 10 = 230
                // and 31 * 5 + 23 * 3 = 224.
                const char rgb[] = {char(x * 8), char(y * 10), char((x * 5 + y * 3) % 256)};
                data.append(rgb, 3);
            }
        Write(QStringLiteral("src.ppm"), data);
        return path;
    }

    // Hands back the picture and fills in `metadata` and `note`. A failed load is reported but
    // does not end the test, so the caller's own checks run on whatever was read.
    Bitmap24 Load(const QString& path, PictureMetadata& metadata, QString& note) {
        Bitmap24 out;
        const PictureError e = LoadPicture(path, out, metadata, note);
        EXPECT_FALSE(e) << e.message.toStdString();
        return out;
    }
};

TEST_F(NotRgbPictures, CmykAndYcckJpegsComeThroughTheirProfileAsLittleCmsReadsThem) {
    SKIP_WITHOUT_TOOLS();
    const QString ppm = SourcePpm();
    const QString srgbJpeg = Path(QStringLiteral("srgb.jpg"));
    // jpgicc takes only JPEG files as its source, hence this step between the PPM and the plain
    // CMYK file.
    ASSERT_TRUE(RunQuietly("cjpeg -quality 100 -outfile " + Shell(srgbJpeg) + " " + Shell(ppm)));
    // ImageMagick writes YCCK with Adobe's inverted values; jpgicc writes plain CMYK.
    const QString ycck = Path(QStringLiteral("ycck.jpg")), cmyk = Path(QStringLiteral("cmyk.jpg"));
    // The first -profile only says what the PPM's numbers mean, as the file has no profile of its
    // own. The second converts from there to CMYK and is embedded in the result.
    ASSERT_TRUE(RunQuietly(kMagick + " " + Shell(ppm) + " -profile " + Shell(kSrgbProfile) + " -profile " +
                           Shell(kCmykProfile) + " -quality 100 " + Shell(ycck)));
    // The -e option embeds the CMYK profile. Without it the reader would have no profile to
    // convert through, and the note checked below could not name one.
    ASSERT_TRUE(RunQuietly("jpgicc -t0 -b -e -q100 " + Shell("-o" + kCmykProfile) + " " + Shell(srgbJpeg) +
                           " " + Shell(cmyk)));
    const std::pair<QString, std::string> files[] = {{ycck, "YCCK"}, {cmyk, "Unknown (RGB or CMYK)"}};
    for (const auto& [path, transform] : files) {
        const std::string where = path.toStdString();
        // Confirms that the tools really made both kinds. In Adobe's JPEG marker, transform 2
        // means YCCK and 0 means the channels are stored as they are. The index operator gives an
        // empty string for a missing tag, so that fails as well.
        ASSERT_EQ(Tags(path)["Adobe:ColorTransform"], transform == "YCCK" ? "2" : "0") << where;
        PictureMetadata metadata;
        QString note;
        const Bitmap24 picture = Load(path, metadata, note);
        // ImageMagick's reading of the stored values as ink amounts, turned by transicc.
        const QByteArray inks = Output(kMagick + " " + Shell(path) + " -depth 8 cmyk:-");
        // Four bytes for each of the 32 x 24 pixels, 3072 in all. A shorter output would mean that
        // ImageMagick did not read the file as CMYK.
        ASSERT_EQ(inks.size(), 32 * 24 * 4) << where;
        // The expected colours come from two other programs, ImageMagick for the ink amounts and
        // transicc for the conversion, so a mistake in our own reader cannot hide in them.
        EXPECT_LE(LargestDifference(Rgb(picture), TransiccToSrgb(kCmykProfile, inks, 4)), 1) << where;
        EXPECT_NE(note.indexOf(QStringLiteral("holds CMYK pixels")), -1) << note.toStdString();
        EXPECT_NE(
            note.indexOf(QStringLiteral("through its profile \"Artifex CMYK SWOP Profile\" (perceptual")), -1)
            << note.toStdString();
        // The result carries a profile of its pixels, and a saved file does too, never the CMYK one.
        EXPECT_EQ(metadata.iccProfile.mid(16, 4), QByteArray("RGB ")) << where;
        const QString saved = Path(QStringLiteral("saved.png"));
        ASSERT_FALSE(SavePicture(saved, picture, metadata));
        EXPECT_EQ(Tags(saved)["ICC-header:ColorSpaceData"], "RGB ") << where;
    }
}

TEST_F(NotRgbPictures, ACmykJpegWithoutAProfileTakesThePlainFormula) {
    SKIP_WITHOUT_TOOLS();
    const QString path = Path(QStringLiteral("bare.jpg"));
    // The pixels are converted through the profile first, and -strip then removes it from the
    // output. The file keeps real ink amounts but does not say which inks they are for.
    ASSERT_TRUE(RunQuietly(kMagick + " " + Shell(SourcePpm()) + " -profile " + Shell(kSrgbProfile) +
                           " -profile " + Shell(kCmykProfile) + " -strip -quality 100 " + Shell(path)));
    ASSERT_TRUE(ProfileOf(path).isEmpty());
    PictureMetadata metadata;
    QString note;
    const Bitmap24 picture = Load(path, metadata, note);
    const QByteArray inks = Output(kMagick + " " + Shell(path) + " -depth 8 cmyk:-");
    std::vector<std::uint8_t> expected;
    for (qsizetype i = 0; i + 3 < inks.size(); i += 4) {
        // Each channel is 255 * (1 - ink) * (1 - black). With an ink byte of 51 and a black byte
        // of 102 that is 255 * 0.8 * 0.6 = 122.4, rounded to 122.
        const double k = 1 - std::uint8_t(inks[i + 3]) / 255.0;
        for (int c = 0; c < 3; ++c)
            expected.push_back(std::uint8_t(std::lround(255 * (1 - std::uint8_t(inks[i + c]) / 255.0) * k)));
    }
    EXPECT_LE(LargestDifference(Rgb(picture), expected), 1);
    EXPECT_NE(note.indexOf(QStringLiteral("plain formula")), -1) << note.toStdString();
    // Although the file came without a profile, the picture must carry one that fits its converted
    // RGB pixels.
    EXPECT_EQ(metadata.iccProfile.mid(16, 4), QByteArray("RGB "));
}

TEST_F(NotRgbPictures, ACmykJpegTakenTurnedOpensUpright) {
    SKIP_WITHOUT_TOOLS();
    const QString plain = Path(QStringLiteral("plain.jpg")), turned = Path(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(RunQuietly(kMagick + " " + Shell(SourcePpm()) + " -profile " + Shell(kSrgbProfile) +
                           " -profile " + Shell(kCmykProfile) + " -quality 100 " + Shell(plain)));
    // The tag is set on a copy, so the two files hold the same compressed pixels and differ only
    // in the orientation.
    ASSERT_TRUE(QFile::copy(plain, turned));
    ASSERT_TRUE(RunQuietly("exiftool -q -q -overwrite_original -IFD0:Orientation#=6 " + Shell(turned)));
    PictureMetadata metadata;
    QString note;
    const Bitmap24 stored = Load(plain, metadata, note);
    // Uses the same `metadata` and `note` as the load before. Only the pixels matter in this test.
    const Bitmap24 upright = Load(turned, metadata, note);
    ASSERT_EQ(upright.Width(), stored.Height());
    ASSERT_EQ(upright.Height(), stored.Width());
    // Orientation 6: the camera was turned a quarter clockwise, so the stored picture turns back so.
    for (int y = 0; y < upright.Height(); ++y) {
        for (int x = 0; x < upright.Width(); ++x) {
            // The stored picture is 32 x 24 and the upright one 24 x 32. Upright (0, 0) comes from
            // stored column 0, row 23, and upright (23, 0) from stored (0, 0).
            const TRGB24 a = upright.Pixel(x, y), b = stored.Pixel(y, stored.Height() - 1 - x);
            ASSERT_TRUE(a.R == b.R && a.G == b.G && a.B == b.B) << x << ", " << y;
        }
    }
}

TEST_F(NotRgbPictures, ACutCmykJpegIsRefused) {
    SKIP_WITHOUT_TOOLS();
    const QString whole = Path(QStringLiteral("whole.jpg"));
    ASSERT_TRUE(RunQuietly(kMagick + " " + Shell(SourcePpm()) + " -profile " + Shell(kSrgbProfile) +
                           " -profile " + Shell(kCmykProfile) + " -quality 100 " + Shell(whole)));
    const QByteArray bytes = FileBytes(whole);
    // Cutting 300 bytes off the end leaves the header and the size readable, so the fault shows
    // only while the pixels are decoded. A JPEG decoder such as libjpeg merely warns there and
    // fills in the rest, which is why the refusal is tested.
    ExpectRefused(Write(QStringLiteral("cut.jpg"), bytes.left(bytes.size() - 300)), "truncated");
}

TEST_F(NotRgbPictures, GreyLevelsComeThroughAGreyProfile) {
    SKIP_WITHOUT_TOOLS();
    const QString path = Path(QStringLiteral("grey.png"));
    // The PPM brings no profile of its own, so -profile attaches the grey one to the levels
    // without converting them.
    ASSERT_TRUE(RunQuietly(kMagick + " " + Shell(SourcePpm()) + " -colorspace Gray -depth 8 -profile " +
                           Shell(kGreyProfile) + " " + Shell(path)));
    // Colour type 0 is greyscale. Had ImageMagick written RGB or a palette, the test would not
    // reach the conversion of grey pixels.
    ASSERT_EQ(Tags(path)["PNG:ColorType"], "0");
    PictureMetadata metadata;
    QString note;
    const Bitmap24 picture = Load(path, metadata, note);
    const QByteArray levels = Output(kMagick + " " + Shell(path) + " -depth 8 gray:-");
    // One channel goes in and three come out for each pixel, so the sizes match those of the RGB
    // picture.
    EXPECT_LE(LargestDifference(Rgb(picture), TransiccToSrgb(kGreyProfile, levels, 1)), 1);
    EXPECT_NE(note.indexOf(QStringLiteral("holds grey pixels")), -1) << note.toStdString();
    EXPECT_NE(note.indexOf(QStringLiteral("levels converted to sRGB through its profile")), -1)
        << note.toStdString();
    EXPECT_EQ(metadata.iccProfile.mid(16, 4), QByteArray("RGB "));
}

TEST_F(NotRgbPictures, EveryKindThatIsNotRgbGetsANoteAndRgbNone) {
    SKIP_WITHOUT_TOOLS();
    const QString ppm = SourcePpm();
    struct Case {
        const char* name;
        std::string make; // ImageMagick's or cjpeg's arguments between the source and the file
        const char* said; // "" for no note
    };
    // The prefixes PNG8:, PNG32: and PNG48: force the kind of PNG that ImageMagick writes, which
    // it would otherwise choose from the content. alpha.png is half transparent in its left 16
    // columns only. opaque-alpha.png has an alpha channel that hides nothing, so opening it loses
    // nothing and it must get no note.
    const Case cases[] = {
        {"rgb.png", kMagick + " " + Shell(ppm) + " -depth 8", ""},
        {"grey.png", kMagick + " " + Shell(ppm) + " -colorspace Gray -depth 8", "holds grey pixels"},
        {"grey16.png", kMagick + " " + Shell(ppm) + " -colorspace Gray -depth 16",
         "holds 16-bit grey pixels"},
        {"rgb16.png", kMagick + " " + Shell(ppm) + " -depth 16 PNG48:", "holds 16-bit RGB pixels"},
        {"palette.png", kMagick + " " + Shell(ppm) + " -colors 16 PNG8:", "holds palette pixels"},
        {"alpha.png",
         kMagick + " " + Shell(ppm) + " -alpha set -channel A -fx 'i<16?0.5:1' +channel -depth 8 PNG32:",
         "RGB pixels with transparency: it was opened as 24-bit RGB, its transparent parts laid on white"},
        {"grey.jpg", "cjpeg -grayscale -outfile", "holds grey pixels"},
        {"opaque-alpha.png", kMagick + " " + Shell(ppm) + " -alpha set -depth 8 PNG32:", ""},
    };
    for (const Case& c : cases) {
        const QString path = Path(QString::fromLatin1(c.name));
        // cjpeg names its output first; ImageMagick's last, glued to a PNG8: or PNG32: prefix.
        const bool cjpeg = c.make.rfind("cjpeg", 0) == 0;
        // A `make` that ends in a colon gets the path joined directly, as in
        // PNG8:/dir/palette.png. With a space between them the prefix and the path would be two
        // arguments.
        const std::string command = cjpeg                  ? c.make + " " + Shell(path) + " " + Shell(ppm)
                                    : c.make.back() == ':' ? c.make + Shell(path)
                                                           : c.make + " " + Shell(path);
        ASSERT_TRUE(RunQuietly(command)) << c.name;
        PictureMetadata metadata;
        QString note;
        const Bitmap24 picture = Load(path, metadata, note);
        EXPECT_EQ(picture.Width(), 32) << c.name;
        // For plain RGB the whole note must be empty. Searching for the empty text would succeed
        // in any note and prove nothing.
        if (*c.said == '\0') {
            EXPECT_TRUE(note.isEmpty()) << c.name << ": " << note.toStdString();
        } else {
            EXPECT_NE(note.indexOf(QString::fromLatin1(c.said)), -1) << c.name << ": " << note.toStdString();
            // The note must open with the bare file name in quotes, without its directory, so that
            // a user who opens several pictures can tell which one is meant.
            EXPECT_TRUE(note.startsWith(QStringLiteral("\"%1\" holds").arg(QString::fromLatin1(c.name))))
                << note.toStdString();
        }
    }
}

} // namespace

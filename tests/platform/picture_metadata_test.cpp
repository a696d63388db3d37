// The colour profile and the metadata a picture carries, through our reader and writer, judged by
// exiftool on files that cjpeg and exiftool made.
#include "metadata_support.h"
#include "platform/picture_io.h"
#include "rovidiro_version.h"

#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Each name serves as the file suffix, which tells the writer what to make, and as the label in a
// failure message. BMP is left out because it carries no metadata and would fail the loops below.
const char* const kFormats[] = {"png", "jpg", "tif", "webp"};

class PictureMetadataFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the tests need
        // no tool check of their own.
        if (const std::string missing = MetadataToolsMissing(); !missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(dir_.isValid());
    }
    // googletest builds a new fixture for each test, so names need to be unique only within one
    // test, and the files go when the directory object is destroyed.
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // The camera picture loaded with its metadata; `orientation` as the camera tagged it.
    void LoadCamera(int w, int h, int orientation, Bitmap24& picture, PictureMetadata& metadata) {
        // The orientation is part of the name so that one test can load two differently tagged
        // pictures. The size is not, so a second call with the same orientation writes to the same
        // path.
        const QString camera = Path(QStringLiteral("camera%1.jpg").arg(orientation));
        // A fatal assertion in a helper returns from the helper alone. The test has then failed
        // but still goes on, with whatever is in `picture` and `metadata`.
        ASSERT_TRUE(MakeCameraJpeg(camera, w, h, orientation));
        // LoadPicture returns an error object that tests true on failure, so success is asserted
        // with ASSERT_FALSE here and throughout.
        ASSERT_FALSE(LoadPicture(camera, picture, metadata));
    }

    QTemporaryDir dir_;
};

// Checks a subset: every wanted tag must be there with its exact value, while further tags in
// `read` are ignored.
void ExpectTags(const std::map<std::string, std::string>& read,
                const std::map<std::string, std::string>& wanted, const std::string& where) {
    for (const auto& [tag, value] : wanted) {
        const auto it = read.find(tag);
        // This has to be fatal, because the next line dereferences the iterator.
        ASSERT_NE(it, read.end()) << where << " lacks " << tag;
        EXPECT_EQ(it->second, value) << where << ": " << tag;
    }
}

// Fails for each tag whose name begins with `prefix`. An empty map passes, so the check says most
// beside an ExpectTags on the same file.
void ExpectNone(const std::map<std::string, std::string>& read, const std::string& prefix,
                const std::string& where) {
    // rfind with position 0 can match only at the start: it gives 0 for "GPS:" in
    // "GPS:GPSLatitude" and npos in "Composite:GPSLatitude". A group therefore has to be named by
    // its full beginning.
    for (const auto& [tag, value] : read)
        EXPECT_NE(tag.rfind(prefix, 0), 0u) << where << " still has " << tag;
}

} // namespace

TEST_F(PictureMetadataFiles, EveryFormatKeepsTheProfileBytesAndTheCameraTagsBroughtUpToDate) {
    Bitmap24 picture;
    PictureMetadata metadata;
    // The sides differ, so a writer that swapped width and height would show in the size tags
    // below.
    LoadCamera(24, 16, 1, picture, metadata);
    for (const char* format : kFormats) {
        const QString out = Path(QStringLiteral("out.") + QLatin1String(format));
        ASSERT_FALSE(SavePicture(out, picture, metadata)) << format;
        // The profile is compared byte for byte, so one that was parsed and written out anew, even
        // with the same meaning, would fail.
        EXPECT_EQ(ProfileOf(out), FileBytes(kAdobeRgbProfile)) << format;
        const std::map<std::string, std::string> tags = Tags(out);
        ExpectTags(tags, CameraTags(), format);
        ExpectTags(tags, LocationTags(), format);
        // These four must describe the saved file instead of the camera's original, so they are
        // checked apart from the tags that are carried over.
        ExpectTags(tags,
                   {{"IFD0:Orientation", "1"},
                    {"IFD0:Software", std::string("Rovidiro ") + kRovidiroVersion},
                    {"ExifIFD:ExifImageWidth", "24"},
                    {"ExifIFD:ExifImageHeight", "16"}},
                   format);
        // WebP has no place for IPTC.
        if (std::string(format) != "webp") ExpectTags(tags, {{"IPTC:Caption-Abstract", "A caption"}}, format);
        // The thumbnail shows the picture before the effect.
        ExpectNone(tags, "IFD1:", format);
        // Reading the file back through our own reader shows that the added metadata has not
        // spoilt the picture data.
        Bitmap24 back;
        ASSERT_FALSE(LoadPicture(out, back)) << format;
        EXPECT_EQ(back.Width(), 24);
    }
    // A BMP holds none of it and is written all the same.
    ASSERT_FALSE(SavePicture(Path(QStringLiteral("out.bmp")), picture, metadata));
    EXPECT_TRUE(ProfileOf(Path(QStringLiteral("out.bmp"))).isEmpty());
}

TEST_F(PictureMetadataFiles, NoLocationDropsTheGpsDataAndStripAllButTheProfile) {
    Bitmap24 picture;
    PictureMetadata metadata;
    LoadCamera(20, 14, 1, picture, metadata);
    for (const char* format : kFormats) {
        const QString noLocation = Path(QStringLiteral("nogps.") + QLatin1String(format));
        const QString stripped = Path(QStringLiteral("strip.") + QLatin1String(format));
        ASSERT_FALSE(SavePicture(noLocation, picture, metadata, MetadataChoice::NoLocation)) << format;
        ASSERT_FALSE(SavePicture(stripped, picture, metadata, MetadataChoice::Strip)) << format;

        const std::map<std::string, std::string> kept = Tags(noLocation);
        ExpectTags(kept, CameraTags(), format);
        if (std::string(format) != "webp") ExpectTags(kept, {{"IPTC:Caption-Abstract", "A caption"}}, format);
        // Three prefixes are needed because a position can sit in the EXIF GPS directory and in
        // XMP, and exiftool derives Composite tags from either. A Composite position left over
        // would point to a source that was not removed.
        ExpectNone(kept, "GPS:", format);
        ExpectNone(kept, "XMP-exif:GPS", format);
        ExpectNone(kept, "Composite:GPS", format);
        EXPECT_EQ(ProfileOf(noLocation), FileBytes(kAdobeRgbProfile)) << format;

        const std::map<std::string, std::string> bare = Tags(stripped);
        // "XMP" stands without a colon so that it matches every XMP group, such as "XMP-exif:" and
        // "XMP-dc:".
        for (const char* group : {"ExifIFD:", "GPS:", "XMP", "IPTC:"}) ExpectNone(bare, group, format);
        // Only the name is looked up, so a camera tag left behind with a changed or empty value
        // fails too.
        for (const auto& [tag, value] : CameraTags()) EXPECT_EQ(bare.count(tag), 0u) << format << ": " << tag;
        // Even Strip keeps the profile, because without it the same pixel values would stand for
        // other colours.
        EXPECT_EQ(ProfileOf(stripped), FileBytes(kAdobeRgbProfile)) << format;
    }
}

TEST_F(PictureMetadataFiles, ATurnedPictureOpensUprightAndIsSavedWithOrientationOne) {
    Bitmap24 plain, turned;
    PictureMetadata plainMetadata, turnedMetadata;
    LoadCamera(12, 8, 1, plain, plainMetadata);
    // Both pictures are asked for at the same stored size, 12 x 8, and the comparison below relies
    // on their stored pixels being the same.
    LoadCamera(12, 8, 6, turned, turnedMetadata);
    // Orientation 6: the camera was turned a quarter clockwise, so the upright picture is the stored
    // one turned a quarter clockwise.
    ASSERT_EQ(turned.Width(), 8);
    ASSERT_EQ(turned.Height(), 12);
    const auto same = [](const TRGB24& a, const TRGB24& b) { return a.R == b.R && a.G == b.G && a.B == b.B; };
    // Upright pixel (x, y) comes from stored column y, row 7 - x. The upright top left (0, 0) is
    // the stored bottom left (0, 7), and the upright top right (7, 0) is the stored top left (0,
    // 0).
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_TRUE(same(turned.ScanLine(y)[x], plain.ScanLine(8 - 1 - x)[y])) << x << "," << y;
    for (const char* format : kFormats) {
        const QString out = Path(QStringLiteral("upright.") + QLatin1String(format));
        ASSERT_FALSE(SavePicture(out, turned, turnedMetadata)) << format;
        // The pixels are already turned, so a file that kept orientation 6 would be turned a
        // second time by the next viewer. The width must be the upright 8, not the camera's 12.
        ExpectTags(Tags(out), {{"IFD0:Orientation", "1"}, {"ExifIFD:ExifImageWidth", "8"}}, format);
    }
}

TEST_F(PictureMetadataFiles, ThePixelsAreThoseOfAnUntaggedPicture) {
    const QString untagged = Path(QStringLiteral("untagged.jpg"));
    const QString tagged = Path(QStringLiteral("tagged.jpg"));
    ASSERT_TRUE(MakePlainJpeg(untagged, 30, 20));
    // Tagging a copy of the same JPEG leaves the compressed pixels identical, so a difference
    // further down can come only from how the metadata is handled.
    ASSERT_TRUE(QFile::copy(untagged, tagged));
    ASSERT_TRUE(TagLikeACamera(tagged, 1));
    Bitmap24 a, b;
    PictureMetadata none, carried;
    ASSERT_FALSE(LoadPicture(untagged, a, none));
    ASSERT_FALSE(LoadPicture(tagged, b, carried));
    EXPECT_TRUE(none.IsEmpty());
    // Guards the comparison: if no EXIF had been read, the loop would only compare two untagged
    // pictures.
    EXPECT_FALSE(carried.exif.isEmpty());
    for (const char* format : kFormats) {
        const QString fromUntagged = Path(QStringLiteral("a.") + QLatin1String(format));
        const QString fromTagged = Path(QStringLiteral("b.") + QLatin1String(format));
        ASSERT_FALSE(SavePicture(fromUntagged, a, none));
        ASSERT_FALSE(SavePicture(fromTagged, b, carried));
        // The two written files are compared with each other and not with the source, which works
        // for the lossy formats as well, since both went through the same encoder.
        Bitmap24 readA, readB;
        ASSERT_FALSE(LoadPicture(fromUntagged, readA));
        ASSERT_FALSE(LoadPicture(fromTagged, readB));
        ASSERT_EQ(readA.Height(), readB.Height());
        // Three bytes a pixel are compared, which leaves out any padding at the end of a row.
        for (int y = 0; y < readA.Height(); ++y)
            ASSERT_EQ(std::memcmp(readA.ScanLine(y), readB.ScanLine(y), std::size_t(readA.Width()) * 3), 0)
                << format << " row " << y;
    }
}

TEST(PictureMetadataChoices, NamesAsTheCommandLinesSpellThem) {
    // Goes through the name and back, so the two functions must agree on every choice.
    for (const MetadataChoice c : {MetadataChoice::Keep, MetadataChoice::NoLocation, MetadataChoice::Strip})
        EXPECT_EQ(MetadataChoiceNamed(MetadataChoiceName(c)), c);
    // An unknown or empty name must give no choice at all, so that a misspelt option is not taken
    // for one of the three.
    EXPECT_FALSE(MetadataChoiceNamed("none"));
    EXPECT_FALSE(MetadataChoiceNamed(""));
}

TEST_F(PictureMetadataFiles, AProfileQtCannotReadIsWrittenAllTheSameAndOneForOtherPixelsIsDropped) {
    Bitmap24 picture;
    PictureMetadata metadata;
    LoadCamera(16, 12, 1, picture, metadata);
    // Debian's profile with its red colorant renamed: still an RGB profile, but not one Qt reads.
    QByteArray unreadable = FileBytes(kAdobeRgbProfile);
    const qsizetype red = unreadable.indexOf("rXYZ");
    // An ICC header is 128 bytes long and the tag table follows it, so the first hit must lie
    // beyond 128. The check also stops a -1 from a failed search before it is used as an index.
    ASSERT_GT(red, 128);
    // Turns "rXYZ" into "rXYX". The length is unchanged, so the offsets in the tag table still
    // hold.
    unreadable[red + 3] = 'X';
    // The same profile said to be for grey pixels, which the picture no longer has.
    QByteArray grey = FileBytes(kAdobeRgbProfile);
    // Bytes 16 to 19 of an ICC header name the colour space of the pixels. "GRAY" replaces four
    // bytes with four, so nothing behind them moves.
    grey.replace(16, 4, "GRAY");
    for (const char* format : kFormats) {
        const QString out = Path(QStringLiteral("unreadable.") + QLatin1String(format));
        // The profile is set anew in each round because the previous round ended with the grey one
        // in the same `metadata`.
        metadata.iccProfile = unreadable;
        ASSERT_FALSE(SavePicture(out, picture, metadata)) << format;
        EXPECT_EQ(ProfileOf(out), unreadable) << format;
        ExpectTags(Tags(out), CameraTags(), format);
        // The file is whole, and its pixels are those written without any metadata.
        const QString bare = Path(QStringLiteral("bare.") + QLatin1String(format));
        ASSERT_FALSE(SavePicture(bare, picture));
        Bitmap24 back, bareBack;
        ASSERT_FALSE(LoadPicture(out, back)) << format;
        ASSERT_FALSE(LoadPicture(bare, bareBack)) << format;
        ASSERT_EQ(back.Width(), bareBack.Width()) << format;
        for (int y = 0; y < back.Height(); ++y)
            ASSERT_EQ(std::memcmp(back.ScanLine(y), bareBack.ScanLine(y), std::size_t(back.Width()) * 3), 0)
                << format << " row " << y;

        const QString greyOut = Path(QStringLiteral("grey.") + QLatin1String(format));
        metadata.iccProfile = grey;
        ASSERT_FALSE(SavePicture(greyOut, picture, metadata)) << format;
        // Only the unfitting profile is dropped. The save still succeeds, and the tags checked
        // next must not go with it.
        EXPECT_TRUE(ProfileOf(greyOut).isEmpty()) << format;
        ExpectTags(Tags(greyOut), CameraTags(), format);
    }
}

TEST_F(PictureMetadataFiles, WithoutAProfileTheTagsStillReachEveryFormat) {
    Bitmap24 picture;
    PictureMetadata metadata;
    LoadCamera(18, 10, 1, picture, metadata);
    // Only the profile is cleared and the EXIF, XMP and IPTC stay, so the tags must be written
    // without a profile beside them.
    metadata.iccProfile.clear();
    for (const char* format : kFormats) {
        const QString out = Path(QStringLiteral("noprofile.") + QLatin1String(format));
        ASSERT_FALSE(SavePicture(out, picture, metadata)) << format;
        EXPECT_TRUE(ProfileOf(out).isEmpty()) << format;
        const std::map<std::string, std::string> tags = Tags(out);
        ExpectTags(tags, CameraTags(), format);
        ExpectTags(tags, LocationTags(), format);
        Bitmap24 back;
        ASSERT_FALSE(LoadPicture(out, back)) << format;
        EXPECT_EQ(back.Width(), 18) << format;
    }
}

namespace {

// Where the upright picture's pixel (x, y) lies in the stored one of w x h pixels, for each EXIF
// orientation, as the EXIF standard draws them: mirrored, turned half, flipped, transposed, turned a
// quarter clockwise, transversed, turned a quarter anticlockwise.
std::pair<int, int> StoredPixel(int orientation, int x, int y, int w, int h) {
    // w and h are the stored sides. For 5 to 8 the upright picture is h wide and w high, so x
    // stays below h and y below w. With w = 12, h = 8 and orientation 6, upright (7, 0) lies at
    // stored (0, 0) and upright (0, 11) at stored (11, 7).
    switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {y, h - 1 - x};
    case 7: return {w - 1 - y, h - 1 - x};
    case 8: return {w - 1 - y, x};
    default: return {x, y};
    }
}

} // namespace

TEST_F(PictureMetadataFiles, APngOrWebpTaggedWithAnyOrientationOpensUpright) {
    // Qt's PNG and WebP readers leave the EXIF orientation to the caller.
    Bitmap24 plain;
    PictureMetadata none;
    LoadCamera(12, 8, 1, plain, none);
    for (const char* format : {"png", "webp"}) {
        const QString stored = Path(QStringLiteral("stored.") + QLatin1String(format));
        // Saved without the metadata that LoadCamera read, so that the orientation exiftool sets
        // below is the one under test.
        ASSERT_FALSE(SavePicture(stored, plain));
        Bitmap24 reference;
        ASSERT_FALSE(LoadPicture(stored, reference)); // WebP is lossy: the pixels as they came back
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const QString turned = Path(QStringLiteral("turned%1.").arg(orientation) + QLatin1String(format));
            ASSERT_TRUE(QFile::copy(stored, turned));
            // With "#=" exiftool takes the raw number instead of the orientation's printed name,
            // and -overwrite_original keeps it from leaving a backup copy beside the file.
            ASSERT_TRUE(RunQuietly("exiftool -q -q -overwrite_original -IFD0:Orientation#=" +
                                   std::to_string(orientation) + " " + Shell(turned)));
            Bitmap24 upright;
            ASSERT_FALSE(LoadPicture(turned, upright)) << format << " " << orientation;
            // Orientations 5 to 8 swap the axes, so the stored 12 x 8 must open as 8 x 12.
            const bool across = orientation >= 5;
            ASSERT_EQ(upright.Width(), across ? 8 : 12) << format << " " << orientation;
            ASSERT_EQ(upright.Height(), across ? 12 : 8) << format << " " << orientation;
            for (int y = 0; y < upright.Height(); ++y)
                for (int x = 0; x < upright.Width(); ++x) {
                    const auto [sx, sy] = StoredPixel(orientation, x, y, 12, 8);
                    // Exact equality holds for WebP too, because exiftool leaves the compressed
                    // picture alone and both files decode from the same data.
                    const TRGB24 a = upright.ScanLine(y)[x], b = reference.ScanLine(sy)[sx];
                    ASSERT_TRUE(a.R == b.R && a.G == b.G && a.B == b.B)
                        << format << " orientation " << orientation << " at " << x << "," << y;
                }
        }
    }
}

// rovidiro-render carries each input's colour profile and metadata to its output, on every path
// (one picture, --out-dir, --recipe), as exiftool reads them back.
#include "engine/test_support.h"
#include "metadata_support.h"
#include "platform/picture_io.h"
#include "tools/render_options.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// The extension picks the format through the file name, and each entry serves both as an input and
// as an output format in the tests below.
const char* const kFormats[] = {"png", "jpg", "tif", "webp"};

int RenderTool(const std::string& arguments) {
    // The line goes through the shell, so callers quote paths first; the tool's own output is
    // dropped, since these callers judge the exit code and the files.
    const int status =
        std::system((std::string(ROVIDIRO_RENDER_PATH) + " " + arguments + " > /dev/null 2>&1").c_str());
    // std::system gives a wait status, not an exit code, so an exit with 4 has to be unpacked by
    // WEXITSTATUS. When the shell did not exit by itself the result is -1, which equals no code
    // expected here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Collects the wanted tags that are absent or hold another value, so an empty result means all are
// right and a failure prints the names. With Orientation wanted as 1 and read as 6 the result is "
// IFD0:Orientation". Extra tags in `read` are ignored.
std::string Missing(const std::map<std::string, std::string>& read,
                    const std::map<std::string, std::string>& wanted) {
    std::string missing;
    for (const auto& [tag, value] : wanted) {
        const auto it = read.find(tag);
        if (it == read.end() || it->second != value) missing += " " + tag;
    }
    return missing;
}

// The counterpart of Missing: lists the tags that begin with one of the prefixes, whatever their
// value, so an empty result means none is left. rfind limited to position 0 can match only at the
// start, so "GPS:" does not catch "Composite:GPSPosition".
std::string Present(const std::map<std::string, std::string>& read,
                    const std::vector<std::string>& prefixes) {
    std::string present;
    for (const auto& [tag, value] : read)
        for (const std::string& prefix : prefixes)
            if (tag.rfind(prefix, 0) == 0) present += " " + tag;
    return present;
}

class MetadataTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the tests can
        // count on the inputs being there.
        if (const std::string missing = MetadataToolsMissing(); !missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(dir_.isValid());
        QDir().mkpath(Path("in"));
        QDir().mkpath(Path("plain"));
        for (const char* f : kFormats) {
            const QString name = QStringLiteral("camera.") + QLatin1String(f);
            ASSERT_TRUE(MakeCameraPicture(Path("in/" + name), Path("plain/" + name), 40, 30)) << f;
        }
        recipe_ = Path("steps.recipe");
        // The file is closed when `r` goes out of scope at the end of SetUp, so its text is
        // written out before the tool opens it.
        QFile r(recipe_);
        ASSERT_TRUE(r.open(QIODevice::WriteOnly));
        r.write("rovidiro-recipe 1\n"
                "0;1;BoxBlur;E:Radius:1:250:2:10;E:Iterations:1:10:1:3\n"
                "opacity=37 0;8;Sepia;E:Strength:1:100:80:50\n");
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    static std::string Q(const QString& path) { return Shell(path); }

    // The outputs of every path for input `in`, written into `folder` with `options`.
    std::vector<QString> RenderEveryWay(const QString& folder, const std::string& options) {
        // Four formats through three ways make 12 outputs: one plain and one recipe render per
        // format, then one batch over all four inputs, whose outputs keep the input names.
        QDir().mkpath(folder);
        std::vector<QString> outputs;
        for (const char* f : kFormats) {
            const QString input = Path(QStringLiteral("in/camera.") + QLatin1String(f));
            const QString single = folder + QStringLiteral("/single.") + QLatin1String(f);
            const QString stepped = folder + QStringLiteral("/recipe.") + QLatin1String(f);
            // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile
            // in a function that returns one.
            EXPECT_EQ(RenderTool(options + " --seed 7 Diffuse " + Q(input) + " " + Q(single)), 0) << f;
            EXPECT_EQ(RenderTool(options + " --recipe " + Q(recipe_) + " " + Q(input) + " " + Q(stepped)), 0)
                << f;
            outputs.push_back(single);
            outputs.push_back(stepped);
        }
        std::string inputs;
        for (const char* f : kFormats)
            inputs += " " + Q(Path(QStringLiteral("in/camera.") + QLatin1String(f)));
        EXPECT_EQ(RenderTool(options + " --seed 7 Diffuse" + inputs + " --out-dir " + Q(folder + "/batch")),
                  0);
        for (const char* f : kFormats)
            outputs.push_back(folder + QStringLiteral("/batch/camera.") + QLatin1String(f));
        return outputs;
    }

    QTemporaryDir dir_;
    QString recipe_;
};

bool IsWebp(const QString& path) {
    return path.endsWith(QLatin1String(".webp"));
}

} // namespace

TEST(RenderArguments, MetadataTakesKeepNoLocationOrStrip) {
    const std::vector<std::string> base = {"sepia", "in.png", "out.png"};
    for (const char* choice : {"keep", "no-location", "strip"}) {
        std::vector<std::string> args = {"--metadata", choice};
        args.insert(args.end(), base.begin(), base.end());
        const ParseOutcome parsed = ParseRenderArguments(args);
        ASSERT_TRUE(parsed.request) << parsed.error;
        EXPECT_EQ(parsed.request->metadata, choice);
    }
    EXPECT_EQ(ParseRenderArguments(base).request->metadata, "keep");
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--metadata", "none", "sepia", "a.png", "b.png"},
          std::vector<std::string>{"sepia", "a.png", "b.png", "--metadata"}}) {
        const ParseOutcome parsed = ParseRenderArguments(bad);
        EXPECT_FALSE(parsed.request);
        EXPECT_NE(parsed.error.find("--metadata needs keep, no-location or strip"), std::string::npos)
            << parsed.error;
    }
}

TEST_F(MetadataTool, EveryPathKeepsTheProfileAndTheTagsInEveryFormat) {
    const QByteArray profile = FileBytes(kAdobeRgbProfile);
    for (const QString& out : RenderEveryWay(Path("kept"), "")) {
        const std::string name = QDir(Path("")).relativeFilePath(out).toStdString();
        EXPECT_EQ(ProfileOf(out), profile) << name;
        const std::map<std::string, std::string> tags = Tags(out);
        EXPECT_EQ(Missing(tags, CameraTags()), "") << name;
        EXPECT_EQ(Missing(tags, LocationTags()), "") << name;
        // Both tags describe the written picture: 40 is the width SetUp gave MakeCameraPicture.
        EXPECT_EQ(Missing(tags, {{"IFD0:Orientation", "1"}, {"ExifIFD:ExifImageWidth", "40"}}), "") << name;
        // WebP is left out: its container has places for a colour profile, Exif and XMP but none
        // for IPTC.
        if (!IsWebp(out)) {
            EXPECT_EQ(Missing(tags, {{"IPTC:Caption-Abstract", "A caption"}}), "") << name;
        }
    }
}

TEST_F(MetadataTool, NoLocationAndStripDropWhatTheySayAndNothingElse) {
    const QByteArray profile = FileBytes(kAdobeRgbProfile);
    for (const QString& out : RenderEveryWay(Path("nogps"), "--metadata no-location")) {
        const std::string name = QDir(Path("")).relativeFilePath(out).toStdString();
        const std::map<std::string, std::string> tags = Tags(out);
        // A place can be stored as Exif GPS tags and again as XMP, and exiftool derives Composite
        // tags from them, so all three groups must be empty.
        EXPECT_EQ(Present(tags, {"GPS:", "XMP-exif:GPS", "Composite:GPS"}), "") << name;
        EXPECT_EQ(Missing(tags, CameraTags()), "") << name;
        if (!IsWebp(out)) {
            EXPECT_EQ(Missing(tags, {{"IPTC:Caption-Abstract", "A caption"}}), "") << name;
        }
        EXPECT_EQ(ProfileOf(out), profile) << name;
    }
    for (const QString& out : RenderEveryWay(Path("strip"), "--metadata strip")) {
        const std::string name = QDir(Path("")).relativeFilePath(out).toStdString();
        const std::map<std::string, std::string> tags = Tags(out);
        // "XMP" has no colon so that it matches the whole family of groups, such as XMP-dc and
        // XMP-exif.
        EXPECT_EQ(Present(tags, {"GPS:", "ExifIFD:", "XMP", "IPTC:", "IFD1:"}), "") << name;
        for (const auto& [tag, value] : CameraTags()) EXPECT_EQ(tags.count(tag), 0u) << name << " " << tag;
        // The profile stays even under strip, since without it the same numbers could be shown as
        // other colours.
        EXPECT_EQ(ProfileOf(out), profile) << name;
    }
}

TEST_F(MetadataTool, TheEffectPixelsAreThoseOfTheUntaggedInput) {
    for (const char* f : kFormats) {
        const QString tagged = Path(QStringLiteral("in/camera.") + QLatin1String(f));
        const QString plain = Path(QStringLiteral("plain/camera.") + QLatin1String(f));
        // The fixed seed makes Diffuse scatter alike in both runs; without it a difference could
        // come from chance rather than from the metadata.
        for (const std::string& how : {std::string("--seed 7 Diffuse"), "--recipe " + Q(recipe_)}) {
            const QString a = Path(QStringLiteral("from-tagged.") + QLatin1String(f));
            const QString b = Path(QStringLiteral("from-plain.") + QLatin1String(f));
            ASSERT_EQ(RenderTool(how + " " + Q(tagged) + " " + Q(a)), 0);
            ASSERT_EQ(RenderTool(how + " " + Q(plain) + " " + Q(b)), 0);
            Bitmap24 fromTagged, fromPlain;
            ASSERT_FALSE(LoadPicture(a, fromTagged));
            ASSERT_FALSE(LoadPicture(b, fromPlain));
            // Output is compared with output, so both have been through the same encoder and the
            // loss of JPEG does not count as a difference.
            EXPECT_EQ(FirstDifference(fromTagged, fromPlain), "") << f << " " << how;
        }
    }
}

TEST_F(MetadataTool, ATurnedCameraPictureComesOutUprightWithOrientationOne) {
    const QString turned = Path("turned.jpg");
    // Orientation 6 means the stored 40 x 30 picture is to be turned a quarter for viewing, so the
    // upright result is 30 wide and 40 high.
    ASSERT_TRUE(MakeCameraJpeg(turned, 40, 30, 6));
    for (const char* f : kFormats) {
        const QString out = Path(QStringLiteral("upright.") + QLatin1String(f));
        ASSERT_EQ(RenderTool("sepia " + Q(turned) + " " + Q(out)), 0) << f;
        const std::map<std::string, std::string> tags = Tags(out);
        EXPECT_EQ(Missing(tags, {{"IFD0:Orientation", "1"}, {"ExifIFD:ExifImageWidth", "30"}}), "") << f;
        Bitmap24 written;
        ASSERT_FALSE(LoadPicture(out, written));
        EXPECT_EQ(written.Width(), 30) << f;
        EXPECT_EQ(written.Height(), 40) << f;
    }
}

TEST_F(MetadataTool, OnAFullDiskAPictureWithMetadataFailsWithTheReasonAndLeavesNothing) {
    const QString small = Path("small");
    ASSERT_TRUE(QDir().mkpath(small));
    if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=1m rovidiro-test " + Q(small)).c_str()) != 0)
        GTEST_SKIP() << "needs root and a tmpfs mount: the full-disk case is not checked";
    // The pointer serves as a scope guard: it owns no memory and its deleter unmounts. It is local
    // to the test, so it runs before the fixture's dir_ removes the folder that holds the mount.
    const std::unique_ptr<const QString, void (*)(const QString*)> unmount(&small, [](const QString* where) {
        std::system(("umount -l " + Shell(*where)).c_str()); // however the test ends
    });
    const QString victim = small + "/camera.jpg";
    ASSERT_TRUE(QFile::copy(Path("in/camera.jpg"), victim));
    const QByteArray before = FileBytes(victim);
    // dd writes until the disk is full and so ends with an error, which is expected and not looked
    // at.
    std::system(("dd if=/dev/zero of=" + Q(small + "/filler") + " bs=4k > /dev/null 2>&1").c_str());
    for (const char* ext : kFormats) {
        // The message goes to dir_, outside the small mount, which has no room left for it.
        const std::string err = Path("stderr").toStdString();
        const std::string command = std::string(ROVIDIRO_RENDER_PATH) + " --overwrite sepia " + Q(victim) +
                                    " " + Q(small + "/camera." + ext) + " > /dev/null 2> '" + err + "'";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 4) << ext;
        EXPECT_NE(FileBytes(Path("stderr")).indexOf("No space left on device."), -1) << ext;
    }
    EXPECT_EQ(FileBytes(victim), before);
    EXPECT_EQ(QDir(small).entryList(QDir::Files).size(), 2) << "only the input and the filler";
}

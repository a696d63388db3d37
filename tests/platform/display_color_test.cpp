// The screen's colour transform: which profiles hold sRGB's colours, one transform per pair, the
// colours it gives against the published definitions, the display profile files it accepts, and the
// X11 display's profile read from a real X server.
#include "color_support.h"
#include "platform/display_color.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <fcntl.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

using namespace rovidiro;
using namespace rovidiro::test;

extern char** environ;

namespace {

// An unreadable file gives an empty array, the same value the tests use for "no profile", so a
// missing fixture would pass as sRGB. The tests below check that the profiles are installed before
// they rely on this.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A profile made by LittleCMS from primaries and a curve, with a description of our choosing: what
// a profile is called must not decide what colours it holds.
QByteArray MadeProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, const char* description) {
    // Takes over the curve it is given: the same object stands in all three channel slots, so it
    // is freed once at the end, and a caller must pass a newly built one.
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    // Replaces the description that LittleCMS gives a profile it builds. The tag keeps its own
    // copy of the text, so the text can be freed at once.
    cmsWriteTag(h, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    // Saving takes two calls: with a null buffer LittleCMS only reports the size, and the second
    // call fills a buffer of exactly that many bytes.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    QByteArray out(qsizetype(size), '\0');
    cmsSaveProfileToMem(h, out.data(), &size);
    cmsCloseProfile(h);
    cmsFreeToneCurve(curve);
    return out;
}

// Chromaticities as x, y and Y for red, green and blue. The two sets differ in green alone, so a
// comparison that looked only at red and blue could not tell them apart.
constexpr cmsCIExyYTRIPLE kSrgbPrimaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
constexpr cmsCIExyYTRIPLE kAdobePrimaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};

cmsToneCurve* SrgbCurve() {
    // The parameters are g, a, b, c, d of LittleCMS's type 4 curve: (a * x + b) ^ g from d upwards
    // and c * x below it. An input of 0.02 is under 0.04045 and gives 0.02 / 12.92, about 0.0015;
    // an input of 1 gives 1.
    const cmsFloat64Number p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, p);
}

bool ProfilesInstalled() {
    for (const QString& p :
         {kDebianSrgb, kColordSrgb, kDebianAdobeRgb, kColordAdobeRgb, kColordRec709, kDebianGray})
        if (!QFile::exists(p)) return false;
    return true;
}

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body; inside a helper it would leave the helper and let the test run on.
#define REQUIRE_PROFILES()                                                                                   \
    if (!ProfilesInstalled())                                                                                \
    GTEST_SKIP()                                                                                             \
        << "Debian's ICC profiles are missing (scripts/install-deps installs icc-profiles-free and "         \
           "colord-data)"

// Rgb is indexed red, green, blue while TRGB24 is initialised blue first, hence the reversed
// indices: {10, 200, 30} goes in as B 30, G 200, R 10. Values must lie in 0 to 255, since the
// casts keep only the low byte.
Rgb Converted(const ViewColorTransform& t, const Rgb& rgb) {
    const TRGB24 in{std::uint8_t(rgb[2]), std::uint8_t(rgb[1]), std::uint8_t(rgb[0])};
    TRGB24 out{};
    t.Apply(&in, &out, 1);
    return {out.R, out.G, out.B};
}

} // namespace

TEST(DisplayColor, SrgbIsToldByItsColoursNotItsName) {
    REQUIRE_PROFILES();
    const QByteArray srgbCalledAdobe = MadeProfile(kSrgbPrimaries, SrgbCurve(), "Adobe RGB (1998)");
    // The opposite trap to the profile above: Adobe RGB's primaries and its gamma of 563 / 256 =
    // 2.19921875, under sRGB's usual name.
    const QByteArray adobeCalledSrgb =
        MadeProfile(kAdobePrimaries, cmsBuildGamma(nullptr, 563.0 / 256), "sRGB IEC61966-2.1");
    // An ICC header is 128 bytes long, so 200 bytes keep a complete header and lose the colour
    // data behind it.
    const QByteArray cut = Bytes(kDebianSrgb).left(200);
    const struct {
        const char* name;
        QByteArray profile;
        bool srgb;
    } cases[] = {
        {"no profile", {}, true},
        {"Debian's sRGB.icc (v2, a 1024-entry curve)", Bytes(kDebianSrgb), true},
        {"colord's sRGB.icc (v4, a parametric curve)", Bytes(kColordSrgb), true},
        {"sRGB colours described as Adobe RGB", srgbCalledAdobe, true},
        {"Adobe RGB colours described as sRGB", adobeCalledSrgb, false},
        {"Adobe RGB (icc-profiles-free)", Bytes(kDebianAdobeRgb), false},
        {"Adobe RGB (colord)", Bytes(kColordAdobeRgb), false},
        {"sRGB's primaries with Rec. 709's curve", Bytes(kColordRec709), false},
        {"a grey profile", Bytes(kDebianGray), false},
        {"sRGB.icc cut short", cut, false},
        {"not a profile", QByteArray("P6 1 1 255\n\1\2\3"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSrgbEquivalent(c.profile), c.srgb) << c.name;
}

TEST(DisplayColor, OneTransformPerPairAndNoneBetweenTheSameColours) {
    REQUIRE_PROFILES();
    const QByteArray adobe = Bytes(kDebianAdobeRgb), srgb = Bytes(kDebianSrgb);
    // The count is compared with its value here, so transforms made for other pairs earlier in the
    // process do not matter. This pair itself must still be new, or the count would not rise by
    // one below.
    const int before = ViewTransformsMade();
    const ViewColorTransformPtr first = ViewTransformFor(adobe, {});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ViewTransformsMade(), before + 1);
    // Comparing pointers shows that the same object comes back, and the count after the loop shows
    // that nothing was built and thrown away on the side.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ViewTransformFor(adobe, {}), first);
    EXPECT_EQ(ViewTransformsMade(), before + 1);
    // The other direction is another pair.
    EXPECT_NE(ViewTransformFor({}, adobe), nullptr);
    EXPECT_EQ(ViewTransformsMade(), before + 2);

    // A null result means that the pixels need no conversion. The pairs cover equal bytes,
    // different bytes that hold the same colours, and picture profiles that are set aside in
    // favour of sRGB.
    const struct {
        const char* name;
        QByteArray picture, display;
    } same[] = {
        {"untagged on an sRGB display", {}, {}},
        {"Debian's sRGB.icc on the default display", srgb, {}},
        {"untagged on a display given Debian's sRGB.icc", {}, srgb},
        {"colord's sRGB.icc on a display given Debian's", Bytes(kColordSrgb), srgb},
        {"Adobe RGB on a display with the same profile", adobe, adobe},
        {"two makers' Adobe RGB profiles", adobe, Bytes(kColordAdobeRgb)},
        {"a profile that cannot be read counts as sRGB", QByteArray("garbage"), {}},
        {"a grey profile (the pixels were made RGB) counts as sRGB", Bytes(kDebianGray), {}},
    };
    // Read again because the two pairs above raised it; none of the pairs in the table may add to
    // it.
    const int made = ViewTransformsMade();
    for (const auto& c : same) EXPECT_EQ(ViewTransformFor(c.picture, c.display), nullptr) << c.name;
    EXPECT_EQ(ViewTransformsMade(), made);

    // A damaged picture profile is shown as sRGB on any display, as no profile is.
    const ViewColorTransformPtr cut = ViewTransformFor(adobe.left(300), adobe),
                                none = ViewTransformFor({}, adobe);
    ASSERT_NE(cut, nullptr);
    // Pixels are compared rather than pointers, so the test does not say whether the two requests
    // share one transform.
    for (const Rgb& c : {Rgb{10, 200, 30}, Rgb{128, 128, 128}, Rgb{250, 20, 90}})
        EXPECT_EQ(Converted(*cut, c), Converted(*none, c));
}

TEST(DisplayColor, AdobeRgbPixelsComeOutAsThePublishedDefinitionsSay) {
    REQUIRE_PROFILES();
    for (const QString& path : {kDebianAdobeRgb, kColordAdobeRgb}) {
        const ViewColorTransformPtr t = ViewTransformFor(Bytes(path), {});
        ASSERT_NE(t, nullptr);
        // Greys, colours inside sRGB's gamut, and Adobe RGB's pure green, which sRGB cannot show.
        const Rgb samples[] = {{0, 0, 0},     {255, 255, 255}, {128, 128, 128}, {30, 30, 30}, {200, 200, 200},
                               {120, 90, 60}, {90, 140, 200},  {180, 60, 70},   {0, 255, 0},  {255, 0, 0},
                               {0, 0, 255},   {64, 200, 128},  {250, 240, 10},  {12, 34, 56}};
        for (const Rgb& s : samples) {
            const Rgb got = Converted(*t, s), want = AdobeRgbToSrgb(s);
            // The expected value is worked out by the test's own formula, not by the transform.
            // Two steps a channel are allowed for rounding in the profile's tables and in the
            // 8-bit result.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[std::size_t(c)], want[std::size_t(c)], 2)
                    << path.toStdString() << " (" << s[0] << ", " << s[1] << ", " << s[2] << ") channel "
                    << c;
        }
    }
}

TEST(DisplayColor, ADisplayProfileFileIsCheckedBeforeItIsUsed) {
    REQUIRE_PROFILES();
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.icc"), cut = dir.filePath("cut.icc"),
                  empty = dir.filePath("empty.icc");
    {
        // Each file is written in a block of its own, so that QFile's destructor flushes and
        // closes it before the profile reader opens it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("This is a text file, not a colour profile.\n");
    }
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The 300 bytes include the whole 128-byte header, so this file is recognised as a profile
        // and refused for its length, unlike the text file, which fails as no profile at all.
        f.write(Bytes(kColordAdobeRgb).left(300));
    }
    {
        // Opening for writing is enough to create the file with no bytes in it.
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        QString path;
        const char* why; // "" for a usable profile
    } cases[] = {
        {kColordAdobeRgb, ""},
        {kDebianSrgb, ""},
        {dir.filePath("missing.icc"), "cannot be read"},
        {dir.path(), "cannot be read"},
        {text, "not an ICC profile"},
        {cut, "cut short or damaged"},
        {empty, "not an ICC profile"},
        {kDebianGray, "not an RGB profile"},
    };
    for (const auto& c : cases) {
        // A marker value: a refusal must leave the caller's array alone, so clearing it or filling
        // it halfway shows up as a changed marker.
        QByteArray profile("kept");
        const QString problem = ReadDisplayProfileFile(c.path, profile);
        if (*c.why == 0) {
            EXPECT_EQ(problem, QString()) << c.path.toStdString();
            EXPECT_EQ(profile, Bytes(c.path));
        } else {
            EXPECT_TRUE(problem.contains(QLatin1String(c.why)))
                << c.path.toStdString() << ": " << problem.toStdString();
            EXPECT_EQ(profile, QByteArray("kept")) << c.path.toStdString();
        }
    }
    EXPECT_EQ(ProfileDescription(Bytes(kColordAdobeRgb)), QStringLiteral("Compatible with Adobe RGB (1998)"));
}

namespace {

// An X server of our own (Xvfb), on the display number it picks.
class OwnXServer {
  public:
    // A failure at any step leaves the display name empty, which is how the test learns that there
    // is no server and skips.
    OwnXServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        // With -displayfd the server picks a free display number and writes it, with a line break,
        // to this descriptor, which the child inherits under the same number.
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",    "-displayfd", fd.c_str(), "-nolisten", "tcp",
                              "-screen", "0",          "64x64x24", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            // The pid is not dependable after a failed spawn, and the destructor signals whatever
            // positive pid it finds, so it goes back to 0.
            pid_ = 0;
            ::close(fds[0]);
            return;
        }
        // The read waits until the server is ready and reports its number. The parent has closed
        // its own write end by now, so a server that exits early ends the read instead of leaving
        // it waiting. The bytes "99" and a line break give n = 2 and the display ":99".
        char number[16] = {};
        std::size_t n = 0;
        while (n < sizeof number - 1 && ::read(fds[0], number + n, 1) == 1 && number[n] != '\n') ++n;
        ::close(fds[0]);
        if (n > 0) display_ = ":" + std::string(number, n);
    }
    // Waiting after the signal reaps the child, so no zombie process stays behind while the other
    // tests run.
    ~OwnXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = 0;
    std::string display_;
};

void SetRootProperty(xcb_connection_t* c, const QByteArray& value) {
    const char name[] = "_ICC_PROFILE";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    ASSERT_NE(atom, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Format 8 makes the length a count of bytes. The request is only queued here, which is why
    // the round trip below is needed before another connection may look for the value.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8,
                        std::uint32_t(value.size()), value.constData());
    std::free(atom);
    std::free(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip: the change is done
}

} // namespace

TEST(DisplayColor, TheDisplayProfileIsTheX11RootWindowsProperty) {
    REQUIRE_PROFILES();
    // The tests run on the offscreen platform, which has no display profile.
    EXPECT_EQ(SystemDisplayProfile(), QByteArray());
    EXPECT_EQ(X11DisplayProfile(nullptr), QByteArray());
    // Declared before the connection and destroyed at the end of the test, so the server outlives
    // every use of it here.
    const OwnXServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb could not be started (scripts/install-deps installs xvfb)";
    // xcb_connect returns an object even when it fails, so the error state is what has to be
    // tested, not the pointer.
    xcb_connection_t* c = xcb_connect(server.Display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    EXPECT_EQ(X11DisplayProfile(c), QByteArray()); // no colour manager has set it
    const QByteArray adobe = Bytes(kColordAdobeRgb);
    SetRootProperty(c, adobe);
    EXPECT_EQ(X11DisplayProfile(c), adobe);
    // The same through Qt's own connection, in a copy of this program on the xcb platform (while
    // this connection stays open, so that the server keeps the property).
    QProcess child;
    // Starts from the parent's environment, so that library and plugin paths still hold, and then
    // sets the display, the platform and the path of the profile the child should find.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server.Display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ROVIDIRO_TEST_PLATFORM_GIVEN"), QStringLiteral("1"));
    env.insert(QStringLiteral("ROVIDIRO_EXPECTED_DISPLAY_PROFILE"), kColordAdobeRgb);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter names one test exactly, and the other flag is needed because the DISABLED_ prefix
    // would otherwise keep it from running.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=DisplayColor.DISABLED_OnXcbTheSystemProfileIsTheDisplays")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray said = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
    // The exit code alone is not enough: googletest also exits with 0 when a filter matches
    // nothing, so the summary has to show that one test passed.
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
    // A large lookup-table profile comes in several requests.
    QByteArray large(700 * 1024 + 3, '\0');
    // The values repeat every 251 bytes, which no power-of-two piece size divides, so a piece that
    // is lost, repeated or out of order changes the result. The length of 716803 is 3 more than a
    // multiple of 4, which also tests the end of the last piece.
    for (qsizetype i = 0; i < large.size(); ++i) large[i] = char(i * 31 % 251);
    SetRootProperty(c, large);
    EXPECT_EQ(X11DisplayProfile(c), large);
    xcb_disconnect(c);
}

// Run by the test above in a copy of this program on the xcb platform.
TEST(DisplayColor, DISABLED_OnXcbTheSystemProfileIsTheDisplays) {
    // Shows that the platform setting took effect before the profile is compared.
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString expected = qEnvironmentVariable("ROVIDIRO_EXPECTED_DISPLAY_PROFILE");
    // Run by hand without the variable, the test stops here instead of comparing one empty array
    // with another.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(SystemDisplayProfile(), Bytes(expected));
}

#include "platform/display_color.h"

#include <QFile>
#include <QGuiApplication>

#include <lcms2.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace rovidiro {

namespace {

// Relative colorimetric with black-point compensation: the picture's colours that the display can
// show are shown as they are (white mapped to the display's white), the rest are clipped to the
// nearest, and the black of the picture lands on the display's black so shadows keep their steps.
// The profiles of cameras and displays are nearly all matrix-and-curves ones, which have no
// perceptual tables; there the choice changes nothing but the black point.
constexpr cmsUInt32Number kIntent = INTENT_RELATIVE_COLORIMETRIC;
constexpr cmsUInt32Number kFlags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE;

// Colorants (XYZ, D50) and tone curves (linear light, 0..1) of two profiles this close make the
// same 8-bit pixels: the sRGB profiles in circulation differ from LittleCMS's by about 3e-4 and 2e-5,
// the nearest profile with other colours (Rec. 709's curve) by 0.05.
constexpr double kColorantTolerance = 0.002, kCurveTolerance = 2e-4;
constexpr int kCurveSamples = 1024;
// The transforms kept; a session meets a few pictures' profiles and one or two displays.
constexpr std::size_t kKeptPairs = 16;
// A display profile file larger than this is no display profile.
constexpr qint64 kMaxProfileBytes = 64 << 20;

struct ProfileCloser {
    void operator()(void* h) const { cmsCloseProfile(h); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile OpenProfile(const QByteArray& bytes) {
    if (bytes.isEmpty()) return Profile(cmsCreate_sRGBProfile());
    return Profile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
}

bool IsRgb(cmsHPROFILE h) {
    return h && cmsGetColorSpace(h) == cmsSigRgbData;
}

// LittleCMS draws a profile with any of these through its tables rather than its colorants and
// curves, so those alone no longer tell its colours.
bool HasLookupTables(cmsHPROFILE h) {
    for (const cmsTagSignature t :
         {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag,
          cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigBToD0Tag, cmsSigBToD1Tag, cmsSigBToD2Tag})
        if (cmsIsTag(h, t)) return true;
    return false;
}

bool SameColorants(cmsHPROFILE a, cmsHPROFILE b) {
    for (const cmsTagSignature t : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        const auto* x = static_cast<const cmsCIEXYZ*>(cmsReadTag(a, t));
        const auto* y = static_cast<const cmsCIEXYZ*>(cmsReadTag(b, t));
        if (!x || !y) return false;
        if (std::abs(x->X - y->X) > kColorantTolerance || std::abs(x->Y - y->Y) > kColorantTolerance ||
            std::abs(x->Z - y->Z) > kColorantTolerance)
            return false;
    }
    return true;
}

bool SameCurves(cmsHPROFILE a, cmsHPROFILE b) {
    for (const cmsTagSignature t : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
        const auto* x = static_cast<const cmsToneCurve*>(cmsReadTag(a, t));
        const auto* y = static_cast<const cmsToneCurve*>(cmsReadTag(b, t));
        if (!x || !y) return false;
        for (int i = 0; i <= kCurveSamples; ++i) {
            const float v = float(i) / kCurveSamples;
            if (std::abs(cmsEvalToneCurveFloat(x, v) - cmsEvalToneCurveFloat(y, v)) > kCurveTolerance)
                return false;
        }
    }
    return true;
}

// Both RGB matrix-and-curves profiles with the same colorants and curves.
bool SameColours(cmsHPROFILE a, cmsHPROFILE b) {
    if (!IsRgb(a) || !IsRgb(b) || !cmsIsMatrixShaper(a) || !cmsIsMatrixShaper(b)) return false;
    if (HasLookupTables(a) || HasLookupTables(b)) return false;
    return SameColorants(a, b) && SameCurves(a, b);
}

// The size the profile's header declares (its first four bytes, big-endian): LittleCMS quietly
// drops the tags a cut file has lost, so only this tells a cut profile from a whole one.
bool Whole(const QByteArray& profile) {
    if (profile.size() < 4) return false;
    const auto byte = [&](int i) { return std::uint32_t(std::uint8_t(profile[i])); };
    return (byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3)) <= std::uint32_t(profile.size());
}

bool AllTagsReadable(cmsHPROFILE h) {
    const cmsInt32Number count = cmsGetTagCount(h);
    if (count < 0) return false;
    for (cmsInt32Number i = 0; i < count; ++i)
        if (!cmsReadTag(h, cmsGetTagSignature(h, cmsUInt32Number(i)))) return false;
    return true;
}

void* MakeTransform(cmsHPROFILE from, cmsHPROFILE to) {
    return cmsCreateTransform(from, TYPE_BGR_8, to, TYPE_BGR_8, kIntent, kFlags);
}

struct KeptPair {
    QByteArray picture, display;
    ViewColorTransformPtr transform;
};

std::mutex keptLock;
std::deque<KeptPair> kept; // the most recently asked pair first
std::atomic<int> transformsMade{0};

ViewColorTransformPtr Make(const QByteArray& pictureProfile, const QByteArray& displayProfile) {
    if (pictureProfile == displayProfile) return nullptr;
    Profile from = OpenProfile(pictureProfile);
    if (!IsRgb(from.get())) from = OpenProfile({});
    Profile to = OpenProfile(displayProfile);
    // A display profile the view cannot convert into leaves the screen as sRGB.
    if (!IsRgb(to.get())) to = OpenProfile({});
    if (SameColours(from.get(), to.get())) return nullptr;
    void* handle = MakeTransform(from.get(), to.get());
    if (!handle && !pictureProfile.isEmpty()) {
        // A picture profile that reads as RGB but lacks what a transform needs (a damaged one):
        // the picture is shown as sRGB, like one without a profile.
        from = OpenProfile({});
        if (SameColours(from.get(), to.get())) return nullptr;
        handle = MakeTransform(from.get(), to.get());
    }
    if (!handle) return nullptr;
    ++transformsMade;
    return std::make_shared<const ViewColorTransform>(handle);
}

} // namespace

ViewColorTransform::~ViewColorTransform() {
    cmsDeleteTransform(handle_);
}

void ViewColorTransform::Apply(const TRGB24* in, TRGB24* out, int count) const {
    cmsDoTransform(handle_, in, out, cmsUInt32Number(count));
}

ViewColorTransformPtr ViewTransformFor(const QByteArray& pictureProfile, const QByteArray& displayProfile) {
    const std::lock_guard lock(keptLock);
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptPair& k) {
        return k.picture == pictureProfile && k.display == displayProfile;
    });
    if (found != kept.end()) {
        KeptPair pair = std::move(*found);
        kept.erase(found);
        kept.push_front(std::move(pair));
        return kept.front().transform;
    }
    kept.push_front({pictureProfile, displayProfile, Make(pictureProfile, displayProfile)});
    if (kept.size() > kKeptPairs) kept.pop_back();
    return kept.front().transform;
}

int ViewTransformsMade() {
    return transformsMade.load();
}

bool IsSrgbEquivalent(const QByteArray& profile) {
    if (profile.isEmpty()) return true;
    const Profile h = OpenProfile(profile), srgb = OpenProfile({});
    return SameColours(h.get(), srgb.get());
}

QString DisplayProfileProblem(const QByteArray& profile) {
    const Profile h = profile.isEmpty() ? Profile() : OpenProfile(profile);
    if (!h) return QStringLiteral("it is not an ICC profile LittleCMS can read");
    if (!Whole(profile) || !AllTagsReadable(h.get())) return QStringLiteral("it is cut short or damaged");
    if (!IsRgb(h.get())) return QStringLiteral("it is not an RGB profile, as a display's is");
    const Profile srgb = OpenProfile({});
    void* probe = MakeTransform(srgb.get(), h.get());
    if (!probe) return QStringLiteral("colours cannot be converted into it (it has no tables for that)");
    cmsDeleteTransform(probe);
    return {};
}

QString ReadDisplayProfileFile(const QString& path, QByteArray& profile) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    if (file.size() > kMaxProfileBytes) return QStringLiteral("it is too large for a profile");
    const QByteArray bytes = file.readAll();
    if (const QString problem = DisplayProfileProblem(bytes); !problem.isEmpty()) return problem;
    profile = bytes;
    return {};
}

QString ProfileDescription(const QByteArray& profile) {
    const Profile h = OpenProfile(profile);
    if (!h) return {};
    const cmsUInt32Number n = cmsGetProfileInfo(h.get(), cmsInfoDescription, "en", "US", nullptr, 0);
    if (n < sizeof(wchar_t)) return {};
    std::wstring text(n / sizeof(wchar_t), L'\0');
    cmsGetProfileInfo(h.get(), cmsInfoDescription, "en", "US", text.data(), n);
    return QString::fromWCharArray(text.c_str()).trimmed();
}

QByteArray X11DisplayProfile(xcb_connection_t* connection) {
    if (!connection || xcb_connection_has_error(connection)) return {};
    // Replies are malloc'ed by xcb and freed by the caller.
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    static constexpr char kName[] = "_ICC_PROFILE";
    const std::unique_ptr<xcb_intern_atom_reply_t, Free> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::uint16_t(std::strlen(kName)), kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return {};
    constexpr std::uint32_t kChunkWords = 1 << 16; // 256 KB per request
    QByteArray out;
    for (std::uint32_t offsetWords = 0;;) {
        const std::unique_ptr<xcb_get_property_reply_t, Free> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, screen->root, atom->atom,
                                                    XCB_GET_PROPERTY_TYPE_ANY, offsetWords, kChunkWords),
                                   nullptr));
        if (!reply || reply->format != 8) return {};
        const int length = xcb_get_property_value_length(reply.get());
        out.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        if (reply->bytes_after == 0) return out;
        if (out.size() > kMaxProfileBytes) return {};
        offsetWords += std::uint32_t(length) / 4;
    }
}

QByteArray SystemDisplayProfile() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return {};
    const QByteArray profile = X11DisplayProfile(x11->connection());
    return !profile.isEmpty() && DisplayProfileProblem(profile).isEmpty() ? profile : QByteArray();
}

} // namespace rovidiro

// Colours on the screen: the transform from a picture's ICC profile to the display's, through
// LittleCMS 2, on the B, G, R bytes of a Bitmap24 row. Only what the view shows goes through it; the
// pixels the effects see, save and copy are never touched. A picture without a profile, or with one
// LittleCMS cannot read or that is not RGB (the loader already turned grey and CMYK into RGB), is
// taken as sRGB; so is a display without a profile. When both sides hold the same colours no
// transform is made at all, so that the screen shows the stored bytes exactly.
#pragma once

#include "engine/gfx_types.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct xcb_connection_t;

namespace rovidiro {

class ViewColorTransform {
  public:
    explicit ViewColorTransform(void* handle) : handle_(handle) {}
    ~ViewColorTransform();
    ViewColorTransform(const ViewColorTransform&) = delete;
    ViewColorTransform& operator=(const ViewColorTransform&) = delete;

    // Converts `count` pixels; safe from several threads at once.
    void Apply(const TRGB24* in, TRGB24* out, int count) const;

  private:
    void* handle_; // the LittleCMS transform
};

using ViewColorTransformPtr = std::shared_ptr<const ViewColorTransform>;

// The transform from `pictureProfile` to `displayProfile` (either empty for sRGB), or null when
// the two hold the same colours. Made once per pair and kept: the same pair gives the same object.
ViewColorTransformPtr ViewTransformFor(const QByteArray& pictureProfile, const QByteArray& displayProfile);

// How many LittleCMS transforms have been made since the program started.
int ViewTransformsMade();

// Whether the profile holds the colours of sRGB: a matrix-and-curves RGB profile whose colorants
// and tone curves match LittleCMS's own sRGB within what 8-bit pixels can show, whatever its name
// says. Empty counts as sRGB; an unreadable profile does not.
bool IsSrgbEquivalent(const QByteArray& profile);

// "" when `profile` can serve as the display's (a whole RGB profile LittleCMS can convert into),
// else the reason it cannot, as a sentence part ("it is not an ICC profile"). Empty bytes are no
// profile.
QString DisplayProfileProblem(const QByteArray& profile);

// Reads a display profile file into `profile`. Returns "" or why it cannot be used, as
// DisplayProfileProblem does; `profile` is
// then left as it was.
QString ReadDisplayProfileFile(const QString& path, QByteArray& profile);

// The profile's own description ("Adobe RGB (1998)"), or "" when it has none.
QString ProfileDescription(const QByteArray& profile);

// The `_ICC_PROFILE` property of the root window of the connection's first screen, where colour
// managers of X11 put the display's profile; empty when it is not set.
QByteArray X11DisplayProfile(xcb_connection_t* connection);

// The display's profile as the system gives it: the X11 property on the xcb platform, empty (sRGB)
// elsewhere, on the offscreen platform and when the property holds no usable profile.
QByteArray SystemDisplayProfile();

} // namespace rovidiro

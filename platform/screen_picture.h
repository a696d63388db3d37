// A picture as the screen shows it. Below 100 % every screen pixel is the exact area mean of the
// picture pixels it covers, partly covered ones by their share, at any scale (not only powers of
// two, where a pyramid of halved levels would serve: between them a level's pixels straddle the
// screen pixels and fine patterns such as halftone dots beat against them).
// With a colour transform the picture is drawn from a copy converted through it, tile by tile,
// where it is drawn and where it changed since: a repaint of an unchanged picture converts
// nothing, a block that arrives during a run converts its own tiles.
#pragma once

#include "engine/bitmap24.h"
#include "platform/display_color.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace rovidiro {

class ScreenPicture {
  public:
    // Forgets the converted copy.
    void Reset();
    // A rectangle of the picture (in picture pixels) changed; its converted tiles are converted
    // again when next drawn.
    void Invalidate(const QRect& pictureRect);
    // The screen's colours: the picture is drawn through `transform` (null: as stored). Another
    // transform than the last forgets the converted copy.
    void SetTransform(ViewColorTransformPtr transform);
    const ViewColorTransformPtr& Transform() const { return transform_; }

    // Draws `picture` at `scale` (< 1) with its top-left corner at screen position (ox, oy), over the
    // screen rectangle `screenRect` of `into`, whose pixel (0, 0) is the screen position
    // `intoOrigin`. `into` is 32-bit RGB.
    void Draw(const Bitmap24& picture, double scale, double ox, double oy, QImage& into, QPoint intoOrigin,
              const QRect& screenRect);

    // The picture as the screen shows it, up to date over `pictureRect`: the stored pixels without a
    // transform, else the converted copy.
    const Bitmap24& Shown(const Bitmap24& picture, const QRect& pictureRect);

    // How many pixels have gone through the transform so far.
    long long ConvertedPixels() const { return convertedPixels_; }

  private:
    // The picture through the transform, and which of its tiles are up to date.
    struct ConvertedCopy {
        Bitmap24 pixels;
        std::vector<std::uint8_t> fresh; // per tile, row by row
        int tilesX = 0;
        void MarkStale(const QRect& levelRect);
        // Converts the stale tiles over `levelRect`; returns how many pixels it converted.
        long long BringUp(const Bitmap24& from, const ViewColorTransform& transform, QRect levelRect);
    };

    ViewColorTransformPtr transform_;
    ConvertedCopy converted_;
    long long convertedPixels_ = 0;
};

} // namespace rovidiro

// Box-filtered levels of a picture, for drawing it below 100 % without the moiré of point sampling.
// Level k holds the mean of each 2^k x 2^k square of the picture (the squares cut by the right and
// bottom edges average what they cover). A picture is drawn at scale s from level
// L = floor(log2(1 / s)), whose pixels are then at most 2 screen pixels wide, with an exact box
// filter: every screen pixel shows the area-weighted mean of the level pixels it covers. The levels
// are brought up to date lazily, only over the rectangles marked as changed.
// With a colour transform, each level drawn (the picture itself among them) is drawn from a copy
// converted through it, tile by tile, where it is drawn and where it changed since: a repaint of an
// unchanged picture converts nothing, a block that arrives during a run converts its own tiles.
#pragma once

#include "engine/bitmap24.h"
#include "platform/display_color.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace rovidiro {

class PicturePyramid {
  public:
    // Forgets every level: the next draw builds them again from the whole picture.
    void Reset();
    // A rectangle of the picture (in picture pixels) changed; the levels above it are rebuilt when
    // next needed.
    void Invalidate(const QRect& pictureRect);
    // The screen's colours: levels are drawn through `transform` (null: as stored). Another
    // transform than the last forgets every converted copy.
    void SetTransform(ViewColorTransformPtr transform);
    const ViewColorTransformPtr& Transform() const { return transform_; }

    // Draws `picture` at `scale` (< 1) with its top-left corner at screen position (ox, oy), over the
    // screen rectangle `screenRect` of `into`, whose pixel (0, 0) is the screen position
    // `intoOrigin`. `into` is 32-bit RGB.
    void Draw(const Bitmap24& picture, double scale, double ox, double oy, QImage& into, QPoint intoOrigin,
              const QRect& screenRect);

    // Level `level` of `picture` (0: the picture itself) as the screen shows it, up to date over
    // `levelRect` (in that level's pixels): the stored pixels without a transform, else the
    // converted copy.
    const Bitmap24& Shown(const Bitmap24& picture, int level, const QRect& levelRect);

    // The level a scale is drawn from.
    static int LevelFor(double scale);
    // Level k (k >= 1) as built so far, for tests.
    const Bitmap24& Level(int k) const { return levels_[std::size_t(k - 1)]; }
    // How many pixels have gone through the transform so far.
    long long ConvertedPixels() const { return converted_; }

  private:
    // A level through the transform, and which of its tiles are up to date.
    struct ConvertedLevel {
        Bitmap24 pixels;
        std::vector<std::uint8_t> fresh; // per tile, row by row
        int tilesX = 0;
        void MarkStale(const QRect& levelRect);
        // Converts the stale tiles over `levelRect`; returns how many pixels it converted.
        long long BringUp(const Bitmap24& from, const ViewColorTransform& transform, QRect levelRect);
    };

    void Ensure(const Bitmap24& picture, int level);
    void Rebuild(const Bitmap24& from, Bitmap24& to, QRect toRect);
    void MarkStale(int level, const QRect& levelRect);

    std::vector<Bitmap24> levels_;            // levels 1, 2, ...
    std::vector<std::vector<QRect>> pending_; // per level: changed rectangles, in picture pixels
    int baseWidth_ = 0, baseHeight_ = 0;
    ViewColorTransformPtr transform_;
    std::vector<ConvertedLevel> convertedLevels_; // levels 0, 1, ...
    long long converted_ = 0;
};

} // namespace rovidiro

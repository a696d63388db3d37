/*
 * Draws a picture at any scale into a QImage, reading from a chain of half-sized copies so that a
 * zoomed-out view need not read every pixel. Draw picks a level, has Ensure build or repair the
 * chain down to it, and then box-filters the texels under each screen pixel. Level 0 is the
 * picture itself, which is not stored; level k is in levels_[k - 1], its outstanding repairs in
 * pending_[k - 1] and its colour-converted copy in convertedLevels_[k]. Whoever changes pixels
 * must call Invalidate before the next Draw, since only a change of size is noticed here.
 */
#include "platform/picture_pyramid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <thread>

namespace rovidiro {

namespace {

// Work below this many pixels is not worth a thread of its own.
constexpr long long kPixelsPerThread = 1 << 18;
// Enough for very wide pictures: a side of 32768 is already down to one texel at level 15.
constexpr int kMaxLevels = 16;
// Bounds the repair list of a level that is not drawn for a long time; past it the rectangles are
// merged into one.
constexpr int kMaxPendingRects = 64;
// Two passes multiply to 65536, hence the shift by 16 in Draw. One pass gives at most 255 * 256 =
// 65280, which still fits 16 bits.
constexpr int kWeightOne = 256; // the box filter's weights are in 1/256
// The converted copies are kept up to date in tiles of this many pixels a side: small enough that a
// run's block converts little beyond itself, large enough that the marks cost nothing to scan.
constexpr int kTile = 64;

// Runs fn(first, last) over [0, count) split into bands, on several threads when the work is large.
template <typename Fn> void InBands(int count, long long pixels, Fn fn) {
    // hardware_concurrency() may return 0 when the number is unknown.
    const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
    // One band per full kPixelsPerThread, at most eight and no more than the hardware's threads:
    // 1,000,000 pixels give 3 bands where the hardware allows it.
    const int bands = int(std::clamp<long long>(pixels / kPixelsPerThread, 1, std::min(hardware, 8)));
    if (bands <= 1 || count < 2 * bands) {
        fn(0, count);
        return;
    }
    std::vector<std::thread> threads;
    // The bounds are computed so that bands meet without gap or overlap: 10 rows in 3 bands are
    // 0-3, 3-6 and 6-10, ends excluded. The calling thread does the first band itself, and the
    // joins keep the captured references valid until all are done.
    for (int b = 1; b < bands; ++b)
        threads.emplace_back([&, b] { fn(count * b / bands, count * (b + 1) / bands); });
    fn(0, count / bands);
    for (std::thread& t : threads) t.join();
}

// The texels of one level that a screen pixel covers, with their share of it.
struct Taps {
    // A count of 0 marks a screen pixel that lies off the picture.
    int first = 0, count = 0;
    std::uint16_t weight[3] = {0, 0, 0};
};

// Screen pixel p covers [ (p - origin) / t, (p + 1 - origin) / t ) in level texels, clipped to the
// picture's extent `extent` (in texels, not a whole number at a cut edge).
Taps TapsFor(int p, double origin, double t, double extent, int texels) {
    Taps taps;
    // With origin 0 and t = 0.75, pixel 0 covers texels 0 to 1.333: texel 0 gets 1 / 1.333 =
    // 192/256 and texel 1 gets 64/256.
    const double a = std::max(0.0, (p - origin) / t), b = std::min(extent, (p + 1 - origin) / t);
    if (b <= a) return taps;
    taps.first = std::clamp(int(std::floor(a)), 0, texels - 1);
    // ceil(b) - 1 leaves out a texel that the span only touches: b = 3.0 ends at texel 2. With the
    // level from LevelFor a pixel spans less than two texels and so touches three at most; the
    // limit of first + 2 guards the weight array at scales too small for the deepest level.
    const int last = std::clamp(int(std::ceil(b)) - 1, taps.first, std::min(texels - 1, taps.first + 2));
    taps.count = last - taps.first + 1;
    // Rounded weights can miss 256, and the largest one absorbs the difference because it shows
    // least there. A span from 0.75 to 2.25 gives 43, 171 and 43, together 257, so the middle one
    // becomes 170.
    int total = 0, largest = 0;
    for (int i = 0; i < taps.count; ++i) {
        const double lo = std::max(a, double(taps.first + i)), hi = std::min(b, double(taps.first + i + 1));
        const int w = int(std::lround(std::max(0.0, hi - lo) / (b - a) * kWeightOne));
        taps.weight[i] = std::uint16_t(w);
        total += w;
        if (w > taps.weight[largest]) largest = i;
    }
    // The weights add up to exactly one, so a flat picture stays flat.
    taps.weight[largest] = std::uint16_t(taps.weight[largest] + (kWeightOne - total));
    return taps;
}

// The texels that the screen pixels with these taps read.
QRect TexelsUnder(const std::vector<Taps>& cols, const std::vector<Taps>& rows) {
    // Pixels off the picture are skipped. If all are, last stays below first and the result is an
    // empty rectangle.
    auto span = [](const std::vector<Taps>& taps) {
        int first = INT_MAX, last = -1;
        for (const Taps& t : taps)
            if (t.count > 0) first = std::min(first, t.first), last = std::max(last, t.first + t.count - 1);
        return std::pair{first, last};
    };
    const auto [left, right] = span(cols);
    const auto [top, bottom] = span(rows);
    return right < left || bottom < top ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

// The colour transform is kept. The zero base size makes the next Ensure start afresh.
void PicturePyramid::Reset() {
    levels_.clear();
    pending_.clear();
    convertedLevels_.clear();
    baseWidth_ = baseHeight_ = 0;
}

// Compares pointers, not contents. Only the converted copies are dropped, as the levels hold
// unconverted colours and stay valid.
void PicturePyramid::SetTransform(ViewColorTransformPtr transform) {
    if (transform == transform_) return;
    transform_ = std::move(transform);
    convertedLevels_.clear();
}

// An empty `fresh` means nothing has been converted yet, so there is nothing to mark. Each tile
// the rectangle touches is marked whole: columns 60 to 70 mark tiles 0 and 1.
void PicturePyramid::ConvertedLevel::MarkStale(const QRect& levelRect) {
    if (fresh.empty()) return;
    const QRect r = levelRect & QRect(0, 0, pixels.Width(), pixels.Height());
    if (r.isEmpty()) return;
    for (int ty = r.top() / kTile; ty <= r.bottom() / kTile; ++ty)
        for (int tx = r.left() / kTile; tx <= r.right() / kTile; ++tx)
            fresh[std::size_t(ty * tilesX + tx)] = 0;
}

// Converts just the tiles under `levelRect` that are not fresh and returns how many pixels that
// took. Pixels outside those tiles may be out of date or never written.
long long PicturePyramid::ConvertedLevel::BringUp(const Bitmap24& from, const ViewColorTransform& transform,
                                                  QRect levelRect) {
    // Also true on first use. Partial tiles at the edges count as tiles: a width of 130 needs 3.
    if (pixels.Width() != from.Width() || pixels.Height() != from.Height()) {
        pixels.Allocate(from.Width(), from.Height());
        tilesX = (from.Width() + kTile - 1) / kTile;
        fresh.assign(std::size_t(tilesX) * std::size_t((from.Height() + kTile - 1) / kTile), 0);
    }
    levelRect &= QRect(0, 0, from.Width(), from.Height());
    if (levelRect.isEmpty()) return 0;
    std::vector<QRect> stale;
    for (int ty = levelRect.top() / kTile; ty <= levelRect.bottom() / kTile; ++ty)
        for (int tx = levelRect.left() / kTile; tx <= levelRect.right() / kTile; ++tx) {
            // Marks are read and set here, on the calling thread, before any conversion starts.
            // Each tile enters the list once, so the bands below write to separate pixels.
            std::uint8_t& mark = fresh[std::size_t(ty * tilesX + tx)];
            if (mark) continue;
            mark = 1;
            stale.push_back(QRect(tx * kTile, ty * kTile, kTile, kTile) &
                            QRect(0, 0, from.Width(), from.Height()));
        }
    long long count = 0;
    for (const QRect& t : stale) count += 1LL * t.width() * t.height();
    // The transform costs several times a level's box filter per pixel.
    InBands(int(stale.size()), 4 * count, [&](int first, int last) {
        // The bands are ranges of tiles, not rows. All threads share one transform, so its Apply
        // must allow concurrent calls.
        for (int i = first; i < last; ++i) {
            const QRect& t = stale[std::size_t(i)];
            for (int y = t.top(); y <= t.bottom(); ++y)
                transform.Apply(from.ScanLine(y) + t.left(), pixels.ScanLine(y) + t.left(), t.width());
        }
    });
    return count;
}

// A level without a converted copy needs no mark, because its tiles all start out stale.
void PicturePyramid::MarkStale(int level, const QRect& levelRect) {
    if (std::size_t(level) < convertedLevels_.size())
        convertedLevels_[std::size_t(level)].MarkStale(levelRect);
}

// Without a transform this is the stored level itself. With one, only the part under `levelRect`
// is sure to be current, and the reference holds until the converted copies are resized or
// dropped.
const Bitmap24& PicturePyramid::Shown(const Bitmap24& picture, int level, const QRect& levelRect) {
    Ensure(picture, level);
    const Bitmap24& stored = level == 0 ? picture : levels_[std::size_t(level - 1)];
    if (!transform_) return stored;
    if (convertedLevels_.size() <= std::size_t(level)) convertedLevels_.resize(std::size_t(level) + 1);
    ConvertedLevel& shown = convertedLevels_[std::size_t(level)];
    converted_ += shown.BringUp(stored, *transform_, levelRect);
    return shown.pixels;
}

void PicturePyramid::Invalidate(const QRect& pictureRect) {
    if (pictureRect.isEmpty()) return;
    // The picture is already changed, so its converted copy goes stale at once. The copies of
    // deeper levels are marked by Ensure, when their texels are rebuilt.
    MarkStale(0, pictureRect);
    // Each built level keeps its own list in picture pixels, as one level may be repaired while a
    // deeper one waits. Levels not yet built need none, being made from the whole picture.
    for (std::vector<QRect>& rects : pending_) {
        rects.push_back(pictureRect);
        if (int(rects.size()) > kMaxPendingRects) {
            QRect all;
            for (const QRect& r : rects) all |= r;
            rects.assign(1, all);
        }
    }
}

int PicturePyramid::LevelFor(double scale) {
    int level = 0;
    while (level < kMaxLevels && scale * double(2 << level) <= 1.0) ++level;
    return level;
}

// Recomputes the texels of `toRect`, given in the coordinates of `to`, each as the rounded mean of
// a 2 x 2 block of `from`.
void PicturePyramid::Rebuild(const Bitmap24& from, Bitmap24& to, QRect toRect) {
    toRect &= QRect(0, 0, to.Width(), to.Height());
    if (toRect.isEmpty()) return;
    const int fw = from.Width(), fh = from.Height();
    InBands(toRect.height(), 4LL * toRect.width() * toRect.height(), [&](int first, int last) {
        for (int y = toRect.top() + first; y < toRect.top() + last; ++y) {
            const TRGB24* r0 = from.ScanLine(2 * y);
            // An odd last row has no partner: the clamp keeps the pointer inside the picture, and
            // rows = 1 keeps it out of the sum. x1 does the same for an odd last column.
            const TRGB24* r1 = from.ScanLine(std::min(2 * y + 1, fh - 1));
            const int rows = 2 * y + 1 < fh ? 2 : 1;
            TRGB24* out = to.ScanLine(y);
            for (int x = toRect.left(); x <= toRect.right(); ++x) {
                const int x0 = 2 * x, x1 = std::min(2 * x + 1, fw - 1);
                const int n = rows * (x1 - x0 + 1);
                // Half the divisor rounds to nearest: 10 and 11 give (21 + 1) / 2 = 11.
                const int add = n / 2;
                if (n == 4) {
                    out[x].B = std::uint8_t((r0[x0].B + r0[x1].B + r1[x0].B + r1[x1].B + 2) >> 2);
                    out[x].G = std::uint8_t((r0[x0].G + r0[x1].G + r1[x0].G + r1[x1].G + 2) >> 2);
                    out[x].R = std::uint8_t((r0[x0].R + r0[x1].R + r1[x0].R + r1[x1].R + 2) >> 2);
                    continue;
                }
                int b = r0[x0].B, g = r0[x0].G, r = r0[x0].R;
                if (x1 != x0) b += r0[x1].B, g += r0[x1].G, r += r0[x1].R;
                if (rows == 2) {
                    b += r1[x0].B, g += r1[x0].G, r += r1[x0].R;
                    if (x1 != x0) b += r1[x1].B, g += r1[x1].G, r += r1[x1].R;
                }
                out[x].B = std::uint8_t((b + add) / n);
                out[x].G = std::uint8_t((g + add) / n);
                out[x].R = std::uint8_t((r + add) / n);
            }
        }
    });
}

void PicturePyramid::Ensure(const Bitmap24& picture, int level) {
    if (picture.Width() != baseWidth_ || picture.Height() != baseHeight_) {
        Reset();
        baseWidth_ = picture.Width();
        baseHeight_ = picture.Height();
    }
    // Goes from fine to coarse, because each level is computed from the one before it, which must
    // be current by then.
    for (int k = 1; k <= level; ++k) {
        const Bitmap24& from = k == 1 ? picture : levels_[std::size_t(k - 2)];
        if (int(levels_.size()) < k) {
            // Rounds up so that an odd last row or column keeps a texel: 5 pixels become 3.
            Bitmap24 next((from.Width() + 1) / 2, (from.Height() + 1) / 2);
            Rebuild(from, next, QRect(0, 0, next.Width(), next.Height()));
            levels_.push_back(std::move(next));
            pending_.emplace_back();
            continue;
        }
        std::vector<QRect>& rects = pending_[std::size_t(k - 1)];
        for (const QRect& r : rects) {
            // Pixel x lies in texel x >> k, so at level 2 the pixels 5 to 12 touch the texels 1 to
            // 3. Rebuild clips whatever reaches past the level.
            const QRect levelRect(QPoint(r.left() >> k, r.top() >> k),
                                  QPoint(r.right() >> k, r.bottom() >> k));
            Rebuild(from, levels_[std::size_t(k - 1)], levelRect);
            MarkStale(k, levelRect);
        }
        rects.clear();
    }
}

// (ox, oy) is where the picture's top left corner falls on the screen, and `intoOrigin` is the
// screen position of the first pixel of `into`. Pixels off the picture are left as they were.
void PicturePyramid::Draw(const Bitmap24& picture, double scale, double ox, double oy, QImage& into,
                          QPoint intoOrigin, const QRect& screenRect) {
    if (picture.IsEmpty() || scale <= 0) return;
    const QRect area = screenRect & QRect(intoOrigin, into.size());
    if (area.isEmpty()) return;
    const int level = LevelFor(scale);
    Ensure(picture, level);
    // Taken after Ensure, which may move the levels in memory. Shown calls Ensure again below, but
    // by then that has nothing to do and the reference stays valid.
    const Bitmap24& stored = level == 0 ? picture : levels_[std::size_t(level - 1)];
    const double f = double(1 << level), t = scale * f;
    // Not rounded up like the stored level: 5 pixels at level 1 are 2.5 texels out of 3, so the
    // drawn picture does not grow with the level.
    const double extentX = picture.Width() / f, extentY = picture.Height() / f;

    std::vector<Taps> cols(std::size_t(area.width())), rows(std::size_t(area.height()));
    for (int i = 0; i < area.width(); ++i)
        cols[std::size_t(i)] = TapsFor(area.left() + i, ox, t, extentX, stored.Width());
    for (int j = 0; j < area.height(); ++j)
        rows[std::size_t(j)] = TapsFor(area.top() + j, oy, t, extentY, stored.Height());
    const Bitmap24& texels = transform_ ? Shown(picture, level, TexelsUnder(cols, rows)) : stored;

    const int width = area.width();
    InBands(area.height(), 6LL * width * area.height(), [&](int first, int last) {
        // Horizontal pass over the texel rows this band needs, then the vertical pass.
        int top = texels.Height(), bottom = -1;
        // Each band filters the texel rows it needs itself. Neighbours may repeat a row at their
        // border but share no buffer to write to.
        for (int j = first; j < last; ++j) {
            const Taps& r = rows[std::size_t(j)];
            if (r.count == 0) continue;
            top = std::min(top, r.first);
            bottom = std::max(bottom, r.first + r.count - 1);
        }
        if (bottom < top) return;
        std::vector<std::uint16_t> h(std::size_t(bottom - top + 1) * std::size_t(width) * 3);
        for (int v = top; v <= bottom; ++v) {
            const TRGB24* in = texels.ScanLine(v);
            std::uint16_t* out = h.data() + std::size_t(v - top) * std::size_t(width) * 3;
            for (int i = 0; i < width; ++i, out += 3) {
                const Taps& c = cols[std::size_t(i)];
                unsigned b = 0, g = 0, r = 0;
                for (int k = 0; k < c.count; ++k) {
                    const TRGB24& p = in[c.first + k];
                    b += c.weight[k] * p.B, g += c.weight[k] * p.G, r += c.weight[k] * p.R;
                }
                out[0] = std::uint16_t(b), out[1] = std::uint16_t(g), out[2] = std::uint16_t(r);
            }
        }
        for (int j = first; j < last; ++j) {
            const Taps& r = rows[std::size_t(j)];
            if (r.count == 0) continue;
            // Treats a pixel of `into` as one 32-bit QRgb, so the image must have such a format.
            QRgb* out = reinterpret_cast<QRgb*>(into.scanLine(area.top() + j - intoOrigin.y())) +
                        (area.left() - intoOrigin.x());
            const std::uint16_t* src[3];
            for (int k = 0; k < r.count; ++k)
                src[k] = h.data() + std::size_t(r.first + k - top) * std::size_t(width) * 3;
            for (int i = 0; i < width; ++i) {
                if (cols[std::size_t(i)].count == 0) continue;
                unsigned b = 0, g = 0, red = 0;
                for (int k = 0; k < r.count; ++k) {
                    const std::uint16_t* s = src[k] + 3 * i;
                    b += r.weight[k] * s[0], g += r.weight[k] * s[1], red += r.weight[k] * s[2];
                }
                // Half of 65536 rounds to nearest, and since both sets of weights add up to 256,
                // white stays exactly 255.
                constexpr unsigned half = kWeightOne * kWeightOne / 2;
                out[i] = qRgb(int((red + half) >> 16), int((g + half) >> 16), int((b + half) >> 16));
            }
        }
    });
}

} // namespace rovidiro

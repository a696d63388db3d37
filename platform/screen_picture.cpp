#include "platform/screen_picture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <thread>

namespace rovidiro {

namespace {

// Work below this many pixels is not worth a thread of its own.
constexpr long long kPixelsPerThread = 1 << 18;
// The converted copies are kept up to date in tiles of this many pixels a side: small enough that a
// run's block converts little beyond itself, large enough that the marks cost nothing to scan.
constexpr int kTile = 64;

// Runs fn(first, last) over [0, count) split into bands, on several threads when the work is large.
template <typename Fn> void InBands(int count, long long pixels, Fn fn) {
    const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = int(std::clamp<long long>(pixels / kPixelsPerThread, 1, std::min(hardware, 8)));
    if (bands <= 1 || count < 2 * bands) {
        fn(0, count);
        return;
    }
    std::vector<std::thread> threads;
    for (int b = 1; b < bands; ++b)
        threads.emplace_back([&, b] { fn(count * b / bands, count * (b + 1) / bands); });
    fn(0, count / bands);
    for (std::thread& t : threads) t.join();
}

// The picture pixels one screen pixel covers along one axis, with their shares of it in
// 1/kShareOne. Screen pixel p covers [(p - origin) / s, (p + 1 - origin) / s) picture pixels,
// clipped to the picture; the shares are the cumulative coverage rounded, so they add up to exactly
// one (a flat picture stays flat) and each is within one unit of the pixel's true share.
constexpr std::uint32_t kShareOne = 4096;
struct Span {
    int first = 0, count = 0;
    std::size_t shares = 0; // index of the first share in the table
};

struct Spans {
    std::vector<Span> spans;
    std::vector<std::uint32_t> shares;
};

Spans SpansFor(int firstScreen, int screenCount, double origin, double scale, int pixels) {
    Spans out;
    out.spans.resize(std::size_t(screenCount));
    for (int i = 0; i < screenCount; ++i) {
        const int p = firstScreen + i;
        const double a = std::max(0.0, (p - origin) / scale),
                     b = std::min(double(pixels), (p + 1 - origin) / scale);
        if (b <= a) continue;
        Span& span = out.spans[std::size_t(i)];
        span.first = std::clamp(int(std::floor(a)), 0, pixels - 1);
        const int last = std::clamp(int(std::ceil(b)) - 1, span.first, pixels - 1);
        span.count = last - span.first + 1;
        span.shares = out.shares.size();
        std::uint32_t before = 0;
        for (int k = 0; k < span.count; ++k) {
            const double upTo = std::min(b, double(span.first + k + 1));
            const auto cumulative = std::uint32_t(std::lround((upTo - a) / (b - a) * kShareOne));
            out.shares.push_back(cumulative - before);
            before = cumulative;
        }
    }
    return out;
}

// The picture pixels that the screen pixels with these spans read.
QRect PixelsUnder(const Spans& cols, const Spans& rows) {
    auto extent = [](const Spans& s) {
        int first = INT_MAX, last = -1;
        for (const Span& span : s.spans)
            if (span.count > 0)
                first = std::min(first, span.first), last = std::max(last, span.first + span.count - 1);
        return std::pair{first, last};
    };
    const auto [left, right] = extent(cols);
    const auto [top, bottom] = extent(rows);
    return right < left || bottom < top ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// One picture row through the column spans: per screen column and channel, the shares' sum of the
// pixels it covers (at most kShareOne * 255, so that the rows' shares of these sums, at most
// kShareOne^2 * 255 with the rounding's half, still fit 32 bits).
void FilterRow(const TRGB24* in, const Spans& cols, std::uint32_t* out) {
    const std::uint32_t* shares = cols.shares.data();
    for (const Span& c : cols.spans) {
        std::uint32_t b = 0, g = 0, r = 0;
        const TRGB24* p = in + c.first;
        const std::uint32_t* w = shares + c.shares;
        for (int k = 0; k < c.count; ++k) {
            b += w[k] * p[k].B;
            g += w[k] * p[k].G;
            r += w[k] * p[k].R;
        }
        out[0] = b, out[1] = g, out[2] = r;
        out += 3;
    }
}

} // namespace

void ScreenPicture::Reset() {
    converted_ = {};
}

void ScreenPicture::SetTransform(ViewColorTransformPtr transform) {
    if (transform == transform_) return;
    transform_ = std::move(transform);
    converted_ = {};
}

void ScreenPicture::ConvertedCopy::MarkStale(const QRect& levelRect) {
    if (fresh.empty()) return;
    const QRect r = levelRect & QRect(0, 0, pixels.Width(), pixels.Height());
    if (r.isEmpty()) return;
    for (int ty = r.top() / kTile; ty <= r.bottom() / kTile; ++ty)
        for (int tx = r.left() / kTile; tx <= r.right() / kTile; ++tx)
            fresh[std::size_t(ty * tilesX + tx)] = 0;
}

long long ScreenPicture::ConvertedCopy::BringUp(const Bitmap24& from, const ViewColorTransform& transform,
                                                QRect levelRect) {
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
        for (int i = first; i < last; ++i) {
            const QRect& t = stale[std::size_t(i)];
            for (int y = t.top(); y <= t.bottom(); ++y)
                transform.Apply(from.ScanLine(y) + t.left(), pixels.ScanLine(y) + t.left(), t.width());
        }
    });
    return count;
}

const Bitmap24& ScreenPicture::Shown(const Bitmap24& picture, const QRect& pictureRect) {
    if (!transform_) return picture;
    convertedPixels_ += converted_.BringUp(picture, *transform_, pictureRect);
    return converted_.pixels;
}

void ScreenPicture::Invalidate(const QRect& pictureRect) {
    if (!pictureRect.isEmpty()) converted_.MarkStale(pictureRect);
}

void ScreenPicture::Draw(const Bitmap24& picture, double scale, double ox, double oy, QImage& into,
                         QPoint intoOrigin, const QRect& screenRect) {
    if (picture.IsEmpty() || scale <= 0) return;
    const QRect area = screenRect & QRect(intoOrigin, into.size());
    if (area.isEmpty()) return;
    // Every screen pixel is the exact area mean of the picture pixels it covers, whatever the
    // scale: a level's texels would straddle the screen pixels' edges at any scale but powers of
    // two, and a halftone's dots then beat against them.
    const Spans cols = SpansFor(area.left(), area.width(), ox, scale, picture.Width());
    const Spans rows = SpansFor(area.top(), area.height(), oy, scale, picture.Height());
    const Bitmap24& pixels = Shown(picture, PixelsUnder(cols, rows));

    const int width = area.width();
    long long covered = 0;
    for (const Span& r : rows.spans) covered += r.count;
    InBands(area.height(), covered * static_cast<long long>(cols.shares.size()), [&](int first, int last) {
        std::vector<std::uint32_t> filtered(std::size_t(width) * 3), sum(std::size_t(width) * 3);
        for (int j = first; j < last; ++j) {
            const Span& r = rows.spans[std::size_t(j)];
            if (r.count == 0) continue;
            std::fill(sum.begin(), sum.end(), 0u);
            for (int k = 0; k < r.count; ++k) {
                FilterRow(pixels.ScanLine(r.first + k), cols, filtered.data());
                const std::uint32_t w = rows.shares[r.shares + std::size_t(k)];
                for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += w * filtered[i];
            }
            QRgb* out = reinterpret_cast<QRgb*>(into.scanLine(area.top() + j - intoOrigin.y())) +
                        (area.left() - intoOrigin.x());
            constexpr std::uint32_t half = kShareOne * kShareOne / 2;
            for (int i = 0; i < width; ++i) {
                if (cols.spans[std::size_t(i)].count == 0) continue;
                const std::uint32_t* s = sum.data() + 3 * i;
                out[i] = qRgb(int((s[2] + half) >> 24), int((s[1] + half) >> 24), int((s[0] + half) >> 24));
            }
        }
    });
}

} // namespace rovidiro

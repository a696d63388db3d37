// Oil paint and Diffuse: two neighbourhood effects that work on the block enlarged by a margin on
// every side (clipped to the picture).
#include "engine/catalogue.h"
#include "engine/filters/filter_support.h"
#include "engine/filters/vector_dispatch.h"
#include "engine/gfx_math.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rovidiro {

namespace {

// Per-block generator (splitmix64): a block's draws depend only on the run seed and the block index,
// so any number of workers, in any order, gives the same picture for one seed.
class BlockRandom {
  public:
    BlockRandom(std::uint64_t seed, int block) : state_(seed) {
        state_ = Next() ^ (std::uint64_t(std::uint32_t(block)) * 0xD1B54A32D192ED03ull);
    }

    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // 0..n-1 by multiply and shift of 32 random bits: the bias is below n / 2^32.
    int Below(int n) { return int(((Next() >> 32) * std::uint64_t(n)) >> 32); }

  private:
    std::uint64_t state_;
};

inline int Brightness(const TRGB24& p) {
    return (p.R + p.G + p.B) / 3;
}

// floor(s / c) for sums s < 2^17 and counts 1 <= c <= 441 (the largest square, 21 x 21) as
// (s M) >> S with S = 17 + ceil(log2 c) and M = ceil(2^S / c): the excess s (M c - 2^S) / (c 2^S) is
// below s / 2^S <= 1 / c, and s / c lies at most (c - 1) / c past its floor, so the floor stays.
class OilQuotients {
  public:
    static constexpr int kMostCount = 441;
    static_assert(kMostCount * 255 < 1 << 17);

    OilQuotients() {
        for (int c = 1; c <= kMostCount; ++c) {
            shift_[c] = 17 + std::bit_width(unsigned(c - 1));
            multiplier_[c] = ((std::uint64_t(1) << shift_[c]) + std::uint64_t(c) - 1) / std::uint64_t(c);
        }
    }

    std::uint8_t Of(std::int32_t s, std::int32_t c) const {
        return std::uint8_t((std::uint64_t(std::uint32_t(s)) * multiplier_[c]) >> shift_[c]);
    }

  private:
    std::uint64_t multiplier_[kMostCount + 1] = {};
    int shift_[kMostCount + 1] = {};
};

// The winning level of a histogram of `used` counts: the first level that holds the largest count (a
// new winner needs a strictly larger count, so the lowest level wins a tie). The largest key
// count * 256 + 255 - level finds both: a larger count wins, and among equal counts the lower level;
// one reduction, which the compiler vectorises.
ROVIDIRO_VECTOR_BODY std::size_t WinningLevel(const std::int32_t* counts, std::size_t used) {
    std::int32_t key = 0;
    for (std::size_t k = 0; k < used; ++k) key = std::max(key, counts[k] << 8 | (255 - std::int32_t(k)));
    return std::size_t(255 - (key & 255));
}

// A histogram of `used` levels per plane: counts, then the sums of B, G and R.
inline TRGB24 OilWinner(const std::int32_t* h, std::size_t used, const OilQuotients& quotient) {
    const std::size_t best = WinningLevel(h, used);
    const std::int32_t c = h[best];
    return {quotient.Of(h[used + best], c), quotient.Of(h[2 * used + best], c),
            quotient.Of(h[3 * used + best], c)};
}

// What both ways of counting the squares share: the block, its enlarged area, the levels of the
// area's pixels (rows of aw) and the number of levels in use.
struct OilArea {
    const TGfxBlockView& view;
    TArea a;
    int aw, radius, w, h;
    std::size_t used;
    std::vector<std::uint8_t> level;

    int LevelAt(int x, int y) const {
        return level[std::size_t(y - a.y0) * std::size_t(aw) + std::size_t(x - a.x0)];
    }
};

// One block row the first way: the square's counts and sums slide along the row, a column of pixels
// leaving on the left and one joining on the right.
ROVIDIRO_VECTOR_BODY void OilRowByPixels(const OilArea& o, int y, std::int32_t* h,
                                         const OilQuotients& quotient) {
    const TGfxBlockView& view = o.view;
    const int radius = o.radius, w = o.w;
    const std::size_t used = o.used;
    // Rows of the square are clipped to the picture, so they lie inside the enlarged area.
    const int ya = std::max(y - radius, 0), yb = std::min(y + radius, o.h - 1);
    auto column = [&](int x, int sign) {
        for (int r = ya; r <= yb; ++r) {
            const TRGB24 p = view.SRow[std::size_t(r)][x];
            const std::size_t k = std::size_t(o.LevelAt(x, r));
            h[k] += sign;
            h[used + k] += sign * p.B;
            h[2 * used + k] += sign * p.G;
            h[3 * used + k] += sign * p.R;
        }
    };
    std::fill_n(h, 4 * used, 0);
    for (int x = std::max(view.sX - radius, 0); x <= std::min(view.sX + radius, w - 1); ++x) column(x, 1);
    TRGB24* out = view.DRow[std::size_t(y - view.sY)];
    for (int x = view.sX; x <= view.eX; ++x) {
        if (x > view.sX) {
            if (x - radius - 1 >= 0) column(x - radius - 1, -1);
            if (x + radius <= w - 1) column(x + radius, 1);
        }
        out[x - view.sX] = OilWinner(h, used, quotient);
    }
}

// One block row the second way: the square's histogram slides along the row by adding the column
// histogram that joins and taking away the one that leaves, whole histograms at a time.
ROVIDIRO_VECTOR_BODY void OilRowByColumns(const OilArea& o, int y, const std::int32_t* columns,
                                          std::int32_t* __restrict h, const OilQuotients& quotient) {
    const TGfxBlockView& view = o.view;
    const int radius = o.radius, w = o.w;
    const std::size_t used = o.used, span = 4 * used;
    auto columnAt = [&](int x) { return columns + std::size_t(x - o.a.x0) * span; };
    std::fill_n(h, span, 0);
    for (int x = std::max(view.sX - radius, 0); x <= std::min(view.sX + radius, w - 1); ++x) {
        const std::int32_t* in = columnAt(x);
        for (std::size_t i = 0; i < span; ++i) h[i] += in[i];
    }
    TRGB24* out = view.DRow[std::size_t(y - view.sY)];
    for (int x = view.sX; x <= view.eX; ++x) {
        if (x > view.sX) {
            // A column outside the picture counts nothing; the area's columns hold no such column.
            const bool leaves = x - radius - 1 >= 0, joins = x + radius <= w - 1;
            const std::int32_t* in = columnAt(joins ? x + radius : x);
            const std::int32_t* gone = columnAt(leaves ? x - radius - 1 : x);
            const std::int32_t keepIn = joins ? -1 : 0, keepGone = leaves ? -1 : 0;
            for (std::size_t i = 0; i < span; ++i) h[i] += (in[i] & keepIn) - (gone[i] & keepGone);
        }
        out[x - view.sX] = OilWinner(h, used, quotient);
    }
}

// The square's counts and sums slide along the row: a column leaves on the left and one joins on the
// right, pixel by pixel.
void OilPaintByPixels(const OilArea& o, const OilQuotients& quotient) {
    std::vector<std::int32_t> h(4 * o.used);
    const TIsa isa = ActiveIsa();
    for (int y = o.view.sY; y <= o.view.eY; ++y) OnIsa<OilRowByPixels>(isa, o, y, h.data(), quotient);
}

// The same counts and sums from a histogram per column of the area over the square's rows, kept up
// to date as the rows move down (a pixel leaves and one joins each column), and the square's
// histogram made from them. Integer sums both ways, so the results are the same; this way costs
// 4 used additions a pixel, in vector code, against 8 (2 radius + 1) scattered ones.
void OilPaintByColumns(const OilArea& o, const OilQuotients& quotient) {
    const TGfxBlockView& view = o.view;
    const int radius = o.radius, h = o.h;
    const std::size_t used = o.used, span = 4 * used;
    std::vector<std::int32_t> columns(std::size_t(o.aw) * span, 0);
    std::vector<std::int32_t> square(span);
    auto addRow = [&](int y, int sign) {
        const TRGB24* row = view.SRow[std::size_t(y)];
        std::int32_t* c = columns.data();
        for (int x = o.a.x0; x <= o.a.x1; ++x, c += span) {
            const std::size_t k = std::size_t(o.LevelAt(x, y));
            const TRGB24 p = row[x];
            c[k] += sign;
            c[used + k] += sign * p.B;
            c[2 * used + k] += sign * p.G;
            c[3 * used + k] += sign * p.R;
        }
    };
    for (int y = std::max(view.sY - radius, 0); y <= std::min(view.sY + radius, h - 1); ++y) addRow(y, 1);
    const TIsa isa = ActiveIsa();
    for (int y = view.sY; y <= view.eY; ++y) {
        if (y > view.sY) {
            if (y - radius - 1 >= 0) addRow(y - radius - 1, -1);
            if (y + radius <= h - 1) addRow(y + radius, 1);
        }
        OnIsa<OilRowByColumns>(isa, o, y, columns.data(), square.data(), quotient);
    }
}

} // namespace

void GfxOilPaint(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int radius, int levels) {
    // Out-of-range values never come from the controls; they are held in range as a control would.
    radius = std::clamp(radius, 1, 10);
    levels = std::clamp(levels, 0, 250);
    const int w = src.Width(), h = src.Height();
    OilArea o{view, Enlarged(view.BlockRect, radius, w, h), 0, radius, w, h, std::size_t(levels) + 1, {}};
    o.aw = o.a.x1 - o.a.x0 + 1;
    const int ah = o.a.y1 - o.a.y0 + 1;
    o.level.resize(std::size_t(o.aw) * std::size_t(ah));
    for (int y = o.a.y0; y <= o.a.y1; ++y) {
        const TRGB24* row = view.SRow[std::size_t(y)];
        std::uint8_t* out = &o.level[std::size_t(y - o.a.y0) * std::size_t(o.aw)];
        for (int x = o.a.x0; x <= o.a.x1; ++x) {
            const TRGB24 p = row[x];
            const int luma = (7471 * p.B + 38470 * p.G + 19595 * p.R) >> 16;
            out[x - o.a.x0] = std::uint8_t(MulDiv(luma, levels, 255));
        }
    }
    static const OilQuotients quotient;
    // Whole histograms of 4 used entries in vector code against 8 (2 radius + 1) scattered updates a
    // pixel: measured, the histograms win up to about 16 (2 radius + 1) levels, and past 192 levels
    // their column table (16 bytes a level and column) no longer pays for itself.
    if (o.used <= std::min<std::size_t>(16 * (2 * radius + 1), 192))
        OilPaintByColumns(o, quotient);
    else
        OilPaintByPixels(o, quotient);
}

void GfxDiffuse(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int maxRetries, int maxDistance,
                int strength) {
    maxRetries = std::clamp(maxRetries, 1, 10);
    maxDistance = std::clamp(maxDistance, 3, 255);
    strength = std::clamp(strength, 1, 50);
    const TArea a = Enlarged(view.BlockRect, maxDistance, src.Width(), src.Height());
    const int cw = a.x1 - a.x0, ch = a.y1 - a.y0;
    const std::size_t stride = std::size_t(cw) + 1;

    std::vector<TRGB24> work(stride * (std::size_t(ch) + 1));
    for (int i = 0; i <= ch; ++i)
        std::memcpy(&work[std::size_t(i) * stride], view.SRow[std::size_t(a.y0 + i)] + a.x0, stride * 3);

    const int s = std::max(strength, 3), half = s / 2;
    BlockRandom random(view.GfxRandomSeed, view.Block);
    for (int i = 0; i <= ch; ++i)
        for (int j = 0; j <= cw; ++j) {
            TRGB24& entry = work[std::size_t(i) * stride + std::size_t(j)];
            const int b = Brightness(entry);
            for (int t = 0; t < maxRetries; ++t) {
                const int rx = random.Below(s);
                const int ry = random.Below(s);
                const int nx = j + half - rx, ny = i + half - ry;
                // The last row and column are never candidates; outside, the entry is its own
                // candidate, which ends the tries without a change (maxDistance is at least 3).
                if (nx < 0 || nx >= cw || ny < 0 || ny >= ch) break;
                const TRGB24 candidate = work[std::size_t(ny) * stride + std::size_t(nx)];
                const int d = b - Brightness(candidate);
                if ((d < 0 ? -d : d) < maxDistance) {
                    entry = candidate;
                    break;
                }
            }
        }

    for (int y = view.sY; y <= view.eY; ++y)
        std::memcpy(view.DRow[std::size_t(y - view.sY)],
                    &work[std::size_t(y - a.y0) * stride + std::size_t(view.sX - a.x0)],
                    std::size_t(view.eX - view.sX + 1) * 3);
}

} // namespace rovidiro

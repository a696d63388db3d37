// Oil paint and Diffuse: two neighbourhood effects that work on the block enlarged by a margin on
// every side (clipped to the picture).
#include "engine/catalogue.h"
#include "engine/filters/filter_support.h"
#include "engine/gfx_math.h"

#include <algorithm>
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

} // namespace

void GfxOilPaint(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int radius, int levels) {
    // Out-of-range values never come from the controls; they are held in range as a control would.
    radius = std::clamp(radius, 1, 10);
    levels = std::clamp(levels, 0, 250);
    const int w = src.Width(), h = src.Height();
    const TArea a = Enlarged(view.BlockRect, radius, w, h);
    const int aw = a.x1 - a.x0 + 1, ah = a.y1 - a.y0 + 1;

    std::vector<std::uint8_t> level(std::size_t(aw) * std::size_t(ah));
    for (int y = a.y0; y <= a.y1; ++y) {
        const TRGB24* row = view.SRow[std::size_t(y)];
        std::uint8_t* out = &level[std::size_t(y - a.y0) * std::size_t(aw)];
        for (int x = a.x0; x <= a.x1; ++x) {
            const TRGB24 p = row[x];
            const int luma = (7471 * p.B + 38470 * p.G + 19595 * p.R) >> 16;
            out[x - a.x0] = std::uint8_t(MulDiv(luma, levels, 255));
        }
    }

    // The square's counts and sums slide along the row: a column leaves on the left and one joins
    // on the right. Counts and sums are exact integers, so the result equals a fresh count per pixel.
    // Counts apart from the sums keep the search for the winner on one short array.
    std::int32_t count[256];
    struct Sums {
        std::int32_t r, g, b;
    };
    Sums sums[256];
    const std::size_t used = std::size_t(levels) + 1;
    auto column = [&](int x, int ya, int yb, int sign) {
        const std::uint8_t* lv = &level[std::size_t(ya - a.y0) * std::size_t(aw) + std::size_t(x - a.x0)];
        for (int y = ya; y <= yb; ++y, lv += aw) {
            const std::uint8_t* p = &view.SRow[std::size_t(y)][x].B;
            const int k = *lv;
            count[k] += sign;
            sums[k].b += sign * p[0];
            sums[k].g += sign * p[1];
            sums[k].r += sign * p[2];
        }
    };
    for (int y = view.sY; y <= view.eY; ++y) {
        // Rows of the square are clipped to the picture, so they lie inside the enlarged area.
        const int ya = std::max(y - radius, 0), yb = std::min(y + radius, h - 1);
        std::fill_n(count, used, 0);
        std::fill_n(sums, used, Sums{0, 0, 0});
        for (int x = std::max(view.sX - radius, 0); x <= std::min(view.sX + radius, w - 1); ++x)
            column(x, ya, yb, 1);
        TRGB24* out = view.DRow[std::size_t(y - view.sY)];
        for (int x = view.sX; x <= view.eX; ++x) {
            if (x > view.sX) {
                if (x - radius - 1 >= 0) column(x - radius - 1, ya, yb, -1);
                if (x + radius <= w - 1) column(x + radius, ya, yb, 1);
            }
            // The lowest level wins a tie (a new winner needs a strictly larger count): the first
            // level that holds the largest count.
            std::int32_t c = 0;
            for (std::size_t k = 0; k < used; ++k) c = std::max(c, count[k]);
            std::size_t best = 0;
            while (count[best] != c) ++best;
            // The pixel itself is always counted, so c > 0.
            out[x - view.sX] = {std::uint8_t(sums[best].b / c), std::uint8_t(sums[best].g / c),
                                std::uint8_t(sums[best].r / c)};
        }
    }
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

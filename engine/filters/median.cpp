// Rank filters: the percentile median over a circular or square kernel, the hybrid median and the
// median-based sharpen. Every channel is ranked on its own, and every output pixel depends on the
// source alone, so blocks and threads never influence the result.
#include "engine/catalogue.h"
#include "engine/filters/filter_support.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace rovidiro {

namespace {

// Beyond this radius a bin of the window histogram could overflow its 32-bit count.
constexpr int kMaxMedianRadius = 23169;
static_assert((2LL * kMaxMedianRadius + 1) * (2LL * kMaxMedianRadius + 1) <= INT32_MAX);
// A guard for values no control gives (its range ends at 7): the sets and their network stay small.
constexpr int kMaxHybridLevel = 64;

// Top and left edges mirror without repeating the edge line, bottom and right edges repeat it
// (MirrorRepeat).

// One channel's histogram of the window, its current rank value and how many samples lie below it.
struct TRankChannel {
    std::int32_t bins[256];
    int value;
    int below;

    // The smallest value with more than t samples at or below it, found from scratch.
    void Seek(int t) {
        int v = 0, acc = 0;
        while (acc + bins[v] <= t) acc += bins[v++];
        value = v;
        below = acc;
    }

    // Moves the value to the rank t again after the window has changed and below has been kept up.
    // The walk stays inside 0..255: there are samples below the value while below > t, and the
    // window holds more than t samples in all.
    void Settle(int t) {
        if (below > t) {
            do below -= bins[--value];
            while (below > t);
        } else {
            while (below + bins[value] <= t) below += bins[value++];
        }
    }
};

struct TMedianWindow {
    TRankChannel b, g, r;

    void Clear() {
        std::fill(std::begin(b.bins), std::end(b.bins), 0);
        std::fill(std::begin(g.bins), std::end(g.bins), 0);
        std::fill(std::begin(r.bins), std::end(r.bins), 0);
    }
    void Add(TRGB24 p) {
        ++b.bins[p.B];
        ++g.bins[p.G];
        ++r.bins[p.R];
    }
};

// Where the pixels that leave and enter one kernel row lie: at step i of a run of steps they are
// out[i] and in[i].
struct TSlideRow {
    const TRGB24* out;
    const TRGB24* in;
};

// Removes the cells that leave the window and adds those that enter it, keeping each channel's
// below-count: (a - v) >> 31 is -1 for a < v, else 0.
inline void Slide(TMedianWindow& w, const TSlideRow* rows, int rowCount, int i) {
    const int vB = w.b.value, vG = w.g.value, vR = w.r.value;
    int dB = 0, dG = 0, dR = 0;
    for (int k = 0; k < rowCount; ++k) {
        const TRGB24 out = rows[k].out[i];
        const TRGB24 in = rows[k].in[i];
        --w.b.bins[out.B];
        ++w.b.bins[in.B];
        dB += ((out.B - vB) >> 31) - ((in.B - vB) >> 31);
        --w.g.bins[out.G];
        ++w.g.bins[in.G];
        dG += ((out.G - vG) >> 31) - ((in.G - vG) >> 31);
        --w.r.bins[out.R];
        ++w.r.bins[in.R];
        dR += ((out.R - vR) >> 31) - ((in.R - vR) >> 31);
    }
    w.b.below += dB;
    w.g.below += dG;
    w.r.below += dR;
}

// Comparators of Batcher's odd-even merge sort for n values: the network for the next power of two
// without the comparators that reach a position >= n. Reading those positions as +infinity, no
// comparator would ever move them, so what remains sorts any n values.
std::vector<std::pair<int, int>> SortingNetwork(int n) {
    int size = 1;
    while (size < n) size <<= 1;
    std::vector<std::pair<int, int>> network;
    for (int p = 1; p < size; p <<= 1)
        for (int k = p; k >= 1; k >>= 1)
            for (int j = k % p; j + k < size; j += 2 * k)
                for (int i = 0; i < k && i + j + k < n; ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) network.emplace_back(i + j, i + j + k);
    return network;
}

// Element-wise: the smaller byte to a, the larger to b. The two runs never overlap.
inline void CompareSwap(std::uint8_t* __restrict a, std::uint8_t* __restrict b, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint8_t u = a[i], v = b[i];
        a[i] = u < v ? u : v;
        b[i] = u < v ? v : u;
    }
}

// Copies pixels from .. from + count - 1 of a row, each column clamped to 0..last.
void GatherClamped(const TRGB24* row, int from, int count, int last, TRGB24* dst) {
    int i = 0;
    for (; i < count && from + i < 0; ++i) dst[i] = row[0];
    const int inside = std::max(0, std::min(count, last - from + 1) - i);
    if (inside > 0) std::copy_n(row + from + i, inside, dst + i);
    for (i += inside; i < count; ++i) dst[i] = row[last];
}

} // namespace

void GfxMedian(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int shape, int radius,
               int percentile) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    const int r = std::clamp(radius, 0, kMaxMedianRadius);
    const int p = std::clamp(percentile, 0, 100);
    const int lastX = src.Width() - 1, lastY = src.Height() - 1;
    const int rowCount = 2 * r + 1;

    // Half-width of every kernel row; the circle's +1 makes radius 1 the full 3 x 3 square.
    std::vector<int> hw(std::size_t(rowCount), r);
    long long cells = 0;
    for (int k = 0; k < rowCount; ++k) {
        if (shape == 0) {
            const long long dy = k - r;
            int dx = -r;
            while (dx * 1LL * dx + dy * dy > 1LL * r * r + 1) ++dx;
            hw[std::size_t(k)] = -dx;
        }
        cells += 2 * hw[std::size_t(k)] + 1;
    }
    const int t = int(((cells - 1) * p + 50) / 100);

    // Edge-mapped columns view.sX - r - 1 .. view.eX + r, all that the window ever touches along a row.
    const int colBase = view.sX - r - 1;
    std::vector<int> colMap(std::size_t(view.eX + r - colBase + 1));
    for (std::size_t i = 0; i < colMap.size(); ++i) colMap[i] = MirrorRepeat(colBase + int(i), lastX);
    // Columns at which a slide touches only columns inside the picture.
    const int directFrom = std::max(view.sX + 1, r + 1), directTo = std::min(view.eX, lastX - r);

    std::vector<const TRGB24*> rows(static_cast<std::size_t>(rowCount));
    std::vector<TSlideRow> single(static_cast<std::size_t>(rowCount)),
        direct(static_cast<std::size_t>(rowCount));
    // The window at the first column of the row; each row's starts from the one above it.
    TMedianWindow first, w;
    for (int y = view.sY; y <= view.eY; ++y) {
        for (int k = 0; k < rowCount; ++k)
            rows[std::size_t(k)] = view.SRow[std::size_t(MirrorRepeat(y - r + k, lastY))];

        if (y == view.sY) {
            first.Clear();
            for (int k = 0; k < rowCount; ++k) {
                const TRGB24* row = rows[std::size_t(k)];
                const int h = hw[std::size_t(k)];
                for (int x = view.sX - h; x <= view.sX + h; ++x)
                    first.Add(row[colMap[std::size_t(x - colBase)]]);
            }
            first.b.Seek(t);
            first.g.Seek(t);
            first.r.Seek(t);
        } else {
            // Both kernels are symmetric in dx and dy, so kernel column j spans rows -hw[j]..hw[j].
            for (int j = 0; j < rowCount; ++j) {
                const int h = hw[std::size_t(j)], col = colMap[std::size_t(view.sX - r + j - colBase)];
                single[std::size_t(j)] = {view.SRow[std::size_t(MirrorRepeat(y - 1 - h, lastY))] + col,
                                          view.SRow[std::size_t(MirrorRepeat(y + h, lastY))] + col};
            }
            Slide(first, single.data(), rowCount, 0);
            first.b.Settle(t);
            first.g.Settle(t);
            first.r.Settle(t);
        }
        w = first;

        TRGB24* out = view.DRow[std::size_t(y - view.sY)];
        out[0] = {std::uint8_t(w.b.value), std::uint8_t(w.g.value), std::uint8_t(w.r.value)};
        auto step = [&](int x, const TSlideRow* slide, int i) {
            Slide(w, slide, rowCount, i);
            w.b.Settle(t);
            w.g.Settle(t);
            w.r.Settle(t);
            out[x - view.sX] = {std::uint8_t(w.b.value), std::uint8_t(w.g.value), std::uint8_t(w.r.value)};
        };
        // Near the left and right edges every cell goes through the column map, one step at a time.
        auto edgeStep = [&](int x) {
            for (int k = 0; k < rowCount; ++k) {
                const int h = hw[std::size_t(k)];
                const TRGB24* row = rows[std::size_t(k)];
                single[std::size_t(k)] = {row + colMap[std::size_t(x - h - 1 - colBase)],
                                          row + colMap[std::size_t(x + h - colBase)]};
            }
            step(x, single.data(), 0);
        };
        int x = view.sX + 1;
        for (; x <= view.eX && x < directFrom; ++x) edgeStep(x);
        if (x <= directTo) {
            // Clear of both edges the cells of a kernel row lie side by side in its picture row.
            for (int k = 0; k < rowCount; ++k) {
                const int h = hw[std::size_t(k)];
                const TRGB24* row = rows[std::size_t(k)];
                direct[std::size_t(k)] = {row + (x - h - 1), row + (x + h)};
            }
            for (const int from = x; x <= directTo; ++x) step(x, direct.data(), x - from);
        }
        for (; x <= view.eX; ++x) edgeStep(x);
    }
}

void GfxHybridMedian(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int level) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    const int L = std::clamp(level, 0, kMaxHybridLevel);
    const int n = 4 * L + 1;
    const int lastX = src.Width() - 1, lastY = src.Height() - 1;

    // Offsets of the diagonal set, then of the cross set, each starting with the pixel itself.
    std::vector<std::pair<int, int>> offsets;
    offsets.reserve(std::size_t(2 * n));
    offsets.emplace_back(0, 0);
    for (int g = 1; g <= L; ++g)
        for (auto d : {std::pair{-g, -g}, {g, g}, {g, -g}, {-g, g}}) offsets.push_back(d);
    offsets.emplace_back(0, 0);
    for (int g = 1; g <= L; ++g)
        for (auto d : {std::pair{-g, 0}, {g, 0}, {0, -g}, {0, g}}) offsets.push_back(d);
    const std::vector<std::pair<int, int>> network = SortingNetwork(n);

    // The samples of a run of up to kChunk pixels, one plane per sample, so that the sorting network
    // ranks every channel of every pixel of the run at once. The sorted order is the one an insertion
    // sort gives, so the middle plane holds each set's median.
    constexpr int kChunk = 128;
    std::vector<TRGB24> planes(std::size_t(2 * n) * kChunk);
    auto plane = [&](int s) {
        return reinterpret_cast<std::uint8_t*>(planes.data() + std::size_t(s) * kChunk);
    };

    for (int y = view.sY; y <= view.eY; ++y) {
        for (int x0 = view.sX; x0 <= view.eX; x0 += kChunk) {
            const int count = std::min(kChunk, view.eX - x0 + 1), bytes = 3 * count;
            for (int s = 0; s < 2 * n; ++s) {
                const auto [dx, dy] = offsets[std::size_t(s)];
                GatherClamped(view.SRow[std::size_t(std::clamp(y + dy, 0, lastY))], x0 + dx, count, lastX,
                              planes.data() + std::size_t(s) * kChunk);
            }
            for (int set = 0; set < 2; ++set)
                for (const auto& [a, b] : network) CompareSwap(plane(set * n + a), plane(set * n + b), bytes);
            const std::uint8_t* mD = plane(2 * L);
            const std::uint8_t* mC = plane(n + 2 * L);
            const std::uint8_t* c = reinterpret_cast<const std::uint8_t*>(view.SRow[std::size_t(y)] + x0);
            std::uint8_t* out =
                reinterpret_cast<std::uint8_t*>(view.DRow[std::size_t(y - view.sY)] + (x0 - view.sX));
            for (int i = 0; i < bytes; ++i)
                out[i] = std::max(std::min(mD[i], mC[i]), std::min(std::max(mD[i], mC[i]), c[i]));
        }
    }
}

void GfxSharpen(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int strength) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    GfxMedian(view, scratch, src, 0, strength, 50);
    auto push = [](int v, int m) { return ClampByte(v + (127 * (v - m)) / 255); };
    for (int y = view.sY; y <= view.eY; ++y) {
        const TRGB24* s = view.SRow[std::size_t(y)] + view.sX;
        TRGB24* d = view.DRow[std::size_t(y - view.sY)];
        for (int i = 0; i <= view.eX - view.sX; ++i)
            d[i] = {push(s[i].B, d[i].B), push(s[i].G, d[i].G), push(s[i].R, d[i].R)};
    }
}

} // namespace rovidiro

// Rank filters: the percentile median over a circular or square kernel, the hybrid median and the
// median-based sharpen. Every channel is ranked on its own, and every output pixel depends on the
// source alone, so blocks and threads never influence the result.
// The median ranks in one of three ways, all exact, so every vector level gives the same picture: a
// window histogram slid along each row (any radius, any processor); for the large square kernel, a
// window histogram moved by whole column histograms; or, on the vector levels while the kernel is
// small, per-lane counts of the samples below a candidate, fixing the result bit by bit for many
// neighbouring pixels at once.
#include "engine/catalogue.h"
#include "engine/filters/filter_support.h"
#include "engine/filters/median_internal.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace rovidiro {

using namespace median_detail;

namespace {

// Beyond this radius a bin of the window histogram could overflow its 32-bit count.
constexpr int kMaxMedianRadius = 23169;
static_assert((2LL * kMaxMedianRadius + 1) * (2LL * kMaxMedianRadius + 1) <= INT32_MAX);
// A guard for values no control gives (its range ends at 7): the sets and their network stay small.
constexpr int kMaxHybridLevel = 64;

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
ROVIDIRO_VECTOR_BODY void CompareSwap(std::uint8_t* __restrict a, std::uint8_t* __restrict b, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint8_t u = a[i], v = b[i];
        a[i] = u < v ? u : v;
        b[i] = u < v ? v : u;
    }
}

// The samples of a run of up to kHybridChunk pixels, one plane per sample, so that the sorting network
// ranks every channel of every pixel of the run at once. The sorted order is the one an insertion
// sort gives, so the middle plane holds each set's median. Only minima and maxima of bytes: every
// vector width gives the same bits.
constexpr int kHybridChunk = 128;

ROVIDIRO_VECTOR_BODY void HybridRun(TRGB24* planes, const std::pair<int, int>* network, std::size_t pairs,
                                    int n, int L, int bytes, const TRGB24* centre, TRGB24* out) {
    auto plane = [planes](int s) {
        return reinterpret_cast<std::uint8_t*>(planes + std::size_t(s) * kHybridChunk);
    };
    for (int set = 0; set < 2; ++set)
        for (std::size_t k = 0; k < pairs; ++k)
            CompareSwap(plane(set * n + network[k].first), plane(set * n + network[k].second), bytes);
    const std::uint8_t* mD = plane(2 * L);
    const std::uint8_t* mC = plane(n + 2 * L);
    const std::uint8_t* c = reinterpret_cast<const std::uint8_t*>(centre);
    std::uint8_t* o = reinterpret_cast<std::uint8_t*>(out);
    for (int i = 0; i < bytes; ++i)
        o[i] = std::max(std::min(mD[i], mC[i]), std::min(std::max(mD[i], mC[i]), c[i]));
}

// Copies pixels from .. from + count - 1 of a row, each column clamped to 0..last.
void GatherClamped(const TRGB24* row, int from, int count, int last, TRGB24* dst) {
    int i = 0;
    for (; i < count && from + i < 0; ++i) dst[i] = row[0];
    const int inside = std::max(0, std::min(count, last - from + 1) - i);
    if (inside > 0) std::copy_n(row + from + i, inside, dst + i);
    for (i += inside; i < count; ++i) dst[i] = row[last];
}

TMedianKernel MakeKernel(int shape, int r, int p) {
    TMedianKernel kernel;
    kernel.r = r;
    const int rowCount = 2 * r + 1;
    // Half-width of every kernel row; the circle's +1 makes radius 1 the full 3 x 3 square.
    kernel.hw.assign(std::size_t(rowCount), r);
    for (int k = 0; k < rowCount; ++k) {
        if (shape == 0) {
            const long long dy = k - r;
            int dx = -r;
            while (dx * 1LL * dx + dy * dy > 1LL * r * r + 1) ++dx;
            kernel.hw[std::size_t(k)] = -dx;
        }
        kernel.cells += 2 * kernel.hw[std::size_t(k)] + 1;
    }
    kernel.t = int(((kernel.cells - 1) * p + 50) / 100);
    return kernel;
}

} // namespace

void GfxMedian(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int shape, int radius,
               int percentile) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    const int r = std::clamp(radius, 0, kMaxMedianRadius);
    const TMedianKernel kernel = MakeKernel(shape, r, std::clamp(percentile, 0, 100));
    if (CountingPays(kernel, CountingLanes())) {
        MedianByCounting(view, src, kernel);
        return;
    }
    if (shape != 0 && r >= kMinColumnRadius && r <= kMaxColumnRadius) {
        MedianByColumns(view, src, kernel);
        return;
    }
    MedianBySliding(view, src, kernel);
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

    std::vector<TRGB24> planes(std::size_t(2 * n) * kHybridChunk);

    for (int y = view.sY; y <= view.eY; ++y) {
        for (int x0 = view.sX; x0 <= view.eX; x0 += kHybridChunk) {
            const int count = std::min(kHybridChunk, view.eX - x0 + 1), bytes = 3 * count;
            for (int s = 0; s < 2 * n; ++s) {
                const auto [dx, dy] = offsets[std::size_t(s)];
                GatherClamped(view.SRow[std::size_t(std::clamp(y + dy, 0, lastY))], x0 + dx, count, lastX,
                              planes.data() + std::size_t(s) * kHybridChunk);
            }
            const TRGB24* c = view.SRow[std::size_t(y)] + x0;
            TRGB24* out = view.DRow[std::size_t(y - view.sY)] + (x0 - view.sX);
            Dispatched<HybridRun, TIsa::Avx512>(planes.data(), network.data(), network.size(), n, L, bytes, c,
                                                out);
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

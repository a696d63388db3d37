// The two separable smoothing filters: the box blur, an iterated moving average in 16.16 fixed point,
// and the recursive Gaussian blur. Both filter a working region around the block, down the columns
// first and then along the block's rows, and treat the region's edges like picture edges.
#include "engine/catalogue.h"
#include "engine/filters/gauss_common.h"
#include "engine/filters/gauss_lines.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace rovidiro {

namespace {

// Bytes of neighbouring columns blurred down together: long enough runs for the vector unit, short
// enough that a strip of the region stays in cache over all iterations.
constexpr int kBoxStripLanes = 384;
// Block rows blurred along together, their channels side by side as the lanes of one strip.
constexpr int kBoxRowGroup = 32;

// One moving average of 2r - 1 taps down h rows of n lanes (in and out are h x n bytes). Positions
// beyond the ends read the end rows. Sum is wide enough for 2r - 1 bytes; in 16 bits the scaling
// (sum * s) >> 16 is the high half of a 16-bit product, which every vector level has.
template <class Sum>
ROVIDIRO_VECTOR_BODY void BoxDown(const std::uint8_t* in, std::uint8_t* out, int h, std::size_t n, int r,
                                  std::uint32_t s, Sum* sum) {
    auto row = [&](int y) { return in + std::size_t(std::clamp(y, 0, h - 1)) * n; };
    for (std::size_t j = 0; j < n; ++j) sum[j] = Sum(Sum(r - 1) * in[j]);
    for (int t = 0; t < r; ++t) {
        const std::uint8_t* add = row(t);
        for (std::size_t j = 0; j < n; ++j) sum[j] = Sum(sum[j] + add[j]);
    }
    const Sum scale = Sum(s);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* dst = out + std::size_t(y) * n;
        for (std::size_t j = 0; j < n; ++j)
            dst[j] = std::uint8_t(
                (std::conditional_t<sizeof(Sum) == 2, std::uint32_t, std::uint64_t>(sum[j]) * scale) >> 16);
        if (y + 1 == h) break;
        const std::uint8_t* add = row(y + r);
        const std::uint8_t* sub = row(y - r + 1);
        for (std::size_t j = 0; j < n; ++j) sum[j] = Sum(sum[j] + add[j] - sub[j]);
    }
}

// The moving averages of every iteration in turn, from a into b and back, on the level in force; the
// result ends in a.
struct TBoxPasses {
    int r, iterations;
    std::uint32_t s;
    bool narrow; // the sums fit 16 bits and s does too
    void Run(std::vector<std::uint8_t>& a, std::vector<std::uint8_t>& b, int h, std::size_t n,
             std::vector<std::uint32_t>& wide, std::vector<std::uint16_t>& slim) const {
        for (int it = 0; it < iterations; ++it) {
            if (narrow)
                Dispatched<BoxDown<std::uint16_t>, TIsa::Avx512>(a.data(), b.data(), h, n, r, s, slim.data());
            else
                Dispatched<BoxDown<std::uint32_t>, TIsa::Avx512>(a.data(), b.data(), h, n, r, s, wide.data());
            std::swap(a, b);
        }
    }
};

} // namespace

void GfxBoxBlur(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int radius, int iterations) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    // Beyond 250 the rounded scale could lift a flat 255 to 256; below 1 there is no window.
    const int r = std::clamp(radius, 1, 250);
    const int n = std::max(iterations, 1);
    const std::uint32_t s = std::uint32_t(std::nearbyint(65536.0L / (2 * r - 1)));

    // 2r - 1 bytes sum to at most 255 (2r - 1), within 16 bits up to r = 129; s = 65536 (r = 1) is not.
    const TBoxPasses passes{r, n, s, r >= 2 && 255 * (2 * r - 1) <= 0xFFFF};

    const TWorkRegion g = GrowBlock(view, 2 * r, src.Width(), src.Height());
    const int w = g.Width(), h = g.Height();
    const int blockTop = view.sY - g.top, blockRows = view.eY - view.sY + 1;
    const std::size_t rowBytes = std::size_t(w) * 3;

    // Down the columns: every iteration over the whole region height, but only the block's rows are
    // kept, since the rows are blurred for the block alone.
    std::vector<TRGB24> rows(std::size_t(blockRows) * std::size_t(w));
    const std::size_t strip = std::min<std::size_t>(kBoxStripLanes, rowBytes);
    std::vector<std::uint8_t> a(std::size_t(h) * strip), b(std::size_t(h) * strip);
    std::vector<std::uint32_t> sums(std::max<std::size_t>(kBoxStripLanes, 3 * kBoxRowGroup));
    std::vector<std::uint16_t> narrowSums(sums.size());
    for (std::size_t l0 = 0; l0 < rowBytes; l0 += strip) {
        const std::size_t lanes = std::min(strip, rowBytes - l0);
        for (int y = 0; y < h; ++y)
            std::memcpy(a.data() + std::size_t(y) * lanes,
                        reinterpret_cast<const std::uint8_t*>(view.SRow[std::size_t(g.top + y)] + g.left) +
                            l0,
                        lanes);
        passes.Run(a, b, h, lanes, sums, narrowSums);
        for (int y = 0; y < blockRows; ++y)
            std::memcpy(reinterpret_cast<std::uint8_t*>(rows.data() + std::size_t(y) * std::size_t(w)) + l0,
                        a.data() + std::size_t(blockTop + y) * lanes, lanes);
    }

    // Along the block's rows: a group of rows is turned on its side so that the same moving average
    // runs down its columns, byte j of row i going to lane (j mod 3) * group + i of step j / 3 (the
    // rows of one channel side by side); then the block's columns go out.
    const int group = kBoxRowGroup;
    const std::size_t lanes = 3 * std::size_t(group);
    std::vector<std::uint8_t> ta(std::size_t(w) * lanes), tb(ta.size());
    std::vector<const std::uint8_t*> groupRows(static_cast<std::size_t>(group));
    std::vector<std::uint8_t*> outRows(static_cast<std::size_t>(group));
    for (int r0 = 0; r0 < blockRows; r0 += group) {
        const int count = std::min(group, blockRows - r0);
        // Lanes beyond the rows keep bytes of an earlier group (or zeros): lines of their own that
        // nobody reads.
        for (int i = 0; i < count; ++i) {
            groupRows[std::size_t(i)] =
                reinterpret_cast<const std::uint8_t*>(rows.data() + std::size_t(r0 + i) * std::size_t(w));
            outRows[std::size_t(i)] = reinterpret_cast<std::uint8_t*>(view.DRow[std::size_t(r0 + i)]);
        }
        gauss_lines::TurnRowsIntoBlock(groupRows.data(), count, rowBytes, ta.data(), std::size_t(group));
        passes.Run(ta, tb, w, lanes, sums, narrowSums);
        gauss_lines::TurnBlockIntoRows(outRows.data(), count, 3 * std::size_t(view.eX - view.sX + 1),
                                       ta.data() + std::size_t(view.sX - g.left) * lanes, std::size_t(group));
    }
}

void GfxGaussianBlur(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int iterations,
                     float radius) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    const TWorkRegion g = GrowBlock(view, CeilRadius(radius), src.Width(), src.Height());
    const TRecursiveGauss coefficients = RecursiveGaussFor(radius, iterations);
    const int w = g.Width(), h = g.Height();
    const int blockRows = view.eY - view.sY + 1;
    const std::size_t rowBytes = std::size_t(w) * 3;

    // Down the region's columns straight from the source; only the block's rows are kept, since
    // only they are blurred along.
    std::vector<const std::uint8_t*> regionRows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        regionRows[std::size_t(y)] =
            reinterpret_cast<const std::uint8_t*>(view.SRow[std::size_t(g.top + y)] + g.left);
    std::vector<std::uint8_t> vertical(std::size_t(blockRows) * rowBytes);
    std::vector<std::uint8_t*> verticalRows(static_cast<std::size_t>(blockRows));
    for (int y = 0; y < blockRows; ++y)
        verticalRows[std::size_t(y)] = vertical.data() + std::size_t(y) * rowBytes;
    RecursiveBlurColumns(regionRows.data(), h, rowBytes, view.sY - g.top, view.eY - g.top,
                         verticalRows.data(), coefficients);

    // Along the block's rows, the block's columns straight into the block.
    std::vector<std::uint8_t*> blockRowsOut(static_cast<std::size_t>(blockRows));
    for (int y = 0; y < blockRows; ++y)
        blockRowsOut[std::size_t(y)] = reinterpret_cast<std::uint8_t*>(view.DRow[std::size_t(y)]);
    RecursiveBlurRows(verticalRows.data(), blockRows, w, 3, view.sX - g.left, view.eX - g.left,
                      blockRowsOut.data(), coefficients);
}

} // namespace rovidiro

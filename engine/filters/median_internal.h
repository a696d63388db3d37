// What the percentile median's three ways of ranking share: the kernel, the limits that decide
// between them, and the ways themselves. All three are exact, so every vector level gives the same
// picture.
#pragma once

#include "engine/filters/filter_support.h"

#include <vector>

namespace rovidiro::median_detail {

// The half-widths of the kernel rows and the rank position, shared by every way of ranking.
struct TMedianKernel {
    int r = 0;
    std::vector<int> hw; // kernel row k covers columns -hw[k] .. hw[k]
    long long cells = 0;
    int t = 0;
};

// The square kernel moves its window one column to the right by adding one column's histogram and
// taking away another's, however large the radius: the column histograms follow the output row down,
// one cell out and one in per column and row. Counts of a column stay within 2r + 1 cells and those
// of a window within (2r + 1)^2, both inside 16 bits up to this radius.
constexpr int kMaxColumnRadius = 127;
static_assert((2 * kMaxColumnRadius + 1) * (2 * kMaxColumnRadius + 1) <= 65535);
// From this radius on, adding and taking away two column histograms per pixel costs less than a cell
// in and out per kernel row (measured on one thread: even near radius 28, about a third less at 40,
// a fifth of the time at 100).
constexpr int kMinColumnRadius = 28;

// Radii up to this may rank by counting: the window holds at most 65025 cells, which a 16-bit counter
// holds, and a kernel row at most 255, which a byte counter holds.
constexpr int kMaxCountingRadius = 127;
static_assert((2 * kMaxCountingRadius + 1) * (2 * kMaxCountingRadius + 1) <= 65535);

// Counting costs a compare per kernel cell and bit for a whole group of lanes, sliding two histogram
// updates per kernel row for every pixel, so the kernel width up to which counting pays grows with
// the lanes. Measured crossovers: 14 cells per row at 32 lanes (radius 9 for the circle, 6 for the
// square) and 30 at 64 (radius 19 and 14; there two output rows share their loads as well); the line
// through both is half a cell per lane less two.
constexpr int CountingCellsPerRow(int lanes) {
    return lanes > 1 ? lanes / 2 - 2 : 0;
}

inline bool CountingPays(const TMedianKernel& kernel, int lanes) {
    return lanes > 1 && kernel.r <= kMaxCountingRadius &&
           kernel.cells <= CountingCellsPerRow(lanes) * (2LL * kernel.r + 1);
}

// The lanes the counting kernel ranks at once on the active level; 0 where it has none (Baseline).
int CountingLanes();

// Ranks by per-lane counts of the samples below a candidate (CountingPays must hold for the lanes
// of the active level).
void MedianByCounting(const TGfxBlockView& view, const Bitmap24& src, const TMedianKernel& kernel);
// Ranks by a window histogram slid along each row: any kernel, any radius, any level.
void MedianBySliding(const TGfxBlockView& view, const Bitmap24& src, const TMedianKernel& kernel);
// Ranks the square kernel by a window histogram moved by whole column histograms (radius up to
// kMaxColumnRadius).
void MedianByColumns(const TGfxBlockView& view, const Bitmap24& src, const TMedianKernel& kernel);

} // namespace rovidiro::median_detail

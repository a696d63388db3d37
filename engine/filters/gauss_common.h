// Pieces shared by the Gaussian-weighted filters: the working region grown around a block, the sampled
// Gaussian weights, and the recursive (IIR) Gaussian that blurs a plane of bytes at a cost per value
// that does not depend on the radius.
#pragma once

#include "engine/filters/vector_dispatch.h"

#include "engine/gfx_filter_context.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rovidiro {

// The block in hand grown by a margin on every side and clamped to the picture; bounds inclusive.
struct TWorkRegion {
    int left = 0, top = 0, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

TWorkRegion GrowBlock(const TGfxBlockView& c, int margin, int pictureWidth, int pictureHeight);

// The smallest integer not below radius, never negative; a radius that is not a number gives 0.
int CeilRadius(long double radius);

// weights[i] = exp(i^2 * e) * c for i = 0..ceil(radius), each held in single precision. A radius that is
// not positive, or whose Gaussian leaves the float range, gives the single weight 1: a kernel that
// leaves every value as it is.
void GfxGaussKernel(float radius, std::vector<float>& weights);

// Coefficients of the recursive Gaussian, each held in single precision as it is computed.
struct TRecursiveGauss {
    float sigma = 0, q = 0, lambda = 0, nu = 0, b = 0, p = 0;
    int passes = 1; // causal + anti-causal sweeps per line
};

// Gaussian blur (IIR): radius in pixels and any number of passes (below 1 counts as 1).
TRecursiveGauss RecursiveGaussFor(float radius, int passes);
// The two-pass luma blur of UnSharpen and Clarity, with its fixed sigma correction.
TRecursiveGauss RecursiveLumaGaussFor(int radius);

// The blur runs on the level in force (ActiveIsa(), engine/filters/vector_dispatch.h), and every level
// gives the same bytes; tests run each one the processor has.
// The vertical half of the blur: h rows of n bytes each (in[y], channels interleaved, so every byte
// position is a line of its own) are loaded as value / 255, filtered down, and rows first..last of
// the result are stored as Trunc(f * p) at out[y - first]. in and out may be the same rows.
void RecursiveBlurColumns(const std::uint8_t* const* in, int h, std::size_t n, int first, int last,
                          std::uint8_t* const* out, const TRecursiveGauss& g);

// The horizontal half: each of `rows` rows of w pixels of `channels` interleaved bytes (in[r]) is
// filtered along, and pixels first..last of the result go to out[r] from its start. in and out may
// be the same rows.
void RecursiveBlurRows(const std::uint8_t* const* in, int rows, int w, int channels, int first, int last,
                       std::uint8_t* const* out, const TRecursiveGauss& g);

// Blurs a plane of h rows of w pixels of `channels` interleaved bytes (rows packed, no padding) in
// place: every column down, then rows firstRow..lastRow along; rows outside firstRow..lastRow keep the
// vertical result only.
void RecursiveBlurPlane(std::uint8_t* plane, int w, int h, int channels, int firstRow, int lastRow,
                        const TRecursiveGauss& g);

// The line operation, `passes` times a causal and an anti-causal sweep, on `lanes` lines of `steps`
// values each, stored step-major (value i of line j at f[i * lanes + j]), with the values in 0..1 as
// the blur loads them; for tests of the sweeps themselves. Coefficients outside the bounds of the
// vector levels' double road take the extended one.
void RecursiveLines(float* f, int steps, int lanes, const TRecursiveGauss& g);

} // namespace rovidiro

// Pieces shared by the Gaussian-weighted filters: the working region grown around a block, the sampled
// Gaussian weights, and the recursive (IIR) Gaussian that blurs a plane of bytes at a cost per value
// that does not depend on the radius.
#pragma once

#include "engine/gfx_filter_context.h"

#include <cstdint>
#include <vector>

namespace rovidiro {

// The block in hand grown by a margin on every side and clamped to the picture; bounds inclusive.
struct TWorkRegion {
    int left = 0, top = 0, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

TWorkRegion GrowBlock(const TGfxFilterContext& c, int margin, int pictureWidth, int pictureHeight);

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

// Blurs a plane of h rows of w pixels of `channels` interleaved bytes (rows packed, no padding) in
// place: every column down, then rows firstRow..lastRow along. Each line is loaded as value / 255,
// filtered `passes` times and stored back as Trunc(f * p); rows outside firstRow..lastRow keep the
// vertical result only.
void RecursiveBlurPlane(std::uint8_t* plane, int w, int h, int channels, int firstRow, int lastRow,
                        const TRecursiveGauss& g);

} // namespace rovidiro

// Filters built on a Gaussian-weighted neighbourhood: the selective blur, which averages each channel
// only over neighbours within a threshold of the centre, and UnSharpen and Clarity, which change the
// luma alone, using a recursive blur of it.
#include "engine/catalogue.h"
#include "engine/color_tables.h"
#include "engine/filters/filter_support.h"
#include "engine/filters/gauss_common.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace rovidiro {

namespace {

// Lanes (bytes of neighbouring pixels) summed together: few enough that the sums of all taps stay in
// the first-level cache, a whole number of pixels.
constexpr std::size_t kChunkLanes = 3 * 128;

// The running sums of one chunk of lanes and the values one tap adds.
struct TTapScratch {
    float sum[kChunkLanes], weightSum[kChunkLanes], next[kChunkLanes];
    double product[kChunkLanes];
    void Clear(std::size_t n) {
        std::fill_n(sum, n, 0.0f);
        std::fill_n(weightSum, n, 0.0f);
    }
};

// Adds one tap to n lanes starting at lane `first`: v * weight to the sum and weight to the weight
// sum where v lies within threshold of the lane's centre value. A tap outside the threshold adds +0,
// which leaves both sums exactly as they were, so the loop needs no branch.
//
// The sum is formed in extended precision and then held in single precision. The product of a byte
// and a float is exact in double, and so is the double sum whenever its exact error (two-sum) is
// zero; an exact sum rounds to float just as the extended one does. Where any lane's double sum is
// inexact the tap is redone in extended precision: with weights spanning many orders of magnitude a
// double or float sum could round differently. The weight sum adds two floats, which an extended sum
// rounded to float and a plain float sum give alike.
void AddTap(const std::uint8_t* centre, const std::uint8_t* tap, std::size_t first, std::size_t n,
            int threshold, float weight, TTapScratch& s) {
    float* const sum = s.sum + first;
    float* const weightSum = s.weightSum + first;
    float* const next = s.next + first;
    double* const product = s.product + first;
    const std::uint32_t weightBits = std::bit_cast<std::uint32_t>(weight);
    const std::uint32_t span = std::uint32_t(threshold) * 2;
    for (std::size_t j = 0; j < n; ++j) {
        const int v = tap[j];
        // centre - threshold <= v <= centre + threshold, as an all-ones or all-zeros mask.
        const std::uint32_t inside =
            0u - std::uint32_t(std::uint32_t(v - int(centre[j]) + threshold) <= span);
        const float wv = std::bit_cast<float>(weightBits & inside);
        product[j] = double(v) * double(wv);
        weightSum[j] += wv;
    }
    std::uint64_t errorBits = 0; // any error other than +-0 leaves a bit below the sign bit
    for (std::size_t j = 0; j < n; ++j) {
        const double a = sum[j], p = product[j];
        const double total = a + p;
        const double pPart = total - a;
        const double error = (a - (total - pPart)) + (p - pPart);
        next[j] = float(total);
        errorBits |= std::bit_cast<std::uint64_t>(error);
    }
    if ((errorBits << 1) == 0)
        std::copy_n(next, n, sum);
    else
        for (std::size_t j = 0; j < n; ++j) sum[j] = float(static_cast<long double>(sum[j]) + product[j]);
}

// One tap over a run of lanes: its bytes (lane j at bytes[j]) and its weight.
struct TTap {
    const std::uint8_t* bytes;
    float weight;
};

// AddTap for kCount taps in order where every sum is known to be exact in double (SumsAreExact): one
// rounding to float per tap as before, but the running sums stay in registers across the taps.
// kFused rounds each sum once from its exact value with a single-precision fused multiply-add: the
// double sum is exact, so its rounding to float is that of the exact value too, and single precision
// takes twice the lanes of a vector and one instruction for the widening, product, sum and narrowing.
template <int kCount, bool kFused>
inline void AddTapsExactBody(const std::uint8_t* centre, const TTap* taps, std::size_t first, std::size_t n,
                             int threshold, TTapScratch& s) {
    float* const sum = s.sum + first;
    float* const weightSum = s.weightSum + first;
    const std::uint32_t span = std::uint32_t(threshold) * 2;
    std::uint32_t weightBits[kCount];
    const std::uint8_t* bytes[kCount];
    for (int t = 0; t < kCount; ++t) {
        weightBits[t] = std::bit_cast<std::uint32_t>(taps[t].weight);
        bytes[t] = taps[t].bytes;
    }
    for (std::size_t j = 0; j < n; ++j) {
        const int c = centre[j];
        float total = sum[j], weights = weightSum[j];
        for (int t = 0; t < kCount; ++t) {
            const int v = bytes[t][j];
            const std::uint32_t inside = 0u - std::uint32_t(std::uint32_t(v - c + threshold) <= span);
            const float wv = std::bit_cast<float>(weightBits[t] & inside);
            if constexpr (kFused)
                total = std::fma(float(v), wv, total);
            else
                total = float(double(total) + double(v) * double(wv));
            weights += wv;
        }
        sum[j] = total;
        weightSum[j] = weights;
    }
}

// Bodies of the hot loops for the vector levels, chosen at run time: the only products are exact and
// the fused sums round like the double ones, so neither the width of the vectors nor the fusing
// changes a result. The plain level keeps the double sums, which need no fused instruction.
template <bool kFused>
ROVIDIRO_VECTOR_BODY void AddTapExact(const std::uint8_t* centre, const TTap& tap, std::size_t first,
                                      std::size_t n, int threshold, TTapScratch& s) {
    AddTapsExactBody<1, kFused>(centre, &tap, first, n, threshold, s);
}

ROVIDIRO_VECTOR_BODY void AddFourTapsExact(const std::uint8_t* centre, const TTap* taps, std::size_t first,
                                           std::size_t n, int threshold, TTapScratch& s) {
    AddTapsExactBody<4, false>(centre, taps, first, n, threshold, s);
}

template <bool kFused>
ROVIDIRO_VECTOR_BODY void AddEightTapsExact(const std::uint8_t* centre, const TTap* taps, std::size_t first,
                                            std::size_t n, int threshold, TTapScratch& s) {
    AddTapsExactBody<8, kFused>(centre, taps, first, n, threshold, s);
}

// The exact bodies on the plain level, in double, four taps a pass: eight hold more sums in flight
// than its registers.
[[gnu::always_inline]] inline void AddTapsExactPlain(const std::uint8_t* centre, const TTap* taps, int count,
                                                     std::size_t first, std::size_t n, int threshold,
                                                     TTapScratch& s) {
    int t = 0;
    for (; t + 4 <= count; t += 4) AddFourTapsExact(centre, taps + t, first, n, threshold, s);
    for (; t < count; ++t) AddTapExact<false>(centre, taps[t], first, n, threshold, s);
}

// The exact bodies at the active level, AVX-512 included: fused on the vector levels, in double on
// the plain one.
[[gnu::always_inline]] inline void AddTapsExact(const std::uint8_t* centre, const TTap* taps, int count,
                                                std::size_t first, std::size_t n, int threshold,
                                                TTapScratch& s) {
    const TIsa isa = ActiveIsa();
    if (isa == TIsa::Baseline) return AddTapsExactPlain(centre, taps, count, first, n, threshold, s);
    int t = 0;
    for (; t + 8 <= count; t += 8)
        OnIsa<AddEightTapsExact<true>>(isa, centre, taps + t, first, n, threshold, s);
    for (; t < count; ++t) OnIsa<AddTapExact<true>>(isa, centre, taps[t], first, n, threshold, s);
}

// Adds taps[0..count) in order to the lanes first .. first + n - 1.
void AddTaps(const std::uint8_t* centre, const TTap* taps, int count, std::size_t first, std::size_t n,
             int threshold, bool exactSums, TTapScratch& s) {
    if (exactSums) {
        AddTapsExact(centre, taps, count, first, n, threshold, s);
        return;
    }
    for (int t = 0; t < count; ++t) AddTap(centre, taps[t].bytes, first, n, threshold, taps[t].weight, s);
}

// Whether every sum that AddTap forms for these weights is exact in double, so that its check can be
// left out. Each product of a byte and a weight is a multiple of the smallest nonzero weight's unit
// in the last place u, and so is each partial sum, a float not below that weight or 0. No sum
// exceeds 255 times the weights of the whole window, grown by a factor 1 + 2^-24 at most for each
// tap, so below 2^53·u every sum is a multiple of u that double precision holds exactly. A last
// factor 1 + 2^-40 covers the roundings of the bound itself.
bool SumsAreExact(const std::vector<float>& weight) {
    float smallest = INFINITY;
    long double window = 0;
    for (std::size_t i = 0; i < weight.size(); ++i) {
        if (weight[i] > 0) smallest = std::min(smallest, weight[i]);
        window += (i == 0 ? 1 : 2) * static_cast<long double>(weight[i]);
    }
    if (!(smallest < INFINITY)) return true; // no weight adds anything
    const long double unit = std::nextafter(smallest, INFINITY) - smallest;
    const long double taps = 2 * static_cast<long double>(weight.size()) - 1;
    const long double largest = 255 * window * std::pow(1 + 0x1p-24L, taps) * (1 + 0x1p-40L);
    return largest < 0x1p53L * unit;
}

// Round(sum / weightSum), ties to even, for lanes 0 .. n - 1 of the scratch. A quotient of two floats
// that is not a half-integer lies at least 2^-26 from one, so the double quotient rounds exactly like
// the extended one. Adding and taking away 1.5 * 2^52 rounds a double below 2^51 to an integer in the
// default rounding mode. Free of branches, the loop vectorises.
ROVIDIRO_VECTOR_BODY void RoundRatios(const TTapScratch& s, std::size_t n, std::uint8_t* out) {
    constexpr double kRound = 6755399441055744.0;
    for (std::size_t j = 0; j < n; ++j) {
        const double q = double(s.sum[j]) / double(s.weightSum[j]);
        // q clamped to 0..255, not a number giving 0, as a blend of bit patterns: the compiler does
        // not turn a choice of floating-point values into one without a branch.
        const std::uint64_t keep = 0 - std::uint64_t(q > 0), cap = 0 - std::uint64_t(q >= 255);
        const double clamped = std::bit_cast<double>((std::bit_cast<std::uint64_t>(q) & keep & ~cap) |
                                                     (std::bit_cast<std::uint64_t>(255.0) & cap));
        out[j] = std::uint8_t(std::int32_t((clamped + kRound) - kRound));
    }
}

// The blurred luma Yb of every pixel of the region grown around the block by radius, as bytes (rows
// of region.Width()); the rows are blurred for the block's rows only, the only ones read.
std::vector<std::uint8_t> BlurredLuma(const TGfxBlockView& c, int radius, int pictureWidth, int pictureHeight,
                                      TWorkRegion& region) {
    region = GrowBlock(c, radius, pictureWidth, pictureHeight);
    const int w = region.Width(), h = region.Height();
    std::vector<std::uint8_t> luma(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const TRGB24* src = c.SRow[std::size_t(region.top + y)] + region.left;
        std::uint8_t* dst = luma.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) dst[x] = std::uint8_t(RGBToLuma(PackPixel(src[x])));
    }
    RecursiveBlurPlane(luma.data(), w, h, 1, c.sY - region.top, c.eY - region.top,
                       RecursiveLumaGaussFor(radius));
    return luma;
}

} // namespace

void GfxSelectiveGaussian(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int threshold,
                          float radius) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    std::vector<float> weight;
    GfxGaussKernel(radius, weight);
    const int m = int(weight.size()) - 1;
    // Every byte lies within 255 of any other, so larger thresholds change nothing.
    const int t = std::clamp(threshold, 0, 255);
    const TWorkRegion g = GrowBlock(view, m, src.Width(), src.Height());
    const bool exactSums = SumsAreExact(weight);
    const int w = g.Width();
    const std::size_t rowBytes = std::size_t(w) * 3;
    std::vector<TTap> taps(weight.size() * 2);

    // Each block row is blurred down the columns over the region's width, then along the row: the
    // horizontal pass reads no other row, so one row of vertical results is all it keeps. The window
    // is cut at the region's edges, which lie at the picture's edges or m beyond the block, so every
    // block pixel sees the samples of a whole-picture run.
    std::vector<std::uint8_t> row(rowBytes);
    TTapScratch tapSums;
    constexpr int kChunkPixels = int(kChunkLanes / 3);
    for (int y = view.sY; y <= view.eY; ++y) {
        const int kFirst = std::max(-m, g.top - y), kLast = std::min(m, g.bottom - y);
        for (std::size_t c0 = 0; c0 < rowBytes; c0 += kChunkLanes) {
            const std::size_t n = std::min(kChunkLanes, rowBytes - c0);
            const std::uint8_t* centre = &view.SRow[std::size_t(y)][g.left].B + c0;
            for (int k = kFirst; k <= kLast; ++k)
                taps[std::size_t(k - kFirst)] = {&view.SRow[std::size_t(y + k)][g.left].B + c0,
                                                 weight[std::size_t(std::abs(k))]};
            tapSums.Clear(n);
            AddTaps(centre, taps.data(), kLast - kFirst + 1, 0, n, t, exactSums, tapSums);
            Dispatched<RoundRatios>(tapSums, n, row.data() + c0);
        }

        // Along the row; the centre is now the vertical result. Column j + k of the region feeds block
        // column j only while it lies inside the region, so each tap covers a run of the block: the
        // taps that cover the whole chunk are added together, the others one by one.
        TRGB24* out = view.DRow[std::size_t(y - view.sY)];
        for (int c0 = view.sX - g.left; c0 <= view.eX - g.left; c0 += kChunkPixels) {
            const int c1 =
                std::min(c0 + kChunkPixels - 1, view.eX - g.left); // block columns c0..c1 of the region
            const std::size_t lanes = std::size_t(c1 - c0 + 1) * 3;
            const std::uint8_t* centre = row.data() + std::size_t(c0) * 3;
            tapSums.Clear(lanes);
            int whole = 0; // taps gathered that cover c0..c1
            for (int k = std::max(-m, -c1); k <= std::min(m, w - 1 - c0); ++k) {
                const int first = std::max(c0, -k), last = std::min(c1, w - 1 - k);
                if (first > last) continue;
                const TTap tap{row.data() + std::size_t(first + k) * 3, weight[std::size_t(std::abs(k))]};
                if (first == c0 && last == c1) {
                    taps[std::size_t(whole++)] = tap;
                    continue;
                }
                AddTaps(centre, taps.data(), whole, 0, lanes, t, exactSums, tapSums);
                whole = 0;
                const std::size_t lane = std::size_t(first - c0) * 3;
                AddTaps(centre + lane, &tap, 1, lane, std::size_t(last - first + 1) * 3, t, exactSums,
                        tapSums);
            }
            AddTaps(centre, taps.data(), whole, 0, lanes, t, exactSums, tapSums);
            std::uint8_t* dst = &out[c0 - (view.sX - g.left)].B;
            Dispatched<RoundRatios>(tapSums, lanes, dst);
        }
    }
}

void GfxUnSharpen(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int radius, int amount) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    TWorkRegion g;
    const std::vector<std::uint8_t> blurred = BlurredLuma(view, radius, src.Width(), src.Height(), g);

    // D[d] = Round(d * k). Beyond +-256 every entry clamps Y + D alike, so larger gains are cut there.
    const float k = float(static_cast<long double>(amount) / 100);
    int gain[511];
    for (int d = -255; d <= 255; ++d)
        gain[d + 255] = int(std::clamp(std::nearbyint(d * static_cast<long double>(k)), -256.0L, 256.0L));

    const std::size_t w = std::size_t(g.Width());
    for (int y = view.sY; y <= view.eY; ++y) {
        const TRGB24* srow = view.SRow[std::size_t(y)];
        const std::uint8_t* yb = blurred.data() + std::size_t(y - g.top) * w;
        TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
        for (int x = view.sX; x <= view.eX; ++x) {
            TYCrCb t;
            RGBToYCbCr(t, PackPixel(srow[x]));
            t.Y = ClampByte(t.Y + gain[t.Y - yb[x - g.left] + 255]);
            YCbCrToRGB(drow[x - view.sX], t);
        }
    }
}

void GfxClarity(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int amount) {
    if (view.eX < view.sX || view.eY < view.sY) return;
    if (amount == 0) {
        CopyBlock(view);
        return;
    }
    TWorkRegion g;
    const std::vector<std::uint8_t> blurred = BlurredLuma(view, 5, src.Width(), src.Height(), g);
    const long long strength = std::llabs(2LL * amount);

    const std::size_t w = std::size_t(g.Width());
    for (int y = view.sY; y <= view.eY; ++y) {
        const TRGB24* srow = view.SRow[std::size_t(y)];
        const std::uint8_t* yb = blurred.data() + std::size_t(y - g.top) * w;
        TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
        for (int x = view.sX; x <= view.eX; ++x) {
            TYCrCb t;
            RGBToYCbCr(t, PackPixel(srow[x]));
            const int luma = t.Y;
            int high = ClampByte(luma + 128 - yb[x - g.left]);
            if (amount < 0) high = 255 - high;
            const int overlay = luma < 128 ? (luma * high) >> 7 : 255 - (((255 - luma) * (255 - high)) >> 7);
            // Within -100..100 the result lies between luma and overlay; the clamp only guards wilder
            // amounts.
            t.Y = ClampByte(luma + (overlay - luma) * strength / 255);
            YCbCrToRGB(drow[x - view.sX], t);
        }
    }
}

} // namespace rovidiro

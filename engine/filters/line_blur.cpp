// Motion blur and cross blur: the mean of samples taken at equal 16.16 fixed-point steps along one
// line (motion) or two perpendicular lines (cross) through each pixel, in both directions. Sample
// positions are clamped into the picture, so edge pixels repeat.
#include "engine/catalogue.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace rovidiro {

namespace {

struct TStep {
    int dx, dy;
};

struct TOffset {
    int ox, oy;
};

// The 16.16 unit vector of an angle in degrees. The angle in radians is rounded to single
// precision, so right angles fall a hair short of a whole step (180 degrees gives dx = -65535).
TStep StepVector(long long degrees) {
    const float t = float(static_cast<long double>(float(degrees)) * 0.017453292519943295L);
    const long double lt = t;
    return {int(std::trunc(std::cos(lt) * 65536)), int(std::trunc(std::sin(lt) * 65536))};
}

// trunc(j * d / 65536): the shift acts on the magnitude so that the result truncates toward zero.
int StepOffset(int j, int d) {
    const int m = (j * std::abs(d)) >> 16;
    return d < 0 ? -m : m;
}

void AddSteps(std::vector<TOffset>& offsets, TStep v, int n) {
    for (int j = 1; j <= n; ++j) {
        const int ox = StepOffset(j, v.dx), oy = StepOffset(j, v.dy);
        offsets.push_back({ox, oy});
        offsets.push_back({-ox, -oy});
    }
}

// Vectors of the compiler's generic vector extension: GCC and Clang lower them to the SIMD the target
// has, or to plain code.
using TU16x16 = std::uint16_t __attribute__((vector_size(32)));
using TI32x16 = std::int32_t __attribute__((vector_size(64)));
using TF32x16 = float __attribute__((vector_size(64)));

// Bytes summed per step of the interior loop, as two halves of 16 two-byte words.
constexpr int kChunk = 64;
// 257 * 255 = 65535: that many bytes add up in a 16-bit word without overflow.
constexpr int kWordTerms = 257;

// Stores 32 bytes: the quotients sum div count of the sums of the low and of the high bytes of 16
// words, for sums below 2^22. With inverse the smallest float at or above 1 / count, sum * inverse
// lies at or above sum / count and, rounded once more, less than sum * 2^-22.4 / count above it;
// sum / count is at least 1 / count below the next whole number, so truncating the product gives the
// floor of the quotient.
inline void StoreMeans(const TI32x16& low, const TI32x16& high, float inverse, std::uint8_t* out) {
    const TI32x16 ql = __builtin_convertvector(__builtin_convertvector(low, TF32x16) * inverse, TI32x16);
    const TI32x16 qh = __builtin_convertvector(__builtin_convertvector(high, TF32x16) * inverse, TI32x16);
    const TU16x16 words = __builtin_convertvector(ql | qh << 8, TU16x16);
    std::memcpy(out, &words, sizeof words);
}

// For len >= kChunk bytes: out[i] = (the sum over k of runs[k][i]) div count, for i < len. The words
// of a run hold two neighbouring bytes each; `& 0xFF` and `>> 8` sum them apart, and the same split
// of the output word puts each mean back at its byte.
ROVIDIRO_VECTOR_BODY void MeanOfRuns(const std::vector<const std::uint8_t*>& runs, int len, float inverse,
                                     std::uint8_t* out) {
    const std::size_t count = runs.size();
    for (int i = 0;; i += kChunk) {
        // The last chunk ends at the last byte; it overlaps its neighbour and writes equal bytes again.
        i = std::min(i, len - kChunk);
        TI32x16 low0 = {}, low1 = {}, high0 = {}, high1 = {};
        for (std::size_t k0 = 0; k0 < count; k0 += kWordTerms) {
            TU16x16 lo0 = {}, lo1 = {}, hi0 = {}, hi1 = {};
            for (std::size_t k = k0; k < std::min(count, k0 + kWordTerms); ++k) {
                TU16x16 w0, w1;
                std::memcpy(&w0, runs[k] + i, sizeof w0);
                std::memcpy(&w1, runs[k] + i + 32, sizeof w1);
                lo0 += w0 & 0xFF, hi0 += w0 >> 8;
                lo1 += w1 & 0xFF, hi1 += w1 >> 8;
            }
            low0 += __builtin_convertvector(lo0, TI32x16), high0 += __builtin_convertvector(hi0, TI32x16);
            low1 += __builtin_convertvector(lo1, TI32x16), high1 += __builtin_convertvector(hi1, TI32x16);
        }
        StoreMeans(low0, high0, inverse, out + i);
        StoreMeans(low1, high1, inverse, out + i + 32);
        if (i == len - kChunk) break;
    }
}

// Writes, for every pixel of the block, the mean of the source at the clamped positions
// (x + ox, y + oy) of all offsets.
void MeanOverOffsets(const TGfxBlockView& c, const Bitmap24& src, const std::vector<TOffset>& offsets) {
    const int W = src.Width() - 1, H = src.Height() - 1;
    const int bw = c.eX - c.sX + 1;
    const std::uint32_t count = std::uint32_t(offsets.size());
    float inverse = float(1.0L / count);
    if (static_cast<long double>(inverse) * count < 1) inverse = std::nextafter(inverse, 1.0f);

    // Columns m0..m1 see no clamped column: there every offset reads a straight run of bytes.
    int minOx = 0, maxOx = 0;
    for (const TOffset& o : offsets) minOx = std::min(minOx, o.ox), maxOx = std::max(maxOx, o.ox);
    int m0 = std::max(c.sX, -minOx), m1 = std::min(c.eX, W - maxOx);
    if (3 * (m1 - m0 + 1) < kChunk) m0 = c.eX + 1, m1 = c.eX; // too narrow: all columns go the edge way

    std::vector<const std::uint8_t*> rows(offsets.size()), runs(offsets.size());
    auto rowsOf = [&](int y) {
        for (std::size_t k = 0; k < offsets.size(); ++k)
            rows[k] = reinterpret_cast<const std::uint8_t*>(
                c.SRow[std::size_t(std::clamp(y + offsets[k].oy, 0, H))]);
        return reinterpret_cast<std::uint8_t*>(c.DRow[std::size_t(y - c.sY)]);
    };

    if (m0 <= m1)
        for (int y = c.sY; y <= c.eY; ++y) {
            std::uint8_t* d = rowsOf(y);
            for (std::size_t k = 0; k < offsets.size(); ++k) runs[k] = rows[k] + 3 * (m0 + offsets[k].ox);
            Dispatched<MeanOfRuns>(runs, 3 * (m1 - m0 + 1), inverse, d + 3 * (m0 - c.sX));
        }

    // Edge columns x < m0 and x > m1, offset by offset: columns left of -ox read column 0, right of
    // W - ox read column W, the rest is a straight run of bytes.
    std::vector<std::uint32_t> acc(std::size_t(bw) * 3);
    auto edge = [&](std::uint8_t* d, int a, int b) {
        if (a > b) return;
        std::fill(acc.begin(), acc.begin() + 3 * (b - a + 1), 0u);
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            const std::uint8_t* s = rows[k];
            const int ox = offsets[k].ox;
            const int r0 = std::max(a, -ox), r1 = std::min(b, W - ox);
            for (int x = a; x <= std::min(b, r0 - 1); ++x)
                for (int ch = 0; ch < 3; ++ch) acc[std::size_t(3 * (x - a) + ch)] += s[ch];
            for (int x = std::max(a, r1 + 1); x <= b; ++x)
                for (int ch = 0; ch < 3; ++ch) acc[std::size_t(3 * (x - a) + ch)] += s[3 * W + ch];
            if (r0 <= r1) {
                std::uint32_t* to = acc.data() + 3 * (r0 - a);
                const std::uint8_t* from = s + 3 * (r0 + ox);
                const int len = 3 * (r1 - r0 + 1);
                for (int i = 0; i < len; ++i) to[i] += from[i];
            }
        }
        for (int i = 0; i < 3 * (b - a + 1); ++i)
            d[3 * (a - c.sX) + i] = std::uint8_t(acc[std::size_t(i)] / count);
    };
    if (m0 > c.sX || m1 < c.eX)
        for (int y = c.sY; y <= c.eY; ++y) {
            std::uint8_t* d = rowsOf(y);
            edge(d, c.sX, std::min(c.eX, m0 - 1));
            edge(d, std::max(c.sX, m1 + 1), c.eX);
        }
}

} // namespace

void GfxMotionBlur(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int angle, int amount) {
    const int n = std::clamp(amount, 1, 100);
    std::vector<TOffset> offsets;
    offsets.reserve(std::size_t(2 * n));
    AddSteps(offsets, StepVector(180LL - angle), n);
    MeanOverOffsets(view, src, offsets);
}

void GfxCrossBlur(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int angle, int amount) {
    const int n = std::clamp(amount, 1, 200);
    std::vector<TOffset> offsets;
    offsets.reserve(std::size_t(4 * n));
    AddSteps(offsets, StepVector(180LL - angle), n);
    AddSteps(offsets, StepVector(90LL - angle), n);
    MeanOverOffsets(view, src, offsets);
}

} // namespace rovidiro

// Motion blur and cross blur: the mean of samples taken at equal 16.16 fixed-point steps along one
// line (motion) or two perpendicular lines (cross) through each pixel, in both directions. Sample
// positions are clamped into the picture, so edge pixels repeat.
#include "engine/gfx_filter_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

// Exact unsigned division by a fixed divisor d (2 <= d <= 800) for dividends below 2^22:
// m = ceil(2^32 / d) leaves an excess e = m * d - 2^32 < d, and sum * e < 2^32 keeps the floor.
class TDivider {
  public:
    explicit TDivider(std::uint32_t d) : m_(((std::uint64_t(1) << 32) + d - 1) / d) {}
    std::uint32_t operator()(std::uint32_t sum) const { return std::uint32_t((sum * m_) >> 32); }

  private:
    std::uint64_t m_;
};

// Writes, for every pixel of the block, the mean of the source at the clamped positions
// (x + ox, y + oy) of all offsets.
void MeanOverOffsets(TGfxFilterContext& c, const Bitmap24& src, const std::vector<TOffset>& offsets) {
    const int W = src.Width() - 1, H = src.Height() - 1;
    const int bw = c.eX - c.sX + 1;
    std::vector<std::uint32_t> acc(std::size_t(bw) * 3);
    const TDivider divide(std::uint32_t(offsets.size()));
    for (int y = c.sY; y <= c.eY; ++y) {
        std::fill(acc.begin(), acc.end(), 0u);
        for (const TOffset& o : offsets) {
            const auto* s =
                reinterpret_cast<const std::uint8_t*>(c.SRow[std::size_t(std::clamp(y + o.oy, 0, H))]);
            // Columns left of -ox read column 0, right of W - ox read column W; the rest is a
            // straight run of bytes.
            const int m0 = std::max(c.sX, -o.ox), m1 = std::min(c.eX, W - o.ox);
            for (int x = c.sX; x <= std::min(c.eX, m0 - 1); ++x)
                for (int k = 0; k < 3; ++k) acc[std::size_t(3 * (x - c.sX) + k)] += s[k];
            for (int x = std::max(c.sX, m1 + 1); x <= c.eX; ++x)
                for (int k = 0; k < 3; ++k) acc[std::size_t(3 * (x - c.sX) + k)] += s[3 * W + k];
            if (m0 <= m1) {
                std::uint32_t* a = acc.data() + 3 * (m0 - c.sX);
                const std::uint8_t* p = s + 3 * (m0 + o.ox);
                const int len = 3 * (m1 - m0 + 1);
                for (int i = 0; i < len; ++i) a[i] += p[i];
            }
        }
        auto* d = reinterpret_cast<std::uint8_t*>(c.DRow[std::size_t(y - c.sY)]);
        for (int i = 0; i < 3 * bw; ++i) d[i] = std::uint8_t(divide(acc[std::size_t(i)]));
    }
}

} // namespace

void TGfxFilterContext::GfxMotionBlur(const Bitmap24& src, int angle, int amount) {
    const int n = std::clamp(amount, 1, 100);
    std::vector<TOffset> offsets;
    offsets.reserve(std::size_t(2 * n));
    AddSteps(offsets, StepVector(180LL - angle), n);
    MeanOverOffsets(*this, src, offsets);
}

void TGfxFilterContext::GfxCrossBlur(const Bitmap24& src, int angle, int amount) {
    const int n = std::clamp(amount, 1, 200);
    std::vector<TOffset> offsets;
    offsets.reserve(std::size_t(4 * n));
    AddSteps(offsets, StepVector(180LL - angle), n);
    AddSteps(offsets, StepVector(90LL - angle), n);
    MeanOverOffsets(*this, src, offsets);
}

} // namespace rovidiro

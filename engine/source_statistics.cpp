#include "engine/source_statistics.h"

#include "engine/color_tables.h"

#include <algorithm>

namespace rovidiro {

// Four sets of counts take the pixels in turn: neighbouring pixels of a photograph often share a
// level, and an increment of a counter whose previous increment is still on its way to memory waits
// for it.
void GatherChannelCounts(const PConstScanLines& rows, int width, int height, std::int32_t* histogram) {
    std::vector<std::uint32_t> sets(4 * 768, 0);
    std::uint32_t *c0 = sets.data(), *c1 = c0 + 768, *c2 = c1 + 768, *c3 = c2 + 768;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(rows[std::size_t(y)]);
        int x = 0;
        for (; x + 4 <= width; x += 4, p += 12) { // bytes B, G, R: planes 2, 1, 0
            ++c0[512 + p[0]], ++c0[256 + p[1]], ++c0[p[2]];
            ++c1[512 + p[3]], ++c1[256 + p[4]], ++c1[p[5]];
            ++c2[512 + p[6]], ++c2[256 + p[7]], ++c2[p[8]];
            ++c3[512 + p[9]], ++c3[256 + p[10]], ++c3[p[11]];
        }
        for (; x < width; ++x, p += 3) ++c0[512 + p[0]], ++c0[256 + p[1]], ++c0[p[2]];
    }
    for (int k = 0; k < 768; ++k) histogram[k] = std::int32_t(c0[k] + c1[k] + c2[k] + c3[k]);
    std::fill(histogram + 768, histogram + 1024, 0);
}

// The scan stops once the range spans 0..255:
// no pixel can widen it further.
void GatherLumaRange(const PConstScanLines& rows, int width, int height, int& lo, int& hi) {
    lo = 255;
    hi = 0;
    for (int y = 0; y < height && (lo > 0 || hi < 255); ++y) {
        const TRGB24* row = rows[std::size_t(y)];
        int rowLo = lo, rowHi = hi;
        for (int x = 0; x < width; ++x) {
            const int luma = RGBToLuma(PackPixel(row[x]));
            rowLo = std::min(rowLo, luma);
            rowHi = std::max(rowHi, luma);
        }
        lo = rowLo;
        hi = rowHi;
    }
}

const std::int32_t* TSourceStatistics::ChannelCounts(const PConstScanLines& rows, const Bitmap24& source) {
    std::lock_guard lock(mutex_);
    if (countsOf_ != source.Generation()) {
        GatherChannelCounts(rows, source.Width(), source.Height(), counts_);
        countsOf_ = source.Generation();
    }
    return counts_;
}

void TSourceStatistics::LumaRange(const PConstScanLines& rows, const Bitmap24& source, int& lo, int& hi) {
    std::lock_guard lock(mutex_);
    if (lumaOf_ != source.Generation()) {
        GatherLumaRange(rows, source.Width(), source.Height(), lumaLow_, lumaHigh_);
        lumaOf_ = source.Generation();
    }
    lo = lumaLow_;
    hi = lumaHigh_;
}

} // namespace rovidiro

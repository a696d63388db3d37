// Statistics of the whole source picture that some effects need before they can render any block:
// the R, G, B counts (Histogram equalize) and the luma range (FilmStock). The scheduler keeps one
// TSourceStatistics for all its workers: each statistic is gathered once for a source, by the first
// worker that asks, and read by every worker after that.
#pragma once

#include "engine/bitmap24.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace rovidiro {

using PConstScanLines = std::vector<const TRGB24*>;

// The R, G, B counts of the whole source into planes 0, 1, 2 of `histogram` (plane 3 is cleared).
void GatherChannelCounts(const PConstScanLines& rows, int width, int height, std::int32_t* histogram);
// The lowest and highest luma of the whole source.
void GatherLumaRange(const PConstScanLines& rows, int width, int height, int& lo, int& hi);

class TSourceStatistics {
  public:
    // The counts of GatherChannelCounts for this source (rows are its row table).
    const std::int32_t* ChannelCounts(const PConstScanLines& rows, const Bitmap24& source);
    void LumaRange(const PConstScanLines& rows, const Bitmap24& source, int& lo, int& hi);

  private:
    std::mutex mutex_;
    std::uint64_t countsOf_ = 0; // generation of the source the counts belong to; 0: none yet
    std::uint64_t lumaOf_ = 0;
    std::int32_t counts_[4 * 256] = {};
    int lumaLow_ = 0, lumaHigh_ = 0;
};

} // namespace rovidiro

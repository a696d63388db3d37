// What a filter sees while it renders one block: a read-only view of the row tables and the block
// in hand, and a scratch record that the worker keeps between blocks. Filters are free functions of
// the two (see engine/catalogue.h); a worker has one context for its whole life, and tests and tools
// may drive a context directly over any block layout without threads.
#pragma once

#include "engine/bitmap24.h"
#include "engine/gfx_types.h"
#include "engine/source_statistics.h"

#include <cstdint>
#include <vector>

namespace rovidiro {

struct TBlockRect {
    int sX = 0, sY = 0, eX = -1, eY = -1; // inclusive bounds
    bool operator==(const TBlockRect&) const = default;
};

// The block in hand and the rows around it. A filter only reads this; it writes the block's result
// through DRow.
struct TGfxBlockView {
    PConstScanLines SRow; // SRow[y]: source row y, for every row of the source picture
    PScanLines DRow;      // DRow[y - sY]: the output row of block row y, starting at column sX
    int SPitch = 0;       // bytes from one source row to the next
    int DPitch = 0;       // bytes from one output row to the next
    int Block = 0;        // index of the block in the scheduler's table (seeds the random effects)
    TBlockRect BlockRect; // the block table entry of Block
    int sX = 0, sY = 0, eX = -1, eY = -1; // the block's inclusive bounds in source coordinates
    std::uint64_t GfxRandomSeed = 0;      // seed of the run; random effects mix it with Block
    // The whole-picture statistics shared by the workers of a scheduler; without it (a context
    // driven directly) a filter gathers them into its scratch.
    TSourceStatistics* Statistics = nullptr;

    int Width() const { return eX - sX + 1; }
    int Height() const { return eY - sY + 1; }
    bool Empty() const { return eX < sX || eY < sY; }
};

// What a worker keeps from one block to the next: zero at creation, never shared between workers.
struct TGfxScratch {
    int n1 = 0, n2 = 0;                   // with LumaRangeGathered: the lowest and highest luma of the source
    std::int32_t Histogram[4 * 256] = {}; // with HistogramGathered: planes 0..2 count R, G, B of the source
    std::uint8_t LUT[4 * 256] = {};       // per-channel tables a filter builds from Histogram

    // Each whole-picture statistic has its own validity: a worker gathers it before its first block
    // of an effect that uses it, whatever effect it rendered before, and keeps it for its life, as
    // the source does not change while the worker lives.
    bool HistogramGathered = false;
    bool LumaRangeGathered = false;
};

// The stand-in for a filter in tests and benchmarks: called for every block in place of the
// effect's filter.
using TFilterOverride = void (*)(const TGfxBlockView& view, TGfxScratch& scratch, const TGfxValues& values);

class TGfxFilterContext {
  public:
    // Builds the row tables over the source picture and over the output buffer.
    void Attach(const Bitmap24& source, Bitmap24& dst);
    // Makes rect (entry `index` of the block table) the block in hand.
    void SetBlock(int index, const TBlockRect& rect);
    // Calls the filter of values.GfxId (or the override) for the block in hand; an unknown id calls
    // nothing.
    void RunFilter(const Bitmap24& source, const TGfxValues& values,
                   TFilterOverride filterOverride = nullptr);

    TGfxBlockView View;
    TGfxScratch Scratch;
};

// Copies the block unchanged: the result of effects whose parameters leave the picture as it is.
void CopyBlock(const TGfxBlockView& view);

} // namespace rovidiro

// What a filter sees while it renders one block: the source and output row tables, the block in
// hand and the per-worker scratch fields. A worker owns one context for its whole life; tests and
// tools may drive a context directly over any block layout without threads.
#pragma once

#include "engine/bitmap24.h"
#include "engine/gfx_types.h"

#include <cstdint>
#include <vector>

namespace rovidiro {

struct TBlockRect {
    int sX = 0, sY = 0, eX = -1, eY = -1; // inclusive bounds
    bool operator==(const TBlockRect&) const = default;
};

using PConstScanLines = std::vector<const TRGB24*>;

class TGfxFilterContext {
  public:
    // Builds the row tables over the source picture and over the output buffer.
    void Attach(const Bitmap24& source, Bitmap24& dst);
    // Makes rect (entry `index` of the block table) the block in hand.
    void SetBlock(int index, const TBlockRect& rect);
    // Calls the filter of values.GfxId for the block in hand; an unknown id calls nothing.
    void RunFilter(const Bitmap24& source, const TGfxValues& values);

    // Row tables: SRow[y] is source row y, DRow[y - sY] is the output row of block row y.
    PConstScanLines SRow;
    PScanLines DRow;
    int SPitch = 0;
    int DPitch = 0;
    Bitmap24* Dst = nullptr;

    bool GfxAbort = false;
    int Block = 0;
    TBlockRect BlockRect; // the block table entry GfxBlocks[Block]
    int sX = 0, sY = 0, eX = -1, eY = -1;

    // Per-worker scratch, zero at creation and kept between blocks.
    bool FirstRun = true;
    int n1 = 0, n2 = 0, n3 = 0, n4 = 0;
    std::int32_t Histogram[4 * 256] = {};
    std::uint8_t LUT[4 * 256] = {};

    // --- Whole-picture statistics: each has its own validity (see tonal.cpp / film_stock.cpp). ---
    // A worker gathers each statistic before its first block of an effect that uses it, whatever
    // effect it rendered before, and keeps it for its life: the source does not change while it lives.
    bool HistogramGathered = false; // Histogram planes 0..2 hold the R, G, B counts of the whole source
    bool LumaRangeGathered = false; // n1, n2 hold the lowest and highest luma of the whole source

    // Seed of the run; random effects derive their generator from it and the block index.
    std::uint64_t GfxRandomSeed = 0;

    // Filters, one per effect id; arguments after the source picture in catalogue order.
    void GfxMedian(const Bitmap24& src, int shape, int radius, int percentile);
    void GfxBoxBlur(const Bitmap24& src, int radius, int iterations);
    void GfxShadowHighlights(const Bitmap24& src, int highlight, int shadow, int whites, int blacks,
                             bool useHsv);
    void GfxZoomBlur(const Bitmap24& src, int strength, float originX, float originY, std::uint8_t quality);
    void GfxColorHalftone(const Bitmap24& src, float radius, float cyan, float magenta, float yellow);
    void GfxTiltShift(const Bitmap24& src, int radius, float angle, float length);
    void GfxOilPaint(const Bitmap24& src, int radius, int levels);
    void GfxGlassTiles(const Bitmap24& src, int angle, int squareSize, int curvature);
    void GfxSepia(const Bitmap24& src, int strength);
    void GfxHybridMedian(const Bitmap24& src, int level);
    void GfxAdjustColor(const Bitmap24& src, int brightness, int contrast, int saturation);
    void GfxPointBlur(const Bitmap24& src, int quality, int length, float originX, float originY);
    void GfxSharpen(const Bitmap24& src, int strength);
    void GfxKaleidoscope(const Bitmap24& src, int mirrors, int primary, int secondary, int radius);
    void GfxGaussianBlur(const Bitmap24& src, int iterations, float radius);
    void GfxUnSharpen(const Bitmap24& src, int radius, int amount);
    void GfxMotionBlur(const Bitmap24& src, int angle, int amount);
    void GfxSketch(const Bitmap24& src, int level, int angle, int radius, int strength);
    void GfxFilmStock(const Bitmap24& src, int iso);
    void GfxSelectiveGaussian(const Bitmap24& src, int threshold, float radius);
    void GfxTiltShiftQRT(const Bitmap24& src, int quality, int radius, int tilt, float length);
    void GfxDiffuse(const Bitmap24& src, int maxRetries, int maxDistance, int strength);
    void GfxHistogramEqualize(const Bitmap24& src, int strength);
    void GfxPaint(const Bitmap24& src, int angle, int radius, int strength);
    void GfxCrossBlur(const Bitmap24& src, int angle, int amount);
    void GfxCanny(const Bitmap24& src, float radius, int loThreshold, int hiThreshold);
    void GfxClarity(const Bitmap24& src, int amount);
    void GfxVignette(const Bitmap24& src, int amount);
    void GfxExposureContrast(const Bitmap24& src, int exposure, int contrast);

    // Test seam: when set, runs in place of the catalogue's filter for every block.
    static inline void (*FilterOverride)(TGfxFilterContext& ctx, const TGfxValues& values) = nullptr;

    // Copies the block unchanged: the stand-in of effects whose filter is not built yet.
    void CopyBlock();
};

} // namespace rovidiro

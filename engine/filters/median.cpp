#include "engine/gfx_filter_context.h"

namespace rovidiro {

void TGfxFilterContext::GfxMedian(const Bitmap24&, int, int, int) { CopyBlock(); }

void TGfxFilterContext::GfxHybridMedian(const Bitmap24&, int) { CopyBlock(); }

void TGfxFilterContext::GfxSharpen(const Bitmap24&, int) { CopyBlock(); }

} // namespace rovidiro

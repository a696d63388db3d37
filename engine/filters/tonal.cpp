#include "engine/gfx_filter_context.h"

namespace rovidiro {

void TGfxFilterContext::GfxShadowHighlights(const Bitmap24&, int, int, int, int, bool) { CopyBlock(); }

void TGfxFilterContext::GfxHistogramEqualize(const Bitmap24&, int) { CopyBlock(); }

} // namespace rovidiro

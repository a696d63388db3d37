#include "engine/gfx_filter_context.h"

namespace rovidiro {

void TGfxFilterContext::GfxOilPaint(const Bitmap24&, int, int) { CopyBlock(); }

void TGfxFilterContext::GfxDiffuse(const Bitmap24&, int, int, int) { CopyBlock(); }

} // namespace rovidiro

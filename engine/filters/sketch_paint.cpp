#include "engine/gfx_filter_context.h"

namespace rovidiro {

void TGfxFilterContext::GfxSketch(const Bitmap24&, int, int, int, int) { CopyBlock(); }

void TGfxFilterContext::GfxPaint(const Bitmap24&, int, int, int) { CopyBlock(); }

} // namespace rovidiro

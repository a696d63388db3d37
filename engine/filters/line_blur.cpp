#include "engine/gfx_filter_context.h"

namespace rovidiro {

void TGfxFilterContext::GfxMotionBlur(const Bitmap24&, int, int) { CopyBlock(); }

void TGfxFilterContext::GfxCrossBlur(const Bitmap24&, int, int) { CopyBlock(); }

} // namespace rovidiro

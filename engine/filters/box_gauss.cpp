#include "engine/gfx_filter_context.h"

namespace rovidiro {

void TGfxFilterContext::GfxBoxBlur(const Bitmap24&, int, int) { CopyBlock(); }

void TGfxFilterContext::GfxGaussianBlur(const Bitmap24&, int, float) { CopyBlock(); }

} // namespace rovidiro

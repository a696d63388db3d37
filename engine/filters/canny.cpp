#include "engine/gfx_filter_context.h"

namespace rovidiro {

void TGfxFilterContext::GfxCanny(const Bitmap24&, float, int, int) { CopyBlock(); }

} // namespace rovidiro

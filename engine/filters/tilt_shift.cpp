#include "engine/gfx_filter_context.h"

namespace rovidiro {

void TGfxFilterContext::GfxTiltShift(const Bitmap24&, int, float, float) { CopyBlock(); }

void TGfxFilterContext::GfxTiltShiftQRT(const Bitmap24&, int, int, int, float) { CopyBlock(); }

} // namespace rovidiro

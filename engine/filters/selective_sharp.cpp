#include "engine/gfx_filter_context.h"

namespace rovidiro {

void TGfxFilterContext::GfxSelectiveGaussian(const Bitmap24&, int, float) { CopyBlock(); }

void TGfxFilterContext::GfxUnSharpen(const Bitmap24&, int, int) { CopyBlock(); }

void TGfxFilterContext::GfxClarity(const Bitmap24&, int) { CopyBlock(); }

} // namespace rovidiro

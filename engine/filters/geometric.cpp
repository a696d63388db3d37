#include "engine/gfx_filter_context.h"

namespace rovidiro {

void TGfxFilterContext::GfxColorHalftone(const Bitmap24&, float, float, float, float) { CopyBlock(); }

void TGfxFilterContext::GfxGlassTiles(const Bitmap24&, int, int, int) { CopyBlock(); }

void TGfxFilterContext::GfxKaleidoscope(const Bitmap24&, int, int, int, int) { CopyBlock(); }

} // namespace rovidiro

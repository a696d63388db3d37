#include "engine/gfx_filter_context.h"

namespace rovidiro {

void TGfxFilterContext::GfxFilmStock(const Bitmap24&, int) { CopyBlock(); }

} // namespace rovidiro

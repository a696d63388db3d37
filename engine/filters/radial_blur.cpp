#include "engine/gfx_filter_context.h"

namespace rovidiro {

void TGfxFilterContext::GfxZoomBlur(const Bitmap24&, int, float, float, std::uint8_t) { CopyBlock(); }

void TGfxFilterContext::GfxPointBlur(const Bitmap24&, int, int, float, float) { CopyBlock(); }

} // namespace rovidiro

#include "engine/gfx_filter_context.h"

#include <cstring>

namespace rovidiro {

namespace {
// Row step from scan line 0 to scan line 1; a single-row picture uses its stride.
int RowStep(const Bitmap24& b) {
    if (b.Height() < 2) return b.Stride();
    return int(reinterpret_cast<const std::uint8_t*>(b.ScanLine(1)) -
               reinterpret_cast<const std::uint8_t*>(b.ScanLine(0)));
}
} // namespace

void TGfxFilterContext::Attach(const Bitmap24& source, Bitmap24& dst) {
    SPitch = RowStep(source);
    SRow.resize(std::size_t(source.Height()));
    for (int y = 0; y < source.Height(); ++y)
        SRow[std::size_t(y)] = reinterpret_cast<const TRGB24*>(source.Bits() + std::ptrdiff_t(y) * SPitch);
    Dst = &dst;
    DPitch = RowStep(dst);
    DRow.resize(std::size_t(dst.Height()));
    for (int y = 0; y < dst.Height(); ++y)
        DRow[std::size_t(y)] = reinterpret_cast<TRGB24*>(dst.Bits() + std::ptrdiff_t(y) * DPitch);
}

void TGfxFilterContext::SetBlock(int index, const TBlockRect& rect) {
    Block = index;
    BlockRect = rect;
    sX = rect.sX;
    sY = rect.sY;
    eX = rect.eX;
    eY = rect.eY;
}

void TGfxFilterContext::CopyBlock() {
    if (eX < sX) return;
    for (int y = sY; y <= eY; ++y)
        std::memcpy(DRow[std::size_t(y - sY)], SRow[std::size_t(y)] + sX, std::size_t(eX - sX + 1) * 3);
}

} // namespace rovidiro

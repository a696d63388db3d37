/*
 * Attach turns both pictures into tables of row pointers, SetBlock then selects the rectangle, and
 * CopyBlock reads source rows by picture coordinates but writes output rows counted from the
 * block's top.
 */
#include "engine/gfx_filter_context.h"

#include "engine/row_copy.h"

namespace rovidiro {

namespace {
// Row step from scan line 0 to scan line 1; a single-row picture uses its stride.
int RowStep(const Bitmap24& b) {
    if (b.Height() < 2) return b.Stride();
    // The difference is signed, so rows stored bottom up give a negative step.
    return int(reinterpret_cast<const std::uint8_t*>(b.ScanLine(1)) -
               reinterpret_cast<const std::uint8_t*>(b.ScanLine(0)));
}
} // namespace

void TGfxFilterContext::Attach(const Bitmap24& source, Bitmap24& dst) {
    View.SPitch = RowStep(source);
    View.SRow.resize(std::size_t(source.Height()));
    for (int y = 0; y < source.Height(); ++y)
        View.SRow[std::size_t(y)] =
            reinterpret_cast<const TRGB24*>(source.Bits() + std::ptrdiff_t(y) * View.SPitch);
    View.DPitch = RowStep(dst);
    View.DRow.resize(std::size_t(dst.Height()));
    for (int y = 0; y < dst.Height(); ++y)
        View.DRow[std::size_t(y)] = reinterpret_cast<TRGB24*>(dst.Bits() + std::ptrdiff_t(y) * View.DPitch);
}

void TGfxFilterContext::SetBlock(int index, const TBlockRect& rect) {
    View.Block = index;
    View.BlockRect = rect;
    View.sX = rect.sX;
    View.sY = rect.sY;
    View.eX = rect.eX;
    View.eY = rect.eY;
}

void CopyBlock(const TGfxBlockView& view) {
    // An empty height ends the loop by itself, but a negative width would become a huge
    // std::size_t byte count: sX = 5 with eX = 3 gives -1 before the cast.
    if (view.eX < view.sX) return;
    for (int y = view.sY; y <= view.eY; ++y)
        CopyRow(view.DRow[std::size_t(y - view.sY)], view.SRow[std::size_t(y)] + view.sX,
                std::size_t(view.eX - view.sX + 1) * 3);
}

} // namespace rovidiro

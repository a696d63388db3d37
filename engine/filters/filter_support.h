// Small helpers that several filter families share.
#pragma once

#include "engine/gfx_filter_context.h"
#include "engine/gfx_math.h"

#include <algorithm>
#include <cstddef>

namespace rovidiro {

// A rectangle of source pixels with inclusive bounds; ow and oh are its width and height minus one.
struct TArea {
    int x0, y0, x1, y1;
    int ow() const { return x1 - x0; }
    int oh() const { return y1 - y0; }
};

// The block grown by margin on every side, clipped to a w x h picture.
inline TArea Enlarged(const TBlockRect& b, int margin, int w, int h) {
    return {std::max(b.sX - margin, 0), std::max(b.sY - margin, 0), std::min(b.eX + margin, w - 1),
            std::min(b.eY + margin, h - 1)};
}

// Coordinates before the start mirror without repeating the edge line; past `last` they repeat the
// edge. A coordinate that mirrors past the far edge takes that edge, as its own rule would.
inline int MirrorRepeat(int v, int last) {
    if (v < 0) v = -v;
    return v > last ? last : v;
}

// Fetches the block's columns of source row y (nothing past the block's last row) into the cache. A
// point effect that takes a row faster than the processor's own prefetching brings the next one in
// asks for it while it works on this one. Always inline: as a function of its own GCC would find it
// free of side effects and drop the calls.
[[gnu::always_inline]] inline void PrefetchRow(const TGfxBlockView& view, int y) {
    if (y > view.eY) return;
    const auto* row = reinterpret_cast<const char*>(view.SRow[std::size_t(y)] + view.sX);
    const std::size_t bytes = 3 * std::size_t(view.eX - view.sX + 1);
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(row + at);
}

} // namespace rovidiro

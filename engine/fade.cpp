#include "engine/fade.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace rovidiro {

void FadeInto(const Bitmap24& source, Bitmap24& result, int opacity) {
    if (source.Width() != result.Width() || source.Height() != result.Height())
        throw std::invalid_argument("fade: the result and its source differ in size");
    opacity = std::clamp(opacity, 0, kFullOpacity);
    if (opacity == kFullOpacity) return;
    // Two tables of the weighted channels keep the loop to two loads, one add and one division.
    std::array<int, 256> fromSource{}, fromResult{};
    for (int v = 0; v < 256; ++v) {
        fromSource[std::size_t(v)] = v * (100 - opacity);
        fromResult[std::size_t(v)] = v * opacity + 50;
    }
    const std::size_t rowBytes = std::size_t(source.Width()) * 3;
    for (int y = 0; y < source.Height(); ++y) {
        const auto* s = reinterpret_cast<const std::uint8_t*>(source.ScanLine(y));
        auto* r = reinterpret_cast<std::uint8_t*>(result.ScanLine(y));
        for (std::size_t i = 0; i < rowBytes; ++i)
            r[i] = std::uint8_t((fromSource[s[i]] + fromResult[r[i]]) / 100);
    }
}

Bitmap24 Fade(const Bitmap24& source, const Bitmap24& result, int opacity) {
    Bitmap24 out = result;
    FadeInto(source, out, opacity);
    return out;
}

} // namespace rovidiro

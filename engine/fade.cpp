#include "engine/fade.h"

#include <algorithm>
#include <stdexcept>

namespace rovidiro {

void FadeInto(const Bitmap24& source, Bitmap24& result, int opacity) {
    if (source.Width() != result.Width() || source.Height() != result.Height())
        throw std::invalid_argument("fade: the result and its source differ in size");
    opacity = std::clamp(opacity, 0, kFullOpacity);
    if (opacity == kFullOpacity) return;
    // The weighted sum stays below 2^16 (255 * 100 + 50), so the loop runs in 16-bit lanes, which the
    // compiler vectorises, division by the constant included.
    const auto keep = std::uint16_t(100 - opacity), take = std::uint16_t(opacity);
    const std::size_t rowBytes = std::size_t(source.Width()) * 3;
    for (int y = 0; y < source.Height(); ++y) {
        const auto* s = reinterpret_cast<const std::uint8_t*>(source.ScanLine(y));
        auto* r = reinterpret_cast<std::uint8_t*>(result.ScanLine(y));
        for (std::size_t i = 0; i < rowBytes; ++i)
            r[i] = std::uint8_t(std::uint16_t(s[i] * keep + r[i] * take + 50) / std::uint16_t(100));
    }
}

Bitmap24 Fade(const Bitmap24& source, const Bitmap24& result, int opacity) {
    Bitmap24 out = result;
    FadeInto(source, out, opacity);
    return out;
}

} // namespace rovidiro

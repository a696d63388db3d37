// Blend modes: how a step's result (the source, Cs) is laid over the step's input (the backdrop, Cb)
// before the fade mixes the two at the step's opacity. The formulas are those of the W3C Compositing
// and Blending Level 1 recommendation, evaluated exactly on v / 255 and rounded to 8 bits (halves
// up), so that every reader of a recipe blends to the same bytes whatever its vector level or
// thread count.
#pragma once

#include "engine/bitmap24.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rovidiro {

enum class TBlendMode {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    HardLight,
    SoftLight,
    Difference,
    Exclusion,
    Luminosity,
    Color,
};

inline constexpr std::array<TBlendMode, 14> kBlendModes = {
    TBlendMode::Normal,     TBlendMode::Multiply,  TBlendMode::Screen,     TBlendMode::Overlay,
    TBlendMode::Darken,     TBlendMode::Lighten,   TBlendMode::ColorDodge, TBlendMode::ColorBurn,
    TBlendMode::HardLight,  TBlendMode::SoftLight, TBlendMode::Difference, TBlendMode::Exclusion,
    TBlendMode::Luminosity, TBlendMode::Color,
};

// The name used by the command line, recipes and Python: "normal", "color-dodge", ...
std::string_view BlendModeName(TBlendMode mode);
// Exact names only (lower case, as BlendModeName writes them).
std::optional<TBlendMode> ParseBlendMode(std::string_view name);
// "normal, multiply, ..., color": for messages that name the known modes.
std::string BlendModeNames();

// Whether the mode mixes the channels of a pixel (luminosity, color) rather than working on each
// channel alone.
constexpr bool IsSeparable(TBlendMode mode) {
    return mode != TBlendMode::Luminosity && mode != TBlendMode::Color;
}

// The blend value of one channel of a separable mode: round(255 * B(cb / 255, cs / 255)), halves
// up. For a non-separable mode it returns cs.
std::uint8_t BlendChannel(TBlendMode mode, std::uint8_t backdrop, std::uint8_t source);
// The blend value of one pixel, any mode.
TRGB24 BlendPixel(TBlendMode mode, TRGB24 backdrop, TRGB24 source);

// Blends in place: result := fade of blend(backdrop, result) over backdrop at opacity (clamped into
// 0..100), with FadeChannel. Normal equals FadeInto. Both pictures must be of one size
// (std::invalid_argument otherwise). threads 0 takes the machine's cores up to kMaxBlendThreads;
// every thread count gives the same bytes.
inline constexpr int kMaxBlendThreads = 8;
void BlendInto(const Bitmap24& backdrop, Bitmap24& result, TBlendMode mode, int opacity, int threads = 0);

} // namespace rovidiro

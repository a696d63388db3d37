// Setting an effect's parameters by name, as the command line and the Python module take them:
// the name lookup, the value's text, and the clamping into the range its control keeps.
#pragma once

#include "engine/definitions.h"
#include "engine/gfx_types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rovidiro {

// The parameter of the effect named by its caption or its slot name, case-insensitively.
std::optional<TParameter> FindEffectParameter(int effectId, std::string_view name);

// Sets p's slot in values from text: "" or the problem. A value outside p's range is clamped into
// it and a warning is added.
std::string SetEffectParameter(const TParameter& p, const std::string& text, TGfxValues& values,
                               std::vector<std::string>& warnings);

} // namespace rovidiro

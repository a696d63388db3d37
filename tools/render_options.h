// The command line of rovidiro-render: parsing into a request, and the parameter names and ranges
// of an effect as its panel would show them.
#pragma once

#include "engine/definitions.h"
#include "engine/gfx_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rovidiro {


struct RenderRequest {
    bool list = false;
    int effectId = -1;
    int threads = 4;
    std::optional<std::uint64_t> seed;
    bool time = false;
    std::string input, output;
    TGfxValues values;
    std::vector<std::string> warnings; // values clamped into range
};

struct ParseOutcome {
    std::optional<RenderRequest> request;
    std::string error; // a usage error, naming what was wrong
};

ParseOutcome ParseRenderArguments(const std::vector<std::string>& args);

// Sets one parameter from text; returns an error message, or "" (a warning is added when clamped).
std::string SetParameter(RenderRequest& request, const std::string& name, const std::string& value);

std::string ListEffects();
std::string RenderUsage();

} // namespace rovidiro

// The command line of rovidiro-render: parsing into a request, and the parameter names and ranges
// of an effect as its panel would show them.
#pragma once

#include "engine/definitions.h"
#include "engine/effect_params.h"
#include "engine/gfx_types.h"
#include "engine/recipe.h"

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
    bool overwrite = false;          // an output may replace an input
    std::string metadata = "keep";   // --metadata: keep, no-location or strip
    int pngCompression = 6;          // --png-compression: zlib's level 0..9 for PNG outputs
    int quality = -1;                // --quality 1..100 of JPEG and WebP outputs; -1: the format's own
    std::vector<std::string> inputs; // one, or several with --out-dir
    std::string output;              // the output file, without --out-dir
    std::string outDir;              // with --out-dir: each result under its input's name
    TGfxValues values;
    std::vector<std::string> warnings;      // values clamped into range
    std::optional<int> opacity;             // --opacity, or the opacity= field of --definition
    std::optional<TBlendMode> blend;        // --blend, or the blend= field of --definition
    std::string recipePath;                 // --recipe
    std::vector<TRecipeStep> recipe;        // its steps
    std::string projectPath;                // --project: read by the tool, which has the picture files
    std::optional<std::size_t> cacheBudget; // --cache-budget, with --project
};

struct ParseOutcome {
    std::optional<RenderRequest> request;
    std::string error; // a usage error, naming what was wrong
};

ParseOutcome ParseRenderArguments(const std::vector<std::string>& args);

// The effect and values of a definition string as the window copies it; "" or the problem.
std::string ValuesFromSettingsText(const std::string& text, int& effectId, TGfxValues& values);

// Sets one parameter from text; returns an error message, or "" (a warning is added when clamped).
std::string SetParameter(RenderRequest& request, const std::string& name, const std::string& value);

std::string ListEffects();
std::string RenderUsage();

} // namespace rovidiro

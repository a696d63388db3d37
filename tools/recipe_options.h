// rovidiro-render's recipe, project, fade and blend options (--recipe FILE, --project FILE,
// --cache-budget SIZE, --opacity P, --blend MODE, the seed=, opacity= and blend= fields of a
// --definition text) and the rendering of a request that may hold them.
#pragma once

#include "engine/bitmap24.h"
#include "engine/headless_render.h"
#include "tools/render_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rovidiro {

// Handles args[i] when it is one of these options (advancing i past its value) and returns true;
// `error` is then set when the option is faulty.
bool ParseRecipeOption(const std::vector<std::string>& args, std::size_t& i, RenderRequest& r,
                       std::string& error);

// Reads a --definition text, which may begin with the fields of a recipe step ("seed=N opacity=P
// blend=MODE"): the effect, values, warnings and, unless --seed, --opacity and --blend were given,
// the seed, opacity and blend mode.
// Returns "" or the problem.
std::string ReadDefinitionOption(const std::string& text, RenderRequest& r);

// With --recipe: checks what does not combine with it and takes the effect of its first step.
std::string CheckRecipeRequest(RenderRequest& r, bool hasDefinition, bool hasSets);

// With --project: checks what does not combine with it and takes the one positional argument, the
// output.
std::string CheckProjectRequest(RenderRequest& r, bool hasDefinition, bool hasSets,
                                const std::vector<std::string>& positional);

// A size in bytes with an optional binary suffix: "0", "1048576", "512M", "2G" (K, M, G, T).
std::optional<std::size_t> ParseByteSize(const std::string& text);

// One input through the request: the recipe's steps in turn, or the effect blended with --blend and
// faded at --opacity.
HeadlessResult RenderRequestPicture(const RenderRequest& r, Bitmap24&& source, std::uint64_t seed);

std::string RecipeUsage();

} // namespace rovidiro

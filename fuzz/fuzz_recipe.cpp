// Recipe and preset texts: whatever the bytes, a parse gives steps or an error; every step's values
// lie within the effect's built-in ranges, its opacity within 0..100, and a written recipe reads
// back to the same steps.
#include "engine/definitions.h"
#include "engine/recipe.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace rovidiro;

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void CheckStep(const TRecipeStep& step) {
    const int id = step.Values.GfxId;
    Check(id >= 0 && id < kEffectCount, "effect id");
    Check(step.Opacity >= 0 && step.Opacity <= 100, "opacity");
    for (const TParameter& p : EffectParameters(id)) {
        const std::size_t slot =
            std::size_t(std::atoi(p.SlotName.c_str() + p.SlotName.find_first_of("0123456789")));
        if (p.Kind == 'F')
            Check(std::isfinite(step.Values.GfxFloat[slot]) && step.Values.GfxFloat[slot] >= float(p.Min) &&
                      step.Values.GfxFloat[slot] <= float(p.Max),
                  "float out of range");
        else if (p.Kind != 'C')
            Check(step.Values.GfxInt[slot] >= p.Min && step.Values.GfxInt[slot] <= p.Max,
                  "whole number out of range");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const TRecipeParse recipe = ParseRecipe(text);
    Check(recipe.Steps.has_value() == recipe.Error.empty(), "either steps or an error");
    if (recipe.Steps) {
        Check(!recipe.Steps->empty(), "a recipe without steps");
        for (const TRecipeStep& step : *recipe.Steps) CheckStep(step);
        const TRecipeParse again = ParseRecipe(WriteRecipe(*recipe.Steps));
        Check(again.Steps.has_value(), "a written recipe reads back");
        Check(again.Steps->size() == recipe.Steps->size(), "as many steps");
        for (std::size_t i = 0; i < again.Steps->size(); ++i) {
            Check((*again.Steps)[i].Seed == (*recipe.Steps)[i].Seed, "the same seed");
            Check((*again.Steps)[i].Opacity == (*recipe.Steps)[i].Opacity, "the same opacity");
            Check((*again.Steps)[i].Values == (*recipe.Steps)[i].Values, "the same values");
        }
    }

    const TPresetText preset = ParsePresetText(text);
    Check(preset.Definition.empty() != preset.Error.empty(), "either a definition or an error");
    if (preset.Error.empty()) {
        const TPresetText again = ParsePresetText(WritePresetText(preset.Name, preset.Definition));
        Check(again.Error.empty() && again.Definition == preset.Definition, "a written preset reads back");
    }
    return 0;
}

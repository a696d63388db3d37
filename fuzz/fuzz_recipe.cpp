// Recipe and preset texts: whatever the bytes, a parse gives steps or an error; every step's values
// lie within the effect's built-in ranges, its opacity within 0..100, and a written recipe reads
// back to the same steps.
#include "engine/definitions.h"
#include "engine/recipe.h"
#include "fuzz/fuzz_support.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace rovidiro;
using rovidiro::fuzz::Check;

namespace {

// The range check comes first and also stops on an effect id outside the catalogue, before the
// opacity is looked at.
void CheckStep(const TRecipeStep& step) {
    fuzz::CheckValuesInRange(step.Values.GfxId, step.Values);
    Check(step.Opacity >= 0 && step.Opacity <= 100, "opacity");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    // The length is passed because the input has no terminator and may hold zero bytes, which stay
    // in the text.
    const std::string text(reinterpret_cast<const char*>(data), size);

    const TRecipeParse recipe = ParseRecipe(text);
    // Equal flags mean exactly one outcome: steps with an error abort, and so does neither.
    Check(recipe.Steps.has_value() == recipe.Error.empty(), "either steps or an error");
    if (recipe.Steps) {
        Check(!recipe.Steps->empty(), "a recipe without steps");
        for (const TRecipeStep& step : *recipe.Steps) CheckStep(step);
        // Steps are compared, not texts, so the writer may spell a recipe differently from the
        // input.
        const TRecipeParse again = ParseRecipe(WriteRecipe(*recipe.Steps));
        Check(again.Steps.has_value(), "a written recipe reads back");
        // Equal sizes keep the index below valid in both lists.
        Check(again.Steps->size() == recipe.Steps->size(), "as many steps");
        for (std::size_t i = 0; i < again.Steps->size(); ++i) {
            Check((*again.Steps)[i].Seed == (*recipe.Steps)[i].Seed, "the same seed");
            Check((*again.Steps)[i].Opacity == (*recipe.Steps)[i].Opacity, "the same opacity");
            Check((*again.Steps)[i].Values == (*recipe.Steps)[i].Values, "the same values");
        }
    }

    const TPresetText preset = ParsePresetText(text);
    // Exactly one of the two may be empty, so a definition left beside an error aborts too.
    Check(preset.Definition.empty() != preset.Error.empty(), "either a definition or an error");
    if (preset.Error.empty()) {
        const TPresetText again = ParsePresetText(WritePresetText(preset.Name, preset.Definition));
        // The name is written out but not compared.
        Check(again.Error.empty() && again.Definition == preset.Definition, "a written preset reads back");
    }
    return 0;
}

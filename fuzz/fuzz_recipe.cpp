// Recipe and preset texts: whatever the bytes, a parse gives steps or an error; every step's values
// lie within the effect's built-in ranges, its opacity within 0..100, and a written recipe reads
// back to the same steps (seeds, opacities, blend modes and values).
#include "engine/definitions.h"
#include "engine/effect_params.h"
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

void CheckPrintable(const std::string& error, const std::vector<std::string>& warnings) {
    Check(ValidUtf8(error) == error, "an error in valid UTF-8");
    for (const std::string& w : warnings) Check(ValidUtf8(w) == w, "a warning in valid UTF-8");
}

// The text as the value of one parameter, as --set and Python set it: an error changes nothing, a
// number is taken within the range however large it is, and a fraction for a whole-number control
// or a value beyond the range never passes without a warning.
void CheckAsValue(const std::string& text, std::uint8_t pick) {
    const int effect = pick % kEffectCount;
    const std::vector<TParameter> params = EffectParameters(effect);
    if (params.empty()) return;
    const TParameter& p = params[std::size_t(pick / kEffectCount) % params.size()];
    TGfxValues values = DefaultsFromDefinition(FxDefinitions[std::size_t(effect)], '.');
    const TGfxValues before = values;
    std::vector<std::string> warnings;
    const std::string error = SetEffectParameter(p, text, values, warnings);
    if (!error.empty()) {
        Check(values == before && warnings.empty(), "a refused value changes nothing");
        return;
    }
    fuzz::CheckValuesInRange(effect, values);
    if (p.Kind == 'C') {
        Check(ParseBoolean(text).has_value(), "a Boolean only from a Boolean word");
        return;
    }
    const std::optional<double> number = ParseNumberSaturating(text);
    Check(number.has_value(), "a number only from a number");
    const bool inRange = *number >= p.Min && *number <= p.Max;
    const bool whole = p.Kind == 'F' || *number == std::trunc(*number);
    Check(warnings.empty() == (inRange && whole), "a warning exactly when the value was changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const TRecipeParse recipe = ParseRecipe(text);
    Check(recipe.Steps.has_value() == recipe.Error.empty(), "either steps or an error");
    CheckPrintable(recipe.Error, recipe.Warnings);
    const TStepParse line = ParseStepLine(text);
    CheckPrintable(line.Error, line.Warnings);
    CheckAsValue(text.substr(size > 0 ? 1 : 0), size > 0 ? data[0] : 0);
    if (recipe.Steps) {
        Check(!recipe.Steps->empty(), "a recipe without steps");
        for (const TRecipeStep& step : *recipe.Steps) CheckStep(step);
        const TRecipeParse again = ParseRecipe(WriteRecipe(*recipe.Steps));
        Check(again.Steps.has_value(), "a written recipe reads back");
        Check(again.Steps->size() == recipe.Steps->size(), "as many steps");
        for (std::size_t i = 0; i < again.Steps->size(); ++i) {
            Check((*again.Steps)[i].Seed == (*recipe.Steps)[i].Seed, "the same seed");
            Check((*again.Steps)[i].Opacity == (*recipe.Steps)[i].Opacity, "the same opacity");
            Check((*again.Steps)[i].Blend == (*recipe.Steps)[i].Blend, "the same blend mode");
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

#include "tools/recipe_options.h"

#include "engine/definitions.h"
#include "engine/fade.h"
#include "engine/recipe.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace rovidiro {

namespace {

// The whole file, or "" with `error` set; a file larger than any recipe is not read in full.
std::string ReadRecipeFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the recipe " + path;
        return {};
    }
    std::string text(kMaxRecipeBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    if (in.bad()) {
        error = "cannot read the recipe " + path;
        return {};
    }
    text.resize(std::size_t(in.gcount()));
    return text;
}

} // namespace

bool ParseRecipeOption(const std::vector<std::string>& args, std::size_t& i, RenderRequest& r,
                       std::string& error) {
    const std::string& a = args[i];
    if (a == "--opacity") {
        if (i + 1 >= args.size()) {
            error = "--opacity needs a whole number from 0 to 100";
            return true;
        }
        const std::string& v = args[++i];
        const std::optional<int> p = ParseInt(v);
        if (!p) {
            error = "--opacity needs a whole number from 0 to 100, not \"" + v + "\"";
            return true;
        }
        r.opacity = std::clamp(*p, 0, kFullOpacity);
        if (*r.opacity != *p)
            r.warnings.push_back("opacity " + v + " is outside 0..100; using " + std::to_string(*r.opacity));
        return true;
    }
    if (a == "--recipe") {
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = "--recipe needs a recipe file";
            return true;
        }
        r.recipePath = args[++i];
        const std::string text = ReadRecipeFile(r.recipePath, error);
        if (!error.empty()) return true;
        TRecipeParse parsed = ParseRecipe(text);
        if (!parsed.Steps) {
            error = "bad recipe " + r.recipePath + ": " + parsed.Error;
            return true;
        }
        for (const std::string& w : parsed.Warnings) r.warnings.push_back(r.recipePath + ": " + w);
        r.recipe = std::move(*parsed.Steps);
        return true;
    }
    return false;
}

std::string ReadDefinitionOption(const std::string& text, RenderRequest& r) {
    TStepParse parsed = ParseStepLine(text);
    if (!parsed.Step) return parsed.Error;
    r.effectId = parsed.Step->Values.GfxId;
    r.values = parsed.Step->Values;
    r.warnings.insert(r.warnings.end(), parsed.Warnings.begin(), parsed.Warnings.end());
    // What the command line says outright wins over what the text carries.
    if (!r.seed) r.seed = parsed.Step->Seed;
    if (!r.opacity) r.opacity = parsed.Step->Opacity;
    return "";
}

std::string CheckRecipeRequest(RenderRequest& r, bool hasDefinition, bool hasSets) {
    if (hasDefinition) return "--recipe and --definition do not combine: a recipe holds its own definitions";
    if (hasSets) return "--set does not combine with --recipe: edit the recipe's steps instead";
    if (r.opacity) return "--opacity does not combine with --recipe: each step holds its own";
    r.effectId = r.recipe.front().Values.GfxId;
    r.values = r.recipe.front().Values;
    return "";
}

HeadlessResult RenderRequestPicture(const RenderRequest& r, Bitmap24&& source, std::uint64_t seed) {
    if (!r.recipe.empty()) {
        TRecipeRender out = RenderRecipe(std::move(source), r.recipe, r.threads, seed);
        return {std::move(out.Picture), out.ElapsedMs, std::move(out.Failures)};
    }
    // Without a fade the source is not needed after the run: the run takes it over, so a large
    // picture is not held twice.
    const int opacity = r.opacity.value_or(kFullOpacity);
    if (opacity == kFullOpacity) return RenderWithScheduler(std::move(source), r.values, r.threads, seed);
    HeadlessResult result = RenderWithScheduler(source, r.values, r.threads, seed);
    if (result.failures.empty()) FadeInto(source, result.picture, opacity);
    return result;
}

std::string RecipeUsage() {
    return "       rovidiro-render [--threads N] [--seed S] [--time] --recipe FILE INPUT OUTPUT\n"
           "       rovidiro-render [options] --recipe FILE INPUT... --out-dir DIR\n"
           "--opacity P (0..100) fades the result over its input; a recipe's steps hold their own.\n";
}

} // namespace rovidiro

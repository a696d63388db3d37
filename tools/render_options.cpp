/*
 * Turns the command line into a RenderRequest or one error text, and builds the effect list and
 * the help. ParseRenderArguments first walks the arguments, handing each to ParseRecipeOption
 * before trying its own options, and only gathers the sets, the definition and the plain names. It
 * then settles where the effect comes from: a recipe, a definition or the first plain name. The
 * sets are applied after that, since SetParameter needs the effect's id, and last come the input
 * and output paths. A listing or a project returns early.
 */
#include "tools/render_options.h"

#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/effect_params.h"
#include "tools/recipe_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace rovidiro {

namespace {

std::string FormatNumber(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// Digits only: strtoull alone takes leading blanks and a sign, and saturates on overflow.
std::optional<std::uint64_t> ParseSeed(const std::string& text) {
    // 18446744073709551615, the largest seed, has 20 digits; longer text is refused even if the
    // extra digits are leading zeros.
    if (text.empty() || text.size() > 20 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    // strtoull sets errno only on failure, so an old ERANGE must be cleared first.
    // 99999999999999999999 passes the length check and is caught by this one.
    errno = 0;
    const unsigned long long s = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return std::uint64_t(s);
}

} // namespace

// r.effectId must already be settled, as it picks the parameters to search and indexes the
// catalogue. The new value goes into r.values, and the caller takes an empty return as success.
std::string SetParameter(RenderRequest& r, const std::string& name, const std::string& text) {
    const std::optional<TParameter> p = FindEffectParameter(r.effectId, name);
    const std::string effect = EffectCatalogue()[std::size_t(r.effectId)].ListText;
    if (!p) return "effect \"" + effect + "\" has no parameter \"" + name + "\" (see --list)";
    return SetEffectParameter(*p, text, r.values, r.warnings);
}

ParseOutcome ParseRenderArguments(const std::vector<std::string>& args) {
    RenderRequest r;
    std::vector<std::string> positional;
    // Kept until the effect is known, so --set may stand before EFFECT or --definition; applied in
    // the order given.
    std::vector<std::pair<std::string, std::string>> sets;
    std::string definition;
    // Takes the next argument whatever it looks like: --seed --time makes "--time" the refused
    // seed. At the end of the arguments it returns false, and out and i stay as they were.
    auto needValue = [&](std::size_t& i, const std::string& flag, std::string& out) -> bool {
        if (i + 1 >= args.size()) return false;
        out = args[++i];
        (void)flag;
        return true;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        std::string recipeError;
        if (optionsEnded) {
            positional.push_back(a);
        } else if (a == "--") {
            // Names after it are pictures even when they start with '-'.
            optionsEnded = true;
        } else if (ParseRecipeOption(args, i, r, recipeError)) {
            if (!recipeError.empty()) return {std::nullopt, recipeError};
        } else if (a == "--list") {
            r.list = true;
        } else if (a == "--time") {
            r.time = true;
        } else if (a == "--threads") {
            if (!needValue(i, a, v)) return {std::nullopt, "--threads needs a number from 1 to 8"};
            const auto n = ParseInt(v);
            if (!n || *n < 1 || *n > 8)
                return {std::nullopt, "--threads needs a number from 1 to 8, not \"" + v + "\""};
            r.threads = *n;
        } else if (a == "--seed") {
            if (!needValue(i, a, v)) return {std::nullopt, "--seed needs a whole number"};
            const std::optional<std::uint64_t> s = ParseSeed(v);
            if (!s)
                return {std::nullopt,
                        "--seed needs a whole number from 0 to 18446744073709551615, not \"" + v + "\""};
            r.seed = *s;
        } else if (a == "--overwrite") {
            r.overwrite = true;
        } else if (a == "--metadata") {
            if (!needValue(i, a, v) || (v != "keep" && v != "no-location" && v != "strip"))
                return {std::nullopt, "--metadata needs keep, no-location or strip" +
                                          (v.empty() ? std::string() : ", not \"" + v + "\"")};
            r.metadata = v;
        } else if (a == "--png-compression") {
            const std::optional<int> level = needValue(i, a, v) ? ParseInt(v) : std::nullopt;
            if (!level || *level < 0 || *level > 9)
                return {std::nullopt, "--png-compression needs a level from 0 (fastest) to 9 (smallest)" +
                                          (v.empty() ? std::string() : ", not \"" + v + "\"")};
            r.pngCompression = *level;
        } else if (a == "--quality") {
            const std::optional<int> quality = needValue(i, a, v) ? ParseInt(v) : std::nullopt;
            if (!quality || *quality < 1 || *quality > 100)
                return {std::nullopt, "--quality needs a number from 1 to 100" +
                                          (v.empty() ? std::string() : ", not \"" + v + "\"")};
            r.quality = *quality;
        } else if (a == "--definition") {
            if (!needValue(i, a, definition) || definition.empty())
                return {std::nullopt, "--definition needs the text of a definition"};
        } else if (a == "--out-dir") {
            if (!needValue(i, a, r.outDir) || r.outDir.empty())
                return {std::nullopt, "--out-dir needs a folder"};
        } else if (a == "--set") {
            if (!needValue(i, a, v)) return {std::nullopt, "--set needs NAME=VALUE"};
            // Splits at the first =, so a=b=c sets a to b=c. An empty name is refused, an empty
            // value is passed on.
            const auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0)
                return {std::nullopt, "--set needs NAME=VALUE, not \"" + v + "\""};
            sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            // A lone - is not taken for an option and counts as a plain name.
            return {std::nullopt, "unknown option \"" + a + "\""};
        } else {
            positional.push_back(a);
        }
    }
    // Comes before the effect checks, because a listing needs no effect or picture. Options such
    // as --threads or --seed are let through.
    if (r.list) {
        if (!positional.empty() || !sets.empty() || !definition.empty() || !r.outDir.empty() ||
            !r.recipe.empty() || !r.projectPath.empty())
            return {std::nullopt, "--list takes no other arguments"};
        return {r, ""};
    }
    if (!r.projectPath.empty()) {
        // The effect, its values and the inputs are not filled in on this path;
        // CheckProjectRequest sets only the output.
        const std::string problem = CheckProjectRequest(r, !definition.empty(), !sets.empty(), positional);
        if (!problem.empty()) return {std::nullopt, problem};
        return {r, ""};
    }
    // Projects have returned by now, so a budget left here has nothing to apply to.
    if (r.cacheBudget) return {std::nullopt, "--cache-budget goes with --project"};
    if (!r.recipe.empty()) {
        const std::string problem = CheckRecipeRequest(r, !definition.empty(), !sets.empty());
        if (!problem.empty()) return {std::nullopt, problem};
    } else if (!definition.empty()) {
        const std::string problem = ReadDefinitionOption(definition, r);
        if (!problem.empty()) return {std::nullopt, "bad --definition: " + problem};
    } else {
        if (positional.empty()) return {std::nullopt, "expected EFFECT INPUT OUTPUT"};
        const TEffectInfo* effect = FindEffect(positional[0]);
        if (!effect) return {std::nullopt, "unknown effect \"" + positional[0] + "\" (see --list)"};
        r.effectId = effect->Id;
        r.values = ValuesFromDefinition(FxDefinitions[std::size_t(r.effectId)], '.');
        // Keeps the id inside the values equal to r.effectId, as the recipe and definition
        // branches do by copying it the other way.
        r.values.GfxId = r.effectId;
        // From here on the plain names are pictures in all three branches, so EFFECT a.png b.png
        // leaves a.png and b.png for the count below.
        positional.erase(positional.begin());
    }
    // Also changes the values a --definition brought. With a recipe the list is empty, since
    // CheckRecipeRequest refuses --set.
    for (const auto& [name, value] : sets) {
        const std::string error = SetParameter(r, name, value);
        if (!error.empty()) return {std::nullopt, error};
    }
    // With a folder all names are inputs and r.output stays unset; without one, the second of
    // exactly two names is the output.
    if (!r.outDir.empty()) {
        if (positional.empty()) return {std::nullopt, "expected at least one INPUT with --out-dir"};
        r.inputs = positional;
    } else {
        if (positional.size() != 2)
            return {std::nullopt, !r.recipe.empty()    ? "expected INPUT OUTPUT after --recipe FILE"
                                  : definition.empty() ? "expected EFFECT INPUT OUTPUT"
                                                       : "expected INPUT OUTPUT after --definition"};
        r.inputs = {positional[0]};
        r.output = positional[1];
    }
    return {r, ""};
}

// effectId and values are written only when the text passes, so a caller keeps its old ones on an
// error.
std::string ValuesFromSettingsText(const std::string& text, int& effectId, TGfxValues& values) {
    // One set of rules for every definition a user hands in: the engine's, shared with recipes and presets.
    const TCheckedDefinition checked = CheckDefinition(text);
    if (!checked.Ok) return checked.Error;
    effectId = checked.Values.GfxId;
    values = checked.Values;
    return "";
}

// Writes one tab-separated line for an effect and an indented one for each of its parameters:
// name, slot name, range and default, then the entries of a drop-down list with their numbers from
// 0.
std::string ListEffects() {
    std::ostringstream out;
    for (const TEffectInfo& e : EffectCatalogue()) {
        out << e.Id << "\t" << e.ListText << "\t[" << e.DefinitionName << "]\n";
        for (const TParameter& p : EffectParameters(e.Id)) {
            // A drop-down list has no caption: its slot name is the name --set takes.
            out << "\t" << (p.Caption.empty() ? p.SlotName : p.Caption) << "\t" << p.SlotName << "\t";
            // Kind C is printed as a switch with 0 or 1; other kinds show their range with
            // p.Decimals places, so with 2 decimals 0.5 prints as 0.50.
            if (p.Kind == 'C') {
                out << "0|1\tdefault " << int(p.Default);
            } else {
                out << FormatNumber(p.Min, p.Decimals) << ".." << FormatNumber(p.Max, p.Decimals)
                    << "\tdefault " << FormatNumber(p.Default, p.Decimals);
            }
            if (!p.Entries.empty()) {
                out << "\t(";
                for (std::size_t i = 0; i < p.Entries.size(); ++i)
                    out << (i ? ", " : "") << i << " = " << p.Entries[i];
                out << ")";
            }
            out << "\n";
        }
    }
    return out.str();
}

// The leading std::string makes the + signs join strings; two bare literals could not be added.
std::string RenderUsage() {
    return std::string(
               "usage: rovidiro-render --list\n"
               "       rovidiro-render [--threads N] [--set NAME=VALUE]... [--seed S] [--time] EFFECT "
               "INPUT OUTPUT\n"
               "       rovidiro-render [options] --definition TEXT INPUT OUTPUT\n"
               "       rovidiro-render [options] (EFFECT | --definition TEXT) INPUT... --out-dir DIR\n") +
           RecipeUsage() + "--overwrite lets an output replace an input.\n" +
           "-- ends the options: the names after it are pictures even when they start with '-'.\n" +
           "--metadata keep|no-location|strip: what the outputs keep of the inputs' EXIF, XMP and IPTC\n"
           "(default keep; no-location drops the GPS data, strip all of it; the colour profile stays).\n"
           "--png-compression 0..9: how hard PNG outputs are compressed (default 6; 0 is fastest, 9 smallest).\n" +
           "--quality 1..100: of JPEG and WebP outputs (default: JPEG 92, WebP lossless; below 100 WebP is lossy).\n" +
           "EFFECT is an id 0.." + std::to_string(kLastEffectId) +
           ", a list text or a definition name; NAME a parameter caption or a slot name\n"
           "(int0.., float0.., bool0..); OUTPUT's extension picks the format (png, jpg, bmp, webp, tif).\n"
           "--help prints this text, --version the version.\n";
}

} // namespace rovidiro

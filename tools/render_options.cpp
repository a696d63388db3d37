#include "tools/render_options.h"

#include "engine/catalogue.h"
#include "engine/definitions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace rovidiro {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string FormatNumber(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// Digits only: strtoull alone takes leading blanks and a sign, and saturates on overflow.
std::optional<std::uint64_t> ParseSeed(const std::string& text) {
    if (text.empty() || text.size() > 20 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    errno = 0;
    const unsigned long long s = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return std::uint64_t(s);
}

} // namespace

// The values of a definition text go through the same check as --set, so that a clamped value, or
// one too large to read as an int that would silently become the default, is warned about.
void WarnAboutDefinitionValues(RenderRequest& r, const std::string& text) {
    const TDefinition def = ParseDefinition(text);
    for (const TDefinitionItem& item : WalkSlots(def)) {
        if (item.Slot != SlotClass::Int && item.Slot != SlotClass::Float) continue;
        const std::size_t at = item.Kind == 'F' ? 5 : item.Kind == 'E' ? 4 : 2;
        if (at >= item.SubFields->size()) continue;
        const std::string& raw = (*item.SubFields)[at];
        const std::string slot = (item.Slot == SlotClass::Int ? "int" : "float") + std::to_string(item.Index);
        // A number is set again (clamped, with the warning); any other text keeps the default.
        if (!SetParameter(r, slot, raw).empty())
            r.warnings.push_back(slot + " \"" + raw + "\" is not a number; using its default");
    }
}

std::string SetParameter(RenderRequest& r, const std::string& name, const std::string& text) {
    const std::string key = Lower(name);
    const auto params = EffectParameters(r.effectId);
    const auto it = std::find_if(params.begin(), params.end(), [&](const TParameter& p) {
        return key == Lower(p.SlotName) || (!p.Caption.empty() && key == Lower(p.Caption));
    });
    const std::string effect = EffectCatalogue()[std::size_t(r.effectId)].ListText;
    if (it == params.end()) return "effect \"" + effect + "\" has no parameter \"" + name + "\" (see --list)";
    const TParameter& p = *it;
    const std::size_t slot =
        std::size_t(std::stoi(p.SlotName.substr(p.SlotName.find_first_of("0123456789"))));
    const std::string shown = p.Caption.empty() ? p.SlotName : p.Caption;

    if (p.Kind == 'C') {
        const std::string v = Lower(text);
        if (v == "1" || v == "true" || v == "on" || v == "yes")
            r.values.GfxBool[slot] = true;
        else if (v == "0" || v == "false" || v == "off" || v == "no")
            r.values.GfxBool[slot] = false;
        else
            return "bad value \"" + text + "\" for " + shown + ": use 1 or 0";
        return "";
    }
    const std::optional<double> parsed = ParseFloat(text, '.');
    if (!parsed) return "bad value \"" + text + "\" for " + shown + ": not a number";
    double v = *parsed;
    if (p.Kind != 'F') v = std::trunc(v);
    if (v < p.Min || v > p.Max) {
        const double clamped = std::clamp(v, p.Min, p.Max);
        r.warnings.push_back(shown + " " + text + " is outside " + FormatNumber(p.Min, p.Decimals) + ".." +
                             FormatNumber(p.Max, p.Decimals) + "; using " +
                             FormatNumber(clamped, p.Decimals));
        v = clamped;
    }
    if (p.Kind == 'F')
        r.values.GfxFloat[slot] = float(v);
    else
        r.values.GfxInt[slot] = int(v);
    return "";
}

ParseOutcome ParseRenderArguments(const std::vector<std::string>& args) {
    RenderRequest r;
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> sets;
    std::string definition;
    auto needValue = [&](std::size_t& i, const std::string& flag, std::string& out) -> bool {
        if (i + 1 >= args.size()) return false;
        out = args[++i];
        (void)flag;
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        if (a == "--list") {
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
        } else if (a == "--definition") {
            if (!needValue(i, a, definition) || definition.empty())
                return {std::nullopt, "--definition needs the text of a definition"};
        } else if (a == "--out-dir") {
            if (!needValue(i, a, r.outDir) || r.outDir.empty())
                return {std::nullopt, "--out-dir needs a folder"};
        } else if (a == "--set") {
            if (!needValue(i, a, v)) return {std::nullopt, "--set needs NAME=VALUE"};
            const auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0)
                return {std::nullopt, "--set needs NAME=VALUE, not \"" + v + "\""};
            sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            return {std::nullopt, "unknown option \"" + a + "\""};
        } else {
            positional.push_back(a);
        }
    }
    if (r.list) {
        if (!positional.empty() || !sets.empty() || !definition.empty() || !r.outDir.empty())
            return {std::nullopt, "--list takes no other arguments"};
        return {r, ""};
    }
    if (!definition.empty()) {
        const std::string problem = ValuesFromSettingsText(definition, r.effectId, r.values);
        if (!problem.empty()) return {std::nullopt, "bad --definition: " + problem};
        WarnAboutDefinitionValues(r, definition);
    } else {
        if (positional.empty()) return {std::nullopt, "expected EFFECT INPUT OUTPUT"};
        const TEffectInfo* effect = FindEffect(positional[0]);
        if (!effect) return {std::nullopt, "unknown effect \"" + positional[0] + "\" (see --list)"};
        r.effectId = effect->Id;
        r.values = ValuesFromDefinition(FxDefinitions[std::size_t(r.effectId)], '.');
        r.values.GfxId = r.effectId;
        positional.erase(positional.begin());
    }
    const TEffectInfo& effect = EffectCatalogue()[std::size_t(r.effectId)];
    if (!effect.Available)
        return {std::nullopt, "effect \"" + std::string(effect.ListText) + "\" is not available yet"};
    for (const auto& [name, value] : sets) {
        const std::string error = SetParameter(r, name, value);
        if (!error.empty()) return {std::nullopt, error};
    }
    if (!r.outDir.empty()) {
        if (positional.empty()) return {std::nullopt, "expected at least one INPUT with --out-dir"};
        r.inputs = positional;
    } else {
        if (positional.size() != 2)
            return {std::nullopt, definition.empty() ? "expected EFFECT INPUT OUTPUT"
                                                     : "expected INPUT OUTPUT after --definition"};
        r.inputs = {positional[0]};
        r.output = positional[1];
    }
    return {r, ""};
}

std::string ValuesFromSettingsText(const std::string& text, int& effectId, TGfxValues& values) {
    const TDefinition def = ParseDefinition(text);
    if (SplitFields(text, ';').size() < 3) return "it needs at least the fields category;id;name";
    if (!ParseInt(SplitFields(text, ';')[1]) || def.Id < 0 || def.Id >= kEffectCount)
        return "its id field is not an effect id 0..28";
    const TDefinition builtIn = ParseDefinition(FxDefinitions[std::size_t(def.Id)]);
    int unknown = 0;
    const auto items = WalkSlots(def, &unknown);
    if (unknown > 0) return "it has an item of an unknown kind";
    const auto expected = WalkSlots(builtIn);
    bool same = items.size() == expected.size();
    for (std::size_t i = 0; same && i < items.size(); ++i)
        same = items[i].Kind == expected[i].Kind && items[i].Slot == expected[i].Slot &&
               items[i].Index == expected[i].Index;
    if (!same)
        return "its items are not those of effect " + std::to_string(def.Id) + " (" + builtIn.Name + ")";
    effectId = def.Id;
    values = ValuesFromDefinition(text, '.');
    values.GfxId = def.Id;
    // The ranges are the built-in ones, as the controls keep them: a hand-edited text may widen its own.
    for (const TParameter& p : EffectParameters(def.Id)) {
        const std::size_t slot =
            std::size_t(std::stoi(p.SlotName.substr(p.SlotName.find_first_of("0123456789"))));
        if (p.Kind == 'F')
            values.GfxFloat[slot] = float(std::clamp<double>(values.GfxFloat[slot], p.Min, p.Max));
        else if (p.Kind != 'C')
            values.GfxInt[slot] = int(std::clamp<double>(values.GfxInt[slot], p.Min, p.Max));
    }
    return "";
}

std::string BatchOutputPath(const std::string& input, const std::string& outDir) {
    std::string name =
        input.substr(input.find_last_of('/') == std::string::npos ? 0 : input.find_last_of('/') + 1);
    static const char* const kWritable[] = {".png", ".jpg", ".jpeg", ".bmp", ".webp", ".tif", ".tiff"};
    const std::size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    bool writable = false;
    for (const char* w : kWritable) writable = writable || ext == w;
    // A format we read but do not write (GIF, for one) is written as PNG under the same name.
    if (!writable) name = (dot == std::string::npos ? name : name.substr(0, dot)) + ".png";
    return outDir + (outDir.back() == '/' ? "" : "/") + name;
}

std::string ListEffects() {
    std::ostringstream out;
    for (const TEffectInfo& e : EffectCatalogue()) {
        out << e.Id << "\t" << e.ListText << "\t[" << e.DefinitionName << "]"
            << (e.Available ? "" : "\t(not available yet)") << "\n";
        for (const TParameter& p : EffectParameters(e.Id)) {
            // A drop-down list has no caption: its slot name is the name --set takes.
            out << "\t" << (p.Caption.empty() ? p.SlotName : p.Caption) << "\t" << p.SlotName << "\t";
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

std::string RenderUsage() {
    return "usage: rovidiro-render --list\n"
           "       rovidiro-render [--threads N] [--set NAME=VALUE]... [--seed S] [--time] EFFECT INPUT "
           "OUTPUT\n"
           "       rovidiro-render [options] --definition TEXT INPUT OUTPUT\n"
           "       rovidiro-render [options] (EFFECT | --definition TEXT) INPUT... --out-dir DIR\n"
           "--overwrite lets an output replace an input.\n"
           "EFFECT is an id 0..28, a list text or a definition name; NAME a parameter caption or a slot "
           "name\n"
           "(int0.., float0.., bool0..); OUTPUT's extension picks the format (png, jpg, bmp, webp, tif).\n";
}

} // namespace rovidiro

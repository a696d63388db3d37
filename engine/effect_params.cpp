/*
 * Finds an effect's parameter by name and stores a value given as text in the parameter record.
 * The TParameter from the lookup tells the setter which slot to write and which range to keep.
 * Unusable text returns an error message and leaves the record untouched; an adjusted value is
 * stored with a warning.
 */
#include "engine/effect_params.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace rovidiro {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string FormatNumber(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

std::size_t SlotIndex(const TParameter& p) {
    // "float3" gives 3; a name without digits would make substr throw.
    return std::size_t(std::stoi(p.SlotName.substr(p.SlotName.find_first_of("0123456789"))));
}

} // namespace

std::optional<TParameter> FindEffectParameter(int effectId, std::string_view name) {
    const std::string key = Lower(name);
    // The first match in item order wins, so of two equal captions the later is reachable only by
    // slot name.
    for (const TParameter& p : EffectParameters(effectId))
        if (key == Lower(p.SlotName) || (!p.Caption.empty() && key == Lower(p.Caption))) return p;
    return std::nullopt;
}

std::string SetEffectParameter(const TParameter& p, const std::string& text, TGfxValues& values,
                               std::vector<std::string>& warnings) {
    const std::size_t slot = SlotIndex(p);
    const std::string shown = p.Caption.empty() ? p.SlotName : p.Caption;

    if (p.Kind == 'C') {
        const std::optional<bool> on = ParseBoolean(text);
        if (!on) return "bad value \"" + text + "\" for " + shown + ": use 1 or 0 (yes/no, true/false)";
        values.GfxBool[slot] = *on;
        return "";
    }
    const std::optional<double> parsed = ParseNumberSaturating(text);
    if (!parsed) return "bad value \"" + text + "\" for " + shown + ": not a number";
    double v = *parsed;
    if (v < p.Min || v > p.Max) {
        // Clamping also brings the infinities of ParseNumberSaturating to a bound, so "1e400" in
        // 0..100 stores 100 and the int conversion below stays defined.
        const double clamped = std::clamp(p.Kind == 'F' ? v : std::trunc(v), p.Min, p.Max);
        warnings.push_back(shown + " " + text + " is outside " + FormatNumber(p.Min, p.Decimals) + ".." +
                           FormatNumber(p.Max, p.Decimals) + "; using " + FormatNumber(clamped, p.Decimals));
        v = clamped;
    } else if (p.Kind != 'F' && v != std::trunc(v)) {
        warnings.push_back(shown + " " + text + " is not a whole number; using " +
                           FormatNumber(std::trunc(v), 0));
        v = std::trunc(v);
    }
    if (p.Kind == 'F')
        values.GfxFloat[slot] = float(v);
    else
        values.GfxInt[slot] = int(v);
    return "";
}

} // namespace rovidiro

/*
 * Resolves a user's key to a catalogue row, and runs the row that a parameter record selects by
 * its id on the context's own view and scratch.
 */
#include "engine/catalogue.h"

#include <cctype>
#include <charconv>

namespace rovidiro {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for a negative char, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

const TEffectInfo* FindEffect(std::string_view key) {
    int id = -1;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    // A key that is wholly a number is settled here: "7" gives row 7, "29" gives null without
    // trying the names, while "7x" goes on to them.
    if (ec == std::errc() && end == key.data() + key.size())
        return id >= 0 && id < kEffectCount ? &EffectCatalogue()[id] : nullptr;
    for (const TEffectInfo& e : EffectCatalogue())
        if (EqualsIgnoreCase(key, e.ListText) || EqualsIgnoreCase(key, e.DefinitionName)) return &e;
    return nullptr;
}

void TGfxFilterContext::RunFilter(const Bitmap24& source, const TGfxValues& values,
                                  TFilterOverride filterOverride) {
    // An override replaces the catalogue call entirely, so GfxId is not checked.
    if (filterOverride) {
        filterOverride(View, Scratch, values);
        return;
    }
    if (values.GfxId < 0 || values.GfxId >= kEffectCount) return;
    EffectCatalogue()[values.GfxId].Run(View, Scratch, source, values);
}

} // namespace rovidiro

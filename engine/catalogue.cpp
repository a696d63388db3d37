/*
 * Proves the effect table consistent at compile time, looks effects up by key and starts the
 * chosen filter. Definition strings are parsed here only for that proof, which is what lets
 * FindEffect and RunFilter use an id directly as a table index.
 */
#include "engine/catalogue.h"

#include <cctype>
#include <charconv>

namespace rovidiro {

namespace {

// The id and name fields of a definition string ("category;id;name;items...").
struct TDefinitionHead {
    int Id = -1;
    std::string_view Name;
};

// In "0;3;Zoom blur(PaintNET);B:..." idAt is 2 and nameAt is 4, so the digit loop reads index 2
// alone and gives 3; the name runs up to the next semicolon.
constexpr TDefinitionHead HeadOf(std::string_view definition) {
    const std::size_t idAt = definition.find(';') + 1;
    const std::size_t nameAt = definition.find(';', idAt) + 1;
    const std::size_t nameEnd = definition.find(';', nameAt);
    int id = 0;
    for (std::size_t i = idAt; i + 1 < nameAt; ++i) id = id * 10 + (definition[i] - '0');
    return {id, definition.substr(nameAt, nameEnd - nameAt)};
}

constexpr bool RowsAgreeWithTheirDefinitions() {
    for (int i = 0; i < kEffectCount; ++i) {
        const TEffectInfo& e = effect_rows::kEffects[i];
        const TDefinitionHead head = HeadOf(e.Definition);
        if (e.Id != i || head.Id != i || head.Name != e.DefinitionName) return false;
    }
    return true;
}
static_assert(RowsAgreeWithTheirDefinitions(),
              "every row's id is its index and its definition string carries that id and its name");

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

const TEffectInfo* FindEffect(std::string_view key) {
    int id = -1;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    // The whole key has to be a number: "12" is looked up as an id, while "12x" goes on to the
    // names. An id outside the table gives null without trying the names.
    if (ec == std::errc() && end == key.data() + key.size())
        return id >= 0 && id < kEffectCount ? &EffectCatalogue()[id] : nullptr;
    for (const TEffectInfo& e : EffectCatalogue())
        if (EqualsIgnoreCase(key, e.ListText) || EqualsIgnoreCase(key, e.DefinitionName)) return &e;
    return nullptr;
}

void TGfxFilterContext::RunFilter(const Bitmap24& source, const TGfxValues& values,
                                  TFilterOverride filterOverride) {
    // An override replaces the table call altogether: it gets no source picture, and GfxId is not
    // checked on this path.
    if (filterOverride) {
        filterOverride(View, Scratch, values);
        return;
    }
    if (values.GfxId < 0 || values.GfxId >= kEffectCount) return;
    EffectCatalogue()[values.GfxId].Run(View, Scratch, source, values);
}

} // namespace rovidiro

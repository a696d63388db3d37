// The effect catalogue: one row per effect id with its list text, definition name, the slots its
// filter reads and the call that unpacks the parameter record into the filter's arguments.
#pragma once

#include "engine/gfx_filter_context.h"
#include "engine/gfx_types.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace rovidiro {

enum class SlotKind { Int, Float, Bool };

struct TEffectArg {
    const char* Caption; // the label of the item in the definition ("" for a drop-down list)
    SlotKind Kind;
    int Slot;
};

struct TEffectInfo {
    int Id;
    const char* ListText;
    const char* DefinitionName;
    bool Available; // false while the effect's filter is not built
    std::vector<TEffectArg> Args;
    void (*Run)(TGfxFilterContext& ctx, const Bitmap24& src, const TGfxValues& v);
};

const std::array<TEffectInfo, kEffectCount>& EffectCatalogue();

// Finds an effect by id ("0".."28"), list text or definition name, case-insensitively.
const TEffectInfo* FindEffect(std::string_view key);

} // namespace rovidiro

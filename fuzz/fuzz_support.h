// What the fuzz targets share: stopping on a broken invariant, and the check that a parameter record
// keeps every value within its effect's built-in ranges.
#pragma once

#include "engine/catalogue.h"
#include "engine/definitions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rovidiro::fuzz {

inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Every slot the effect's controls set holds a value its control could show.
inline void CheckValuesInRange(int effectId, const TGfxValues& values) {
    Check(effectId >= 0 && effectId < kEffectCount, "effect id");
    for (const TParameter& p : EffectParameters(effectId)) {
        const std::size_t slot =
            std::size_t(std::atoi(p.SlotName.c_str() + p.SlotName.find_first_of("0123456789")));
        double v = 0;
        if (p.SlotName.rfind("int", 0) == 0)
            v = values.GfxInt[slot];
        else if (p.SlotName.rfind("float", 0) == 0)
            v = values.GfxFloat[slot];
        else
            v = values.GfxBool[slot];
        if (p.Kind == 'F')
            Check(std::isfinite(v) && v >= float(p.Min) && v <= float(p.Max), "float out of range");
        else
            Check(v >= p.Min && v <= p.Max && v == std::trunc(v), "whole number out of range");
    }
}

} // namespace rovidiro::fuzz

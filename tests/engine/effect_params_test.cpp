// Parameters by name: the lookup the command line and the Python module share, and the clamping into
// the ranges the controls keep.
#include "engine/effect_params.h"

#include <gtest/gtest.h>

namespace rovidiro {
namespace {

// These are effect ids written as plain numbers, so the captions, slots and ranges expected below
// hold only while these effects keep their ids.
constexpr int kMedian = 0, kZoomBlur = 3, kShadowHighlights = 2;

TEST(EffectParams, NamesAreCaptionsOrSlotsInAnyCase) {
    EXPECT_EQ(FindEffectParameter(kMedian, "PERCENTIL")->SlotName, "int2");
    EXPECT_EQ(FindEffectParameter(kMedian, "Int0")->Kind, 'B'); // a drop-down list has only its slot
    EXPECT_EQ(FindEffectParameter(kZoomBlur, "origin y")->SlotName, "float1");
    EXPECT_FALSE(FindEffectParameter(kZoomBlur, "origin_y")); // underscores are the module's affair
    EXPECT_FALSE(FindEffectParameter(kMedian, ""));
    // A name shaped like a slot is not enough: the effect must have a parameter in that slot, or
    // the lookup comes back empty.
    EXPECT_FALSE(FindEffectParameter(kMedian, "int9"));
}

// An adjusted value still counts as success: the returned problem text stays empty, and the change
// is reported only through the warnings.
TEST(EffectParams, ValuesAreTruncatedClampedAndWarnedOf) {
    struct Case {
        int effect;
        const char* name;
        const char* text;
        double expected;
        const char* warning; // "" when none
    };
    // Truncation drops the fraction, so 12.9 becomes 12 with a warning, while 12.0 loses nothing
    // and passes silently. 1e400 is too large for a double, yet it is clamped to 100 like 1e9
    // instead of being refused as bad text. A comma serves as the decimal point in "0,25".
    const Case cases[] = {
        {kMedian, "Radius", "12.9", 12, "Radius 12.9 is not a whole number; using 12"},
        {kMedian, "Radius", "12.0", 12, ""},
        {kMedian, "Radius", "1e400", 100, "Radius 1e400 is outside 1..100; using 100"},
        {kMedian, "Radius", "-3", 1, "Radius -3 is outside 1..100; using 1"},
        {kMedian, "Radius", "1e9", 100, "Radius 1e9 is outside 1..100; using 100"},
        {kZoomBlur, "Origin X", "0,25", 0.25, ""},
        {kZoomBlur, "Origin X", "1.5", 1, "Origin X 1.5 is outside -1.00..1.00; using 1.00"},
        {kZoomBlur, "int0", "7", 2, "int0 7 is outside 0..2; using 2"},
    };
    for (const Case& c : cases) {
        TGfxValues values;
        std::vector<std::string> warnings;
        const TParameter p = *FindEffectParameter(c.effect, c.name);
        ASSERT_EQ(SetEffectParameter(p, c.text, values, warnings), "") << c.text;
        // The last character of the slot name is the array index, so "int2" gives 2; this works
        // for single-digit slots only.
        const std::size_t slot = std::size_t(p.SlotName.back() - '0');
        EXPECT_DOUBLE_EQ(p.Kind == 'F' ? values.GfxFloat[slot] : values.GfxInt[slot], float(c.expected))
            << c.name << " " << c.text;
        // Comparing the whole list also catches a surplus or repeated warning.
        EXPECT_EQ(warnings, c.warning[0] ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
            << c.text;
    }
}

TEST(EffectParams, BadTextIsRefusedAndChangesNothing) {
    struct Case {
        int effect;
        const char* name;
        const char* text;
        const char* problem;
    };
    // "nan" and "1.2.3" are refused although the first is a floating-point notation and the second
    // starts with a valid number.
    const Case cases[] = {
        {kMedian, "Radius", "ten", "bad value \"ten\" for Radius: not a number"},
        {kMedian, "Radius", "nan", "bad value \"nan\" for Radius: not a number"},
        {kMedian, "Radius", "1.2.3", "bad value \"1.2.3\" for Radius: not a number"},
        {kShadowHighlights, "Use value in HSV", "maybe",
         "bad value \"maybe\" for Use value in HSV: use 1 or 0 (yes/no, true/false)"},
    };
    for (const Case& c : cases) {
        TGfxValues values;
        std::vector<std::string> warnings;
        EXPECT_EQ(SetEffectParameter(*FindEffectParameter(c.effect, c.name), c.text, values, warnings),
                  c.problem);
        EXPECT_EQ(values, TGfxValues{});
        EXPECT_TRUE(warnings.empty());
    }
    TGfxValues values;
    std::vector<std::string> warnings;
    const TParameter hsv = *FindEffectParameter(kShadowHighlights, "bool0");
    for (const char* on : {"1", "TRUE", "on", "yes"}) {
        // Each accepted word leaves the flag true, so without this reset a later word that set
        // nothing would still pass.
        values.GfxBool[0] = false;
        EXPECT_EQ(SetEffectParameter(hsv, on, values, warnings), "");
        EXPECT_TRUE(values.GfxBool[0]) << on;
    }
}

} // namespace
} // namespace rovidiro

// The reading of catalogue rows: each argument takes the slot of the item its caption names, in the
// filter's order rather than the definition's, converted to the filter's parameter type; the id and
// the name come from the definition's head. Probe filters record what they are called with.
#include "engine/catalogue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

using namespace rovidiro;

namespace {

// Keeps the arguments of the latest probe call. Each field has the type of the matching probe
// parameter, so a test sees the value after its conversion, not the raw slot.
struct TProbeCall {
    float number = 0;
    int angle = 0, ordinal = 0, other = 0, edit = 0;
    bool box = false;
    std::uint8_t byte = 0;
    float turn = 0;
};
TProbeCall called;

// The parameter order differs from the item order in the definition on purpose: a row that handed
// out slots by position would put the list index into angle, for example.
void ProbeMixed(const TGfxBlockView&, TGfxScratch&, const Bitmap24&, float number, int angle, int ordinal,
                bool box, int other, int edit) {
    called.number = number, called.angle = angle, called.ordinal = ordinal, called.box = box,
    called.other = other, called.edit = edit;
}

// Both parameters are fed from integer slots, which covers int to float and int to an eight-bit
// integer.
void ProbeConverted(const TGfxBlockView&, TGfxScratch&, const Bitmap24&, float turn, std::uint8_t byte) {
    called.turn = turn, called.byte = byte;
}

// Integer slots in definition order: list 0, Edit 1, Angle 2, Other 3; Number is float 0, Box bool 0.
constexpr std::tuple kProbeRows{
    TEffectRow{ProbeMixed,
               "Mixed probe",
               "0;0;Mixed;C:Box:0;B:One,Two,Three,Four:1;L:a label;E:Edit:0:9:1:1;A:Angle:5:5;S:10;"
               "F:Number:1:0:9:1:1;E:Other:0:9:2:2",
               {"Number", "Angle", Ordinal(""), "Box", "Other", "Edit"}},
    TEffectRow{
        ProbeConverted, "Converted probe", "0;1;Converted name;B:a,b:0;A:Turn:0:0", {"Turn", ""}, true},
};
// Being constexpr, the rows are read during compilation, so the tests below only inspect a
// finished table.
constexpr auto kProbes = ReadRows<kProbeRows>();

// Fills integer slots from 0 upwards and leaves the rest at their defaults. The copy has no bound
// check, so the list must not be longer than GfxInt.
TGfxValues Record(std::initializer_list<int> ints, float number, bool box) {
    TGfxValues v;
    std::copy(ints.begin(), ints.end(), v.GfxInt.begin());
    v.GfxFloat[0] = number;
    v.GfxBool[0] = box;
    return v;
}

// Clears the recorded call first, so a value left by an earlier run cannot satisfy a check. A
// default view and an empty picture are enough because the probes ignore them.
void RunProbe(int probe, const TGfxValues& values) {
    TGfxBlockView view;
    TGfxScratch scratch;
    const Bitmap24 source;
    called = {};
    kProbes[std::size_t(probe)].Run(view, scratch, source, values);
}

} // namespace

TEST(CatalogueRows, HeadAndSlotsComeFromTheDefinition) {
    EXPECT_EQ(kProbes[1].Id, 1);
    EXPECT_EQ(std::string(kProbes[1].DefinitionName), "Converted name");
    EXPECT_EQ(std::string(kProbes[1].ListText), "Converted probe");
    EXPECT_TRUE(kProbes[1].Random);
    EXPECT_FALSE(kProbes[0].Random);
    // Listed in argument order: Angle is the second argument but reads integer slot 2, since the
    // list and Edit come before it in the definition. Only the list has entries.
    struct Want {
        SlotClass kind;
        int slot, entries;
    } want[] = {{SlotClass::Float, 0, 0}, {SlotClass::Int, 2, 0}, {SlotClass::Int, 0, 4},
                {SlotClass::Bool, 0, 0},  {SlotClass::Int, 3, 0}, {SlotClass::Int, 1, 0}};
    ASSERT_EQ(kProbes[0].Args.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(kProbes[0].Args[i].Kind, want[i].kind) << kProbes[0].Args[i].Caption;
        EXPECT_EQ(kProbes[0].Args[i].Slot, want[i].slot) << kProbes[0].Args[i].Caption;
        EXPECT_EQ(kProbes[0].Args[i].Entries, want[i].entries) << kProbes[0].Args[i].Caption;
    }
}

TEST(CatalogueRows, EveryArgumentGetsTheSlotOfItsItem) {
    // The list index 2 arrives as ordinal 3; the other integers arrive unchanged.
    RunProbe(0, Record({2, 7, -45, 9}, 3.25f, true));
    EXPECT_EQ(called.number, 3.25f);
    EXPECT_EQ(called.angle, -45);
    EXPECT_EQ(called.ordinal, 3);
    EXPECT_TRUE(called.box);
    EXPECT_EQ(called.other, 9);
    EXPECT_EQ(called.edit, 7);
}

TEST(CatalogueRows, AnOrdinalCountsFromOneAndStaysInTheList) {
    const struct {
        // The index is limited to 0..3 and then raised by one, so 4 gives 4 and -7 gives 1.
        // INT_MAX shows that the limit must come before the addition, which would overflow
        // otherwise.
        int index, ordinal;
    } cases[] = {{0, 1}, {3, 4}, {4, 4}, {-1, 1}, {-7, 1}, {INT_MAX, 4}, {INT_MIN, 1}};
    for (const auto& c : cases) {
        RunProbe(0, Record({c.index}, 0, false));
        EXPECT_EQ(called.ordinal, c.ordinal) << c.index;
    }
}

TEST(CatalogueRows, IntegerSlotsConvertLikeACast) {
    for (int value : {0, 1, 255, 256, 300, -1, -180, 180}) {
        // The list is slot 0 and Turn slot 1, so both get the same number. The list is named
        // without Ordinal here and passes its raw index: 300 becomes 44 and -1 becomes 255 in the
        // byte.
        RunProbe(1, Record({value, value}, 0, false));
        EXPECT_EQ(called.turn, float(value));
        EXPECT_EQ(called.byte, std::uint8_t(value));
    }
}

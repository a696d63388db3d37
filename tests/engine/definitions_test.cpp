// Definition strings: parsing, numbers on both decimal separators, the slot walk against the
// catalogue, and the write-back.
#include "engine/catalogue.h"
#include "engine/definitions.h"

#include <gtest/gtest.h>

using namespace rovidiro;

TEST(Definitions, EveryBuiltInDefinitionParses) {
    for (int id = 0; id < kEffectCount; ++id) {
        const TDefinition d = ParseDefinition(FxDefinitions[id]);
        EXPECT_EQ(d.Category, "0");
        EXPECT_EQ(d.Id, id);
        EXPECT_EQ(d.Name, EffectCatalogue()[id].DefinitionName);
        // Starts at -1 so that the 0 expected below proves the walk wrote the count.
        int unknown = -1;
        const auto items = WalkSlots(d, &unknown);
        EXPECT_EQ(unknown, 0) << id;
        EXPECT_EQ(items.size(), d.Items.size()) << "every built-in item is built: " << id;
    }
}

TEST(Definitions, ShadowHighlightsHasSevenItems) {
    const TDefinition d = ParseDefinition(FxDefinitions[2]);
    EXPECT_EQ(d.Id, 2);
    EXPECT_EQ(d.Name, "ShadowHighlights");
    std::string kinds;
    // Joins the kind letters in definition order, so one string comparison checks the number,
    // kinds and order of the items.
    for (const auto& item : d.Items) kinds += ItemKind(item);
    EXPECT_EQ(kinds, "CSEESEE");
}

TEST(Definitions, FieldsAreTrimmedAsAWholeAndSplitIntoLines) {
    // Blanks and line ends are removed only around the whole text. Empty fields inside it are
    // kept, because later fields are found by position.
    EXPECT_EQ(SplitFields("  \t0;1;Name;E:a:1:2:3:4 \r\n", ';'),
              (std::vector<std::string>{"0", "1", "Name", "E:a:1:2:3:4"}));
    EXPECT_EQ(SplitFields("a;;b", ';'), (std::vector<std::string>{"a", "", "b"}));
    // Blank text gives no fields at all, not one empty field.
    EXPECT_TRUE(SplitFields("   ", ';').empty());
    EXPECT_EQ(ParseDefinition("0;x;Name").Id, 0);
}

TEST(Definitions, ItemsBelowTheirLeastCountAreSkippedUnknownKindsCounted) {
    // The kind letter counts as a sub-field: E needs six and F seven, as F also carries its number
    // of decimals. An item that is too short is dropped but does not count as unknown. The last
    // case shows that a lower-case kind is accepted.
    struct Case {
        const char* item;
        bool built;
    } cases[] = {{"L", false},         {"L:x", true},         {"S", false},           {"S:4", true},
                 {"B:a,b", false},     {"B:a,b:1", true},     {"C:x", false},         {"C:x:1", true},
                 {"R:x", false},       {"R:x:1", true},       {"A:x:1", false},       {"A:x:1:2", true},
                 {"E:x:1:2:3", false}, {"E:x:1:2:3:4", true}, {"F:x:1:2:3:4", false}, {"F:x:1:2:3:4:5", true},
                 {"e:x:1:9:3:4", true}};
    for (const Case& c : cases) {
        int unknown = -1;
        const auto items = WalkSlots(ParseDefinition(std::string("0;1;N;") + c.item), &unknown);
        EXPECT_EQ(items.size(), c.built ? 1u : 0u) << c.item;
        EXPECT_EQ(unknown, 0) << c.item;
    }
    int unknown = 0;
    // Q and X are both counted as unknown, and neither takes a slot: the E item between them still
    // gets index 0.
    const auto items = WalkSlots(ParseDefinition("0;1;N;Q:x:1;E:a:0:9:1:1;X"), &unknown);
    EXPECT_EQ(unknown, 2);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Index, 0);
}

// The catalogue reads each row's slots at compile time; the parser's walk must give every built item
// to exactly one argument, under the same caption.
TEST(Definitions, SlotWalkMatchesTheCatalogue) {
    for (const TEffectInfo& e : EffectCatalogue()) {
        const TDefinition def = ParseDefinition(FxDefinitions[e.Id]);
        // Holds, for each item that owns a slot, the number of arguments reading it. Comparing it
        // with a row of ones as long as Args checks both that no item is unread or read twice and
        // that there are as many items as arguments.
        std::vector<int> readers;
        for (const TDefinitionItem& item : WalkSlots(def)) {
            if (item.Slot == SlotClass::None) continue; // a label or a spacer
            int count = 0;
            for (const TEffectArg& arg : e.Args) {
                // Indexes are counted separately for each slot class, so the class has to match as
                // well as the index.
                if (item.Slot != arg.Kind || item.Index != arg.Slot) continue;
                ++count;
                // A list has no caption; its sub-field 1 holds the comma-separated entries, which
                // are counted below instead.
                const std::string caption = item.Kind == 'B' ? "" : (*item.SubFields)[1];
                EXPECT_EQ(caption, arg.Caption) << e.ListText;
                const int entries = item.Kind == 'B' ? int(SplitFields((*item.SubFields)[1], ',').size()) : 0;
                EXPECT_EQ(arg.Entries, entries) << e.ListText << " " << arg.Caption;
            }
            readers.push_back(count);
        }
        EXPECT_EQ(readers, std::vector<int>(e.Args.size(), 1)) << e.ListText;
    }
    // Shadow/Highlights takes its check box last though it stands first.
    EXPECT_EQ(EffectCatalogue()[2].Args.back().Kind, SlotClass::Bool);
}

TEST(Definitions, FloatsReadTheSameOnBothSeparators) {
    // The separator is the user's, while the built-in texts are written with a comma, so one of
    // the two passes always reads a foreign separator.
    for (char sep : {',', '.'}) {
        const TGfxValues v = ValuesFromDefinition(FxDefinitions[4], sep);
        EXPECT_FLOAT_EQ(v.GfxFloat[0], 2.5f) << sep;
        EXPECT_EQ(v.GfxInt[0], 108);
        EXPECT_EQ(v.GfxInt[1], 162);
        EXPECT_EQ(v.GfxInt[2], 90);
        EXPECT_FLOAT_EQ(ValuesFromDefinition(FxDefinitions[14], sep).GfxFloat[0], 7.5f);
    }
    // Either separator is accepted whatever the second argument says. Text that is not wholly one
    // finite number gives nullopt, so the caller can choose a fallback.
    EXPECT_EQ(ParseFloat("7,5", '.'), 7.5);
    EXPECT_EQ(ParseFloat("7.5", ','), 7.5);
    EXPECT_EQ(ParseFloat("-1", ','), -1.0);
    EXPECT_EQ(ParseFloat("1.2.3", ','), std::nullopt);
    EXPECT_EQ(ParseFloat("abc", ','), std::nullopt);
    EXPECT_EQ(ParseFloat("inf", ','), std::nullopt);
    EXPECT_EQ(ParseFloat("", ','), std::nullopt);
    EXPECT_EQ(ParseFloat("+-5", ','), std::nullopt);
    EXPECT_EQ(ParseInt("+-5"), std::nullopt);
    EXPECT_EQ(ParseInt("+7"), 7);
    EXPECT_EQ(ParseInt("-100"), -100);
    EXPECT_EQ(ParseInt("12x"), std::nullopt);
    // A number too large for int is refused, not wrapped or limited.
    EXPECT_EQ(ParseInt("99999999999"), std::nullopt);
}

TEST(Definitions, DefaultsAndFallbacks) {
    const TGfxValues zoom = ValuesFromDefinition(FxDefinitions[3], ',');
    EXPECT_EQ(zoom.GfxInt[0], 2);  // "Quality = High"
    EXPECT_EQ(zoom.GfxInt[1], 20); // Strength
    const TGfxValues sh = ValuesFromDefinition(FxDefinitions[2], ',');
    EXPECT_TRUE(sh.GfxBool[0]);
    // Numbers that do not parse take their sub-field's fallback, kept within the control's range.
    const TGfxValues v = ValuesFromDefinition("0;5;N;B:a,b,c:x;E:r:0:100:q:1;A:a:z:1;E:s:0:40:90:1", '.');
    EXPECT_EQ(v.GfxId, 5);
    // The unreadable list index gives 1, and the unreadable edit and angle values give 50. The
    // last item does parse, but its 90 lies above its maximum of 40 and is cut to that.
    EXPECT_EQ(v.GfxInt[0], 1);
    EXPECT_EQ(v.GfxInt[1], 50);
    EXPECT_EQ(v.GfxInt[2], 50);
    EXPECT_EQ(v.GfxInt[3], 40);
}

TEST(Definitions, WriteBackReplacesOnlyTheValues) {
    TGfxValues v = ValuesFromDefinition(FxDefinitions[0], ',');
    // Slot 0 belongs to the kernel list, so slot 1 is Radius. Only its fifth sub-field changes
    // from 10 to 25; the default 10 behind it stays.
    v.GfxInt[1] = 25;
    EXPECT_EQ(WriteBackDefinition(FxDefinitions[0], v, ','),
              "0;0;Median;B:Circular kernel,Square kernel:0;E:Radius:1:100:25:10;E:Percentil:0:100:50:50");
    // Unchanged values read back the same on both locales, and only value sub-fields may change.
    for (char sep : {',', '.'})
        for (int id = 0; id < kEffectCount; ++id) {
            const TGfxValues v = ValuesFromDefinition(FxDefinitions[id], sep);
            const std::string text = WriteBackDefinition(FxDefinitions[id], v, sep);
            EXPECT_EQ(ValuesFromDefinition(text, sep), v) << text;
            const TDefinition before = ParseDefinition(FxDefinitions[id]), after = ParseDefinition(text);
            ASSERT_EQ(before.Items.size(), after.Items.size());
            for (std::size_t i = 0; i < before.Items.size(); ++i) {
                const char kind = ItemKind(before.Items[i]);
                // Position of the current value, counting the kind letter as 0: in
                // E:Radius:1:100:25:10 it is 4, and the decimals of F move it to 5. For the other
                // kinds 99 lies beyond the sub-fields, so all of them are compared.
                const std::size_t valueAt = kind == 'E'                  ? 4
                                            : kind == 'F'                ? 5
                                            : kind == 'A' || kind == 'B' ? 2
                                                                         : 99;
                for (std::size_t k = 0; k < before.Items[i].size(); ++k) {
                    if (k != valueAt) {
                        EXPECT_EQ(before.Items[i][k], after.Items[i][k]) << text;
                    }
                }
            }
        }
    // A float value is written with the item's decimals.
    EXPECT_NE(WriteBackDefinition(FxDefinitions[5], ValuesFromDefinition(FxDefinitions[5], ','), ',')
                  .find("F:Length:2:0:1:0,50:0,5"),
              std::string::npos);
}

TEST(Definitions, WriteBackUsesTheUsersSeparator) {
    TGfxValues v = ValuesFromDefinition(FxDefinitions[14], ',');
    v.GfxFloat[0] = 7.5f;
    // Only the current value follows the user's separator. The minimum 0,1 and the default 7,5 are
    // copied as they stand, so a text may hold both separators.
    EXPECT_NE(WriteBackDefinition(FxDefinitions[14], v, ',').find("F:Radius:1:0,1:250:7,5:7,5"),
              std::string::npos);
    EXPECT_NE(WriteBackDefinition(FxDefinitions[14], v, '.').find("F:Radius:1:0,1:250:7.5:7,5"),
              std::string::npos);
    // The written text reads back to the same value on both locales.
    for (char sep : {',', '.'}) {
        v.GfxFloat[0] = 0.1f;
        const std::string text = WriteBackDefinition(FxDefinitions[14], v, sep);
        EXPECT_FLOAT_EQ(ValuesFromDefinition(text, sep).GfxFloat[0], 0.1f);
    }
    EXPECT_EQ(FormatFloat(0.5, 2, ','), "0,50");
    EXPECT_EQ(FormatFloat(-0.25, 2, '.'), "-0.25");
    EXPECT_EQ(FormatFloat(2.5f, 1, '.'), "2.5");
    // Huge values keep all their digits (8 significant, then zeros), with nothing cut off.
    const std::string huge = FormatFloat(1.2345678e60, 2, '.');
    // A number of the order of 1e60 has 61 digits before the separator; the separator and two
    // decimals add three more.
    EXPECT_EQ(huge.size(), 61u + 3u);
    EXPECT_EQ(huge.substr(0, 9), "123456780");
}

TEST(Definitions, WriteBackOfEveryKind) {
    const char* text = "0;1;N;Z:FF8000;C:c:1;R:r1:1;R:r2:0;A:a:5:6;S:3;L:x;Q:unknown:1;B:x,y:0";
    TGfxValues v = ValuesFromDefinition(text, '.');
    // The text puts red first while the value holds it in the lowest byte, so FF8000 reads as
    // 0x0080FF and 0x123456 is written as 563412.
    EXPECT_EQ(v.GfxColors[0], 0x0080FFu);
    // A single number stands for the whole radio group: the index of the button that is set.
    // Setting it to 1 below must therefore clear r1 as well as set r2.
    EXPECT_EQ(v.GfxRadio, 0);
    v.GfxColors[0] = 0x123456;
    v.GfxBool[0] = false;
    v.GfxRadio = 1;
    v.GfxInt[0] = -7;
    // The list is integer slot 1, straight after the angle, as the unknown Q item takes no slot.
    // That item has to come through the write-back unchanged.
    v.GfxInt[1] = 1;
    EXPECT_EQ(WriteBackDefinition(text, v, '.'),
              "0;1;N;Z:563412;C:c:0;R:r1:0;R:r2:1;A:a:-7:6;S:3;L:x;Q:unknown:1;B:x,y:1");
    // Unreadable colour text gives 0, not an error.
    EXPECT_EQ(HexToColor("zz"), 0u);
    EXPECT_EQ(ColorToHex(0x0080FF), "FF8000");
}

TEST(Definitions, AdoptedValuesMeetTheBuiltInRangesAndLayout) {
    const std::string median = FxDefinitions[0]; // B:...:0;E:Radius:1:100:10:10;E:Percentil:0:100:50:50
    struct Case {
        const char* stored;
        // Null means that the stored text is rejected as a whole and the built-in definition comes
        // back unchanged.
        const char* expected;
    };
    // Captions, ranges and defaults come from the built-in text, and only values are adopted: 5000
    // becomes 100 and -9 becomes 0. A list index past the built-in entries, 3 of two, becomes 0
    // and not the last entry, whereas an unreadable one becomes 1. A different id or a missing
    // item rejects everything, even if the remaining values would fit.
    const Case cases[] = {
        {"0;0;Median;B:Circular kernel,Square kernel:1;E:Radius:1:100:25:10;E:Percentil:0:100:70:50",
         "0;0;Median;B:Circular kernel,Square kernel:1;E:Radius:1:100:25:10;E:Percentil:0:100:70:50"},
        // A stored text that widens its own ranges still meets the built-in ones.
        {"0;0;Median;B:a,b,c,d:3;E:Radius:1:100000:5000:10;E:Percentil:-9:100:-9:50",
         "0;0;Median;B:Circular kernel,Square kernel:0;E:Radius:1:100:100:10;E:Percentil:0:100:0:50"},
        {"0;0;Median;B:x:zz;E:Radius:1:100:ten:10;E:Percentil:0:100:50:50",
         "0;0;Median;B:Circular kernel,Square kernel:1;E:Radius:1:100:50:10;E:Percentil:0:100:50:50"},
        {"0;4;Color halftone;B:x,y:1;E:Radius:1:100:25:10;E:Percentil:0:100:70:50", nullptr}, // other effect
        {"0;0;Median;E:Radius:1:100:25:10;E:Percentil:0:100:70:50", nullptr},                 // other layout
        {"", nullptr},
        {"\x01\xff;;;:::", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdoptDefinitionValues(median, c.stored, '.'), c.expected ? c.expected : median) << c.stored;
    // Floats are read on both separators and written on the user's.
    EXPECT_EQ(
        AdoptDefinitionValues(FxDefinitions[4],
                              "0;4;Color halftone;F:Radius:1:2:30:7.3:2,5;S:10;A:Cyan:400:108;"
                              "A:Magenta:162:162;A:Yellow:90:90",
                              ','),
        "0;4;Color halftone;F:Radius:1:2:30:7,3:2,5;S:10;A:Cyan:180:108;A:Magenta:162:162;A:Yellow:90:90");
}

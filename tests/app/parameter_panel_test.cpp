// The parameter panel on its own: every control feeds the slot that the write-back walk gives its
// item, fills it with the definition's value, and reports a change through its signal.
#include "app/parameter_panel.h"
#include "controls/slider_edit.h"
#include "engine/catalogue.h"
#include "engine/definitions.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace rovidiro;

namespace {
constexpr int kZoomBlur = EffectId("Zoom blur(PaintNET)");
} // namespace

TEST(ParameterPanel, EveryControlFeedsTheSlotOfTheWriteBackWalk) {
    TParameterPanel panel;
    for (int id = 0; id < kEffectCount; ++id) {
        const std::string text = FxDefinitions[std::size_t(id)];
        TGfxValues built;
        panel.Build(text, built, '.', 0, 0);
        const TGfxValues expected = ValuesFromDefinition(text, '.');
        const TDefinition def = ParseDefinition(text);
        for (const TDefinitionItem& item : WalkSlots(def)) {
            if (item.Slot == SlotClass::None) continue;
            QWidget* control = panel.ControlOf({item.Slot, item.Index});
            ASSERT_NE(control, nullptr) << id << " " << (*item.SubFields)[0];
            EXPECT_EQ(panel.SlotOf(control), (TControlSlot{item.Slot, item.Index}));
        }
        EXPECT_EQ(built.GfxInt, expected.GfxInt) << id;
        EXPECT_EQ(built.GfxFloat, expected.GfxFloat) << id;
        EXPECT_EQ(built.GfxBool, expected.GfxBool) << id;
    }
}

TEST(ParameterPanel, AChangedSliderSignalsAndIsReadIntoItsSlot) {
    TParameterPanel panel;
    TGfxValues values;
    panel.Build(FxDefinitions[kZoomBlur], values, '.', 0, 0); // a list, the strength, origin X and Y
    QSignalSpy changed(&panel, &TParameterPanel::ValueChanged);
    auto* originY = qobject_cast<TqxSliderEdit*>(panel.ControlOf({SlotClass::Float, 1}));
    ASSERT_NE(originY, nullptr);
    EXPECT_EQ(originY->Caption(), "Origin Y");
    originY->SetValue(-0.25);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QWidget*>(), originY);
    panel.ReadControl(originY, values);
    EXPECT_FLOAT_EQ(values.GfxFloat[1], -0.25f);
    EXPECT_EQ(panel.SlotOf(nullptr), std::nullopt);
}

// What a value control shows is what the effect gets and what is written back: driven by real
// pointer, key, wheel and typing events to both sides of a rounding boundary.
#include "main_window_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <algorithm>

namespace rovidiro::test {
namespace {

class ShownValuesTest : public MainWindowTest {
  protected:
    template <typename T> T* Control(int id, std::size_t index) {
        Choose(id);
        const std::vector<T*> controls = PanelControls<T>();
        return index < controls.size() ? controls[index] : nullptr;
    }

    // The value box's text, read from the editor it opens (Space) and closed again (Escape).
    static QString Displayed(ValueControlBase* control) {
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Space);
        const QString text = control->Editor() ? control->Editor()->text() : QString("<no editor>");
        if (control->Editor()) QTest::keyClick(control->Editor(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        return text;
    }

    static void Type(ValueControlBase* control, const QString& text) {
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Space);
        ASSERT_TRUE(control->Editor());
        control->Editor()->selectAll();
        QTest::keyClicks(control->Editor(), text);
        QTest::keyClick(control->Editor(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // A decimal number as the settings text writes it, with the window's decimal separator.
    std::string Written(std::string number) const {
        std::replace(number.begin(), number.end(), '.', window->DecimalSeparator());
        return number;
    }

    // The displayed number must be the rendered one, the copied one and the one in the settings text.
    void ExpectShownIsUsed(int id, ValueControlBase* control, SlotClass slot, int index, const QString& shown,
                           const std::string& field) {
        EXPECT_EQ(Displayed(control), shown);
        WaitForRun();
        TGfxValues expected = Defaults(id);
        const TGfxValues& used = window->Scheduler().GfxCurrentValues;
        if (slot == SlotClass::Int) {
            EXPECT_EQ(used.GfxInt[std::size_t(index)], shown.toInt());
            expected.GfxInt[std::size_t(index)] = shown.toInt();
        } else {
            EXPECT_EQ(used.GfxFloat[std::size_t(index)], shown.toFloat());
            expected.GfxFloat[std::size_t(index)] = shown.toFloat();
        }
        EXPECT_EQ(FirstDifference(window->View()->Picture(), Headless(expected)), "");
        QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_EQ(copied, window->EffectSettingsText());
        EXPECT_TRUE(copied.contains(QString::fromStdString(field))) << copied.toStdString();
    }
};

TEST_F(ShownValuesTest, TypedIntegerTextIsUsedAsShownOnBothSidesOfAHalf) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    const struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"10.7", "11"}, {"10.4", "10"}, {"10.5", "11"}, {"33.49", "33"}, {"-3", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* strength = Control<TqxSliderEdit>(kSepia, 0);
        ASSERT_TRUE(strength);
        Type(strength, c.typed);
        ExpectShownIsUsed(kSepia, strength, SlotClass::Int, 0, c.shown,
                          std::string("E:Strength:1:100:") + c.shown + ":50");
    }
}

TEST_F(ShownValuesTest, TypedDecimalTextIsUsedAsShownInOneDecimal) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    const struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"10.76", "10.8"}, {"10.74", "10.7"}, {"2.049", "2.0"}, {"2.051", "2.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* radius = Control<TqxSliderEdit>(kHalftone, 0);
        ASSERT_TRUE(radius);
        Type(radius, c.typed);
        ExpectShownIsUsed(kHalftone, radius, SlotClass::Float, 0, c.shown,
                          "F:Radius:1:2:30:" + Written(c.shown));
    }
}

TEST_F(ShownValuesTest, DialDraggedAcrossAHalfDegreeAndThenKeysAndWheelAreUsedAsShown) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    // The hub of a 33-pixel dial is at (15, 15): these pointers lie 57.53 and 57.26 degrees below
    // the right-hand direction.
    const struct Case {
        QPoint pointer;
        double angle;
        const char* shown;
        const char* afterUp; // counted from the truncated position, as the keys always do
        const char* afterWheelDown;
    } cases[] = {{{22, 26}, -57.53, "-58", "-56", "-57"}, {{24, 29}, -57.26, "-57", "-56", "-57"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto* cyan = Control<TqxAngleEdit>(kHalftone, 0);
        ASSERT_TRUE(cyan);
        QTest::mousePress(cyan, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(cyan, c.pointer);
        QTest::mouseRelease(cyan, Qt::LeftButton, {}, c.pointer);
        ASSERT_NEAR(cyan->Value(), c.angle, 0.01);
        ExpectShownIsUsed(kHalftone, cyan, SlotClass::Int, 0, c.shown,
                          std::string("A:Cyan:") + c.shown + ":108");

        cyan->setFocus();
        QTest::keyClick(cyan, Qt::Key_Up);
        ExpectShownIsUsed(kHalftone, cyan, SlotClass::Int, 0, c.afterUp,
                          std::string("A:Cyan:") + c.afterUp + ":108");

        QWheelEvent wheel(QPointF(60, 20), cyan->mapToGlobal(QPointF(60, 20)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(cyan, &wheel);
        ExpectShownIsUsed(kHalftone, cyan, SlotClass::Int, 0, c.afterWheelDown,
                          std::string("A:Cyan:") + c.afterWheelDown + ":108");
    }
}

TEST_F(ShownValuesTest, APresetWithMoreDigitsThanShownIsUsedAsShown) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    auto* radius = Control<TqxSliderEdit>(kHalftone, 0);
    ASSERT_TRUE(radius);
    // Settings, presets and recipes all reach the control through SetValue.
    radius->SetValue(7.25001);
    ExpectShownIsUsed(kHalftone, radius, SlotClass::Float, 0, "7.3", "F:Radius:1:2:30:" + Written("7.3"));
}

} // namespace
} // namespace rovidiro::test

// The value model: the integer mirror, clamping, the writers and when they report a change.
#include "controls_test_support.h"

#include <cmath>

namespace rovidiro::test {
namespace {

TEST(ValueModel, NewSliderStartsAtZeroWithOneDecimalOverZeroToHundred) {
    Hosted<SliderProbe> h(137, 24);
    EXPECT_EQ(h.ctl->Value(), 0.0);
    EXPECT_EQ(h.ctl->ValueMin(), 0.0);
    EXPECT_EQ(h.ctl->ValueMax(), 100.0);
    EXPECT_EQ(h.ctl->FloatDecimals(), 1);
    EXPECT_EQ(h.ctl->EditSize(), 32);
    EXPECT_TRUE(h.ctl->TabStop());
    // The mirror holds minimum, maximum, value and default in that order, each multiplied by ten
    // to the power of the decimals and cut to an integer. With one decimal the maximum of 100
    // becomes 1000.
    EXPECT_EQ((std::array<int, 4>{0, 1000, 0, 0}), h.ctl->FValues);
    // These two are built without a host, so the sizes read are the controls' own and not the 137
    // by 24 passed to Hosted.
    TqxSliderEdit fresh;
    EXPECT_EQ(fresh.size(), QSize(150, 25));
    TqxAngleEdit angle;
    EXPECT_EQ(angle.size(), QSize(150, 40));
    EXPECT_EQ(angle.ValueMin(), -180.0);
    EXPECT_EQ(angle.ValueMax(), 180.0);
}

TEST(ValueModel, PositionIsTheTruncatedProductWithTheStepCount) {
    struct Case {
        int decimals;
        double value;
        int position;
    } cases[] = {
        {1, 0.3, 2},   {1, 2.3, 22},    {0, 45.7, 45},           {0, -45.7, -45},    {1, -0.3, -2},
        {2, 0.29, 28}, {4, 1.0, 10000}, {3, -999.9995, -999999}, {1, 1000.0, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " with " << c.decimals << " decimals");
        Hosted<SliderProbe> h(137, 24);
        h.ctl->SetFloatDecimals(c.decimals);
        // The range has to be widened before the value is written. Under the initial 0 to 100,
        // -45.7 would be clamped to 0 and 1000 to 100.
        h.ctl->SetValueMin(-1000);
        h.ctl->SetValueMax(1000);
        h.ctl->SetValue(c.value);
        h.ctl->UpdateView();
        EXPECT_EQ(h.ctl->FValues[2], c.position);
        EXPECT_EQ(h.ctl->Value(), c.value); // the value itself is not rounded to the step
        EXPECT_EQ(h.ctl->IntValue(), int(std::trunc(c.value)));
    }
}

// The key adds one to the truncated position 2 and lands on 3, which is 0.3 again.
// EXPECT_DOUBLE_EQ tolerates four units in the last place, so the value check would pass even if
// the key did nothing; the position going from 2 to 3 is what proves the step.
TEST(ValueModel, UpFromAValueBetweenStepsCountsFromTheTruncatedPosition) {
    Hosted<SliderProbe> h(137, 24);
    h.ctl->SetValue(0.3);
    h.ctl->UpdateView();
    EXPECT_EQ(h.ctl->FValues[2], 2);
    h.Key(Qt::Key_Up);
    EXPECT_DOUBLE_EQ(h.ctl->Value(), 0.3);
    EXPECT_EQ(h.ctl->FValues[2], 3);
}

TEST(ValueModel, ValueWritesClampAndReportTheRequest) {
    Hosted<SliderProbe> h(137, 24);
    h.ctl->SetValue(150);
    EXPECT_EQ(h.ctl->Value(), 100.0);
    // Read with no UpdateView in between: a value write brings its own mirror entry up to date at
    // once, unlike a write of the decimals.
    EXPECT_EQ(h.ctl->FValues[2], 1000);
    EXPECT_EQ(h.changes, 1);
    h.ctl->SetValue(150); // already at 100: the request still differs from the old value
    EXPECT_EQ(h.changes, 2);
    h.ctl->SetValue(100);
    EXPECT_EQ(h.changes, 2);
    // -5 differs from the held 100, so it counts once, and the clamp then stores 0.
    h.ctl->SetValue(-5);
    EXPECT_EQ(h.ctl->Value(), 0.0);
    EXPECT_EQ(h.changes, 3);
}

TEST(ValueModel, FloatDecimalsAreHeldWithinZeroToFour) {
    // Each pair is the number written and the number held afterwards, all on the same two
    // controls. Starting with 7 on a control that holds 1 shows that an excessive request is
    // clamped to 4 and not refused.
    const int cases[][2] = {{7, 4}, {-1, 0}, {0, 0}, {2, 2}, {4, 4}, {5, 4}};
    TqxSliderEdit s;
    TqxAngleEdit a;
    for (const auto& c : cases) {
        s.SetFloatDecimals(c[0]);
        a.SetFloatDecimals(c[0]);
        EXPECT_EQ(s.FloatDecimals(), c[1]) << c[0];
        EXPECT_EQ(a.FloatDecimals(), c[1]) << c[0];
    }
}

TEST(ValueModel, MirrorFollowsFloatDecimalsAtTheNextRender) {
    Hosted<SliderProbe> h(137, 24);
    h.ctl->SetValue(12.345);
    h.ctl->SetDefaultValue(2.55);
    h.ctl->SetFloatDecimals(2);
    EXPECT_EQ(h.ctl->FValues[2], 123); // still counted in tenths
    h.ctl->UpdateView();
    // At two decimals 12.345 becomes 1234 and the maximum 10000. The default gives 254 and not
    // 255, because the double nearest 2.55 is slightly below it.
    EXPECT_EQ((std::array<int, 4>{0, 10000, 1234, 254}), h.ctl->FValues);
    EXPECT_EQ(h.changes, 1); // only the Value write
}

TEST(ValueModel, RangeWritesPushTheValueIntoRange) {
    Hosted<SliderProbe> h(137, 24);
    h.ctl->SetValue(5);
    // Moving from 0 to 5 was itself a change, so the counter is cleared to count the range writes
    // alone.
    h.changes = 0;
    h.ctl->SetValueMin(10);
    EXPECT_EQ(h.ctl->Value(), 10.0);
    EXPECT_EQ(h.changes, 1);
    h.ctl->SetValueMax(8); // below the minimum: stored as given, never swapped
    EXPECT_EQ(h.ctl->ValueMin(), 10.0);
    EXPECT_EQ(h.ctl->ValueMax(), 8.0);
    EXPECT_EQ(h.ctl->Value(), 10.0); // the request of 8 is clamped at the minimum first
    EXPECT_EQ(h.changes, 2);
    h.ctl->SetValueMax(50);
    h.ctl->SetValueMin(0);
    EXPECT_EQ(h.changes, 2); // inside the range again: nothing moves
}

// Raising the minimum to 20 also pushes the value from 0 to 20. With both ends equal the range has
// no width to divide by, yet drawing has to work and a press in the middle of the track must give
// 20.
TEST(ValueModel, ZeroRangeKeepsTheGripLeftAndMapsPressesToTheMinimum) {
    Hosted<SliderProbe> h(137, 24);
    h.ctl->SetValueMin(20);
    h.ctl->SetValueMax(20);
    h.ctl->UpdateView();
    h.Click({60, 12});
    EXPECT_EQ(h.ctl->Value(), 20.0);
}

// Each row of the table of causes, for both controls: the action fires OnChange exactly when the
// row says it does.
template <class T> struct Layout;
// Widget coordinates for the points the shared rows press, so that one table serves both controls.
// Sizes and points belong together: a change of W or H can move a point onto another part of the
// control. Here Track(2) is (40, 12) and Track(4) is (60, 12).
template <> struct Layout<SliderProbe> {
    static constexpr int W = 137, H = 24;
    static QPoint Track(int i) { return {20 + 10 * i, 12}; }
    static QPoint SpinUp() { return {130, 20}; }
    static QPoint ValueBox() { return {100, 12}; }
    // The key rows need room in both directions, so the value is put at the centre of the
    // control's own range, 50 here and 0 for the angle.
    static void Middle(SliderProbe* c) { c->SetValue(50); }
};
template <> struct Layout<AngleProbe> {
    static constexpr int W = 137, H = 33;
    // The track runs along the bottom of the 33 pixel height, and the dial is to its left.
    static QPoint Track(int i) { return {40 + 10 * i, 30}; }
    static QPoint SpinUp() { return {130, 17}; }
    static QPoint ValueBox() { return {100, 8}; }
    static void Middle(AngleProbe* c) { c->SetValue(0); }
};

template <class T> class OnChangeTable : public testing::Test {};
using BothControls = testing::Types<SliderProbe, AngleProbe>;
TYPED_TEST_SUITE(OnChangeTable, BothControls);

TYPED_TEST(OnChangeTable, EveryCauseFiresOnlyWhenItChangesSomething) {
    using L = Layout<TypeParam>;
    using H = Hosted<TypeParam>;
    // The arrange step may be null, which means a new control, and its reports are discarded. Only
    // OnChange calls during act are compared with fires.
    struct Row {
        const char* cause;
        std::function<void(H&)> arrange, act;
        int fires;
    };
    const auto atMax = [](H& h) { h.ctl->SetValue(h.ctl->ValueMax()); };
    const auto atMin = [](H& h) { h.ctl->SetValue(h.ctl->ValueMin()); };
    const auto middle = [](H& h) { L::Middle(h.ctl); };
    // The inner lambda captures k by value because it runs long after this call has returned.
    const auto key = [](Qt::Key k) { return [k](H& h) { h.Key(k); }; };
    const std::vector<Row> rows = {
        {"track press, new position", nullptr, [](H& h) { h.Press(L::Track(2)); }, 1},
        {"track press, same position", [](H& h) { h.Click(L::Track(2)); }, [](H& h) { h.Press(L::Track(2)); },
         0},
        {"track drag", [](H& h) { h.Press(L::Track(2)); }, [](H& h) { h.Move(L::Track(4)); }, 1},
        {"track drag, same place", [](H& h) { h.Press(L::Track(2)); }, [](H& h) { h.Move(L::Track(2)); }, 0},
        {"spin strip press", nullptr, [](H& h) { h.Press(L::SpinUp()); }, 1},
        {"spin strip press at the maximum", atMax, [](H& h) { h.Press(L::SpinUp()); }, 0},
        {"auto-repeat step", [](H& h) { h.Press(L::SpinUp()); }, [](H& h) { h.ctl->Tick(); }, 1},
        {"auto-repeat step at the maximum",
         [&](H& h) {
             // The value is at the maximum before the press, so neither the press nor the step
             // made by Tick can move it. Calling Tick directly avoids waiting for the repeat in
             // real time.
             atMax(h);
             h.Press(L::SpinUp());
         },
         [](H& h) { h.ctl->Tick(); }, 0},
        {"Up", middle, key(Qt::Key_Up), 1},
        {"Down", middle, key(Qt::Key_Down), 1},
        {"Left", middle, key(Qt::Key_Left), 1},
        {"Right", middle, key(Qt::Key_Right), 1},
        {"PageUp", middle, key(Qt::Key_PageUp), 1},
        {"PageDown", middle, key(Qt::Key_PageDown), 1},
        {"Up at the maximum", atMax, key(Qt::Key_Up), 0},
        {"PageUp at the maximum", atMax, key(Qt::Key_PageUp), 0},
        {"Down at the minimum", atMin, key(Qt::Key_Down), 0},
        {"Left at the minimum", atMin, key(Qt::Key_Left), 0},
        {"End", middle, key(Qt::Key_End), 0},
        {"right-click, default elsewhere", [](H& h) { h.ctl->SetDefaultValue(12.5); },
         [](H& h) { h.Click(L::Track(0), Qt::RightButton); }, 1},
        {"right-click, default at the position",
         [](H& h) {
             // At one decimal 12.55 and 12.5 both have position 125. The doubles differ but the
             // positions agree, and a right-click then reports nothing.
             h.ctl->SetValue(12.55);
             h.ctl->SetDefaultValue(12.5);
         },
         [](H& h) { h.Click(L::Track(0), Qt::RightButton); }, 0},
        {"Home, other default", [](H& h) { h.ctl->SetDefaultValue(12.55); }, key(Qt::Key_Home), 1},
        {"Home, default is the value",
         [](H& h) {
             h.ctl->SetValue(12.55);
             h.ctl->SetDefaultValue(12.55);
         },
         key(Qt::Key_Home), 0},
        {"Enter in the editor, other number", key(Qt::Key_Space),
         [](H& h) {
             // Space in the arrange step has opened the editor on the value 0. Return commits the
             // typed 7.5, a different number, hence one report.
             h.ctl->Editor()->setText("7.5");
             QTest::keyClick(h.ctl->Editor(), Qt::Key_Return);
         },
         1},
        {"Enter in the editor, same number", key(Qt::Key_Space),
         [](H& h) { QTest::keyClick(h.ctl->Editor(), Qt::Key_Return); }, 0},
        {"Value write, other value", nullptr, [](H& h) { h.ctl->SetValue(3); }, 1},
        {"Value write, same value", nullptr, [](H& h) { h.ctl->SetValue(0); }, 0},
        {"Value write beyond the range at the maximum", atMax, [](H& h) { h.ctl->SetValue(1e6); }, 1},
        {"DefaultValue", nullptr, [](H& h) { h.ctl->SetDefaultValue(9); }, 0},
        {"FloatDecimals", [](H& h) { h.ctl->SetValue(2.55); },
         [](H& h) {
             // The position drops from 25 to 2 at the render while the value stays 2.55. A new
             // mirror alone must not be reported.
             h.ctl->SetFloatDecimals(0);
             h.ctl->UpdateView();
         },
         0},
        {"Escape in the editor", key(Qt::Key_Space),
         [](H& h) {
             h.ctl->Editor()->setText("7.5");
             QTest::keyClick(h.ctl->Editor(), Qt::Key_Escape);
         },
         0},
        {"focus loss of the editor", key(Qt::Key_Space),
         [](H& h) {
             // Moving the focus to the other widget closes the edit without Return, and the typed
             // 7.5 must not be reported.
             h.ctl->Editor()->setText("7.5");
             h.other->setFocus();
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cause);
        // A new host for each row keeps values, focus and pressed buttons of one row out of the
        // next.
        H h(L::W, L::H);
        h.ctl->setFocus();
        Pump();
        if (row.arrange) row.arrange(h);
        // Rendering and pumping here settle whatever arrange left pending, before the counter is
        // cleared. Otherwise a late report would be charged to act.
        h.ctl->UpdateView();
        Pump();
        h.changes = 0;
        row.act(h);
        Pump();
        EXPECT_EQ(h.changes, row.fires);
        // Several rows leave the button down. It is let go only after the count has been read, so
        // the release cannot affect the result.
        h.Release(QPoint(1, 1));
    }
}

// One press and three moves are four events, and they give 1 + 1 + 0 + 1 = 3 reports.
TEST(ValueModel, DialChangesFireForEveryDifferentAngle) {
    Hosted<AngleProbe> h(137, 33);
    h.ctl->UpdateView();
    h.Press({25, 14}); // right of the hub, a little above it
    EXPECT_EQ(h.changes, 1);
    h.Move({25, 13});
    h.Move({25, 13});
    h.Move({25, 12});
    EXPECT_EQ(h.changes, 3); // the repeated position changes nothing
    h.Release({25, 12});
}

// NaN compares unequal to 5 and is neither below the minimum nor above the maximum, so a plain
// test for change followed by a clamp by comparison would let it in.
TEST(ValueModel, NaNWritesAreIgnored) {
    TqxSliderEdit s;
    s.SetValue(5);
    s.SetValue(std::nan(""));
    EXPECT_EQ(s.Value(), 5.0);
}

// The shown number is rounded to the decimals, whereas the position is truncated: 45.7 without
// decimals shows 46 but sits at position 45. Rounding goes by the stored double, so 0.285, held
// slightly below the half, shows 0.28.
TEST(ValueModel, TheShownValueIsTheNumberInTheValueBox) {
    struct Case {
        int decimals;
        double value;
        double shown;
    } cases[] = {
        {0, 45.7, 46},    {0, 45.4, 45},    {0, -57.53, -58}, {0, -57.26, -57},  {0, -0.4, 0},
        {1, 10.76, 10.8}, {1, 10.74, 10.7}, {2, 0.285, 0.28}, {2, 0.2851, 0.29}, {4, 1.00004, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " with " << c.decimals << " decimals");
        for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German)}) {
            // Set before the control is built. The editor text is read back with the same locale,
            // since German writes 10.8 with a comma.
            QLocale::setDefault(locale);
            Hosted<SliderProbe> h(137, 24);
            h.ctl->SetFloatDecimals(c.decimals);
            h.ctl->SetValueMin(-1000);
            h.ctl->SetValueMax(1000);
            h.ctl->SetValue(c.value);
            EXPECT_EQ(h.ctl->Value(), c.value); // the control keeps every digit
            EXPECT_EQ(h.ctl->ShownValue(), c.shown);
            EXPECT_EQ(h.ctl->ShownIntValue(), int(std::trunc(c.shown)));
            h.Key(Qt::Key_Space);
            ASSERT_TRUE(h.ctl->Editor());
            EXPECT_EQ(locale.toDouble(h.ctl->Editor()->text()), c.shown);
        }
        // The default locale belongs to the whole process, and other tests type numbers with a
        // decimal point.
        QLocale::setDefault(QLocale::c());
    }
}

} // namespace
} // namespace rovidiro::test

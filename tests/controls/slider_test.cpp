// The slider edit control: keys, pointer, auto-repeat and the pixels of its geometry.
#include "controls_test_support.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rovidiro::test {
namespace {

// Sends keys, pointer events and timer ticks to a slider in a shown window, then checks its value,
// its editor or the pixels it painted. Most tests use a control of 137 x 24, which divides into a
// track of 91 pixels, a value box of 32 and a spin strip of 14; the coordinates below follow from
// that. Properties that move these parts are set first and UpdateView is called before the
// geometry is used. Pixel tests set plain colours, so that a colour names the part that drew it.
// Hosted gives the focus to another widget at first, so the control starts in its unfocused
// colours.
struct KeyCase {
    int decimals;
    Qt::Key key;
    double expected;
};

// Up and Down move by one unit of the last decimal, Left and Right by 1, the page keys by 10. Home
// takes the default exactly as given, 2.55 even with no decimals, and End leaves the value at 50
// rather than going to the maximum.
TEST(SliderKeys, TableFromFifty) {
    const KeyCase cases[] = {
        {1, Qt::Key_Up, 50.1},     {1, Qt::Key_Down, 49.9},   {1, Qt::Key_Left, 49},
        {1, Qt::Key_Right, 51},    {1, Qt::Key_PageUp, 60},   {1, Qt::Key_PageDown, 40},
        {1, Qt::Key_Home, 2.55},   {1, Qt::Key_End, 50},      {0, Qt::Key_Up, 51},
        {0, Qt::Key_Down, 49},     {0, Qt::Key_Left, 49},     {0, Qt::Key_Right, 51},
        {0, Qt::Key_PageUp, 60},   {0, Qt::Key_PageDown, 40}, {0, Qt::Key_Home, 2.55},
        {2, Qt::Key_Up, 50.01},    {2, Qt::Key_Down, 49.99},  {2, Qt::Key_Right, 51},
        {2, Qt::Key_PageDown, 40}, {4, Qt::Key_Up, 50.0001},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << QKeySequence(c.key).toString().toStdString() << ", "
                                        << c.decimals << " decimals");
        Hosted<SliderProbe> h(137, 24);
        h.ctl->SetFloatDecimals(c.decimals);
        h.ctl->SetValue(50);
        h.ctl->SetDefaultValue(2.55);
        h.ctl->UpdateView();
        h.Key(c.key);
        EXPECT_DOUBLE_EQ(h.ctl->Value(), c.expected);
        EXPECT_FALSE(h.ctl->InEditMode());
    }
}

// Without any setup the value is 0 with one decimal: 0 + 0.1 = 0.1, then + 1 = 1.1, then + 10 =
// 11.1.
TEST(SliderKeys, NewControlStepsByTenthsOnesAndTens) {
    Hosted<SliderProbe> h(137, 24);
    h.Key(Qt::Key_Up);
    EXPECT_DOUBLE_EQ(h.ctl->Value(), 0.1);
    h.Key(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(h.ctl->Value(), 1.1);
    h.Key(Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(h.ctl->Value(), 11.1);
}

// A step that would pass an end is cut short, not refused: 95 + 10 stops at 100 and 5 - 10 stops
// at 0.
TEST(SliderKeys, StepsStopAtTheRangeEnds) {
    Hosted<SliderProbe> h(137, 24);
    h.ctl->SetValue(95);
    h.Key(Qt::Key_PageUp);
    EXPECT_EQ(h.ctl->Value(), 100.0);
    h.ctl->SetValue(5);
    h.Key(Qt::Key_PageDown);
    EXPECT_EQ(h.ctl->Value(), 0.0);
    h.Key(Qt::Key_Down);
    EXPECT_EQ(h.ctl->Value(), 0.0);
}

TEST(SliderKeys, SpaceOpensTheEditorAndNothingMovesWithoutKeyNavigation) {
    Hosted<SliderProbe> h(137, 24);
    h.Key(Qt::Key_Space);
    EXPECT_TRUE(h.ctl->InEditMode());
    EXPECT_EQ(h.Editors(), 1);

    // With key navigation off, Space is dead too, so the editor cannot be opened from the
    // keyboard.
    Hosted<SliderProbe> off(137, 24);
    off.ctl->SetAllowKeyNav(false);
    off.ctl->SetValue(50);
    for (Qt::Key k : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown,
                      Qt::Key_Home, Qt::Key_Space})
        off.Key(k);
    EXPECT_EQ(off.ctl->Value(), 50.0);
    EXPECT_FALSE(off.ctl->InEditMode());
}

// A 0..100 integer control with a 100-pixel track.
struct IntegerTrack : Hosted<SliderProbe> {
    // Adds the spin strip (14) and the value box (32) to the wanted track: 100 gives a control 146
    // wide. With the range 0 to 100 and no decimals, a pointer column on the default track is then
    // also the value.
    explicit IntegerTrack(int sliderW = 100) : Hosted(sliderW + 14 + 32, 24) {
        ctl->SetFloatDecimals(0);
        ctl->UpdateView();
        EXPECT_EQ(ctl->SliderW(), sliderW);
    }
};

TEST(SliderPointer, TrackPressSetsTheValueUnderThePointer) {
    for (int x : {1, 37, 50, 99}) {
        IntegerTrack h;
        // 42 is none of the pressed columns, so a refused press is told apart from one that was
        // taken, also at the columns 0 and 100.
        h.ctl->SetValue(42);
        h.Click({x, 12});
        EXPECT_EQ(h.ctl->Value(), double(x)) << x;
    }
    for (int x : {0, 100}) { // the track's own ends are no part of it
        IntegerTrack h;
        h.ctl->SetValue(42);
        h.Click({x, 12});
        EXPECT_EQ(h.ctl->Value(), 42.0) << x;
        EXPECT_FALSE(h.ctl->InEditMode()) << x;
    }
}

// Rounding halves to the even number would give 12 and 62 for the first and third rows, so these
// two tell the rules apart.
TEST(SliderPointer, TrackPressRoundsHalvesAwayFromZero) {
    const int cases[][2] = {{1, 13}, {3, 38}, {5, 63}, {7, 88}}; // 100 * x / 8 = 12.5, 37.5, ...
    for (const auto& c : cases) {
        IntegerTrack h(8);
        h.Click({c[0], 5});
        EXPECT_EQ(h.ctl->Value(), double(c[1])) << c[0];
    }
}

TEST(SliderPointer, DragFollowsThePointerClampedToTheTrackAndEndsWhenItLeaves) {
    IntegerTrack h;
    int leaves = 0;
    h.ctl->OnMouseLeave = [&](QWidget*) { ++leaves; };
    h.Press({10, 12});
    EXPECT_TRUE(h.ctl->ButtonDown());
    h.Move({130, 12}); // over the value box: held at the track's end
    EXPECT_EQ(h.ctl->Value(), 100.0);
    h.Move({50, 12});
    EXPECT_EQ(h.ctl->Value(), 50.0);
    // Leaving ends the drag and reports the leave once. Coming back at x = 20 does not resume it,
    // though no release has been sent yet; a new press is needed.
    h.Move({50, -3}); // out of the control
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(h.ctl->ButtonDown());
    h.Move({20, 12});
    EXPECT_EQ(h.ctl->Value(), 50.0);
    h.Release({20, 12});
    EXPECT_EQ(leaves, 1);
}

TEST(SliderPointer, RightClickGoesToTheDefaultInWholeSteps) {
    Hosted<SliderProbe> h(137, 24);
    h.ctl->SetValue(50);
    h.ctl->SetDefaultValue(2.55);
    h.Click({40, 12}, Qt::RightButton);
    // The value counts tenths here, so the half step of 2.55 is dropped and 2.5 remains. The Home
    // key, in contrast, keeps 2.55.
    EXPECT_EQ(h.ctl->Value(), 2.5);
}

// The strip covers the columns 124 to 136, and row 12 still belongs to the upper half. The middle
// button steps like the left one on the strip but does nothing on the track, and the right button
// goes to the default on the strip too.
TEST(SliderPointer, SpinStripUpperHalfDecrementsLowerHalfIncrements) {
    struct Case {
        int x, y;
        Qt::MouseButton button;
        double expected;
    } cases[] = {
        {130, 1, Qt::LeftButton, 49.9},    {130, 12, Qt::LeftButton, 49.9}, {130, 13, Qt::LeftButton, 50.1},
        {130, 22, Qt::LeftButton, 50.1},   {124, 20, Qt::LeftButton, 50.1}, {136, 5, Qt::LeftButton, 49.9},
        {130, 20, Qt::MiddleButton, 50.1}, {130, 20, Qt::RightButton, 2.5}, {123, 20, Qt::LeftButton, 50},
        {40, 12, Qt::MiddleButton, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " button " << int(c.button));
        Hosted<SliderProbe> h(137, 24);
        // With editing off, a press beside the strip opens no editor, so the value alone tells
        // what the press did.
        h.ctl->SetAllowEdit(false);
        h.ctl->SetValue(50);
        h.ctl->SetDefaultValue(2.5);
        h.Click({c.x, c.y}, c.button);
        EXPECT_DOUBLE_EQ(h.ctl->Value(), c.expected);
    }
}

TEST(SliderPointer, ValueBoxPressOpensTheEditorOnlyWhenAllowed) {
    Hosted<SliderProbe> h(137, 24);
    h.Click({100, 12});
    EXPECT_TRUE(h.ctl->InEditMode());
    Hosted<SliderProbe> no(137, 24);
    no.ctl->SetAllowEdit(false);
    no.Click({100, 12});
    EXPECT_FALSE(no.ctl->InEditMode());
}

TEST(SliderPointer, WithoutTheValueBoxTheTrackRunsToTheSpinStrip) {
    Hosted<SliderProbe> h(137, 24);
    h.ctl->SetFloatDecimals(0);
    h.ctl->SetEditVisible(false);
    h.ctl->UpdateView();
    EXPECT_EQ(h.ctl->SliderW(), 123);
    h.Click({100, 12});
    EXPECT_EQ(h.ctl->Value(), 81.0); // 100 * 100 / 123 = 81.3
    EXPECT_FALSE(h.ctl->InEditMode());
    // Hiding the value box does not forbid editing. Space opens the editor over the right end of
    // the track, at column 92, where the box would stand.
    h.Key(Qt::Key_Space);
    ASSERT_TRUE(h.ctl->Editor());
    EXPECT_EQ(h.ctl->Editor()->geometry().left(), 123 - 32 + 1);
}

TEST(SliderRepeat, IntervalsShrinkByATenthDownToTwenty) {
    Hosted<SliderProbe> h(137, 24);
    h.ctl->SetValue(50);
    h.Press({130, 20});
    EXPECT_TRUE(h.ctl->IsRepeating());
    std::vector<int> seen{TqxSliderEdit::RepeatInterval()};
    // Tick hands the control its timer event directly, so the sequence is tested without real
    // waiting. Each interval is the last one divided by 1.1 with the fraction dropped, and never
    // below 20: 250 / 1.1 = 227.3 gives 227, and 21 / 1.1 = 19.1 gives 20.
    for (int i = 0; i < 26; ++i) {
        h.ctl->Tick();
        seen.push_back(TqxSliderEdit::RepeatInterval());
    }
    const std::vector<int> expected = {250, 227, 206, 187, 170, 154, 140, 127, 115, 104, 94, 85, 77, 70,
                                       63,  57,  51,  46,  41,  37,  33,  30,  27,  24,  21, 20, 20};
    EXPECT_EQ(seen, expected);
    // FValues[2] holds the value in steps of 0.1, so 50 is stored as 500 and 527 means 52.7.
    EXPECT_EQ(h.ctl->FValues[2], 500 + 27); // the press and 26 repeats
    h.Release({130, 20});
    EXPECT_FALSE(h.ctl->IsRepeating());

    h.Press({130, 3}); // the upper half repeats downwards and starts again at 250
    EXPECT_EQ(TqxSliderEdit::RepeatInterval(), 250);
    h.ctl->Tick();
    h.ctl->Tick();
    // The press itself takes one step and the two ticks one each.
    EXPECT_EQ(h.ctl->FValues[2], 527 - 3);
    h.Release({130, 3});
}

TEST(SliderRepeat, HoldingTheStripKeepsSteppingUntilRelease) {
    Hosted<SliderProbe> h(137, 24);
    h.Press({130, 20});
    // Here Qt's real timer runs. The press makes one step from 0 and two repeats make three, after
    // about 250 + 227 ms; the long limit is for slow machines.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.ctl->FValues[2] >= 3; }, 10000));
    h.Release({130, 20});
    const int stopped = h.ctl->FValues[2];
    // Longer than the longest interval of 250 ms, so a timer that was still running would show in
    // the value.
    QTest::qWait(300);
    EXPECT_EQ(h.ctl->FValues[2], stopped);
}

TEST(SliderPixels, GripApexAtMinimumMiddleAndMaximum) {
    // Value and apex column. On this track the apex is the value less 1, but not below 2, so 0, 1
    // and 3 share column 2 and 4 is the first to move it.
    const int cases[][2] = {{0, 2}, {50, 49}, {100, 99}, {1, 2}, {3, 2}, {4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c[0]);
        IntegerTrack h;
        UsePlainColours(h.ctl);
        h.ctl->SetValue(c[0]);
        const QImage img = Grab(h.ctl);
        ExpectGrip(img, c[1], 23, qRgb(200, 0, 0), qRgb(200, 0, 0), 1, 101); // the value box covers the rest
        // The filled part of the track ends at the apex column.
        const int g3 = c[1] + 1;
        // Row 5 lies above the grip, which takes the rows 17 to 23, so it shows the track alone.
        // For the value 50 the fill ends in column 49 and column 50 is background.
        EXPECT_EQ(Px(img, g3 - 1, 5), qRgb(0, 160, 0));
        EXPECT_EQ(Px(img, 1, 5), qRgb(0, 160, 0));
        EXPECT_EQ(Px(img, g3, 5), qRgb(90, 90, 90));
    }
}

TEST(SliderPixels, FocusAndDragChangeTheGripColours) {
    IntegerTrack h;
    UsePlainColours(h.ctl);
    h.ctl->SetValue(50);
    h.ctl->setFocus();
    Pump();
    QImage img = Grab(h.ctl);
    ExpectGrip(img, 49, 23, qRgb(0, 0, 200), qRgb(0, 0, 200));
    EXPECT_EQ(Px(img, 0, 0), qRgb(0, 0, 200));
    EXPECT_EQ(Px(img, 145, 10), qRgb(0, 0, 200));
    // Column 50 already stands for the value 50, so the press leaves the grip in place and just
    // its inside changes to the grip colour, until the release.
    h.Press({50, 12});
    img = Grab(h.ctl);
    ExpectGrip(img, 49, 23, qRgb(0, 0, 200), qRgb(250, 250, 0));
    h.Release({50, 12});
    img = Grab(h.ctl);
    ExpectGrip(img, 49, 23, qRgb(0, 0, 200), qRgb(0, 0, 200));
}

TEST(SliderPixels, SpinChevrons) {
    // The chevrons' rows come from whole-number divisions of the height: 24 and 25 both give a
    // quarter of 6, yet the lower chevron moves from row 16 to 17. None of the plain colours is
    // black, so a black pixel in the strip must belong to a chevron.
    for (int height : {24, 25, 31, 40}) {
        SCOPED_TRACE(height);
        Hosted<SliderProbe> h(137, height);
        UsePlainColours(h.ctl);
        ExpectOnlyChevronsBlack(Grab(h.ctl), 137, 1, height - 1, height);
    }
}

TEST(SliderPixels, ValueTextAndCaptionAreDrawnOnlyWithTheValueBox) {
    // The limit lies below the greys of the colours in use while unfocused: by qGray the red
    // border is 68, the green fill 80 and the background 90. A darker pixel is therefore text.
    auto darkIn = [](const QImage& img, QRect r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(Px(img, x, y)) < 60) return true;
        return false;
    };
    Hosted<SliderProbe> h(137, 24);
    UsePlainColours(h.ctl);
    h.ctl->SetValue(42.5);
    QImage img = Grab(h.ctl);
    EXPECT_TRUE(darkIn(img, QRect(92, 1, 31, 22)));
    EXPECT_FALSE(darkIn(img, QRect(1, 1, 80, 15)));
    h.ctl->SetCaption("Radius");
    img = Grab(h.ctl);
    EXPECT_TRUE(darkIn(img, QRect(2, 2, 60, 14)));
    // The caption is still set but must vanish together with the value box.
    h.ctl->SetEditVisible(false);
    img = Grab(h.ctl);
    EXPECT_FALSE(darkIn(img, QRect(1, 1, 121, 15)));
    EXPECT_EQ(Px(img, 110, 5), qRgb(90, 90, 90)); // the background, no value box
}

TEST(SliderPixels, DefaultColoursComeFromThePalette) {
    Hosted<SliderProbe> h(137, 24);
    QPalette pal = h.ctl->palette();
    pal.setColor(QPalette::Button, QColor(11, 22, 33));
    pal.setColor(QPalette::Dark, QColor(44, 55, 66));
    pal.setColor(QPalette::Light, QColor(77, 88, 99));
    pal.setColor(QPalette::Base, QColor(111, 122, 133));
    pal.setColor(QPalette::Highlight, QColor(144, 155, 166));
    // The palette changes after the control was built, so its default colours must not be fixed at
    // construction. The five roles get different colours, so that a swapped role would show.
    h.ctl->setPalette(pal);
    h.ctl->SetValue(50);
    QImage img = Grab(h.ctl);
    EXPECT_EQ(Px(img, 0, 0), qRgb(44, 55, 66));     // clBtnShadow border
    EXPECT_EQ(Px(img, 20, 5), qRgb(77, 88, 99));    // clBtnHighlight track fill
    EXPECT_EQ(Px(img, 80, 5), qRgb(11, 22, 33));    // clBtnFace background
    EXPECT_EQ(Px(img, 93, 2), qRgb(111, 122, 133)); // clWindow value box
    h.ctl->setFocus();
    Pump();
    img = Grab(h.ctl);
    EXPECT_EQ(Px(img, 0, 0), qRgb(144, 155, 166)); // clHighlight border while focused
}

// Background styles. The track is 91 wide (137 - 14 - 32), the grip stands at the left.
struct Styled : Hosted<SliderProbe> {
    // The picture is taken once, at the end of the constructor. A test that changes the control
    // afterwards has to grab it again.
    explicit Styled(TSliderStyle style, TColor g1 = clBlack, TColor g2 = clWhite) : Hosted(137, 24) {
        UsePlainColours(ctl);
        ctl->SetColorGrad1(g1);
        ctl->SetColorGrad2(g2);
        ctl->SetBackground(style);
        img = Grab(ctl);
    }
    QImage img;
};

TEST(SliderBackground, ShadingStripTonesThePatternTowardShade2) {
    // Traced for the first row: red 90 + floor(110 x 0.375) = 131, green 90 + floor(3.75) = 93,
    // blue 90 - 15 = 75. In the second, red gives 90 + floor(-28.125) = 61; cutting the fraction
    // off toward zero would give 62.
    struct Case {
        TColor grad;
        QRgb pattern, band;
    } cases[] = {
        // s + floor((p - s) * 96 / 256) per channel with s = 90
        {RGBColor(200, 100, 50), qRgb(200, 100, 50), qRgb(131, 93, 75)},
        // gradient colours are plain numbers: a system colour is not resolved
        {clBtnFace, qRgb(15, 0, 0), qRgb(61, 56, 56)},
    };
    for (const Case& c : cases) {
        Styled s(seGradient, c.grad, c.grad);
        // At the value 0 the grip reaches column 8, so column 10 is clear of it. Both gradient
        // ends have the same colour, which makes the expected pattern flat.
        for (int x = 10; x < 91; ++x) {
            for (int y = 1; y <= 16; ++y) ASSERT_EQ(Px(s.img, x, y), c.pattern) << x << ", " << y;
            for (int y = 17; y <= 22; ++y) ASSERT_EQ(Px(s.img, x, y), c.band) << x << ", " << y;
        }
        EXPECT_EQ(Px(s.img, 0, 10), qRgb(200, 0, 0)); // the frame is drawn again over the image
    }
}

TEST(SliderBackground, OpacityIsACheckerFadingIntoGrad1) {
    const QRgb c = qRgb(0, 40, 255);
    Styled s(seOpacity, RGBColor(0, 40, 255));
    const int W = 91, H = 24;
    for (int y = 1; y <= H - 8; ++y)
        for (int x = 1; x < W; ++x) {
            // The checker's weight a falls from left to right: 252 at x = 1 and 3 at x = 90. In
            // row 1 red is then floor(255 x 252 / 256) = 251 at the left and 2 at the right, close
            // to the 0 of the gradient colour.
            const int a = 255 - MulDiv(255, x, W);
            const int k = ((x / 4 + y / 4) % 2 == 1) ? 128 : 255;
            // The floor matters where the checker is darker than the colour: for blue, 128 - 255
            // is negative and rounds down, not toward zero.
            auto ch = [&](int cc) { return cc + int(std::floor((k - cc) * a / 256.0)); };
            ASSERT_EQ(Px(s.img, x, y), qRgb(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)))) << x << ", " << y;
        }
    // No pattern in the band: it shows the background colour.
    EXPECT_EQ(Px(s.img, 50, 20), qRgb(90, 90, 90));
}

TEST(SliderBackground, ContrastRunsFromMidGreyToWhiteAboveAndToGreyBelow) {
    Styled s(seContrast);
    const int hh = (24 - 7) / 2;
    EXPECT_EQ(Px(s.img, 1, 1), qRgb(191, 191, 191));
    // Stops at 89 because each column is compared with the next and 90 is the track's last.
    // Neighbours may be equal, since rounding can repeat a level. Row 1 climbs from 191 toward 255
    // while row 8 sinks toward 128.
    for (int x = 1; x < 90; ++x) {
        const int top = qRed(Px(s.img, x, 1)), bottom = qRed(Px(s.img, x, hh));
        EXPECT_EQ(Px(s.img, x, 1), qRgb(top, top, top));
        EXPECT_LE(top, qRed(Px(s.img, x + 1, 1)));
        EXPECT_GE(bottom, qRed(Px(s.img, x + 1, hh)));
        EXPECT_GE(top, 191);
        EXPECT_LE(bottom, 191);
        EXPECT_GE(bottom, 128);
    }
    EXPECT_GT(qRed(Px(s.img, 89, 1)), 250);
    EXPECT_LT(qRed(Px(s.img, 89, hh)), 131);
}

TEST(SliderBackground, HueAndSaturationColumns) {
    // The columns spread the hue over 0 to 239 at half lightness and full saturation. Column 1
    // gives MulDiv(239, 1, 91) = 3, a red with a trace of green, the (255, 19, 0) checked below.
    Styled hue(seHue);
    for (int x = 1; x < 91; ++x)
        ASSERT_EQ(Px(hue.img, x, 5), ColorHLSToRGB(MulDiv(239, x, 91), 120, 240)) << x;
    EXPECT_EQ(Px(hue.img, 1, 5), qRgb(255, 19, 0));
    Styled sat(seSaturation);
    const QRgb left = Px(sat.img, 1, 5), right = Px(sat.img, 90, 5);
    EXPECT_LE(std::abs(qRed(left) - qBlue(left)), 8); // nearly grey
    EXPECT_GT(std::max({qRed(right), qGreen(right), qBlue(right)}) -
                  std::min({qRed(right), qGreen(right), qBlue(right)}),
              150);
}

TEST(SliderBackground, TrigradientMeetsGrad2InTheMiddle) {
    Styled s(seTrigradient, RGBColor(0, 0, 0), RGBColor(255, 255, 255));
    s.ctl->SetColorGrad3(RGBColor(0, 0, 0));
    // Grabbed anew, because the picture from the constructor was taken before the third colour was
    // set. Black to white over 45 columns is about 5.7 levels a column, so the columns next to the
    // ends stay below 10.
    const QImage img = Grab(s.ctl);
    EXPECT_EQ(Px(img, 45, 5), qRgb(255, 255, 255)); // half = 45: the second gradient starts at Grad2
    EXPECT_LT(qRed(Px(img, 1, 5)), 10);
    EXPECT_LT(qRed(Px(img, 90, 5)), 10);
}

TEST(SliderBackground, ImageKeepsItsSizeAfterAResize) {
    Styled s(seGradient, RGBColor(200, 100, 50), RGBColor(200, 100, 50));
    // The track grows from 91 to 154 pixels but the pattern is not rebuilt. Setting the same style
    // again must rebuild it, so the setter may not return early when the style is unchanged.
    s.ctl->resize(200, 24);
    const QImage img = Grab(s.ctl);
    EXPECT_EQ(Px(img, 90, 5), qRgb(200, 100, 50));
    EXPECT_EQ(Px(img, 120, 5), qRgb(90, 90, 90)); // beyond the old image: the plain background
    s.ctl->SetBackground(seGradient);             // rebuilt at the new width
    EXPECT_EQ(Px(Grab(s.ctl), 120, 5), qRgb(200, 100, 50));
}

TEST(SliderPointer, AShiftDragMovesTheValueInFineStepsFromWhereItIs) {
    struct Case {
        int decimals;
        double max, start;
        int moveTo; // pointer x after a Shift press at x = 20
        double expected;
    } cases[] = {
        // 1000 steps over a 91-pixel track: one step a pixel instead of eleven.
        {1, 100, 50, 30, 51.0},
        {1, 100, 50, 5, 48.5},
        {1, 100, 50, 20, 50.0},
        // 100 values over 91 pixels: a tenth of the track's rate, 30 pixels are 3 values.
        {0, 100, 50, 50, 53},
        {0, 100, 50, 14, 49},
        // Past the ends the value clamps.
        {0, 100, 99, 130, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.decimals << " decimals, to x = " << c.moveTo);
        Hosted<SliderProbe> h(137, 24);
        h.ctl->SetFloatDecimals(c.decimals);
        h.ctl->SetValueMax(c.max);
        h.ctl->SetValue(c.start);
        h.ctl->UpdateView();
        QTest::mousePress(h.ctl, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 12));
        // A press without Shift at x = 20 would have set MulDiv(1000, 20, 91) = 220 steps, or
        // 22.0.
        EXPECT_DOUBLE_EQ(h.ctl->Value(), c.start); // no jump to the pointer
        QTest::mouseEvent(QTest::MouseMove, h.ctl, Qt::NoButton, Qt::ShiftModifier, QPoint(c.moveTo, 12));
        // With one decimal, 10 pixels to the right are 10 steps of 0.1, so 50 becomes 51. With
        // none, 6 pixels to the left are 6 x 100 / 91 / 10 = 0.66 of a value, which rounds to a
        // whole step and gives 49.
        EXPECT_NEAR(h.ctl->Value(), c.expected, 1e-9);
        QTest::mouseRelease(h.ctl, Qt::LeftButton, Qt::ShiftModifier, QPoint(c.moveTo, 12));
    }
}

TEST(SliderPointer, ShiftTakenInTheMiddleOfADragGoesOnFromThereAndLetGoFollowsThePointerAgain) {
    Hosted<SliderProbe> h(137, 24); // 0 .. 100 in one decimal over 91 pixels
    h.Press({45, 12});
    const double atPress = h.ctl->Value();
    EXPECT_NEAR(atPress, 49.5, 1e-9); // MulDiv(1000, 45, 91) = 495
    // The first move with Shift just sets the new starting point, column 60. Following the pointer
    // would have given 65.9, but the value stays at 49.5.
    QTest::mouseEvent(QTest::MouseMove, h.ctl, Qt::NoButton, Qt::ShiftModifier, QPoint(60, 12));
    EXPECT_NEAR(h.ctl->Value(), atPress, 1e-9); // Shift takes hold here
    // Four pixels on from column 60 are four fine steps. Counting from the press at 45 would give
    // 19.
    QTest::mouseEvent(QTest::MouseMove, h.ctl, Qt::NoButton, Qt::ShiftModifier, QPoint(64, 12));
    EXPECT_NEAR(h.ctl->Value(), atPress + 0.4, 1e-9);
    // Without Shift the value is read from the pointer's place again, so it jumps from 49.9 to
    // 70.3 though the pointer has not moved.
    h.Move({64, 12});
    EXPECT_NEAR(h.ctl->Value(), 70.3, 1e-9); // MulDiv(1000, 64, 91) = 703
    h.Release({64, 12});
}

} // namespace
} // namespace rovidiro::test

// The angle edit control: dial and track pointer handling, keys, and the pixels of the dial.
#include "controls_test_support.h"

#include <QFontMetrics>

#include <cmath>
#include <numbers>
#include <vector>

namespace rovidiro::test {
namespace {

// Sends presses, moves and keys to a hosted angle control and checks its value, then compares its
// painted pixels with a reference dial computed here. Angles count up from the right, between -180
// and 180. At 137 by 33 the dial is the square at the left, the track lies to its right, and above
// the track the top row ends in the value box and spin strip. The pixel tests set plain colours
// before grabbing, since the expected pixels name those colours.
constexpr double kPi = std::numbers::pi;

// Angles are measured from (15, 15) with y turned upwards: (18, 12) is 3 right and 3 up, so 45.
// Straight left and the hub itself both give 180.
TEST(AnglePointer, DialPressPointsTheNeedleAtThePointer) {
    struct Case {
        const char* where;
        int dx, dy;
        double expected;
    } cases[] = {
        {"right of the hub", 5, 0, 0}, {"above", 0, -5, 90},
        {"below", 0, 5, -90},          {"left", -5, 0, 180},
        {"on the hub", 0, 0, 180},     {"upper right", 3, -3, 45},
        {"lower left", -3, 3, -135},   {"far right, one up", 15, -1, std::atan2(1.0, 15.0) * 180 / kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Hosted<AngleProbe> h(137, 33);
        h.ctl->SetValue(33);
        h.Click({15 + c.dx, 15 + c.dy});
        EXPECT_NEAR(h.ctl->Value(), c.expected, 1e-12);
    }
}

// 15 left and 1 below is -180 + 3.81 = -176.19: past straight left the value wraps to the negative
// end.
TEST(AnglePointer, JustBelowTheLeftDirectionIsJustAboveMinus180) {
    Hosted<AngleProbe> h(137, 33);
    h.Click({0, 16});
    const double expected = -180 + std::atan2(1.0, 15.0) * 180 / kPi;
    EXPECT_NEAR(h.ctl->Value(), expected, 1e-12);
    EXPECT_GT(h.ctl->Value(), -180.0);
    EXPECT_LT(h.ctl->Value(), -176.0);
}

// atan2(42, 41) is 45.69 degrees, and the value keeps that fraction. The text rounds it to 46,
// while IntValue cuts toward zero to 45 or -45.
TEST(AnglePointer, ZeroDecimalsRoundTheTextAndTruncateTheInteger) {
    struct Case {
        QPoint p;
        const char* text;
        int intValue;
    } cases[] = {{{90, 7}, "46", 45}, {{90, 91}, "-46", -45}};
    for (const Case& c : cases) {
        Hosted<AngleProbe> h(200, 100); // c = 49: the pointer is 41 across and 42 up or down
        h.ctl->SetFloatDecimals(0);
        h.Click(c.p);
        EXPECT_NEAR(std::fabs(h.ctl->Value()), 45.69, 0.01);
        EXPECT_EQ(h.ctl->IntValue(), c.intValue);
        h.Key(Qt::Key_Space);
        ASSERT_TRUE(h.ctl->Editor());
        EXPECT_EQ(h.ctl->Editor()->text().toStdString(), c.text);
    }
}

// The part hit by the press keeps the drag, so moves over the track still set an angle: (80, 5) is
// 65 right and 10 up, about 8.75 degrees.
TEST(AnglePointer, DialDragFollowsThePointerOutsideTheSquareUntilItLeavesTheControl) {
    Hosted<AngleProbe> h(137, 33);
    h.Press({10, 15});
    EXPECT_EQ(h.ctl->Value(), 180.0);
    h.Move({80, 15}); // over the track, right of the hub's row
    EXPECT_NEAR(h.ctl->Value(), 0.0, 1e-12);
    h.Move({80, 5});
    EXPECT_NEAR(h.ctl->Value(), std::atan2(10.0, 65.0) * 180 / kPi, 1e-12);
    EXPECT_TRUE(h.ctl->ButtonDown());
    const double before = h.ctl->Value();
    h.Move({80, -5}); // out of the control: the drag ends
    EXPECT_FALSE(h.ctl->ButtonDown());
    h.Move({80, 30});
    EXPECT_EQ(h.ctl->Value(), before);
    h.Release({80, 30});
}

// Track positions count from x = 33 in 3600 steps of a tenth: x = 84 is 51 of 102, step 1800, or 0
// degrees; x = 34 is step 35, so (35 - 1800) / 10 = -176.5.
TEST(AnglePointer, TrackPressesAndDrags) {
    Hosted<AngleProbe> h(137, 33); // track width 137 - 33 - 2 = 102
    h.ctl->UpdateView();
    ASSERT_EQ(h.ctl->SliderW(), 102);
    ASSERT_LT(h.ctl->EditHeight(), 28);
    h.ctl->SetValue(77);
    h.Click({33 + 51, 28});
    EXPECT_EQ(h.ctl->Value(), 0.0);
    h.Click({34, 28});
    EXPECT_DOUBLE_EQ(h.ctl->Value(), -176.5); // 3600 * 1 / 102 = 35.3 steps
    // Moves past either end are held to the range, and the dial does not take over this drag.
    h.Press({60, 28});
    h.Move({136, 28}); // past CW - 3
    EXPECT_EQ(h.ctl->Value(), 180.0);
    h.Move({20, 28}); // over the dial: the track's start
    EXPECT_EQ(h.ctl->Value(), -180.0);
    h.Release({20, 28});

    h.ctl->SetValue(77);
    h.Click({33, 28}); // the dial's right neighbour column belongs to neither
    h.Click({60, 5});  // the top row left of the value box
    EXPECT_EQ(h.ctl->Value(), 77.0);
    EXPECT_FALSE(h.ctl->InEditMode());
}

// Up to row E / 2 the strip lowers the value by 0.1, from E / 2 + 1 to E it raises it: 10 becomes
// 9.9, then 10.0 and 10.1.
TEST(AnglePointer, SpinStripOnTheTopRowAndRightClick) {
    Hosted<AngleProbe> h(137, 33);
    h.ctl->UpdateView();
    const int E = h.ctl->EditHeight();
    h.ctl->SetValue(10);
    h.Click({130, E / 2});
    EXPECT_DOUBLE_EQ(h.ctl->Value(), 9.9);
    h.Click({130, E / 2 + 1});
    h.Click({130, E});
    EXPECT_DOUBLE_EQ(h.ctl->Value(), 10.1);
    h.Click({130, E + 1}); // below the top row: the track
    EXPECT_DOUBLE_EQ(h.ctl->Value(), (MulDiv(3600, 97, 102) - 1800) / 10.0);
    h.ctl->SetDefaultValue(45.55);
    h.Click({60, 28}, Qt::RightButton);
    EXPECT_EQ(h.ctl->Value(), 45.5);
    h.Click({100, 5});
    EXPECT_TRUE(h.ctl->InEditMode());
    EXPECT_EQ(h.ctl->Editor()->geometry(), QRect(137 - 32 - 14, 1, 31, E - 1));
}

// Steps are cut at the range ends, and a key that changes nothing raises no OnChange.
TEST(AngleKeys, StepsStopAtTheRangeEnds) {
    Hosted<AngleProbe> h(137, 33);
    h.ctl->SetValue(180);
    h.changes = 0;
    h.Key(Qt::Key_Up);
    EXPECT_EQ(h.ctl->Value(), 180.0);
    EXPECT_EQ(h.changes, 0);
    h.ctl->SetValue(-175);
    h.Key(Qt::Key_PageDown);
    EXPECT_EQ(h.ctl->Value(), -180.0);
    h.Key(Qt::Key_Right);
    EXPECT_EQ(h.ctl->Value(), -179.0);
    h.ctl->SetFloatDecimals(0);
    h.ctl->UpdateView();
    h.Key(Qt::Key_Up);
    EXPECT_EQ(h.ctl->Value(), -178.0);
}

// The press makes the first step to -0.1 and three ticks go on to -0.4, while the delay shrinks
// from 250 through 227 and 206 to 187.
TEST(AngleRepeat, UsesItsOwnSharedInterval) {
    Hosted<AngleProbe> h(137, 33);
    h.ctl->UpdateView();
    h.Press({130, 3});
    for (int i = 0; i < 3; ++i) h.ctl->Tick();
    EXPECT_EQ(TqxAngleEdit::RepeatInterval(), 187);
    EXPECT_DOUBLE_EQ(h.ctl->Value(), -0.4);
    h.Release({130, 3});
    EXPECT_FALSE(h.ctl->IsRepeating());
}

// A plain reading of the dial: hub, ring and needle drawn pixel by pixel into an image of
// (CH - 2) x (CH - 2) filled with ColorShade1.
QImage ExpectedDial(int CH, double value, QRgb shade1) {
    // Integer halves: height 33 gives n = 31 and c = 15, height 24 gives n = 22 and c = 11.
    const int n = CH - 2, c = CH / 2 - 1;
    QImage img(n, n, QImage::Format_RGB32);
    img.fill(shade1);
    const QRgb black = qRgb(0, 0, 0), ring = qRgb(0x56, 0x67, 0x8D);
    for (int y = c - 1; y <= c + 1; ++y)
        for (int x = c - 1; x <= c + 1; ++x) img.setPixel(x, y, black);

    // The ring is solid between ri + 0.5 and ro - 0.5 and fades over one pixel on both sides. For
    // c = 15 it is solid from 12.5 to 13.5 and gone at 11.5 and 14.5. The limits are squared to
    // compare with d.
    const double R = c - 2, ro = R + 1, ri = R - 1;
    const double A = (ro + 0.5) * (ro + 0.5), B = (ro - 0.5) * (ro - 0.5);
    const double C = (ri + 0.5) * (ri + 0.5), D = (ri - 0.5) * (ri - 0.5);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double d = (x - c) * (x - c) + (y - c) * (y - c);
            if (d < D || d >= A) continue;
            if (d >= C && d < B) {
                img.setPixel(x, y, ring);
                continue;
            }
            // Coverage falls from 255 at the solid edge to 0 at the limit; distance 14 at c = 15
            // gives 127.5, rounded to the even 128.
            const double t =
                d >= B ? (ro - std::sqrt(d)) * 2 * 127.5 + 127.5 : (std::sqrt(d) - ri) * 2 * 127.5 + 127.5;
            const int ti = std::clamp(int(std::nearbyint(t)), 0, 255);
            const QRgb p = img.pixel(x, y);
            auto ch = [ti](int pc, int kc) { return pc + (kc - pc) * ti / 255; };
            img.setPixel(
                x, y, qRgb(ch(qRed(p), qRed(ring)), ch(qGreen(p), qGreen(ring)), ch(qBlue(p), qBlue(ring))));
        }

    // The needle turns in whole degrees with halves going to even, so 0.5 is drawn as 0 and 1.5 as
    // 2. Subtracting from 360 mirrors the angle, since image rows grow downwards.
    const double deg = std::nearbyint(value);
    const double theta = (360 - deg) * kPi / 180;
    const int tx = int(std::nearbyint(c + (c - 5) * std::cos(theta)));
    const int ty = int(std::nearbyint(c + (c - 5) * std::sin(theta)));
    // Darkens by w / 256 with the floor rounding to the darker side; 256 gives black and 0 leaves
    // the pixel alone.
    auto blend = [&](int x, int y, int w) {
        const QRgb p = img.pixel(x, y);
        auto ch = [w](int pc) { return pc + int(std::floor(-pc * w / 256.0)); };
        img.setPixel(x, y, qRgb(ch(qRed(p)), ch(qGreen(p)), ch(qBlue(p))));
    };
    // The rounded tip decides, not the angle: at height 33 a needle at 2 degrees rises 0.35 rows
    // and is drawn horizontal.
    if (tx == c || ty == c) { // a straight line without its end pixel
        const int sx = (tx > c) - (tx < c), sy = (ty > c) - (ty < c);
        for (int x = c, y = c; x != tx || y != ty; x += sx, y += sy) img.setPixel(x, y, black);
    } else if (std::abs(ty - c) < std::abs(tx - c)) {
        int xa = c, ya = c, xb = tx, yb = ty;
        // The order matters because the step is cut: a needle to the left is drawn from its tip.
        if (xa > xb) std::swap(xa, xb), std::swap(ya, yb);
        // Slope in 1/256 rows, cut toward zero. At height 61 and 2 degrees the tip is 24 right and
        // 1 up, so the step is -10 and the first column after the hub puts 10 on row 28 and 246 on
        // row 29.
        const int step = int(std::trunc(256.0 * (yb - ya) / (xb - xa)));
        int f = ya * 256;
        for (int x = xa; x <= xb; ++x, f += step) {
            const int yi = int(std::floor(f / 256.0));
            if (x >= 0 && x < n && yi >= 0 && yi <= n - 2) {
                blend(x, yi, 256 - (f - 256 * yi));
                blend(x, yi + 1, f - 256 * yi);
            }
        }
    } else {
        // Steep needles step by row. An exact diagonal lands here too: its step is 256 or -256, so
        // one pixel of each pair gets full weight and its neighbour none.
        int xa = c, ya = c, xb = tx, yb = ty;
        if (ya > yb) std::swap(xa, xb), std::swap(ya, yb);
        const int step = int(std::trunc(256.0 * (xb - xa) / (yb - ya)));
        int f = xa * 256;
        for (int y = ya; y <= yb; ++y, f += step) {
            const int xi = int(std::floor(f / 256.0));
            if (y >= 0 && y < n && xi >= 0 && xi <= n - 2) {
                blend(xi, y, 256 - (f - 256 * xi));
                blend(xi + 1, y, f - 256 * xi);
            }
        }
    }
    return img;
}

TEST(AnglePixels, DialMatchesAPlainReadingForManyAnglesAndSizes) {
    for (int height : {33, 40, 24, 61})
        for (double value :
             {0.0, 90.0, -90.0, 180.0, 45.0, 30.0, -135.0, 123.4, -60.0, 10.0, -179.6, 0.5, 1.5}) {
            SCOPED_TRACE(testing::Message() << "height " << height << ", angle " << value);
            Hosted<AngleProbe> h(137, height);
            UsePlainColours(h.ctl);
            h.ctl->SetValue(value);
            const QImage img = Grab(h.ctl);
            const QImage dial = ExpectedDial(height, value, qRgb(0, 160, 0));
            int wrong = 0;
            // The dial image lies one pixel inside the frame, hence x + 1 and y + 1. Each mismatch
            // is counted, though only the first five are named.
            for (int y = 0; y < dial.height(); ++y)
                for (int x = 0; x < dial.width(); ++x)
                    if (Px(img, x + 1, y + 1) != Px(dial, x, y) && ++wrong <= 5)
                        ADD_FAILURE() << "dial pixel " << x << ", " << y;
            EXPECT_EQ(wrong, 0);
        }
}

TEST(AnglePixels, ThirtyThreeHighControlHasTheDialOfTheLayout) {
    Hosted<AngleProbe> h(137, 33);
    UsePlainColours(h.ctl);
    const QRgb black = qRgb(0, 0, 0), ring = qRgb(0x56, 0x67, 0x8D), shade1 = qRgb(0, 160, 0);
    struct Needle {
        double angle;
        int sx, sy; // direction on the screen
    } needles[] = {{0, 1, 0}, {90, 0, -1}, {-90, 0, 1}, {180, -1, 0}};
    for (const Needle& nd : needles) {
        SCOPED_TRACE(nd.angle);
        h.ctl->SetValue(nd.angle);
        const QImage img = Grab(h.ctl);
        // The hub is centred on (15, 15) of the dial image, that is (16, 16) on the control.
        for (int y = 15; y <= 17; ++y)
            for (int x = 15; x <= 17; ++x) EXPECT_EQ(Px(img, x, y), black);
        // Ten pixels of needle from the centre, the tip left out.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(Px(img, 16 + nd.sx * i, 16 + nd.sy * i), black) << i;
        // The needle is c - 5 = 10 pixels long, so offset 10 shows the fill again.
        EXPECT_EQ(Px(img, 16 + nd.sx * 10, 16 + nd.sy * 10), shade1);
        // Solid ring at radius 13 in all four directions.
        EXPECT_EQ(Px(img, 16 + 13, 16), ring);
        EXPECT_EQ(Px(img, 16 - 13, 16), ring);
        EXPECT_EQ(Px(img, 16, 16 + 13), ring);
        EXPECT_EQ(Px(img, 16, 16 - 13), ring);
        EXPECT_EQ(Px(img, 16, 16 - 16), qRgb(200, 0, 0)); // the frame above the dial
        EXPECT_EQ(Px(img, 31, 16), shade1);               // the dial's last column
        EXPECT_EQ(Px(img, 32, 8), qRgb(90, 90, 90));      // then the background
    }
}

TEST(AnglePixels, TrackStartsAtTheHeightAndTheGripFollowsTheValue) {
    const int cases[][2] = {{-180, 35}, {0, 83}, {180, 134}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        Hosted<AngleProbe> h(137, 33);
        UsePlainColours(h.ctl);
        h.ctl->SetValue(c[0]);
        const QImage img = Grab(h.ctl);
        const int E = h.ctl->EditHeight();
        ExpectGrip(img, c[1], 32, qRgb(200, 0, 0), qRgb(200, 0, 0), 32); // the dial covers x < 32
        // In row E + 1 the fill runs from column 33 to the apex column; column 32 and the one
        // after the apex keep the background.
        EXPECT_EQ(Px(img, 33, E + 1), qRgb(0, 160, 0));
        EXPECT_EQ(Px(img, c[1], E + 1), qRgb(0, 160, 0));
        EXPECT_EQ(Px(img, c[1] + 1, E + 1), qRgb(90, 90, 90));
        EXPECT_EQ(Px(img, 32, E + 1), qRgb(90, 90, 90));
        EXPECT_EQ(Px(img, 60, E - 1), qRgb(90, 90, 90)); // the top row stays unfilled
    }
}

// With -180 the grip stands far left of the strip columns searched for black.
TEST(AnglePixels, TopRowHoldsTheValueBoxAndChevrons) {
    Hosted<AngleProbe> h(137, 33);
    UsePlainColours(h.ctl);
    h.ctl->SetValue(-180);
    const QImage img = Grab(h.ctl);
    const int E = h.ctl->EditHeight();
    EXPECT_EQ(E, QFontMetrics(h.ctl->font()).height() + 6);
    EXPECT_EQ(Px(img, 137 - 32 - 16, 1), qRgb(255, 255, 255));
    EXPECT_EQ(Px(img, 137 - 32 - 17, 1), qRgb(90, 90, 90));
    EXPECT_EQ(Px(img, 135, E - 1), qRgb(255, 255, 255));
    EXPECT_EQ(Px(img, 135, E), qRgb(90, 90, 90));
    ExpectOnlyChevronsBlack(img, 137, 1, 32, E);
}

TEST(AnglePixels, FrameAndGripTakeTheFocusColour) {
    Hosted<AngleProbe> h(137, 33);
    UsePlainColours(h.ctl);
    h.ctl->setFocus();
    Pump();
    const QImage img = Grab(h.ctl);
    EXPECT_EQ(Px(img, 0, 0), qRgb(0, 0, 200));
    ExpectGrip(img, 83, 32, qRgb(0, 0, 200), qRgb(0, 0, 200));
}

} // namespace
} // namespace rovidiro::test

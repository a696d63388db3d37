// The controls on a screen scaled by 2: drawn at 2 (sharp text, slopes and dial), not their drawing
// at 1 enlarged, while flat parts land on the same device pixels. The scaled drawing is made by this
// same test program run again with QT_SCALE_FACTOR=2 (Qt reads it when it starts), which also checks
// that the screen shows exactly the control's own drawing at 2.
#include "controls_test_support.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace rovidiro::test {
namespace {

constexpr char kOutput[] = "ROVIDIRO_RATIO_TEST_OUTPUT";

struct Drawn {
    QImage screen, own;
};

Drawn DrawSlider() {
    Hosted<SliderProbe> h(137, 24);
    UsePlainColours(h.ctl);
    h.ctl->SetCaption("Amount");
    h.ctl->SetValue(37);
    Pump();
    return {Grab(h.ctl), h.ctl->BackBuffer().convertToFormat(QImage::Format_RGB32)};
}

// A styled track: its pattern is built at the device pixels too.
Drawn DrawHueSlider() {
    Hosted<SliderProbe> h(137, 24);
    UsePlainColours(h.ctl);
    h.ctl->SetBackground(seHue);
    h.ctl->SetValue(64);
    Pump();
    return {Grab(h.ctl), h.ctl->BackBuffer().convertToFormat(QImage::Format_RGB32)};
}

Drawn DrawAngle() {
    Hosted<AngleProbe> h(137, 40);
    UsePlainColours(h.ctl);
    h.ctl->SetCaption("Angle");
    h.ctl->SetValue(30);
    Pump();
    return {Grab(h.ctl), h.ctl->BackBuffer().convertToFormat(QImage::Format_RGB32)};
}

// Pixels of `a` and `b` (of one size) that differ, within `area`.
int Differences(const QImage& a, const QImage& b, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += Px(a, x, y) != Px(b, x, y);
    return n;
}

} // namespace

TEST(RatioTwo, TheControlsAreDrawnAtTheScreensRatioNotEnlarged) {
    const QString output = qEnvironmentVariable(kOutput);
    if (!output.isEmpty()) {
        // The run at ratio 2: what the screen shows is the control's own drawing, at 2.
        ASSERT_EQ(qApp->devicePixelRatio(), 2);
        for (const auto& [name, drawn] : {std::pair{"slider", DrawSlider()}, std::pair{"angle", DrawAngle()},
                                          std::pair{"hue", DrawHueSlider()}}) {
            EXPECT_EQ(drawn.screen, drawn.own) << name;
            EXPECT_TRUE(drawn.own.save(QDir(output).filePath(QString::fromLatin1(name) + ".png"))) << name;
        }
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QString::fromLatin1(kOutput), dir.path());
    run.setProcessEnvironment(env);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=RatioTwo.TheControlsAreDrawnAtTheScreensRatioNotEnlarged")});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString();

    for (const auto& [name, atOne] : {std::pair{"slider", DrawSlider()}, std::pair{"angle", DrawAngle()},
                                      std::pair{"hue", DrawHueSlider()}}) {
        SCOPED_TRACE(name);
        const QImage atTwo =
            QImage(dir.filePath(QString::fromLatin1(name) + ".png")).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(atTwo.size(), atOne.own.size() * 2);
        const QImage enlarged = atOne.own.scaled(atTwo.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // The frame is one screen pixel, two device pixels, wide, on the same device pixels.
        const QRgb border = PlainRGB(RGBColor(200, 0, 0));
        for (const QPoint p : {QPoint(0, 5), QPoint(1, 5), QPoint(5, 0), QPoint(5, 1)})
            EXPECT_EQ(Px(atTwo, p.x(), p.y()), border | 0xFF000000u) << p.x() << "," << p.y();
        EXPECT_EQ(Differences(atTwo, enlarged, QRect(0, 0, atTwo.width(), 2)), 0);
        // The caption, the value, the grip's slopes and the dial are drawn, not enlarged.
        EXPECT_GT(Differences(atTwo, enlarged, atTwo.rect()), 50);
    }
}

} // namespace rovidiro::test

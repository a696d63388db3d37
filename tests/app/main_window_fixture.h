// The main window on the offscreen platform with a small picture file, messages collected.
#pragma once

#include "app/main_window.h"
#include "app/window_steps.h"
#include "controls/angle_edit.h"
#include "controls/slider_edit.h"
#include "engine/catalogue.h"
#include "engine/headless_render.h"
#include "engine/test_support.h"
#include "platform/picture_io.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace rovidiro::test {

// The effects the window tests drive, by definition name.
inline constexpr int kMedian = EffectId("Median"), kBoxBlur = EffectId("BoxBlur"),
                     kShadowHighlights = EffectId("ShadowHighlights"),
                     kZoomBlur = EffectId("Zoom blur(PaintNET)"), kHalftone = EffectId("Color halftone"),
                     kSepia = EffectId("Sepia"), kGaussian = EffectId("Gaussian blur (IIR)"),
                     kMotionBlur = EffectId("Motion blur"), kDiffuse = EffectId("Diffuse"),
                     kHistogram = EffectId("HistogramEqualize"), kVignette = EffectId("Vignette"),
                     kExposure = EffectId("Exposure/Contrast");

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Every test starts from empty settings of its own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
        source = TestPicture(120, 90, 11);
        picturePath = dir.filePath("picture.png");
        ASSERT_FALSE(SavePicture(picturePath, source));
        StartWindow();
    }
    void StartWindow() {
        window = std::make_unique<TfrmMain>();
        window->ShowMessage = [this](const QString& text) { messages << text; };
        window->AskUnsavedResult = [this] {
            ++unsavedQuestions;
            return unsavedAnswer;
        };
        // The PNG question is a modal dialog: answered with the offered level unless a test asks it.
        askPngByDialog = window->AskPngCompression;
        window->AskPngCompression = [](int current) { return std::optional<int>(current); };
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }

    // The effect's id is also its row in the list. QComboBox sends activated only for a user's
    // choice, so it is emitted by hand, which also makes choosing the current effect again count
    // as a choice.
    void Choose(int id) {
        window->EffectList()->setCurrentIndex(id);
        emit window->EffectList()->activated(id);
    }

    // Lets the event loop run until the last worker of the run has reported.
    void WaitForRun() {
        QElapsedTimer t;
        t.start();
        // The events have to be processed here, or the workers' reports would not be handled and
        // the flag would not change. After 20 seconds the loop gives up and the assertion fails.
        while (!window->FxThreadDone && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A failed ASSERT leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(window->FxThreadDone);
        ASSERT_TRUE(window->Scheduler().Idle());
    }

    // Lets the event loop run until the steps after an edit are rendered.
    void WaitForSteps() {
        QElapsedTimer t;
        t.start();
        while (window->Steps->Rendering() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(window->Steps->Rendering());
    }

    // Lets the event loop run until no picture is being opened or saved.
    void WaitForFiles() {
        QElapsedTimer t;
        t.start();
        while (window->Busy() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(window->Busy());
    }

    // Looks at direct children only, so widgets inside a slider or dial are not counted. They come
    // in the order they were added, which lets tests use definition order as the index. Fetch them
    // again after Choose, which builds a new panel.
    template <typename T> std::vector<T*> PanelControls() {
        std::vector<T*> out;
        for (QWidget* w : window->Panel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (auto* t = qobject_cast<T*>(w)) out.push_back(t);
        return out;
    }

    // Renders from the fixture's own source, so it matches the window only until Apply or another
    // picture replaces the window's source.
    Bitmap24 Headless(const TGfxValues& v) { return RenderWithScheduler(source, v, 1).picture; }

    std::function<std::optional<int>(int)> askPngByDialog; // the window's own dialog
    QTemporaryDir dir;
    Bitmap24 source;
    QString picturePath;
    std::unique_ptr<TfrmMain> window;
    QStringList messages;
    UnsavedChoice unsavedAnswer = UnsavedChoice::Cancel;
    int unsavedQuestions = 0;
};

} // namespace rovidiro::test

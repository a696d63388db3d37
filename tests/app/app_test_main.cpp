#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef ROVIDIRO_TEST_SCALE_FACTOR
    // A screen scaled as a HiDPI desktop scales it; Qt reads the factor when it starts.
    qputenv("QT_SCALE_FACTOR", ROVIDIRO_TEST_SCALE_FACTOR);
#endif
    QApplication app(argc, argv);
    // No test reads or writes the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Offscreen, unless a test runs a copy of this program on a platform it chose.
    if (!qEnvironmentVariableIsSet("ROVIDIRO_TEST_PLATFORM_GIVEN")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

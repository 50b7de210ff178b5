// The widget tests run on the offscreen platform, never on a user's display.
// APP_TESTS_ON_X=1, set by the tests that bring a private X server of their
// own, runs them on that server instead.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const bool onX = qEnvironmentVariableIntValue("APP_TESTS_ON_X") == 1 &&
                     !qEnvironmentVariableIsEmpty("DISPLAY");
    qputenv("QT_QPA_PLATFORM", onX ? "xcb" : "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

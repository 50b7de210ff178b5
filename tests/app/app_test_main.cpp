// The widget tests run on the offscreen platform, never on a user's display.
// APP_TESTS_ON_X=1, set by the tests that bring a private X server of their
// own, runs them on that server instead.
#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>

#include "tests/app/window_child.h"

int main(int argc, char** argv) {
    const bool onX = qEnvironmentVariableIntValue("APP_TESTS_ON_X") == 1 &&
                     !qEnvironmentVariableIsEmpty("DISPLAY");
    qputenv("QT_QPA_PLATFORM", onX ? "xcb" : "offscreen");
    QApplication application(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], app_test::kWindowChildOption) == 0)
        return app_test::RunWindowChild(argv[2], argv[3]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The main of every test executable: one QApplication (offscreen) so that
// event loops, timers, the clipboard and widgets work in every test. Suites
// that need Qt's X11 platform run with QT_QPA_PLATFORM=xcb on the tests'
// private X server.
#include "tests/support/PermissionsHold.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    scrivla::test::giveUpPermissionOverrideWhenAsked();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // scripts/run-tests keeps DISPLAY unset for the session's services and
    // names its X server in a variable of its own; without one the X11
    // suites skip.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (qEnvironmentVariableIsEmpty("SCRIVLA_TEST_X_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        else
            qputenv("DISPLAY", qgetenv("SCRIVLA_TEST_X_DISPLAY"));
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

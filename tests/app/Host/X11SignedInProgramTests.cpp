#include "tests/app/support/ProgramPath.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/XTestKeyboard.h"

#include <gtest/gtest.h>

using namespace scrivla;

// The program signed in to the stand-in service, on the test X server: a
// reply draft in Mail, the reply hot key, an instruction in the panel, the
// two suggestions with their check, and the chosen reply in Mail's draft.
// The program walks it itself and ends with 1, naming the step, when one
// does not appear.
TEST(X11SignedInProgram, TheReplyFlowEndsWithTheReplyInMailsDraft)
{
    const QString display = test::testXDisplay();
    if (display.isEmpty())
        GTEST_SKIP() << "SCRIVLA_TEST_X_DISPLAY is not set (scripts/run-tests sets it)";
    test::TempFolder folder;
    const test::ProgramFolders folders(folder.path());
    test::RunningProgram program
        = test::startProgram(test::shotsProgramPath(), folders, {QStringLiteral("--walk=reply")}, display);
    ASSERT_TRUE(program->waitForStarted(10'000));
    // Under the sanitizers the walk takes a while; each of its waits gives up
    // within a minute.
    ASSERT_TRUE(test::waitUntil([&] { return program->state() == QProcess::NotRunning; }, std::chrono::minutes(4)));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
}

// The Mail insertion test sheet over the program's own coordinator and the
// simulated Mail: the sheet starts the coordinator's steps and follows them.

#include "Scrivla/Settings/PreferencesWorkspaceView.h"

#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Mail/InsertionCheck.h"
#include "Scrivla/UI/AppTypography.h"

#include "tests/app/Settings/SettingsPageProbes.h"
#include "tests/app/support/CoordinatorFixture.h"

#include <QLabel>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Clicks through the insertion test sheet against a working coordinator and checks both what the
// sheet shows and what the defaults store. A click on the create button starts coordinator tasks,
// so finishTasks has to run before the status line and the pending flag are read. make() comes
// before the page, whose constructor dereferences the coordinator.
class PreferencesInsertionTest : public test::CoordinatorFixture {
protected:
    // Alternates between waiting up to 20 ms of real time and jumping the simulated clock to its
    // next timer, because a task sleeping on that clock would not wake by itself. The limit of
    // 1000 turns makes a stuck task end in failed expectations and not in a hang.
    void finishTasks()
    {
        for (int turn = 0; turn < 1000 && coordinator->runningTaskCount() > 0; ++turn) {
            if (test::waitUntil([this] { return coordinator->runningTaskCount() == 0; }, 20ms))
                break;
            if (const std::optional<Duration> next = world.clock.nextTimerIn())
                world.clock.advance(*next);
        }
        test::processEvents();
    }

    QAbstractButton* sheetButton(PreferencesWorkspaceView& page, const QString& title)
    {
        return test::visibleButton(page.detailSheet(), title);
    }

    // Gives an empty string when no status is visible, so a missing line fails the comparison
    // instead of dereferencing nothing.
    QString shownStatus(PreferencesWorkspaceView& page)
    {
        const QList<QLabel*> shown = test::visibleChildren<QLabel>(page.detailSheet(), u"insertionStatus"_s);
        EXPECT_LE(shown.size(), 1) << "one status line at a time";
        return shown.isEmpty() ? QString() : shown.first()->text();
    }
};

TEST_F(PreferencesInsertionTest, TheSheetRunsTheTestThroughItsSteps)
{
    world.mail->setTrusted(false);
    make();
    PreferencesWorkspaceView page(*coordinator, coordinator->ai(), typography);
    page.show();
    page.setDetail(PreferencesWorkspaceView::Detail::insertion);
    ASSERT_NE(page.detailSheet(), nullptr);
    EXPECT_FALSE(sheetButton(page, u"Run check in Mail"_s)->isEnabled()) << "a fresh home has no test";

    // Without Accessibility: asked for, the flag untouched.
    sheetButton(page, u"Create test draft"_s)->click();
    finishTasks();
    EXPECT_EQ(shownStatus(page), insertionCheckStatus::accessibilityRequired);
    // Expects nullopt and not false: the key must still be unwritten here, while cancelling below
    // stores an explicit false.
    EXPECT_EQ(defaults.boolValue(insertionCheck::pendingKey), std::nullopt);
    EXPECT_EQ(world.mail->trustPromptCount(), 1);

    // With it: the signature is copied, the test is pending, and the run
    // button follows without reopening the sheet.
    world.mail->setTrusted(true);
    sheetButton(page, u"Create test draft"_s)->click();
    finishTasks();
    EXPECT_EQ(defaults.boolValue(insertionCheck::pendingKey), true);
    EXPECT_EQ(shownStatus(page), insertionCheckStatus::instructions);
    EXPECT_TRUE(world.pasteboardText().has_value());
    EXPECT_TRUE(sheetButton(page, u"Run check in Mail"_s)->isEnabled());

    sheetButton(page, u"Cancel test"_s)->click();
    test::processEvents();
    EXPECT_EQ(defaults.boolValue(insertionCheck::pendingKey), false);
    EXPECT_EQ(shownStatus(page), u"Insertion check cancelled. Your normal shortcut is restored."_s);
    EXPECT_FALSE(sheetButton(page, u"Run check in Mail"_s)->isEnabled());
}

} // namespace

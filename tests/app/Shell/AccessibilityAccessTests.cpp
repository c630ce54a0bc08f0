/*
 * Checks how AccessibilityAccess asks for the accessibility permission and watches for the grant:
 * the first request prompts and polls, one made after a poll has ended opens the settings pane,
 * and trustNoticed tells the listeners. Time comes from the simulated world's clock, so a minute
 * of polling passes at once. The fixture counts trust checks and signals, and the tests read from
 * those counts whether a poll is running, has ended or was never started.
 */
#include "Scrivla/Shell/AccessibilityAccess.h"

#include "Platform/PlatformServices.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

const QUrl pane(AccessibilityAccess::settingsURL);

class AccessibilityAccessTest : public ::testing::Test {
protected:
    AccessibilityAccessTest()
    {
        world.mail->setTrusted(false);
        QObject::connect(access.get(), &AccessibilityAccess::trustNoticed, [this] { ++changes; });
    }

    // A poll still running ends, so its task does not outlive the test.
    void TearDown() override
    {
        access.reset();
        test::processEvents();
    }

    // The host's functions as the shared instance uses them, counting checks.
    std::unique_ptr<AccessibilityAccess> makeAccess()
    {
        auto* mail = world.mail.get();
        auto* workspace = world.workspace.get();
        // Only the plain check is counted. The prompt and the settings pane are counted by the
        // simulated world instead.
        return std::make_unique<AccessibilityAccess>([this, mail] { ++checks; return mail->isProcessTrusted(); },
                                                     [mail] { mail->isProcessTrustedWithPrompt(); },
                                                     [workspace] { workspace->openURL(pane); }, world.clock);
    }

    void seconds(int count)
    {
        // Goes second by second so that the poll's task can run and begin its next wait between
        // steps; a single long jump would not give it those turns.
        for (int i = 0; i < count; ++i) {
            world.clock.advance(std::chrono::seconds(1));
            test::processEvents();
        }
    }

    // The order of these members matters: makeAccess() reads world, and its check function raises
    // checks, so both must exist before access is built and outlive it.
    test::SimulatedMailWorld world;
    int checks = 0;
    int changes = 0;
    std::unique_ptr<AccessibilityAccess> access = makeAccess();
};

TEST_F(AccessibilityAccessTest, PromptsOnceThenChecksEverySecondUntilItGivesUp)
{
    access->request();
    EXPECT_EQ(world.mail->trustPromptCount(), 1);
    EXPECT_TRUE(access->waiting());
    test::processEvents();
    EXPECT_EQ(checks, 2); // the request's own, then the poll's first
    seconds(3);
    EXPECT_EQ(checks, 5);

    // A request during the poll: no prompt, no second poll.
    access->request();
    seconds(1);
    EXPECT_EQ(world.mail->trustPromptCount(), 1);
    // 5 before, one for the second request and one for the poll a second later.
    EXPECT_EQ(checks, 7);

    // The poll has made 5 of its 60 checks, so 55 remain: 7 + 55 = 62. The last 5 seconds must add
    // none.
    seconds(60);
    // 60 checks of the poll, one per second, and two of the requests.
    EXPECT_EQ(checks, 62);
    EXPECT_FALSE(access->waiting());
    EXPECT_FALSE(access->allowed());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(access->isPolling());
    EXPECT_EQ(world.clock.pendingTimers(), 0u);

    // After the poll: the settings pane, not the prompt.
    access->request();
    EXPECT_EQ(world.mail->trustPromptCount(), 1);
    EXPECT_EQ(world.mail->openedSettingsPanes(), std::vector<QUrl>{pane});
    // Opening the pane starts a new wait for the grant, just as the prompt does.
    EXPECT_TRUE(access->waiting());
}

TEST_F(AccessibilityAccessTest, NoticesTheGrantAtTheNextCheck)
{
    access->request();
    seconds(2);
    world.mail->setTrusted(true);
    // The stored answer changes only at a check, so the grant stays unnoticed until the next
    // second.
    EXPECT_FALSE(access->allowed());
    seconds(1);
    EXPECT_TRUE(access->allowed());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(access->waiting());
    const int checksThen = checks;
    seconds(5);
    EXPECT_EQ(checks, checksThen);

    // Withdrawn: the next refresh sees it.
    world.mail->setTrusted(false);
    // The poll ended with the grant, so the withdrawal goes unseen until something asks.
    EXPECT_FALSE(access->refresh());
    EXPECT_FALSE(access->allowed());
    EXPECT_EQ(changes, 2);
}

TEST_F(AccessibilityAccessTest, ARequestWithTrustTellsTheCoordinatorWithoutPolling)
{
    world.mail->setTrusted(true);
    // `allowed` still false: the refresh's change, then the request's own.
    access->request();
    EXPECT_EQ(changes, 2);
    // `allowed` already true: only the request's.
    access->request();
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(access->waiting());
    EXPECT_FALSE(access->isPolling());
    EXPECT_EQ(world.mail->trustPromptCount(), 0);
}

TEST_F(AccessibilityAccessTest, ThePollEndsOnCancellationAndWithoutItsObject)
{
    access->request();
    seconds(1);
    access->cancelPolling();
    test::processEvents();
    EXPECT_FALSE(access->waiting());
    EXPECT_FALSE(access->isPolling());

    access->request();
    test::processEvents();
    const int checksThen = checks;
    // Destroyed in the middle of a poll: the check function must not run again as the clock moves
    // on.
    access.reset();
    seconds(3);
    EXPECT_EQ(checks, checksThen);
}

TEST_F(AccessibilityAccessTest, AListenerMayEndTheObjectAtThePollsCheck)
{
    access->request();
    test::processEvents();
    world.mail->setTrusted(true);
    // Qt calls directly connected listeners in the order of their connection, so the fixture's
    // count rises before this one destroys the sender in the middle of its own signal.
    QObject::connect(access.get(), &AccessibilityAccess::trustNoticed, [this] { access.reset(); });
    seconds(1);
    EXPECT_EQ(access, nullptr);
    EXPECT_EQ(changes, 1);
    const int checksThen = checks;
    seconds(3);
    EXPECT_EQ(checks, checksThen);
}

TEST(AccessibilityAccessOnTheHost, AsksTheSimulatedMailForThePromptAndThePane)
{
    test::SimulatedMailWorld world;
    world.mail->setTrusted(false);
    platform::PlatformServices services;
    services.accessibility = world.mail;
    services.workspace = world.workspace;
    // Uses make() in place of the fixture's own functions, so this covers how the platform
    // services are wired to the prompt and the pane.
    auto access = AccessibilityAccess::make(services, world.clock);
    access->request();
    EXPECT_EQ(world.mail->trustPromptCount(), 1);
    // Ends the first poll, so that the next request opens the pane; a request during a poll would
    // do neither that nor prompt.
    access->cancelPolling();
    test::processEvents();
    access->request();
    EXPECT_EQ(world.mail->openedSettingsPanes(), std::vector<QUrl>{pane});
    world.mail->setTrusted(true);
    EXPECT_TRUE(access->refresh());
    access.reset();
    test::processEvents();
}

} // namespace

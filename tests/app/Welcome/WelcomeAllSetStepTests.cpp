/*
 * Checks what the closing welcome step shows: the summary rows, the line and button for signing
 * in, and the capture shortcut. The fixture supplies the coordinator, simulated Mail and account
 * store, and make() builds the step on top of them. Most tests then change the account, the
 * learning source or the permissions and read the same step again, which shows that it follows
 * their changes without being rebuilt. What the step needs from the start, such as a learning
 * source or a capture shortcut, is set before make().
 */
#include "Scrivla/Welcome/WelcomeAllSetStep.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "Scrivla/UI/VelmButtonStyles.h"

#include "tests/app/support/AccountStoreTestAccess.h"
#include "tests/app/Welcome/WelcomeFixture.h"

#include <QPushButton>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using Line = WelcomeAllSetStep::SignInLine;

namespace {

class WelcomeAllSetStepTest : public test::WelcomeFixture {
protected:
    WelcomeAllSetStep& make()
    {
        // A restore still running would put the sign-in line in progress, so it has to end before
        // the step first reads the account.
        waitForStartupRestore();
        // Kept in a member because the step's context is made from it. A second make() replaces
        // the services before the old step, so a test that builds twice resets the step first.
        m_services = std::make_unique<WelcomeServices>(services());
        step = std::make_unique<WelcomeAllSetStep>(
            WelcomeStepContext{coordinator, permissions, *m_services, std::nullopt, QUuid::createUuid()});
        return *step;
    }

    WelcomePermissions permissions{*world.mail, *world.workspace, scripting};
    std::unique_ptr<WelcomeServices> m_services;
    std::unique_ptr<WelcomeAllSetStep> step;
};

TEST_F(WelcomeAllSetStepTest, FirstRunSummary)
{
    WelcomeAllSetStep& shown = make();
    EXPECT_EQ(shown.summaryValue(u"Reply tone"_s), u"Match my writing style"_s);
    EXPECT_EQ(shown.summaryValue(u"Reply length"_s), u"As needed"_s);
    EXPECT_EQ(shown.summaryValue(u"New account history"_s), u"6 months"_s);
    EXPECT_EQ(shown.summaryValue(u"Mail permissions"_s), u"Check in Settings"_s);
    EXPECT_EQ(shown.summaryValue(u"Personal writing style"_s), u"Set up later in Writing style"_s);
    // The step is never shown in this test, so isVisible() would be false for all its rows.
    // isHidden() tells whether this row was hidden on purpose.
    EXPECT_TRUE(shown.captureRow()->isHidden());
    EXPECT_EQ(shown.shownSignInLine(), Line::prompt);
    EXPECT_EQ(shown.signInButton()->text(), u"Sign in…"_s);
    EXPECT_TRUE(shown.signInButton()->isEnabled());
    EXPECT_TRUE(shown.errorLabel()->isHidden());
    EXPECT_NE(shown.findChild<QWidget*>(u"replyShortcutCard"_s), nullptr);
}

TEST_F(WelcomeAllSetStepTest, WritingStyleAndMailPermissions)
{
    // A running scan wins over the number of ready styles, here 3. Without one, 0 means not set
    // up, and 1 and 3 check singular and plural.
    EXPECT_EQ(WelcomeAllSetStep::writingStyleValue(true, 3), u"Learning in the background"_s);
    EXPECT_EQ(WelcomeAllSetStep::writingStyleValue(false, 0), u"Set up later in Writing style"_s);
    EXPECT_EQ(WelcomeAllSetStep::writingStyleValue(false, 1), u"1 account style ready"_s);
    EXPECT_EQ(WelcomeAllSetStep::writingStyleValue(false, 3), u"3 account styles ready"_s);

    // Has to come before make(), which collects the services for the step.
    useLearning();
    const AccountLearningPlan work = plan(u"W"_s, u"Work"_s);
    // One plan with one ready scan counts as one account style.
    learning.state = AccountLearningState({work}, {readyScan(work, 20)});
    WelcomeAllSetStep& shown = make();
    EXPECT_EQ(shown.summaryValue(u"Personal writing style"_s), u"1 account style ready"_s);
    // The ready style is still there, but the scan takes its place in the row once published.
    learning.scanning = true;
    learning.publish();
    EXPECT_EQ(shown.summaryValue(u"Personal writing style"_s), u"Learning in the background"_s);

    struct Case {
        const char* name;
        bool trusted;
        bool mailRunning;
        QString expected;
    };
    // Automation allowed by the simulated Mail once asked; closed Mail reads as closed.
    const Case cases[] = {
        {"allowed without Accessibility", false, true, u"Check in Settings"_s},
        {"Mail closed", true, false, u"Check in Settings"_s},
        {"both", true, true, u"Enabled"_s},
    };
    // Automation consent is the same in all cases, so the result depends on the Accessibility
    // trust and on Mail running.
    world.mail->setAutomationConsent(platform::SimulatedMail::AutomationConsent::allowed);
    for (const Case& c : cases) {
        world.mail->setTrusted(c.trusted);
        if (c.mailRunning)
            world.mail->launch(false);
        else
            world.mail->quit();
        // Runs the refresh to its end before the row is read. The same step is used for all cases,
        // so the row must change in both directions.
        test::runTask(permissions.refresh());
        EXPECT_EQ(shown.summaryValue(u"Mail permissions"_s), c.expected) << c.name;
    }
}

TEST(WelcomeAllSetSignIn, RestoringWinsOverSigningIn)
{
    struct Case {
        WelcomeAllSetStep::SignInState state;
        Line line;
    };
    // Being signed in outranks both other flags. Otherwise either flag alone, or both, gives the
    // progress line, and an empty state gives the prompt.
    const Case cases[] = {
        {{.signedIn = true, .signingIn = true, .restoring = true}, Line::signedIn},
        {{.signedIn = false, .signingIn = true, .restoring = false}, Line::inProgress},
        {{.signedIn = false, .signingIn = false, .restoring = true}, Line::inProgress},
        {{.signedIn = false, .signingIn = true, .restoring = true}, Line::inProgress},
        {{}, Line::prompt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WelcomeAllSetStep::signInLine(c.state), c.line);
}

TEST_F(WelcomeAllSetStepTest, TheSignInLineFollowsTheAccount)
{
    WelcomeAllSetStep& shown = make();
    // Sets the store's state directly, so the test can walk through its stages without a browser
    // or a keyring.
    AccountStoreTestAccess access(*store);
    access.setCanRestoreSession(true);
    EXPECT_EQ(shown.signInButton()->text(), u"Unlock login…"_s);
    access.setConnection(AccountStore::Connection::signingIn());
    // Both flags are now on, and the keyring text is the one shown. Clearing this flag below
    // uncovers the browser text, because the connection is still signing in.
    access.setIsRestoringSession(true);
    EXPECT_EQ(shown.shownSignInLine(), Line::inProgress);
    EXPECT_EQ(shown.progressText()->text(), u"Approve your keyring’s unlock prompt."_s);
    access.setIsRestoringSession(false);
    EXPECT_EQ(shown.progressText()->text(), u"Finish signing in in your browser."_s);
    // A failed sign-in goes back to the prompt, so the button is there for another try while the
    // error is shown.
    access.setConnection(AccountStore::Connection::failed(u"No"_s));
    access.setError(u"The sign-in didn’t finish. <b>Try again</b>."_s);
    EXPECT_EQ(shown.shownSignInLine(), Line::prompt);
    EXPECT_FALSE(shown.errorLabel()->isHidden());
    EXPECT_EQ(shown.errorLabel()->text(), u"The sign-in didn’t finish. <b>Try again</b>."_s);
    // Plain text makes the tags in the message appear as typed characters instead of formatting
    // the label.
    EXPECT_EQ(shown.errorLabel()->textFormat(), Qt::PlainText);
    // The connection still reads as failed here, yet the signed-in flag decides the line.
    access.setIsSignedIn(true);
    EXPECT_EQ(shown.shownSignInLine(), Line::signedIn);

}

TEST_F(WelcomeAllSetStepTest, TheButtonSignsInOrUnlocksTheSavedLogin)
{
    WelcomeAllSetStep& shown = make();
    // No saved login can be restored, so the click starts a sign-in and not a restore.
    shown.signInButton()->click();
    EXPECT_EQ(store->connection(), AccountStore::Connection::signingIn());
    EXPECT_EQ(shown.shownSignInLine(), Line::inProgress);
    EXPECT_FALSE(store->isRestoringSession());

    // The old step goes first, because the next line replaces the account it is watching.
    step.reset();
    // Named in full because make() in this class hides the fixture's own make().
    WelcomeFixture::make();
    WelcomeAllSetStep& saved = make();
    AccountStoreTestAccess(*store).setCanRestoreSession(true);
    // The same button now restores the saved login and leaves the connection out of the signing-in
    // state.
    saved.signInButton()->click();
    EXPECT_TRUE(store->isRestoringSession());
    EXPECT_NE(store->connection(), AccountStore::Connection::signingIn());
    EXPECT_EQ(saved.progressText()->text(), u"Approve your keyring’s unlock prompt."_s);

    // Without a service client the button cannot be used.
    step.reset();
    WelcomeFixture::make({.withClient = false});
    EXPECT_FALSE(make().signInButton()->isEnabled());
}

TEST_F(WelcomeAllSetStepTest, ACaptureShortcutShowsItsKeycaps)
{
    // Set before make() so that the step finds a shortcut when it builds the row, which stays
    // hidden without one.
    coordinator.capture = KeyboardShortcut{15, ShortcutModifiers{ShortcutModifiers::command(), ShortcutModifiers::option()},
                                           u"R"_s};
    WelcomeAllSetStep& shown = make();
    EXPECT_FALSE(shown.captureRow()->isHidden());
    const QString keys = shown.summaryValue(u"Capture Context anywhere"_s);
    // Command is written as Super and option as Alt. Alt comes first although command was named
    // first above.
    EXPECT_EQ(keys, u"Alt+Super+R"_s);
}

} // namespace

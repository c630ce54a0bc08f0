/*
 * Checks how the welcome screen learns and requests access to Mail and Accessibility, run against
 * a simulated Mail. A refresh reads both states without a prompt, while a request may start Mail,
 * show its prompt or open the system settings, depending on the state last read. Both are
 * asynchronous, so the tests set up the simulated world first, start the call, then run the event
 * loop until it ends. CheckedScripting sits between the tested object and Mail: it counts checks,
 * can hold them at a gate and can return a fixed status, which lets a test choose the order in
 * which overlapping calls finish.
 */
#include "Scrivla/Shell/WelcomePermissions.h"

#include "tests/support/CheckedScripting.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using Access = WelcomePermissions::MailAccess;
using Consent = platform::SimulatedMail::AutomationConsent;
using Request = platform::SimulatedMail::PermissionRequest;
using test::CheckedScripting;

namespace {

// The tested object is built on references to Mail, the workspace and the scripting, so it is
// declared after them and destroyed before them. Each test starts with Accessibility granted,
// consent not yet asked and Mail not running.
class WelcomePermissionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.mail->setTrusted(true);
        world.mail->setAutomationConsent(Consent::notAsked);
    }
    // The person answers Mail's prompt with `answer` once it is shown.
    void personAnswers(std::optional<bool> answer)
    {
        // The answer is queued on `context` instead of given inside the watcher, so it arrives on
        // a later turn of the test's loop, after the call that reported the prompt has returned.
        // Once `context` is destroyed, Qt drops an answer still in the queue.
        world.mail->watchPermissionRequests([this, answer](Request request) {
            prompts.push_back(request);
            if (request == Request::automationPrompt)
                QMetaObject::invokeMethod(
                    &context, [this, answer] { world.mail->answerAutomationPrompt(answer); }, Qt::QueuedConnection);
        });
    }
    void refresh() { test::runTask(permissions.refresh()); }
    // A fatal assertion here leaves this helper alone, so after a timeout the calling test carries
    // on with its next line.
    void requestAndWait()
    {
        permissions.requestMailAccess();
        ASSERT_TRUE(test::waitUntil([&] { return !permissions.requesting(); }));
    }

    test::SimulatedMailWorld world;
    CheckedScripting scripting{*world.mail};
    WelcomePermissions permissions{*world.mail, *world.workspace, scripting};
    QObject context;
    std::vector<Request> prompts;
};

TEST(WelcomePermissionsStatus, CodesAndTexts)
{
    // The last two rows share one result: a status without a meaning of its own ends as
    // `unavailable` instead of being taken for a denial.
    const std::pair<int, Access> codes[] = {{0, Access::allowed},        {-1743, Access::denied},
                                            {-1744, Access::notRequested}, {-600, Access::mailClosed},
                                            {-1712, Access::unavailable},  {-50, Access::unavailable}};
    for (const auto& [code, access] : codes)
        EXPECT_EQ(WelcomePermissions::mailAccess(code), access) << code;
    const std::pair<Access, const char*> texts[] = {
        {Access::checking, "Checking…"},  {Access::notRequested, "Not requested"},
        {Access::allowed, "Allowed"},     {Access::denied, "Denied"},
        {Access::mailClosed, "Mail is closed"}, {Access::unavailable, "Unable to check"}};
    for (const auto& [access, text] : texts)
        EXPECT_EQ(WelcomePermissions::mailStatus(access), QString::fromUtf8(text));
}

TEST_F(WelcomePermissionsTest, RefreshReadsBothWithoutEverAsking)
{
    // Before the first refresh the state is `checking`, so the screen has a text to show from the
    // start.
    EXPECT_EQ(permissions.mailStatus(), QStringLiteral("Checking…"));
    // Mail closed: no check, Accessibility still read.
    refresh();
    EXPECT_EQ(permissions.mailAccess(), Access::mailClosed);
    EXPECT_TRUE(permissions.accessibilityAllowed());
    // With Mail closed the answer comes from Mail not running. Zero checks and a Mail that is
    // still closed show that a refresh does not start it.
    EXPECT_EQ(scripting.checks, 0);
    EXPECT_FALSE(world.mail->isRunning());
    // Accessibility is granted at this point, so this proves that one of the two permissions is
    // not enough to be ready.
    EXPECT_FALSE(permissions.isReady());

    world.mail->launch(false);
    // The watcher is set although no prompt is expected: a refresh that did ask would leave an
    // entry in `prompts` and fail the test below.
    personAnswers(true);
    world.mail->setTrusted(false);
    refresh();
    EXPECT_EQ(permissions.mailAccess(), Access::notRequested);
    EXPECT_FALSE(permissions.accessibilityAllowed());
    EXPECT_EQ(scripting.prompting, 0);
    EXPECT_TRUE(prompts.empty());

    world.mail->setAutomationConsent(Consent::allowed);
    world.mail->setTrusted(true);
    refresh();
    EXPECT_TRUE(permissions.isReady());
    EXPECT_FALSE(permissions.checking());
    EXPECT_FALSE(permissions.error());
}

TEST_F(WelcomePermissionsTest, OverlappingRefreshesAndCancelledCallers)
{
    world.mail->launch(false);
    world.mail->setAutomationConsent(Consent::allowed);
    // A held check is counted and then stops at the gate. Waiting for the count therefore proves
    // that the refresh is in the middle of its check, not merely started.
    scripting.held = true;
    test::StartedTask<void> first(permissions.refresh());
    ASSERT_TRUE(test::waitUntil([&] { return scripting.checks == 1; }));
    EXPECT_TRUE(permissions.checking());
    // A second one returns at once.
    test::StartedTask<void> second(permissions.refresh());
    EXPECT_TRUE(second.done());
    scripting.gate.release();
    first.wait();
    // Still one check: the second refresh neither queued another nor waited for the first.
    EXPECT_EQ(scripting.checks, 1);
    EXPECT_EQ(permissions.mailAccess(), Access::allowed);

    // A caller that gives up keeps the state and ends the check.
    world.mail->setAutomationConsent(Consent::denied);
    CancellationToken token;
    test::StartedTask<void> cancelled(permissions.refresh(token));
    ASSERT_TRUE(test::waitUntil([&] { return scripting.checks == 2; }));
    // Cancelling comes before the release, so the check's result arrives when its caller has
    // already given up.
    token.cancel();
    scripting.gate.release();
    cancelled.wait();
    EXPECT_EQ(permissions.mailAccess(), Access::allowed);
    EXPECT_FALSE(permissions.checking());
}

TEST_F(WelcomePermissionsTest, ARequestAsksMailAndTheRefreshesWaitForIt)
{
    world.mail->launch(false);
    personAnswers(true);
    refresh();
    ASSERT_EQ(permissions.mailAccess(), Access::notRequested);
    ASSERT_TRUE(permissions.accessibilityAllowed());

    scripting.held = true;
    permissions.requestMailAccess();
    EXPECT_TRUE(permissions.requesting());
    // This text belongs to the running request and stands in for the text of the stored state,
    // which was `notRequested` just before.
    EXPECT_EQ(permissions.mailStatus(), QStringLiteral("Awaiting approval"));
    // The first check was the refresh above, the second is the request's own, now waiting at the
    // gate.
    ASSERT_TRUE(test::waitUntil([&] { return scripting.checks == 2; }));
    // A refresh during the request changes nothing, not even Accessibility.
    world.mail->setTrusted(false);
    refresh();
    EXPECT_TRUE(permissions.accessibilityAllowed());
    EXPECT_EQ(scripting.checks, 2);
    scripting.gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return !permissions.requesting(); }));
    EXPECT_EQ(prompts, std::vector<Request>{Request::automationPrompt});
    EXPECT_EQ(permissions.mailAccess(), Access::allowed);
    EXPECT_EQ(permissions.error(), std::nullopt);
}

TEST_F(WelcomePermissionsTest, AnOlderRefreshNeverOverwritesANewerAnswer)
{
    world.mail->launch(false);
    personAnswers(true);
    // The refresh's check begins while nothing was asked yet, and is slow.
    scripting.held = true;
    test::StartedTask<void> older(permissions.refresh());
    ASSERT_TRUE(test::waitUntil([&] { return scripting.checks == 1; }));
    // A request begun after it is answered first.
    scripting.held = false;
    requestAndWait();
    EXPECT_EQ(permissions.mailAccess(), Access::allowed);
    // Then the older check returns what it saw.
    scripting.status = -1744;
    scripting.gate.release();
    older.wait();
    EXPECT_EQ(permissions.mailAccess(), Access::allowed);
    EXPECT_FALSE(permissions.checking());
}

TEST(WelcomePermissionsRequest, OutcomesOfTheCheck)
{
    // One request and its expected end. `personAnswers` also decides whether a prompt is expected,
    // and `noFixedStatus` leaves the result to the simulated Mail, whereas another value is
    // returned as the check's status.
    struct Case {
        const char* name;
        std::optional<bool> personAnswers;
        int fixedStatus;
        Access after;
        std::optional<QString> error;
    };
    // A denial and a Mail that quit are ordinary states with their own status text, so they carry
    // no error. The unknown code is the one row that expects a message.
    const Case cases[] = {
        {"the person allows", true, CheckedScripting::noFixedStatus, Access::allowed, std::nullopt},
        {"the person denies", false, CheckedScripting::noFixedStatus, Access::denied, std::nullopt},
        {"Mail quit meanwhile", std::nullopt, -600, Access::mailClosed, std::nullopt},
        {"an unknown code", std::nullopt, -50, Access::unavailable,
         QStringLiteral("Mail access couldn’t be requested. Try again, or allow it in Mail’s permission window from "
                        "Scrivla Settings → Privacy & Permissions → Apple Mail Automation.")},
    };
    for (const Case& c : cases) {
        // A new world for each row keeps the consent given in one case from deciding the next.
        test::SimulatedMailWorld world;
        world.mail->setAutomationConsent(Consent::notAsked);
        world.mail->launch(false);
        QObject context;
        int prompts = 0;
        if (c.personAnswers)
            world.mail->watchPermissionRequests([&](Request) {
                ++prompts;
                QMetaObject::invokeMethod(
                    &context, [&] { world.mail->answerAutomationPrompt(c.personAnswers); }, Qt::QueuedConnection);
            });
        CheckedScripting scripting(*world.mail);
        scripting.status = c.fixedStatus;
        // Declared last in the loop body, so it ends before the scripting, the context and the
        // world it works with.
        WelcomePermissions permissions(*world.mail, *world.workspace, scripting);
        permissions.requestMailAccess();
        ASSERT_TRUE(test::waitUntil([&] { return !permissions.requesting(); })) << c.name;
        EXPECT_EQ(permissions.mailAccess(), c.after) << c.name;
        EXPECT_EQ(permissions.error(), c.error) << c.name;
        // Rows with a fixed status set no watcher, hence the expected count of zero.
        EXPECT_EQ(prompts, c.personAnswers ? 1 : 0) << c.name;
    }
}

TEST_F(WelcomePermissionsTest, WhenMailIsClosedItStartsInTheBackgroundFirst)
{
    personAnswers(true);
    refresh();
    ASSERT_EQ(permissions.mailAccess(), Access::mailClosed);
    requestAndWait();
    EXPECT_TRUE(world.mail->isRunning());
    EXPECT_FALSE(world.mail->isFrontmost());
    EXPECT_EQ(permissions.mailAccess(), Access::allowed);

    // Not installed, or failing to start: the state stays, the message says why.
    world.mail->quit();
    // The first request left consent allowed. It is set back so that the later requests start from
    // an unanswered prompt again.
    world.mail->setAutomationConsent(Consent::notAsked);
    refresh();
    world.mail->setInstalled(false);
    requestAndWait();
    EXPECT_EQ(permissions.error(), WelcomePermissions::mailNotInstalledMessage);
    EXPECT_EQ(permissions.mailAccess(), Access::mailClosed);
    world.mail->setInstalled(true);
    world.mail->setLaunchFails(true);
    requestAndWait();
    EXPECT_EQ(permissions.error(), WelcomePermissions::mailLaunchFailedMessage);
    EXPECT_EQ(permissions.mailAccess(), Access::mailClosed);
    // The single check is that of the first request. Refreshes with Mail closed and requests whose
    // launch failed end before they reach the scripting.
    EXPECT_EQ(scripting.checks, 1);

    // A new request clears the last message before it asks.
    world.mail->setLaunchFails(false);
    // Holding the check keeps the request from finishing, so the empty error seen next comes from
    // its start and not from its success.
    scripting.held = true;
    permissions.requestMailAccess();
    EXPECT_EQ(permissions.error(), std::nullopt);
    scripting.gate.release();
    // The request is brought to its end before the fixture is torn down.
    ASSERT_TRUE(test::waitUntil([&] { return !permissions.requesting(); }));
}

TEST_F(WelcomePermissionsTest, AllowedAsksNothingAndDeniedOpensTheAutomationPane)
{
    world.mail->launch(false);
    world.mail->setAutomationConsent(Consent::allowed);
    refresh();
    permissions.requestMailAccess();
    EXPECT_FALSE(permissions.requesting());
    EXPECT_EQ(scripting.checks, 1);

    world.mail->setAutomationConsent(Consent::denied);
    // A request acts on the state last read. Without this refresh it would still see `allowed` and
    // return without doing anything.
    refresh();
    permissions.requestMailAccess();
    EXPECT_FALSE(permissions.requesting());
    // After a denial the request shows no prompt and does not count as running; it sends the
    // person to the settings instead.
    EXPECT_EQ(world.mail->openedSettingsPanes(),
              std::vector<QUrl>{QUrl(QStringLiteral(
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation"))});
    EXPECT_EQ(permissions.error(), std::nullopt);

    // The system will not open its settings.
    world.workspace->removeURLHandler(QStringLiteral("x-apple.systempreferences"));
    permissions.requestMailAccess();
    EXPECT_EQ(permissions.error(), WelcomePermissions::settingsFailedMessage);
    EXPECT_EQ(permissions.mailAccess(), Access::denied);
}

// The welcome closes at the program's end while its check waits for Mail's
// loop, which stands still, and the services go right after it: the welcome's
// end lets the check go and waits for its worker, so nothing reaches Mail
// once the welcome has gone (the sanitizers see to the rest).
TEST(WelcomePermissionsEnd, TheWelcomesEndLetsItsCheckGoBeforeMailGoes)
{
    test::SimulatedMailWorld world;
    // Mail is taken out of the world so that the test itself decides when it ends. It also serves
    // as the scripting here, so the check passes through Mail's own queue and not through the
    // gate.
    std::shared_ptr<platform::SimulatedMail> mail = std::exchange(world.mail, nullptr);
    mail->launch(false);
    mail->setAutomationConsent(Consent::allowed);
    auto permissions = std::make_unique<WelcomePermissions>(*mail, *world.workspace, *mail);
    test::StartedTask<void> refreshing(permissions->refresh());

    // Waiting without running events is essential: a running loop could answer the check, and the
    // case of a call still stuck in Mail's queue would be lost.
    ASSERT_TRUE(test::waitWithoutEvents([&] { return mail->callsWaitingForMail() == 1; }));
    // If the destructor waited for a worker that cannot finish, the test would block forever; the
    // guard covers both resets and the wait after them.
    const test::HangGuard guard("the welcome's and Mail's end");
    permissions.reset();
    EXPECT_EQ(mail->callsWaitingForMail(), 0u) << "the check's worker is done with Mail";
    mail.reset();
    // The refresh must still complete after its object has gone, so that its caller is not left
    // waiting.
    refreshing.wait();
}

} // namespace

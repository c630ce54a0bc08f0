/*
 * Checks how a simulated Mail answers automation requests: the permission check, the prompt a
 * person answers, scripts that need consent, and the settings panes. Calls that may block run on
 * workers while the test thread turns the event loop, because the answers to prompts are queued
 * there. The fixture's helpers share one Mail, one log of requests and one watcher. The two tests
 * about ended calls keep the loop still instead, so that their calls are still waiting when the
 * release, or the end of Mail, reaches them.
 */
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <future>

using namespace scrivla::platform;
using scrivla::test::SimulatedMailWorld;
using Consent = SimulatedMail::AutomationConsent;
using Request = SimulatedMail::PermissionRequest;

namespace {

const QString mailID = QStringLiteral("com.apple.mail");

const Script selectedMessage{QStringLiteral("tell application \"Mail\" to get selection"),
                             ScriptRequest{.kind = MailScriptKind::selectedMessage, .values = {}}};

class SimulatedMailAutomationTest : public ::testing::Test {
protected:
    // Runs `work` on a worker while the main loop turns, as the program does.
    template <typename T>
    T onWorker(std::function<T()> work)
    {
        // The explicit async policy is needed: with the default one the work could be deferred,
        // and wait_for would then report deferred instead of ready.
        std::future<T> result = std::async(std::launch::async, std::move(work));
        EXPECT_TRUE(scrivla::test::waitUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return result.get();
    }
    int check(bool ask)
    {
        return onWorker<int>([this, ask] { return mail.permissionToAutomate(mailID, ask); });
    }
    // A person who answers every prompt with `answer` (none: closes it).
    void answerPromptsWith(std::optional<bool> answer)
    {
        // The old watcher has to go first. Left in place, it would log each prompt a second time
        // and queue its own, older answer beside the new one.
        if (watch)
            mail.unwatchPermissionRequests(*watch);
        watch = mail.watchPermissionRequests([this, answer](Request request) {
            asked.push_back(request);
            // Queued on `context`, so the answer comes from the main loop after this callback has
            // returned, not from inside the call that reports the prompt. Requests for settings
            // panes are logged but need no answer.
            if (request == Request::automationPrompt)
                QMetaObject::invokeMethod(
                    &context, [this, answer] { mail.answerAutomationPrompt(answer); }, Qt::QueuedConnection);
        });
    }

    SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    // Receiver of the queued answers. It is declared after `world` and so destroyed before it, and
    // Qt drops calls still queued for a destroyed receiver.
    QObject context;
    std::vector<Request> asked;
    std::optional<int> watch;
};

TEST_F(SimulatedMailAutomationTest, TheCheckAnswersByRunningConsentAndPrompt)
{
    struct Case {
        bool running;
        Consent consent;
        bool ask;
        int status;
    };
    // A Mail that does not run answers -600 even when consent is allowed, and a stored denial
    // stays -1743 even with `ask` set.
    const Case cases[] = {
        {false, Consent::allowed, false, -600},  {false, Consent::notAsked, true, -600},
        {true, Consent::allowed, false, 0},      {true, Consent::allowed, true, 0},
        {true, Consent::denied, false, -1743},   {true, Consent::denied, true, -1743},
        {true, Consent::notAsked, false, -1744},
        // Nobody to ask: at once, still not asked.
        {true, Consent::notAsked, true, -1744},
    };
    for (const Case& c : cases) {
        if (c.running && !mail.isRunning())
            mail.launch(false);
        if (!c.running && mail.isRunning())
            mail.quit();
        mail.setAutomationConsent(c.consent);
        EXPECT_EQ(check(c.ask), c.status) << c.running << int(c.consent) << c.ask;
        EXPECT_EQ(mail.automationConsent(), c.consent);
        // Checking never starts Mail.
        EXPECT_EQ(mail.isRunning(), c.running);
    }
    // The last row left Mail running, so this -600 comes from the other application's identifier.
    EXPECT_EQ(mail.permissionToAutomate(QStringLiteral("com.example.other"), false), -600);
}

TEST_F(SimulatedMailAutomationTest, APromptWaitsForThePersonsAnswer)
{
    mail.launch(false);
    const std::pair<std::optional<bool>, int> answers[] = {{true, 0}, {false, -1743}, {std::nullopt, -1744}};
    for (const auto& [answer, status] : answers) {
        // The round before may have stored its answer. Without this reset, that consent would
        // settle the check and no prompt would appear.
        mail.setAutomationConsent(Consent::notAsked);
        answerPromptsWith(answer);
        asked.clear();
        EXPECT_EQ(check(true), status);
        EXPECT_EQ(asked, std::vector<Request>{Request::automationPrompt});
        EXPECT_EQ(mail.automationConsent(),
                  !answer ? Consent::notAsked : (*answer ? Consent::allowed : Consent::denied));
        EXPECT_EQ(mail.automationPromptsWaiting(), 0u);
    }
}

TEST_F(SimulatedMailAutomationTest, AScriptWhileNotAskedAsksFirst)
{
    mail.launch(false);
    // Nobody to ask: refused, and still not asked.
    mail.setAutomationConsent(Consent::notAsked);
    ScriptResult refused = onWorker<ScriptResult>([this] { return mail.run(selectedMessage); });
    ASSERT_FALSE(refused.has_value());
    // The check gives -1744 for this state, but a script gets -1743, the same number as for a
    // denial. What tells the two apart is the consent, which stays notAsked.
    EXPECT_EQ(refused.error().number, -1743);
    EXPECT_EQ(mail.automationConsent(), Consent::notAsked);

    answerPromptsWith(false);
    refused = onWorker<ScriptResult>([this] { return mail.run(selectedMessage); });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().number, -1743);
    EXPECT_EQ(mail.automationConsent(), Consent::denied);

    mail.setAutomationConsent(Consent::notAsked);
    answerPromptsWith(true);
    const ScriptResult ran = onWorker<ScriptResult>([this] { return mail.run(selectedMessage); });
    EXPECT_TRUE(ran.has_value());
    EXPECT_EQ(mail.automationConsent(), Consent::allowed);
    // Refused scripts are logged as well: two refusals and one that ran make 3.
    EXPECT_EQ(mail.receivedScripts().size(), 3u);
}

// A caller that stops waiting for Mail's loop (its program ends) is let go
// at once, however long Mail would take; what Mail had not taken never runs.
TEST_F(SimulatedMailAutomationTest, ACallReleasedWhileItWaitsForMailsLoopEndsAtOnce)
{
    mail.launch(false);
    mail.setAutomationConsent(Consent::notAsked);
    // Someone ready to allow is watching, so an empty `asked` further down shows that no prompt
    // was raised.
    answerPromptsWith(true);
    std::stop_source release;
    // No time-out of its own to end it: only the release can.
    Script script = selectedMessage;
    script.request.appleEventTimeout = std::chrono::hours(1);
    // The lambda refers to `script` and `release`. Both are declared before the futures, whose
    // destructors wait for the worker, so they outlive the calls.
    std::future<ScriptResult> running
        = std::async(std::launch::async, [&] { return mail.run(script, release.get_token()); });
    std::future<int> checking = std::async(
        std::launch::async, [&] { return mail.permissionToAutomate(mailID, true, release.get_token()); });
    // The main loop stays still here. Turning it would let Mail take the two calls, and none would
    // be left waiting to be released.
    ASSERT_TRUE(scrivla::test::waitWithoutEvents([&] { return mail.callsWaitingForMail() == 2; }));

    {
        const scrivla::test::HangGuard guard("a released call");
        release.request_stop();
        const ScriptResult ran = running.get();
        ASSERT_FALSE(ran.has_value());
        EXPECT_EQ(ran.error().number, ScriptError::waitCancelled);
        EXPECT_EQ(checking.get(), ScriptError::waitCancelled);
    }
    EXPECT_EQ(mail.callsWaitingForMail(), 0u);
    // Turning the loop now gives anything still queued its chance to run, which makes the empty
    // logs below meaningful.
    scrivla::test::processEvents();
    EXPECT_TRUE(asked.empty()) << "the person is never asked for a caller gone";
    EXPECT_TRUE(mail.receivedScripts().empty());
    EXPECT_EQ(mail.automationConsent(), Consent::notAsked);

    // A person who does not answer: a caller released while they decide ends
    // too.
    mail.unwatchPermissionRequests(*watch);
    // This watcher records the prompt without answering it, so the call stays in the prompt until
    // it is released.
    watch = mail.watchPermissionRequests([this](Request request) { asked.push_back(request); });
    std::stop_source later;
    checking = std::async(std::launch::async,
                          [&] { return mail.permissionToAutomate(mailID, true, later.get_token()); });
    ASSERT_TRUE(scrivla::test::waitUntil([&] { return mail.automationPromptsWaiting() == 1; }));
    EXPECT_EQ(asked, std::vector<Request>{Request::automationPrompt});
    const scrivla::test::HangGuard guard("a call released during the prompt");
    later.request_stop();
    EXPECT_EQ(checking.get(), ScriptError::waitCancelled);
}

// Mail going (the program's services ending) ends every call still waiting
// for its loop as with a Mail that does not run, and the callers, whose wait
// ends after Mail is gone, touch nothing of it.
TEST(SimulatedMailEnd, CallsStillWaitingForMailEndWhenItGoes)
{
    SimulatedMailWorld world;
    // Takes the world's own reference away; with it still held, mail.reset() below would not end
    // Mail.
    std::shared_ptr<SimulatedMail> mail = std::exchange(world.mail, nullptr);
    mail->launch(false);
    mail->setAutomationConsent(Consent::allowed);
    // No time-out of its own to end it in time.
    Script script = selectedMessage;
    script.request.appleEventTimeout = std::chrono::hours(1);
    // The workers get a plain pointer on purpose: a shared one would keep Mail alive for as long
    // as they wait.
    SimulatedMail* const target = mail.get();
    std::future<ScriptResult> running
        = std::async(std::launch::async, [target, script] { return target->run(script); });
    std::future<int> checking
        = std::async(std::launch::async, [target] { return target->permissionToAutomate(mailID, false); });
    ASSERT_TRUE(scrivla::test::waitWithoutEvents([&] { return mail->callsWaitingForMail() == 2; }));

    const scrivla::test::HangGuard guard("the calls waiting on a Mail gone");
    mail.reset();
    const ScriptResult ran = running.get();
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error().number, ScriptError::applicationNotFound);
    EXPECT_EQ(checking.get(), ScriptError::applicationNotFound);
}

TEST_F(SimulatedMailAutomationTest, ThePaneAskedForDecidesTheWindow)
{
    answerPromptsWith(true);
    const QString prefix = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");
    for (const char* pane : {"Privacy_Accessibility", "Privacy_Automation", "Privacy_ScreenCapture", "Notifications"})
        EXPECT_TRUE(world.workspace->openURL(QUrl(prefix + QString::fromLatin1(pane))));
    // Four panes open but two requests are logged, so a pane can open without a window being asked
    // for.
    EXPECT_EQ(asked, (std::vector<Request>{Request::settingsPane, Request::automationSettingsPane}));
    EXPECT_EQ(mail.openedSettingsPanes().size(), 4u);
}

} // namespace

/*
 * Follows a browser sign-in from the request to its single result: the callback URL, a
 * CancellationError or a URLError. Most tests put a fake host behind it that records each session,
 * so that a test can inspect, answer or fail an attempt by its place in host->sessions. The last
 * test instead starts the real program as a second process, which hands the callback over through
 * a channel in a temporary folder. A waiting task resumes from the event loop, so the tests run it
 * before they expect a result.
 */
#include "Scrivla/Account/BrowserSignIn.h"

#include "Platform/BrowserSignIn/DesktopWebAuthentication.h"
#include "Platform/BrowserSignIn/LinuxSingleInstanceChannel.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "ScrivlaCore/Service/URLError.h"
#include "tests/support/FakeWebAuthentication.h"
#include "tests/app/support/ProgramPath.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace scrivla;
using test::StartedTask;

namespace {

const QUrl startPage(QStringLiteral("https://service.example/auth/start?state=S&code_challenge=X"));
const QString callback = QStringLiteral("com.corvane.mac://auth/callback?state=S&code=C");

class BrowserSignInTest : public ::testing::Test {
protected:
    // The task must already be finished, so call this after wait() or processEvents(); get() then
    // rethrows what ended it.
    template <typename E>
    static std::optional<E> failureOf(StartedTask<QString>& task)
    {
        EXPECT_TRUE(task.done());
        return test::errorThrown<E>([&] { task.get(); });
    }

    std::shared_ptr<test::FakeWebAuthentication> host = std::make_shared<test::FakeWebAuthentication>();
    // Optional so that a test can destroy the sign-in with reset() while an attempt is open, or
    // start afresh with emplace(). The host is shared and keeps its recorded sessions after the
    // sign-in is gone.
    std::optional<BrowserSignIn> browser{std::in_place, host};
};

TEST_F(BrowserSignInTest, AnswersTheCallbackURLUnchanged)
{
    StartedTask<QString> task(browser->authorize(startPage));
    ASSERT_EQ(host->sessions.size(), 1u);
    const auto& session = *host->sessions[0];
    EXPECT_EQ(session.url, startPage);
    EXPECT_EQ(session.callbackScheme, QStringLiteral("com.corvane.mac"));
    EXPECT_TRUE(session.started);

    test::processEvents();
    EXPECT_FALSE(task.done());
    session.answer(callback);
    task.wait();
    EXPECT_EQ(task.get(), callback);
}

TEST_F(BrowserSignInTest, ANewAttemptEndsTheOpenOneAndIgnoresItsLateAnswer)
{
    StartedTask<QString> first(browser->authorize(startPage));
    const QUuid firstAttempt = browser->attemptID();
    StartedTask<QString> second(browser->authorize(startPage));
    EXPECT_NE(browser->attemptID(), firstAttempt);
    test::processEvents();
    EXPECT_TRUE(failureOf<CancellationError>(first));
    EXPECT_TRUE(host->sessions[0]->cancelled);

    // The added &late=1 makes this answer differ from the proper one, so a leak into the second
    // attempt would show in the final comparison.
    host->sessions[0]->answer(callback + QStringLiteral("&late=1"));
    test::processEvents();
    EXPECT_FALSE(second.done());

    host->sessions[1]->answer(callback);
    second.wait();
    EXPECT_EQ(second.get(), callback);
}

TEST_F(BrowserSignInTest, EndingsWithoutACallback)
{
    using platform::WebAuthenticationSessionError;
    struct Case {
        const char* what;
        bool starts;
        std::optional<std::optional<WebAuthenticationSessionError>> answer; // none: no answer at all
        bool cancellation;
    };
    // The third row spells out its empty inner optional. A bare std::nullopt there would empty the
    // outer one, as in the second row, so fail() would be skipped and the wait would have nothing
    // to end it.
    const Case cases[] = {
        {"the user closed the sign-in", true, WebAuthenticationSessionError::canceledLogin, true},
        {"the page could not be shown", false, std::nullopt, false},
        {"neither a URL nor an error", true, std::optional<WebAuthenticationSessionError>(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host->startSucceeds = c.starts;
        StartedTask<QString> task(browser->authorize(startPage));
        // Sessions pile up across the rows, so back() is the one this row opened.
        if (c.answer)
            host->sessions.back()->fail(*c.answer);
        task.wait();
        if (c.cancellation) {
            EXPECT_TRUE(failureOf<CancellationError>(task));
        } else {
            const auto error = failureOf<URLError>(task);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), URLErrorCode::userAuthenticationRequired);
        }
    }
}

TEST_F(BrowserSignInTest, CancelEndsTheWaitOnceAndLateAnswersAreIgnored)
{
    // Nothing open: only a new identity.
    const QUuid before = browser->attemptID();
    browser->cancel();
    EXPECT_NE(browser->attemptID(), before);
    EXPECT_TRUE(host->sessions.empty());

    StartedTask<QString> task(browser->authorize(startPage));
    browser->cancel();
    EXPECT_TRUE(host->sessions[0]->cancelled);
    // Resumed from the event loop, not inside cancel().
    EXPECT_FALSE(task.done());
    test::processEvents();
    EXPECT_TRUE(failureOf<CancellationError>(task));

    host->sessions[0]->answer(callback);
    host->sessions[0]->fail(std::nullopt);
    test::processEvents();

    // Going away ends a waiting attempt too; a host answer after that is dropped.
    StartedTask<QString> last(browser->authorize(startPage));
    // Taken before the sign-in goes, so that the test can still answer the session it had opened.
    const auto session = host->sessions.back();
    browser.reset();
    session->answer(callback);
    last.wait();
    EXPECT_TRUE(failureOf<CancellationError>(last));
}

// The rounds give the two threads many chances to meet in a different order. The main thread runs
// no events between starting the other one and reset(), so even an answer that comes first is
// expected to lose to the cancellation.
TEST_F(BrowserSignInTest, AHostAnsweringOnAnotherThreadWhileTheSignInGoesTouchesNothingOfIt)
{
    for (int round = 0; round < 50; ++round) {
        browser.emplace(host);
        StartedTask<QString> task(browser->authorize(startPage));
        const auto session = host->sessions.back();
        std::thread answering([session] { session->answer(callback); });
        browser.reset();
        // Joined before anything else, as destroying a std::thread that is still joinable
        // terminates the program.
        answering.join();
        task.wait();
        EXPECT_TRUE(failureOf<CancellationError>(task));
        // Runs whatever the answer left queued now that the sign-in is gone, so a queued call that
        // still used it would run in this round.
        test::processEvents();
    }
}

TEST(BrowserSignInOnTheDesktop, ASecondLaunchOfTheProgramHandsItsCallbackToTheWaitingSignIn)
{
    test::TempFolder runtime;
    auto workspace = std::make_shared<platform::InMemoryWorkspace>(platform::RunningApplication{
        100, QStringLiteral("com.corvane.mac"), QStringLiteral("Scrivla"), std::nullopt, QUrl(), std::nullopt});
    workspace->setURLHandler(QStringLiteral("https"), [](const QUrl&) { return true; });
    // The channel's path lies in the folder that is also passed to the launched program, which is
    // how the two processes find each other.
    auto channel = std::make_shared<platform::LinuxSingleInstanceChannel>(runtime.file(QStringLiteral("com.corvane.mac")));
    BrowserSignIn browser(std::make_shared<platform::DesktopWebAuthentication>(workspace, channel));

    // Nobody listens yet: the launch cannot deliver and says so.
    EXPECT_EQ(test::launchProgramWithArgument(test::programPath(), runtime.path(), callback), 1);

    ASSERT_EQ(channel->listen(), platform::LinuxSingleInstanceChannel::ListenResult::listening);
    StartedTask<QString> task(browser.authorize(startPage));
    EXPECT_EQ(workspace->openedURLs(), std::vector<QUrl>{startPage});
    // Exit code 0, against 1 before listen(), tells that the callback was delivered; the waiting
    // task still needs the event loop to finish.
    EXPECT_EQ(test::launchProgramWithArgument(test::programPath(), runtime.path(), callback), 0);
    task.wait();
    EXPECT_EQ(task.get(), callback);
}

} // namespace

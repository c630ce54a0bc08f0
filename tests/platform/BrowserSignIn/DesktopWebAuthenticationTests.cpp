/*
 * Exercises a browser sign-in from opening the start page to receiving the callback URL. The
 * session opens the page through an in-memory workspace, and the callback comes back as a message
 * forwarded over a real single-instance channel in a temporary folder. The channel has to listen
 * before a session starts. Answers collect in one list, so a test can tell a missing answer from a
 * repeated one.
 */
#include "Platform/BrowserSignIn/DesktopWebAuthentication.h"
#include "Platform/BrowserSignIn/LinuxSingleInstanceChannel.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "tests/support/InstanceChannelClient.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla::platform;
using scrivla::test::forwardFromAnotherThread;

namespace {

const QString callback = QStringLiteral("com.corvane.mac://auth/callback?state=S&code=C");
const QUrl startPage(QStringLiteral("https://service.example/auth/start?state=S&code_challenge=X"));

class DesktopWebAuthenticationTest : public ::testing::Test {
protected:
    DesktopWebAuthenticationTest()
    {
        // Accepting https here lets a session start without a real browser; one test removes this
        // handler to make the start fail.
        workspace->setURLHandler(QStringLiteral("https"), [](const QUrl&) { return true; });
    }

    std::unique_ptr<WebAuthenticationSession> makeSession()
    {
        return host.makeSession(startPage, QStringLiteral("com.corvane.mac"),
                                [this](std::optional<QString> url, std::optional<WebAuthenticationSessionError> error) {
                                    answers.emplace_back(url, error);
                                });
    }

    // The result tells only that the channel confirmed the message, not that a session wanted it.
    // The events are processed afterwards so that any answer is recorded before the caller looks.
    bool forward(const QString& message)
    {
        const bool confirmed = forwardFromAnotherThread(folder, message);
        scrivla::test::processEvents();
        return confirmed;
    }

    // The order of these members matters: the folder path comes from temp, the channel takes the
    // folder, and the host takes the workspace and the channel.
    scrivla::test::TempFolder temp;
    QString folder = temp.file(QStringLiteral("channel"));
    std::shared_ptr<InMemoryWorkspace> workspace = std::make_shared<InMemoryWorkspace>(
        RunningApplication{100, QStringLiteral("com.corvane.mac"), QStringLiteral("Scrivla"), std::nullopt, QUrl(),
                           std::nullopt});
    std::shared_ptr<LinuxSingleInstanceChannel> channel = std::make_shared<LinuxSingleInstanceChannel>(folder);
    DesktopWebAuthentication host{workspace, channel};
    std::vector<std::pair<std::optional<QString>, std::optional<WebAuthenticationSessionError>>> answers;
};

TEST_F(DesktopWebAuthenticationTest, OpensThePageAndAnswersTheFirstCallbackOnly)
{
    ASSERT_EQ(channel->listen(), LinuxSingleInstanceChannel::ListenResult::listening);
    // Nothing waits yet: a callback now reaches no session.
    EXPECT_TRUE(forward(callback));
    const auto session = makeSession();
    ASSERT_TRUE(session->start());
    EXPECT_EQ(workspace->openedURLs(), std::vector<QUrl>{startPage});
    EXPECT_TRUE(answers.empty());

    // The channel confirms this message too, but its scheme is not the session's, so the session
    // goes on waiting.
    EXPECT_TRUE(forward(QStringLiteral("https://elsewhere.example/callback")));
    EXPECT_TRUE(answers.empty());
    // The scheme matches in any case; the URL itself comes back unchanged.
    const QString upperCase = QStringLiteral("COM.corvane.mac://auth/callback?code=1");
    EXPECT_TRUE(forward(upperCase));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, upperCase);
    EXPECT_EQ(answers[0].second, std::nullopt);

    // The session has had its answer, so a second matching callback is confirmed and adds nothing.
    EXPECT_TRUE(forward(callback));
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(DesktopWebAuthenticationTest, ACancelledSessionAnswersNothing)
{
    ASSERT_EQ(channel->listen(), LinuxSingleInstanceChannel::ListenResult::listening);
    const auto session = makeSession();
    ASSERT_TRUE(session->start());
    session->cancel();
    EXPECT_TRUE(forward(callback));
    EXPECT_TRUE(answers.empty());
}

TEST_F(DesktopWebAuthenticationTest, DoesNotStartWithoutAChannelOrABrowser)
{
    // The channel does not listen: a callback could never come back.
    EXPECT_FALSE(makeSession()->start());
    // The channel has to be checked before the page is opened, or the user would see a sign-in
    // that cannot finish.
    EXPECT_TRUE(workspace->openedURLs().empty());

    ASSERT_EQ(channel->listen(), LinuxSingleInstanceChannel::ListenResult::listening);
    // With the channel now listening, the missing handler is the only reason left for the start to
    // fail.
    workspace->removeURLHandler(QStringLiteral("https"));
    const auto session = makeSession();
    EXPECT_FALSE(session->start());
    // A failed start must not leave the session waiting, so even a matching callback brings no
    // answer.
    EXPECT_TRUE(forward(callback));
    EXPECT_TRUE(answers.empty());
}

} // namespace

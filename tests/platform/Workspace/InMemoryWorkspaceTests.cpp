/*
 * Drives InMemoryWorkspace through launches, activations, opened URLs and a scripted host session,
 * and compares its events with the expected order. State such as the frontmost application changes
 * at once, while notifications and the answers of openURLs arrive when the event loop turns, so
 * the tests process events before looking at those. The fixture gathers events in one list that is
 * emptied on each reading, so a comparison covers only what happened since the one before.
 */
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla::platform;

namespace {

class InMemoryWorkspaceTest : public ::testing::Test {
protected:
    InMemoryWorkspaceTest()
    {
        // The receiver is the connection's context object, so the connection ends when it is
        // destroyed.
        QObject::connect(&workspace, &Workspace::notified, &receiver,
                         [this](const WorkspaceEvent& event) { events.push_back(event); });
    }

    // Delivers what is still queued, then returns and forgets the events gathered so far. An event
    // without an application is given the identifier 0, as for sleep and wake.
    std::vector<std::pair<WorkspaceNotification, qint32>> received()
    {
        scrivla::test::processEvents();
        std::vector<std::pair<WorkspaceNotification, qint32>> result;
        for (const auto& event : events)
            result.emplace_back(event.notification, event.application ? event.application->processIdentifier : 0);
        events.clear();
        return result;
    }

    // The identifier is left at 0 because launch assigns one; tests take it from the application
    // that launch returns.
    static RunningApplication application(const QString& bundleIdentifier)
    {
        return RunningApplication{0, bundleIdentifier, bundleIdentifier, QStringLiteral("1"), QUrl(), std::nullopt};
    }

    // The program itself, running from the start as process 100.
    InMemoryWorkspace workspace{RunningApplication{100, QStringLiteral("com.corvane.mac"), QStringLiteral("Scrivla"),
                                                   QStringLiteral("7"), QUrl(), std::nullopt}};
    QObject receiver;
    std::vector<WorkspaceEvent> events;
};

using N = WorkspaceNotification;

TEST_F(InMemoryWorkspaceTest, LaunchActivateAndTerminateAnnounceThemselvesAfterTheFact)
{
    EXPECT_EQ(workspace.runningApplications().size(), 1u);
    // Running does not mean frontmost: nothing is in front until something is activated.
    EXPECT_FALSE(workspace.frontmostApplication());
    ASSERT_TRUE(workspace.activate(100));

    const qint32 notes = workspace.launch(application(QStringLiteral("com.example.notes")), true).processIdentifier;
    const qint32 other = workspace.launch(application(QStringLiteral("com.example.other")), false).processIdentifier;
    EXPECT_NE(notes, other);
    EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, notes);
    EXPECT_EQ(workspace.runningApplications(QStringLiteral("com.example.other")).size(), 1u);
    using Events = std::vector<std::pair<N, qint32>>;
    // A launch that activates gives two events, the launch first. The launch of the other
    // application gives one and leaves the frontmost application alone.
    EXPECT_EQ(received(), (Events{{N::didActivateApplication, 100},
                                  {N::didLaunchApplication, notes},
                                  {N::didActivateApplication, notes},
                                  {N::didLaunchApplication, other}}));

    // Quitting the frontmost application brings back the one active before it.
    workspace.terminate(notes);
    EXPECT_FALSE(workspace.runningApplication(notes));
    EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, 100);
    EXPECT_FALSE(workspace.activate(notes));
    // Two ways for activate to fail: the process is gone, or it refuses. Both return false and
    // leave process 100 in front, and neither adds an event to the list below.
    workspace.setRefusesActivation(other, true);
    EXPECT_FALSE(workspace.activate(other));
    EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, 100);
    workspace.postSystemNotification(N::willSleep);
    EXPECT_EQ(received(),
        (Events {{N::didTerminateApplication, notes}, {N::didActivateApplication, 100}, {N::willSleep, 0}}));
}

TEST_F(InMemoryWorkspaceTest, NotificationsNeverReachAReceiverThatIsGone)
{
    // The receiver is deleted after the event is posted but before it is delivered, which is the
    // moment that matters here.
    auto* shortLived = new QObject;
    int calls = 0;
    QObject::connect(&workspace, &Workspace::notified, shortLived, [&](const WorkspaceEvent&) { ++calls; });
    workspace.postSystemNotification(N::didWake); // queued
    delete shortLived;
    scrivla::test::processEvents();
    EXPECT_EQ(calls, 0);
    // The fixture's own receiver did get the event, so the zero above means that it was dropped
    // for the deleted receiver, not that it was never sent.
    EXPECT_EQ(received().size(), 1u);
}

TEST_F(InMemoryWorkspaceTest, OpensInstalledApplicationsAndRoutesURLs)
{
    const QUrl notesURL(QStringLiteral("file:///Applications/Notes.app"));
    workspace.install(
        {QStringLiteral("com.example.notes"), QStringLiteral("Notes"), QStringLiteral("3"), notesURL, {}});
    EXPECT_EQ(workspace.applicationURL(QStringLiteral("com.example.notes")), notesURL);
    EXPECT_FALSE(workspace.applicationURL(QStringLiteral("com.example.missing")));

    // Opened without activation, the application runs but does not come to the front.
    const auto opened = scrivla::test::runTask(workspace.openApplication(notesURL, OpenConfiguration{false}));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->bundleVersion, QStringLiteral("3"));
    EXPECT_FALSE(workspace.frontmostApplication());
    // Opening an application that already runs starts no second process: the same identifier comes
    // back, and this time it is activated.
    const auto again = scrivla::test::runTask(workspace.openApplication(notesURL, OpenConfiguration{true}));
    EXPECT_EQ(again->processIdentifier, opened->processIdentifier);
    EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, opened->processIdentifier);
    // A URL where nothing is installed gives an empty result.
    EXPECT_FALSE(scrivla::test::runTask(workspace.openApplication(QUrl(QStringLiteral("file:///nowhere")), {})));

    std::vector<QUrl> handled;
    workspace.setURLHandler(QStringLiteral("mailto"), [&](const QUrl& url) {
        handled.push_back(url);
        return true;
    });
    // QUrl turns the scheme into lower case, so this matches the handler set for mailto.
    EXPECT_TRUE(workspace.openURL(QUrl(QStringLiteral("MAILTO:bob@example.org"))));
    EXPECT_FALSE(workspace.openURL(QUrl(QStringLiteral("https://example.org"))));
    EXPECT_EQ(handled.size(), 1u);
    // The list of opened URLs records requests, not successes: the https URL that nobody took is
    // in it too.
    EXPECT_EQ(workspace.openedURLs().size(), 2u);
}

// A session driven by hand; URLs it is given open when `opens` is set.
class ScriptedSession final : public HostSession {
public:
    bool openURL(const QUrl& url) override
    {
        opened.push_back(url);
        return opens;
    }

    bool opens = true;
    std::vector<QUrl> opened;
};

TEST_F(InMemoryWorkspaceTest, FollowsTheHostSession)
{
    auto session = std::make_shared<ScriptedSession>();
    workspace.follow(session);
    const qint32 mail = workspace.launch(application(QStringLiteral("com.apple.mail")), false).processIdentifier;
    // Drops the launch event.
    received();

    Q_EMIT session->windowActivated(mail);
    EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, mail);
    // The program's own windows, and windows of a process that is gone.
    Q_EMIT session->windowActivated(0);
    // The session reports the program's own windows as process 0, and the workspace maps that to
    // process 100.
    EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, 100);
    Q_EMIT session->windowActivated(mail);
    workspace.terminate(mail);
    // A late signal for a process that has ended. Process 100 came to the front when mail was
    // terminated, and it must stay there.
    Q_EMIT session->windowActivated(mail);
    EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, 100);
    Q_EMIT session->deactivated();
    EXPECT_FALSE(workspace.frontmostApplication());
    // Drops the activation events, so the next comparison sees only what the session announces.
    received();

    Q_EMIT session->notified(N::willSleep);
    Q_EMIT session->notified(N::didWake);
    using Events = std::vector<std::pair<N, qint32>>;
    EXPECT_EQ(received(), (Events{{N::willSleep, 0}, {N::didWake, 0}}));

    // URLs no handler takes go to the session, and fail when it cannot open them.
    workspace.setURLHandler(QStringLiteral("mailto"), [](const QUrl&) { return true; });
    // The handler is asked before the session, so this URL is missing from the session's list
    // below.
    EXPECT_TRUE(workspace.openURL(QUrl(QStringLiteral("mailto:bob@example.org"))));
    EXPECT_TRUE(workspace.openURL(QUrl(QStringLiteral("https://example.org"))));
    session->opens = false;
    EXPECT_FALSE(workspace.openURL(QUrl(QStringLiteral("https://example.org/other"))));
    // The session was asked for both https URLs; the second is listed although it was turned down.
    EXPECT_EQ(session->opened, (std::vector<QUrl>{QUrl(QStringLiteral("https://example.org")),
                                                   QUrl(QStringLiteral("https://example.org/other"))}));

    // A workspace that stops following hears nothing more.
    workspace.follow(nullptr);
    Q_EMIT session->notified(N::willSleep);
    EXPECT_TRUE(received().empty());
    EXPECT_FALSE(workspace.openURL(QUrl(QStringLiteral("https://example.org"))));
}

} // namespace

TEST_F(InMemoryWorkspaceTest, OpensURLsWithTheNamedApplicationOnlyAndAnswersLater)
{
    std::vector<QUrl> taken;
    std::vector<QUrl> byScheme;
    // Set so that a wrong route shows: if the scheme decided, the link would end up here and not
    // with the named application.
    workspace.setURLHandler(QStringLiteral("mailto"), [&byScheme](const QUrl& url) {
        byScheme.push_back(url);
        return true;
    });
    const QUrl appURL(QStringLiteral("file:///Applications/Post.app"));
    workspace.install({QStringLiteral("com.example.post"), QStringLiteral("Post"), std::nullopt, appURL, nullptr,
                       [&taken](const QUrl& url) {
                           taken.push_back(url);
                           return true;
                       }});
    const QUrl link(QStringLiteral("mailto:ann@example.com?subject=Hi&body=Text"));

    // The outer optional tells whether an answer has come at all. Within the pair, success fills
    // the application and failure the error text.
    std::optional<std::pair<std::optional<RunningApplication>, std::optional<QString>>> answer;
    const auto record = [&answer](std::optional<RunningApplication> application, std::optional<QString> error) {
        answer.emplace(std::move(application), std::move(error));
    };
    workspace.openURLs({link}, appURL, OpenConfiguration{.activates = true}, record);
    EXPECT_FALSE(answer) << "the answer comes on a later turn";
    scrivla::test::processEvents();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->first);
    EXPECT_FALSE(answer->second);
    EXPECT_EQ(answer->first->bundleIdentifier, QStringLiteral("com.example.post"));
    EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, QStringLiteral("com.example.post"));
    EXPECT_EQ(taken, std::vector<QUrl>{link});
    EXPECT_TRUE(byScheme.empty()) << "the scheme's own handler is never asked";

    // An application that is not installed, a forced failure, a held answer.
    answer.reset();
    workspace.openURLs({link}, QUrl(QStringLiteral("file:///Applications/None.app")), {}, record);
    scrivla::test::processEvents();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    // A missing application is reported through the error text, in the same callback as a success.
    EXPECT_TRUE(answer->second);

    answer.reset();
    // The forced failure holds until it is cleared with nullopt below.
    workspace.setOpenURLsFailure(QStringLiteral("Refused."));
    workspace.openURLs({link}, appURL, {}, record);
    scrivla::test::processEvents();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->second, QStringLiteral("Refused."));
    // Still the one link from the first call: a refused opening does not reach the application.
    EXPECT_EQ(taken.size(), 1u);

    answer.reset();
    workspace.setOpenURLsFailure(std::nullopt);
    // While answers are held, turning the event loop is not enough. The release lets the answer
    // go, and events are processed once more to receive it.
    workspace.setOpenURLsHeld(true);
    workspace.openURLs({link}, appURL, {}, record);
    scrivla::test::processEvents();
    EXPECT_FALSE(answer);
    workspace.releaseOpenURLs();
    scrivla::test::processEvents();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first);
    // All four calls are recorded: the success, the missing application, the refusal and the held
    // one.
    EXPECT_EQ(workspace.openedWithApplication().size(), 4u);
}

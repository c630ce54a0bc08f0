/*
 * Switches an AccountStore between cloud and Private Mode and checks what each switch leaves
 * behind: the controller's mode, the mode in the defaults, the gate, the switching flag and the
 * number of announcements. A switch only starts when it is requested and finishes on the event
 * loop. The tests therefore read the flag right after the call and the outcome after
 * processEvents(). The fixture shares one scripted engine between the stores it builds, so
 * prewarms and cancels add up within a test.
 */
#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Model/AIMode.h"
#include "ScrivlaCore/Model/PrivateAIError.h"
#include "tests/app/support/AuthorizedStoreFixture.h"
#include "tests/support/ScriptedReplyEngine.h"
#include "tests/app/support/AccountStoreTestAccess.h"

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

class AccountStoreModeTest : public test::AuthorizedStoreFixture {
protected:
    void SetUp() override
    {
        AuthorizedStoreFixture::SetUp();
        signIn(signedInSession(), {.privateEngine = engine});
        // Signing in may announce changes of its own; the tests count from here.
        configurationChanges = 0;
    }

    // Whether the gate lets a content request out now.
    bool contentPasses()
    {
        // A refusal must carry cloudBlocked. An exception of another type is not caught here and
        // fails the test.
        try {
            test::runTask(gate.authorize(u"v1/drafts"_s, QUuid::createUuid(), std::nullopt));
            return true;
        } catch (const PrivateAIError& refused) {
            EXPECT_EQ(refused.code(), PrivateAIErrorCase::cloudBlocked);
            return false;
        }
    }

    // Empty when no mode was ever written, which differs from a stored "cloud".
    QString storedMode() const { return defaults.stringValue(aiModeDefaultsKey).value_or(QString()); }

    std::shared_ptr<test::ScriptedReplyEngine> engine = std::make_shared<test::ScriptedReplyEngine>();
};

TEST_F(AccountStoreModeTest, PrivateModeIsOneSwitchThatClosesTheGate)
{
    ASSERT_TRUE(contentPasses());
    AccountStoreTestAccess(*store).setError(u"An old failure"_s);
    store->usePrivateMode();
    // The second call arrives while the first is pending and must be ignored: one announcement and
    // one prewarm are expected below, not two.
    store->usePrivateMode();
    EXPECT_TRUE(store->isSwitchingMode());
    // The old error goes at once, before the event loop has run the switch.
    EXPECT_EQ(store->error(), std::nullopt);
    test::processEvents();

    EXPECT_EQ(store->privateAI().mode(), AIMode::privateAI);
    EXPECT_EQ(storedMode(), u"privateAI"_s);
    EXPECT_FALSE(contentPasses());
    EXPECT_EQ(configurationChanges, 1);
    EXPECT_EQ(engine->prewarms, 1);
    EXPECT_FALSE(store->isSwitchingMode());

    // Already in Private Mode: only a prewarm.
    store->usePrivateMode();
    EXPECT_FALSE(store->isSwitchingMode());
    test::processEvents();
    EXPECT_EQ(engine->prewarms, 2);
    EXPECT_EQ(configurationChanges, 1);
}

TEST_F(AccountStoreModeTest, NothingSwitchesSignedOutWithoutAClientOrWhileASwitchRuns)
{
    AccountStoreTestAccess(*store).setIsSignedIn(false);
    store->usePrivateMode();
    EXPECT_FALSE(store->isSwitchingMode());
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    // Set by hand, the flag looks like a running switch, so the request must return without
    // starting another.
    AccountStoreTestAccess(*store).setIsSwitchingMode(true);
    store->usePrivateMode();
    test::processEvents();
    EXPECT_EQ(store->privateAI().mode(), AIMode::cloud);
    AccountStoreTestAccess(*store).setIsSwitchingMode(false);

    make({.withClient = false, .privateEngine = engine});
    waitForStartupRestore();
    // Forcing the flag leaves the missing client as the only reason to refuse.
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    store->usePrivateMode();
    EXPECT_FALSE(store->isSwitchingMode());
    test::processEvents();
    EXPECT_EQ(store->privateAI().mode(), AIMode::cloud);
    EXPECT_EQ(storedMode(), QString());
    EXPECT_TRUE(contentPasses());
    EXPECT_EQ(engine->prewarms, 0);
}

TEST_F(AccountStoreModeTest, DroppedWorkClearsTheFlagAndTheGateStillFollowsTheMode)
{
    // Dropped while the switch waits for its turn.
    store->usePrivateMode();
    // Cancelling clears the flag at once but does not undo the request: the controller still
    // reaches Private Mode and the gate closes with it.
    store->cancelPendingWork();
    EXPECT_FALSE(store->isSwitchingMode());
    test::processEvents();
    EXPECT_FALSE(store->isSwitchingMode());
    EXPECT_EQ(store->privateAI().mode(), AIMode::privateAI);
    EXPECT_FALSE(contentPasses());

    // Dropped by a listener once the controller has switched.
    make({.privateEngine = engine});
    waitForStartupRestore();
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    // The mode outlives make(), so it goes back to cloud first; otherwise the next call would have
    // nothing to switch.
    test::runTask(store->privateAI().resetAIModeToCloud());
    ASSERT_TRUE(contentPasses());
    bool dropped = false;
    QObject listener;
    QObject::connect(store.get(), &AccountStore::configurationChanged, &listener, [&] {
        // Cancels on the first announcement only; later ones find the flag set and pass.
        if (!std::exchange(dropped, true))
            store->cancelPendingWork();
    });
    store->usePrivateMode();
    test::processEvents();
    EXPECT_TRUE(dropped);
    EXPECT_FALSE(store->isSwitchingMode());
    EXPECT_FALSE(contentPasses());
}

TEST_F(AccountStoreModeTest, AStaleSwitchLeavesTheFlagOfTheNextOne)
{
    std::vector<bool> flagAtAnnouncements;
    QObject listener;
    QObject::connect(store.get(), &AccountStore::configurationChanged, &listener,
                     [&] { flagAtAnnouncements.push_back(store->isSwitchingMode()); });
    store->usePrivateMode();
    store->cancelPendingWork();
    // Drops whatever was recorded so far, so index 0 is the first announcement after the second
    // request.
    flagAtAnnouncements.clear();
    store->usePrivateMode();
    test::processEvents();
    // The stale switch finished first and left the newer one running.
    ASSERT_EQ(flagAtAnnouncements.size(), 2U);
    // Had the stale switch cleared the flag on its way out, this second announcement would have
    // seen false.
    EXPECT_TRUE(flagAtAnnouncements[1]);
    EXPECT_FALSE(store->isSwitchingMode());
    EXPECT_EQ(store->privateAI().mode(), AIMode::privateAI);
}

TEST_F(AccountStoreModeTest, CloudAIOpensTheGateAndRefreshesWithoutTheThrottle)
{
    store->usePrivateMode();
    test::processEvents();
    ASSERT_FALSE(contentPasses());
    configurationChanges = 0;
    const int cancels = engine->cancels;
    service.on(test::accountPath, {test::accountReply(u"ada@example.com"_s)});

    // The last refresh succeeded moments ago: a throttled one would wait.
    store->useCloudAI();
    // The engine is cancelled within the call itself, before any event is processed.
    EXPECT_GT(engine->cancels, cancels);
    EXPECT_FALSE(store->isSwitchingMode());
    test::processEvents();
    EXPECT_EQ(store->privateAI().mode(), AIMode::cloud);
    EXPECT_EQ(storedMode(), u"cloud"_s);
    EXPECT_TRUE(contentPasses());
    EXPECT_EQ(configurationChanges, 1);
    ASSERT_TRUE(test::waitUntil([this] { return !store->isRefreshingUsage(); }));
    EXPECT_EQ(service.count(test::accountPath), 1);
    EXPECT_EQ(store->connection(), AccountStore::Connection::signedIn());
}

TEST_F(AccountStoreModeTest, TheStoredModeIsWhereTheNextStartBegins)
{
    store->usePrivateMode();
    test::processEvents();
    // Seeded from the defaults, as a fresh start would be, so gate and controller begin in the
    // same mode.
    AIContentPolicy nextGate{storedAIMode(defaults)};
    PrivateAIController next(defaults, nextGate, clock, engine);
    EXPECT_EQ(next.mode(), AIMode::privateAI);

    store->useCloudAI();
    test::processEvents();
    PrivateAIController after(defaults, nextGate, clock, engine);
    EXPECT_EQ(after.mode(), AIMode::cloud);
}

} // namespace

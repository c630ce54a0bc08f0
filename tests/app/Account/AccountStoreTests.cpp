/*
 * Checks the store's settings, status line, account refresh and service check, mostly without a
 * real login. Tests write single fields through `AccountStoreTestAccess`, call one operation and
 * compare the state set within the call with the state left after `processEvents()`. Since
 * `isSignedIn` is set by hand and no session is held, a refresh that runs here ends with the
 * message that asks for a sign-in, which serves as its known outcome. Time moves only through
 * `clock`, so throttling and time stamps can be checked to the exact second.
 */
#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Support/BundleInfo.h"

#include "tests/app/support/AccountStoreFixture.h"
#include "tests/app/support/AccountStoreTestAccess.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Connection = AccountStore::Connection;
using Status = AccountStore::AIServiceStatus;

namespace {

// The expected outcome of each refresh that runs to its end below, because no session stands
// behind the signed-in flag.
const QString signInRequiredMessage = userMessage(ManagedServiceErrorCase::signInRequired);

// Builds the reply with the client's own service name. The flag goes in without quotes, as a JSON
// boolean: `healthReply(true)` ends in `"generationEnabled":true}`.
QByteArray healthReply(bool enabled)
{
    return uR"({"service":"%1","status":"ok","generationEnabled":%2})"_s
        .arg(ManagedServiceClient::serviceName(), enabled ? u"true"_s : u"false"_s)
        .toUtf8();
}

// Waits for the silent restore to end before each test, so that it cannot change the fields a test
// sets by hand.
class AccountStoreTest : public test::AccountStoreFixture {
protected:
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        waitForStartupRestore();
    }
};

} // namespace

TEST_F(AccountStoreTest, ConstructionStartsSignedOutWithTheAutomaticModelStored)
{
    // A choice stored earlier. Building the store must replace it with the automatic model, in the
    // defaults and in the store alike.
    defaults.setString(u"openaiModel"_s, u"gpt-6-luna"_s);
    // The silent restore starts at once; its read is held so it stays under way.
    vaultReads->close();
    make();
    EXPECT_EQ(defaults.stringValue(u"openaiModel"_s), u"automatic"_s);
    EXPECT_EQ(defaults.boolValue(u"automaticReplyEngine.v1"_s), true);
    EXPECT_EQ(store->model(), DraftingModel::automatic);
    EXPECT_EQ(store->connection(), Connection::signedOut());
    EXPECT_EQ(store->aiServiceStatus(), Status::unknown);
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_TRUE(store->isRestoringSession());
    EXPECT_FALSE(store->startupRestoreFinished());
    EXPECT_TRUE(store->client().has_value());
}

// Tries no address, a plain http one and an https one. The last is given under the other key, so
// it also shows that an address under that key is accepted.
TEST(AccountStoreClient, IsMadeOnlyFromAUsableServiceAddress)
{
    AIContentPolicy gate(AIMode::cloud);
    TestClock clock;
    const auto transport = std::make_shared<test::FakeTransport>(std::make_shared<test::TransportScript>());
    const auto client = [&](std::map<QString, QString> values) {
        return AccountStore::makeServiceClient(BundleInfo(std::move(values)), transport, gate, clock);
    };
    EXPECT_FALSE(client({}));
    EXPECT_FALSE(client({{BundleInfo::scrivlaServiceURLKey, u"http://service.example"_s}}));
    const auto made = client({{BundleInfo::corvaneServiceURLKey, u"https://service.example"_s}});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->baseURL().host(), u"service.example"_s);
}

TEST(AccountStoreConnection, FailedValuesAreEqualOnlyWithEqualMessages)
{
    EXPECT_EQ(Connection::checking(), Connection::checking());
    EXPECT_EQ(Connection::failed(u"A"_s), Connection::failed(u"A"_s));
    // The message is part of the value: two failures with different texts count as different
    // connections.
    EXPECT_NE(Connection::failed(u"A"_s), Connection::failed(u"B"_s));
    EXPECT_NE(Connection::signedIn(), Connection::verified());
}

// The rows follow the order of the rules, and several set flags of later rules too. The private
// row has reauthentication, a usage error and an address set, yet its line speaks of Private Mode;
// the usage error row has an address, yet the error wins.
TEST_F(AccountStoreTest, StatusLineAndSignInGateFollowTheFirstRuleThatApplies)
{
    const struct {
        const char* name;
        bool signedIn;
        bool privateMode;
        bool reauthentication;
        bool usageError;
        std::optional<QString> accountEmail;
        bool refreshing;
        QString line;
        // True only in the cloud rows that are signed out or need reauthentication. Private Mode
        // drafts without an account, so it needs no sign-in even when signed out.
        bool needsSignIn;
    } cases[] = {
        {"signed out", false, false, true, true, std::nullopt, false, u"Connect to start drafting"_s, true},
        {"signed out, private", false, true, false, false, std::nullopt, false, u"Connect to start drafting"_s, false},
        {"private", true, true, true, true, u"a@example.com"_s, false, u"Private Mode · drafting runs on this computer"_s,
         false},
        {"reauthentication", true, false, true, true, std::nullopt, false, u"Reconnect your saved login"_s, true},
        {"usage error", true, false, false, true, u"a@example.com"_s, false,
         u"Connection unavailable \u00B7 try again"_s, false},
        {"account", true, false, false, false, u"a@example.com"_s, false, u"Connected as a@example.com"_s, false},
        {"refreshing", true, false, false, false, std::nullopt, true, u"Checking your account…"_s, false},
        {"no record", true, false, false, false, std::nullopt, false, u"Connected"_s, false},
    };
    for (const auto& entry : cases) {
        defaults.setString(aiModeDefaultsKey, entry.privateMode ? u"privateAI"_s : u"cloud"_s);
        // A new store for each row: the usage error and the account are set only where a row has
        // them, so those of an earlier row would stay. The mode is written first so that the store
        // starts with it.
        make();
        AccountStoreTestAccess(*store).setIsSignedIn(entry.signedIn);
        AccountStoreTestAccess(*store).setRequiresReauthentication(entry.reauthentication);
        if (entry.usageError)
            AccountStoreTestAccess(*store).setUsageError(u"Offline"_s);
        if (entry.accountEmail)
            AccountStoreTestAccess(*store).setAccountInfo(
                ServiceAccount{.ownerID = std::nullopt, .email = entry.accountEmail, .preDraftUsage = std::nullopt});
        AccountStoreTestAccess(*store).setIsRefreshingUsage(entry.refreshing);
        EXPECT_EQ(store->statusLine(), entry.line) << entry.name;
        EXPECT_EQ(store->needsSignInToDraft(), entry.needsSignIn) << entry.name;
    }
}

TEST_F(AccountStoreTest, AQuietRefreshIsThrottledForThirtySecondsAfterTheLastSuccess)
{
    // In the calls below, the first argument asks for an interactive refresh and the second for
    // the throttle.
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    // Never refreshed: runs.
    store->refreshAccount(false, true);
    EXPECT_TRUE(store->isRefreshingUsage());
    test::processEvents();
    EXPECT_FALSE(store->isRefreshingUsage());
    EXPECT_EQ(store->usageError(), signInRequiredMessage);
    EXPECT_EQ(store->connection(), Connection::signedOut()) << "a quiet refresh leaves the connection alone";

    // Written by hand, because the refresh above failed and so there is no success to count from.
    AccountStoreTestAccess(*store).setUsageUpdatedAt(clock.now());
    AccountStoreTestAccess(*store).setUsageError(std::nullopt);
    // The limit is met exactly: 29.9 seconds after the success the call is skipped, and 0.1
    // seconds later, at 30.0, it runs.
    clock.advance(29'900ms);
    store->refreshAccount(false, true);
    EXPECT_FALSE(store->isRefreshingUsage());
    clock.advance(100ms);
    store->refreshAccount(false, true);
    EXPECT_TRUE(store->isRefreshingUsage());
    test::processEvents();

    // The clock was set back: skipped until it passes the time by 30 seconds.
    AccountStoreTestAccess(*store).setUsageUpdatedAt(clock.now().addSecs(10));
    store->refreshAccount(false, true);
    EXPECT_FALSE(store->isRefreshingUsage());
    // The time stamp lay 10 seconds ahead, so 39 seconds bring its age to 29 and the call is still
    // skipped; one second more makes it 30.
    clock.advance(39s);
    store->refreshAccount(false, true);
    EXPECT_FALSE(store->isRefreshingUsage());
    clock.advance(1s);
    store->refreshAccount(false, true);
    EXPECT_TRUE(store->isRefreshingUsage());
    // Not throttled: runs at once.
    test::processEvents();
    // Stamped with the present time, which would hold back a throttled call. Only the second
    // argument lets this one through.
    AccountStoreTestAccess(*store).setUsageUpdatedAt(clock.now());
    store->refreshAccount(false, false);
    EXPECT_TRUE(store->isRefreshingUsage());
}

TEST_F(AccountStoreTest, AnInteractiveRefreshShowsCheckingAtOnceThenItsOutcome)
{
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    // Old texts that the interactive refresh has to clear within the call, before any reply has
    // come.
    AccountStoreTestAccess(*store).setError(u"Old error"_s);
    AccountStoreTestAccess(*store).setNotice(u"Old notice"_s);
    store->refreshAccount(true, false);
    EXPECT_EQ(store->connection(), Connection::checking());
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->notice());
    EXPECT_TRUE(store->isRefreshingUsage());

    // A request while one runs is not queued, even when interactive.
    AccountStoreTestAccess(*store).setError(u"Shown"_s);
    // Both values are set by hand over the running refresh. A second refresh would put back
    // `checking` and clear the error, so finding them unchanged proves that the call was ignored.
    AccountStoreTestAccess(*store).setConnection(Connection::signedIn());
    store->refreshAccount(true, false);
    EXPECT_EQ(store->connection(), Connection::signedIn());
    EXPECT_EQ(store->error(), u"Shown"_s);

    test::processEvents();
    // The first refresh is still the one that ends here, and being interactive it reports in the
    // connection and the error as well as in the usage error.
    EXPECT_EQ(store->connection(), Connection::failed(signInRequiredMessage));
    EXPECT_EQ(store->error(), signInRequiredMessage);
    EXPECT_EQ(store->usageError(), signInRequiredMessage);
    EXPECT_FALSE(store->isRefreshingUsage());
}

TEST_F(AccountStoreTest, ARefreshDoesNothingWhileSignedOutOrWithoutAClient)
{
    store->refreshAccount(true, false);
    EXPECT_EQ(store->connection(), Connection::signedOut());
    EXPECT_FALSE(store->isRefreshingUsage());

    make({.withClient = false});
    // The flag is set so that only the absent client can be the reason why nothing starts.
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    store->refreshAccount(true, false);
    EXPECT_EQ(store->connection(), Connection::signedOut());
    EXPECT_FALSE(store->isRefreshingUsage());
}

TEST_F(AccountStoreTest, StopCancelsRunningWorkAndClearsTheTransientFields)
{
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    // Sixty seconds old, which is past the thirty of the throttle, so the throttled refresh below
    // does run. It also gives `stop()` a time stamp to clear.
    AccountStoreTestAccess(*store).setUsageUpdatedAt(clock.now().addSecs(-60));
    AccountStoreTestAccess(*store).setAccountInfo(
        ServiceAccount{.ownerID = std::nullopt, .email = u"a@example.com"_s, .preDraftUsage = std::nullopt});
    // These fields are filled by hand so that finding them empty later is the work of `stop()` and
    // not their starting state.
    AccountStoreTestAccess(*store).setLastDiagnostics(ReplyEngineMetadata{});
    AccountStoreTestAccess(*store).setPrivateAIError(u"Private failure"_s);
    AccountStoreTestAccess(*store).setIsRenewingSession(true);
    AccountStoreTestAccess(*store).setIsRestoringSession(true);
    store->refreshAccount(true, true);
    ASSERT_TRUE(store->isRefreshingUsage());
    const QUuid revision = store->revision();

    store->stop();
    // Stopping changes the revision, so work begun before can be told from work begun after.
    EXPECT_NE(store->revision(), revision);
    EXPECT_FALSE(store->isRefreshingUsage());
    EXPECT_FALSE(store->isRenewingSession());
    EXPECT_FALSE(store->isRestoringSession());
    EXPECT_FALSE(store->accountInfo());
    EXPECT_FALSE(store->usageUpdatedAt());
    EXPECT_FALSE(store->lastDiagnostics());
    EXPECT_FALSE(store->privateAIError());
    EXPECT_EQ(configurationChanges, 1);

    // The cancelled refresh ends without touching the store.
    test::processEvents();
    EXPECT_FALSE(store->usageError());
    EXPECT_FALSE(store->error());
    // Left by the interactive refresh: the stop does not reset it, and the cancelled refresh
    // writes no outcome over it.
    EXPECT_EQ(store->connection(), Connection::checking());
    EXPECT_EQ(store->email(), std::nullopt);
}

TEST_F(AccountStoreTest, ChoosingAnotherModelStoresItAndNotifiesOnce)
{
    // Building the store wrote the automatic model here. With the key removed, its absence after
    // the call shows that choosing the model already in use stores nothing.
    defaults.remove(u"openaiModel"_s);
    store->setModel(DraftingModel::automatic);
    EXPECT_FALSE(defaults.contains(u"openaiModel"_s));
    EXPECT_EQ(configurationChanges, 0);

    store->setModel(DraftingModel::luna);
    EXPECT_EQ(store->model(), DraftingModel::luna);
    EXPECT_EQ(defaults.stringValue(u"openaiModel"_s), u"gpt-6-luna"_s);
    EXPECT_EQ(configurationChanges, 1);
}

TEST_F(AccountStoreTest, TheCloudServiceCheckSettlesOnTheHealthReply)
{
    const struct {
        const char* name;
        std::optional<bool> enabled; // none: the request fails
        Status status;
    } cases[] = {
        {"enabled", true, Status::enabled},
        {"disabled", false, Status::disabled},
        {"failed", std::nullopt, Status::unavailable},
    };
    for (const auto& entry : cases) {
        // A new store for each case, so that the status of one does not carry over to the next.
        make();
        // Cleared or set in each round, so a failure does not outlast its case. In the failing
        // case the reply below is only a filler.
        script->failure = entry.enabled ? nullptr
                                        : std::make_exception_ptr(ManagedServiceError(ManagedServiceErrorCase::offline));
        script->reply = {healthReply(entry.enabled.value_or(true)), 200};
        // The gate may answer before the start returns, so the states are
        // collected as published rather than sampled.
        std::vector<Status> published;
        const auto connection = QObject::connect(store.get(), &AccountStore::changed, store.get(),
                                                 [&] { published.push_back(store->aiServiceStatus()); });
        test::runTask(store->checkAIServiceStatus());
        // The handler refers to `published`, which ends with this round, so it must be
        // disconnected before then.
        QObject::disconnect(connection);
        ASSERT_FALSE(published.empty()) << entry.name;
        // The status is announced as being checked before any result, and the time is stamped even
        // when the request fails.
        EXPECT_EQ(published.front(), Status::checking) << entry.name;
        EXPECT_EQ(store->aiServiceStatus(), entry.status) << entry.name;
        EXPECT_EQ(store->aiServiceCheckedAt(), clock.now()) << entry.name;
    }
}

TEST_F(AccountStoreTest, AServiceCheckThatCannotRunOrIsCancelledKeepsItsTimeStamp)
{
    // A second check while one runs does nothing.
    script->reply = {healthReply(true), 200};
    // Starts a second check from inside the first one's request. It has to return without sending
    // anything; the count of one request below shows that it did.
    script->whileSending = [this] { test::runTask(store->checkAIServiceStatus()); };
    test::runTask(store->checkAIServiceStatus());
    EXPECT_EQ(script->requests.size(), 1);
    EXPECT_EQ(store->aiServiceStatus(), Status::enabled);
    // Kept to compare with later: the clock moves on a minute before the cancelled check, so a new
    // stamp would differ.
    const QDateTime checkedAt = *store->aiServiceCheckedAt();

    CancellationToken token;
    script->whileSending = [token] { token.cancel(); };
    clock.advance(1min);
    test::runTask(store->checkAIServiceStatus(token));
    // A cancelled check goes back to `unknown`, not to the earlier `enabled`, while the time of
    // the last finished check stays.
    EXPECT_EQ(store->aiServiceStatus(), Status::unknown);
    EXPECT_EQ(store->aiServiceCheckedAt(), checkedAt);

    make({.withClient = false});
    test::runTask(store->checkAIServiceStatus());
    EXPECT_EQ(store->aiServiceStatus(), Status::unavailable);
    // Without a client nothing was asked, so the service is unavailable but no time of a check is
    // recorded.
    EXPECT_FALSE(store->aiServiceCheckedAt());
}

TEST_F(AccountStoreTest, InPrivateModeTheCheckAsksTheOnDeviceEngineEvenWhileACheckRuns)
{
    defaults.setString(aiModeDefaultsKey, u"privateAI"_s);
    make();
    // Pretends that a check is under way. In cloud mode this would make the call return at once;
    // in Private Mode it must go ahead.
    AccountStoreTestAccess(*store).setAIServiceStatus(Status::checking);
    test::runTask(store->checkAIServiceStatus());
    EXPECT_EQ(store->aiServiceStatus(), Status::disabled);
    EXPECT_EQ(store->aiServiceCheckedAt(), clock.now());
    // The answer came from the engine on this computer; no request went to the service.
    EXPECT_TRUE(script->requests.isEmpty());
}

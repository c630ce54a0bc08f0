/*
 * Checks how the session keeper hands out access tokens, renews them and saves them, driving it
 * through a real account store with a scripted service, a fake keychain and a gate in front of
 * vault saves. A request asks the keeper for a token; a token close to expiry or refused by the
 * service leads to one renewal that the waiting requests share, and the new session is in use at
 * once and then saved. Many tests hold a reply or a save, check the state in between, and release
 * it. The revision ties an adoption to the state it began in, so cancelling makes late results
 * void.
 */
#include "Scrivla/Account/AccountSessionKeeper.h"
#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Support/Json.h"

#include "tests/app/support/AccountStoreTestAccess.h"
#include "tests/app/support/AuthorizedStoreFixture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

// The keeper is tested inside the store that owns it: what it does shows in
// the store's published fields.

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using StoredSession = AccountSessionKeeper::StoredSession;
using platform::WorkspaceNotification;

using test::accountPath;
using test::accountReply;
using test::cancelled;
using test::failureOf;
using test::refreshPath;

namespace {

// Shown while a session is in use but could not be saved because the keyring is locked. A
// successful save takes this notice away again; a keyring that is missing altogether gets a
// different message.
const QString pendingNotice
    = u"Your login is active. Unlock your keyring so Scrivla can save the renewed session before you quit."_s;

const HTTPResult& refused = test::refusedReply;
const HTTPResult& unavailable = test::unavailableReply;

class AccountSessionKeeperTest : public test::AuthorizedStoreFixture {
protected:
    AccountSessionKeeper& keeper() { return store->sessionKeeper(); }

    // Starts an account request without waiting for it. The keeper picks the token and passes it
    // to the operation, which it may run a second time with a renewed one. The client is copied
    // into the operation, so a request still pending does not reach for it through the keeper. A
    // client must be present.
    test::StartedTask<ServiceAccount> startAccountRequest(CancellationToken token = {})
    {
        AccountAuthorizer::AuthorizedOperation<ServiceAccount> operation = [client = *keeper().client(),
                                                                            token](QString accessToken) {
            return client.account(std::move(accessToken), token);
        };
        return test::StartedTask<ServiceAccount>(keeper().authorizedRequest(std::move(operation), token));
    }

    void waitForAll(std::vector<std::unique_ptr<test::StartedTask<ServiceAccount>>>& tasks)
    {
        ASSERT_TRUE(test::waitUntil([&tasks] {
            return std::all_of(tasks.begin(), tasks.end(), [](const auto& task) { return task->done(); });
        }));
    }

    // Requests sent after the start-up refresh.
    QStringList accountTokensSinceStart() const { return service.tokens(accountPath); }

    // Adopts `session` under the current revision and waits for the save.
    void adopt(const ServiceSession& session) { test::runTask(keeper().adoptSession(session, keeper().revision())); }

    void fire(WorkspaceNotification notification)
    {
        workspace.postSystemNotification(notification);
        test::processEvents();
    }
};

} // namespace

TEST(AccountSessionKeeperStoredSession, RequiresBothMembersAndIgnoresOthers)
{
    const StoredSession record{
        .origin = u"https://service.example"_s,
        .session = {.accessToken = u"a"_s, .expiresAt = 1.5e9, .refreshToken = std::nullopt, .email = u"e@x"_s}};
    // An absent refresh token is left out of the text altogether, not written as null, and a whole
    // expiry such as 1.5e9 is written as 1500000000.0. Reading takes the plain integer as well,
    // and the members in another order.
    const json::Json encoded = record.toJson();
    EXPECT_EQ(json::serialize(encoded),
              R"({"origin":"https://service.example","session":{"accessToken":"a","expiresAt":1500000000.0,"email":"e@x"}})");
    EXPECT_EQ(json::decode<StoredSession>(json::parse(
                  R"({"extra":1,"session":{"expiresAt":1500000000,"email":"e@x","accessToken":"a"},"origin":"https://service.example"})")),
              record);
    // In turn: no session, no origin, an origin that is a number, and a session that is a string.
    // Both members must be there and have the right type; no default stands in.
    for (const char* text : {R"({"origin":"https://service.example"})",
                             R"({"session":{"accessToken":"a","expiresAt":1}})",
                             R"({"origin":7,"session":{"accessToken":"a","expiresAt":1}})",
                             R"({"origin":"https://service.example","session":"a"})"})
        EXPECT_THROW(json::decode<StoredSession>(json::parse(text)), json::JsonError) << text;
}
// Ten requests meet a token close to expiry while the refresh reply is held back, so all ten wait
// on the one renewal. A second renewal would show as another entry in the list of refresh tokens.
TEST_F(AccountSessionKeeperTest, TenConcurrentCallersShareOneRenewal)
{
    const ServiceSession original = signedInSession();
    // The answer carries neither refresh token nor e-mail: the old ones stay.
    signInNearExpiry(original);

    std::vector<std::unique_ptr<test::StartedTask<ServiceAccount>>> callers;
    for (int i = 0; i < 10; ++i)
        callers.push_back(std::make_unique<test::StartedTask<ServiceAccount>>(startAccountRequest()));
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    EXPECT_TRUE(store->isRenewingSession());
    EXPECT_EQ(service.tokens(refreshPath).size(), 1);
    EXPECT_EQ(QString::fromUtf8(service.requests().back().body), uR"({"refreshToken":"%1"})"_s.arg(*original.refreshToken));

    service.release();
    waitForAll(callers);
    for (auto& caller : callers)
        EXPECT_EQ(caller->get().email, original.email);
    EXPECT_EQ(service.count(refreshPath), 1);
    EXPECT_EQ(accountTokensSinceStart(), QStringList(10, u"renewed"_s));
    EXPECT_FALSE(store->isRenewingSession());

    // The expiry is read back from the keeper, so this comparison tests the other three fields;
    // the same value is then expected in the keyring.
    const ServiceSession expected{.accessToken = u"renewed"_s, .expiresAt = keeper().session()->expiresAt,
                                  .refreshToken = original.refreshToken, .email = original.email};
    EXPECT_EQ(keeper().session(), expected);
    // The save may still be under way when the callers are done, so the vault's work is finished
    // before the saved login is read.
    drainVault();
    ASSERT_TRUE(savedLogin());
    EXPECT_EQ(savedLogin()->session, expected);
    EXPECT_FALSE(keeper().pendingSessionSave());
}
// The margin is 45 seconds and the comparison strict: with 46 left the token is used as it is,
// with exactly 45 it is renewed, and so is one that expired 5 seconds ago.
TEST_F(AccountSessionKeeperTest, ATokenIsUsedOnlyWhileItOutlivesTheMarginStrictly)
{
    for (const auto& [left, renews] : {std::pair{46.0, false}, {45.0, true}, {10.0, true}, {-5.0, true}}) {
        signIn(signedInSession());
        leaveOnTheToken(left);
        service.on(refreshPath, {renewal(u"renewed"_s)});
        // The count is taken anew in each round and subtracted afterwards, so a refresh from an
        // earlier round or from signing in does not add to this one.
        const int refreshes = service.count(refreshPath);
        test::runTask(keeper().validAccessToken(std::nullopt));
        EXPECT_EQ(service.count(refreshPath) - refreshes, renews ? 1 : 0) << left << " seconds left";
    }
}
// The scripted account replies are used in order: the first request, with the old token, is
// refused; the keeper renews and runs the same operation again with the new token, which gets the
// second reply.
TEST_F(AccountSessionKeeperTest, ARefusedTokenIsRenewedAndTheRequestRunsOnceMore)
{
    signIn(signedInSession());
    service.on(refreshPath, {renewal(u"renewed"_s)});
    service.on(accountPath, {refused, accountReply(u"new@example.com"_s)});
    const ServiceAccount account = test::runTask(keeper().authorizedRequest<ServiceAccount>(
        [client = *keeper().client()](QString token) { return client.account(std::move(token), {}); }));
    EXPECT_EQ(account.email, u"new@example.com"_s);
    EXPECT_EQ(accountTokensSinceStart(), (QStringList{u"access-ada@example.com"_s, u"renewed"_s}));
    EXPECT_EQ(service.count(refreshPath), 1);
    EXPECT_FALSE(store->requiresReauthentication());

    // A failure of another kind is handed back at once: no renewal, no rerun.
    service.on(accountPath, {unavailable});
    auto failed = startAccountRequest();
    failed.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(failed), ManagedServiceErrorCase::unavailable);
    // Two account requests from the first part plus this single one; a rerun would have made it
    // four.
    EXPECT_EQ(accountTokensSinceStart().size(), 3);
    EXPECT_EQ(service.count(refreshPath), 1);
}
// The single scripted reply answers both attempts, so the renewed token is refused as well. The
// keeper then stops after one renewal and one rerun instead of going round again. It marks the
// store as needing a new sign-in but leaves it signed in.
TEST_F(AccountSessionKeeperTest, ATokenRefusedTwiceAsksForANewSignInAndStopsAllTraffic)
{
    signIn(signedInSession());
    service.on(refreshPath, {renewal(u"renewed"_s)});
    service.on(accountPath, {refused});
    auto first = startAccountRequest();
    first.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(first), ManagedServiceErrorCase::signInRequired);
    EXPECT_EQ(accountTokensSinceStart(), (QStringList{u"access-ada@example.com"_s, u"renewed"_s}));
    EXPECT_EQ(service.count(refreshPath), 1);
    EXPECT_TRUE(store->requiresReauthentication());
    EXPECT_TRUE(store->needsSignInToDraft());
    EXPECT_TRUE(store->isSignedIn()) << "the account store never signs out on its own";

    const qsizetype sent = service.requests().size();
    auto later = startAccountRequest();
    later.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(later), ManagedServiceErrorCase::signInRequired);
    EXPECT_EQ(service.requests().size(), sent);
}
// Passing the current token as refused starts a renewal regardless of the time it has left. The
// held reply keeps that renewal in flight while a plain account request arrives.
TEST_F(AccountSessionKeeperTest, ARenewalInFlightServesEveryTokenRequest)
{
    const ServiceSession original = signedInSession();
    signIn(original);
    service.on(refreshPath, {renewal(u"renewed"_s)});
    service.hold(refreshPath);
    auto rejecting = test::StartedTask<QString>(keeper().validAccessToken(original.accessToken));
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));

    // Its own token is far from expiry, yet the request waits for the renewal.
    auto waiting = startAccountRequest();
    test::processEvents();
    EXPECT_FALSE(waiting.done());
    EXPECT_TRUE(accountTokensSinceStart().isEmpty());

    service.release();
    ASSERT_TRUE(test::waitUntil([&] { return rejecting.done() && waiting.done(); }));
    EXPECT_EQ(rejecting.get(), u"renewed"_s);
    EXPECT_EQ(waiting.get().email, original.email);
    EXPECT_EQ(accountTokensSinceStart(), QStringList{u"renewed"_s});

    // Refused again after another request renewed it: the new token, no
    // second renewal.
    EXPECT_EQ(test::runTask(keeper().validAccessToken(original.accessToken)), u"renewed"_s);
    EXPECT_EQ(service.count(refreshPath), 1);
}
TEST_F(AccountSessionKeeperTest, AStoreThatGoesMidRenewalEndsEveryWaiterAsCancelled)
{
    // The first request starts the renewal, the token request joins it.
    signInNearExpiry(signedInSession());
    auto request = startAccountRequest();
    auto token = test::StartedTask<QString>(keeper().validAccessToken(std::nullopt));
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    // The reply is released only after the store and its keeper are gone, so nobody is left to
    // adopt it. Both waiters must still end, or a caller would hang for good. From here on
    // keeper() must not be called, as it goes through the store.
    store.reset();
    service.release();
    ASSERT_TRUE(test::waitUntil([&] { return token.done() && request.done(); }));
    EXPECT_TRUE(cancelled(request));
    EXPECT_TRUE(cancelled(token));
    EXPECT_TRUE(accountTokensSinceStart().isEmpty());
}
// A refused refresh means the login itself is no longer accepted, so the store asks for a new
// sign-in; an unavailable service says nothing about the login, and a later request may try again.
// In both cases the old session stays in place.
TEST_F(AccountSessionKeeperTest, AFailedRenewalReachesEveryWaiter)
{
    struct Case {
        const char* name;
        HTTPResult refreshReply;
        ManagedServiceErrorCase failure;
        bool reauthenticate;
    };
    for (const Case& entry : {Case{"refused", refused, ManagedServiceErrorCase::signInRequired, true},
                              Case{"unavailable", unavailable, ManagedServiceErrorCase::unavailable, false}}) {
        const ServiceSession original = signedInSession();
        signInNearExpiry(original, entry.refreshReply);
        std::vector<CancellationToken> tokens(3);
        std::vector<std::unique_ptr<test::StartedTask<ServiceAccount>>> callers;
        for (const CancellationToken& token : tokens)
            callers.push_back(std::make_unique<test::StartedTask<ServiceAccount>>(startAccountRequest(token)));
        ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; })) << entry.name;
        // A caller cancelled meanwhile still receives the renewal's failure.
        tokens[1].cancel();
        service.release();
        waitForAll(callers);
        for (auto& caller : callers)
            EXPECT_EQ(failureOf<ManagedServiceError>(*caller), entry.failure) << entry.name;
        EXPECT_EQ(service.count(refreshPath), 1) << entry.name;
        EXPECT_TRUE(accountTokensSinceStart().isEmpty()) << entry.name;
        EXPECT_EQ(store->requiresReauthentication(), entry.reauthenticate) << entry.name;
        EXPECT_FALSE(store->isRenewingSession()) << entry.name;
        EXPECT_EQ(keeper().session(), original) << entry.name;

        // After a passing failure the next request tries a new renewal.
        service.on(refreshPath, {renewal(u"renewed"_s)});
        auto next = startAccountRequest();
        next.wait();
        // After the refusal the new request fails without traffic, so the refresh count stays at 1
        // even though a good reply is ready. After the outage it renews, which makes 2.
        if (entry.reauthenticate) {
            EXPECT_EQ(failureOf<ManagedServiceError>(next), ManagedServiceErrorCase::signInRequired);
            EXPECT_EQ(service.count(refreshPath), 1);
        } else {
            EXPECT_EQ(next.get().email, original.email);
            EXPECT_EQ(service.count(refreshPath), 2);
        }
        service.on(refreshPath, {});
        destroy();
    }
}
TEST_F(AccountSessionKeeperTest, ACancelledCallerLeavesTheRenewalToTheOthers)
{
    signInNearExpiry(signedInSession());
    // Each token handed to a caller is a copy that shares its state with the one kept here, so
    // cancelling the element in this vector reaches the request already started.
    std::vector<CancellationToken> tokens(3);
    std::vector<std::unique_ptr<test::StartedTask<ServiceAccount>>> callers;
    for (const CancellationToken& token : tokens)
        callers.push_back(std::make_unique<test::StartedTask<ServiceAccount>>(startAccountRequest(token)));
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));

    // The first caller started the renewal; cancelling it does not stop it.
    tokens[0].cancel();
    tokens[1].cancel();
    test::processEvents();
    EXPECT_EQ(service.waiting(), 1);
    EXPECT_FALSE(callers[0]->done()) << "a cancelled caller waits for the renewal to end";

    service.release();
    waitForAll(callers);
    EXPECT_TRUE(cancelled(*callers[0]));
    EXPECT_TRUE(cancelled(*callers[1]));
    EXPECT_EQ(callers[2]->get().email, u"ada@example.com"_s);
    // Only the third caller goes on to the account request: the two cancelled ones end once the
    // renewal is over and send nothing.
    EXPECT_EQ(accountTokensSinceStart(), QStringList{u"renewed"_s});
    EXPECT_EQ(keeper().session()->accessToken, u"renewed"_s);
    EXPECT_FALSE(store->isRenewingSession());
}
// Stopping the store, unlike cancelling single callers, ends the shared renewal itself: its
// request is withdrawn, the waiters are cancelled and the old session stays both in use and in the
// keyring. This is not taken for a refusal, so no new sign-in is asked for.
TEST_F(AccountSessionKeeperTest, CancellingPendingWorkEndsTheRenewalUnadopted)
{
    const ServiceSession original = signedInSession();
    signInNearExpiry(original);
    auto first = startAccountRequest();
    auto second = startAccountRequest();
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));

    store->stop();
    EXPECT_FALSE(store->isRenewingSession());
    ASSERT_TRUE(test::waitUntil([&] { return first.done() && second.done(); }));
    EXPECT_TRUE(cancelled(first));
    EXPECT_TRUE(cancelled(second));
    EXPECT_TRUE(test::waitUntil([this] { return service.waiting() == 0; })) << "the refresh request is cancelled";
    service.release();
    test::processEvents();
    EXPECT_EQ(keeper().session(), original);
    EXPECT_TRUE(accountTokensSinceStart().isEmpty());
    EXPECT_FALSE(store->requiresReauthentication());
    drainVault();
    EXPECT_EQ(savedLogin()->session, original);
}
// Three states are tried in turn: no client, a client without a session, and an expired token with
// nothing to renew it by. The first is reported as missing configuration, the other two as a
// needed sign-in.
TEST_F(AccountSessionKeeperTest, TokenRequestsFailBeforeAnyTrafficWhenNoSessionCanServe)
{
    make({.withClient = false, .transport = service.transport()});
    auto noClient = test::StartedTask<QString>(keeper().validAccessToken(std::nullopt));
    noClient.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(noClient), ManagedServiceErrorCase::notConfigured);

    make({.transport = service.transport()});
    waitForStartupRestore();
    auto noSession = test::StartedTask<QString>(keeper().validAccessToken(std::nullopt));
    noSession.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(noSession), ManagedServiceErrorCase::signInRequired);

    // An expired token without a refresh token cannot be renewed.
    ServiceSession withoutRefresh = signedInSession();
    withoutRefresh.refreshToken = u""_s;
    signIn(withoutRefresh);
    leaveOnTheToken(0);
    const qsizetype sent = service.requests().size();
    auto expired = test::StartedTask<QString>(keeper().validAccessToken(std::nullopt));
    expired.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(expired), ManagedServiceErrorCase::signInRequired);
    EXPECT_TRUE(store->requiresReauthentication());
    EXPECT_EQ(service.requests().size(), sent);
}
// The session adopted while the keyring is locked is used at once and kept as pending, and
// adopting it does not throw. A later token request tries the save again first, but a failed save
// must not hold up the request.
TEST_F(AccountSessionKeeperTest, ATokenRequestFirstRetriesAPendingSave)
{
    signIn(signedInSession());
    keychain->setLocked(true);
    const ServiceSession renewed = signedInSession(u"grace@example.com"_s);
    test::runTask(keeper().adoptSession(renewed, keeper().revision()));
    ASSERT_EQ(keeper().pendingSessionSave(), renewed);
    // The gate counts save attempts, not successes: the one that fails on the locked keyring still
    // adds 1, and the one that succeeds makes it 2.
    const int saves = vaultSaves->passed();

    // Still locked: the session stays pending and the request goes on.
    auto locked = startAccountRequest();
    locked.wait();
    EXPECT_EQ(locked.get().email, u"ada@example.com"_s);
    EXPECT_EQ(vaultSaves->passed(), saves + 1);
    EXPECT_EQ(keeper().pendingSessionSave(), renewed);
    EXPECT_EQ(accountTokensSinceStart(), QStringList{renewed.accessToken});

    keychain->setLocked(false);
    auto unlocked = startAccountRequest();
    unlocked.wait();
    EXPECT_EQ(vaultSaves->passed(), saves + 2);
    EXPECT_FALSE(keeper().pendingSessionSave());
    EXPECT_EQ(savedLogin()->session, renewed);
}
TEST_F(AccountSessionKeeperTest, AFailedSilentSaveKeepsTheSessionPendingUntilAReturnSavesIt)
{
    waitForStartupRestore();
    keychain->setLocked(true);
    const ServiceSession renewed = signedInSession(u"grace@example.com"_s);
    adopt(renewed);
    EXPECT_EQ(keeper().session(), renewed);
    EXPECT_EQ(store->email(), u"grace@example.com"_s);
    EXPECT_EQ(keeper().pendingSessionSave(), renewed);
    EXPECT_EQ(store->notice(), pendingNotice);
    EXPECT_EQ(store->sessionStatusText(), u"Login active \u00B7 waiting to save in your keyring."_s);
    EXPECT_FALSE(savedLogin());

    // Still locked: the retry fails quietly and the session stays pending.
    AccountStoreTestAccess(*store).setNotice(std::nullopt);
    // The notice was just cleared by hand, so its coming back proves that the retry has run and
    // failed.
    fire(WorkspaceNotification::didWake);
    ASSERT_TRUE(test::waitUntil([this] { return store->notice() == pendingNotice; }));
    EXPECT_EQ(keeper().pendingSessionSave(), renewed);
    // One attempt from the adoption and one from the wake; the three returns below add a single
    // third.
    EXPECT_EQ(vaultSaves->passed(), 2);

    // Three returns at once start one retry.
    keychain->setLocked(false);
    // With the gate closed the first retry stays under way while the other two returns arrive, and
    // those must not queue saves of their own.
    vaultSaves->close();
    fire(WorkspaceNotification::didWake);
    fire(WorkspaceNotification::sessionDidBecomeActive);
    activation.announceActivation();
    test::processEvents();
    ASSERT_TRUE(test::waitUntil([this] { return vaultSaves->waiting() == 1; }));
    vaultSaves->open();
    ASSERT_TRUE(test::waitUntil([this] { return !keeper().pendingSessionSave(); }));
    drainVault();
    EXPECT_EQ(vaultSaves->passed(), 3);
    EXPECT_FALSE(store->notice());
    EXPECT_EQ(savedLogin(), (StoredSession{.origin = baseURL, .session = renewed}));
    EXPECT_EQ(store->sessionStatusText(), u"Saved in your keyring \u00B7 renews automatically."_s);
}
// Without a secret store there is nothing to unlock: the notice says what is
// missing, and the session is saved once a store runs.
TEST_F(AccountSessionKeeperTest, WithoutASecretStoreTheSessionWaitsForOneWithoutAskingToUnlock)
{
    waitForStartupRestore();
    keychain->setAvailable(false);
    const ServiceSession renewed = signedInSession(u"grace@example.com"_s);
    adopt(renewed);
    EXPECT_EQ(keeper().pendingSessionSave(), renewed);
    EXPECT_EQ(store->notice(), platform::noSecretStoreMessage());

    keychain->setAvailable(true);
    store->secretStoreAppeared();
    ASSERT_TRUE(test::waitUntil([this] { return !keeper().pendingSessionSave(); }));
    drainVault();
    EXPECT_FALSE(store->notice());
    EXPECT_EQ(savedLogin(), (StoredSession{.origin = baseURL, .session = renewed}));
}
// A successful save takes away only the notice about waiting for the keyring. One that says
// something else must survive, or the user would miss it.
TEST_F(AccountSessionKeeperTest, ASuccessfulSaveLeavesANoticeOfAnotherKindAlone)
{
    waitForStartupRestore();
    AccountStoreTestAccess(*store).setNotice(u"Signed out on this computer."_s);
    adopt(signedInSession());
    EXPECT_FALSE(keeper().pendingSessionSave());
    EXPECT_EQ(store->notice(), u"Signed out on this computer."_s);
}
TEST_F(AccountSessionKeeperTest, ASaveFinishingAfterANewerAdoptionLeavesTheNewerPending)
{
    waitForStartupRestore();
    const ServiceSession first = signedInSession(u"first@example.com"_s);
    const ServiceSession second = signedInSession(u"second@example.com"_s);
    vaultSaves->close();
    test::StartedTask<void> firstAdoption(keeper().adoptSession(first, keeper().revision()));
    ASSERT_TRUE(test::waitUntil([this] { return vaultSaves->waiting() == 1; }));
    test::StartedTask<void> secondAdoption(keeper().adoptSession(second, keeper().revision()));
    EXPECT_EQ(keeper().session(), second);

    vaultSaves->letOnePass();
    firstAdoption.wait();
    firstAdoption.get();
    // The first save has ended, but what is pending is by now the second session. Clearing it here
    // would lose track of the second session if its own save then failed.
    EXPECT_EQ(keeper().pendingSessionSave(), second);
    EXPECT_FALSE(secondAdoption.done());

    vaultSaves->letOnePass();
    secondAdoption.wait();
    secondAdoption.get();
    EXPECT_FALSE(keeper().pendingSessionSave());
    EXPECT_EQ(savedLogin(), (StoredSession{.origin = baseURL, .session = second}));
}
// Three refusals: a revision that is already stale, a revision that changes during the save, and a
// store without a client under its current revision. In each the caller gets a CancellationError,
// so it cannot take its session for adopted.
TEST_F(AccountSessionKeeperTest, AnAdoptionUnderAnotherRevisionOrWithoutAClientChangesNothing)
{
    waitForStartupRestore();
    const QUuid stale = keeper().revision();
    // Cancelling pending work gives the keeper a new revision, so the one read before it no longer
    // matches.
    store->cancelPendingWork();
    EXPECT_THROW(test::runTask(keeper().adoptSession(signedInSession(), stale)), CancellationError);

    // The revision changes while the save runs: the caller hears of it, and
    // the cancellation has already dropped the pending session.
    vaultSaves->close();
    test::StartedTask<void> adoption(keeper().adoptSession(signedInSession(), keeper().revision()));
    ASSERT_TRUE(test::waitUntil([this] { return vaultSaves->waiting() == 1; }));
    store->cancelPendingWork();
    vaultSaves->open();
    adoption.wait();
    EXPECT_THROW(adoption.get(), CancellationError);
    EXPECT_FALSE(keeper().pendingSessionSave());
    EXPECT_FALSE(store->notice());

    make({.withClient = false});
    EXPECT_THROW(test::runTask(keeper().adoptSession(signedInSession(), keeper().revision())), CancellationError);
    EXPECT_FALSE(keeper().session());
    EXPECT_FALSE(store->email());
}

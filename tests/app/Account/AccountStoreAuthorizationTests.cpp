/*
 * Runs an account store against a scripted HTTP service, a test clock and a lockable keychain, and
 * checks how access tokens are handed out, renewed, shared and refused. The usual path is to sign
 * in, script the replies for a path, start one or more tasks, and compare each outcome with the
 * requests and tokens the service recorded. Tests about concurrency hold a reply so that callers
 * pile up behind it, act on the store meanwhile, and then release it. Order matters there: the
 * held request must have arrived before the test cancels, stops or releases, or nothing would be
 * in flight to act on. The later tests take draft generation, the pre-draft queue, the account
 * refresh and on-device translation through the same store.
 */
#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include "tests/app/support/AuthorizedStoreFixture.h"
#include "tests/support/DraftInputFixture.h"
#include "tests/support/ScriptedReplyEngine.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Connection = AccountStore::Connection;

using test::accountPath;
using test::accountReply;
using test::cancelled;
using test::failureOf;
using test::refreshPath;

namespace {

const QString draftsPath = u"v1/drafts"_s;
const QString queuePath = u"v1/predrafts/queue"_s;

// Bound by reference, so the shared replies are not copied while statics are still being
// initialised.
const HTTPResult& refused = test::refusedReply;
const HTTPResult& unavailable = test::unavailableReply;

// Spliced into draftsReply as the value of its last key, so it has to stay one complete JSON
// object. The model "m" is the value a test later looks for in the stored diagnostics.
const char* const diagnosticsJSON
    = R"({"promptVersion":"p","route":"r","initialSlot":"a","finalSlot":"a","model":"m","attempts":1,)"
      R"("inputTokens":1,"outputTokens":1,"estimatedNanodollars":1,"spendKnown":true,"completeMs":5,"success":true})";

// The first piece is wrapped in a QByteArray so that + appends to it; two plain character pointers
// cannot be added. The final brace closes the outer object, not the diagnostics.
const HTTPResult draftsReply{QByteArray(R"({"suggestions":[{"label":"Natural","text":"Friday works."},)"
                                       R"({"label":"Alternative","text":"Friday works well."}],"diagnostics":)")
                                 + diagnosticsJSON + "}",
                             200};

// Adds helpers for account requests that overlap: one starts a request without waiting for it, the
// other waits for a whole group.
class AccountStoreAuthorizationTest : public test::AuthorizedStoreFixture {
protected:
    // Returns while the request may still be running, so a test can act on it midway. The same
    // cancellation token goes to the store and to the client call, so it covers both the wait for
    // an access token and the request itself. The store must have a client, because the pointer is
    // dereferenced.
    test::StartedTask<ServiceAccount> startAccountRequest(CancellationToken token = {})
    {
        // The client and the token are captured by value, because the operation can outlive this
        // function and must not reach back through a store that a test destroys.
        AccountStore::AuthorizedOperation<ServiceAccount> operation = [client = *store->client(),
                                                                       token](QString accessToken) {
            // The store may call this twice, the second time with a renewed access token, so the
            // captured values are left intact for another run.
            return client.account(std::move(accessToken), token);
        };
        return test::StartedTask<ServiceAccount>(store->authorizedRequest(std::move(operation), token));
    }

    // Returns nothing because a fatal GoogleTest assertion can only be used in a function without
    // a result.
    void waitForAll(std::vector<std::unique_ptr<test::StartedTask<ServiceAccount>>>& tasks)
    {
        ASSERT_TRUE(test::waitUntil([&tasks] {
            return std::all_of(tasks.begin(), tasks.end(), [](const auto& task) { return task->done(); });
        }));
    }

    // Requests sent after the start-up refresh.
    QStringList accountTokensSinceStart() const { return service.tokens(accountPath); }
};

} // namespace

// Ten callers find the token too close to expiry. The first starts a renewal and the rest join it,
// so the service sees one refresh and then ten account requests, each with the renewed token.
TEST_F(AccountStoreAuthorizationTest, TenConcurrentCallersShareOneRenewal)
{
    const ServiceSession original = signedInSession();
    // The answer carries neither refresh token nor e-mail: the old ones stay.
    signInNearExpiry(original);

    std::vector<std::unique_ptr<test::StartedTask<ServiceAccount>>> callers;
    for (int i = 0; i < 10; ++i)
        callers.push_back(std::make_unique<test::StartedTask<ServiceAccount>>(startAccountRequest()));
    // The refresh reply is held, so exactly one request waits at the service however many callers
    // wait in the store.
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

    // The expiry is copied from the store itself, so this comparison covers both tokens and the
    // e-mail but says nothing about the new lifetime.
    const ServiceSession expected{.accessToken = u"renewed"_s, .expiresAt = store->session()->expiresAt,
                                  .refreshToken = original.refreshToken, .email = original.email};
    EXPECT_EQ(store->session(), expected);
    // Saving can lag behind the callers, so the vault is drained before the saved login is read.
    drainVault();
    ASSERT_TRUE(savedLogin());
    EXPECT_EQ(savedLogin()->session, expected);
    EXPECT_FALSE(store->pendingSessionSave());
}

// Pins the margin at 45 seconds, with the boundary itself counting as too short: 46 seconds left
// keeps the token, exactly 45 renews it.
TEST_F(AccountStoreAuthorizationTest, ATokenIsUsedOnlyWhileItOutlivesTheMarginStrictly)
{
    // The last entry is a token that expired five seconds ago; it takes the same route as one
    // inside the margin.
    for (const auto& [left, renews] : {std::pair{46.0, false}, {45.0, true}, {10.0, true}, {-5.0, true}}) {
        signIn(signedInSession());
        leaveOnTheToken(left);
        service.on(refreshPath, {renewal(u"renewed"_s)});
        // Counted before the call, so the difference shows this round's renewal alone: 0 for 46
        // seconds, 1 for the others.
        const int refreshes = service.count(refreshPath);
        test::runTask(store->validAccessToken(std::nullopt));
        EXPECT_EQ(service.count(refreshPath) - refreshes, renews ? 1 : 0) << left << " seconds left";
    }
}

// A refusal by the service triggers a renewal even though the token looked good by the clock, and
// the operation is then called again with the new token.
TEST_F(AccountStoreAuthorizationTest, ARefusedTokenIsRenewedAndTheRequestRunsOnceMore)
{
    signIn(signedInSession());
    service.on(refreshPath, {renewal(u"renewed"_s)});
    // The first attempt takes the refusal and the rerun takes the account, so the address proves
    // that the caller gets the second answer.
    service.on(accountPath, {refused, accountReply(u"new@example.com"_s)});
    const ServiceAccount account = test::runTask(store->authorizedRequest<ServiceAccount>(
        [client = *store->client()](QString token) { return client.account(std::move(token), {}); }));
    EXPECT_EQ(account.email, u"new@example.com"_s);
    EXPECT_EQ(accountTokensSinceStart(), (QStringList{u"access-ada@example.com"_s, u"renewed"_s}));
    EXPECT_EQ(service.count(refreshPath), 1);
    EXPECT_FALSE(store->requiresReauthentication());

    // A failure of another kind is handed back at once: no renewal, no rerun.
    service.on(accountPath, {unavailable});
    auto failed = startAccountRequest();
    failed.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(failed), ManagedServiceErrorCase::unavailable);
    // Two requests from the first half plus one now make three, so the unavailable request was
    // sent once.
    EXPECT_EQ(accountTokensSinceStart().size(), 3);
    EXPECT_EQ(service.count(refreshPath), 1);
}

// The rerun is the last attempt. A second refusal ends in signInRequired, and the store remembers
// that, so later requests fail without reaching the service.
TEST_F(AccountStoreAuthorizationTest, ATokenRefusedTwiceAsksForANewSignInAndStopsAllTraffic)
{
    signIn(signedInSession());
    service.on(refreshPath, {renewal(u"renewed"_s)});
    // The one scripted reply answers both attempts, so the renewed token is refused as well.
    service.on(accountPath, {refused});
    auto first = startAccountRequest();
    first.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(first), ManagedServiceErrorCase::signInRequired);
    EXPECT_EQ(accountTokensSinceStart(), (QStringList{u"access-ada@example.com"_s, u"renewed"_s}));
    EXPECT_EQ(service.count(refreshPath), 1);
    EXPECT_TRUE(store->requiresReauthentication());
    EXPECT_TRUE(store->needsSignInToDraft());
    EXPECT_TRUE(store->isSignedIn()) << "the account store never signs out on its own";

    // Taken after the first failure, so any further request of whatever kind, a refresh included,
    // would change the total.
    const qsizetype sent = service.requests().size();
    auto later = startAccountRequest();
    later.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(later), ManagedServiceErrorCase::signInRequired);
    EXPECT_EQ(service.requests().size(), sent);
}

TEST_F(AccountStoreAuthorizationTest, ARenewalInFlightServesEveryTokenRequest)
{
    const ServiceSession original = signedInSession();
    signIn(original);
    service.on(refreshPath, {renewal(u"renewed"_s)});
    service.hold(refreshPath);
    // Passing a token as refused asks for a renewal although it has not expired; with std::nullopt
    // only the remaining lifetime would decide.
    auto rejecting = test::StartedTask<QString>(store->validAccessToken(original.accessToken));
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));

    // Its own token is far from expiry, yet the request waits for the renewal.
    auto waiting = startAccountRequest();
    // Gives the second request the chance to go ahead; without this turn of the event loop,
    // finding it unfinished would prove little.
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
    EXPECT_EQ(test::runTask(store->validAccessToken(original.accessToken)), u"renewed"_s);
    EXPECT_EQ(service.count(refreshPath), 1);
}

// Destroying the store has to finish the tasks suspended on it, not leave them hanging. They end
// as cancelled, and no account request goes out even though the refresh reply is released
// afterwards.
TEST_F(AccountStoreAuthorizationTest, AStoreThatGoesMidRenewalEndsEveryWaiterAsCancelled)
{
    // The first request starts the renewal, the token request joins it.
    signInNearExpiry(signedInSession());
    auto request = startAccountRequest();
    auto token = test::StartedTask<QString>(store->validAccessToken(std::nullopt));
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    // Must come after the refresh has reached the service and before the release, so that the
    // reply finds no store to adopt it.
    store.reset();
    service.release();
    ASSERT_TRUE(test::waitUntil([&] { return token.done() && request.done(); }));
    EXPECT_TRUE(cancelled(request));
    EXPECT_TRUE(cancelled(token));
    EXPECT_TRUE(accountTokensSinceStart().isEmpty());
}

// One failed renewal is shared just as a successful one is: all three callers get the same error.
// What differs is the aftermath, since a refusal blocks later requests while an unavailable
// service leaves the next one free to try again.
TEST_F(AccountStoreAuthorizationTest, AFailedRenewalReachesEveryWaiter)
{
    // One way for the refresh to fail, with the error the callers should see and whether the store
    // should then insist on a new sign-in.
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
        // Neither failure discards the session; the old tokens and e-mail stay in place.
        EXPECT_EQ(store->session(), original) << entry.name;

        // After a passing failure the next request tries a new renewal.
        service.on(refreshPath, {renewal(u"renewed"_s)});
        auto next = startAccountRequest();
        next.wait();
        // A good renewal is scripted in both cases. After a refusal it goes unused and the refresh
        // count stays at 1; after an unavailable service it is fetched and the count becomes 2.
        if (entry.reauthenticate) {
            EXPECT_EQ(failureOf<ManagedServiceError>(next), ManagedServiceErrorCase::signInRequired);
            EXPECT_EQ(service.count(refreshPath), 1);
        } else {
            EXPECT_EQ(next.get().email, original.email);
            EXPECT_EQ(service.count(refreshPath), 2);
        }
        // Clears the script and destroys the store, so the next case starts with its own reply and
        // session.
        service.on(refreshPath, {});
        destroy();
    }
}

// Cancelling a caller does not touch the shared renewal, not even for the caller that started it.
// Once the renewal succeeds, the cancelled callers end as cancelled without sending anything, and
// the third goes on with the new token.
TEST_F(AccountStoreAuthorizationTest, ACancelledCallerLeavesTheRenewalToTheOthers)
{
    signInNearExpiry(signedInSession());
    // The tokens stay here while copies go into the requests. Copies share their state, so
    // cancelling one of these reaches the matching request.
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
    // Three callers but a single account request: the two cancelled ones stopped after the
    // renewal.
    EXPECT_EQ(accountTokensSinceStart(), QStringList{u"renewed"_s});
    EXPECT_EQ(store->session()->accessToken, u"renewed"_s);
    EXPECT_FALSE(store->isRenewingSession());
}

// Stopping the store goes further than cancelling a caller: the renewal itself is cancelled and
// its result is never adopted, neither in memory nor in the vault.
TEST_F(AccountStoreAuthorizationTest, CancellingPendingWorkEndsTheRenewalUnadopted)
{
    const ServiceSession original = signedInSession();
    signInNearExpiry(original);
    auto first = startAccountRequest();
    auto second = startAccountRequest();
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));

    store->stop();
    // Checked before any events run, so the flag has to drop within stop() itself.
    EXPECT_FALSE(store->isRenewingSession());
    ASSERT_TRUE(test::waitUntil([&] { return first.done() && second.done(); }));
    EXPECT_TRUE(cancelled(first));
    EXPECT_TRUE(cancelled(second));
    EXPECT_TRUE(test::waitUntil([this] { return service.waiting() == 0; })) << "the refresh request is cancelled";
    // Releases the reply after the cancellation and lets events run, so that a late adoption would
    // show in the session below.
    service.release();
    test::processEvents();
    EXPECT_EQ(store->session(), original);
    EXPECT_TRUE(accountTokensSinceStart().isEmpty());
    EXPECT_FALSE(store->requiresReauthentication());
    drainVault();
    EXPECT_EQ(savedLogin()->session, original);
}

// Three states in which no token can be had: no client, no session, and an expired session that
// cannot be renewed. The error tells a missing client, notConfigured, from the other two,
// signInRequired.
TEST_F(AccountStoreAuthorizationTest, TokenRequestsFailBeforeAnyTrafficWhenNoSessionCanServe)
{
    make({.withClient = false, .transport = service.transport()});
    auto noClient = test::StartedTask<QString>(store->validAccessToken(std::nullopt));
    noClient.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(noClient), ManagedServiceErrorCase::notConfigured);

    make({.transport = service.transport()});
    // Lets the start-up restore finish, so the store knows that it has no session and is not still
    // looking for one.
    waitForStartupRestore();
    auto noSession = test::StartedTask<QString>(store->validAccessToken(std::nullopt));
    noSession.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(noSession), ManagedServiceErrorCase::signInRequired);

    // An expired token without a refresh token cannot be renewed.
    ServiceSession withoutRefresh = signedInSession();
    withoutRefresh.refreshToken = u""_s;
    signIn(withoutRefresh);
    // Zero seconds is inside the margin, so the current token cannot be used and a renewal would
    // be needed.
    leaveOnTheToken(0);
    const qsizetype sent = service.requests().size();
    auto expired = test::StartedTask<QString>(store->validAccessToken(std::nullopt));
    expired.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(expired), ManagedServiceErrorCase::signInRequired);
    EXPECT_TRUE(store->requiresReauthentication());
    EXPECT_EQ(service.requests().size(), sent);
}

// Generation goes through the same refuse, renew and rerun path as an account request. Afterwards
// the store replaces its last diagnostics and refreshes the account in the background, after a
// failure as well as a success.
TEST_F(AccountStoreAuthorizationTest, ACloudGenerationKeepsItsDiagnosticsAndRefreshesTheAccount)
{
    signIn(signedInSession());
    // Chosen once by the caller, so that the service can recognise the rerun as the same request.
    const QUuid requestID = QUuid::createUuid();
    service.on(draftsPath, {refused, draftsReply});
    service.on(refreshPath, {renewal(u"renewed"_s)});
    const QList<DraftSuggestion> suggestions =
        test::runTask(store->generateCloudReplies(test::DraftInputFields{}.make(), requestID, nullptr));
    ASSERT_EQ(suggestions.size(), 2);
    EXPECT_EQ(suggestions[0].text, u"Friday works."_s);
    ASSERT_TRUE(store->lastDiagnostics());
    EXPECT_EQ(store->lastDiagnostics()->model, u"m"_s);
    // The retry after the refused token carries the same request id.
    EXPECT_EQ(service.tokens(draftsPath), (QStringList{u"access-ada@example.com"_s, u"renewed"_s}));
    // The token list above already shows two draft requests, so this loop cannot pass by finding
    // none.
    for (const HTTPRequest& request : service.requests()) {
        if (test::requestPath(request) == draftsPath) {
            EXPECT_EQ(request.header("Idempotency-Key"), json::uuidText(requestID).toLatin1());
        }
    }
    // Waits until the background refresh has ended, so that its request is not mixed up with the
    // next generation's. The account count then climbs 1, 2, 3 over the three generations.
    ASSERT_TRUE(test::waitUntil([this] { return service.count(accountPath) == 1 && !store->isRefreshingUsage(); }));

    // A reply without diagnostics leaves none stored.
    service.on(draftsPath, {{R"({"suggestions":[{"label":"Natural","text":"Friday works."},)"
                             R"({"label":"Alternative","text":"Friday works well."}]})",
                             200}});
    test::runTask(store->generateCloudReplies(test::DraftInputFields{}.make(), QUuid::createUuid(), nullptr));
    EXPECT_FALSE(store->lastDiagnostics());
    ASSERT_TRUE(test::waitUntil([this] { return service.count(accountPath) == 2 && !store->isRefreshingUsage(); }));

    // A failed generation refreshes the account too.
    service.on(draftsPath, {unavailable});
    auto failed = test::StartedTask<QList<DraftSuggestion>>(
        store->generateCloudReplies(test::DraftInputFields{}.make(), QUuid::createUuid(), nullptr));
    failed.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(failed), ManagedServiceErrorCase::unavailable);
    EXPECT_TRUE(test::waitUntil([this] { return service.count(accountPath) == 3; }));
}

// The reply to a generation counts only while its account is still current. After stop() the
// caller gets a cancellation, and neither diagnostics nor an account refresh follow.
TEST_F(AccountStoreAuthorizationTest, AGenerationOutlivedByItsAccountEndsCancelledWithoutEffects)
{
    signIn(signedInSession());
    service.on(draftsPath, {draftsReply});
    service.hold(draftsPath);
    auto generation = test::StartedTask<QList<DraftSuggestion>>(
        store->generateCloudReplies(test::DraftInputFields{}.make(), QUuid::createUuid(), nullptr));
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    store->stop();
    service.release(); // the reply arrives for an account that is gone
    ASSERT_TRUE(test::waitUntil([&] { return generation.done(); }));
    EXPECT_TRUE(cancelled(generation));
    EXPECT_FALSE(store->lastDiagnostics());
    // Gives an unwanted refresh time to reach the service before the count is checked.
    test::processEvents();
    EXPECT_EQ(service.count(accountPath), 0) << "no refresh for another account";
}

// In private mode the engine answers the same generation call that otherwise goes to the service,
// and queueing is refused outright. The request total taken after the switch must not move.
TEST_F(AccountStoreAuthorizationTest, PrivateModeKeepsGenerationOnThisMachineAndRefusesTheQueue)
{
    auto engine = std::make_shared<test::ScriptedReplyEngine>();
    signIn(signedInSession(), {.privateEngine = engine});
    test::runTask(store->privateAI().enablePrivateMode());
    const qsizetype sent = service.requests().size();

    const QList<DraftSuggestion> drafted =
        test::runTask(store->generateCloudReplies(test::DraftInputFields{}.make(), QUuid::createUuid(), nullptr));
    // The scripted engine returns one suggestion, where the cloud reply in this file holds two.
    ASSERT_EQ(drafted.size(), 1);
    EXPECT_EQ(engine->inputs.size(), 1);
    EXPECT_FALSE(store->lastDiagnostics());

    // The queue is refused first, whatever else holds.
    auto queued = test::StartedTask<PreDraftQueueResponse>(store->enqueuePreDrafts({}, 10));
    EXPECT_EQ(failureOf<PrivateAIError>(queued), PrivateAIErrorCase::cloudBlocked);
    // The mode set earlier still holds for this new store. Without it, a missing client would give
    // signInRequired; cloudBlocked shows that the mode is checked first.
    make({.withClient = false, .privateEngine = engine});
    auto withoutClient = test::StartedTask<PreDraftQueueResponse>(store->enqueuePreDrafts({}, 10));
    EXPECT_EQ(failureOf<PrivateAIError>(withoutClient), PrivateAIErrorCase::cloudBlocked);
    EXPECT_EQ(service.requests().size(), sent);

    // A switch of mode while the engine drafts drops its result.
    signIn(signedInSession(), {.privateEngine = engine});
    test::runTask(store->privateAI().enablePrivateMode());
    // Set before the generation starts: the engine then waits on the test clock, which keeps the
    // draft open while the mode changes. Advancing the clock lets it finish.
    engine->holdOn = &clock;
    auto switched = test::StartedTask<QList<DraftSuggestion>>(
        store->generateCloudReplies(test::DraftInputFields{}.make(), QUuid::createUuid(), nullptr));
    test::runTask(store->privateAI().resetAIModeToCloud());
    clock.advance(1s);
    switched.wait();
    EXPECT_TRUE(cancelled(switched));

    // On this system the default on-device engine needs a compatible Mac.
    make({.transport = service.transport()});
    test::runTask(store->privateAI().enablePrivateMode());
    auto onDevice = test::StartedTask<QList<DraftSuggestion>>(
        store->generateCloudReplies(test::DraftInputFields{}.make(), QUuid::createUuid(), nullptr));
    onDevice.wait();
    EXPECT_EQ(failureOf<PrivateAIError>(onDevice), PrivateAIErrorCase::incompatible);
}

// Queueing reports signInRequired both without a client and without a session, whereas generation
// without a client reports notConfigured. With both in place the job goes out under the current
// token.
TEST_F(AccountStoreAuthorizationTest, ThePreDraftQueueNeedsAClientAndAnAccount)
{
    make({.withClient = false});
    auto noClient = test::StartedTask<PreDraftQueueResponse>(store->enqueuePreDrafts({}, 10));
    EXPECT_EQ(failureOf<ManagedServiceError>(noClient), ManagedServiceErrorCase::signInRequired);
    make({.transport = service.transport()});
    auto signedOut = test::StartedTask<PreDraftQueueResponse>(store->enqueuePreDrafts({}, 10));
    EXPECT_EQ(failureOf<ManagedServiceError>(signedOut), ManagedServiceErrorCase::signInRequired);
    make({.withClient = false});
    auto noCloudClient = test::StartedTask<QList<DraftSuggestion>>(
        store->generateCloudReplies(test::DraftInputFields{}.make(), QUuid::createUuid(), nullptr));
    EXPECT_EQ(failureOf<ManagedServiceError>(noCloudClient), ManagedServiceErrorCase::notConfigured);

    signIn(signedInSession());
    const QUuid job = QUuid::createUuid();
    // Taken from the test clock in UTC, so the reply does not depend on the day or time zone in
    // which the test runs.
    const QString day = clock.now().toUTC().date().toString(Qt::ISODate);
    // Both values go into a single arg() call, which fills %1 and %2 in one pass and so never
    // scans the inserted id for placeholders.
    service.on(queuePath, {{uR"({"accepted":["%1"],"usage":{"day":"%2","attempts":0,"successful":0,"pending":1,)"
                             uR"("queued":1,"maxDaily":50}})"_s.arg(json::uuidText(job), day)
                                .toUtf8(),
                            200}});
    const PreDraftQueueResponse response = test::runTask(store->enqueuePreDrafts(
        {PreDraftQueueJob{.requestID = job, .messageKey = u"m"_s, .conversationKey = u"c"_s, .contextDigest = u"d"_s}},
        10));
    EXPECT_EQ(response.accepted, QList<QUuid>{job});
    EXPECT_EQ(service.tokens(queuePath), QStringList{u"access-ada@example.com"_s});
    test::processEvents();
    EXPECT_EQ(service.count(accountPath), 0) << "queueing does not refresh the account";
}

// An announced refresh renews the session first, even with plenty of lifetime left, and then asks
// for the account with the new token. The connection moves from checking to verified, or to failed
// with the message for the user.
TEST_F(AccountStoreAuthorizationTest, AnAnnouncedRefreshProvesTheLoginRenewsThenShowsTheAccount)
{
    signIn(signedInSession());
    service.on(refreshPath, {renewal(u"renewed"_s)});
    // An empty record still counts as success: the account info is set, but the address known from
    // the session is cleared.
    service.on(accountPath, {{R"({})", 200}});
    store->refreshAccount(true, false);
    // Read before events run, so the checking state has to be set by the call itself.
    EXPECT_EQ(store->connection(), Connection::checking());
    ASSERT_TRUE(test::waitUntil([this] { return !store->isRefreshingUsage(); }));
    EXPECT_EQ(service.count(refreshPath), 1);
    EXPECT_EQ(accountTokensSinceStart(), QStringList{u"renewed"_s});
    EXPECT_EQ(store->connection(), Connection::verified());
    EXPECT_EQ(store->notice(), u"Account connected."_s);
    EXPECT_FALSE(store->email()) << "a record without an address clears it";
    EXPECT_TRUE(store->accountInfo());

    // A session that cannot renew goes straight to the account request.
    ServiceSession withoutRefresh = signedInSession();
    withoutRefresh.refreshToken.reset();
    signIn(withoutRefresh);
    service.on(accountPath, {unavailable});
    // The first half already renewed once, so the count is compared with its value before this
    // refresh.
    const int refreshes = service.count(refreshPath);
    store->refreshAccount(true, false);
    ASSERT_TRUE(test::waitUntil([this] { return !store->isRefreshingUsage(); }));
    EXPECT_EQ(service.count(refreshPath), refreshes);
    // One failure shows up in three places, the connection, the usage error and the general error,
    // all with the same text.
    const QString message = userMessage(ManagedServiceErrorCase::unavailable);
    EXPECT_EQ(store->connection(), Connection::failed(message));
    EXPECT_EQ(store->usageError(), message);
    EXPECT_EQ(store->error(), message);
}

// Translation reuses the drafting engine, with the task written into the directions. It runs here
// without a sign-in and without private mode being switched on.
TEST_F(AccountStoreAuthorizationTest, AnOnDeviceTranslationAsksTheEngineInTheLanguagesName)
{
    auto engine = std::make_shared<test::ScriptedReplyEngine>();
    make({.privateEngine = engine});
    // "qqx" has no display name, so the code itself ends up in the directions.
    EXPECT_EQ(test::runTask(store->translateOnDevice(u"Hallo"_s, u"qqx"_s)), u"Drafted: Hallo"_s);
    ASSERT_EQ(engine->inputs.size(), 1);
    const DraftInput& input = engine->inputs.front();
    EXPECT_EQ(input.directions(),
              u"Translate the source email faithfully into qqx. Return only the translation, no answer or explanation."_s);
    // Compares the whole input, so a change in any other field shows too. The directions are taken
    // from the input because their text was checked just above.
    EXPECT_EQ(input, DraftInput(u"Hallo"_s, input.directions(), {}, ReplyFormat::email, std::nullopt,
                                DraftEffort::standard, false, {}, {}, u"qqx"_s, false, std::nullopt));
    EXPECT_EQ(AccountStore::onDeviceTranslationDirections(u"de"_s),
              u"Translate the source email faithfully into "_s + TranslationLanguages::name(u"de"_s)
                  + u". Return only the translation, no answer or explanation."_s);

    // With no suggestion to take the text from, the result is an empty string and not an error. Qt
    // treats null and empty strings as equal here.
    engine->answer = [](const DraftInput&) { return QList<DraftSuggestion>{}; };
    EXPECT_EQ(test::runTask(store->translateOnDevice(u"Hallo"_s, u"en"_s)), QString());
}

// A session that could not be written to the vault is kept as pending and stays usable. Each token
// request tries the save once more before going on, whether or not that attempt works.
TEST_F(AccountStoreAuthorizationTest, ATokenRequestFirstRetriesAPendingSave)
{
    signIn(signedInSession());
    keychain->setLocked(true);
    const ServiceSession renewed = signedInSession(u"grace@example.com"_s);
    // Adoption completes although the keychain is locked: the session takes effect in memory and
    // the failed save leaves it pending.
    test::runTask(store->adoptSession(renewed, store->revision()));
    ASSERT_EQ(store->pendingSessionSave(), renewed);
    const int saves = vaultSaves->passed();

    // Still locked: the session stays pending and the request goes on.
    auto locked = startAccountRequest();
    locked.wait();
    // The scripted reply names ada although grace's session is in use, so the token list below is
    // what shows which session served the request.
    EXPECT_EQ(locked.get().email, u"ada@example.com"_s);
    EXPECT_EQ(vaultSaves->passed(), saves + 1);
    EXPECT_EQ(store->pendingSessionSave(), renewed);
    EXPECT_EQ(accountTokensSinceStart(), QStringList{renewed.accessToken});

    keychain->setLocked(false);
    auto unlocked = startAccountRequest();
    unlocked.wait();
    // One attempt per request: the first while locked, the second after unlocking.
    EXPECT_EQ(vaultSaves->passed(), saves + 2);
    EXPECT_FALSE(store->pendingSessionSave());
    // Read without draining the vault, so the save must be complete by the time the request ends.
    EXPECT_EQ(savedLogin()->session, renewed);
}

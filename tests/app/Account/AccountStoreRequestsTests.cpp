/*
 * Runs the requests of an AccountStore against a scripted service and a scripted on-device engine,
 * and checks their results, their errors and their effect on the account. A test builds a store
 * with make() or signIn(), queues replies with service.on() and then starts the request.
 * service.hold() parks a request until release(), and engine->holdOn does the same until the clock
 * advances, so a test can stop the store, change the mode or count consents in between. Results
 * that arrive after such a change must end as cancelled. The number of account requests shows
 * which calls refresh the account afterwards.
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
using test::cancelled;
using test::failureOf;
using test::refreshPath;

namespace {

const QString diagnosticsPath = u"v1/diagnostics"_s;
const QString translatePath = u"v1/translate"_s;
const QString researchPath = u"v1/research"_s;
const QString draftsPath = u"v1/drafts"_s;
const QString queuePath = u"v1/predrafts/queue"_s;

const HTTPResult& refused = test::refusedReply;
const HTTPResult& unavailable = test::unavailableReply;

// A bare JSON object that draftsReply splices in as the value of its "diagnostics" key; the brace
// added there closes the outer object.
const char* const diagnosticsJSON
    = R"({"promptVersion":"p","route":"r","initialSlot":"a","finalSlot":"a","model":"m","attempts":1,)"
      R"("inputTokens":1,"outputTokens":1,"estimatedNanodollars":1,"spendKnown":true,"completeMs":5,"success":true})";

const HTTPResult draftsReply{QByteArray(R"({"suggestions":[{"label":"Natural","text":"Friday works."},)"
                                       R"({"label":"Alternative","text":"Friday works well."}],"diagnostics":)")
                                 + diagnosticsJSON + "}",
                             200};

const HTTPResult translatedReply{
    R"({"sourceLanguage":"de","translation":"Can we meet on Friday?","reply":"","replyTranslation":""})", 200};

// A function and not a constant, so that researchedAt lies five seconds before the moment of the
// call, measured on the real clock and not on the fixture's.
HTTPResult researchReply()
{
    return {uR"({"reply":"Update the firmware [1].","findings":"Firmware 2.2 fixes it.",)"
            uR"("sources":[{"title":"Notes","url":"https://example.com/fw"}],"researchedAt":%1})"_s
                .arg(QDateTime::currentSecsSinceEpoch() - 5)
                .toUtf8(),
            200};
}

// Long enough to be recognizable as German, unlike the "Ok." that stands for a message of
// undetermined language.
const QString germanMail = u"Können wir uns am Freitag treffen? Ich würde gern mit Ihnen über das neue "
                           u"Projekt und den Zeitplan für die nächsten Wochen sprechen."_s;

// Only the message differs from the fixture's default fields.
DraftInput mail(const QString& message = germanMail)
{
    test::DraftInputFields fields;
    fields.message = message;
    return fields.make();
}

class AccountStoreRequestsTest : public test::AuthorizedStoreFixture {
protected:
    // Requests sent after the start-up refresh.
    QStringList accountTokensSinceStart() const { return service.tokens(accountPath); }

    // The account refreshes that followed the requests so far, once they ran.
    int accountRefreshes()
    {
        // The count is cumulative, so a second refresh in the same test gives 2. Events are
        // processed once more so that a refresh still queued is counted too. If the wait times
        // out, the expectation fails but the count is still returned.
        EXPECT_TRUE(test::waitUntil([this] { return !store->isRefreshingUsage(); }));
        test::processEvents();
        return service.count(accountPath);
    }

    // A signed-in store in Private Mode whose on-device engine translates by
    // prefixing "T:" and drafts replies with `reply` (none when absent).
    void signInPrivately(std::optional<QString> reply)
    {
        // The reply is captured by value because the engine calls this long after
        // signInPrivately() has returned. Translations and drafts reach the same engine and are
        // told apart only by how their directions begin.
        engine->answer = [reply](const DraftInput& input) {
            if (input.directions().startsWith(u"Translate the source email faithfully into "_s))
                return QList<DraftSuggestion>{{u"Natural"_s, u"T:"_s + input.message()}};
            // An absent reply gives an empty list, not an error, so callers see a draft that
            // produced nothing.
            return reply ? QList<DraftSuggestion>{{u"Natural"_s, *reply}} : QList<DraftSuggestion>{};
        };
        signIn(signedInSession(), {.privateEngine = engine});
        // Goes to the controller directly and runs to the end, so the store is in Private Mode
        // when this returns.
        test::runTask(store->privateAI().enablePrivateMode());
    }

    std::shared_ptr<test::ScriptedReplyEngine> engine = std::make_shared<test::ScriptedReplyEngine>();
};

} // namespace

TEST_F(AccountStoreRequestsTest, ModelUsageNeedsAnAccountAndIsDroppedAfterItChanged)
{
    make({.withClient = false});
    auto noClient = test::StartedTask<EngineModelUsage>(store->refreshModelUsage());
    EXPECT_EQ(failureOf<ManagedServiceError>(noClient), ManagedServiceErrorCase::signInRequired);
    make({.transport = service.transport()});
    waitForStartupRestore();
    auto signedOut = test::StartedTask<EngineModelUsage>(store->refreshModelUsage());
    EXPECT_EQ(failureOf<ManagedServiceError>(signedOut), ManagedServiceErrorCase::signInRequired);
    // Both refusals came from the store itself, before anything reached the transport.
    EXPECT_TRUE(service.requests().isEmpty());

    signIn(signedInSession());
    service.on(diagnosticsPath, {{R"({"days":30,"models":[]})", 200}});
    const EngineModelUsage usage = test::runTask(store->refreshModelUsage());
    EXPECT_EQ(usage.days, 30);
    EXPECT_EQ(service.tokens(diagnosticsPath), QStringList{u"access-ada@example.com"_s});
    EXPECT_EQ(accountRefreshes(), 0) << "model usage does not refresh the account";

    service.hold(diagnosticsPath);
    auto late = test::StartedTask<EngineModelUsage>(store->refreshModelUsage());
    // Without this wait, stop() could run before the request is out, and the test would no longer
    // cover a reply that arrives late.
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    // Ends the account that asked. The reply released next must surface as a cancellation and not
    // as usage figures.
    store->stop();
    service.release();
    late.wait();
    EXPECT_TRUE(cancelled(late));
}

TEST_F(AccountStoreRequestsTest, CloudTranslationRefreshesTheAccountAfterSuccessAndFailure)
{
    make({.transport = service.transport()});
    waitForStartupRestore();
    auto signedOut = test::StartedTask<TranslatedEmail>(
        store->translate(mail(), TranslationMode::read, u"en"_s, u"auto"_s, QUuid::createUuid()));
    EXPECT_EQ(failureOf<ManagedServiceError>(signedOut), ManagedServiceErrorCase::signInRequired);

    signIn(signedInSession());
    const QUuid requestID = QUuid::createUuid();
    service.on(translatePath, {translatedReply});
    const TranslatedEmail translated = test::runTask(
        store->translate(mail(), TranslationMode::read, u"en"_s, u"auto"_s, requestID));
    EXPECT_EQ(translated, (TranslatedEmail{u"de"_s, u"Can we meet on Friday?"_s, QString(), QString()}));
    ASSERT_EQ(service.count(translatePath), 1);
    const HTTPRequest& sent = service.requests().front();
    // The caller's own id goes out as the key, which lets a server recognize a repeat of the same
    // request.
    EXPECT_EQ(sent.header("Idempotency-Key"), json::uuidText(requestID).toLatin1());
    EXPECT_EQ(accountRefreshes(), 1);

    service.on(translatePath, {test::unavailableReply});
    auto failed = test::StartedTask<TranslatedEmail>(
        store->translate(mail(), TranslationMode::read, u"en"_s, u"auto"_s, QUuid::createUuid()));
    failed.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(failed), ManagedServiceErrorCase::unavailable);
    // One more than after the success above: a failed translation refreshes too.
    EXPECT_EQ(accountRefreshes(), 2);

    // A translation that ends after a new sign-in: dropped, no refresh.
    service.on(translatePath, {translatedReply});
    service.hold(translatePath);
    auto superseded = test::StartedTask<TranslatedEmail>(
        store->translate(mail(), TranslationMode::read, u"en"_s, u"auto"_s, QUuid::createUuid()));
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    // Stopping the store is enough to outdate the request. The translation arrives intact but is
    // discarded, and the count of refreshes stays at 2.
    store->stop();
    service.release();
    superseded.wait();
    EXPECT_TRUE(cancelled(superseded));
    EXPECT_EQ(accountRefreshes(), 2);
}

TEST_F(AccountStoreRequestsTest, PrivateTranslationStaysOnThisMachine)
{
    // Read mode: the language of an unrecognizable message is undetermined.
    signInPrivately(std::nullopt);
    // A null id will do, since no request goes out. The engine turns "Ok." into "T:Ok.", and read
    // mode leaves both reply fields empty.
    const TranslatedEmail read =
        test::runTask(store->translate(mail(u"Ok."_s), TranslationMode::read, u"en"_s, u"auto"_s, QUuid()));
    EXPECT_EQ(read, (TranslatedEmail{u"und"_s, u"T:Ok."_s, QString(), QString()}));

    // Reply mode: the reply answers the mail itself and is translated back.
    signInPrivately(u"Gerne, Freitag passt."_s);
    // The engine is shared with the read-mode call above; clearing makes index 0 the first input
    // of the reply-mode call.
    engine->inputs.clear();
    // Format, effort, language and both flags are set to values the store must replace. The
    // expected second input below keeps only the message, the instruction and the tone, and has
    // email format, standard effort, "de" and false for both flags.
    DraftInput input(germanMail, u"Say yes."_s, {}, ReplyFormat::letter, u"Warm."_s, DraftEffort::careful, true, {},
                     {}, u"fr"_s, true, std::nullopt);
    const TranslatedEmail replied =
        test::runTask(store->translate(input, TranslationMode::reply, u"en"_s, u"de"_s, QUuid()));
    EXPECT_EQ(replied, (TranslatedEmail{u"de"_s, u"T:"_s + germanMail, u"Gerne, Freitag passt."_s,
                                        u"T:Gerne, Freitag passt."_s}));
    // Three engine calls in order: the mail is translated, the reply is drafted from the
    // untranslated mail, and that reply is translated back into the reader's language.
    ASSERT_EQ(engine->inputs.size(), 3);
    EXPECT_EQ(engine->inputs[1], DraftInput(germanMail, u"Say yes."_s, {}, ReplyFormat::email, u"Warm."_s,
                                            DraftEffort::standard, false, {}, {}, u"de"_s, false, std::nullopt));
    EXPECT_EQ(engine->inputs[2].expectedLanguage(), u"en"_s);

    // No reply drafted: the reply is empty and its translation that of "".
    signInPrivately(std::nullopt);
    const TranslatedEmail empty =
        test::runTask(store->translate(mail(), TranslationMode::reply, u"en"_s, u"auto"_s, QUuid()));
    EXPECT_EQ(empty.reply, QString());
    EXPECT_EQ(empty.replyTranslation, u"T:"_s);
    EXPECT_TRUE(service.requests().isEmpty()) << "nothing leaves the machine";
    EXPECT_EQ(accountRefreshes(), 0);

    // It needs no account; switching to the cloud meanwhile drops it.
    make({.withClient = false, .privateEngine = engine});
    // The engine now waits on the clock, which leaves time to change the mode before it answers.
    engine->holdOn = &clock;
    auto switched = test::StartedTask<TranslatedEmail>(
        store->translate(mail(), TranslationMode::read, u"en"_s, u"auto"_s, QUuid()));
    test::runTask(store->privateAI().resetAIModeToCloud());
    // Only now may the engine answer. The mode has already changed, so its translation is dropped.
    clock.advance(1s);
    switched.wait();
    EXPECT_TRUE(cancelled(switched));
    // The engine is shared by the whole test; left set, later calls would wait for a clock that
    // nobody advances.
    engine->holdOn = nullptr;
}

TEST_F(AccountStoreRequestsTest, RequestsOfAStoreThatGoesEndAsCancelled)
{
    // A cloud request waiting for the service.
    signIn(signedInSession());
    service.on(translatePath, {translatedReply});
    service.hold(translatePath);
    auto cloud = test::StartedTask<TranslatedEmail>(
        store->translate(mail(), TranslationMode::read, u"en"_s, u"auto"_s, QUuid::createUuid()));
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    // Destroys the store while its request is in flight. The task outlives it and must end as
    // cancelled once the reply comes, without needing the store.
    store.reset();
    service.release();
    cloud.wait();
    EXPECT_TRUE(cancelled(cloud));

    // An on-device request waiting for the engine.
    signInPrivately(u"Gerne."_s);
    engine->holdOn = &clock;
    auto onDevice = test::StartedTask<TranslatedEmail>(
        store->translate(mail(), TranslationMode::reply, u"en"_s, u"de"_s, QUuid()));
    // The same for the engine: the store goes first, then the clock lets the held engine answer.
    store.reset();
    clock.advance(1s);
    onDevice.wait();
    EXPECT_TRUE(cancelled(onDevice));
    engine->holdOn = nullptr;
    // The store's own sleepers resume with their cancellation on the event loop.
    test::processEvents();
}

TEST_F(AccountStoreRequestsTest, PrivateResearchNeedsConsentGivenForOneRequestOnly)
{
    // Refused first, even signed out, and nothing issued.
    make({.transport = service.transport()});
    test::runTask(store->privateAI().enablePrivateMode());
    const QUuid unconfirmed = QUuid::createUuid();
    // The last argument is the user's confirmation. Without it the request fails with
    // researchUnavailable, even though signing in is missing as well, so consent is checked before
    // the account.
    auto refusedResearch = test::StartedTask<ResearchReply>(store->research(mail(), u"Printer X200 stops"_s, unconfirmed, false));
    EXPECT_EQ(failureOf<PrivateAIError>(refusedResearch), PrivateAIErrorCase::researchUnavailable);
    EXPECT_EQ(test::runTask(gate.researchConsentsFor(unconfirmed)), 0);

    signIn(signedInSession());
    test::runTask(store->privateAI().enablePrivateMode());
    int requests = 0;
    // Both outcomes are run because the consent has to be withdrawn after a failure just as after
    // a success.
    for (const bool succeeds : {true, false}) {
        service.on(researchPath, {succeeds ? researchReply() : test::unavailableReply});
        // Held so that the consent can be counted while it is in force: 1 during the request, 0
        // once it has ended.
        service.hold(researchPath);
        const QUuid requestID = QUuid::createUuid();
        auto research = test::StartedTask<ResearchReply>(
            store->research(mail(), u"Printer X200 stops after each page"_s, requestID, true));
        // The gate let the request through: the consent was issued first.
        ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
        EXPECT_EQ(test::runTask(gate.researchConsentsFor(requestID)), 1);
        service.release();
        research.wait();
        if (succeeds)
            EXPECT_EQ(research.get().sources.size(), 1);
        else
            EXPECT_EQ(failureOf<ManagedServiceError>(research), ManagedServiceErrorCase::unavailable);
        EXPECT_EQ(test::runTask(gate.researchConsentsFor(requestID)), 0) << "withdrawn after the request";
        // The counts are cumulative, so they match the number of rounds: 1 after the success, 2
        // after the failure.
        ++requests;
        EXPECT_EQ(service.count(researchPath), requests);
        EXPECT_EQ(accountRefreshes(), requests) << "refreshed after success and failure";
    }
}

TEST_F(AccountStoreRequestsTest, CloudResearchSendsNoConsentAndNeedsAnAccount)
{
    make({.transport = service.transport()});
    // Confirmed research still needs an account in cloud mode; the confirmation does not stand in
    // for signing in.
    auto signedOut = test::StartedTask<ResearchReply>(
        store->research(mail(), u"Printer X200 stops after each page"_s, QUuid::createUuid(), true));
    EXPECT_EQ(failureOf<ManagedServiceError>(signedOut), ManagedServiceErrorCase::signInRequired);

    signIn(signedInSession());
    service.on(researchPath, {researchReply()});
    service.hold(researchPath);
    const QUuid requestID = QUuid::createUuid();
    auto research = test::StartedTask<ResearchReply>(
        store->research(mail(), u"Printer X200 stops after each page"_s, requestID, true));
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    // Read while the request is still pending, so 0 means that no consent was issued, not that one
    // was already withdrawn.
    EXPECT_EQ(test::runTask(gate.researchConsentsFor(requestID)), 0);
    service.release();
    research.wait();
    EXPECT_EQ(research.get().reply, u"Update the firmware [1]."_s);
    EXPECT_EQ(accountRefreshes(), 1);
}

TEST_F(AccountStoreRequestsTest, DiagnosticsAreHandedOnAsTheServiceSentThem)
{
    make({.withClient = false});
    auto noClient = test::StartedTask<QByteArray>(store->fetchDiagnostics());
    // Differs from refreshModelUsage(), which reports signInRequired when the client is missing.
    EXPECT_EQ(failureOf<ManagedServiceError>(noClient), ManagedServiceErrorCase::notConfigured);
    make({.transport = service.transport()});
    waitForStartupRestore();
    auto noSession = test::StartedTask<QByteArray>(store->fetchDiagnostics());
    noSession.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(noSession), ManagedServiceErrorCase::signInRequired);

    signIn(signedInSession());
    // Parsing and writing this again would alter it: the spacing, the trailing zero of 2.50, the
    // escaped letter and the final newline. The comparison below therefore holds only if the bytes
    // are passed through untouched.
    const QByteArray document("{\"days\": 30, \"unknown\": [1, 2.50, \"\\u00e9\"]}\n");
    service.on(diagnosticsPath, {{document, 200}});
    EXPECT_EQ(test::runTask(store->fetchDiagnostics()), document);
    EXPECT_EQ(accountRefreshes(), 0);
}

TEST_F(AccountStoreRequestsTest, ACloudGenerationKeepsItsDiagnosticsAndRefreshesTheAccount)
{
    signIn(signedInSession());
    const QUuid requestID = QUuid::createUuid();
    // Answered in order: the first attempt is refused, the store renews its token, and the second
    // attempt receives the drafts.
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
    // Looks at both attempts. A new id on the retry would make it a different request to the
    // service.
    for (const HTTPRequest& request : service.requests()) {
        if (test::requestPath(request) == draftsPath) {
            EXPECT_EQ(request.header("Idempotency-Key"), json::uuidText(requestID).toLatin1());
        }
    }
    // Waits for the count as well as the flag, because the flag also reads false before the
    // refresh has begun.
    ASSERT_TRUE(test::waitUntil([this] { return service.count(accountPath) == 1 && !store->isRefreshingUsage(); }));

    // A reply without diagnostics leaves none stored.
    service.on(draftsPath, {{R"({"suggestions":[{"label":"Natural","text":"Friday works."},)"
                             R"({"label":"Alternative","text":"Friday works well."}]})",
                             200}});
    // The diagnostics of the first generation are still stored at this point and must be cleared,
    // or they would pass for those of this reply.
    test::runTask(store->generateCloudReplies(test::DraftInputFields{}.make(), QUuid::createUuid(), nullptr));
    EXPECT_FALSE(store->lastDiagnostics());
    ASSERT_TRUE(test::waitUntil([this] { return service.count(accountPath) == 2 && !store->isRefreshingUsage(); }));

    // A failed generation refreshes the account too.
    service.on(draftsPath, {unavailable});
    auto failed = test::StartedTask<QList<DraftSuggestion>>(
        store->generateCloudReplies(test::DraftInputFields{}.make(), QUuid::createUuid(), nullptr));
    failed.wait();
    EXPECT_EQ(failureOf<ManagedServiceError>(failed), ManagedServiceErrorCase::unavailable);
    // The third refresh overall: one for each generation, whether it succeeded or not.
    EXPECT_TRUE(test::waitUntil([this] { return service.count(accountPath) == 3; }));
}
TEST_F(AccountStoreRequestsTest, AGenerationOutlivedByItsAccountEndsCancelledWithoutEffects)
{
    signIn(signedInSession());
    service.on(draftsPath, {draftsReply});
    service.hold(draftsPath);
    auto generation = test::StartedTask<QList<DraftSuggestion>>(
        store->generateCloudReplies(test::DraftInputFields{}.make(), QUuid::createUuid(), nullptr));
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    // The account ends while the drafts are on their way, so neither they nor their diagnostics
    // may be kept.
    store->stop();
    service.release(); // the reply arrives for an account that is gone
    ASSERT_TRUE(test::waitUntil([&] { return generation.done(); }));
    EXPECT_TRUE(cancelled(generation));
    EXPECT_FALSE(store->lastDiagnostics());
    // Gives a refresh queued by mistake the chance to run before the count is read as 0.
    test::processEvents();
    EXPECT_EQ(service.count(accountPath), 0) << "no refresh for another account";
}
TEST_F(AccountStoreRequestsTest, PrivateModeKeepsGenerationOnThisMachineAndRefusesTheQueue)
{
    // Hides the fixture's engine, so this test starts with no recorded inputs and with the
    // scripted default answer.
    auto engine = std::make_shared<test::ScriptedReplyEngine>();
    signIn(signedInSession(), {.privateEngine = engine});
    test::runTask(store->privateAI().enablePrivateMode());
    // The baseline for the check further down that neither drafting nor the queue sent a request.
    const qsizetype sent = service.requests().size();

    const QList<DraftSuggestion> drafted =
        test::runTask(store->generateCloudReplies(test::DraftInputFields{}.make(), QUuid::createUuid(), nullptr));
    ASSERT_EQ(drafted.size(), 1);
    EXPECT_EQ(engine->inputs.size(), 1);
    EXPECT_FALSE(store->lastDiagnostics());

    // The queue is refused first, whatever else holds.
    auto queued = test::StartedTask<PreDraftQueueResponse>(store->enqueuePreDrafts({}, 10));
    EXPECT_EQ(failureOf<PrivateAIError>(queued), PrivateAIErrorCase::cloudBlocked);
    // Outside Private Mode a missing client gives signInRequired. Getting cloudBlocked here shows
    // that the mode is checked before the client.
    make({.withClient = false, .privateEngine = engine});
    auto withoutClient = test::StartedTask<PreDraftQueueResponse>(store->enqueuePreDrafts({}, 10));
    EXPECT_EQ(failureOf<PrivateAIError>(withoutClient), PrivateAIErrorCase::cloudBlocked);
    EXPECT_EQ(service.requests().size(), sent);

    // A switch of mode while the engine drafts drops its result.
    signIn(signedInSession(), {.privateEngine = engine});
    test::runTask(store->privateAI().enablePrivateMode());
    // Keeps the engine drafting until the clock moves, so the change to the cloud falls between
    // the request and its result.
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
TEST_F(AccountStoreRequestsTest, ThePreDraftQueueNeedsAClientAndAnAccount)
{
    make({.withClient = false});
    auto noClient = test::StartedTask<PreDraftQueueResponse>(store->enqueuePreDrafts({}, 10));
    EXPECT_EQ(failureOf<ManagedServiceError>(noClient), ManagedServiceErrorCase::signInRequired);
    make({.transport = service.transport()});
    auto signedOut = test::StartedTask<PreDraftQueueResponse>(store->enqueuePreDrafts({}, 10));
    EXPECT_EQ(failureOf<ManagedServiceError>(signedOut), ManagedServiceErrorCase::signInRequired);
    make({.withClient = false});
    // The same missing client is reported differently by the two calls: signInRequired for the
    // queue, notConfigured for a cloud generation.
    auto noCloudClient = test::StartedTask<QList<DraftSuggestion>>(
        store->generateCloudReplies(test::DraftInputFields{}.make(), QUuid::createUuid(), nullptr));
    EXPECT_EQ(failureOf<ManagedServiceError>(noCloudClient), ManagedServiceErrorCase::notConfigured);

    signIn(signedInSession());
    const QUuid job = QUuid::createUuid();
    // Taken from the fixture's clock in UTC and not from the real date, so the usage in the reply
    // belongs to the test's own day.
    const QString day = clock.now().toUTC().date().toString(Qt::ISODate);
    service.on(queuePath, {{uR"({"accepted":["%1"],"usage":{"day":"%2","attempts":0,"successful":0,"pending":1,)"
                             uR"("queued":1,"maxDaily":50}})"_s.arg(json::uuidText(job), day)
                                .toUtf8(),
                            200}});
    const PreDraftQueueResponse response = test::runTask(store->enqueuePreDrafts(
        {PreDraftQueueJob{.requestID = job, .messageKey = u"m"_s, .conversationKey = u"c"_s, .contextDigest = u"d"_s}},
        10));
    EXPECT_EQ(response.accepted, QList<QUuid>{job});
    EXPECT_EQ(service.tokens(queuePath), QStringList{u"access-ada@example.com"_s});
    // A refresh would start from the event loop, so events run before the count is taken.
    test::processEvents();
    EXPECT_EQ(service.count(accountPath), 0) << "queueing does not refresh the account";
}
TEST_F(AccountStoreRequestsTest, AnAnnouncedRefreshProvesTheLoginRenewsThenShowsTheAccount)
{
    signIn(signedInSession());
    service.on(refreshPath, {renewal(u"renewed"_s)});
    // An empty object is still a valid account record: the account info is set while the address
    // is cleared.
    service.on(accountPath, {{R"({})", 200}});
    store->refreshAccount(true, false);
    // Shown at once, before the renewal or the account request has been answered.
    EXPECT_EQ(store->connection(), Connection::checking());
    ASSERT_TRUE(test::waitUntil([this] { return !store->isRefreshingUsage(); }));
    EXPECT_EQ(service.count(refreshPath), 1);
    // The single account request carries the renewed token, so the renewal was finished before the
    // account was asked for.
    EXPECT_EQ(accountTokensSinceStart(), QStringList{u"renewed"_s});
    EXPECT_EQ(store->connection(), Connection::verified());
    EXPECT_EQ(store->notice(), u"Account connected."_s);
    EXPECT_FALSE(store->email()) << "a record without an address clears it";
    EXPECT_TRUE(store->accountInfo());

    // A session that cannot renew goes straight to the account request.
    ServiceSession withoutRefresh = signedInSession();
    // With no refresh token there is nothing to renew, so the number of renewals must stay as it
    // is and the account request is sent directly.
    withoutRefresh.refreshToken.reset();
    signIn(withoutRefresh);
    service.on(accountPath, {unavailable});
    const int refreshes = service.count(refreshPath);
    store->refreshAccount(true, false);
    ASSERT_TRUE(test::waitUntil([this] { return !store->isRefreshingUsage(); }));
    EXPECT_EQ(service.count(refreshPath), refreshes);
    // One failure appears in three places with the same text: the connection, the usage error and
    // the general error.
    const QString message = userMessage(ManagedServiceErrorCase::unavailable);
    EXPECT_EQ(store->connection(), Connection::failed(message));
    EXPECT_EQ(store->usageError(), message);
    EXPECT_EQ(store->error(), message);
}
TEST_F(AccountStoreRequestsTest, AnOnDeviceTranslationAsksTheEngineInTheLanguagesName)
{
    auto engine = std::make_shared<test::ScriptedReplyEngine>();
    // Neither signed in nor switched to Private Mode: translating on the device depends on the
    // engine alone.
    make({.privateEngine = engine});
    // "qqx" lies in the range of codes reserved for private use, so it has no name of its own and
    // the code itself appears in the directions.
    EXPECT_EQ(test::runTask(store->translateOnDevice(u"Hallo"_s, u"qqx"_s)), u"Drafted: Hallo"_s);
    ASSERT_EQ(engine->inputs.size(), 1);
    const DraftInput& input = engine->inputs.front();
    EXPECT_EQ(input.directions(),
              u"Translate the source email faithfully into qqx. Return only the translation, no answer or explanation."_s);
    // Comparing the whole input also pins the rest: email format, standard effort, no tone and
    // both flags off.
    EXPECT_EQ(input, DraftInput(u"Hallo"_s, input.directions(), {}, ReplyFormat::email, std::nullopt,
                                DraftEffort::standard, false, {}, {}, u"qqx"_s, false, std::nullopt));
    // A code that does have a name is written out by that name.
    EXPECT_EQ(AccountStore::onDeviceTranslationDirections(u"de"_s),
              u"Translate the source email faithfully into "_s + TranslationLanguages::name(u"de"_s)
                  + u". Return only the translation, no answer or explanation."_s);

    // An engine without suggestions gives an empty translation, not an error.
    engine->answer = [](const DraftInput&) { return QList<DraftSuggestion>{}; };
    EXPECT_EQ(test::runTask(store->translateOnDevice(u"Hallo"_s, u"en"_s)), QString());
}

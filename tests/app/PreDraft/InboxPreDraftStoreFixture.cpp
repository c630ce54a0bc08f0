/*
 * Sets up the simulated Mail and a signed-in account, then builds the pre-draft store on them.
 * Helpers that change state run it as a work cycle of the store and wait for the end, so a test
 * sees a settled result. `putState()` goes through the store, while `storedState()` reads the
 * folder past it, which lets a test tell what is published from what was written. The store
 * depends on the other members, so it is built last and destroyed first.
 */
#include "InboxPreDraftStoreFixture.h"

#include "ScrivlaCore/PreDraft/InboxPreDraftRepository.h"

namespace scrivla::test {

void InboxPreDraftStoreFixture::SetUp()
{
    AuthorizedStoreFixture::SetUp();
    world.mail->addAccount({SimulatedMailWorld::accountID, QStringLiteral("Example"),
                            {QStringLiteral("Ann Example"), QStringLiteral("ann@example.com")}});
    inbox = world.mail->addMailbox({QStringLiteral("Inbox"), SimulatedMailWorld::accountID});
    world.mail->setAutomationAllowed(true);
    signInAs(owner);
}

// A test may already have destroyed the store, hence the check. Events still queued are handled
// while the fakes exist, and the base, which holds the account store, is taken down last.
void InboxPreDraftStoreFixture::TearDown()
{
    if (predrafts)
        predrafts->stop();
    predrafts.reset();
    processEvents();
    AuthorizedStoreFixture::TearDown();
}

void InboxPreDraftStoreFixture::signInAs(const QString& ownerID)
{
    // The pre-draft store is built on the account store, so it goes before signing in again
    // changes what lies under it.
    predrafts.reset();
    signIn(signedInSession(), {.privateEngine = privateEngine},
           HTTPResult{QStringLiteral(R"({"email":"ada@example.com","ownerID":"%1"})").arg(ownerID).toUtf8(), 200});
    makeStore();
}

void InboxPreDraftStoreFixture::makeStore()
{
    // Without this, `make_unique` would build the new store while the old one was still alive over
    // the same folder.
    predrafts.reset();
    predrafts = std::make_unique<InboxPreDraftStore>(InboxPreDraftStore::Environment{
        .ai = *store,
        .documents = &library,
        .learning = &learning,
        .preferences = preferences,
        .defaults = defaults,
        .clock = clock,
        .keys = keys,
        .directory = directory(),
        .workspace = *world.workspace,
        .scripting = scripting ? scripting : world.mail,
        .languageRecognizer = languageRecognizer,
        .sentenceTokenizer = tokenizer,
        .network = &network,
        .notifications = &notifications,
        .pasteboard = world.pasteboard,
        .resources = resources,
        .timeSavings = nullptr,
        .recentActivity = nullptr,
        .zone = QTimeZone::utc(),
        .contextPreparation = contextPreparation,
    });
}

void InboxPreDraftStoreFixture::waitIdle()
{
    // A failed assertion ends only this helper, not the calling test. The events processed
    // afterwards deliver what was queued as the work ended.
    ASSERT_TRUE(waitUntil([this] { return !predrafts->busy(); }));
    processEvents();
}

void InboxPreDraftStoreFixture::runOperation(InboxPreDraftStore::WorkBody body)
{
    // Waiting first keeps the body from meeting work that is still running; waiting again makes
    // its result ready for the caller.
    waitIdle();
    predrafts->startWorkCycle(std::move(body));
    waitIdle();
}

void InboxPreDraftStoreFixture::load()
{
    InboxPreDraftStore* store = predrafts.get();
    runOperation([store](InboxPreDraftStore::Operation operation) { return store->loadState(false, operation); });
}

void InboxPreDraftStoreFixture::putState(InboxPreDraftState state)
{
    load();
    // As a loaded state is: pruned to now.
    state.prune(clock.now());
    InboxPreDraftStore* store = predrafts.get();
    runOperation([store, state](InboxPreDraftStore::Operation operation) { return store->persist(state, operation); });
}

// Takes the context revision as it is now, so a state built before a context change carries the
// old one. The owner's opt-in is not granted here.
InboxPreDraftState InboxPreDraftStoreFixture::enabledState() const
{
    InboxPreDraftState state(owner);
    state.enabled = true;
    state.consentVersion = 1;
    state.accountIDs = {SimulatedMailWorld::accountID};
    state.contextRevision = predrafts->optIn().contextRevision();
    state.watchStartedAt = clock.now();
    return state;
}

// Each call makes a new ID, so two replies to the same message still differ. The two suggestions
// make 0 and 1 the valid indexes for edits.
InboxPreDraft samplePreparedReply(qint64 messageID, const QDateTime& createdAt)
{
    InboxPreDraft reply;
    reply.id = QUuid::createUuid();
    reply.accountID = SimulatedMailWorld::accountID;
    reply.messageID = messageID;
    reply.subject = QStringLiteral("Friday");
    reply.sender = QStringLiteral("Bob Sender <bob@example.com>");
    reply.contextDigest = QString(64, u'c');
    reply.suggestions = {DraftSuggestion{QStringLiteral("Natural"), QStringLiteral("Friday works.")},
                         DraftSuggestion{QStringLiteral("Alternative"), QStringLiteral("Friday works well.")}};
    reply.createdAt = createdAt;
    return reply;
}

// The pair shows how a change treats replies: an edited one can be kept as outdated where a plain
// one is dropped.
InboxPreDraftState InboxPreDraftStoreFixture::stateWithReplies(const InboxPreDraft& plain, const InboxPreDraft& edited) const
{
    InboxPreDraftState state = enabledState();
    InboxPreDraft changed = edited;
    changed.userEdits = std::map<QString, QString>{{QStringLiteral("0"), QStringLiteral("Mine.")}};
    state.replies = {plain, changed};
    return state;
}

// A fresh repository over the same folder and keys sees only what was written, not changes that
// the store still holds in memory.
InboxPreDraftState InboxPreDraftStoreFixture::storedState(const QString& ownerID)
{
    InboxPreDraftRepository repository(directory(), keys);
    return runTask(repository.load(ownerID, false));
}

} // namespace scrivla::test

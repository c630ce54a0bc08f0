/*
 * Connects a pre-draft store to a simulated Mail and a scripted service, and builds the messages,
 * states and queue entries that a work cycle starts from. On the usual path `question()` makes a
 * message, `file()` puts it into Mail, a state is saved and `runCycle()` runs the store; the
 * outcome is then read from the saved state or from the requests the service recorded. Messages,
 * Mail and usage take their times from one clock, so they stay consistent when a test moves it.
 * `queuedMessage()` and `stateQueuing()` build a queue directly, for tests that start after the
 * scan.
 */
#include "PreDraftWorkCycleFixture.h"

#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"

namespace scrivla::test {

using platform::SimulatedMail;

void PreDraftWorkCycleFixture::SetUp()
{
    // The base comes first, since the steps below configure the Mail, service and clock it
    // provides.
    InboxPreDraftStoreFixture::SetUp();
    // Mail's look-backs and the store's dates read one clock.
    world.mail->setCurrentDate([this] { return clock.now(); });
    world.mail->launch(false);
    // Tests move the clock by days: the session is renewed as it runs out.
    service.answer(refreshPath, [this](const HTTPRequest&) { return renewal(QStringLiteral("renewed")); });
    acceptJobs();
    service.on(draftsPath, {HTTPResult{R"({"suggestions":[{"label":"Natural","text":"Thanks, Bob."},)"
                                       R"({"label":"Alternative","text":"Thank you, Bob."}]})",
                                       200}});
}

SimulatedMail::Message PreDraftWorkCycleFixture::question(int n, std::chrono::seconds ago) const
{
    SimulatedMail::Message message = SimulatedMailWorld::sampleMessage();
    message.subject = QStringLiteral("Item %1").arg(n);
    message.body = QStringLiteral("Hi Ann,\n\nCould you send the numbers for item %1 by Friday?\n\nThanks,\nBob").arg(n);
    // Subject, body and Message-ID all carry `n`, so different numbers give distinct messages,
    // while the same number twice gives two messages with one Message-ID.
    message.messageIDHeader = QStringLiteral("<%1@example.org>").arg(n);
    // Counted back from the clock at the time of this call. The default ten minutes, 600 seconds,
    // lies well inside the 7200 seconds that `watchingState()` looks back.
    message.dateReceived = clock.now().addSecs(-ago.count());
    message.dateSent = message.dateReceived;
    return message;
}

qint64 PreDraftWorkCycleFixture::file(const SimulatedMail::Message& message, SimulatedMail::MailboxID mailbox)
{
    // Mailbox id 0 means that none was given and selects the fixture's inbox.
    return qint64(world.mail->addMessage(mailbox ? mailbox : inbox, message));
}

SimulatedMail::MailboxID PreDraftWorkCycleFixture::addAccount(const QString& id)
{
    // The account is added before the mailbox that names it by id. Added accounts share one owner
    // name and address and differ in id and title.
    world.mail->addAccount({id, QStringLiteral("Account %1").arg(id),
                            {QStringLiteral("Ann Example"), QStringLiteral("ann@example.com")}});
    return world.mail->addMailbox({QStringLiteral("Inbox"), id});
}

InboxPreDraftState PreDraftWorkCycleFixture::watchingState() const
{
    InboxPreDraftState state = enabledState();
    state.watchStartedAt = clock.now().addSecs(-7200);
    return state;
}

void PreDraftWorkCycleFixture::runCycle()
{
    // The operation keeps a raw pointer to the store, so `predrafts` must not be remade until
    // `runOperation()` has returned.
    InboxPreDraftStore* store = predrafts.get();
    runOperation([store](InboxPreDraftStore::Operation operation) { return store->runWorkCycle(operation); });
}

std::optional<PreDraftHistoryEntry> PreDraftWorkCycleFixture::entryOf(qint64 id) const
{
    // No saved state, no history and an unknown id all give nullopt, so check the result before
    // reading through it. Only the message id is compared, not the account, and the first match
    // wins.
    if (!predrafts->saved() || !predrafts->saved()->intelligenceHistory)
        return std::nullopt;
    for (const PreDraftHistoryEntry& entry : *predrafts->saved()->intelligenceHistory)
        if (entry.messageID == id)
            return entry;
    return std::nullopt;
}

QList<qint64> PreDraftWorkCycleFixture::queuedIDs() const
{
    QList<qint64> ids;
    // A missing state or queue gives an empty list, the same as a queue that is there but empty.
    if (predrafts->saved() && predrafts->saved()->queued)
        for (const InboxQueuedMessage& message : *predrafts->saved()->queued)
            ids.append(message.envelope.id);
    return ids;
}

void PreDraftWorkCycleFixture::acceptJobs(std::optional<int> accepting, std::optional<PreDraftUsage> usage)
{
    service.answer(queuePath, [this, accepting, usage](const HTTPRequest& request) {
        const json::Json body = json::parse(request.body);
        json::Json accepted = json::Json::array();
        for (const json::Json& job : body.at("jobs")) {
            // Jobs are taken in request order: with `accepting` 2 and three jobs, the first two
            // request ids are returned and the third is left out. 0 accepts none.
            if (accepting && int(accepted.size()) >= *accepting)
                break;
            accepted.push_back(job.at("requestID"));
        }
        json::Json answer = json::Json::object();
        answer["accepted"] = accepted;
        // Without a given `usage` the day is worked out as the request is answered and follows the
        // clock; a given one stays as it was when passed in.
        answer["usage"] = (usage ? *usage : usageToday()).toJson();
        return HTTPResult{json::serialize(answer), 200};
    });
}

PreDraftUsage PreDraftWorkCycleFixture::usageToday(qint64 successful, qint64 pending) const
{
    PreDraftUsage usage;
    usage.day = InboxPreDraftPolicy::day(clock.now());
    usage.successful = successful;
    usage.pending = pending;
    usage.maxDaily = 50;
    return usage;
}

QList<json::Json> PreDraftWorkCycleFixture::draftRequests() const
{
    QList<json::Json> bodies;
    for (const HTTPRequest& request : service.requests())
        if (requestPath(request) == draftsPath)
            bodies.append(json::parse(request.body));
    return bodies;
}

HTTPResult PreDraftWorkCycleFixture::serviceError(int status, const char* code)
{
    // The code is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
    return HTTPResult{QByteArray(R"({"error":{"code":")") + code + R"("}})", status};
}

InboxQueuedMessage PreDraftWorkCycleFixture::queuedMessage(qint64 id, qint64 priority)
{
    const QString account = SimulatedMailWorld::accountID;
    // The message is read back through the store's own reader, so envelope and context have the
    // form the store itself sees. The listing looks back 21,600 seconds, six hours; an older
    // message isn't found and fails the test.
    const QList<InboxEnvelope> listed
        = runTask(predrafts->reader().recent(account, clock.now().addSecs(-21'600)));
    const auto found = std::ranges::find(listed, id, &InboxEnvelope::id);
    EXPECT_NE(found, listed.end());
    const std::optional<InboxMailContent> content = runTask(predrafts->reader().inspect(account, id, true));
    EXPECT_TRUE(content);
    // The checks above are EXPECTs, because ASSERT can't be used in a function that returns a
    // value. This return keeps the lines below from reading past the end or through an empty
    // optional.
    if (found == listed.end() || !content)
        return {};
    InboxEnvelope envelope = *found;
    // Both values must be in the envelope before the job is made from it, and the same completed
    // envelope goes into the queue entry.
    envelope.conversationID = content->conversationID;
    envelope.relatedMessageIDs = content->relatedMessageIDs;
    const PreDraftClassification generate{PreDraftCategory::requiresReply, PreDraftDisposition::generate,
                                          PreDraftReason::directedRequest, 0.9, 80, 10, false};
    return {envelope, PreDraftQueueJob::make(envelope, owner, content->message.context()), priority, generate};
}

PreDraftHistoryEntry PreDraftWorkCycleFixture::queuedEntry(const InboxQueuedMessage& message) const
{
    // The context digest is taken from the job, so the history entry and the queued job agree
    // about the context they belong to.
    return PreDraftHistoryEntry::make(message.envelope, message.job.contextDigest, QString(64, u'e'),
                                      message.classification, PreDraftStatus::queued, PreDraftOutcome::classified,
                                      clock.now());
}

InboxPreDraftState PreDraftWorkCycleFixture::stateQueuing(const QList<InboxQueuedMessage>& queue) const
{
    InboxPreDraftState state = watchingState();
    state.queued = queue;
    QList<PreDraftHistoryEntry> history;
    // One history entry per queued message, in queue order, so the saved queue and history match
    // as they would after a scan.
    for (const InboxQueuedMessage& message : queue)
        history.append(queuedEntry(message));
    state.intelligenceHistory = history;
    return state;
}

void PreDraftWorkCycleFixture::useScriptedPreparer()
{
    // Set before `makeStore()`, so that the new store is built with it. The preparer is reached
    // through the fixture, so a test can still script it afterwards. Anything that refers to the
    // former store must be fetched again.
    contextPreparation = [this](ReplyContextPreparer::Request request, CancellationToken token) {
        return preparer.prepare(std::move(request), std::move(token));
    };
    makeStore();
}

} // namespace scrivla::test

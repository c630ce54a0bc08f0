// The work cycle's second half up to the generation request: the re-check of
// one prepared reply, the service queue and Private Mode's admission, the
// generation loop over the admitted messages, the rules after a failed
// generation, and whether work may go on.

#include "PreDraftWorkCycleFixture.h"

#include "Platform/Resources/InMemorySystemResources.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/Service/URLError.h"
#include "tests/support/ScriptedReplyEngine.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using platform::MailScriptKind;
using platform::SimulatedMail;

namespace {

// The same pair serves as the content of replies planted in a stored state and as what the
// scripted engine returns in Private Mode.
const QList<DraftSuggestion> twoReplies{{u"Natural"_s, u"Thanks, Bob."_s}, {u"Alternative"_s, u"Thank you, Bob."_s}};

class PreDraftGenerationTest : public test::PreDraftWorkCycleFixture {
protected:
    // Files `count` questions and queues them, highest priority first.
    QList<InboxQueuedMessage> queueQuestions(int count, int first = 1)
    {
        QList<InboxQueuedMessage> queue;
        // The number n is the question's number, its age in minutes and, as 1000 - n, its
        // priority, so a lower n ranks higher. queueQuestions(1, 2) gives one message: question 2,
        // two minutes old, with priority 998.
        for (int n = first; n < first + count; ++n)
            queue.append(queuedMessage(file(question(n, std::chrono::minutes(n))), 1000 - n));
        return queue;
    }
    // The Mail ids of the messages read without handled mail (the re-check,
    // the generation loop), each once, in order.
    QList<qint64> loopReads() const
    {
        QList<qint64> ids;
        for (const platform::Script& script : world.mail->receivedScripts()) {
            // A script that lacks the includingHandled value counts as including handled mail, so
            // just the reads that explicitly pass false are collected. The inspect calls with true
            // that the tests make themselves therefore stay out of the list.
            if (script.request.kind != MailScriptKind::inboxMessage
                || script.request.value(platform::scriptValue::includingHandled).booleanValue().value_or(true))
                continue;
            const qint64 id = script.request.value(platform::scriptValue::messageID).int32Value().value_or(0);
            if (!ids.contains(id))
                ids.append(id);
        }
        return ids;
    }
    QList<QUuid> requestedJobs() const
    {
        // The IDs are decoded from the bodies actually sent and keep the order of sending, so a
        // comparison with jobsOf() checks both which jobs were requested and in what sequence.
        QList<QUuid> jobs;
        for (const json::Json& request : draftRequests())
            jobs.append(json::decode<PreDraftQueueJob>(request.at("preDraftJob")).requestID);
        return jobs;
    }
    static QList<QUuid> jobsOf(const QList<InboxQueuedMessage>& queue)
    {
        // Keeps the order of the list passed in, which need not be the order of the queue: a test
        // can list the messages in the order it expects them to be requested.
        QList<QUuid> jobs;
        for (const InboxQueuedMessage& message : queue)
            jobs.append(message.job.requestID);
        return jobs;
    }
    // Outlives the stores that watch it.
    platform::InMemorySystemResources power;

    void usePrivateMode()
    {
        // The engine is put in place before the sign-in, and Private Mode is then enabled on the
        // signed-in store. A fatal assertion leaves just this helper and not the calling test, so
        // a failure at the end is reported but the test body runs on.
        auto engine = std::make_shared<test::ScriptedReplyEngine>();
        engine->answer = [](const DraftInput&) { return twoReplies; };
        privateEngine = engine;
        signInAs(owner);
        test::runTask(store->privateAI().enablePrivateMode());
        ASSERT_EQ(store->aiMode(), AIMode::privateAI);
    }
};

TEST_F(PreDraftGenerationTest, OnePreparedReplyIsRecheckedInTurn)
{
    // Received before the watch started: the scan never lists them.
    QList<InboxPreDraft> replies;
    // The three replies are set up so that the cursor picks by its remainder: 7 modulo 3 is 1, the
    // outdated reply, and 8 modulo 3 is 2, the one answered in Mail.
    QList<qint64> ids;
    for (int n = 1; n <= 3; ++n) {
        ids.append(file(question(n, 3h)));
        const std::optional<InboxMailContent> content
            = test::runTask(predrafts->reader().inspect(test::SimulatedMailWorld::accountID, ids.back(), true));
        ASSERT_TRUE(content);
        replies.append(InboxPreDraft::make(QUuid::createUuid(), content->message, twoReplies,
                                           clock.now().addSecs(-60), std::nullopt, std::nullopt));
    }
    replies[1].status = PreDraftStatus::outdated;
    InboxPreDraftState state = watchingState();
    state.replies = replies;
    putState(state);
    access().setValidationCursor(7);
    runCycle();
    // The cursor moves on even when the reply under it is skipped. If it stayed, the same unusable
    // reply would be met in every cycle and the ones after it would not get their turn.
    EXPECT_EQ(access().validationCursor(), 8);
    EXPECT_TRUE(loopReads().isEmpty()) << "an unusable reply is not read";

    // The reply at the cursor was answered in Mail meanwhile.
    world.mail->setMessageReplied(ids[2], true);
    // A prepared reply also has a history entry, here one already at ready. It is planted so the
    // test can see the re-check change its outcome as well as remove the reply.
    PreDraftHistoryEntry entry = queuedEntry(queuedMessage(ids[2]));
    entry.status = PreDraftStatus::ready;
    entry.outcome = PreDraftOutcome::ready;
    state.intelligenceHistory = QList<PreDraftHistoryEntry>{entry};
    putState(state);
    runCycle();
    // The state put back holds all three replies again, yet a single message is read: each cycle
    // re-checks one reply, not the whole list.
    EXPECT_EQ(loopReads(), QList<qint64>{ids[2]});
    EXPECT_EQ(access().validationCursor(), 9);
    ASSERT_EQ(predrafts->saved()->replies.size(), 2);
    EXPECT_TRUE(std::ranges::none_of(predrafts->saved()->replies,
                                     [&](const InboxPreDraft& reply) { return reply.messageID == ids[2]; }));
    EXPECT_EQ(entryOf(ids[2])->outcome, PreDraftOutcome::sourceChanged);

    // No replies: the cursor stays.
    state.replies.clear();
    // An empty list has no position to take the cursor's remainder by, so the stage must leave
    // before it computes one.
    putState(state);
    runCycle();
    EXPECT_EQ(access().validationCursor(), 9);
}

TEST_F(PreDraftGenerationTest, AFailedRecheckIsNotedAndTheQueueStageGoesOn)
{
    const qint64 old = file(question(1, 3h));
    const std::optional<InboxMailContent> content
        = test::runTask(predrafts->reader().inspect(test::SimulatedMailWorld::accountID, old, true));
    ASSERT_TRUE(content);
    // Numbering starts at 2 because question 1 is already filed as the old message, whose reply is
    // the one to be re-checked.
    InboxPreDraftState state = stateQueuing(queueQuestions(1, 2));
    state.replies = {InboxPreDraft::make(QUuid::createUuid(), content->message, twoReplies, clock.now().addSecs(-60),
                                         std::nullopt, std::nullopt)};
    putState(state);
    // With one fault remaining, the first message read, the re-check, uses it up. A later read
    // would succeed, so the missing draft request below must come from the error noted for the
    // account and not from a second failing read.
    world.mail->setScriptFault(MailScriptKind::inboxMessage,
                               {.error = platform::ScriptError{.number = -1712, .message = u"Timed out"_s},
                                .remaining = 1});
    runCycle();
    EXPECT_EQ(predrafts->accountErrors(),
              (std::map<QString, QString>{{test::SimulatedMailWorld::accountID, u"Could not recheck prepared reply"_s}}));
    EXPECT_EQ(predrafts->saved()->replies.size(), 1) << "the reply is not changed";
    EXPECT_EQ(service.count(queuePath), 1);
    EXPECT_TRUE(draftRequests().isEmpty()) << "a message of an account with an error is not read";
    EXPECT_EQ(predrafts->status(), u"Some inboxes need attention · other accounts are active"_s);
}

TEST_F(PreDraftGenerationTest, AnEmptyQueueOrOneWaitingForItsRetryAsksNoService)
{
    putState(watchingState());
    runCycle();
    EXPECT_EQ(service.count(queuePath), 0);
    EXPECT_EQ(predrafts->status(), u"Watching · 0 skipped · 0 need review"_s);
    // The check is that a queue was written at all, not that it holds anything: the optional is
    // set even when the list in it is empty.
    EXPECT_TRUE(storedState().queued) << "saved";

    InboxPreDraftState waiting = stateQueuing(queueQuestions(1));
    (*waiting.intelligenceHistory)[0].retryAt = clock.now().addSecs(30);
    // The only job has a retry date 30 seconds ahead of the clock. The queue is not empty, but
    // nothing in it is due, which gives a status of its own and again no request to the service.
    putState(waiting);
    runCycle();
    EXPECT_EQ(service.count(queuePath), 0);
    EXPECT_EQ(predrafts->status(), u"Waiting to retry safely"_s);
}

TEST_F(PreDraftGenerationTest, JobsTheServiceDoesNotAcceptAreClosed)
{
    const QList<InboxQueuedMessage> queue = queueQuestions(3);
    putState(stateQueuing(queue));
    const PreDraftUsage usage = usageToday(1, 2);
    // The service takes two of the three jobs sent, so the one at index 2 is left over and has to
    // be closed.
    acceptJobs(2, usage);
    runCycle();
    // The bodies are collected from the recorded requests by path, which leaves out the draft
    // requests made later in the same cycle.
    const QList<json::Json> sent = [&] {
        QList<json::Json> bodies;
        for (const HTTPRequest& request : service.requests())
            if (test::requestPath(request) == queuePath)
                bodies.append(json::parse(request.body));
        return bodies;
    }();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].at("jobs").size(), 3u);
    EXPECT_EQ(sent[0].at("dailyLimit").get<qint64>(), 5);
    EXPECT_EQ(predrafts->serviceUsage(), usage);
    const InboxQueuedMessage& closed = queue[2];
    EXPECT_EQ(entryOf(closed.envelope.id)->status, PreDraftStatus::failed);
    EXPECT_EQ(entryOf(closed.envelope.id)->outcome, PreDraftOutcome::interrupted);
    EXPECT_TRUE(predrafts->saved()->processed.contains(closed.job.messageKey));
    EXPECT_FALSE(queuedIDs().contains(closed.envelope.id));
    EXPECT_FALSE(loopReads().contains(closed.envelope.id)) << "a job not admitted is never read";
    // The two accepted jobs still go through generation in this same cycle; closing the third does
    // not stop them.
    EXPECT_EQ(requestedJobs(), jobsOf(queue.mid(0, 2)));
}

TEST_F(PreDraftGenerationTest, PrivateModeAdmitsWhatTodayAllowsAndPausesToSavePower)
{
    resources = &power;
    usePrivateMode();
    const QList<InboxQueuedMessage> queue = queueQuestions(5);
    InboxPreDraftState state = stateQueuing(queue);
    // The count of 3 is recorded for today. With the daily limit of 5 that leaves 5 - 3 = 2
    // messages for Private Mode to admit, although five are queued.
    state.successfulDay = InboxPreDraftPolicy::day(clock.now());
    state.successful = 3;
    ASSERT_TRUE(state.valid());
    putState(state);
    EXPECT_EQ(store->accountInfo()->ownerID, owner) << "the owner key is read, not taken";

    power.setLowPowerMode(true);
    // Taken after the state was put in place and before the cycle, so the comparison below shows
    // that the pause for power comes before the queue stage writes anything.
    const InboxPreDraftState stored = storedState();
    runCycle();
    EXPECT_EQ(predrafts->status(), u"Local Pre-Drafts paused to save power"_s)
        << predrafts->error().value_or(QString()).toStdString();
    EXPECT_EQ(service.count(queuePath), 0);
    EXPECT_EQ(storedState().queued, stored.queued) << "the queue stage saved nothing";

    power.setLowPowerMode(false);
    runCycle();
    // In Private Mode admission is decided on this device, so the service's queue is not asked
    // even when work goes ahead.
    EXPECT_EQ(service.count(queuePath), 0);
    // The first two in the queue are read and generated, which brings the day's count from 3 to 5.
    // The other three stay queued instead of being closed as the service's refused jobs are.
    EXPECT_EQ(loopReads(), (QList<qint64>{queue[0].envelope.id, queue[1].envelope.id}));
    EXPECT_EQ(queuedIDs(), (QList<qint64>{queue[2].envelope.id, queue[3].envelope.id, queue[4].envelope.id}));
    EXPECT_EQ(predrafts->saved()->successful, 5);
    EXPECT_EQ(predrafts->saved()->replies.size(), 2);
}

TEST_F(PreDraftGenerationTest, ThreeOfFiveAdmittedMessagesAreGeneratedInQueueOrder)
{
    const QList<InboxQueuedMessage> queue = queueQuestions(5);
    InboxPreDraftState state = stateQueuing(queue);
    // A limit of 10 for five messages means the day's allowance cannot be what stops the loop.
    // What remains is the limit of three generations in one cycle, which leaves two messages
    // queued.
    state.dailyLimit = 10;
    putState(state);
    runCycle();
    EXPECT_EQ(requestedJobs(), jobsOf(queue.mid(0, 3)));
    EXPECT_EQ(queuedIDs(), (QList<qint64>{queue[3].envelope.id, queue[4].envelope.id}));
    EXPECT_EQ(predrafts->saved()->replies.size(), 3);
    EXPECT_EQ(predrafts->saved()->attempts, 3);
}

TEST_F(PreDraftGenerationTest, StaleMessagesAreOutdatedAndDoNotCount)
{
    QList<InboxQueuedMessage> queue = queueQuestions(5);
    // First in the queue: one answered before the watch started (so the
    // scan does not see it), one changed after it was queued.
    std::swap(queue[0], queue[4]);
    // After both swaps the list holds questions 5, 4, 3, 2, 1. Indexes 0 and 1 are the two made
    // stale, and indexes 2 to 4 keep the priorities 997, 998 and 999.
    std::swap(queue[1], queue[3]);
    // Both values lie above 999, the highest priority queueQuestions() gave out, so the stale
    // messages are met before the current ones. Otherwise three good messages would fill the cycle
    // first and the stale ones would not be reached.
    queue[0].priority = 2000;
    queue[1].priority = 1500;
    world.mail->setMessageReplied(queue[0].envelope.id, true);
    // The body changes after queuedMessage() has described the message, so what the loop reads no
    // longer matches what was queued.
    world.mail->setMessageBody(queue[1].envelope.id, u"Could you send the numbers for item 4 by Monday?"_s);
    InboxPreDraftState state = stateQueuing(queue);
    state.dailyLimit = 10;
    // 270 seconds lies between the ages of question 4 (240 seconds) and question 5 (300 seconds).
    // Question 5 thus falls before the start of the watch, while question 4 and the younger ones
    // fall after it.
    state.watchStartedAt = clock.now().addSecs(-270);
    putState(state);
    runCycle();
    for (const int stale : {0, 1}) {
        SCOPED_TRACE(stale);
        const std::optional<PreDraftHistoryEntry> entry = entryOf(queue[stale].envelope.id);
        EXPECT_EQ(entry->status, PreDraftStatus::outdated);
        EXPECT_EQ(entry->outcome, PreDraftOutcome::sourceChanged);
        EXPECT_TRUE(predrafts->saved()->processed.contains(queue[stale].job.messageKey));
    }
    EXPECT_TRUE(queuedIDs().isEmpty());
    // The expected order runs backwards through the list because it follows priority: 999 at index
    // 4, 998 at index 3, 997 at index 2.
    EXPECT_EQ(requestedJobs(), jobsOf({queue[4], queue[3], queue[2]})) << "the stale ones do not count towards three";
}

TEST_F(PreDraftGenerationTest, TheFullTextIsClassifiedAgain)
{
    SimulatedMail::Message notice = question(1);
    notice.body = u"The office is closed on Monday for maintenance."_s;
    // The notice is queued by hand as if it had passed the scan, so the classification under test
    // is the one the generation loop makes on the full text.
    const InboxQueuedMessage queued = queuedMessage(file(notice));
    putState(stateQueuing({queued}));
    runCycle();
    const std::optional<PreDraftHistoryEntry> entry = entryOf(queued.envelope.id);
    EXPECT_EQ(entry->status, PreDraftStatus::needsInformation);
    EXPECT_EQ(entry->outcome, PreDraftOutcome::classified);
    EXPECT_TRUE(predrafts->saved()->processed.contains(queued.job.messageKey));
    EXPECT_TRUE(queuedIDs().isEmpty());
    EXPECT_TRUE(draftRequests().isEmpty());
}

TEST_F(PreDraftGenerationTest, WhenConsumeRefusesTheLoopEndsAndTheMessageStaysQueued)
{
    const QList<InboxQueuedMessage> queue = queueQuestions(2);
    InboxPreDraftState state = stateQueuing(queue);
    // The day goes with the count: the 20 attempts are recorded as today's, which is what makes
    // the cap apply now.
    state.attemptsDay = InboxPreDraftPolicy::day(clock.now());
    state.attempts = 20; // the cap of a daily limit of 5
    putState(state);
    runCycle();
    // A refused attempt ends the loop, unlike a stale message, which is passed over. The second
    // message is not even read, and both keep their place in the queue.
    EXPECT_EQ(loopReads(), QList<qint64>{queue[0].envelope.id}) << "the loop ends at the first";
    EXPECT_EQ(queuedIDs(), (QList<qint64>{queue[0].envelope.id, queue[1].envelope.id}));
    EXPECT_EQ(entryOf(queue[0].envelope.id)->status, PreDraftStatus::queued);
    EXPECT_TRUE(draftRequests().isEmpty());
}

TEST_F(PreDraftGenerationTest, StaleEvidenceLeavesTheMessageAndTheNextOneIsHandled)
{
    useScriptedPreparer();
    const QList<InboxQueuedMessage> queue = queueQuestions(2);
    preparer.answer = [](const ReplyContextPreparer::Request& request) {
        SmartReplyContext context;
        // The match is on a substring, so it would also catch item 10 and up. With two questions
        // it picks out the first alone.
        if (request.message.contains(u"item 1"_s)) {
            // A library document that is no longer there.
            SmartReplyContext::Evidence gone;
            gone.id = QUuid::createUuid();
            gone.kind = SmartReplyContext::Evidence::libraryDocumentKind;
            gone.savedAt = request.now.addDays(-1);
            context.evidence = {gone};
        }
        return ReplyContextPreparer::Result{request.documents, ReplyContextPlan::empty(),
                                            PersonalWritingContext::empty(), context};
    };
    putState(stateQueuing(queue));
    runCycle();
    // Missing evidence closes nothing: the entry stays queued and the key stays out of the
    // processed ones, so the message can be tried again. The loop goes on to the second message,
    // where a refused attempt would have ended it.
    EXPECT_EQ(requestedJobs(), QList<QUuid>{queue[1].job.requestID});
    EXPECT_EQ(queuedIDs(), QList<qint64>{queue[0].envelope.id});
    EXPECT_EQ(entryOf(queue[0].envelope.id)->status, PreDraftStatus::queued);
    EXPECT_FALSE(predrafts->saved()->processed.contains(queue[0].job.messageKey));
}

TEST_F(PreDraftGenerationTest, TheAttemptIsSavedBeforeTheRequestWhichCarriesTheJob)
{
    // Set before the cycle starts; it has to show up as the careful effort in the request body
    // checked further down.
    ReplyPreferences careful = preferences.value();
    careful.moreCare = true;
    preferences.setValue(careful);
    const QList<InboxQueuedMessage> queue = queueQuestions(3);
    putState(stateQueuing(queue));
    // Holding the answer stops the cycle between saving the attempt and hearing from the service,
    // so the stored state can be examined at just that point.
    service.hold(draftsPath);
    // This local name hides the fixture's own store for the rest of the test. The cycle is started
    // directly because runCycle() is for tests that look at a finished cycle, and this one cannot
    // finish until the route is released.
    InboxPreDraftStore* store = predrafts.get();
    store->startWorkCycle([store](InboxPreDraftStore::Operation operation) { return store->runWorkCycle(operation); });
    ASSERT_TRUE(test::waitUntil([&] { return service.waiting() == 1; }));

    EXPECT_EQ(predrafts->status(), u"Preparing reply 1 · 2 queued"_s);
    // Read from storage and not from memory: if the app ended now, the attempt would already be
    // counted and the message marked as processed, so it would not be requested a second time as
    // new.
    const InboxPreDraftState stored = storedState();
    const auto entry = std::ranges::find(*stored.intelligenceHistory, queue[0].job.messageKey,
                                         &PreDraftHistoryEntry::messageKey);
    ASSERT_NE(entry, stored.intelligenceHistory->end());
    EXPECT_EQ(entry->status, PreDraftStatus::generating);
    EXPECT_EQ(entry->outcome, PreDraftOutcome::classified);
    EXPECT_EQ(stored.attempts, 1);
    EXPECT_TRUE(stored.processed.contains(queue[0].job.messageKey));
    // One of the three messages has left the queue before its answer is known, in step with the
    // status text, which names reply 1 and 2 still queued.
    EXPECT_EQ(stored.queued->size(), 2);

    const auto drafts = std::ranges::find_if(service.requests(), [](const HTTPRequest& sent) {
        return test::requestPath(sent) == u"v1/drafts"_s;
    });
    ASSERT_NE(drafts, service.requests().end());
    const HTTPRequest& request = *drafts;
    // The key is the job's own request ID, so a repeated request for the same job carries the same
    // key instead of a fresh one.
    EXPECT_EQ(request.header("Idempotency-Key"), json::uuidText(queue[0].job.requestID).toLatin1());
    const json::Json body = json::parse(request.body);
    // The message is read once more, without handled mail as the loop does, to get the text that
    // the request body should carry.
    const std::optional<InboxMailContent> content = test::runTask(
        predrafts->reader().inspect(test::SimulatedMailWorld::accountID, queue[0].envelope.id, false));
    ASSERT_TRUE(content);
    EXPECT_EQ(QString::fromStdString(body.at("message").get<std::string>()), content->message.context());
    EXPECT_TRUE(QString::fromStdString(body.at("directions").get<std::string>())
                    .contains(u"\nDo not add a signature or sign-off; these are managed locally."_s));
    EXPECT_EQ(body.at("effort").get<std::string>(), "careful");
    EXPECT_TRUE(body.at("includeAlternative").get<bool>());
    EXPECT_TRUE(body.at("backgroundPreparation").get<bool>());
    EXPECT_EQ(json::decode<PreDraftQueueJob>(body.at("preDraftJob")), queue[0].job);
    EXPECT_FALSE(body.contains("capturedContext"));
    EXPECT_FALSE(body.contains("format")) << "e-mail";

    service.release();
    waitIdle();
    // After the release the same cycle carries on with the other two messages, which makes three
    // draft requests in all.
    EXPECT_EQ(draftRequests().size(), 3);
}

// A queued message whose generation is refused or fails, as the service
// answers, with the retries already recorded.
struct FailureCase {
    // Used for more than the trace: a name that starts with "busy" makes the test expect the next
    // check 60 seconds later, so renaming a case can change what it checks.
    const char* name;
    std::function<void(test::ServiceRoutes&)> answer;
    qint64 retriesBefore = 0;
    PreDraftStatus status;
    PreDraftOutcome outcome;
    std::optional<qint64> retryInSeconds; // none: no retry date; -1: next midnight UTC
    // The attempt is given back: the count returns to 0, the key leaves the processed ones and the
    // message is in the queue again.
    bool refunded = false;
    // Without a value the count of retries is not compared.
    std::optional<qint64> retriesAfter;
    // Not the same as a failed entry. The case "busy, three before" fails its message, yet the
    // cycle still ends with the usual summary and no error.
    bool endsWithError = false;
};

TEST_F(PreDraftGenerationTest, AFailedGenerationIsRecordedByTheRulesOfItsError)
{
    const auto answering = [](HTTPResult result) {
        // The result is captured by value because the function returned here runs later, when the
        // case's turn comes in the loop.
        return [result](test::ServiceRoutes& routes) { routes.on(u"v1/drafts"_s, {result}); };
    };
    // The wait after a busy answer starts at 30 seconds and doubles with each retry already
    // recorded: 0 gives 30, 1 gives 60, 2 gives 120. With 3 recorded the message is closed as
    // failed, the attempt stays spent and the count does not rise further.
    const std::vector<FailureCase> cases{
        {"daily limit", answering(serviceError(409, "predraft_daily_limit")), 0, PreDraftStatus::queued,
         PreDraftOutcome::queueBusy, -1, true, 1},
        {"busy, none before", answering(serviceError(409, "predraft_queue_busy")), 0, PreDraftStatus::queued,
         PreDraftOutcome::queueBusy, 30, true, 1},
        {"busy, one before", answering(serviceError(409, "predraft_queue_busy")), 1, PreDraftStatus::queued,
         PreDraftOutcome::queueBusy, 60, true, 2},
        {"busy, two before", answering(serviceError(409, "predraft_queue_busy")), 2, PreDraftStatus::queued,
         PreDraftOutcome::queueBusy, 120, true, 3},
        {"busy, three before", answering(serviceError(409, "predraft_queue_busy")), 3, PreDraftStatus::failed,
         PreDraftOutcome::requestFailed, std::nullopt, false, 3},
        {"offline",
         [](test::ServiceRoutes& routes) {
             routes.fail(u"v1/drafts"_s, std::make_exception_ptr(URLError(URLErrorCode::notConnectedToInternet)));
         },
         0, PreDraftStatus::failed, PreDraftOutcome::interrupted, std::nullopt, false, 0, true},
        {"invalid input", answering(serviceError(400, "invalid_draft")), 0, PreDraftStatus::failed,
         PreDraftOutcome::requestFailed, std::nullopt, false, 0, true},
    };
    int n = 0;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        signInAs(owner);
        // A minute before midnight UTC, a day later each time, so the earlier
        // cases' mail is out of the window.
        clock.setNow(QDateTime(clock.now().toUTC().date().addDays(1), QTime(23, 59), QTimeZone::utc()));
        // Each case files a question with a new number, so a message closed in an earlier case
        // cannot be mistaken for this one.
        const QList<InboxQueuedMessage> queue{queuedMessage(file(question(++n)))};
        InboxPreDraftState state = stateQueuing(queue);
        (*state.intelligenceHistory)[0].retries = c.retriesBefore;
        putState(state);
        c.answer(service);
        // Taken just before the cycle, because most cases expect the time of the next check to be
        // left alone.
        const QDateTime nextCheckBefore = access().nextCheck();
        runCycle();
        const InboxQueuedMessage& message = queue[0];
        const std::optional<PreDraftHistoryEntry> entry = entryOf(message.envelope.id);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->status, c.status);
        EXPECT_EQ(entry->outcome, c.outcome);
        if (!c.retryInSeconds) {
            EXPECT_FALSE(entry->retryAt);
        } else if (*c.retryInSeconds < 0) {
            // With the clock at 23:59 this is one minute ahead. The date is worked out in UTC, not
            // in local time.
            EXPECT_EQ(entry->retryAt, QDateTime(clock.now().toUTC().date().addDays(1), QTime(0, 0), QTimeZone::utc()));
        } else {
            EXPECT_EQ(entry->retryAt, clock.now().addSecs(*c.retryInSeconds));
        }
        if (c.retriesAfter) {
            EXPECT_EQ(entry->retries, *c.retriesAfter);
        }
        // The three checks from here belong together: key, count and place in the queue are either
        // all restored or all left as the attempt made them.
        EXPECT_EQ(predrafts->saved()->processed.contains(message.job.messageKey), !c.refunded);
        EXPECT_EQ(predrafts->saved()->attempts, c.refunded ? 0 : 1);
        EXPECT_EQ(queuedIDs().contains(message.envelope.id), c.refunded);
        if (c.endsWithError) {
            EXPECT_EQ(predrafts->status(), u"Waiting to retry"_s);
            EXPECT_TRUE(predrafts->error());
            EXPECT_EQ(access().nextCheck(), nextCheckBefore);
        } else {
            EXPECT_FALSE(predrafts->error());
            EXPECT_EQ(predrafts->status(), u"0 ready · 0 skipped · 0 need review"_s) << "the summary follows";
            const bool busy = std::string_view(c.name).starts_with("busy");
            // Both the daily limit and a busy queue are recorded as queueBusy, but just the busy
            // answer moves the next check to a minute from now. That holds for the fourth busy
            // answer too, which closes the message.
            EXPECT_EQ(access().nextCheck(), busy ? clock.now().addSecs(60) : nextCheckBefore);
        }
    }
}

TEST_F(PreDraftGenerationTest, ADailyLimitAnswerCountsAsARetryForLaterBusyAnswers)
{
    // At 23:59 the midnight to which a daily limit postpones the message is one minute away.
    clock.setNow(QDateTime(clock.now().toUTC().date().addDays(1), QTime(23, 59), QTimeZone::utc()));
    const InboxQueuedMessage queued = queuedMessage(file(question(1)));
    putState(stateQueuing({queued}));
    service.on(draftsPath, {serviceError(409, "predraft_daily_limit")});
    runCycle();
    EXPECT_EQ(entryOf(queued.envelope.id)->retries, 1);

    service.on(draftsPath, {serviceError(409, "predraft_queue_busy")});
    // The daily limit has already recorded one retry, so the busy answers start at 60 seconds
    // instead of 30. The second waits 120, and the third finds three retries recorded and closes
    // the message.
    for (const qint64 wait : {60, 120}) {
        SCOPED_TRACE(wait);
        // The clock is set to exactly the retry date, so the message must count as due at that
        // very moment and not just after it.
        clock.setNow(*entryOf(queued.envelope.id)->retryAt);
        runCycle();
        EXPECT_EQ(entryOf(queued.envelope.id)->retryAt, clock.now().addSecs(wait));
    }
    clock.setNow(*entryOf(queued.envelope.id)->retryAt);
    runCycle();
    EXPECT_EQ(entryOf(queued.envelope.id)->status, PreDraftStatus::failed);
    EXPECT_EQ(entryOf(queued.envelope.id)->outcome, PreDraftOutcome::requestFailed);
    EXPECT_TRUE(queuedIDs().isEmpty());
}

TEST_F(PreDraftGenerationTest, AFailureOfAStaleRunRecordsNothing)
{
    const InboxQueuedMessage queued = queuedMessage(file(question(1)));
    putState(stateQueuing({queued}));
    service.hold(draftsPath);
    InboxPreDraftStore* raw = predrafts.get();
    raw->startWorkCycle([raw](InboxPreDraftStore::Operation operation) { return raw->runWorkCycle(operation); });
    ASSERT_TRUE(test::waitUntil([&] { return service.waiting() == 1; }));
    // The account's session changes while the request runs, which then fails.
    store->cancelPendingWork();
    // In the table of failures this answer closes the message as failed and sets an error. Here it
    // reaches a run whose session is over, so the entry must keep the generating status saved
    // before the request.
    service.on(draftsPath, {serviceError(400, "invalid_draft")});
    service.release();
    waitIdle();
    EXPECT_EQ(entryOf(queued.envelope.id)->status, PreDraftStatus::generating);
    EXPECT_EQ(storedState().intelligenceHistory->front().status, PreDraftStatus::generating);
    EXPECT_FALSE(predrafts->error());
}

TEST_F(PreDraftGenerationTest, WorkMayContinueOnlyWhileEveryConditionHolds)
{
    InboxPreDraftState state = watchingState();
    putState(state);
    const InboxEnvelope envelope{.accountID = test::SimulatedMailWorld::accountID, .id = 1};
    ASSERT_TRUE(predrafts->canContinueWork(envelope, state));
    EXPECT_FALSE(access().online()) << "no report yet counts as online";

    struct Condition {
        const char* name;
        std::function<void(InboxPreDraftState&)> change;
    };
    const std::vector<Condition> conditions{
        {"outside the hours",
         [&](InboxPreDraftState& s) {
             PreDraftAutomationSettings settings;
             settings.operatingHours = true;
             const int minute = clock.now().toUTC().time().hour() * 60 + clock.now().toUTC().time().minute();
             // The working hours begin one hour from now and last an hour, so the present minute
             // is outside them. The remainder by 1440 carries them past midnight: at 23:30, minute
             // 1410, they run from 30 to 90.
             settings.startMinute = (minute + 60) % 1440;
             settings.endMinute = (minute + 120) % 1440;
             s.setAutomation(settings);
         }},
        {"disabled",
         [&](InboxPreDraftState&) {
             // The state passed to the check stays enabled and just the saved one is switched off,
             // so the check has to look at the saved state as well as at its argument.
             InboxPreDraftState off = *predrafts->saved();
             off.enabled = false;
             access().setSaved(off);
         }},
        {"account not chosen", [](InboxPreDraftState& s) { s.accountIDs = {u"other"_s}; }},
        {"offline", [&](InboxPreDraftState&) { access().networkDidChange(false); }},
        {"paused", [&](InboxPreDraftState&) { predrafts->setIsPaused([] { return true; }); }},
        {"asleep", [&](InboxPreDraftState&) { access().setAwake(false); }},
        {"limit reached locally",
         [&](InboxPreDraftState& s) {
             // The day and the count are set together; five successes recorded for today use up
             // the daily limit of 5.
             s.successfulDay = InboxPreDraftPolicy::day(clock.now());
             s.successful = 5;
         }},
        {"limit reached with the service",
         [&](InboxPreDraftState&) { access().setServiceUsage(usageToday(3, 2)); }},
    };
    for (const Condition& c : conditions) {
        SCOPED_TRACE(c.name);
        signInAs(owner);
        putState(state);
        InboxPreDraftState copy = *predrafts->saved();
        // Signing in and putting the state back must undo the change of the case before, such as
        // being asleep or paused. Without this check a leftover condition could make the next case
        // pass for the wrong reason.
        ASSERT_TRUE(predrafts->canContinueWork(envelope, copy));
        c.change(copy);
        EXPECT_FALSE(predrafts->canContinueWork(envelope, copy));
    }

    // Private Mode needs no network.
    usePrivateMode();
    putState(state);
    access().networkDidChange(false);
    // The same offline report that stops work in the table above makes no difference here.
    EXPECT_TRUE(predrafts->canContinueWork(envelope, *predrafts->saved()));
}

} // namespace

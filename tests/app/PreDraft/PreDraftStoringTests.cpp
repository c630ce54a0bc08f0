// The work cycle's end: verifying and storing a prepared reply, the day's
// success counter, the checks after generation, the three end points with
// their summaries, the ready notification, and how every failing call of
// the cycle continues.

#include "PreDraftWorkCycleFixture.h"

#include "Scrivla/PreDraft/PreDraftWorkCycle.h"
#include "ScrivlaCore/Context/SmartContextEngine.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/Service/URLError.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using platform::MailScriptKind;
using platform::SimulatedMail;

namespace {

// Answers with status 200 and a body holding two suggestions in a fixed order. The tests rely on
// that order: suggestions[0] of a stored reply is compared with `natural`, suggestions[1] with
// `alternative`.
HTTPResult draftsAnswer(const QString& natural, const QString& alternative)
{
    json::Json suggestions = json::Json::array();
    suggestions.push_back(DraftSuggestion{u"Natural"_s, natural}.toJson());
    suggestions.push_back(DraftSuggestion{u"Alternative"_s, alternative}.toJson());
    json::Json answer = json::Json::object();
    answer["suggestions"] = suggestions;
    return {json::serialize(answer), 200};
}

// The detail text is the same for each issue, so an expected list and a stored one can be compared
// whole and differ only in kind or number.
SmartReplyContext::Issue issueOf(SmartReplyContext::Issue::Kind kind)
{
    return {kind, u"Detail"_s, {}};
}

class PreDraftStoringTest : public test::PreDraftWorkCycleFixture {
protected:
    // Files `count` questions numbered from `first` and returns them in that order, so queue[0] is
    // the lowest number. The second argument of queuedMessage falls as n rises: queueQuestions(4,
    // 5) passes 995, 994, 993 and 992. Tests that loop pass a running `first`, so that a number is
    // not filed twice.
    QList<InboxQueuedMessage> queueQuestions(int count, int first = 1)
    {
        QList<InboxQueuedMessage> queue;
        for (int n = first; n < first + count; ++n)
            queue.append(queuedMessage(file(question(n, std::chrono::minutes(n))), 1000 - n));
        return queue;
    }
    // Returns without waiting for the cycle, so a test can act while it runs and then has to call
    // waitIdle. The callback holds a plain pointer to the store, which therefore must stay alive
    // until the cycle is over.
    void startCycle()
    {
        InboxPreDraftStore* raw = predrafts.get();
        raw->startWorkCycle([raw](InboxPreDraftStore::Operation operation) { return raw->runWorkCycle(operation); });
    }
    // Starts a cycle and waits for its first draft request, held.
    void startHeldAtTheFirstRequest()
    {
        // The hold has to be in place before the cycle starts; otherwise the first request could
        // be answered before the test makes its change.
        service.hold(draftsPath);
        startCycle();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // carry on without a held request.
        ASSERT_TRUE(test::waitUntil([&] { return service.waiting() == 1; }));
    }
    // Searches the state the store holds as saved and returns a copy. No reply for the message
    // gives nullopt, which the tests use to show that nothing was stored.
    std::optional<InboxPreDraft> replyOf(qint64 id) const
    {
        for (const InboxPreDraft& reply : predrafts->saved()->replies)
            if (reply.messageID == id)
                return reply;
        return std::nullopt;
    }
    // The preparer answers every message with `issues` and no evidence.
    void prepareWithIssues(QList<SmartReplyContext::Issue> issues)
    {
        // The issues are captured by value because the preparer calls this function later, when
        // the parameter is gone. It takes effect only in tests that have called
        // useScriptedPreparer.
        preparer.answer = [issues](const ReplyContextPreparer::Request& request) {
            SmartReplyContext context;
            context.issues = issues;
            return ReplyContextPreparer::Result{request.documents, ReplyContextPlan::empty(),
                                                PersonalWritingContext::empty(), context};
        };
    }
    // A state with notifications on.
    InboxPreDraftState notifying(InboxPreDraftState state) const
    {
        // Changes a copy of the settings and writes it back, so a limit or signature set earlier
        // in the state survives. The state is passed by value, which leaves the caller's own
        // unchanged.
        PreDraftAutomationSettings settings = state.automation();
        settings.notifications = true;
        state.setAutomation(settings);
        return state;
    }
};

// Two sources feed the status: the verification report of each text and the issues found while
// preparing the context. One objection from either is enough for needsInformation with
// factualGaps; a historical issue alone leaves the reply ready.
TEST_F(PreDraftStoringTest, TheReportsAndTheContextIssuesDecideTheStatus)
{
    useScriptedPreparer();
    using Kind = SmartReplyContext::Issue::Kind;
    // Neither text gives the check anything to object to, as the first case shows by ending ready.
    // In the cases that use both, the context issue alone therefore decides.
    const QString plain = u"Thank you for your patience with this order."_s;
    const QString other = u"Thanks for your patience with this order."_s;
    struct Case {
        const char* name;
        QString alternative;
        QList<SmartReplyContext::Issue> issues;
        PreDraftStatus status;
        PreDraftOutcome outcome;
    };
    // The second case is the only one where a report decides: it has no issues and the first text
    // is unchanged, yet the shipping claim in the alternative turns the whole reply into
    // needsInformation.
    const std::vector<Case> cases{
        {"ready, historical only", other, {issueOf(Kind::historical)}, PreDraftStatus::ready, PreDraftOutcome::ready},
        {"one report missing information", u"We have shipped the package."_s, {}, PreDraftStatus::needsInformation,
         PreDraftOutcome::factualGaps},
        {"a missing fact", other, {issueOf(Kind::missing)}, PreDraftStatus::needsInformation,
         PreDraftOutcome::factualGaps},
        {"a conflict", other, {issueOf(Kind::conflict)}, PreDraftStatus::needsInformation, PreDraftOutcome::factualGaps},
        {"an ambiguity", other, {issueOf(Kind::ambiguous)}, PreDraftStatus::needsInformation,
         PreDraftOutcome::factualGaps},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(24h); // the earlier cases' mail is out of the window
        const InboxQueuedMessage queued = queuedMessage(file(question(++n)));
        putState(stateQueuing({queued}));
        // Replaces the answer of the case before; the preparer would otherwise go on returning the
        // earlier issues.
        prepareWithIssues(c.issues);
        service.on(draftsPath, {draftsAnswer(plain, c.alternative)});
        runCycle();
        const std::optional<InboxPreDraft> reply = replyOf(queued.envelope.id);
        ASSERT_TRUE(reply) << predrafts->status().toStdString() << " " << predrafts->error().value_or(QString()).toStdString();
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(entryOf(queued.envelope.id)->status, c.status);
        EXPECT_EQ(entryOf(queued.envelope.id)->outcome, c.outcome);
        ASSERT_TRUE(reply->verificationReports);
        // One report for each of the two suggestions, whatever the resulting status.
        ASSERT_EQ(reply->verificationReports->size(), 2);
        // The issues are stored as the preparer gave them, including the historical one that does
        // not affect the status.
        EXPECT_EQ(reply->contextIssues, c.issues);
    }
}

TEST_F(PreDraftStoringTest, TheStoredReplyHoldsTheCorrectedTextsAndTheMessagesIdentity)
{
    const QString kept = u"Thank you for your patience with this order."_s;
    const QString alternative = u"Thanks for your patience with this order."_s;
    // The refund sentence stands in front of an otherwise acceptable text, so the test can tell
    // removing one sentence from rejecting or rewriting the whole suggestion.
    service.on(draftsPath, {draftsAnswer(u"Your refund was processed. "_s + kept, alternative)});
    const InboxQueuedMessage queued = queuedMessage(file(question(1)));
    putState(stateQueuing({queued}));
    runCycle();
    const std::optional<InboxPreDraft> reply = replyOf(queued.envelope.id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, queued.job.requestID);
    ASSERT_EQ(reply->suggestions.size(), 2);
    EXPECT_EQ(reply->suggestions[0].text, kept) << "the check took the unsupported action out";
    EXPECT_EQ(reply->suggestions[1].text, alternative);
    // Learning is told once, with the corrected suggestions and the account. Comparing with the
    // reply's own list shows that the refund sentence did not reach it.
    ASSERT_EQ(learning.remembered.size(), 1);
    EXPECT_EQ(learning.remembered[0].first, reply->suggestions);
    EXPECT_EQ(learning.remembered[0].second, test::SimulatedMailWorld::accountID);
    EXPECT_EQ(reply->sourceReceivedAt, queued.envelope.receivedAt);
    EXPECT_EQ(reply->sourceThreadKeys, queued.envelope.threadKeys());
    EXPECT_EQ(reply->conversationKey, queued.envelope.conversationKey());
    EXPECT_EQ(reply->contextDigest, queued.job.contextDigest);
    // Exact equality works because the test clock stands still unless a test moves it.
    EXPECT_EQ(reply->createdAt, clock.now());
    EXPECT_TRUE(reply->replyContext);
    EXPECT_FALSE(reply->userEdits);
}

// An account's own entry wins over the default even when it is empty. That is why the second case
// stores no signature, while the third, which has no entry, falls back to "Ann".
TEST_F(PreDraftStoringTest, TheSignatureIsTheAccountsOwnElseTheDefaultAndEmptyIsNone)
{
    struct Case {
        const char* name;
        std::optional<QString> account;
        QString defaultSignature;
        std::optional<QString> stored;
    };
    const std::vector<Case> cases{
        {"the account's own", u"Ann, support"_s, u"Ann"_s, u"Ann, support"_s},
        {"empty for the account", u""_s, u"Ann"_s, std::nullopt},
        {"none for the account", std::nullopt, u"Ann"_s, u"Ann"_s},
        {"none at all", std::nullopt, u""_s, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(24h);
        const InboxQueuedMessage queued = queuedMessage(file(question(++n)));
        InboxPreDraftState state = stateQueuing({queued});
        PreDraftAutomationSettings settings;
        settings.defaultSignature = c.defaultSignature;
        // Without an own signature no options entry is made for the account at all, so the last
        // two cases also cover an account that is absent from the map.
        if (c.account)
            settings.accountOptions[test::SimulatedMailWorld::accountID] = {std::nullopt, std::nullopt, c.account};
        state.setAutomation(settings);
        putState(state);
        runCycle();
        ASSERT_TRUE(replyOf(queued.envelope.id));
        EXPECT_EQ(replyOf(queued.envelope.id)->signature, c.stored);
    }
}

// The usage reported before generation outweighs the local count, and a stored reply adds one, but
// only within the same day.
TEST_F(PreDraftStoringTest, TheDaysSuccessCounterFollowsTheSnapshotTakenBeforeGeneration)
{
    const InboxQueuedMessage first = queuedMessage(file(question(1)));
    InboxPreDraftState state = stateQueuing({first});
    state.dailyLimit = 10;
    state.successfulDay = InboxPreDraftPolicy::day(clock.now());
    state.successful = 2;
    putState(state);
    // The reported usage of 4 differs from the saved 2 on purpose. The expected 5 is 4 plus the
    // new reply; counting on from the local value would give 3.
    acceptJobs(std::nullopt, usageToday(4, 0));
    runCycle();
    EXPECT_EQ(predrafts->saved()->successful, 5);

    // The day turns while the reply is generated.
    const InboxQueuedMessage second = queuedMessage(file(question(2)));
    // Continues from the saved state, so the second cycle begins with a counter of 5 for the
    // current day.
    state = *predrafts->saved();
    state.queued = QList<InboxQueuedMessage>{second};
    // The second message needs a history entry as well as its place in the queue, because this
    // state is edited by hand and not built by stateQueuing.
    state.intelligenceHistory->prepend(queuedEntry(second));
    putState(state);
    startHeldAtTheFirstRequest();
    // The clock moves to 00:00:30 UTC of the next day only once the request is held, so the usage
    // was read on the old day and the reply is stored on the new one.
    clock.setNow(QDateTime(clock.now().toUTC().date().addDays(1), QTime(0, 0, 30), QTimeZone::utc()));
    service.release();
    waitIdle();
    EXPECT_EQ(predrafts->saved()->successfulDay, InboxPreDraftPolicy::day(clock.now()));
    // The counter starts again with the new day: neither the saved 5 nor the reported 4 is carried
    // over, and the reply just stored makes 1.
    EXPECT_EQ(predrafts->saved()->successful, 1);
}

// Each case changes the first message or its evidence while its draft is being generated. The
// finished draft must then be dropped and the entry marked outdated, although the request has been
// spent.
TEST_F(PreDraftStoringTest, AMessageThatChangedDuringGenerationIsOutdatedAndCounts)
{
    const QUuid documentID = QUuid::createUuid();
    struct Case {
        const char* name;
        // Changes Mail message `id`, filed as question `n`.
        std::function<void(qint64 id, int n)> change;
    };
    const std::vector<Case> cases{
        {"answered", [&](qint64 id, int) { world.mail->setMessageReplied(SimulatedMail::MessageID(id), true); }},
        {"the thread moved on",
         [&](qint64, int n) {
             // The number 900 + n stays clear of the queued questions, which end at 20. Replying
             // to the first question's internet ID puts this newer message into the same thread.
             SimulatedMail::Message later = question(900 + n, 0s);
             later.inReplyTo = u"<%1@example.org>"_s.arg(n);
             later.references = later.inReplyTo;
             file(later);
         }},
        {"a Mail error",
         [&](qint64, int) {
             // Only one script call fails. It hits the check of the first message, and the
             // following messages of the same cycle are read normally, so two replies can still be
             // stored.
             world.mail->setScriptFault(MailScriptKind::inboxAwaitingReply,
                                        {.error = platform::ScriptError{.number = -1712, .message = u"Timed out"_s},
                                         .remaining = 1});
         }},
        {"the text changed",
         [&](qint64 id, int) { world.mail->setMessageBody(SimulatedMail::MessageID(id), u"Never mind."_s); }},
        {"the evidence went", [&](qint64, int) { library.update([](auto& l) { l.saved.clear(); }); }},
    };
    useScriptedPreparer();
    // Each message is backed by every library document.
    preparer.answer = [](const ReplyContextPreparer::Request& request) {
        SmartReplyContext context;
        for (const ReferenceDocument& document : request.documents) {
            SmartReplyContext::Evidence evidence;
            evidence.id = document.id;
            evidence.kind = SmartReplyContext::Evidence::libraryDocumentKind;
            evidence.savedAt = request.now;
            // The digest ties the evidence to the document's present content, so the check after
            // generation has something to compare with the library.
            evidence.sourceDigest = SmartContextEngine::sourceDigest(document);
            context.evidence.append(evidence);
        }
        return ReplyContextPreparer::Result{request.documents, ReplyContextPlan::empty(),
                                            PersonalWritingContext::empty(), context};
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(24h);
        // Each case starts with the document back in the library under the same ID, dated one day
        // before the advanced clock.
        library.update([&](auto& l) {
            ReferenceDocument prices(documentID, u"Price list"_s, u"Prices for this year."_s, clock.now().addDays(-1),
                                     false);
            prices.sharedAcrossAccounts = true;
            l.saved = {prices};
        });
        // The request count checked at the end covers only this case.
        service.clearRequests();
        const QList<InboxQueuedMessage> queue = queueQuestions(4, n + 1);
        InboxPreDraftState state = stateQueuing(queue);
        // A limit of 10 keeps the daily limit from ending the cycle before its three requests are
        // made.
        state.dailyLimit = 10;
        putState(state);
        startHeldAtTheFirstRequest();
        c.change(queue[0].envelope.id, n + 1);
        // Advanced only after the change, which needs n + 1, the number of queue[0]. The four
        // queued questions then make the next case start at n + 5.
        n += 4;
        service.release();
        waitIdle();
        const std::optional<PreDraftHistoryEntry> entry = entryOf(queue[0].envelope.id);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->status, PreDraftStatus::outdated);
        EXPECT_EQ(entry->outcome, PreDraftOutcome::sourceChanged);
        EXPECT_FALSE(replyOf(queue[0].envelope.id));
        EXPECT_EQ(draftRequests().size(), 3) << "it counts towards the three";
        // Four messages were queued and three requested. The first was dropped, leaving two
        // replies, and the fourth got no request to make up for it.
        EXPECT_EQ(predrafts->saved()->replies.size(), 2);
        world.mail->clearFaults();
    }
}

TEST_F(PreDraftStoringTest, EachEndPointPublishesItsSummary)
{
    // End point A: one reply prepared now, one on offer needing
    // information, a review entry, a skipped entry today and one yesterday.
    const qint64 old = file(question(1, 3h));
    // The offered reply is built from a message read through the store's own reader, so its
    // identity matches mail that really exists in the simulated world.
    const std::optional<InboxMailContent> content
        = test::runTask(predrafts->reader().inspect(test::SimulatedMailWorld::accountID, old, true));
    ASSERT_TRUE(content);
    InboxPreDraft onOffer = InboxPreDraft::make(QUuid::createUuid(), content->message,
                                                {{u"Natural"_s, u"Hi."_s}, {u"Alternative"_s, u"Hello."_s}},
                                                clock.now().addSecs(-3600), std::nullopt, std::nullopt);
    onOffer.status = PreDraftStatus::needsInformation;
    const QList<InboxQueuedMessage> queue = queueQuestions(1, 2);
    InboxPreDraftState state = stateQueuing(queue);
    state.replies = {onOffer};
    // These entries have no message in Mail; they exist only to be counted. One age sets both the
    // receipt time and the time of the entry.
    const auto entry = [&](qint64 id, PreDraftStatus status, PreDraftDisposition disposition, qint64 secondsAgo) {
        InboxEnvelope envelope{.accountID = test::SimulatedMailWorld::accountID,
                               .id = id,
                               .internetID = u"<h%1@example.org>"_s.arg(id),
                               .receivedAt = clock.now().addSecs(-secondsAgo)};
        PreDraftClassification classification;
        classification.disposition = disposition;
        return PreDraftHistoryEntry::make(envelope, QString(64, u'd'), QString(64, u'e'), classification, status,
                                          PreDraftOutcome::classified, clock.now().addSecs(-secondsAgo));
    };
    // Going back this many seconds plus 60 gives 23:59 of the day before: at 10:00 it is 36,000,
    // so the entry lies 36,060 seconds back. The entries aged 60 seconds count as today only if
    // the clock stands at least a minute past midnight UTC.
    const qint64 sinceMidnight = clock.now().toUTC().time().msecsSinceStartOfDay() / 1000;
    state.intelligenceHistory->append(entry(7001, PreDraftStatus::needsInformation, PreDraftDisposition::review, 60));
    state.intelligenceHistory->append(entry(7002, PreDraftStatus::skipped, PreDraftDisposition::skip, 60));
    state.intelligenceHistory->append(
        entry(7003, PreDraftStatus::skipped, PreDraftDisposition::skip, sinceMidnight + 60));
    putState(state);
    runCycle();
    // Ready is the reply prepared now, skipped is 7002 alone, since 7003 belongs to yesterday, and
    // the two for review are the offered reply and 7001.
    EXPECT_EQ(predrafts->status(), u"1 ready · 1 skipped · 2 need review"_s);

    // End point C, whatever the account errors.
    clock.advance(24h);
    InboxPreDraftState waiting = stateQueuing(queueQuestions(1, 3));
    (*waiting.intelligenceHistory)[0].retryAt = clock.now().addSecs(300);
    // The unknown account produces an error that is recorded, but the status still speaks of the
    // retry. The same account with nothing waiting, further down, makes the error the summary.
    waiting.accountIDs.insert(u"gone"_s);
    putState(waiting);
    runCycle();
    EXPECT_EQ(predrafts->accountErrors().at(u"gone"_s), u"Account unavailable"_s);
    EXPECT_EQ(predrafts->status(), u"Waiting to retry safely"_s);

    // End point B with an account error.
    clock.advance(24h);
    InboxPreDraftState quiet = watchingState();
    quiet.accountIDs.insert(u"gone"_s);
    putState(quiet);
    runCycle();
    EXPECT_EQ(predrafts->status(), u"Some inboxes need attention"_s);
}

// The whole request is compared, identifier and title included, so a sender, subject or draft text
// slipping into the notification would fail the test.
TEST_F(PreDraftStoringTest, TheReadyNotificationCarriesOnlyTheCount)
{
    struct Case {
        const char* name;
        int prepared;
        bool on;
        std::optional<QString> body;
    };
    const std::vector<Case> cases{
        {"one", 1, true, u"1 prepared reply is waiting in Pre-Drafts."_s},
        {"two", 2, true, u"2 prepared replies are waiting in Pre-Drafts."_s},
        {"none prepared", 0, true, std::nullopt},
        {"notifications off", 1, false, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(24h);
        notifications.added.clear();
        InboxPreDraftState state = stateQueuing(queueQuestions(c.prepared, n + 1));
        // The numbers move on by what was really filed; the case with nothing prepared uses none.
        n += c.prepared;
        putState(c.on ? notifying(state) : state);
        runCycle();
        if (!c.body) {
            EXPECT_TRUE(notifications.added.isEmpty());
            continue;
        }
        ASSERT_EQ(notifications.added.size(), 1);
        EXPECT_EQ(notifications.added[0],
                  (platform::NotificationRequest{u"scrivla-predrafts"_s, u"Scrivla replies are ready"_s, *c.body}));
        EXPECT_EQ(PreDraftWorkCycle::notificationBody(c.prepared), *c.body);
    }

    // A posting error is ignored.
    clock.advance(24h);
    // The reply is already stored when posting fails, so the cycle must still end without an error
    // and show its normal summary. The 12 characters compared are exactly " need review".
    notifications.deliveryError = u"No server"_s;
    putState(notifying(stateQueuing(queueQuestions(1, 50))));
    runCycle();
    EXPECT_FALSE(predrafts->error());
    EXPECT_EQ(predrafts->status().right(12), u" need review"_s);
}

TEST_F(PreDraftStoringTest, AServerThatNeverAnswersHoldsTheCycleOnlyUntilTheTimeOut)
{
    notifications.silent = true;
    putState(notifying(stateQueuing(queueQuestions(1))));
    startCycle();
    ASSERT_TRUE(test::waitUntil([&] { return notifications.added.size() == 1; }));
    // Gives the cycle a chance to finish too early before the test checks that it is still
    // waiting.
    test::processEvents();
    EXPECT_TRUE(predrafts->busy());
    EXPECT_EQ(predrafts->status(), u"1 ready · 0 skipped · 0 need review"_s) << "the summary comes first";
    // Together the two steps make 5,000 ms: the cycle must still be waiting one millisecond before
    // the limit and end on reaching it.
    clock.advance(4999ms);
    test::processEvents();
    EXPECT_TRUE(predrafts->busy());
    clock.advance(1ms);
    waitIdle();
    EXPECT_FALSE(predrafts->error());
    // The late answer arrives when the cycle has stopped waiting. Nothing is checked afterwards;
    // the test only has to get through it without failing.
    notifications.answerHeld();
    test::processEvents();
}

// One queued message generated well, then a second one meeting the failure,
// with notifications on.
struct Failure {
    const char* name;
    // Runs after the state and the normal answers are set up, and replaces just the call that is
    // to fail.
    std::function<void()> arrange;
    bool endsWithError;
    bool notified;
    PreDraftStatus secondStatus;
    PreDraftOutcome secondOutcome;
    // 1 when the first message was finished before the failure, 0 when the failure came before any
    // draft was generated.
    qsizetype repliesKept;
    bool nextCheckMoves = false;
};

using PreDraftFailureTest = PreDraftStoringTest;

TEST_F(PreDraftFailureTest, EveryFailingCallContinuesAsItsRuleSays)
{
    // The first draft request is answered well, the second by `second`.
    const auto secondAnswer = [this](std::function<HTTPResult()> second) {
        return [this, second] {
            // The counter is shared because std::function may copy the handler, and all copies
            // must count the same requests. It is created on each arrangement, so every case
            // starts from zero.
            auto asked = std::make_shared<int>(0);
            service.answer(draftsPath, [asked, second](const HTTPRequest&) {
                return ++*asked == 1 ? draftsAnswer(u"Thanks, Bob."_s, u"Thank you, Bob."_s) : second();
            });
        };
    };
    // A 409 on the second draft request ends the cycle normally: the message stays queued and the
    // first reply is announced. The other failures end with an error and no notification, even
    // where a reply was kept. The same predraft_queue_busy code is such an error when it comes
    // from the queue call instead of the draft call.
    const std::vector<Failure> failures{
        {"queue busy", secondAnswer([] { return serviceError(409, "predraft_queue_busy"); }), false, true,
         PreDraftStatus::queued, PreDraftOutcome::queueBusy, 1, true},
        {"daily limit", secondAnswer([] { return serviceError(409, "predraft_daily_limit"); }), false, true,
         PreDraftStatus::queued, PreDraftOutcome::queueBusy, 1},
        {"offline", secondAnswer([]() -> HTTPResult { throw URLError(URLErrorCode::notConnectedToInternet); }), true,
         false, PreDraftStatus::failed, PreDraftOutcome::interrupted, 1},
        {"invalid input", secondAnswer([] { return serviceError(400, "invalid_draft"); }), true, false,
         PreDraftStatus::failed, PreDraftOutcome::requestFailed, 1},
        {"the queue refused", [this] { service.on(queuePath, {serviceError(409, "predraft_queue_busy")}); }, true,
         false, PreDraftStatus::queued, PreDraftOutcome::classified, 0},
        {"the preparation failed",
         [this] {
             // Fails for the first message too, so no reply is stored and the second message keeps
             // the entry it was queued with.
             preparer.answer = [](const ReplyContextPreparer::Request&) -> ReplyContextPreparer::Result {
                 throw GenericError(u"The context could not be prepared."_s);
             };
         },
         true, false, PreDraftStatus::queued, PreDraftOutcome::classified, 0},
    };
    int n = 0;
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        clock.advance(24h); // the earlier cases' mail is out of the window
        signInAs(owner);
        // A new preparer drops the answer an earlier case installed. The sign-in and the service
        // answers around it are restored for the same reason, so no case inherits a failure.
        preparer = test::ScriptedContextPreparer();
        useScriptedPreparer();
        acceptJobs();
        service.on(draftsPath, {draftsAnswer(u"Thanks, Bob."_s, u"Thank you, Bob."_s)});
        notifications.added.clear();
        const QList<InboxQueuedMessage> queue = queueQuestions(2, n + 1);
        n += 2;
        putState(notifying(stateQueuing(queue)));
        // Has to follow the normal answers above, which would otherwise overwrite the failure.
        failure.arrange();
        // Read just before the cycle, as the value that must remain afterwards except for the busy
        // queue, where the next check is set to 60 seconds from now.
        const QDateTime nextCheck = access().nextCheck();
        runCycle();
        EXPECT_EQ(predrafts->error().has_value(), failure.endsWithError);
        if (failure.endsWithError) {
            EXPECT_EQ(predrafts->status(), u"Waiting to retry"_s);
        } else {
            // Only the ending is compared, because the counts in front of it are not what this
            // test is about.
            EXPECT_TRUE(predrafts->status().endsWith(u" need review"_s)) << predrafts->status().toStdString();
        }
        EXPECT_EQ(notifications.added.size(), failure.notified ? 1 : 0);
        EXPECT_EQ(predrafts->saved()->replies.size(), failure.repliesKept) << "earlier replies are kept";
        const std::optional<PreDraftHistoryEntry> second = entryOf(queue[1].envelope.id);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->status, failure.secondStatus);
        EXPECT_EQ(second->outcome, failure.secondOutcome);
        EXPECT_EQ(access().nextCheck(), failure.nextCheckMoves ? clock.now().addSecs(60) : nextCheck);
    }
}

TEST_F(PreDraftFailureTest, AFailedSaveAfterAStoredReplyFailsTheMessageAndSavesOnceMore)
{
    notifications.added.clear();
    const InboxQueuedMessage queued = queuedMessage(file(question(1)));
    putState(notifying(stateQueuing({queued})));
    startHeldAtTheFirstRequest();
    // Armed only while the request is held, so the saves before generation succeed and the one
    // after storing the reply fails. A single failure lets the following save, which records the
    // failed message, go through.
    keys.failNext(1);
    service.release();
    waitIdle();
    EXPECT_EQ(predrafts->error(), LearningPrivacyError(LearningPrivacyErrorCase::locked).message());
    EXPECT_EQ(predrafts->status(), u"Waiting to retry"_s);
    EXPECT_TRUE(notifications.added.isEmpty());
    // Reads back what was written, not the state in memory, which proves that the second save took
    // place.
    const InboxPreDraftState stored = storedState();
    const auto entry = std::ranges::find(*stored.intelligenceHistory, queued.job.messageKey,
                                         &PreDraftHistoryEntry::messageKey);
    ASSERT_NE(entry, stored.intelligenceHistory->end());
    EXPECT_EQ(entry->status, PreDraftStatus::failed);
    EXPECT_EQ(entry->outcome, PreDraftOutcome::interrupted);
    EXPECT_EQ(stored.replies.size(), 1) << "the prepared reply stays";
}

TEST_F(PreDraftFailureTest, AFailedLastSaveShowsNeitherSummaryNorNotification)
{
    useScriptedPreparer();
    const QList<InboxQueuedMessage> queue = queueQuestions(2);
    // The second message's evidence is gone, so the loop ends after the
    // first; the save of the end point then fails.
    preparer.answer = [this](const ReplyContextPreparer::Request& request) {
        SmartReplyContext context;
        // The text identifies the second question. Arming the key failure here, during its
        // preparation, means that the save of the first reply is already done and the next one
        // fails.
        if (request.message.contains(u"item 2"_s)) {
            keys.failNext(1);
            SmartReplyContext::Evidence gone;
            // A random ID matches no library document, so the evidence counts as gone.
            gone.id = QUuid::createUuid();
            gone.kind = SmartReplyContext::Evidence::libraryDocumentKind;
            gone.savedAt = request.now.addDays(-1);
            context.evidence = {gone};
        }
        return ReplyContextPreparer::Result{request.documents, ReplyContextPlan::empty(),
                                            PersonalWritingContext::empty(), context};
    };
    // Notifications are switched on, so their absence at the end is due to the failed save and not
    // to the setting.
    putState(notifying(stateQueuing(queue)));
    runCycle();
    EXPECT_EQ(predrafts->error(), LearningPrivacyError(LearningPrivacyErrorCase::locked).message());
    EXPECT_EQ(predrafts->status(), u"Waiting to retry"_s);
    EXPECT_TRUE(notifications.added.isEmpty());
    EXPECT_EQ(predrafts->saved()->replies.size(), 1) << "saved after it was stored";
}

} // namespace

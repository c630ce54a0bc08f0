// The work cycle's first half: loading and gates, the account rotation and
// scan window, the scan's limits, unreadable and answered messages, the
// classification of each message read, the capped queue, and how failed
// Mail reads are sorted.

#include "PreDraftWorkCycleFixture.h"

#include "tests/support/CheckedScripting.h"
#include "tests/support/MailExchangeEnd.h"

#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/PreDraft/PreDraftFiltering.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using platform::MailScriptKind;
using platform::SimulatedMail;

namespace {

// Runs the store's work cycle against a simulated Mail and a clock the tests move by hand. A test
// files messages in a mailbox, saves a state and runs a cycle; it then compares the scripts Mail
// received with the state, history and status the store ends up with. Mail's log of scripts keeps
// growing from one cycle to the next, so tests with several cycles note a count first and look at
// the difference. Script faults and a busy service answer stop a cycle at a chosen step. The last
// two tests use a scripting layer that can be held, to look at the store while Mail's answer is
// still outstanding.
class PreDraftScanTest : public test::PreDraftWorkCycleFixture {
protected:
    // The scripts Mail received of `kind`, in order.
    std::vector<platform::Script> scripts(MailScriptKind kind) const
    {
        // These are copies, so a result stays as it was when later cycles add to Mail's log.
        std::vector<platform::Script> found;
        for (const platform::Script& script : world.mail->receivedScripts())
            if (script.request.kind == kind)
                found.push_back(script);
        return found;
    }
    // Gives one item per script, repeats included, in the order Mail was asked. A script without
    // an account gives an empty string instead of being dropped, so the length still equals the
    // number of scripts.
    QStringList accountsOf(MailScriptKind kind) const
    {
        QStringList accounts;
        for (const platform::Script& script : scripts(kind))
            accounts.append(script.request.value(platform::scriptValue::accountID).stringValue().value_or(QString()));
        return accounts;
    }
    // The accounts of the scan's message reads (handled mail included).
    QStringList scanReads() const
    {
        // Other reads of a message use the same kind of script; the flag for handled mail is what
        // marks the scan's own. A script without the flag is left out.
        QStringList accounts;
        for (const platform::Script& script : scripts(MailScriptKind::inboxMessage))
            if (script.request.value(platform::scriptValue::includingHandled).booleanValue().value_or(false))
                accounts.append(
                    script.request.value(platform::scriptValue::accountID).stringValue().value_or(QString()));
        return accounts;
    }
    // Files `count` questions in `mailbox`, numbered from `first`.
    QList<qint64> fileQuestions(int first, int count, SimulatedMail::MailboxID mailbox = 0)
    {
        // The number is also the message's age in minutes, so a batch is filed from newest to
        // oldest: first 11 and count 6 give messages 11 to 16, aged 11 to 16 minutes. The IDs come
        // back in that order.
        QList<qint64> ids;
        for (int n = first; n < first + count; ++n)
            ids.append(file(question(n, std::chrono::minutes(n)), mailbox));
        return ids;
    }
    InboxPreDraft editedReply(int n) const
    {
        // The offset keeps the IDs apart, from 1000 to 1029 for the thirty replies of the gate
        // test. The entry in `userEdits` is what makes the reply count as an edited one.
        InboxPreDraft reply = preparedReply(1000 + n, clock.now().addSecs(-60));
        reply.userEdits = std::map<QString, QString>{{u"0"_s, u"Mine."_s}};
        return reply;
    }
};

TEST_F(PreDraftScanTest, TheGatesEndTheCycleBeforeMailIsAsked)
{
    // A case without a state leaves the store with nothing saved, which is a gate of its own.
    struct Case {
        const char* name;
        std::optional<InboxPreDraftState> state;
        QString status;
    };
    InboxPreDraftState disabled = watchingState();
    disabled.enabled = false;
    // The limit is two and two successes are recorded for the simulated clock's current day, so 2
    // - 2 leaves no allowance for this cycle.
    InboxPreDraftState usedUp = watchingState();
    usedUp.dailyLimit = 2;
    usedUp.successfulDay = InboxPreDraftPolicy::day(clock.now());
    usedUp.successful = 2;
    InboxPreDraftState edited = watchingState();
    for (int n = 0; n < 30; ++n)
        edited.replies.append(editedReply(n));
    const std::vector<Case> cases{
        {"no saved state", std::nullopt, InboxPreDraftStore::initialStatus},
        {"disabled", disabled, InboxPreDraftStore::initialStatus},
        {"nothing left today", usedUp, u"Daily allowance reached · resets at midnight UTC"_s},
        {"30 edited replies", edited, u"Review your saved edits before preparing more replies"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signInAs(owner);
        if (c.state)
            putState(*c.state);
        // The log also holds scripts from earlier rounds, so the check is that its size does not
        // grow.
        const std::size_t asked = world.mail->receivedScripts().size();
        runCycle();
        EXPECT_EQ(world.mail->receivedScripts().size(), asked);
        EXPECT_EQ(predrafts->status(), c.status);
        // The connection stays unchecked because these gates come before any contact with Mail,
        // and a gate is a normal pause that sets no error.
        EXPECT_EQ(predrafts->connection(), InboxPreDraftStore::notChecked);
        EXPECT_FALSE(predrafts->error());
    }

    // 29 edited replies let it go on.
    signInAs(owner);
    // With one reply fewer, 29, the same state passes the gate. The closed gates above listed no
    // inbox, so the one listing in the log must come from this cycle.
    edited.replies.removeLast();
    putState(edited);
    runCycle();
    EXPECT_EQ(predrafts->connection(), InboxPreDraftStore::connected);
    EXPECT_EQ(scripts(MailScriptKind::recentInboxMessages).size(), 1u);
}

TEST_F(PreDraftScanTest, WithoutAChosenAccountTheAccountsArePublishedAndNothingIsSaved)
{
    InboxPreDraftState state = watchingState();
    state.accountIDs.clear();
    putState(state);
    // Read back after saving, so the later comparison is between two stored states and is not
    // upset by anything the saving itself changes.
    const InboxPreDraftState stored = storedState();
    runCycle();
    ASSERT_EQ(predrafts->accounts().size(), 1);
    EXPECT_EQ(predrafts->accounts().front().id, test::SimulatedMailWorld::accountID);
    EXPECT_EQ(predrafts->connection(), InboxPreDraftStore::connected);
    EXPECT_EQ(predrafts->status(), u"Choose at least one account"_s);
    EXPECT_EQ(storedState(), stored);
    // The cycle asks Mail which accounts there are, since the user needs them to choose from, but
    // it stops before it lists an inbox.
    EXPECT_TRUE(scripts(MailScriptKind::recentInboxMessages).empty());
}

TEST_F(PreDraftScanTest, TheRotationStartsAtTheCursorAndTheWindowAtTheWatchStart)
{
    for (const QString& id : {u"c"_s, u"a"_s, u"b"_s})
        addAccount(id);
    InboxPreDraftState state = watchingState();
    state.accountIDs = {u"a"_s, u"b"_s, u"c"_s};
    putState(state);
    // The accounts were added as c, a, b, but the rotation goes by sorted ID. Cursor 4 with three
    // accounts gives 4 mod 3 = 1, which is b; then follow c and a. The cursor grows by one per
    // cycle and is not reduced, so it ends at 5.
    access().setAccountCursor(4);
    runCycle();
    EXPECT_EQ(accountsOf(MailScriptKind::recentInboxMessages), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    EXPECT_EQ(access().accountCursor(), 5);

    // The status while the inboxes are read.
    std::vector<QString> statuses;
    // This status is replaced before the cycle ends, so it is collected at each change instead of
    // being read afterwards.
    QObject::connect(predrafts.get(), &InboxPreDraftSource::changed, predrafts.get(),
                     [&] { statuses.push_back(predrafts->status()); });
    runCycle();
    EXPECT_NE(std::ranges::find(statuses, u"Checking selected inboxes…"_s), statuses.end());

    struct Window {
        const char* name;
        std::optional<qint64> watchedSecondsAgo;
        qint64 lookback;
    };
    // The look-back reaches to the start of the watch but not beyond six hours: 7,200 seconds pass
    // unchanged, while nine hours, 32,400 seconds, are cut to 21,600. Without a start it is 0, so
    // mail from before the watch is not picked up.
    for (const Window& w : {Window{"two hours", 7200, 7200}, Window{"nine hours", 9 * 3600, 21'600},
                            Window{"never", std::nullopt, 0}}) {
        SCOPED_TRACE(w.name);
        signInAs(owner);
        InboxPreDraftState watching = watchingState();
        watching.watchStartedAt = w.watchedSecondsAgo
                                      ? std::optional(clock.now().addSecs(-*w.watchedSecondsAgo))
                                      : std::nullopt;
        putState(watching);
        // The log still holds the listings of the rotation above and of earlier windows, so the
        // cycle's own listing is the one that brings the count to `before + 1`.
        const std::size_t before = scripts(MailScriptKind::recentInboxMessages).size();
        runCycle();
        const auto listings = scripts(MailScriptKind::recentInboxMessages);
        ASSERT_EQ(listings.size(), before + 1);
        EXPECT_EQ(listings.back().request.value(platform::scriptValue::lookback).int32Value(), qint32(w.lookback));
    }
}

TEST_F(PreDraftScanTest, ACycleReadsFourCandidatesPerAccountAndSixteenInAll)
{
    QStringList ids;
    for (int account = 0; account < 5; ++account) {
        const QString id = u"acc%1"_s.arg(account);
        ids.append(id);
        // The numbers start at 1, 11, 21, 31 and 41, so the messages of the five accounts do not
        // share an identity. Six per account is more than the four a cycle may read there.
        fileQuestions(account * 10 + 1, 6, addAccount(id));
    }
    InboxPreDraftState state = watchingState();
    state.accountIDs = QSet<QString>(ids.begin(), ids.end());
    putState(state);
    runCycle();
    EXPECT_EQ(accountsOf(MailScriptKind::recentInboxMessages), ids) << "every account is listed";
    const QStringList read = scanReads();
    // Four accounts with four reads each use up the sixteen. The fifth is still listed, but none
    // of its thirty-message total's last six is read in this cycle.
    for (int account = 0; account < 4; ++account)
        EXPECT_EQ(read.count(ids[account]), 4) << ids[account].toStdString();
    EXPECT_EQ(read.count(ids[4]), 0) << "the fifth account's candidates wait";
    EXPECT_EQ(read.size(), 16);
    ASSERT_TRUE(predrafts->saved()->lastSuccessfulCheck);
    // The check counts as successful although candidates were left over; reaching the limit is not
    // a failure.
    EXPECT_EQ(*predrafts->saved()->lastSuccessfulCheck, clock.now());
}

TEST_F(PreDraftScanTest, TheQueueKeepsTheFirstTwentyInWorkOrder)
{
    InboxPreDraftState state = watchingState();
    QList<InboxQueuedMessage> queue;
    QList<PreDraftHistoryEntry> history;
    for (int n = 1; n <= 25; ++n) {
        InboxQueuedMessage message;
        message.envelope = {.accountID = test::SimulatedMailWorld::accountID,
                            .id = 500 + n,
                            .internetID = u"<q%1@example.org>"_s.arg(n),
                            .receivedAt = clock.now().addSecs(-60 * n),
                            .sender = u"Bob <bob@example.org>"_s,
                            .subject = u"Q%1"_s.arg(n),
                            .unread = true};
        message.job = PreDraftQueueJob::make(message.envelope, owner, u"Q%1"_s.arg(n));
        // 7 and 25 have no common factor, so the 25 messages get the priorities 0 to 24 once each:
        // 7, 14, 21, 3, 10 and so on. There are no ties, and the order of the list is not the
        // order of work.
        message.priority = (n * 7) % 25;
        queue.append(message);
        // Waiting for a retry, so the cycle ends right after the scan.
        PreDraftHistoryEntry entry = PreDraftHistoryEntry::make(message.envelope, QString(64, u'd'),
                                                                QString(64, u'e'), std::nullopt,
                                                                PreDraftStatus::queued, PreDraftOutcome::queueBusy,
                                                                clock.now());
        // Ten minutes ahead of a clock that does not move in this test, so none of the entries
        // becomes due.
        entry.retryAt = clock.now().addSecs(600);
        history.append(entry);
    }
    state.queued = queue;
    state.intelligenceHistory = history;
    putState(state);
    runCycle();
    // The expected order comes from the program's own `ordered()`, so this test is about the cut
    // after twenty and about saving the result in work order, not about how the order is decided.
    QList<InboxQueuedMessage> expected = PreDraftFiltering::ordered(queue);
    expected.resize(20);
    ASSERT_TRUE(predrafts->saved()->queued);
    EXPECT_EQ(*predrafts->saved()->queued, expected);
    EXPECT_EQ(predrafts->status(), u"Waiting to retry safely"_s);
}

TEST_F(PreDraftScanTest, AnUnreadableMessageIsRetriedAfterAMinuteThenProcessed)
{
    SimulatedMail::Message unreadable = question(1);
    // The filler is 100,001 characters long, which is enough for the store to treat the message as
    // unavailable.
    unreadable.headers = u"X-Filler: "_s + QString(100'001, u'x');
    const qint64 id = file(unreadable);
    putState(watchingState());
    // The three attempts fall at 0, 60 and 120 seconds. After the first two the message waits for
    // a retry; the third closes it.
    for (qint64 attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        runCycle();
        const std::optional<PreDraftHistoryEntry> entry = entryOf(id);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->status, PreDraftStatus::needsInformation);
        EXPECT_EQ(entry->outcome, PreDraftOutcome::unavailable);
        EXPECT_EQ(entry->classification, PreDraftClassification::incomplete());
        // There is no text to take a digest of, so the digest of a fixed word stands in its place.
        EXPECT_EQ(entry->contextDigest, InboxPreDraftPolicy::digest(u"unavailable"_s));
        EXPECT_EQ(entry->retries, attempt);
        // Being listed as processed is what keeps a message from being read again, so it must not
        // happen while a retry is still due.
        EXPECT_EQ(predrafts->saved()->processed.contains(entry->messageKey), attempt == 3);
        if (attempt < 3) {
            EXPECT_EQ(entry->retryAt, clock.now().addSecs(60));
            // Not a candidate before its retry time.
            const std::size_t reads = scripts(MailScriptKind::inboxMessage).size();
            // At 59 seconds the retry is not due and the number of reads must not change. The
            // extra second afterwards brings the clock to exactly 60, where the next attempt is
            // expected to go through.
            clock.advance(59s);
            runCycle();
            EXPECT_EQ(scripts(MailScriptKind::inboxMessage).size(), reads);
            clock.advance(1s);
        } else {
            EXPECT_FALSE(entry->retryAt);
        }
    }
    const std::size_t reads = scripts(MailScriptKind::inboxMessage).size();
    // Twice the usual delay passes, so a retry that was still planned would have come due.
    clock.advance(120s);
    runCycle();
    EXPECT_EQ(scripts(MailScriptKind::inboxMessage).size(), reads) << "never read again";
}

TEST_F(PreDraftScanTest, EveryChosenAccountMissingFromMailEndsTheCycleAsMailUnavailable)
{
    InboxPreDraftState state = watchingState();
    state.accountIDs = {u"gone-1"_s, u"gone-2"_s};
    putState(state);
    runCycle();
    // Each missing account gets its own text. As none is left to scan, the cycle also reports an
    // error for Mail as a whole.
    EXPECT_EQ(predrafts->accountErrors(), (std::map<QString, QString>{{u"gone-1"_s, u"Account unavailable"_s},
                                                                       {u"gone-2"_s, u"Account unavailable"_s}}));
    EXPECT_EQ(predrafts->connection(), u"Mail unavailable"_s);
    EXPECT_EQ(predrafts->error(), u"Open Apple Mail and check that the selected inboxes are available."_s);
    EXPECT_EQ(predrafts->status(), u"Waiting to retry"_s);
    // The whole cycle now waits three minutes, longer than the one minute a single unreadable
    // message waits.
    EXPECT_EQ(access().retryAfter(), clock.now().addSecs(180));
    const InboxPreDraftState stored = storedState();
    // Saving the state and counting the check as successful are separate: the queue is written,
    // but the time of the last successful check stays unset.
    EXPECT_TRUE(stored.queued) << "the scan's state was saved";
    EXPECT_FALSE(stored.lastSuccessfulCheck);
}

TEST_F(PreDraftScanTest, AnAnsweredMessageTakesItsReplyAndItsQueuedJobAlong)
{
    SimulatedMail::Message answered = question(1);
    // This message was answered before the scan finds it, while the second one below is answered
    // after it was queued.
    answered.replied = true;
    const qint64 answeredID = file(answered);
    const qint64 queuedID = file(question(2));
    // The content is read before the message is marked as answered, so the job below carries the
    // digest of the text as it stood when it was queued.
    const std::optional<InboxMailContent> read
        = test::runTask(predrafts->reader().inspect(test::SimulatedMailWorld::accountID, queuedID, true));
    ASSERT_TRUE(read);
    world.mail->setMessageReplied(queuedID, true);

    InboxPreDraftState state = watchingState();
    InboxPreDraft reply = preparedReply(answeredID, clock.now().addSecs(-60));
    state.replies = {reply};
    // The ID and Message-ID are those of the filed message; with them the scan can connect the
    // queued job to the answer.
    InboxEnvelope envelope{.accountID = test::SimulatedMailWorld::accountID,
                           .id = queuedID,
                           .internetID = u"<2@example.org>"_s,
                           .receivedAt = clock.now().addSecs(-120),
                           .sender = u"Bob <bob@example.org>"_s,
                           .subject = u"Item 2"_s,
                           .unread = true};
    InboxQueuedMessage queued{envelope, PreDraftQueueJob::make(envelope, owner, read->message.context()), 10,
                              std::nullopt};
    state.queued = QList<InboxQueuedMessage>{queued};
    // The record shares the job's digest and says queued, the pair an earlier cycle leaves behind
    // for a waiting message.
    state.intelligenceHistory = QList<PreDraftHistoryEntry>{PreDraftHistoryEntry::make(
        envelope, queued.job.contextDigest, QString(64, u'e'), std::nullopt, PreDraftStatus::queued,
        PreDraftOutcome::classified, clock.now())};
    putState(state);
    runCycle();
    EXPECT_TRUE(predrafts->saved()->replies.isEmpty());
    EXPECT_TRUE(queuedIDs().isEmpty());
    // With the reply dropped and the queue empty there is nothing to prepare, so the service must
    // not be asked for a draft.
    EXPECT_EQ(draftRequests().size(), 0);
}

TEST_F(PreDraftScanTest, EachMessageReadIsClassifiedRecordedAndQueuedOrProcessed)
{
    // A newsletter, a message to review, a thread of two, a question from
    // the future (not eligible) and an incomplete one.
    SimulatedMail::Message newsletter = question(1);
    // The List-Id header marks a mailing list, which leads to the skip disposition checked at the
    // end. The body is the same kind of question as elsewhere, so the header is what decides.
    newsletter.headers = u"From: Shop <news@shop.example>\nSubject: Item 1\nMessage-ID: <1@example.org>\n"
                         u"List-Id: <news.shop.example>"_s;
    const qint64 newsletterID = file(newsletter);
    SimulatedMail::Message review = question(2);
    // A plain statement without a question: it is neither skipped nor queued but left for the user
    // to review.
    review.body = u"The office is closed on Monday for maintenance."_s;
    const qint64 reviewID = file(review);
    const qint64 olderID = file(question(3, 50min));
    SimulatedMail::Message newer = question(4, 40min);
    // The two headers name message 3, which puts both messages in one conversation. With ages of
    // 50 and 40 minutes, message 4 is the newer.
    newer.inReplyTo = u"<3@example.org>"_s;
    newer.references = u"<3@example.org>"_s;
    const qint64 newerID = file(newer);
    const qint64 futureID = file(question(5, -5min));
    SimulatedMail::Message longer = question(6);
    // The sentence is 22 characters long with its trailing space, so 800 repeats make 17,600
    // characters, too long to be taken in whole.
    longer.body = u"Could you check this? "_s.repeated(800);
    const qint64 incompleteID = file(longer);
    putState(watchingState());
    // The scan reads four per account: two cycles.
    runCycle();
    clock.advance(60s);
    runCycle();

    struct Expected {
        const char* name;
        qint64 id;
        PreDraftStatus status;
        PreDraftOutcome outcome;
        bool processed;
    };
    // The message from the future is the special one: its record says queued, yet it already
    // counts as processed, so the scan does not take it up again.
    const std::vector<Expected> expected{
        {"newsletter", newsletterID, PreDraftStatus::skipped, PreDraftOutcome::classified, true},
        {"review", reviewID, PreDraftStatus::needsInformation, PreDraftOutcome::classified, true},
        {"older of its thread", olderID, PreDraftStatus::outdated, PreDraftOutcome::newerMessage, true},
        {"not eligible", futureID, PreDraftStatus::queued, PreDraftOutcome::classified, true},
        {"incomplete", incompleteID, PreDraftStatus::needsInformation, PreDraftOutcome::classified, true},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const std::optional<PreDraftHistoryEntry> entry = entryOf(e.id);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->status, e.status);
        EXPECT_EQ(entry->outcome, e.outcome);
        EXPECT_EQ(predrafts->saved()->processed.contains(entry->messageKey), e.processed);
    }
    EXPECT_EQ(entryOf(newsletterID)->classification->disposition, PreDraftDisposition::skip);
    EXPECT_EQ(entryOf(incompleteID)->classification, PreDraftClassification::incomplete());
    ASSERT_TRUE(entryOf(newerID));
    // What becomes of the newer message depends on the work after the scan, so the test requires
    // only that it was recorded and was not outdated by its own thread.
    EXPECT_NE(entryOf(newerID)->status, PreDraftStatus::outdated);
}

TEST_F(PreDraftScanTest, AnIncompleteMessageNeverReachesTheClassifierAndANewerOneSupersedesTheQueue)
{
    // The older message waits in the queue from an earlier cycle.
    const qint64 olderID = file(question(1, 50min));
    InboxPreDraftState state = watchingState();
    state.dailyLimit = 1;
    putState(state);
    // The busy answer keeps the older message in the queue at the end of the first cycle, which is
    // the starting point this test needs.
    service.on(queuePath, {serviceError(503, "predraft_queue_busy")});
    runCycle();
    ASSERT_EQ(queuedIDs(), QList<qint64>{olderID}) << predrafts->error().value_or(QString()).toStdString();

    // A newer message of its conversation arrives incomplete.
    SimulatedMail::Message newer = question(2, 10min);
    // A single In-Reply-To header ties it to the waiting message; the long body below makes it
    // incomplete.
    newer.inReplyTo = u"<1@example.org>"_s;
    newer.body = u"Could you check this? "_s.repeated(800);
    const qint64 newerID = file(newer);
    runCycle();
    // The older message leaves the queue although the newer one cannot be answered automatically:
    // a reply to it would ignore what has been said since.
    EXPECT_TRUE(queuedIDs().isEmpty()) << "the older queued message gives way";
    const std::optional<PreDraftHistoryEntry> entry = entryOf(newerID);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->classification, PreDraftClassification::incomplete());
    EXPECT_EQ(entry->status, PreDraftStatus::needsInformation);
}

TEST_F(PreDraftScanTest, AQueuedMessageCarriesItsJobAndAMessageQueuedTwiceIsQueuedOnce)
{
    const qint64 id = file(question(1));
    file(question(1)); // a second copy with the same Message-ID
    putState(watchingState());
    // The service refuses for now, so the job stays in the queue where the test can look at it.
    service.on(queuePath, {serviceError(503, "predraft_queue_busy")});
    runCycle();
    ASSERT_TRUE(predrafts->saved()->queued);
    ASSERT_EQ(predrafts->saved()->queued->size(), 1);
    const InboxQueuedMessage& queued = predrafts->saved()->queued->front();
    // Looked up by the queued envelope's ID, because the test does not fix which of the two copies
    // was kept.
    const std::optional<PreDraftHistoryEntry> entry = entryOf(queued.envelope.id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->status, PreDraftStatus::queued);
    EXPECT_EQ(entry->outcome, PreDraftOutcome::classified);
    const std::optional<InboxMailContent> content
        = test::runTask(predrafts->reader().inspect(test::SimulatedMailWorld::accountID, id, true));
    ASSERT_TRUE(content);
    EXPECT_EQ(queued.job.contextDigest, entry->contextDigest);
    // The digest is made again from a separate read of the message. Both copies have the same
    // content, so it must fit whichever was queued.
    EXPECT_EQ(queued.job.contextDigest, InboxPreDraftPolicy::requestDigest(content->message.context()));
    // The request ID is derived from the envelope and the signed-in owner, so it can be worked out
    // again for comparison instead of being an arbitrary value.
    EXPECT_EQ(queued.job.requestID, queued.envelope.requestID(owner));
    EXPECT_EQ(queued.job.messageKey, entry->messageKey);
    EXPECT_TRUE(queued.classification);
    EXPECT_GT(queued.priority, 0);
}

TEST_F(PreDraftScanTest, FailedMailReadsAreSortedByKind)
{
    // Raised before each use, it gives the three accounts one question each, numbered 1, 2 and 3.
    int n = 0;
    for (const QString& id : {u"a"_s, u"b"_s, u"c"_s})
        fileQuestions(++n, 1, addAccount(id));
    InboxPreDraftState state = watchingState();
    state.accountIDs = {u"a"_s, u"b"_s, u"c"_s};
    putState(state);

    // One listing of three fails: the other two are scanned.
    world.mail->setScriptFault(MailScriptKind::recentInboxMessages,
                               {.error = platform::ScriptError{.number = -1728, .message = u"No inbox"_s},
                                .remaining = 1});
    // The fault applies to one script, and the rotation starts with account a, so a's listing
    // fails while b's and c's succeed.
    runCycle();
    EXPECT_EQ(predrafts->accountErrors(), (std::map<QString, QString>{{u"a"_s, u"Inbox unavailable or syncing"_s}}));
    // The failed listing is in the log too: Mail received that script and answered it with an
    // error. The reads below then show that a was left out of the scan.
    EXPECT_EQ(accountsOf(MailScriptKind::recentInboxMessages), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(scanReads(), (QStringList{u"b"_s, u"c"_s}));
    EXPECT_EQ(predrafts->status(), u"Some inboxes need attention · other accounts are active"_s);
    // A failure in one account stays with that account; the status mentions it, but the cycle as a
    // whole has no error.
    EXPECT_FALSE(predrafts->error());
}

TEST_F(PreDraftScanTest, AFailedReadLeavesNoTraceButTheAccountsTextAndAutomationRefusedEndsTheCycle)
{
    const qint64 id = file(question(1));
    putState(watchingState());
    // One read fails and the next succeeds, so the following cycle can show the recovery.
    world.mail->setScriptFault(MailScriptKind::inboxMessage,
                               {.error = platform::ScriptError{.number = -1712, .message = u"Timed out"_s},
                                .remaining = 1});
    service.on(queuePath, {serviceError(503, "predraft_queue_busy")});
    runCycle();
    EXPECT_EQ(predrafts->accountErrors().at(test::SimulatedMailWorld::accountID), u"Message unavailable or syncing"_s);
    // Unlike the unreadable message tested above, a failed read leaves no record and no count of
    // retries, so the message is an ordinary candidate again.
    EXPECT_FALSE(entryOf(id));
    EXPECT_EQ(predrafts->saved()->processed.size(), 0);
    EXPECT_EQ(predrafts->status(), u"Some inboxes need attention"_s);
    clock.advance(60s);
    runCycle();
    EXPECT_TRUE(entryOf(id)) << "read again in the next cycle";
    // The successful read also clears the account's text; an old error must not outlive its cause.
    EXPECT_TRUE(predrafts->accountErrors().empty());

    // Automation refused while the inbox is listed.
    world.mail->setScriptFault(MailScriptKind::recentInboxMessages,
                               {.error = platform::ScriptError{.number = -1743, .message = u"Not allowed"_s}});
    clock.advance(60s);
    // This fault has no limit of one script, and a refusal concerns Mail as a whole. It therefore
    // sets the connection and the error and adds no text for the account.
    runCycle();
    EXPECT_EQ(predrafts->connection(), u"Permission needed"_s);
    EXPECT_EQ(predrafts->status(), u"Waiting to retry"_s);
    EXPECT_EQ(
        predrafts->error(),
        u"Allow Scrivla to control Apple Mail in Scrivla Settings → Privacy & Permissions → Apple Mail "
         u"Automation."_s);
    EXPECT_TRUE(predrafts->accountErrors().empty());
}

TEST_F(PreDraftScanTest, TheMainLoopRunsWhileMailIsAskedAndAnInterruptedCycleEndsSilently)
{
    auto checked = std::make_shared<test::CheckedScripting>(*world.mail);
    // The store has to be made after `scripting` is replaced, so that its requests go through the
    // scripting object the test can hold.
    scripting = checked;
    makeStore();
    file(question(1));
    putState(watchingState());
    checked->held = true;
    InboxPreDraftStore* store = predrafts.get();
    // Started directly, because the test has to go on while the cycle is still waiting.
    store->startWorkCycle([store](InboxPreDraftStore::Operation operation) { return store->runWorkCycle(operation); });
    ASSERT_TRUE(test::waitUntil([&] { return checked->checks.load() == 1; })) << "the accounts' script is held";

    bool delivered = false;
    // A zero timer fires only when the event loop gets its turn, so its delivery proves that
    // waiting for Mail does not block the main thread.
    QTimer::singleShot(0, [&] { delivered = true; });
    ASSERT_TRUE(test::waitUntil([&] { return delivered; })) << "the main loop goes on";
    EXPECT_TRUE(predrafts->busy());

    // Changing a setting while the cycle waits is what interrupts it. The later checks show that
    // the new limit and its status survive.
    predrafts->setDailyLimit(7);
    // The hold is lifted before the gate opens, so later scripts are not stopped in turn; the 100
    // permits leave plenty for waits already begun.
    checked->held = false;
    checked->gate.release(100);
    waitIdle();
    EXPECT_EQ(storedState().dailyLimit, 7);
    EXPECT_TRUE(predrafts->accounts().isEmpty()) << "the interrupted cycle publishes nothing";
    EXPECT_EQ(predrafts->connection(), InboxPreDraftStore::notChecked);
    EXPECT_EQ(predrafts->status(), u"Settings saved"_s);
    EXPECT_FALSE(predrafts->error());
}

// The program ends while the scan waits for Mail's answer, which only the
// main loop can give: stopping the store, or destroying it outright after the
// loop has ended, lets the exchange go at once instead of waiting for good,
// whether it waits for the permission check or for the script. Mail's Apple
// events wait an hour here, so only the release ends the wait in time.
TEST_F(PreDraftScanTest, AStoreEndingWhileMailIsAskedLetsTheExchangeGo)
{
    // Filed once and shared by the four rounds that follow, two places to wait times two ways to
    // end.
    file(question(1));
    for (const bool scriptWaits : {false, true})
        for (const bool stoppedFirst : {true, false}) {
            SCOPED_TRACE(scriptWaits ? "the script waits" : "the permission check waits");
            SCOPED_TRACE(stoppedFirst ? "stopped, then destroyed" : "destroyed");
            auto checked = std::make_shared<test::CheckedScripting>(*world.mail);
            checked->patient = true;
            // With status 0 the permission check passes and the exchange moves on to the script;
            // otherwise it is still at the check when the store ends.
            if (scriptWaits)
                checked->status = 0;
            scripting = checked;
            makeStore();
            putState(watchingState());
            checked->held = true;
            InboxPreDraftStore* store = predrafts.get();
            store->startWorkCycle(
                [store](InboxPreDraftStore::Operation operation) { return store->runWorkCycle(operation); });
            ASSERT_TRUE(test::waitUntil([&] { return checked->checks.load() == 1; }));

            // From here the main loop stands still, as once the program's loop has ended.
            checked->held = false;
            checked->gate.release(100);
            // Without a stop function the store is destroyed outright, so its destructor alone has
            // to let the exchange go.
            ASSERT_TRUE(test::endWhileMailIsAsked(
                *world.mail, "the pre-draft store",
                stoppedFirst ? std::function<void()>([&] { predrafts->stop(); }) : nullptr, [&] { predrafts.reset(); }));
            // Confirms that the round waited where it was meant to: one script arrived if the
            // permission check had passed, and none otherwise.
            EXPECT_EQ(checked->scriptsArrived.load(), scriptWaits ? 1 : 0);
            // Lets work still queued for the main loop run now, so that a late script would appear
            // in Mail's log before it is checked.
            test::processEvents();
            EXPECT_TRUE(world.mail->receivedScripts().empty()) << "no script reaches Mail after the end";
        }
}

} // namespace

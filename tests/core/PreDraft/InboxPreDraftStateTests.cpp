/*
 * Checks how InboxPreDraftState keeps its queue, history, replies, processed keys and daily
 * counters in step with one another. Each test builds envelopes, derives history entries, replies
 * and queued messages from them with the helpers, applies one or more state operations and then
 * reads the parts back. What ties the parts together is the envelope: an entry is found again by
 * its key, and a reply carries the envelope's conversation and thread keys. Time is passed in from
 * the fixed instant now, so a limit can be tested to the second. Many tests build their lists
 * directly, bypassing record and retain, to start from an exact situation.
 */
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftState.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/TestHelpers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Sixteen digits repeated four times give 64 lowercase hexadecimal characters. The Validity rows
// show that capitals or a trailing line feed make such an owner invalid.
const QString owner = u"0123456789abcdef"_s.repeated(4);
const QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc());

// Pads n with zeros to 64 lowercase hexadecimal digits, so different numbers give different keys
// of the same length; hexKey(10) is 63 zeros and an "a".
QString hexKey(int n)
{
    return u"%1"_s.arg(n, 64, 16, QChar(u'0'));
}

// A larger secondsAgo means an older message. Calling this twice with the same arguments gives the
// same key, which lets tests name a message again without keeping the first envelope.
InboxEnvelope envelope(qint64 id, qint64 secondsAgo, QString internetID = {}, QStringList related = {})
{
    InboxEnvelope value{.accountID = u"acc"_s, .id = id, .internetID = std::move(internetID),
                        .receivedAt = now.addSecs(-secondsAgo), .sender = u"bob@example.com"_s,
                        .subject = u"Hi"_s, .unread = true};
    value.relatedMessageIDs = std::move(related);
    return value;
}

// The outcome starts as classified, so a test that later reads another outcome knows that a state
// operation wrote it. The two digests are the same for all entries and can't be used to tell them
// apart.
PreDraftHistoryEntry entryFor(const InboxEnvelope& e, PreDraftStatus status = PreDraftStatus::queued,
                              QDateTime updated = now)
{
    return PreDraftHistoryEntry::make(e, hexKey(1), hexKey(2), std::nullopt, status, PreDraftOutcome::classified,
                                      updated);
}

// Each call draws a new random id, so two replies for one envelope are different replies. The
// conversation key, thread keys and received date come from the envelope, which lets the state
// relate the reply to other messages.
InboxPreDraft replyFor(const InboxEnvelope& e, QDateTime created = now, bool edited = false)
{
    InboxPreDraft reply;
    reply.id = QUuid::createUuid();
    reply.accountID = e.accountID;
    reply.messageID = e.id;
    reply.contextDigest = hexKey(3);
    reply.suggestions = {{u"Natural"_s, u"One"_s}, {u"Alternative"_s, u"Two"_s}};
    reply.createdAt = created;
    reply.conversationKey = e.conversationKey();
    reply.sourceReceivedAt = e.receivedAt;
    reply.sourceThreadKeys = e.threadKeys();
    // Set here so that the prune test can see it removed from a reply that becomes outdated.
    reply.replyContext = ReplyContextPlan{};
    if (edited)
        reply.userEdits = std::map<QString, QString>{{u"0"_s, u"Mine"_s}};
    return reply;
}

InboxQueuedMessage queuedFor(const InboxEnvelope& e)
{
    return {e, PreDraftQueueJob::make(e, owner, u"context"_s), 10, std::nullopt};
}

// Consent 1 goes with enabled, since an enabled state with consent 0 is invalid. The account
// matches the one envelope() uses; otherwise consume would refuse these messages and a queue
// holding them would be invalid.
InboxPreDraftState enabledState()
{
    InboxPreDraftState state(owner);
    state.enabled = true;
    state.consentVersion = 1;
    state.accountIDs = {u"acc"_s};
    return state;
}

// Returns null when there is no history or no entry with the envelope's key. The pointer leads
// into the state's own list, so read it before the next operation that changes the history.
const PreDraftHistoryEntry* entryOf(const InboxPreDraftState& state, const InboxEnvelope& e)
{
    // The loop runs over the temporary list made by value_or, whose entries are gone after the
    // return. That is why the match is looked up a second time, in the stored list, before its
    // address is taken.
    for (const PreDraftHistoryEntry& entry : state.intelligenceHistory.value_or(QList<PreDraftHistoryEntry>{}))
        if (entry.messageKey == e.key())
            return &*std::ranges::find(*state.intelligenceHistory, entry.messageKey, &PreDraftHistoryEntry::messageKey);
    return nullptr;
}

} // namespace

TEST(InboxPreDraftState, Validity)
{
    using S = InboxPreDraftState;
    struct Row {
        const char* name;
        std::function<void(S&)> change;
        bool valid;
    };
    // 2000 different keys are the most that the processed set holds, as the consume test also
    // shows.
    QStringList keys;
    for (int i = 0; i < 2000; ++i)
        keys << hexKey(i);
    // Each row makes one change to a fresh state, which is valid by itself. The limits are tested
    // on both sides: a daily limit of 1 or 50 passes, while 0 and 51 fail. A queued message needs
    // its account among the chosen ones, so an empty choice fails just like a wrong one.
    const std::vector<Row> rows{
        {"fresh", [](S&) {}, true},
        {"owner with a line feed", [](S& s) { s.ownerID += u"\n"_s; }, false},
        {"owner in capitals", [](S& s) { s.ownerID = s.ownerID.toUpper(); }, false},
        {"enabled with consent 0", [](S& s) { s.enabled = true; }, false},
        {"enabled with consent 1", [](S& s) { s.enabled = true; s.consentVersion = 1; }, true},
        {"limit 0", [](S& s) { s.dailyLimit = 0; }, false},
        {"limit 1", [](S& s) { s.dailyLimit = 1; }, true},
        {"limit 50", [](S& s) { s.dailyLimit = 50; }, true},
        {"limit 51", [](S& s) { s.dailyLimit = 51; }, false},
        {"attempts 10001", [](S& s) { s.attempts = 10'001; }, false},
        {"successful -1", [](S& s) { s.successful = -1; }, false},
        {"invalid settings", [](S& s) { PreDraftAutomationSettings a; a.intervalMinutes = 2; s.setAutomation(a); }, false},
        {"invalid history entry", [](S& s) { auto e = entryFor(envelope(1, 0)); e.retries = 4; s.intelligenceHistory = QList{e}; }, false},
        {"queued of an account chosen", [](S& s) { s.accountIDs = {u"acc"_s}; s.queued = QList{queuedFor(envelope(1, 0))}; }, true},
        {"queued of an account not chosen", [](S& s) { s.accountIDs = {u"other"_s}; s.queued = QList{queuedFor(envelope(1, 0))}; }, false},
        {"queued with no account chosen", [](S& s) { s.queued = QList{queuedFor(envelope(1, 0))}; }, false},
        {"six accounts", [](S& s) { s.accountIDs = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s}; }, false},
        {"empty account", [](S& s) { s.accountIDs = {QString()}; }, false},
        {"2000 processed keys", [&](S& s) { s.processed = PreDraftProcessedKeys(keys); }, true},
        {"a processed key twice", [&](S& s) { s.processed = PreDraftProcessedKeys(keys.first(10) + QStringList{keys[0]}); }, false},
        {"a short processed key", [](S& s) { s.processed.insert(u"abc"_s); }, false},
        {"a valid reply", [](S& s) { s.replies = {replyFor(envelope(1, 0))}; }, true},
        {"edits keyed 2", [](S& s) { auto r = replyFor(envelope(1, 0)); r.userEdits = std::map<QString, QString>{{u"2"_s, u"x"_s}}; s.replies = {r}; }, false},
        {"three edits", [](S& s) { auto r = replyFor(envelope(1, 0));
             // A map needs three different strings to hold three edits, hence "01" beside "1".
             r.userEdits = std::map<QString, QString>{{u"0"_s, u"x"_s}, {u"1"_s, u"y"_s}, {u"01"_s, u"z"_s}}; s.replies = {r}; }, false},
        {"one suggestion", [](S& s) { auto r = replyFor(envelope(1, 0)); r.suggestions.removeLast(); s.replies = {r}; }, false},
        {"two replies with one id", [](S& s) { auto r = replyFor(envelope(1, 0)); s.replies = {r, r}; }, false},
    };
    for (const Row& row : rows) {
        // A new state for each row keeps the changes from adding up.
        InboxPreDraftState state(owner);
        row.change(state);
        EXPECT_EQ(state.valid(), row.valid) << row.name;
    }
}

TEST(InboxPreDraftState, PruneKeepsTheBounds)
{
    // Comparing an optional with an empty list fails when the optional holds nothing, so these
    // checks require prune to leave real, empty lists behind. It also stamps both counters with
    // the current UTC day.
    InboxPreDraftState fresh(owner);
    fresh.prune(now);
    EXPECT_EQ(fresh.queued, QList<InboxQueuedMessage>{});
    EXPECT_EQ(fresh.intelligenceHistory, QList<PreDraftHistoryEntry>{});
    EXPECT_EQ(fresh.attemptsDay, u"2025-03-10"_s);
    EXPECT_EQ(fresh.successfulDay, u"2025-03-10"_s);
    EXPECT_EQ(fresh.successful, 0);

    InboxPreDraftState state = enabledState();
    // A queued message may be up to six hours old: 21,600 seconds stays and 21,601 goes. The third
    // is only ten seconds old, but its key is marked as processed below, so it has to leave as
    // well.
    const InboxEnvelope stays = envelope(1, 21'600), goes = envelope(2, 21'601), taken = envelope(3, 10);
    state.queued = QList{queuedFor(stays), queuedFor(goes), queuedFor(taken)};
    state.markProcessed(taken.key());
    const InboxEnvelope old = envelope(4, 90'000), ahead = envelope(5, 0), edited = envelope(6, 90'000),
                        young = envelope(7, 0);
    // An unedited reply goes once it is a full day old: 86,400 seconds is too much and 86,399 is
    // still fine. One dated a second in the future goes too. The edited reply is 90,000 seconds
    // old and yet stays, because the user's text must not be lost.
    state.replies = {replyFor(old, now.addSecs(-86'400)), replyFor(ahead, now.addSecs(1)),
                     replyFor(edited, now.addSecs(-90'000), true), replyFor(young, now.addSecs(-86'399))};
    state.intelligenceHistory = QList{entryFor(old), entryFor(edited)};
    state.prune(now);

    ASSERT_EQ(state.queued->size(), 1);
    EXPECT_EQ(state.queued->first().envelope, stays);
    ASSERT_EQ(state.replies.size(), 2);
    EXPECT_EQ(state.replies[0].messageID, 6);
    // The edited reply is kept for its text alone: it becomes outdated and gives up its reply
    // context.
    EXPECT_EQ(state.replies[0].status, PreDraftStatus::outdated);
    EXPECT_FALSE(state.replies[0].replyContext);
    EXPECT_EQ(state.replies[1].messageID, 7);
    // Both history entries expire, whether the reply was removed or kept. Their own dates are
    // recent, so the age limit of the history plays no part here.
    for (const InboxEnvelope& e : {old, edited}) {
        EXPECT_EQ(entryOf(state, e)->status, PreDraftStatus::outdated);
        EXPECT_EQ(entryOf(state, e)->outcome, PreDraftOutcome::expired);
    }

    InboxPreDraftState history(owner);
    // The history reaches back seven days, which is 604,800 seconds. An entry of exactly that age
    // goes, one a second younger stays, and one dated in the future goes.
    history.intelligenceHistory = QList{entryFor(envelope(1, 0), PreDraftStatus::queued, now.addSecs(-604'800)),
                                        entryFor(envelope(2, 0), PreDraftStatus::queued, now.addSecs(1)),
                                        entryFor(envelope(3, 0), PreDraftStatus::queued, now.addSecs(-604'799))};
    history.prune(now);
    ASSERT_EQ(history.intelligenceHistory->size(), 1);
    EXPECT_EQ(history.intelligenceHistory->first().messageID, 3);

    QList<PreDraftHistoryEntry> many;
    for (int i = 0; i < 300; ++i)
        many.append(entryFor(envelope(i + 1, 0), PreDraftStatus::queued, now.addSecs(-i)));
    // Puts the oldest first, so that prune must sort before it cuts. Ids 1 to 256 are the newest
    // and stay; a cut without sorting would keep the wrong end of the list.
    std::ranges::reverse(many);
    history.intelligenceHistory = many;
    history.prune(now);
    ASSERT_EQ(history.intelligenceHistory->size(), 256);
    EXPECT_EQ(history.intelligenceHistory->first().messageID, 1);
    EXPECT_EQ(history.intelligenceHistory->last().messageID, 256);
}

TEST(InboxPreDraftState, ConsumeTakesTheDailyAllowance)
{
    struct Row {
        qint64 limit, cap;
    };
    // The attempts allowed in a day are three times the limit but at least 20: a limit of 6 gives
    // 18 and so 20, a limit of 7 gives 21, and 50 gives 150.
    for (const Row& row : {Row{1, 20}, Row{6, 20}, Row{7, 21}, Row{10, 30}, Row{49, 147}, Row{50, 150}}) {
        InboxPreDraftState state = enabledState();
        state.dailyLimit = row.limit;
        // Prune comes first to stamp the counters with this day. The attempts set next then count
        // as today's and are not reset by consume.
        state.prune(now);
        state.attempts = row.cap - 1;
        EXPECT_TRUE(state.consume(envelope(1, 0), now)) << row.limit;
        // One attempt was left and the first message took it. The refusal must not raise the count
        // above the cap, as the next check shows.
        EXPECT_FALSE(state.consume(envelope(2, 0), now)) << row.limit;
        EXPECT_EQ(state.attempts, row.cap);
    }

    InboxPreDraftState state = enabledState();
    EXPECT_TRUE(state.consume(envelope(1, 0), now));
    // A key already consumed is refused and costs no attempt.
    EXPECT_FALSE(state.consume(envelope(1, 0), now));
    EXPECT_EQ(state.attempts, 1);
    // Reaching the daily limit of successes stops consumption too, even though only one attempt
    // was made.
    state.successful = state.dailyLimit;
    EXPECT_FALSE(state.consume(envelope(2, 0), now));
    // The successes go back to zero and each further refusal uses a new id, so that only the
    // account or the missing consent can be its cause.
    state.successful = 0;
    InboxEnvelope elsewhere = envelope(3, 0);
    elsewhere.accountID = u"other"_s;
    EXPECT_FALSE(state.consume(elsewhere, now));
    state.consentVersion = 0;
    EXPECT_FALSE(state.consume(envelope(4, 0), now));

    // 2,001 messages over several days: the first key is forgotten.
    InboxPreDraftState days = enabledState();
    // A limit of 50 allows 150 attempts a day, so the date moves on after every 150 messages. The
    // 2,001 messages fill 13 days (1,950 messages) and put 51 on the fourteenth.
    days.dailyLimit = 50;
    for (int i = 0; i < 2001; ++i) {
        const QDateTime when = now.addDays(i / 150).addSecs(i % 150);
        InboxEnvelope e = envelope(i + 1, 0);
        // The message arrives at the very moment it is consumed, so its age plays no part on the
        // later days.
        e.receivedAt = when;
        ASSERT_TRUE(days.consume(e, when)) << i;
    }
    EXPECT_EQ(days.processed.size(), 2000);
    // Equal to the envelope consumed in the first round, where the clock stood at now. Its key is
    // therefore the same, and its absence means it was dropped to make room.
    InboxEnvelope first = envelope(1, 0);
    EXPECT_FALSE(days.processed.contains(first.key()));

    // 23:30 at UTC−5 is already the next UTC day: the counters reset.
    InboxPreDraftState late = enabledState();
    late.prune(now);
    late.attempts = 19;
    const QDateTime evening(QDate(2025, 3, 10), QTime(23, 30), QTimeZone(-5 * 3600));
    EXPECT_TRUE(late.consume(envelope(9, 0), evening));
    EXPECT_EQ(late.attemptsDay, u"2025-03-11"_s);
    // Counting on from the day before would give 20. The local date is still March 10, so a reset
    // by local date would fail here.
    EXPECT_EQ(late.attempts, 1);
}

TEST(InboxPreDraftState, TransitionRecordAndMarkProcessed)
{
    InboxPreDraftState state(owner);
    const InboxEnvelope a = envelope(1, 0), b = envelope(2, 0), c = envelope(3, 0);
    state.record(entryFor(a, PreDraftStatus::queued, now.addSecs(-10)));
    state.record(entryFor(b, PreDraftStatus::queued, now.addSecs(-5)));
    state.record(entryFor(c, PreDraftStatus::queued, now.addSecs(-5)));
    ASSERT_EQ(state.intelligenceHistory->size(), 3);
    EXPECT_EQ(state.intelligenceHistory->at(0).messageID, 3); // equal dates: larger id first
    EXPECT_EQ(state.intelligenceHistory->at(1).messageID, 2);

    // The key of a is already in the history, so its entry is replaced and moves to the front
    // instead of adding a fourth.
    state.record(entryFor(a, PreDraftStatus::skipped, now));
    ASSERT_EQ(state.intelligenceHistory->size(), 3);
    EXPECT_EQ(state.intelligenceHistory->at(0).status, PreDraftStatus::skipped);

    const auto order = [&] {
        QList<qint64> ids;
        for (const auto& e : *state.intelligenceHistory)
            ids << e.messageID;
        return ids;
    };
    const QList<qint64> before = order();
    // Five transitions with a retry date count only three retries. The cap matters because an
    // entry with 4 retries makes the state invalid.
    for (int i = 0; i < 5; ++i)
        state.transition(c.key(), PreDraftStatus::queued, PreDraftOutcome::queueBusy, now.addSecs(100), now.addSecs(200));
    EXPECT_EQ(entryOf(state, c)->retries, 3);
    EXPECT_EQ(entryOf(state, c)->retryAt, now.addSecs(200));
    // No retry date is passed, so the old one is cleared, while the number of retries stays. The
    // new date is the latest in the list, yet transition leaves the entry where it is; only a
    // later record sorts it.
    state.transition(c.key(), PreDraftStatus::generating, PreDraftOutcome::classified, now.addSecs(300));
    EXPECT_EQ(entryOf(state, c)->retries, 3);
    EXPECT_FALSE(entryOf(state, c)->retryAt);
    EXPECT_EQ(order(), before); // not re-sorted
    // No entry has this key. The call just has to return without harm to the history.
    state.transition(hexKey(99), PreDraftStatus::failed, PreDraftOutcome::interrupted, now);

    QList<PreDraftHistoryEntry> full;
    // The entries run from id 10 at now to id 265 at 255 seconds before. The one recorded next is
    // 1,000 seconds old, so it sorts to the end and is cut off at once.
    for (int i = 0; i < 256; ++i)
        full.append(entryFor(envelope(i + 10, 0), PreDraftStatus::queued, now.addSecs(-i)));
    state.intelligenceHistory = full;
    state.record(entryFor(envelope(5, 0), PreDraftStatus::queued, now.addSecs(-1000)));
    EXPECT_EQ(state.intelligenceHistory->size(), 256);
    EXPECT_EQ(state.intelligenceHistory->last().messageID, 10 + 255);

    state.markProcessed(hexKey(1));
    state.markProcessed(hexKey(2));
    // Marking a key again neither adds it twice nor moves it behind hexKey(2).
    state.markProcessed(hexKey(1));
    EXPECT_EQ(state.processed.keys(), (QStringList{hexKey(1), hexKey(2)}));
}

// A recorded entry takes its place newest first, after the entries it ties
// with; an entry a transition moved is put back in order with the next record.
TEST(InboxPreDraftState, RecordKeepsTheHistoryNewestFirst)
{
    InboxPreDraftState state(owner);
    const auto ids = [&state] {
        QList<qint64> result;
        for (const PreDraftHistoryEntry& entry : *state.intelligenceHistory)
            result << entry.messageID;
        return result;
    };
    // The same date and number, two messages.
    const InboxEnvelope first = envelope(7, 0, u"<first@example.org>"_s);
    // The different internet id gives a different key, so this message gets its own entry and does
    // not replace the first. With date and number equal, the two stay in the order they were
    // recorded.
    const InboxEnvelope second = envelope(7, 0, u"<second@example.org>"_s);
    state.record(entryFor(envelope(9, 0), PreDraftStatus::queued, now.addSecs(-1)));
    state.record(entryFor(first, PreDraftStatus::queued, now.addSecs(-5)));
    state.record(entryFor(envelope(3, 0), PreDraftStatus::queued, now.addSecs(-5)));
    state.record(entryFor(second, PreDraftStatus::queued, now.addSecs(-5)));
    state.record(entryFor(envelope(8, 0), PreDraftStatus::queued, now.addSecs(-9)));
    // The dates are 1, 5, 5, 5 and 9 seconds back. Among the three equal dates the larger number
    // goes first, so 3 follows both 7s although it was recorded before the second one.
    EXPECT_EQ(ids(), (QList<qint64>{9, 7, 7, 3, 8}));
    EXPECT_EQ(state.intelligenceHistory->at(1).messageKey, first.key());
    EXPECT_EQ(state.intelligenceHistory->at(2).messageKey, second.key());

    // Id 8 now has the latest date but stays last until the next record, which moves it to the
    // front. Id 4, at 7 seconds back, then falls in behind the entries at 5 seconds.
    state.transition(envelope(8, 0).key(), PreDraftStatus::skipped, PreDraftOutcome::classified, now.addSecs(10));
    EXPECT_EQ(ids(), (QList<qint64>{9, 7, 7, 3, 8}));
    state.record(entryFor(envelope(4, 0), PreDraftStatus::queued, now.addSecs(-7)));
    EXPECT_EQ(ids(), (QList<qint64>{8, 9, 7, 7, 3, 4}));
    EXPECT_EQ(state.intelligenceHistory->at(2).messageKey, first.key());

    // Full: ids 10 to 265, two seconds apart.
    QList<PreDraftHistoryEntry> full;
    for (int i = 0; i < 256; ++i)
        full.append(entryFor(envelope(i + 10, 0), PreDraftStatus::queued, now.addSecs(-2 * i)));
    state.intelligenceHistory = full;
    // Three seconds back lies between id 11 at two and id 12 at four. The list was full, so id 265
    // at the end makes way and id 264, at 508 seconds, becomes the last.
    state.record(entryFor(envelope(5, 0), PreDraftStatus::queued, now.addSecs(-3)));
    ASSERT_EQ(state.intelligenceHistory->size(), 256);
    EXPECT_EQ(ids().mid(0, 4), (QList<qint64>{10, 11, 5, 12}));
    EXPECT_EQ(ids().last(), 264);
    state.record(entryFor(envelope(6, 0), PreDraftStatus::queued, now.addSecs(-510)));
    EXPECT_FALSE(ids().contains(6)) << "older than all kept";
    // Replacing id 10 frees its old place before the new entry goes to the front, so nothing is
    // cut and id 264 stays last.
    state.record(entryFor(envelope(10, 0), PreDraftStatus::skipped, now.addSecs(1)));
    ASSERT_EQ(state.intelligenceHistory->size(), 256);
    EXPECT_EQ(state.intelligenceHistory->front().status, PreDraftStatus::skipped);
    EXPECT_EQ(ids().count(10), 1);
    EXPECT_EQ(ids().last(), 264);
    // Tied with the last on its date, with a larger number: it stays, the last goes.
    state.record(entryFor(envelope(300, 0), PreDraftStatus::queued, now.addSecs(-508)));
    ASSERT_EQ(state.intelligenceHistory->size(), 256);
    EXPECT_EQ(ids().mid(254), (QList<qint64>{263, 300}));
}

TEST(InboxPreDraftState, InvalidateRetainRecoverAndMerge)
{
    InboxPreDraftState state = enabledState();
    const InboxEnvelope a = envelope(1, 0), b = envelope(2, 0);
    // Only the reply of a carries an edit. The predicate matches both replies, so the edit alone
    // decides: a stays as outdated and b is removed, while both history entries take the new
    // outcome.
    state.intelligenceHistory = QList{entryFor(a, PreDraftStatus::ready), entryFor(b, PreDraftStatus::ready)};
    state.replies = {replyFor(a, now, true), replyFor(b)};
    const auto all = [](const InboxPreDraft&) { return true; };
    state.invalidateReplies(all, PreDraftOutcome::sourceChanged, now.addSecs(1));
    ASSERT_EQ(state.replies.size(), 1);
    EXPECT_EQ(state.replies[0].status, PreDraftStatus::outdated);
    EXPECT_EQ(entryOf(state, b)->outcome, PreDraftOutcome::sourceChanged);
    // The reply left over is already outdated, so a second reason does not overwrite the first
    // outcome or its date.
    state.invalidateReplies(all, PreDraftOutcome::answered, now.addSecs(2));
    EXPECT_EQ(entryOf(state, a)->outcome, PreDraftOutcome::sourceChanged);
    EXPECT_EQ(entryOf(state, a)->updatedAt, now.addSecs(1));

    // 30 replies, the last two unedited: the newcomer goes first, the last
    // unedited one goes.
    InboxPreDraftState full = enabledState();
    for (int i = 0; i < 30; ++i)
        full.replies.append(replyFor(envelope(i + 1, 0), now, i < 28));
    const QUuid lastUnedited = full.replies[29].id, otherUnedited = full.replies[28].id;
    const InboxPreDraft newcomer = replyFor(envelope(99, 0));
    full.retain(newcomer);
    EXPECT_EQ(full.replies.size(), 30);
    EXPECT_EQ(full.replies.first().id, newcomer.id);
    EXPECT_FALSE(std::ranges::any_of(full.replies, [&](const auto& r) { return r.id == lastUnedited; }));
    EXPECT_TRUE(std::ranges::any_of(full.replies, [&](const auto& r) { return r.id == otherUnedited; }));

    InboxPreDraftState allEdited = enabledState();
    for (int i = 0; i < 30; ++i)
        allEdited.replies.append(replyFor(envelope(i + 1, 0), now, true));
    const auto before = allEdited.replies;
    // All 30 places hold edited replies, which are not given up for a newcomer, so the newcomer is
    // dropped.
    allEdited.retain(replyFor(envelope(99, 0)));
    EXPECT_EQ(allEdited.replies, before);
    InboxPreDraft sameId = replyFor(envelope(98, 0));
    // Sharing an id with an edited reply does not let the newcomer replace it either.
    sameId.id = before[3].id;
    allEdited.retain(sameId);
    EXPECT_EQ(allEdited.replies, before);

    // Interrupted work fails, is remembered once and leaves the queue.
    InboxPreDraftState work = enabledState();
    const InboxEnvelope g = envelope(5, 0), q = envelope(6, 0);
    work.intelligenceHistory = QList{entryFor(g, PreDraftStatus::generating), entryFor(q, PreDraftStatus::queued)};
    work.queued = QList{queuedFor(g), queuedFor(q)};
    work.recoverInterruptedWork(now);
    // The second run finds nothing left in generating, so it changes nothing and g is marked as
    // processed once. The queued message q was not started and keeps both its status and its
    // place.
    work.recoverInterruptedWork(now);
    EXPECT_EQ(entryOf(work, g)->status, PreDraftStatus::failed);
    EXPECT_EQ(entryOf(work, g)->outcome, PreDraftOutcome::interrupted);
    EXPECT_EQ(entryOf(work, q)->status, PreDraftStatus::queued);
    EXPECT_EQ(work.processed.keys(), QStringList{g.key()});
    ASSERT_EQ(work.queued->size(), 1);
    EXPECT_EQ(work.queued->first().envelope, q);

    // Edits come over from the same owner only, and an empty map brings none.
    InboxPreDraftState mine = enabledState();
    mine.replies = {replyFor(a), replyFor(b, now, true)};
    // Copied, not built again, because replyFor would draw new ids and the replies of the two
    // states could not be matched.
    InboxPreDraftState partner = mine;
    partner.replies[0].userEdits = std::map<QString, QString>{{u"1"_s, u"Theirs"_s}};
    partner.replies[1].userEdits = std::map<QString, QString>{};
    InboxPreDraftState stranger = partner;
    stranger.ownerID = u"f"_s.repeated(64);
    InboxPreDraftState copy = mine;
    // A different owner and a null pointer both leave the state as it was.
    copy.mergeUserEdits(&stranger);
    EXPECT_EQ(copy, mine);
    copy.mergeUserEdits(nullptr);
    EXPECT_EQ(copy, mine);
    // The partner's edit reaches the first reply, which had none. Its empty map for the second
    // reply must not erase the edit already there.
    copy.mergeUserEdits(&partner);
    EXPECT_EQ(copy.replies[0].userEdits, partner.replies[0].userEdits);
    EXPECT_EQ(copy.replies[1].userEdits, mine.replies[1].userEdits);
}

TEST(InboxPreDraftState, ObserveSettlesConversations)
{
    // A–B–C: B shares a key with A and C shares one only with B.
    const InboxEnvelope a = envelope(1, 300, u"<a@x>"_s);
    const InboxEnvelope b = envelope(2, 200, u"<b@x>"_s, {u"<a@x>"_s});
    const InboxEnvelope c = envelope(3, 100, u"<c@x>"_s, {u"<b@x>"_s});
    InboxPreDraftState state = enabledState();
    state.intelligenceHistory = QList{entryFor(a, PreDraftStatus::ready), entryFor(b, PreDraftStatus::skipped)};
    state.replies = {replyFor(a)};
    state.queued = QList{queuedFor(b)};
    // True means that c is the newest of its conversation. To settle a as well, observe has to
    // follow the chain through b, since c and a share no key directly.
    EXPECT_TRUE(state.observe(c, now));
    for (const InboxEnvelope& e : {a, b}) {
        EXPECT_EQ(entryOf(state, e)->status, PreDraftStatus::outdated);
        EXPECT_EQ(entryOf(state, e)->outcome, PreDraftOutcome::newerMessage);
    }
    EXPECT_TRUE(state.replies.isEmpty());
    EXPECT_TRUE(state.queued->isEmpty());
    EXPECT_FALSE(entryOf(state, c)); // not recorded by observe

    // The older message answers false, leaves the newer alone, and drops its
    // own queue entry and reply.
    InboxPreDraftState older = enabledState();
    // Here a, at 300 seconds, is observed after the newer b, at 200. The history lists b first, as
    // it would after sorting by message age.
    older.intelligenceHistory = QList{entryFor(b, PreDraftStatus::ready), entryFor(a, PreDraftStatus::queued)};
    older.replies = {replyFor(b), replyFor(a)};
    older.queued = QList{queuedFor(a)};
    EXPECT_FALSE(older.observe(a, now));
    EXPECT_EQ(entryOf(older, b)->status, PreDraftStatus::ready);
    EXPECT_EQ(entryOf(older, a)->status, PreDraftStatus::outdated);
    ASSERT_EQ(older.replies.size(), 1);
    EXPECT_EQ(older.replies[0].messageID, b.id);
    EXPECT_TRUE(older.queued->isEmpty());

    // The same instant: the larger Mail id is newer.
    InboxEnvelope twin = envelope(9, 200, u"<t@x>"_s, {u"<a@x>"_s});
    InboxPreDraftState tie = enabledState();
    tie.intelligenceHistory = QList{entryFor(b)};
    // Twin arrived at the same second as b and shares <a@x> with it. Its id 9 is above 2, so it
    // counts as newer; with id 1 it counts as older.
    EXPECT_TRUE(tie.observe(twin, now));
    twin.id = 1;
    // The history is built anew because the first observe has already settled the entry of b.
    tie.intelligenceHistory = QList{entryFor(b)};
    EXPECT_FALSE(tie.observe(twin, now));

    // Another account never relates; the envelope is not related to itself.
    InboxEnvelope foreign = b;
    foreign.accountID = u"other"_s;
    InboxPreDraftState separate = enabledState();
    // The foreign message has the same thread ids as b, which c refers to, so only the account
    // keeps them apart.
    separate.intelligenceHistory = QList{entryFor(foreign, PreDraftStatus::ready), entryFor(c, PreDraftStatus::ready)};
    EXPECT_TRUE(separate.observe(c, now));
    EXPECT_EQ(entryOf(separate, c)->status, PreDraftStatus::ready);
    EXPECT_EQ(separate.intelligenceHistory->first().status, PreDraftStatus::ready);
}

TEST(InboxPreDraftState, StoredFormRoundTrips)
{
    InboxPreDraftState state = enabledState();
    const InboxEnvelope a = envelope(1, 0, u"<a@x>"_s);
    state.record(entryFor(a));
    state.queued = QList{queuedFor(a)};
    state.replies = {replyFor(a, now, true)};
    state.markProcessed(hexKey(7));
    state.watchStartedAt = now.addSecs(-3600);
    state.contextRevision = u"rev"_s;
    state.setAutomation(PreDraftAutomationSettings{});
    const json::Json written = json::encode(state);
    // Dates are stored as numbers, in the seconds that json::toReferenceSeconds counts. An
    // optional date that was not set is left out instead of being written as null.
    EXPECT_TRUE(written["watchStartedAt"].is_number());
    EXPECT_DOUBLE_EQ(written["watchStartedAt"].get<double>(), json::toReferenceSeconds(now.addSecs(-3600)));
    EXPECT_FALSE(written.contains("lastSuccessfulCheck"));
    const auto read = json::decode<InboxPreDraftState>(written);
    EXPECT_EQ(read, state);
    // Asks for the key as well, since lookups have to work on a set that was rebuilt from its
    // stored list.
    EXPECT_TRUE(read.processed.contains(hexKey(7)));

    json::Json missing = written;
    // An absent optional field is fine when reading, but the list of replies is required even if
    // it would be empty.
    missing.erase("replies");
    EXPECT_THROW(json::decode<InboxPreDraftState>(missing), json::JsonError);
}

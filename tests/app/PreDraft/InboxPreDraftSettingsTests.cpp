// The actions and readings of the Pre-Drafts views: connecting to Mail,
// enabling and disabling, the inbox choice, the limit and options, excluded
// senders, notifications, the counters and queries, and edits.

#include "InboxPreDraftStoreFixture.h"
#include "InboxPreDraftStoreTestAccess.h"

#include "tests/app/support/AccountStoreTestAccess.h"
#include "Scrivla/Shell/MenuPopover.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Gives the tests two ways in: the store's public actions, and `access()`, which sets or reads
// inner values such as the retry time, the next check or the service's usage without going through
// the work that normally produces them.
class InboxPreDraftSettingsTest : public test::InboxPreDraftStoreFixture {
protected:
    InboxPreDraftStoreTestAccess access() { return {*predrafts}; }

    // The message key is derived from `messageID`, so entries with different IDs get different
    // keys, while the other digests are the same fillers for each entry. `receivedAt` follows
    // `updatedAt`, so a test places an entry in time with one value.
    PreDraftHistoryEntry entry(qint64 messageID, PreDraftStatus status, const QDateTime& updatedAt) const
    {
        PreDraftHistoryEntry made;
        made.messageKey = InboxPreDraftPolicy::digest(QString::number(messageID));
        made.accountID = test::SimulatedMailWorld::accountID;
        made.messageID = messageID;
        made.conversationKey = QString(64, u'd');
        made.contextDigest = QString(64, u'e');
        made.classificationKey = QString(64, u'f');
        made.receivedAt = updatedAt;
        made.status = status;
        made.updatedAt = updatedAt;
        return made;
    }
};

// Connects three times: with no state loaded, with an enabled state, and with automation refused.
// The connection text and the status text are separate readings, so both are checked at each turn
// where they matter.
TEST_F(InboxPreDraftSettingsTest, ConnectingListsMailsAccountsAndSaysWhetherItWatches)
{
    world.mail->launch(false);
    predrafts->connectMail();
    waitIdle();
    EXPECT_EQ(predrafts->connection(), u"Connected"_s);
    EXPECT_TRUE(predrafts->accountErrors().empty());
    ASSERT_EQ(predrafts->accounts().size(), 1);
    EXPECT_EQ(predrafts->accounts().first().id, test::SimulatedMailWorld::accountID);
    EXPECT_EQ(predrafts->status(), u"Ready when you are"_s);

    // Watching takes both the owner's opt-in and an enabled state. `enabledState()` does not grant
    // the opt-in, so it is given here by itself.
    predrafts->optIn().allow(owner);
    putState(enabledState());
    predrafts->connectMail();
    waitIdle();
    EXPECT_EQ(predrafts->status(), u"Watching selected inboxes"_s);

    // Mail refusing automation is reported in the Mail table's words.
    world.mail->setAutomationAllowed(false);
    predrafts->connectMail();
    waitIdle();
    EXPECT_EQ(predrafts->connection(), u"Permission needed"_s);
    EXPECT_EQ(predrafts->status(), u"Waiting to retry"_s);
}

TEST_F(InboxPreDraftSettingsTest, EnablingNeedsAnInboxAndDisablingShowsOffAtOnce)
{
    // SetUp loads no state, so no inbox is chosen yet. The refusal comes within the call, which is
    // why the error is read without waiting and the store is not busy.
    predrafts->enable();
    EXPECT_EQ(predrafts->error(), u"Choose at least one inbox account first."_s);
    EXPECT_FALSE(predrafts->busy());

    // Starts from values that enabling has to replace: consent 0, a check made 50 s ago and a
    // retry 100 s ahead. The 5 s step separates the start time written by `enabledState()` from
    // the moment of `enable()`, so `watchStartedAt` can match `clock.now()` only if it was set
    // anew.
    InboxPreDraftState state = enabledState();
    state.enabled = false;
    state.consentVersion = 0;
    state.lastSuccessfulCheck = clock.now().addSecs(-50);
    putState(state);
    access().setRetryAfter(clock.now().addSecs(100));
    clock.advance(5s);
    predrafts->enable();
    waitIdle();
    const InboxPreDraftState& enabled = *predrafts->saved();
    EXPECT_TRUE(enabled.enabled);
    EXPECT_EQ(enabled.consentVersion, 1);
    EXPECT_EQ(enabled.watchStartedAt, clock.now());
    EXPECT_FALSE(enabled.lastSuccessfulCheck);
    EXPECT_TRUE(predrafts->optIn().allowed(owner));
    EXPECT_EQ(access().retryAfter(), InboxPreDraftStore::distantPast());
    EXPECT_EQ(access().nextCheck(), InboxPreDraftStore::distantPast());
    EXPECT_EQ(predrafts->status(), u"Watching for new unread emails"_s);

    // With the key held back the save cannot finish, so the two checks before `release()` see what
    // `disable()` itself did. Only after the release can the stored state be compared.
    keys.hold();
    predrafts->disable();
    EXPECT_FALSE(predrafts->saved()->enabled) << "shown off before anything is written";
    EXPECT_FALSE(predrafts->optIn().allowed(owner));
    keys.release();
    waitIdle();
    EXPECT_FALSE(storedState().enabled);
    EXPECT_EQ(predrafts->status(), u"Paused · prepared replies stay available"_s);
}

TEST_F(InboxPreDraftSettingsTest, TheDailyLimitIsCheckedBeforeAnythingIsInterrupted)
{
    InboxPreDraftState state = enabledState();
    state.replies = {preparedReply(1, clock.now())};
    putState(state);
    // 0 and 51 lie just outside the range of 1 to 50. An idle store right after the call shows
    // that the value was checked before any work was started.
    for (const qint64 refused : {0, 51}) {
        predrafts->setDailyLimit(refused);
        EXPECT_EQ(predrafts->error(), u"Choose a daily limit between 1 and 50."_s) << refused;
        EXPECT_FALSE(predrafts->busy());
    }
    // Both ends of the range are accepted. Each value is written to disk and the prepared reply is
    // kept, since the limit does not affect what a reply was made from.
    for (const qint64 accepted : {1, 50}) {
        predrafts->setDailyLimit(accepted);
        waitIdle();
        EXPECT_EQ(storedState().dailyLimit, accepted);
        EXPECT_EQ(predrafts->saved()->replies.size(), 1) << "prepared replies stay";
        EXPECT_EQ(predrafts->status(), u"Settings saved"_s);
    }
}

TEST_F(InboxPreDraftSettingsTest, AnUnsavedSettingsChangeSurvivesTheNextChangeAndAContextChange)
{
    // A second change while the first one's save runs keeps the first.
    putState(stateWithReplies(preparedReply(1, clock.now()), preparedReply(2, clock.now())));
    // The held key keeps the save of 10 unfinished while the interval changes. The second change
    // must build on the state in view and not on the last one written, or the limit of 10 would be
    // lost.
    keys.hold();
    predrafts->setDailyLimit(10);
    predrafts->setAutomationOption(false, [](PreDraftAutomationSettings& settings) { settings.intervalMinutes = 5; });
    keys.release();
    waitIdle();
    EXPECT_EQ(storedState().dailyLimit, 10);
    EXPECT_EQ(storedState().automation().intervalMinutes, 5);

    // A context change in between keeps it in view, and what it removed
    // stays removed under the new revision.
    keys.hold();
    // The context change cuts off the save of 20, yet 20 stays in view. It also drops the unedited
    // reply and marks the edited one outdated, so the two replies become one.
    predrafts->setDailyLimit(20);
    predrafts->contextDidChange();
    EXPECT_EQ(predrafts->saved()->dailyLimit, 20);
    // Read after the context change, so this is the new revision. The later save of 12 must carry
    // it along with the reduced reply list; a save built on the earlier state would bring back the
    // old revision and the dropped reply.
    const QString revision = predrafts->optIn().contextRevision();
    keys.release();
    waitIdle();
    predrafts->setDailyLimit(12);
    waitIdle();
    const InboxPreDraftState stored = storedState();
    EXPECT_EQ(stored.dailyLimit, 12);
    ASSERT_EQ(stored.replies.size(), 1);
    EXPECT_EQ(stored.replies.first().status, PreDraftStatus::outdated);
    EXPECT_EQ(stored.contextRevision, revision);
    EXPECT_EQ(predrafts->saved()->contextRevision, revision);
}

// Runs the same sequence for each kind of interruption: start a save, cut it off, check that the
// value stays in view, resume, and check that it reaches the disk.
TEST_F(InboxPreDraftSettingsTest, ASettingsChangeCutShortStaysInViewAndIsSavedWhenTheWorkResumes)
{
    bool paused = false;
    // The store asks this function whether it is paused, so changing the local changes the answer.
    // The pause row sets it before calling `pause()`, and clears it before the `tick()` that
    // resumes the work.
    predrafts->setIsPaused([&paused] { return paused; });
    putState(stateWithReplies(preparedReply(1, clock.now()), preparedReply(2, clock.now())));
    // Each row pairs an interruption with what ends it. Sleep, network and pause last until they
    // are lifted; a context change cuts off the running work only once, so a plain tick is enough
    // to go on.
    const struct {
        const char* name;
        std::function<void()> interrupt;
        std::function<void()> resume;
    } interruptions[] = {
        {"sleep", [this] { access().workspaceDidChange(false); }, [this] { access().workspaceDidChange(true); }},
        {"network", [this] { access().networkDidChange(false); }, [this] { access().networkDidChange(true); }},
        {"pause",
         [&] {
             paused = true;
             predrafts->pause();
         },
         [&] {
             paused = false;
             predrafts->tick();
         }},
        {"context change", [this] { predrafts->contextDidChange(); }, [this] { predrafts->tick(); }},
    };
    // Raised at the start of each round, giving 11, 12, 13 and 14. No round can pass on a value
    // stored by the one before it.
    qint64 limit = 10;
    for (const auto& [name, interrupt, resume] : interruptions) {
        SCOPED_TRACE(name);
        ++limit;
        // Holding the key keeps the save running, so the interruption is sure to meet it halfway.
        // The assertion on `busy()` confirms this before `interrupt()` is called.
        keys.hold();
        predrafts->setDailyLimit(limit);
        ASSERT_TRUE(predrafts->busy());
        interrupt();
        EXPECT_FALSE(predrafts->busy());
        EXPECT_EQ(predrafts->saved()->dailyLimit, limit) << "the control does not spring back";
        keys.release();
        waitIdle();
        // The context change is left out because it leaves nothing blocked: a tick here would
        // already start the save that `resume()` is meant to start.
        if (std::string_view(name) != "context change") {
            // Nothing runs while the work stays interrupted.
            predrafts->tick();
            EXPECT_FALSE(predrafts->busy());
        }
        resume();
        waitIdle();
        EXPECT_EQ(storedState().dailyLimit, limit);
        EXPECT_EQ(predrafts->saved()->dailyLimit, limit);
        EXPECT_EQ(predrafts->status(), u"Settings saved"_s);
        // Saved once: the next tick starts no settings save.
        access().setNextCheck(clock.now().addSecs(600));
        // The next check has been moved 600 s ahead, so a busy store after this tick could not be
        // put down to a mail check that was due.
        predrafts->tick();
        EXPECT_FALSE(predrafts->busy());
    }
}

TEST_F(InboxPreDraftSettingsTest, ASettingsChangeNotYetWrittenWhenTheProgramEndsIsWrittenBeforeItEnds)
{
    // The program ends and the next one reads the settings.
    const auto limitAfterRestart = [this]() -> std::optional<qint64> {
        // `stop()` comes before the store is destroyed because a pending settings change is
        // written while the store is stopping. The new store works over the same folder and loads
        // from it, so the limit returned is what reached the disk, not what the old store held in
        // memory.
        predrafts->stop();
        predrafts.reset();
        makeStore();
        load();
        return predrafts->saved() ? std::optional(predrafts->saved()->dailyLimit) : std::nullopt;
    };
    putState(enabledState());
    const qint64 before = storedState().dailyLimit;
    // Cut short by the network going: no tick saves it while it stays away.
    keys.hold();
    // The network goes while the save waits for its key, and the tick after the release starts
    // nothing. The disk therefore still has the old limit until the restart, so 17 can only have
    // been written by the ending itself.
    predrafts->setDailyLimit(17);
    access().networkDidChange(false);
    keys.release();
    waitIdle();
    predrafts->tick();
    EXPECT_FALSE(predrafts->busy());
    ASSERT_EQ(storedState().dailyLimit, before);
    EXPECT_EQ(limitAfterRestart(), 17);

    // Cut short by the end itself; the key answers only while the end waits.
    keys.hold();
    predrafts->setDailyLimit(18);
    // The timer fires only when events are processed, which next happens while the store is
    // stopping. The key is thus still held when the end begins. With the store as its context, the
    // timer would be dropped if the store were destroyed first.
    QTimer::singleShot(0, predrafts.get(), [this] { keys.release(); });
    EXPECT_EQ(limitAfterRestart(), 18);

    // A write that cannot land does not hold the end up for longer.
    keys.hold();
    predrafts->setDailyLimit(19);
    // This time the key is not released during the wait; the test clock jumps by the whole limit
    // instead, so `stop()` has to return without the save.
    QTimer::singleShot(0, predrafts.get(), [this] { clock.advance(InboxPreDraftStore::quitSaveLimit); });
    predrafts->stop();
    predrafts.reset();
    // The key answers only once the store is gone. Processing events then gives a late write its
    // chance to land, and the stored 18 shows that 19 was not written afterwards.
    keys.release();
    test::processEvents();
    EXPECT_EQ(storedState().dailyLimit, 18);
}

TEST_F(InboxPreDraftSettingsTest, TurningOffKeepsASettingsChangeStillBeingSaved)
{
    predrafts->optIn().allow(owner);
    putState(enabledState());
    // The save of 10 is still waiting when `disable()` begins its own. Turning off must start from
    // the state in view, so that one stored state has both the new limit and the switch turned
    // off.
    keys.hold();
    predrafts->setDailyLimit(10);
    predrafts->disable();
    EXPECT_EQ(predrafts->saved()->dailyLimit, 10);
    keys.release();
    waitIdle();
    EXPECT_FALSE(storedState().enabled);
    EXPECT_EQ(storedState().dailyLimit, 10);
}

TEST_F(InboxPreDraftSettingsTest, ChoosingInboxesTurnsPreDraftsOffAndDropsTheirReplies)
{
    InboxPreDraftState state = stateWithReplies(preparedReply(1, clock.now()), preparedReply(2, clock.now()));
    // Five inboxes are the most allowed, so adding a sixth is refused at once and the list keeps
    // its five entries.
    state.accountIDs = {u"a"_s, u"b"_s, u"c"_s, u"d"_s, test::SimulatedMailWorld::accountID};
    predrafts->optIn().allow(owner);
    putState(state);

    predrafts->setAccounts(u"f"_s, true);
    EXPECT_EQ(predrafts->error(), u"Choose up to five inbox accounts."_s);
    EXPECT_FALSE(predrafts->busy());
    EXPECT_EQ(predrafts->saved()->accountIDs.size(), 5);

    // The revision is copied before the change, because the check below needs the old value once
    // the store has moved on to a new one.
    const std::optional<QString> revision = predrafts->saved()->contextRevision;
    // Removing one of the five inboxes is accepted but changes what the replies and the consent
    // rested on. The store turns off, the opt-in is withdrawn, the unedited reply goes, and the
    // one with the user's edit stays as outdated.
    predrafts->setAccounts(u"d"_s, false);
    waitIdle();
    const InboxPreDraftState& changed = *predrafts->saved();
    EXPECT_FALSE(changed.accountIDs.contains(u"d"_s));
    EXPECT_FALSE(changed.enabled);
    EXPECT_FALSE(predrafts->optIn().allowed(owner));
    ASSERT_EQ(changed.replies.size(), 1);
    EXPECT_EQ(changed.replies.first().status, PreDraftStatus::outdated);
    EXPECT_NE(changed.contextRevision, revision);
    EXPECT_EQ(predrafts->status(), u"Paused · settings saved"_s);
}

TEST_F(InboxPreDraftSettingsTest, ExcludedSendersAreStoredSortedOrRefusedWhole)
{
    struct Case {
        QString text;
        std::optional<QStringList> stored; // none: refused
    };
    // Builds p0 to p99, which are 100 distinct addresses, and then p0 once more. The list of 101
    // entries is refused, so a repeat is not folded away to make the list fit.
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << u"p%1@x.com"_s.arg(i);
    many << u"p0@x.com"_s;
    // Commas, semicolons and line breaks all separate entries, blank entries are skipped, and a
    // domain loses its leading @ and its capitals. One invalid entry refuses the whole text, while
    // a text of separators alone is valid and stores an empty list.
    const std::vector<Case> cases{
        {u"z.com; b@y.org\na@x.com"_s, QStringList{u"a@x.com"_s, u"b@y.org"_s, u"z.com"_s}},
        {u"a@x.com, ,b@y.org"_s, QStringList{u"a@x.com"_s, u"b@y.org"_s}},
        {u"@Example.COM"_s, QStringList{u"example.com"_s}},
        {u"a@x.com, not an address"_s, std::nullopt},
        {many.join(u','), std::nullopt},
        {u"  ; \n"_s, QStringList{}},
    };
    putState(enabledState());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        const QStringList before = predrafts->saved()->automation().excludedSenders;
        // Clears the error of the case before. Two cases in a row are refused with the same words,
        // so the second could otherwise pass on the first one's message.
        access().setError(std::nullopt);
        predrafts->setExclusions(c.text);
        if (!c.stored) {
            EXPECT_EQ(predrafts->error(), u"Enter valid sender addresses or domains, separated by commas."_s);
            EXPECT_FALSE(predrafts->busy()) << "nothing interrupted or started";
            EXPECT_EQ(predrafts->saved()->automation().excludedSenders, before);
            continue;
        }
        waitIdle();
        EXPECT_EQ(predrafts->saved()->automation().excludedSenders, *c.stored);
        EXPECT_EQ(storedState().automation().excludedSenders, *c.stored);
    }
}

TEST_F(InboxPreDraftSettingsTest, SmartFilteringDropsRepliesWhileTheScheduleKeepsThem)
{
    InboxPreDraftState state = stateWithReplies(preparedReply(1, clock.now()), preparedReply(2, clock.now()));
    putState(state);

    // The interval only decides when checks run, so both replies stay.
    predrafts->setAutomationOption(false, [](PreDraftAutomationSettings& settings) { settings.intervalMinutes = 5; });
    waitIdle();
    EXPECT_EQ(predrafts->saved()->automation().intervalMinutes, 5);
    EXPECT_EQ(predrafts->saved()->replies.size(), 2);

    // Filtering decides which messages get a reply, so changing it treats the replies as a context
    // change does: of the two, only the edited one stays, marked outdated, and the queue is empty.
    predrafts->setSmartFiltering(false);
    waitIdle();
    EXPECT_FALSE(predrafts->saved()->automation().smartFiltering);
    ASSERT_EQ(predrafts->saved()->replies.size(), 1);
    EXPECT_EQ(predrafts->saved()->replies.first().status, PreDraftStatus::outdated);
    EXPECT_EQ(predrafts->saved()->queued, QList<InboxQueuedMessage>{});

    predrafts->setDefaultLanguage(u"de"_s);
    waitIdle();
    EXPECT_EQ(predrafts->saved()->automation().defaultLanguage, u"de"_s);
    predrafts->setDefaultLanguage(u""_s);
    waitIdle();
    EXPECT_FALSE(predrafts->saved()->automation().defaultLanguage);
    // Refused within the call, so the error is read without waiting for any work.
    predrafts->setDefaultLanguage(u"xx"_s);
    EXPECT_EQ(predrafts->error(), u"Check the settings and try again."_s);
}

TEST_F(InboxPreDraftSettingsTest, NotificationsAskFirstAndSayWhy)
{
    predrafts->setNotifications(false);
    EXPECT_FALSE(predrafts->notificationStatus()) << "without a state only the text clears";

    putState(enabledState());
    struct Case {
        platform::NotificationAuthorization answer;
        QString text;
        bool stored;
    };
    // The granted answer comes last, so both refusals are checked while notifications have not yet
    // been stored as on.
    const std::vector<Case> cases{
        {platform::NotificationAuthorization::refused,
         u"Notifications are off. Turn them on in your desktop’s notification settings."_s, false},
        {platform::NotificationAuthorization::failed,
         u"Desktop notifications are unavailable. Your replies will still appear here."_s, false},
        {platform::NotificationAuthorization::granted, u"Notifications enabled"_s, true},
    };
    for (const Case& c : cases) {
        notifications.authorization = c.answer;
        predrafts->setNotifications(true);
        // The answer arrives later than the call, and saving the option follows it. The test waits
        // for the text first and for the store to fall idle second; waiting only for idle could
        // end before the answer is in.
        ASSERT_TRUE(test::waitUntil([&] { return predrafts->notificationStatus() == c.text; }));
        waitIdle();
        EXPECT_EQ(storedState().automation().notifications, c.stored) << c.text.toStdString();
    }
    predrafts->setNotifications(false);
    waitIdle();
    EXPECT_FALSE(predrafts->notificationStatus());
    EXPECT_FALSE(storedState().automation().notifications);
}

TEST_F(InboxPreDraftSettingsTest, TheCountersCombineTheLocalStateAndTheServicesUsage)
{
    // With no state loaded the counters still answer: five remaining, no success count and an
    // empty queue.
    EXPECT_EQ(predrafts->remainingToday(), 5);
    EXPECT_FALSE(predrafts->successfulToday());
    EXPECT_EQ(predrafts->queuedCount(), 0);

    const QString today = InboxPreDraftPolicy::day(clock.now());
    putState(enabledState());
    // Changes a copy of the published state and sets it directly. The local success count of 7
    // carries yesterday's date, while the 2 attempts carry today's, so only the attempts may
    // count.
    InboxPreDraftState state = *predrafts->saved();
    state.dailyLimit = 10;
    state.successfulDay = InboxPreDraftPolicy::day(clock.now().addDays(-1));
    state.successful = 7;
    state.attemptsDay = today;
    state.attempts = 2;
    access().setSaved(state);
    EXPECT_FALSE(predrafts->successfulToday()) << "yesterday's count is not today's";

    // The service's 6 attempts outweigh the 2 counted locally. What remains is the limit less
    // successes and pending ones: 10 - 4 - 3 = 3.
    access().setServiceUsage(PreDraftUsage{.day = today, .attempts = 6, .successful = 4, .pending = 3});
    EXPECT_EQ(predrafts->successfulToday(), 4);
    EXPECT_EQ(predrafts->attemptsToday(), 6);
    EXPECT_EQ(predrafts->remainingToday(), 3);
    // 10 - 12 - 3 would be -5, so this checks that the remainder stops at 0.
    access().setServiceUsage(PreDraftUsage{.day = today, .attempts = 6, .successful = 12, .pending = 3});
    EXPECT_EQ(predrafts->remainingToday(), 0);

    // Of two records of today the one furthest along wins; fewer pending at a tie.
    ServiceAccount account = *store->accountInfo();
    // Ties with the service's record at 6 attempts and 12 successes, so the pending count decides
    // and 1 wins over 3.
    account.preDraftUsage = PreDraftUsage{.day = today, .attempts = 6, .successful = 12, .pending = 1};
    AccountStoreTestAccess(*store).setAccountInfo(account);
    EXPECT_EQ(predrafts->todayUsage()->pending, 1);
    // Has more successes, 20 against 12, but fewer attempts, 4 against 6. The service's record
    // wins, so attempts are compared before successes.
    account.preDraftUsage = PreDraftUsage{.day = today, .attempts = 4, .successful = 20, .pending = 0};
    AccountStoreTestAccess(*store).setAccountInfo(account);
    EXPECT_EQ(predrafts->todayUsage()->attempts, 6);
    // The service's record is of another day and the account's record is removed below, so there
    // is none of today to return.
    access().setServiceUsage(PreDraftUsage{.day = u"2000-01-01"_s, .attempts = 9});
    account.preDraftUsage.reset();
    AccountStoreTestAccess(*store).setAccountInfo(account);
    EXPECT_FALSE(predrafts->todayUsage()) << "both of an earlier day";
}

TEST_F(InboxPreDraftSettingsTest, HistoryQueriesOrderAndFilterEntries)
{
    InboxPreDraftState state = enabledState();
    QList<PreDraftHistoryEntry> history;
    // Messages 1 to 9 lie one to nine minutes back, newest first. The test clock must stand more
    // than nine minutes past midnight UTC, or some of them would fall on the day before and the
    // count of today's skipped entries would drop.
    for (int i = 1; i <= 9; ++i)
        history.append(entry(i, PreDraftStatus::skipped, clock.now().addSecs(-i * 60)));
    PreDraftHistoryEntry yesterday = entry(20, PreDraftStatus::skipped, clock.now().addDays(-1));
    PreDraftHistoryEntry review = entry(21, PreDraftStatus::needsInformation, clock.now().addSecs(-30));
    PreDraftClassification held = PreDraftClassification::incomplete();
    held.disposition = PreDraftDisposition::review;
    review.classification = held;
    history.prepend(review);
    history.append(yesterday);
    state.intelligenceHistory = history;
    putState(state);

    // Of eleven entries the newest eight are returned: 21, from 30 s ago, then 1 to 7. Messages 8,
    // 9 and 20 are cut off.
    const QList<PreDraftHistoryEntry> recent = predrafts->recentHistory();
    ASSERT_EQ(recent.size(), 8);
    EXPECT_EQ(recent.first().messageID, 21);
    EXPECT_EQ(recent.last().messageID, 7);
    // Message 21 is of today but needs information, so it is not counted as skipped. That leaves
    // messages 1 to 9.
    EXPECT_EQ(predrafts->skippedToday().size(), 9) << "yesterday's entry is left out";
    ASSERT_EQ(predrafts->needsReview().size(), 1);
    EXPECT_EQ(predrafts->needsReview().first().messageID, 21);
}

TEST_F(InboxPreDraftSettingsTest, ActivityFollowsTheRulesInOrder)
{
    // Adds one condition at a time, so each expected value differs from the one before by a single
    // cause.
    EXPECT_EQ(predrafts->activity(), PreDraftActivity::idle);
    predrafts->optIn().allow(owner);
    putState(enabledState());
    EXPECT_EQ(predrafts->activity(), PreDraftActivity::idle) << "not connected";
    access().setConnection(u"Connected"_s);
    EXPECT_EQ(predrafts->activity(), PreDraftActivity::watching);
    predrafts->setIsPaused([] { return true; });
    EXPECT_EQ(predrafts->activity(), PreDraftActivity::idle);
    // The pause is still on, so an error must be looked at before the pause; otherwise this would
    // read as idle.
    access().setError(u"Broken"_s);
    EXPECT_EQ(predrafts->activity(), PreDraftActivity::attention);
    EXPECT_EQ(title(predrafts->activity()), u"Error"_s);

    // Mail lists two accounts but the state has chosen only Ann's, so the other name must not
    // appear.
    access().setAccounts({{u"x"_s, u"Other"_s}, {test::SimulatedMailWorld::accountID, u"Ann"_s}});
    EXPECT_EQ(predrafts->selectedAccountNames(), u"Ann"_s);
}

TEST_F(InboxPreDraftSettingsTest, EditsAreGatedAndSavedOnceAfterAPause)
{
    InboxPreDraftState state = enabledState();
    InboxPreDraft reply = preparedReply(1, clock.now());
    InboxPreDraft other = preparedReply(2, clock.now());
    state.replies = {reply, other};
    putState(state);
    const InboxPreDraftState before = *predrafts->saved();

    // Only `reply` is being edited, and each of the four calls below breaks one rule: index 2 is
    // past the two suggestions, 12501 characters are too many, `other` is not the reply being
    // edited, and the last text equals the present one. The state must stay exactly as it was.
    access().setEditingReply(reply.id);
    predrafts->saveEdit(reply.id, 2, u"x"_s);
    predrafts->saveEdit(reply.id, 0, QString(12501, u'x'));
    predrafts->saveEdit(other.id, 0, u"x"_s);
    predrafts->saveEdit(reply.id, 0, *reply.replyText(0));
    EXPECT_EQ(*predrafts->saved(), before);

    // Requests for the key stand in for saves, since each save asks for it once. This lets the
    // test count writes without reading the file.
    const int saves = keys.calls();
    // The edits fall at 0, 100 and 200 ms, and nothing has been written by then. After another 200
    // ms without typing, one save covers them all, including the change to the second suggestion.
    predrafts->saveEdit(reply.id, 0, u"One"_s);
    clock.advance(100ms);
    predrafts->saveEdit(reply.id, 0, u"Two"_s);
    clock.advance(100ms);
    predrafts->saveEdit(reply.id, 1, u"Three"_s);
    test::processEvents();
    EXPECT_EQ(keys.calls(), saves) << "nothing written while typing";
    clock.advance(200ms);
    ASSERT_TRUE(test::waitUntil([&] { return keys.calls() == saves + 1; }));
    test::processEvents();
    EXPECT_EQ(keys.calls(), saves + 1);
    // The key is asked for before the file is written, so the count alone does not show that the
    // edit has landed. Edits are stored under the suggestion's index as text, here "1" for the
    // second.
    ASSERT_TRUE(test::waitUntil([this] {
        const InboxPreDraftState stored = storedState();
        return stored.replies.first().userEdits && stored.replies.first().userEdits->contains(u"1"_s);
    }));
    EXPECT_EQ(storedState().replies.first().userEdits->at(u"1"_s), u"Three"_s);

    // An edit then the end of editing: exactly one save, by the end.
    const int later = keys.calls();
    predrafts->saveEdit(reply.id, 0, u"Four"_s);
    // Saves at once instead of waiting for the pause in typing. The extra second on the clock
    // would bring out a second save if the delayed one were still pending.
    predrafts->endEditing();
    ASSERT_TRUE(test::waitUntil([&] { return keys.calls() == later + 1; }));
    clock.advance(1s);
    test::processEvents();
    EXPECT_EQ(keys.calls(), later + 1);
    EXPECT_FALSE(predrafts->editingReply());
}

TEST_F(InboxPreDraftSettingsTest, CheckNowTicksConnectsOrOnlyClears)
{
    world.mail->launch(false);
    access().setError(u"Old"_s);
    access().setRetryAfter(clock.now().addSecs(100));
    predrafts->checkNow();
    // Read before waiting, because the work that was just started may set a retry time of its own.
    EXPECT_EQ(access().retryAfter(), InboxPreDraftStore::distantPast());
    waitIdle();
    EXPECT_EQ(predrafts->connection(), u"Connected"_s) << "off: the connection is checked";

    // When signed out there is no connection to check, so the call removes the old error and
    // starts nothing.
    AccountStoreTestAccess(*store).setIsSignedIn(false);
    access().setError(u"Old"_s);
    predrafts->checkNow();
    EXPECT_FALSE(predrafts->error());
    EXPECT_FALSE(predrafts->busy());
}

TEST_F(InboxPreDraftSettingsTest, OpeningAHistoryMessageNeedsItsInboxAndReportsMailsRefusal)
{
    InboxPreDraftState state = enabledState();
    putState(state);
    world.mail->launch(false);
    predrafts->openHistoryEntry(entry(7, PreDraftStatus::skipped, clock.now()));
    PreDraftHistoryEntry elsewhere = entry(8, PreDraftStatus::skipped, clock.now());
    elsewhere.accountID = u"gone"_s;
    // Lets the first opening finish, so that `busy()` below speaks only for the entry whose inbox
    // is not chosen.
    waitIdle();
    predrafts->openHistoryEntry(elsewhere);
    EXPECT_FALSE(predrafts->busy()) << "an inbox no longer chosen does nothing";

    world.mail->setAutomationAllowed(false);
    predrafts->openHistoryEntry(entry(7, PreDraftStatus::skipped, clock.now()));
    waitIdle();
    EXPECT_EQ(predrafts->connection(), u"Permission needed"_s);
    EXPECT_EQ(predrafts->status(), u"Waiting to retry"_s);
}

TEST_F(InboxPreDraftSettingsTest, ThePopoversPreDraftLineFollowsTheStore)
{
    PreferencesStore popoverPreferences(defaults);
    // The popover is built and shown before the state is saved, so its label can be right only if
    // it follows the store's later changes. It is declared after its preferences and is therefore
    // destroyed before them.
    MenuPopover popover(MenuPopover::Sources{nullptr, store.get(), &popoverPreferences, nullptr, predrafts.get()},
                        u"1.0"_s);
    popover.show();
    InboxPreDraftState state = enabledState();
    state.replies = {preparedReply(1, clock.now()), preparedReply(2, clock.now())};
    predrafts->optIn().allow(owner);
    putState(state);
    EXPECT_EQ(predrafts->readyCount(), 2);
    EXPECT_EQ(popover.statusLabel()->text(), u"2 pre-drafts ready"_s);
}

} // namespace

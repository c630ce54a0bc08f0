// The store running with the program: start and stop, the tick's gates, owner
// and context changes, the network and sleep, and the replies on offer.

#include "InboxPreDraftStoreFixture.h"
#include "InboxPreDraftStoreTestAccess.h"

#include "Platform/Keychain/Keychain.h"
#include "tests/app/support/AccountStoreTestAccess.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Steps the store through starts, ticks and interruptions under a fake clock, with a work cycle
// that counts its runs in place of the real inbox work, or throws on chosen runs. Tests tick by
// hand through tickOnce() or let start() run the loop, then wait until the store is idle. The
// counter tells whether work ran; the status, the next check and the retry date tell why it did
// not. The counter is passed as a shared pointer by value, so a suspended run keeps it alive.
QCoro::Task<void> countRun(std::shared_ptr<int> runs)
{
    ++*runs;
    co_return;
}

// The first run fails in Mail, the second for want of the key.
QCoro::Task<void> failTwice(std::shared_ptr<int> runs)
{
    // Counted before the throw, so a failed run shows in the counter as well.
    ++*runs;
    if (*runs == 1)
        throw GenericError(u"Mail stopped answering."_s);
    // Only this failure makes the store wait for the key; from the third run on the cycle
    // succeeds.
    if (*runs == 2)
        throw LearningPrivacyError(LearningPrivacyErrorCase::locked);
    co_return;
}

QCoro::Task<void> failWithoutSecretStoreOnce(std::shared_ptr<int> runs)
{
    ++*runs;
    if (*runs == 1)
        throw LearningPrivacyError(LearningPrivacyErrorCase::noSecretStore);
    co_return;
}

// The first run asked for its key before the store started, and fails after.
QCoro::Task<void> failAsASecretStoreStarts(std::shared_ptr<int> runs, test::FakeKeyProvider& keys)
{
    ++*runs;
    if (*runs == 1) {
        // The secret store is announced while the operation is still running, before the store has
        // learned that the work failed for want of it.
        keys.appearSecretStore();
        throw LearningPrivacyError(LearningPrivacyErrorCase::noSecretStore);
    }
    co_return;
}

class InboxPreDraftSchedulerTest : public test::InboxPreDraftStoreFixture {
protected:
    void SetUp() override
    {
        InboxPreDraftStoreFixture::SetUp();
        // Mail has to be running, as closed Mail alone would hold every tick back.
        world.mail->launch(false);
        predrafts->setWorkCycle([runs = cycles](InboxPreDraftStore::Operation) { return countRun(runs); });
    }

    InboxPreDraftStoreTestAccess access() { return {*predrafts}; }

    // Ticks once and lets a started operation end.
    void tickOnce()
    {
        predrafts->tick();
        waitIdle();
    }

    // Lambdas copy the pointer and not the number, so setting the number to 0 resets the count for
    // a cycle already installed.
    std::shared_ptr<int> cycles = std::make_shared<int>(0);
};

TEST_F(InboxPreDraftSchedulerTest, StartInstallsOneLoopAndStopTakesEverythingDown)
{
    predrafts->start();
    // The second start must add nothing: the observers below stay at two and the first tick runs
    // once.
    predrafts->start();
    EXPECT_TRUE(access().loopRunning());
    EXPECT_EQ(access().observers(), 2u) << "the network path and the workspace, once";
    waitIdle();
    EXPECT_EQ(*cycles, 1) << "the first tick runs at once";

    predrafts->stop();
    EXPECT_FALSE(access().loopRunning());
    EXPECT_EQ(access().observers(), 0u);
    // A minute makes the next check due, and the network report would cause a tick in a started
    // store. Neither may run the cycle after stop().
    clock.advance(60s);
    test::processEvents();
    network.report(true);
    waitIdle();
    EXPECT_EQ(*cycles, 1) << "no tick after stop";
}

TEST_F(InboxPreDraftSchedulerTest, TheFirstTickSetsTheNextCheckAMinuteAheadAndStartsTheCycle)
{
    tickOnce();
    EXPECT_EQ(*cycles, 1);
    EXPECT_EQ(access().nextCheck(), clock.now().addSecs(60));
    // The clock has not moved, so the next check is still 60 s away and this tick does nothing.
    tickOnce();
    EXPECT_EQ(*cycles, 1) << "the interval holds the next one back";
}

TEST_F(InboxPreDraftSchedulerTest, EachGateHoldsTheTickBackAlone)
{
    struct Gate {
        const char* name;
        std::function<void()> close;
        // Empty means that the tick must leave the status as it was before.
        std::optional<QString> status = std::nullopt;
        // Compared only where it is given.
        std::optional<QString> connection = std::nullopt;
    };
    const std::vector<Gate> gates{
        {"editing", [this] { access().setEditingReply(QUuid::createUuid()); }},
        {"asleep", [this] { access().workspaceDidChange(false); }, u"Waiting for your computer"_s},
        {"offline", [this] { access().networkDidChange(false); }, u"Waiting for a network connection"_s},
        {"paused", [this] { predrafts->setIsPaused([] { return true; }); }},
        {"learning busy", [this] { learning.busy = true; }},
        {"library busy", [this] { library.busy = true; }},
        {"signed out", [this] { AccountStoreTestAccess(*store).setIsSignedIn(false); }},
        {"retry pending", [this] { access().setRetryAfter(clock.now().addSecs(30)); }},
        {"check pending", [this] { access().setNextCheck(clock.now().addSecs(30)); }},
        {"disabled", [this] {
             InboxPreDraftState state = enabledState();
             state.enabled = false;
             putState(state);
         }},
        {"outside hours", [this] {
             InboxPreDraftState state = enabledState();
             PreDraftAutomationSettings settings;
             settings.operatingHours = true;
             // The window opens one hour from now and closes an hour later, counted in UTC minutes
             // and wrapped at midnight. At 23:30 the minute is 1410, so it runs from 1470 % 1440 =
             // 30 to 1530 % 1440 = 90, that is from 00:30 to 01:30, and now is outside at any time
             // of day.
             const int minute = clock.now().toUTC().time().hour() * 60 + clock.now().toUTC().time().minute();
             settings.startMinute = (minute + 60) % 1440;
             settings.endMinute = (minute + 120) % 1440;
             state.setAutomation(settings);
             predrafts->optIn().allow(owner);
             putState(state);
         }, u"Outside operating hours"_s},
        {"Mail closed", [this] { world.mail->quit(); }, u"Waiting for Apple Mail"_s, u"Mail is closed"_s},
    };
    for (const Gate& gate : gates) {
        SCOPED_TRACE(gate.name);
        signInAs(owner);
        world.mail->launch(false);
        *cycles = 0;
        predrafts->setWorkCycle([runs = cycles](InboxPreDraftStore::Operation) { return countRun(runs); });
        gate.close();
        // Lets the effects of closing the gate arrive first, so that the values read next differ
        // later only by what the tick itself does.
        test::processEvents();
        const QDateTime nextCheck = access().nextCheck();
        const QString statusBefore = predrafts->status();
        tickOnce();
        EXPECT_EQ(*cycles, 0);
        EXPECT_EQ(predrafts->status(), gate.status.value_or(statusBefore));
        if (gate.connection) {
            EXPECT_EQ(predrafts->connection(), *gate.connection);
        }
        // A tick held back must not use up the interval; otherwise work would wait up to another
        // minute after the gate opens.
        EXPECT_EQ(access().nextCheck(), nextCheck);
        // Both flags are on the fixture's fakes and are put back by hand, so that they do not hold
        // back the next case.
        learning.busy = false;
        library.busy = false;
    }

    // With every gate open the same store starts the cycle.
    signInAs(owner);
    world.mail->launch(false);
    predrafts->setWorkCycle([runs = cycles](InboxPreDraftStore::Operation) { return countRun(runs); });
    *cycles = 0;
    tickOnce();
    EXPECT_EQ(*cycles, 1);
}

TEST_F(InboxPreDraftSchedulerTest, HousekeepingStoresThePrunedStateAndReadsNothing)
{
    InboxPreDraftState state = enabledState();
    state.replies = {preparedReply(1, clock.now())};
    predrafts->optIn().allow(owner);
    putState(state);
    // Brings the reply to exactly one day old, the age at which it is pruned.
    clock.advance(24h);
    tickOnce();
    EXPECT_EQ(*cycles, 0);
    EXPECT_TRUE(predrafts->saved()->replies.isEmpty());
    EXPECT_TRUE(storedState().replies.isEmpty());
    // The clock stands still between the two ticks, so the cycle can run here only because the
    // housekeeping tick did not move the next check ahead.
    tickOnce();
    EXPECT_EQ(*cycles, 1) << "the inbox is read on the next tick";
}

TEST_F(InboxPreDraftSchedulerTest, AStateOfAnotherOwnerOrSessionIsSwitchedOffAndDropped)
{
    // The state has to be dropped in both cases: when the account reports another owner, and when
    // the owner is the same but the session has changed.
    for (const bool otherOwnerReported : {true, false}) {
        SCOPED_TRACE(otherOwnerReported ? "owner B" : "new revision");
        signInAs(owner);
        predrafts->optIn().allow(owner);
        putState(enabledState());
        ASSERT_TRUE(predrafts->saved()->enabled);
        if (otherOwnerReported) {
            ServiceAccount account = *store->accountInfo();
            account.ownerID = otherOwner;
            AccountStoreTestAccess(*store).setAccountInfo(account);
        } else {
            store->cancelPendingWork();
        }
        predrafts->tick();
        waitIdle();
        test::processEvents();
        // Nothing of the former owner may stay on view, so the state, the accounts and the
        // connection text all go, and the opt-in is withdrawn.
        EXPECT_FALSE(predrafts->saved());
        EXPECT_TRUE(predrafts->accounts().isEmpty());
        EXPECT_EQ(predrafts->connection(), u"Not checked"_s);
        EXPECT_FALSE(predrafts->optIn().allowed(owner));
        // The stored copy is switched off by a write that ends later, hence the wait.
        ASSERT_TRUE(test::waitUntil([this] { return !storedState().enabled; }));
    }
}

TEST_F(InboxPreDraftSchedulerTest, AContextChangeClearsPreparedRepliesOrSaysPaused)
{
    tickOnce();
    predrafts->contextDidChange();
    EXPECT_EQ(predrafts->status(), u"Paused"_s) << "no state";

    InboxPreDraftState state = stateWithReplies(preparedReply(1, clock.now()), preparedReply(2, clock.now()));
    predrafts->optIn().allow(owner);
    putState(state);
    // Copied now, because the change below replaces the revision in the saved state.
    const std::optional<QString> revision = predrafts->saved()->contextRevision;
    predrafts->contextDidChange();
    const InboxPreDraftState& changed = *predrafts->saved();
    // Of the two replies one is left, no longer ready but outdated, and the queue is emptied with
    // the other.
    ASSERT_EQ(changed.replies.size(), 1);
    EXPECT_EQ(changed.replies.first().status, PreDraftStatus::outdated);
    EXPECT_EQ(changed.queued, QList<InboxQueuedMessage>{});
    EXPECT_NE(changed.contextRevision, revision);
    // The saved state and the opt-in have to move to the same new revision, or the state would not
    // belong to the current context.
    EXPECT_EQ(changed.contextRevision, predrafts->optIn().contextRevision());
    EXPECT_EQ(predrafts->status(), u"Writing context changed · old suggestions cleared"_s);
}

TEST_F(InboxPreDraftSchedulerTest, TheNetworkAndSleepInterruptAndReopenTheTick)
{
    predrafts->start();
    waitIdle();
    ASSERT_EQ(*cycles, 1);

    // Back online: both dates reset and a tick at once.
    access().setRetryAfter(clock.now().addSecs(100));
    network.report(true);
    waitIdle();
    EXPECT_EQ(*cycles, 2);

    network.report(false);
    EXPECT_EQ(predrafts->status(), u"Waiting for a network connection"_s);
    EXPECT_EQ(access().online(), false);

    // Waking resets only the next check.
    network.report(true);
    waitIdle();
    const int before = *cycles;
    world.workspace->postSystemNotification(platform::WorkspaceNotification::willSleep);
    test::processEvents();
    EXPECT_EQ(predrafts->status(), u"Waiting for your computer"_s);
    // Set during sleep, so that waking finds a retry still pending; the next check is reset all
    // the same, but no cycle runs.
    access().setRetryAfter(clock.now().addSecs(100));
    world.workspace->postSystemNotification(platform::WorkspaceNotification::didWake);
    test::processEvents();
    waitIdle();
    EXPECT_EQ(*cycles, before) << "a pending retry still holds";
    EXPECT_EQ(access().nextCheck(), InboxPreDraftStore::distantPast());
    predrafts->stop();
}

TEST_F(InboxPreDraftSchedulerTest, StartTakesTheNetworkStateThePathAlreadyKnows)
{
    struct Case {
        const char* name;
        std::optional<bool> known; // none: the path has reported nothing
        int cycles;
        std::optional<QString> status; // none: unchanged
    };
    // In this order: the path cannot forget a report.
    const std::vector<Case> cases{
        {"nothing reported", std::nullopt, 1, std::nullopt},
        {"offline", false, 0, u"Waiting for a network connection"_s},
        {"online", true, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signInAs(owner);
        // Reported before start(), when the store is not yet observing, so start() has to ask the
        // path for its state.
        if (c.known)
            network.report(*c.known);
        *cycles = 0;
        predrafts->setWorkCycle([runs = cycles](InboxPreDraftStore::Operation) { return countRun(runs); });
        const QString before = predrafts->status();
        predrafts->start();
        waitIdle();
        // An unreported network stays unknown and is not taken for offline: the cycle runs, as it
        // does when online.
        EXPECT_EQ(access().online(), c.known);
        EXPECT_EQ(*cycles, c.cycles);
        EXPECT_EQ(predrafts->status(), c.status.value_or(before));
        predrafts->stop();
    }
}

TEST_F(InboxPreDraftSchedulerTest, StoppingIsNoChangeOfContext)
{
    InboxPreDraftState state = stateWithReplies(preparedReply(1, clock.now()), preparedReply(2, clock.now()));
    predrafts->optIn().allow(owner);
    putState(state);
    const QString revision = predrafts->optIn().contextRevision();
    predrafts->start();
    waitIdle();
    predrafts->stop();
    // On a store that has not been stopped this call leaves one of these two replies and a new
    // revision, as the test of a context change shows. After stop() it must leave both untouched.
    predrafts->contextDidChange();
    EXPECT_EQ(predrafts->optIn().contextRevision(), revision);
    EXPECT_EQ(predrafts->saved()->replies.size(), 2);
    // Gives a write that was queued by mistake the time to arrive before the stored replies are
    // counted.
    test::processEvents();
    EXPECT_EQ(storedState().replies.size(), 2);
}

TEST_F(InboxPreDraftSchedulerTest, WorkRefusedForWantOfTheKeyRunsAgainOnceTheKeyIsThere)
{
    predrafts->setWorkCycle([runs = cycles](InboxPreDraftStore::Operation) { return failTwice(runs); });
    predrafts->start();
    waitIdle();
    ASSERT_EQ(*cycles, 1);
    // Only a missing key is waited for.
    Q_EMIT keys.keyAvailable();
    test::processEvents();
    waitIdle();
    EXPECT_EQ(*cycles, 1);
    EXPECT_GT(access().retryAfter(), clock.now());

    // Goes past the retry wait of the first failure, so the second run comes from the passing of
    // time.
    clock.advance(181s);
    tickOnce();
    ASSERT_EQ(*cycles, 2);
    EXPECT_EQ(predrafts->error(), userMessage(LearningPrivacyErrorCase::locked));
    EXPECT_GT(access().retryAfter(), clock.now());
    // The clock is not advanced again, so the third run can only come from the key and not from
    // the end of the retry wait.
    keys.announce();
    test::processEvents();
    waitIdle();
    EXPECT_EQ(*cycles, 3);
    EXPECT_EQ(predrafts->error(), std::nullopt);
    predrafts->stop();
}

// Without a secret store the pane says so and offers no unlock; the work
// runs again as soon as a store starts, not after the retry wait.
TEST_F(InboxPreDraftSchedulerTest, WorkRefusedForWantOfASecretStoreRunsAgainOnceOneStarts)
{
    predrafts->setWorkCycle(
        [runs = cycles](InboxPreDraftStore::Operation) { return failWithoutSecretStoreOnce(runs); });
    predrafts->start();
    waitIdle();
    ASSERT_EQ(*cycles, 1);
    EXPECT_EQ(predrafts->error(), platform::noSecretStoreMessage());
    EXPECT_TRUE(predrafts->secretStoreMissing());
    EXPECT_GT(access().retryAfter(), clock.now());
    // An available key does not end this wait; only a secret store that starts does.
    Q_EMIT keys.keyAvailable();
    test::processEvents();
    waitIdle();
    EXPECT_EQ(*cycles, 1);

    keys.appearSecretStore();
    // Checked before events are processed: the pane's state has to change at once, while the work
    // may follow later.
    EXPECT_FALSE(predrafts->secretStoreMissing());
    test::processEvents();
    waitIdle();
    EXPECT_EQ(*cycles, 2);
    EXPECT_EQ(predrafts->error(), std::nullopt);
    EXPECT_FALSE(predrafts->secretStoreMissing());
    predrafts->stop();
}

// A store that starts while the work that found none still runs is not lost.
TEST_F(InboxPreDraftSchedulerTest, ASecretStoreThatStartsDuringTheWorkRunsItAgainOnceItEnds)
{
    predrafts->setWorkCycle(
        [this, runs = cycles](InboxPreDraftStore::Operation) { return failAsASecretStoreStarts(runs, keys); });
    predrafts->start();
    // Waits for the count and not for idle, since the store may be idle for a moment between the
    // failed run and its repeat. The clock stands still, so the repeat does not come from the
    // retry date.
    ASSERT_TRUE(test::waitUntil([this] { return *cycles == 2; }));
    waitIdle();
    EXPECT_EQ(predrafts->error(), std::nullopt);
    EXPECT_FALSE(predrafts->secretStoreMissing());
    predrafts->stop();
}

TEST_F(InboxPreDraftSchedulerTest, VisibleRepliesAreFreshOrEditedAndNewestFirst)
{
    InboxPreDraftState state = enabledState();
    const QDateTime now = clock.now();
    InboxPreDraft older = preparedReply(1, now.addSecs(-600));
    InboxPreDraft newer = preparedReply(2, now.addSecs(-60));
    // Exactly one day old and not edited, so it is left out, as is the next one, dated a minute in
    // the future.
    InboxPreDraft stale = preparedReply(3, now.addSecs(-86400));
    InboxPreDraft ahead = preparedReply(4, now.addSecs(60));
    // Older than the one above at 25 hours, yet it stays visible because the user has edited it.
    InboxPreDraft editedStale = preparedReply(5, now.addSecs(-90000));
    editedStale.userEdits = std::map<QString, QString>{{u"0"_s, u"Mine."_s}};
    state.replies = {older, stale, newer, ahead};
    putState(state);
    InboxPreDraftState withEdited = *predrafts->saved();
    withEdited.replies.append(editedStale);
    // Added straight to the saved state after putState(), so that the old edited reply is sure to
    // be there for the listing.
    access().setSaved(withEdited);

    QList<QUuid> ids;
    for (const InboxPreDraft& reply : predrafts->visibleReplies())
        ids.append(reply.id);
    // Ordered by creation, newest first: 60 s, 600 s and 90000 s old. The order differs from that
    // of the saved list, where the 600 s reply is first.
    EXPECT_EQ(ids, (QList<QUuid>{newer.id, older.id, editedStale.id}));

    AccountStoreTestAccess(*store).setIsSignedIn(false);
    EXPECT_TRUE(predrafts->visibleReplies().isEmpty());
}

} // namespace

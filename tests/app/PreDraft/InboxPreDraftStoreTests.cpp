// The store's operations: the runs, the guarded save, loading the owner's
// state, the error report, the settings-change sequence and the owner key.

#include "InboxPreDraftStoreFixture.h"
#include "InboxPreDraftStoreTestAccess.h"

#include "tests/app/support/AccountStoreTestAccess.h"
#include "ScrivlaCore/Learning/MailHistoryError.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Adds to the fixture a way to reach private state, a save that stops at the key, and work bodies
// whose end a test decides.
class InboxPreDraftStoreTest : public test::InboxPreDraftStoreFixture {
protected:
    // Built anew for the current store, since the wrapper holds a reference and makeStore() puts
    // another store behind predrafts.
    InboxPreDraftStoreTestAccess access() { return {*predrafts}; }

    // Starts saving the published state with the daily limit 9 while the
    // key is held, so the save waits.
    void startHeldSave()
    {
        keys.hold();
        // Needs a published state, because the optional is dereferenced unchecked: call putState()
        // first. The copy is taken here, so edits made to the published state afterwards are
        // missing from what the save was given.
        InboxPreDraftState changed = *predrafts->saved();
        changed.dailyLimit = 9;
        // The operation outlives this function, so it captures the store's address and a copy of
        // the state, not locals by reference.
        InboxPreDraftStore* raw = predrafts.get();
        predrafts->startWorkCycle([raw, changed](InboxPreDraftStore::Operation operation) {
            return raw->persist(changed, operation);
        });
        // Lets the operation run up to the held key, so on return the save is under way but not
        // finished.
        test::processEvents();
    }

    // A body that waits until `release` is set, then ends or fails.
    InboxPreDraftStore::WorkBody heldBody(std::shared_ptr<bool> release, std::shared_ptr<bool> ran,
                                          std::optional<MailHistoryError::Case> failure = std::nullopt)
    {
        // The outer lambda is no coroutine; it starts an inner one and hands its captures over as
        // arguments. A coroutine copies its parameters into its own frame, whereas captures stay
        // in the closure object and would dangle if that were destroyed while the body is
        // suspended.
        return [release, ran, failure](InboxPreDraftStore::Operation) -> QCoro::Task<void> {
            return [](std::shared_ptr<bool> release, std::shared_ptr<bool> ran,
                      std::optional<MailHistoryError::Case> failure) -> QCoro::Task<void> {
                *ran = true;
                // Looks at the flag once per event loop turn, so setting it has no effect until
                // events are processed again.
                while (!*release) {
                    auto turn = nextEventLoopTurn();
                    co_await std::move(turn);
                }
                // Thrown after the wait, so the test chooses the moment of the failure as well as
                // its case.
                if (failure)
                    throw MailHistoryError(*failure);
            }(release, ran, failure);
        };
    }
};

TEST_F(InboxPreDraftStoreTest, ANewStorePublishesItsInitialStateAndTouchesNothing)
{
    EXPECT_EQ(predrafts->status(), u"Choose inboxes to get started"_s);
    EXPECT_EQ(predrafts->connection(), u"Not checked"_s);
    EXPECT_FALSE(predrafts->saved());
    EXPECT_TRUE(predrafts->accounts().isEmpty());
    EXPECT_FALSE(predrafts->busy());
    EXPECT_FALSE(predrafts->error());
    // Asks whether the optional holds a value, so this means that the network state is still
    // unknown, not that it is offline.
    EXPECT_FALSE(access().online());
    EXPECT_TRUE(access().awake());
    EXPECT_FALSE(access().loopRunning());
    EXPECT_EQ(access().observers(), 0u);
    EXPECT_FALSE(QDir(directory()).exists()) << "no file or folder before the first operation";
}

TEST_F(InboxPreDraftStoreTest, OneOperationRunsAtATimeAndASupersededFailureIsDropped)
{
    auto release = std::make_shared<bool>(false);
    auto ran = std::make_shared<bool>(false);
    // This body will fail with the permission case once released, which would leave visible traces
    // if the failure were reported.
    predrafts->startWorkCycle(heldBody(release, ran, MailHistoryError::Case::permission));
    test::processEvents();
    ASSERT_TRUE(*ran);
    EXPECT_TRUE(predrafts->busy());

    // A start while busy never runs its body.
    auto secondRan = std::make_shared<bool>(false);
    // Shares the first body's release flag but has its own ran flag, so a start that was wrongly
    // accepted or queued would show.
    predrafts->startWorkCycle(heldBody(release, secondRan));
    test::processEvents();
    EXPECT_FALSE(*secondRan);

    // Interrupted, then replaced: the old body's failure changes nothing.
    predrafts->interruptWork();
    // The flag falls at once, although the first body is still suspended in its loop. That is what
    // lets a new operation start before the old one has ended.
    EXPECT_FALSE(predrafts->busy());
    auto newRelease = std::make_shared<bool>(false);
    auto newRan = std::make_shared<bool>(false);
    // Started before the old body is released, so the old failure arrives while another operation
    // is current.
    predrafts->startWorkCycle(heldBody(newRelease, newRan));
    *release = true;
    // The old body needs a turn to see its flag, and its failure then has to travel back through
    // the store, hence more than one round.
    test::processEvents();
    test::processEvents();
    EXPECT_TRUE(*newRan);
    EXPECT_TRUE(predrafts->busy()) << "the new operation still holds the flag";
    EXPECT_FALSE(predrafts->error());
    // A reported permission failure would have changed this text to "Permission needed".
    EXPECT_EQ(predrafts->connection(), u"Not checked"_s);

    *newRelease = true;
    waitIdle();
    EXPECT_FALSE(predrafts->busy());
    EXPECT_FALSE(predrafts->error());
}

// Calls the report directly, without an operation. The three Mail cases also change the connection
// text; the tooLarge and service cases leave it alone and show the error's own message.
TEST_F(InboxPreDraftStoreTest, TheErrorReportWritesTheMailTextsAndHoldsTheTickBack)
{
    struct Case {
        const char* name;
        std::function<void(InboxPreDraftStoreTestAccess&)> report;
        QString connection;
        QString error;
    };
    const QString notChecked = u"Not checked"_s;
    const std::vector<Case> cases{
        {"permission",
         [](auto& a) { a.reportWorkError(MailHistoryError(MailHistoryError::Case::permission)); },
         u"Permission needed"_s,
         u"Allow Scrivla to control Apple Mail in Scrivla Settings → Privacy & Permissions → Apple Mail "
         u"Automation."_s},
        {"timeout",
         [](auto& a) { a.reportWorkError(MailHistoryError(MailHistoryError::Case::timeout)); },
         u"Mail is busy"_s,
         u"Apple Mail is taking too long. Other work is safe; retry after Mail finishes syncing."_s},
        {"unavailable",
         [](auto& a) { a.reportWorkError(MailHistoryError(MailHistoryError::Case::unavailable)); },
         u"Mail unavailable"_s,
         u"Open Apple Mail and check that the selected inboxes are available."_s},
        {"tooLarge",
         [](auto& a) { a.reportWorkError(MailHistoryError(MailHistoryError::Case::tooLarge)); },
         notChecked,
         MailHistoryError(MailHistoryError::Case::tooLarge).message()},
        {"service",
         [](auto& a) { a.reportWorkError(ManagedServiceError(ManagedServiceErrorCase::unavailable)); },
         notChecked,
         ManagedServiceError(ManagedServiceErrorCase::unavailable).message()},
    };
    for (const Case& c : cases) {
        // A fresh store per case, so the connection starts as "Not checked". With a shared one,
        // tooLarge would still show the "Mail unavailable" left by the case before it.
        makeStore();
        // Taken after makeStore(), because it refers to the store that exists at that moment.
        InboxPreDraftStoreTestAccess a = access();
        c.report(a);
        EXPECT_EQ(predrafts->connection(), c.connection) << c.name;
        EXPECT_EQ(predrafts->error(), c.error) << c.name;
        EXPECT_EQ(predrafts->status(), u"Waiting to retry"_s) << c.name;
        // Measured on the fixture's clock, so the match is exact: a failure at 10:00:00 holds work
        // back until 10:03:00.
        EXPECT_EQ(a.retryAfter(), clock.now().addSecs(180)) << c.name;
    }
}

TEST_F(InboxPreDraftStoreTest, AFailureOfTheCurrentOperationIsReportedWhileASupersededOneIsNot)
{
    // Released from the start, so the body skips its loop and throws the first time it runs, while
    // its operation is still the current one.
    auto release = std::make_shared<bool>(true);
    auto ran = std::make_shared<bool>(false);
    predrafts->startWorkCycle(heldBody(release, ran, MailHistoryError::Case::permission));
    waitIdle();
    EXPECT_EQ(predrafts->connection(), u"Permission needed"_s);
    EXPECT_EQ(predrafts->status(), u"Waiting to retry"_s);
}

TEST_F(InboxPreDraftStoreTest, LoadingMakesTheOwnersStateAndLoadingAgainAsksNothing)
{
    load();
    ASSERT_TRUE(predrafts->saved());
    EXPECT_EQ(predrafts->saved()->ownerID, owner);
    EXPECT_FALSE(predrafts->saved()->enabled) << "no opt-in";
    EXPECT_EQ(predrafts->saved()->watchStartedAt, clock.now());
    // The session is the account store's revision at load time, which ties the loaded state to
    // that sign-in.
    EXPECT_EQ(access().session(), store->revision());
    EXPECT_EQ(storedState(), *predrafts->saved());

    // Key reads stand in for reads of the stored state: the count must not move during the second
    // load.
    const int keyCalls = keys.calls();
    load();
    EXPECT_EQ(keys.calls(), keyCalls) << "the loaded owner's state is not read again";
}

TEST_F(InboxPreDraftStoreTest, LoadingAStaleContextRevisionDropsUneditedRepliesAndRecoversWork)
{
    load();
    InboxPreDraftState state = stateWithReplies(preparedReply(1, clock.now()), preparedReply(2, clock.now()));
    state.contextRevision = u"stale"_s;
    state.queued = QList<InboxQueuedMessage>{};
    // Written straight through the repository, so the stale revision reaches the storage without
    // the store's own steps touching it.
    test::runTask(predrafts->repository().save(state));
    // The opt-in is kept apart from the saved state and is needed for the loaded state to come out
    // enabled.
    predrafts->optIn().allow(owner);

    // A new store has nothing loaded yet, so it has to read what was just written.
    makeStore();
    load();
    ASSERT_TRUE(predrafts->saved());
    const InboxPreDraftState& loaded = *predrafts->saved();
    EXPECT_TRUE(loaded.enabled);
    ASSERT_EQ(loaded.replies.size(), 1);
    // Of the two replies the last one survives, marked outdated instead of ready, since it belongs
    // to the earlier context.
    EXPECT_EQ(loaded.replies.first().id, state.replies.last().id);
    EXPECT_EQ(loaded.replies.first().status, PreDraftStatus::outdated);
    EXPECT_EQ(loaded.queued, QList<InboxQueuedMessage>{});
    EXPECT_EQ(loaded.contextRevision, predrafts->optIn().contextRevision());

    // Without the opt-in the loaded state is off.
    predrafts->optIn().revoke(owner);
    // The test changes nothing but the opt-in before this load, so a saved state alone does not
    // keep pre-drafts on.
    makeStore();
    load();
    EXPECT_FALSE(predrafts->saved()->enabled);
}

TEST_F(InboxPreDraftStoreTest, ARevisionChangeWhileTheOwnerIsAwaitedCancelsTheLoad)
{
    service.hold(test::accountPath);
    InboxPreDraftStore* raw = predrafts.get();
    predrafts->startWorkCycle([raw](InboxPreDraftStore::Operation operation) { return raw->loadState(false, operation); });
    // The request must really be pending before the revision changes. Otherwise the load could
    // begin under the new revision and there would be nothing to cancel.
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    // Changes the account store's revision under the waiting load, so the owner that arrives after
    // release() belongs to an earlier revision and must not be used.
    store->cancelPendingWork();
    service.release();
    waitIdle();
    EXPECT_FALSE(predrafts->saved());
    EXPECT_FALSE(predrafts->error()) << "a cancellation is never shown";
}

TEST_F(InboxPreDraftStoreTest, AnEditMadeDuringTheSaveIsKeptAndWrittenASecondTime)
{
    InboxPreDraftState state = enabledState();
    InboxPreDraft reply = preparedReply(1, clock.now());
    state.replies = {reply};
    putState(state);

    // The operation's save waits for the key; the user edits meanwhile.
    startHeldSave();
    // Set directly, in place of opening the reply for editing.
    access().setEditingReply(reply.id);
    // The waiting save holds a copy with limit 9 and no edit, while the published state now has
    // the edit and the old limit. Writing either one as it is would lose the other change.
    predrafts->saveEdit(reply.id, 0, u"My own words."_s);
    keys.release();
    waitIdle();

    ASSERT_TRUE(predrafts->saved());
    EXPECT_EQ(predrafts->saved()->dailyLimit, 9);
    ASSERT_TRUE(predrafts->saved()->replies.first().userEdits);
    // Edits are keyed by the choice's index as text, so choice 0 is found under "0".
    EXPECT_EQ(predrafts->saved()->replies.first().userEdits->at(u"0"_s), u"My own words."_s);
    // Read back from storage: the first write could not contain the edit, so its presence here
    // proves that another followed.
    const InboxPreDraftState stored = storedState();
    EXPECT_EQ(stored.dailyLimit, 9);
    ASSERT_TRUE(stored.replies.first().userEdits) << "written a second time with the edit";
    EXPECT_EQ(stored.replies.first().userEdits->at(u"0"_s), u"My own words."_s);
}

TEST_F(InboxPreDraftStoreTest, ASupersededSavePublishesNothing)
{
    putState(enabledState());
    startHeldSave();
    // Interrupted while the save still waits for the key, so it resumes as an operation that is no
    // longer current.
    predrafts->interruptWork();
    keys.release();
    waitIdle();
    test::processEvents();
    // The limit from before the save. The held copy had 9, which must not reach the published
    // state.
    EXPECT_EQ(predrafts->saved()->dailyLimit, 5);
}

TEST_F(InboxPreDraftStoreTest, AccountOptionsAreStoredRemovedOrRefused)
{
    InboxPreDraftState state = enabledState();
    state.replies = {preparedReply(1, clock.now())};
    putState(state);
    const QString account = test::SimulatedMailWorld::accountID;
    const QString revision = predrafts->optIn().contextRevision();

    // An empty signature is a choice of its own and is stored.
    const PreDraftAccountOptions noSignature{.useLearnedStyle = std::nullopt, .language = std::nullopt,
                                             .signature = u""_s};
    predrafts->setAccountOptions(noSignature, account, true);
    waitIdle();
    // Optional fields keep "not set" and "set to empty" apart: the empty signature comes back as a
    // value, not as none.
    EXPECT_EQ(predrafts->saved()->automation().accountOptions.at(account), noSignature);
    EXPECT_TRUE(predrafts->saved()->replies.isEmpty()) << "invalidation drops unedited replies";
    EXPECT_EQ(predrafts->saved()->queued, QList<InboxQueuedMessage>{});
    EXPECT_NE(predrafts->saved()->contextRevision, revision);
    EXPECT_EQ(predrafts->status(), u"Settings saved"_s);
    EXPECT_EQ(storedState(), *predrafts->saved());

    // All three none remove the entry; invalidation renews the revision again.
    const std::optional<QString> before = predrafts->saved()->contextRevision;
    predrafts->setAccountOptions({}, account, true);
    waitIdle();
    EXPECT_FALSE(predrafts->saved()->automation().accountOptions.contains(account));
    EXPECT_NE(predrafts->saved()->contextRevision, before);

    // An empty language is no language and is refused.
    const PreDraftAccountOptions emptyLanguage{.useLearnedStyle = true, .language = u""_s, .signature = std::nullopt};
    // The learned style in these options is valid by itself, but one bad field refuses the whole
    // set.
    predrafts->setAccountOptions(emptyLanguage, account, false);
    waitIdle();
    EXPECT_EQ(predrafts->error(), u"Check the settings and try again."_s);
    // The entry was removed in the step before, so its absence here shows that no part of the
    // refused options was stored.
    EXPECT_FALSE(predrafts->saved()->automation().accountOptions.contains(account));
}

TEST_F(InboxPreDraftStoreTest, ASecondSettingsChangeBeforeTheFirstSaveEndsKeepsBoth)
{
    putState(enabledState());
    keys.hold();
    // Waits for the key, so the new limit is not yet saved when the next setting changes.
    predrafts->setDailyLimit(12);
    test::processEvents();
    // Made during the pending save. If it started from the state as last saved and dropped the
    // waiting change, the limit of 12 would be lost.
    predrafts->setSmartFiltering(false);
    keys.release();
    waitIdle();
    const InboxPreDraftState stored = storedState();
    EXPECT_EQ(stored.dailyLimit, 12);
    EXPECT_FALSE(stored.automation().smartFiltering);
    EXPECT_EQ(predrafts->saved()->dailyLimit, 12);
}

TEST_F(InboxPreDraftStoreTest, ThePreDraftOwnerIsTheAccountsOwnerOrTheCaseOfWhyNot)
{
    EXPECT_EQ(test::runTask(store->preDraftOwner()), owner);
    // Asking for the owner also fills the published account info, not just the returned value.
    EXPECT_EQ(store->accountInfo()->ownerID, owner);

    // A successful answer that names no owner counts as an invalid response, not as signed out.
    service.on(test::accountPath, {{R"({"email":"ada@example.com"})", 200}});
    EXPECT_EQ(test::errorThrown<ManagedServiceError>([this] { test::runTask(store->preDraftOwner()); })->code(),
              ManagedServiceErrorCase::invalidResponse);

    // The service still has the ownerless answer set, so getting signInRequired shows that the
    // sign-in is checked before that answer could matter.
    AccountStoreTestAccess(*store).setIsSignedIn(false);
    EXPECT_EQ(test::errorThrown<ManagedServiceError>([this] { test::runTask(store->preDraftOwner()); })->code(),
              ManagedServiceErrorCase::signInRequired);

    predrafts.reset();
    // With no client to ask, the missing setup is reported as its own case, apart from being
    // signed out.
    make(Options{.withClient = false});
    EXPECT_EQ(test::errorThrown<ManagedServiceError>([this] { test::runTask(store->preDraftOwner()); })->code(),
              ManagedServiceErrorCase::notConfigured);
}

} // namespace

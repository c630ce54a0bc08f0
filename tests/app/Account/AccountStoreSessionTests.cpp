/*
 * Runs an account store through launch, unlock, late reads and shutdown, and checks what it shows
 * after each step. A test puts a saved login in the keychain, builds the store with `make()`, and
 * the silent restore that starts then reads the login through the `vaultReads` gate. Closing that
 * gate before `make()` holds the read, so a test can move the clock, cancel or change the keychain
 * while it is out; `vaultSaves` does the same for saves. Wake, session and activation events then
 * stand for the user's return, which may start another read or save.
 */
#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Support/Json.h"

#include "tests/app/support/AccountStoreFixture.h"
#include "tests/support/ScriptedReplyEngine.h"
#include "tests/app/support/AccountStoreTestAccess.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Connection = AccountStore::Connection;
using platform::WorkspaceNotification;

namespace {

// The offer to unlock, expected both when the keychain is locked at launch and when the read takes
// five seconds or longer.
const QString unlockMessage = u"Unlock your saved login below, or sign in again. Mail scanning remains available."_s;

// Adds to the shared fixture the means to hold a launch at its read, to count refreshes and to
// send session events.
class AccountStoreSessionTest : public test::AccountStoreFixture {
protected:
    // Counts the account refreshes the store starts, and whether any of them
    // announced itself in `connection`.
    struct RefreshWatch {
        int started = 0;
        bool announced = false;
    };
    // The signal handler and the test share one RefreshWatch, so the counts stay readable after
    // the handler has run. The store is also the receiver, which ends the connection together with
    // the store.
    std::shared_ptr<RefreshWatch> watchRefreshes()
    {
        auto watch = std::make_shared<RefreshWatch>();
        QObject::connect(store.get(), &AccountStore::changed, store.get(),
                         [watch, this, refreshing = store->isRefreshingUsage()]() mutable {
                             // Only the step from not refreshing to refreshing counts, because
                             // `changed` can come several times during one refresh. The states no,
                             // yes, yes, no, yes give 2. The starting value is read when the watch
                             // is connected, so a refresh already running then is not counted.
                             if (store->isRefreshingUsage() && !refreshing)
                                 ++watch->started;
                             refreshing = store->isRefreshingUsage();
                             // Kept once true: a `checking` that has passed by the time the test
                             // looks is still noticed.
                             watch->announced |= store->connection() == Connection::checking();
                         });
        return watch;
    }

    // Holds the next store's silent read open at the vault.
    void makeWithHeldRead()
    {
        // The gate has to close before the store is built, since the restore starts with it. One
        // waiting read then proves that the restore has reached the vault and stands still there.
        vaultReads->close();
        make();
        ASSERT_TRUE(test::waitUntil([this] { return vaultReads->waiting() == 1; }));
    }

    void releaseHeldRead()
    {
        vaultReads->open();
        waitForStartupRestore();
    }

    // Adopts `session` under the current revision and waits for the save.
    void adopt(const ServiceSession& session)
    {
        // `runTask` comes back only when the adoption has ended, so a test can look at once
        // whether the session was saved or is still pending.
        test::runTask(store->sessionKeeper().adoptSession(session, store->revision()));
    }

    void fire(WorkspaceNotification notification)
    {
        workspace.postSystemNotification(notification);
        // Lets work queued by the notification run before the test looks at the store.
        test::processEvents();
    }

    // The quiet end of a launch: signed out, no message, no unlock offered. Both restore flags are
    // checked because they can part: once the fallback fires, the store is no longer restoring
    // although its start-up restore has not finished.
    void expectSignedOutWithoutOffer(const char* name)
    {
        EXPECT_FALSE(store->isSignedIn()) << name;
        EXPECT_EQ(store->connection(), Connection::signedOut()) << name;
        EXPECT_FALSE(store->canRestoreSession()) << name;
        EXPECT_FALSE(store->error()) << name;
        EXPECT_FALSE(store->isRestoringSession()) << name;
        EXPECT_TRUE(store->startupRestoreFinished()) << name;
    }
};

} // namespace

TEST_F(AccountStoreSessionTest, WithoutASavedLoginTheLaunchEndsSignedOutQuietly)
{
    // Uses the store the fixture has already built, with nothing saved in its keychain.
    waitForStartupRestore();
    expectSignedOutWithoutOffer("no saved login");
}

// Without a secret store nothing can be read and nothing can be unlocked: the
// launch says so plainly, a sign-in's failure to save says the same, and the
// saved login is read once a store runs.
TEST_F(AccountStoreSessionTest, WithoutASecretStoreTheLaunchSaysSoAndOffersNoUnlock)
{
    // The login is there all along, so the sign-in further down can only come from reading again,
    // not from a new save.
    putSavedLogin(signedInSession());
    keychain->setAvailable(false);
    make();
    waitForStartupRestore();
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_FALSE(store->canRestoreSession());
    EXPECT_EQ(store->error(), platform::noSecretStoreMessage());
    EXPECT_FALSE(store->error()->contains(u"open Scrivla again"_s)) << "the store is read again by itself";
    EXPECT_EQ(keychain->promptCount(), 0);

    keychain->setAvailable(true);
    store->secretStoreAppeared();
    waitForStartupRestore();
    EXPECT_TRUE(store->isSignedIn());
    EXPECT_EQ(store->error(), std::nullopt);
    EXPECT_EQ(keychain->promptCount(), 0);
    // Once read, a later start of the store reads nothing again.
    const int reads = vaultReads->passed();
    store->secretStoreAppeared();
    test::processEvents();
    EXPECT_EQ(vaultReads->passed(), reads);
    // Only the status for an absent store is worded this way; a keychain that exists but may not
    // ask the user keeps a message of its own.
    EXPECT_EQ(CredentialError(qint32(platform::KeychainStatus::notAvailable)).message(),
              platform::noSecretStoreMessage());
    EXPECT_NE(CredentialError(qint32(platform::KeychainStatus::interactionNotAllowed)).message(),
              platform::noSecretStoreMessage());
}

TEST_F(AccountStoreSessionTest, ASavedLoginInAnOpenKeychainSignsInAndStartsOneQuietRefresh)
{
    // The refresh may answer before the checks: with the same address.
    script->reply = {R"({"email":"ada@example.com"})", 200};
    putSavedLogin(signedInSession());
    // The read is held so that the watch is connected before the restore can start its refresh;
    // otherwise that one start could go by uncounted.
    makeWithHeldRead();
    EXPECT_TRUE(store->isRestoringSession());
    const auto refreshes = watchRefreshes();
    releaseHeldRead();

    EXPECT_TRUE(store->isSignedIn());
    EXPECT_EQ(store->sessionKeeper().session(), signedInSession());
    EXPECT_EQ(store->email(), u"ada@example.com"_s);
    EXPECT_FALSE(store->canRestoreSession());
    EXPECT_FALSE(store->requiresReauthentication());
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->isRestoringSession());
    // Exactly one refresh follows the restore, and it stays quiet: the connection does not pass
    // through `checking`.
    EXPECT_EQ(refreshes->started, 1);
    EXPECT_FALSE(refreshes->announced);
    EXPECT_EQ(keychain->promptCount(), 0);
    EXPECT_EQ(store->sessionStatusText(), u"Saved in your keyring \u00B7 renews automatically."_s);
}

// Five logins that cannot be used, each read in time and again after the five-second fallback,
// make ten launches. The late ones show that an offer already on screen is withdrawn once the read
// proves there is nothing to unlock.
TEST_F(AccountStoreSessionTest, ALoginThatCannotBeUsedLeavesNoOfferEvenAfterTheFallbackFired)
{
    const struct {
        const char* name;
        std::function<void()> save;
        bool withClient;
    } cases[] = {
        {"nothing saved", [] {}, true},
        {"not JSON", [this] { putSavedBytes("{not json"); }, true},
        {"no origin", [this] { putSavedBytes(R"({"session":{"accessToken":"a","expiresAt":1}})"); }, true},
        {"another service", [this] { putSavedLogin(signedInSession(), u"https://elsewhere.example"_s); }, true},
        {"no client", [this] { putSavedLogin(signedInSession()); }, false},
    };
    for (const auto& entry : cases) {
        for (const bool late : {false, true}) {
            const std::string name = std::string(entry.name) + (late ? ", read after the fallback" : "");
            // The previous store goes first, so it plays no part while its item is replaced and
            // the gate is closed.
            destroy();
            keychain->remove({KeychainCredentialStore::accountService(), u"api-key"_s});
            entry.save();
            // What this case wrote, or nothing for the first one. It is compared at the end to
            // show that a login the store cannot use is neither deleted nor rewritten.
            const auto saved = keychain->item({KeychainCredentialStore::accountService(), u"api-key"_s});
            if (late)
                vaultReads->close();
            make({.withClient = entry.withClient});
            if (late) {
                // Holds for the case without a client too: the vault is read there as well.
                ASSERT_TRUE(test::waitUntil([this] { return vaultReads->waiting() == 1; })) << name;
                // Five seconds on, the offer appears although the read is still out. The store
                // cannot know yet that the login is of no use.
                clock.advance(5s);
                EXPECT_EQ(store->error(), unlockMessage) << name;
                EXPECT_TRUE(store->canRestoreSession()) << name;
                vaultReads->open();
            }
            waitForStartupRestore();
            expectSignedOutWithoutOffer(name.c_str());
            EXPECT_EQ(keychain->item({KeychainCredentialStore::accountService(), u"api-key"_s}), saved)
                << name << ": the item stays as it was";
        }
    }
}

TEST_F(AccountStoreSessionTest, ALockedKeychainOffersTheUnlockWithoutAPromptAndEachReturnRetries)
{
    // Rounds 0 and 1 use these two notifications, round 2 the activation of the application. All
    // three must lead to a new read.
    const WorkspaceNotification notifications[] = {WorkspaceNotification::didWake,
                                                   WorkspaceNotification::sessionDidBecomeActive};
    putSavedLogin(signedInSession());
    for (int trigger = 0; trigger < 3; ++trigger) {
        // Locked anew in each round, because the round before ended with the keychain open.
        keychain->setLocked(true);
        make();
        waitForStartupRestore();
        EXPECT_FALSE(store->isSignedIn());
        EXPECT_TRUE(store->canRestoreSession());
        EXPECT_EQ(store->error(), unlockMessage);
        EXPECT_EQ(keychain->promptCount(), 0);

        // A return while still locked reads again and offers the same.
        vaultReads->close();
        if (trigger < 2)
            fire(notifications[trigger]);
        else
            activation.announceActivation();
        // The outcome of this read equals the one before, so only the read waiting at the gate
        // proves that the return did start one.
        ASSERT_TRUE(test::waitUntil([this] { return vaultReads->waiting() == 1; })) << trigger;
        releaseHeldRead();
        EXPECT_FALSE(store->isSignedIn()) << trigger;
        EXPECT_EQ(store->error(), unlockMessage) << trigger;

        // The gate is open again by now, so the next return reads straight through and finds the
        // login.
        keychain->setLocked(false);
        if (trigger < 2)
            fire(notifications[trigger]);
        else
            activation.announceActivation();
        ASSERT_TRUE(test::waitUntil([this] { return store->isSignedIn(); })) << trigger;
        EXPECT_EQ(store->connection(), Connection::signedIn());
        EXPECT_FALSE(store->canRestoreSession());
        EXPECT_FALSE(store->error());
        EXPECT_EQ(keychain->promptCount(), 0);
    }
}

TEST_F(AccountStoreSessionTest, AReadOutlastingFiveSecondsOffersTheUnlockAndALateLoginStillSignsIn)
{
    makeWithHeldRead();
    // The limit is met exactly: at 4.9 seconds nothing shows, and 0.1 seconds later, at 5.0, the
    // offer does.
    clock.advance(4'900ms);
    EXPECT_FALSE(store->error());
    EXPECT_TRUE(store->isRestoringSession());
    clock.advance(100ms);
    EXPECT_EQ(store->error(), unlockMessage);
    EXPECT_TRUE(store->canRestoreSession());
    // The two flags part here. The store stops showing a restore in progress, but the start-up
    // restore counts as unfinished while its read is out.
    EXPECT_FALSE(store->isRestoringSession());
    EXPECT_FALSE(store->startupRestoreFinished());

    // Saved only now, while the read still waits. The gate stands before the actual reading, so
    // the released read finds this login.
    putSavedLogin(signedInSession());
    releaseHeldRead();
    EXPECT_TRUE(store->isSignedIn());
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->canRestoreSession());
    EXPECT_EQ(keychain->promptCount(), 0);
}

TEST_F(AccountStoreSessionTest, CancellingPendingWorkDuringTheReadDropsItsResult)
{
    putSavedLogin(signedInSession());
    makeWithHeldRead();
    // Cancelling ends the restore at once for the user, though the read itself is still held at
    // the vault.
    store->cancelPendingWork();
    EXPECT_FALSE(store->isRestoringSession());

    vaultReads->open();
    drainVault();
    // The full five seconds pass as well, which shows that the fallback went with the cancelled
    // work and makes no late offer.
    clock.advance(5s);
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_FALSE(store->sessionKeeper().session());
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->canRestoreSession());
    EXPECT_FALSE(store->startupRestoreFinished());

    // The restore never finished, so a return does not start it again.
    AccountStoreTestAccess(*store).setCanRestoreSession(true);
    activation.announceActivation();
    test::processEvents();
    EXPECT_FALSE(store->isRestoringSession());
}

TEST_F(AccountStoreSessionTest, SessionStatusTextFollowsTheFirstRuleThatApplies)
{
    // `restored` saves the session before launch and lets the store read it; `pending` adopts it
    // with the keychain locked, so it is active but not yet saved; `none` does neither, and the
    // refresh token in that row is not used.
    enum class Held { none, restored, pending };
    const struct {
        const char* name;
        Held held;
        std::optional<QString> refreshToken;
        bool reauthentication;
        QString text;
    } cases[] = {
        {"no session", Held::none, u"r"_s, false, u"Sign in once more to enable automatic session renewal."_s},
        {"renews", Held::restored, u"r"_s, false, u"Saved in your keyring \u00B7 renews automatically."_s},
        {"no refresh token", Held::restored, std::nullopt, false,
         u"Sign in once more to enable automatic session renewal."_s},
        {"empty refresh token", Held::restored, u""_s, false,
         u"Sign in once more to enable automatic session renewal."_s},
        {"pending", Held::pending, u"r"_s, false, u"Login active \u00B7 waiting to save in your keyring."_s},
        {"pending, reauthentication", Held::pending, u"r"_s, true, u"Your saved session needs a new sign-in."_s},
    };
    for (const auto& entry : cases) {
        ServiceSession session = signedInSession();
        session.refreshToken = entry.refreshToken;
        // A `pending` row leaves the keychain locked and a `restored` row leaves an item behind;
        // both are undone before the next store launches.
        keychain->setLocked(false);
        keychain->remove({KeychainCredentialStore::accountService(), u"api-key"_s});
        if (entry.held == Held::restored)
            putSavedLogin(session);
        make();
        waitForStartupRestore();
        if (entry.held == Held::pending) {
            // Locked only after the launch has finished, so that the save is what fails and the
            // session stays pending.
            keychain->setLocked(true);
            adopt(session);
        }
        // The last two rows differ only in this flag: both sessions are pending, yet with it set
        // the call for a new sign-in takes the place of the text about waiting to save.
        AccountStoreTestAccess(*store).setRequiresReauthentication(entry.reauthentication);
        EXPECT_EQ(store->sessionStatusText(), entry.text) << entry.name;
    }
}

TEST_F(AccountStoreSessionTest, StopEndsEveryTaskAndStopsFollowingReturns)
{
    auto engine = std::make_shared<test::ScriptedReplyEngine>();
    make({.privateEngine = engine});
    waitForStartupRestore();
    keychain->setLocked(true);
    adopt(signedInSession());
    // The locked keychain refused the save, which leaves something for the wake below to retry.
    ASSERT_TRUE(store->sessionKeeper().pendingSessionSave());

    // A retry is under way when the store stops.
    keychain->setLocked(false);
    vaultSaves->close();
    fire(WorkspaceNotification::didWake);
    ASSERT_TRUE(test::waitUntil([this] { return vaultSaves->waiting() == 1; }));
    // Cleared so that a notice found at the end could only come from the retry that was stopped.
    AccountStoreTestAccess(*store).setNotice(std::nullopt);
    // Earlier steps may have notified already, so only the difference is checked: stopping
    // notifies once.
    const int changesBefore = configurationChanges;
    store->stop();
    EXPECT_FALSE(store->sessionKeeper().pendingSessionSave());
    EXPECT_EQ(engine->cancels, 1);
    EXPECT_EQ(configurationChanges, changesBefore + 1);

    // The held save now runs on after the stop. Its result must neither bring back the pending
    // save nor post a notice.
    vaultSaves->open();
    drainVault();
    EXPECT_FALSE(store->sessionKeeper().pendingSessionSave());
    EXPECT_FALSE(store->notice());

    // Nothing follows the session notifications any more.
    AccountStoreTestAccess(*store).setCanRestoreSession(true);
    fire(WorkspaceNotification::didWake);
    fire(WorkspaceNotification::sessionDidBecomeActive);
    activation.announceActivation();
    test::processEvents();
    EXPECT_FALSE(store->isRestoringSession());
    // One pass is the save refused while locked, the other the released retry. The three returns
    // after the stop add none.
    EXPECT_EQ(vaultSaves->passed(), 2);
}

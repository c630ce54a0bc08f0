// The sealed profile over the program's life: the quiet start-up load, the
// Keychain notice, the unlock, the background beat, the status line and the
// removal of every saved style.

#include "tests/app/Learning/MailLearningStoreFixture.h"

#include "Platform/Keychain/Keychain.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::StringLiterals;
using std::chrono::seconds;

namespace {

// These two plans back most tests; the id A1 is also the one passed to recordStyleFeedback and
// reused by the plan that is not enabled in the status line cases.
const AccountLearningPlan work = learningPlan(u"A1"_s, u"Work"_s);
const AccountLearningPlan home = learningPlan(u"B2"_s, u"Home"_s);

// Spelled out in full, so any change of the shown wording fails here. The tests expect this same
// text for a refused key, for a file the key cannot open and for a directory standing in the
// file's place.
const QString lockedText = u"The local writing profile is locked or could not be verified. Unlock it before trying "
                           u"again; your saved data has not been replaced."_s;
// Expected only while a key request is still unanswered after five seconds; a refused request
// gives lockedText instead.
const QString waitingText = u"Unlock the local writing profile to continue. Your keyring is still waiting for "
                            u"access; your saved data has not been replaced."_s;

// An excerpt kept a day before `now`.
HistoricalWritingExample keptExcerpt(const QString& text, const QDateTime& now)
{
    HistoricalWritingExample kept;
    kept.digest = QString(64, u'a');
    kept.date = now.addDays(-1);
    kept.language = u"en"_s;
    // Three words fits both texts the tests pass in, "A kept excerpt" and "Ask Al now."; keep it
    // in step if a longer text is used.
    kept.words = 3;
    kept.text = text;
    return kept;
}

// Two finished plans, both ready.
AccountLearningState finishedState(const QDateTime& now)
{
    // The checkpoints carry the given time, so two calls compare equal only while the test clock
    // stands still. Tests that advance the clock before comparing build the state once and keep
    // it.
    return AccountLearningState({work, home}, {learningCheckpoint(work, now), learningCheckpoint(home, now)});
}

using MailLearningStoreProfileTest = MailLearningStoreTest;

} // namespace

TEST_F(MailLearningStoreProfileTest, ALaunchWithItsKeyOpensTheProfileQuietly)
{
    // The file has to be in place before make(), because the store starts loading by itself.
    writeFile(finishedState(clock.now()));
    MailLearningStore& learning = make();
    int changes = 0;
    learning.setOnChange([&changes] { ++changes; });
    ASSERT_TRUE(waitUntil([&] { return learning.profileStartupFinished(); }));
    // False means the key was requested without permission to prompt the user, which is what makes
    // the launch quiet.
    EXPECT_FALSE(keys.lastAllowInteraction());
    EXPECT_EQ(learning.saved(), finishedState(clock.now()));
    EXPECT_EQ(learning.error(), std::nullopt);
    EXPECT_TRUE(learning.canSave());
    EXPECT_FALSE(learning.isLoading());
    ASSERT_NE(learning.protection(), nullptr);
    EXPECT_EQ(learning.phase(), u"2 sample attempts finished · 2 saved styles ready"_s);
    // The whole load, with its state, protection, phase and permission to save, reaches listeners
    // as one change.
    EXPECT_EQ(changes, 1);

    // The notice finds the profile open.
    clock.advance(seconds(5));
    // Five seconds is when the waiting notice falls due. With the profile already open it must
    // neither set an error nor publish, so the count stays at 1.
    processEvents();
    EXPECT_EQ(learning.error(), std::nullopt);
    EXPECT_TRUE(learning.canSave());
    EXPECT_EQ(changes, 1);
}

TEST_F(MailLearningStoreProfileTest, ALaunchWithoutAFileOpensAnEmptyProfile)
{
    MailLearningStore& learning = open();
    EXPECT_EQ(learning.saved(), AccountLearningState());
    EXPECT_TRUE(learning.canSave());
    EXPECT_FALSE(learning.isLoading());
    // The start-up load writes the status line even for an empty profile. A profile that stays
    // locked keeps the initial "Not scanned yet", so the two texts tell the outcomes apart.
    EXPECT_EQ(learning.phase(), u"Not sampled yet"_s);
    // Opening alone creates no file; there is nothing to keep until something is saved.
    EXPECT_FALSE(fileBytes());
}

TEST_F(MailLearningStoreProfileTest, ALaunchWithoutTheKeyShowsTheProfileLockedAndLeavesTheFile)
{
    writeFile(finishedState(clock.now()));
    // The raw bytes are compared at the end, which catches a rewrite even if it would hold the
    // same state.
    const std::optional<QByteArray> before = fileBytes();
    keys.setMode(FakeKeyProvider::Mode::fail);
    MailLearningStore& learning = make();
    int changes = 0;
    learning.setOnChange([&changes] { ++changes; });
    ASSERT_TRUE(waitUntil([&] { return learning.profileStartupFinished(); }));
    processEvents();
    EXPECT_EQ(learning.error(), lockedText);
    EXPECT_FALSE(learning.canSave());
    EXPECT_FALSE(learning.isLoading());
    EXPECT_EQ(learning.protection(), nullptr);
    // The stored styles must not appear in memory; an empty state here is also why a save would be
    // destructive.
    EXPECT_EQ(learning.saved(), AccountLearningState());
    EXPECT_EQ(learning.phase(), u"Not scanned yet"_s);
    EXPECT_EQ(changes, 1);

    // Nothing the user does while locked writes the file.
    learning.setKeepExamples(false);
    learning.observeReplyChoice(u"k"_s, ReplyVariant::natural, QUuid::createUuid());
    // Feedback is refused outright by its return value, while the calls around it return nothing
    // and can only be judged by the unchanged file.
    EXPECT_FALSE(learning.recordStyleFeedback(u"too_long"_s, u"A1"_s));
    learning.refreshFolders();
    settle();
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(MailLearningStoreProfileTest, NothingIsSavedWhileTheProfileOpens)
{
    const AccountLearningState stored = finishedState(clock.now());
    writeFile(stored);
    const std::optional<QByteArray> before = fileBytes();
    // Holding the key keeps the load between its request and its answer, the window this test is
    // about.
    keys.hold();
    MailLearningStore& learning = make();
    processEvents();
    ASSERT_TRUE(learning.isLoading());
    // canSave() is already true during the load, so it is not what protects the file here. The
    // save itself has to hold back until the stored state has been adopted.
    ASSERT_TRUE(learning.canSave());

    // Switching excerpts off saves; the state in memory is still empty.
    learning.setKeepExamples(false);
    settle();
    // Writing now would replace two stored plans with an empty state.
    EXPECT_EQ(fileBytes(), before);

    keys.release();
    ASSERT_TRUE(waitUntil([&] { return learning.profileStartupFinished(); }));
    settle();
    // Only the plans are compared with the stored state, because the switch changed during the
    // load may alter other parts of it. The next check then requires file and memory to agree on
    // everything.
    EXPECT_EQ(learning.saved().plans, stored.plans);
    EXPECT_EQ(readFile(), learning.saved());
}

TEST_F(MailLearningStoreProfileTest, AProfileLockedForWantOfTheKeyOpensQuietlyOnceTheKeyIsThere)
{
    const AccountLearningState stored = finishedState(clock.now());
    writeFile(stored);
    // Waiting for the start-up alone is not enough: it can be finished while the quiet retry is
    // still loading. The ASSERT leaves only this lambda, not the test that calls it.
    const auto expectOpenedQuietly = [&](MailLearningStore& learning) {
        ASSERT_TRUE(waitUntil([&] { return learning.profileStartupFinished() && !learning.isLoading(); }));
        EXPECT_FALSE(keys.lastAllowInteraction());
        EXPECT_TRUE(learning.canSave());
        EXPECT_EQ(learning.error(), std::nullopt);
        EXPECT_EQ(learning.saved(), stored);
        EXPECT_EQ(learning.phase(), u"2 sample attempts finished · 2 saved styles ready"_s);
    };

    // Another store made the key while the start-up load waited; that
    // load had been refused.
    keys.hold();
    // Exactly one request is refused. The start-up load uses up that refusal, and the retry then
    // gets the key.
    keys.failNext(1);
    MailLearningStore& first = make();
    processEvents();
    // The announcement comes before the release, so it arrives while the first request is still
    // pending. The store has to remember it and act once that request has failed, since no second
    // announcement follows.
    keys.announce();
    keys.release();
    expectOpenedQuietly(first);

    // The key arrives after the start-up load showed the profile locked.
    keys.setMode(FakeKeyProvider::Mode::fail);
    MailLearningStore& learning = open();
    ASSERT_EQ(learning.error(), lockedText);
    // The provider must be able to answer before the signal is sent, because the signal starts the
    // new load immediately, as the isLoading() check right after it shows.
    keys.setMode(FakeKeyProvider::Mode::answer);
    Q_EMIT keys.keyAvailable();
    EXPECT_TRUE(learning.isLoading());
    expectOpenedQuietly(learning);
}

TEST_F(MailLearningStoreProfileTest, ASlowKeychainShowsTheWaitingTextUntilItAnswers)
{
    // Taken before the clock moves; calling finishedState again after the advances below would
    // give different dates.
    const AccountLearningState stored = finishedState(clock.now());
    writeFile(stored);
    keys.hold();
    MailLearningStore& learning = make();
    processEvents();
    // The notice has an exact edge: after 4 seconds the store is still loading without an error,
    // and one second later it shows the waiting text.
    clock.advance(seconds(4));
    EXPECT_TRUE(learning.isLoading());
    EXPECT_EQ(learning.error(), std::nullopt);
    clock.advance(seconds(1));
    // The notice ends the loading display and forbids saving, although the key request itself is
    // still open and may yet succeed.
    EXPECT_FALSE(learning.isLoading());
    EXPECT_FALSE(learning.canSave());
    EXPECT_EQ(learning.error(), waitingText);

    // The answer comes after 7 seconds in all, past the notice. A late answer is still adopted and
    // clears the waiting text.
    clock.advance(seconds(2));
    keys.release();
    ASSERT_TRUE(waitUntil([&] { return learning.profileStartupFinished(); }));
    EXPECT_TRUE(learning.canSave());
    EXPECT_EQ(learning.error(), std::nullopt);
    EXPECT_FALSE(learning.isLoading());
    EXPECT_EQ(learning.saved(), stored);
}

TEST_F(MailLearningStoreProfileTest, AnUnlockWhileTheStartUpLoadWaitsWins)
{
    const AccountLearningState stored = finishedState(clock.now());
    writeFile(stored);
    keys.hold();
    MailLearningStore& learning = make();
    processEvents();
    clock.advance(seconds(6));
    ASSERT_EQ(learning.error(), waitingText);

    learning.unlockProfile();
    EXPECT_TRUE(learning.isLoading());
    // The revision counts loads begun after the start-up one, which leaves it at 0. The first
    // unlock makes it 1, and a refused second press must not make it 2.
    EXPECT_EQ(learning.profileLoadRevision(), 1);
    // A second press finds the first one running.
    learning.unlockProfile();
    EXPECT_EQ(learning.profileLoadRevision(), 1);
    processEvents();
    // Unlike the start-up load, an unlock the user asked for may prompt.
    EXPECT_TRUE(keys.lastAllowInteraction());

    // The release answers both the start-up request and the unlock request. The phase check at the
    // end tells which of the two was adopted.
    keys.release();
    ASSERT_TRUE(waitUntil([&] { return learning.profileStartupFinished() && !learning.isLoading(); }));
    EXPECT_TRUE(learning.canSave());
    EXPECT_EQ(learning.error(), std::nullopt);
    EXPECT_EQ(learning.saved(), stored);
    // Only the start-up adoption writes the status line.
    EXPECT_EQ(learning.phase(), u"Not scanned yet"_s);
}

TEST_F(MailLearningStoreProfileTest, UnlockRefusesWhileBusyAndReportsItsFailure)
{
    const AccountLearningState stored = finishedState(clock.now());
    writeFile(stored);
    keys.setMode(FakeKeyProvider::Mode::fail);
    MailLearningStore& learning = open();
    ASSERT_FALSE(learning.canSave());

    // Scanning and connecting are tried one at a time, so each flag has to block the unlock by
    // itself. The revision staying at 0 shows that no load was begun, not merely that one failed.
    for (auto set : {&MailLearningStoreTestAccess::setIsScanning, &MailLearningStoreTestAccess::setIsConnecting}) {
        MailLearningStoreTestAccess access(learning);
        (access.*set)(true);
        learning.unlockProfile();
        EXPECT_EQ(learning.profileLoadRevision(), 0);
        (access.*set)(false);
    }

    learning.unlockProfile();
    finishActivity();
    // A failed unlock shows the message of the privacy error and leaves the store idle, so the
    // next attempt below is not refused as busy.
    EXPECT_EQ(learning.error(), LearningPrivacyError(LearningPrivacyErrorCase::locked).message());
    EXPECT_FALSE(learning.canSave());
    EXPECT_FALSE(learning.isLoading());

    keys.setMode(FakeKeyProvider::Mode::answer);
    // The same store can be unlocked after an earlier failure; no restart is needed.
    learning.unlockProfile();
    finishActivity();
    EXPECT_TRUE(learning.canSave());
    EXPECT_EQ(learning.error(), std::nullopt);
    EXPECT_EQ(learning.saved(), stored);
}

TEST_F(MailLearningStoreProfileTest, ExcerptsSwitchedOffStayGoneWhenTheProfileOpens)
{
    AccountLearningState state = finishedState(clock.now());
    state.scans[0].examples = std::vector<HistoricalWritingExample>{keptExcerpt(u"A kept excerpt"_s, clock.now())};
    // The excerpt now sits in two places, the scan and the saved profile copied from it. Clearing
    // only one of them would leave the text in the file.
    state.profiles = std::vector<LearningCheckpoint>{state.scans[0]};
    writeFile(state);

    MailLearningStore& learning = open();
    EXPECT_FALSE(learning.saved().scans[0].examples);
    EXPECT_FALSE(learning.saved().profiles->front().examples);
    // Memory was checked first; after settling, the file must have lost the excerpt too.
    settle();
    EXPECT_FALSE(readFile().scans[0].examples);

    // The same through an unlock.
    writeFile(state);
    // The first half has already cleaned the file, so the state with its excerpt was written
    // again. Starting locked means the unlock has to do the cleaning this time, not the start-up
    // load.
    keys.setMode(FakeKeyProvider::Mode::fail);
    open();
    keys.setMode(FakeKeyProvider::Mode::answer);
    store->unlockProfile();
    finishActivity();
    settle();
    EXPECT_FALSE(store->saved().scans[0].examples);
    EXPECT_FALSE(readFile().profiles->front().examples);
}

// An older profile whose excerpts were cleaned on opening, with a disk too
// full to take the cleaned file: it opens, not locked, with the cleaned
// excerpts, and the next save writes them.
TEST_F(MailLearningStoreProfileTest, AnOlderProfileOpensCleanedWhenTheCleaningCannotBeWritten)
{
    // Excerpts must be switched on here, otherwise opening would drop them altogether and there
    // would be no cleaned text to compare.
    defaults.setBool(MailLearningStore::keepExamplesKey, true);
    // The tagger knows "Al" as a personal name, so "Ask Al now." has to become "Ask [name] now."
    nameTaggers = std::make_shared<FakeNameTaggers>(
        std::vector<KnownName>{{u"Al"_s, platform::TaggedName::Kind::personalName}});
    AccountLearningState state = finishedState(clock.now());
    state.scans[0].examples = std::vector<HistoricalWritingExample>{keptExcerpt(u"Ask Al now."_s, clock.now())};
    // Without this marker the file counts as older and its excerpts are cleaned on opening. The
    // save at the end must write the current marker.
    state.excerptRedaction.reset();
    writeFile(state);
    const std::optional<QByteArray> older = fileBytes();

    {
        // No profile file fits in 16 bytes, so writing the cleaned file fails during open(). The
        // limit lasts only for this block, which lets the later save succeed.
        const FileSizeLimit fullDisk(16);
        ASSERT_TRUE(fullDisk.set());
        open();
    }
    EXPECT_EQ(store->error(), std::nullopt);
    EXPECT_TRUE(store->canSave());
    ASSERT_TRUE(store->saved().scans[0].examples);
    ASSERT_EQ(store->saved().scans[0].examples->size(), 1u);
    EXPECT_EQ(store->saved().scans[0].examples->front().text, u"Ask [name] now."_s);
    // The failed write must leave the older file whole, byte for byte, although memory already
    // holds the cleaned text.
    EXPECT_EQ(fileBytes(), older);

    saveNow();
    // The file is decrypted directly with the provider's key, so the checks see what was really
    // written and not what the store remembers.
    const AccountLearningState written = AccountLearningState::fromJson(
        json::parse(LearningProtection(keys.keyBytes()).open(fileBytes().value_or(QByteArray()))));
    EXPECT_EQ(written.excerptRedaction, AccountLearningState::currentExcerptRedaction);
    EXPECT_EQ(written.scans[0].examples, store->saved().scans[0].examples);
}

TEST_F(MailLearningStoreProfileTest, TheBackgroundBeatIsEveryTenMinutesOfContinuousTime)
{
    defaults.setBool(MailLearningStore::analysisConsentKey, true);
    defaults.setBool(MailLearningStore::incrementalKey, true);
    MailLearningStore& learning = open();
    int checks = 0;
    // The callback counts the beats and answers false, so no learning starts and nothing but the
    // timing is measured.
    learning.setCanIncrementallyLearn([&checks] {
        ++checks;
        return false;
    });
    EXPECT_EQ(checks, 0);
    // Nothing happens at 599 seconds, the first check comes at 600 and the second at 1200.
    clock.advance(seconds(599));
    EXPECT_EQ(checks, 0);
    clock.advance(seconds(1));
    EXPECT_EQ(checks, 1);
    clock.advance(seconds(600));
    EXPECT_EQ(checks, 2);
    // Time spent asleep counts as well: ten minutes of machine sleep bring the third check, which
    // a timer that pauses during sleep would miss.
    clock.sleepMachine(seconds(600));
    EXPECT_EQ(checks, 3);
}

TEST_F(MailLearningStoreProfileTest, TheStatusLine)
{
    const QDateTime now = clock.now();
    const AccountLearningPlan club = learningPlan(u"C3"_s, u"Club"_s);
    // An attempt that was begun but not completed; it is what the "one open" case turns on.
    LearningCheckpoint openWork = learningCheckpoint(work, now, {.completed = false});
    struct Case {
        const char* name;
        AccountLearningState state;
        QString line;
    };
    // Finished and ready are counted separately: checkpoints with 2 or 3 mails are finished but
    // not ready, so they raise only the first number. The cases also cover singular and plural
    // wording. One open sample outranks a finished one, and a plan that is not enabled leaves the
    // line at "Not sampled yet".
    const Case cases[] = {
        {"two finished, two ready", finishedState(now), u"2 sample attempts finished · 2 saved styles ready"_s},
        {"two finished, one ready",
         AccountLearningState({work, home}, {learningCheckpoint(work, now), learningCheckpoint(home, now, {.mails = 2})}),
         u"2 sample attempts finished · 1 saved style ready"_s},
        {"one finished, none ready", AccountLearningState({work}, {learningCheckpoint(work, now, {.mails = 3})}),
         u"1 sample attempt finished · 0 saved styles ready"_s},
        {"one finished, one ready", AccountLearningState({work}, {learningCheckpoint(work, now)}),
         u"1 sample attempt finished · 1 saved style ready"_s},
        {"one open", AccountLearningState({work, club}, {openWork, learningCheckpoint(club, now)}),
         u"Ready to continue with a quick sample"_s},
        {"nothing enabled", AccountLearningState({learningPlan(u"A1"_s, u"Work"_s, true, false)}, {}),
         u"Not sampled yet"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.state);
        // Each case opens a new store on its own file, because the line is written when the
        // start-up load is adopted.
        EXPECT_EQ(open().phase(), c.line);
    }
}

TEST_F(MailLearningStoreProfileTest, RemovingSavedStyles)
{
    writeFile(finishedState(clock.now()));
    MailLearningStore& learning = open();

    access().setIsScanning(true);
    // The log is attached after the scanning flag is set, so an entry can only come from the
    // removal, which must be ignored during a scan.
    PublicationLog log(learning);
    learning.removeSavedStyles();
    EXPECT_TRUE(log.entries.empty());
    access().setIsScanning(false);

    // Clearing the flag may publish by itself; those entries must not mix with the ones checked
    // next.
    log.entries.clear();
    learning.removeSavedStyles();
    // The privacy change is announced before the state change, and both arrive before
    // removeSavedStyles() returns, with the store already marked as loading.
    EXPECT_EQ(log.kinds(), (QStringList{u"onPrivacyChange"_s, u"changed"_s}));
    EXPECT_TRUE(log.entries.back().loading);
    finishActivity();
    EXPECT_FALSE(fileBytes());
    EXPECT_EQ(learning.saved(), AccountLearningState());
    EXPECT_EQ(learning.phase(), u"Not scanned yet"_s);
    EXPECT_FALSE(learning.isLoading());
    // However many state changes the removal makes, listeners on onChange hear of it once.
    EXPECT_EQ(log.kinds().count(u"onChange"_s), 1);
    // Settings and the found folders stay.
    EXPECT_TRUE(learning.useStyle());
}

TEST_F(MailLearningStoreProfileTest, ALockedProfileCanBeRemoved)
{
    writeFile(finishedState(clock.now()));
    // The key keeps failing for the whole test, so the removal has to work without ever opening
    // the profile.
    keys.setMode(FakeKeyProvider::Mode::fail);
    MailLearningStore& learning = open();
    ASSERT_FALSE(learning.canSave());
    PublicationLog log(learning);
    learning.removeSavedStyles();
    finishActivity();
    EXPECT_EQ(log.kinds().first(), u"onPrivacyChange"_s);
    EXPECT_FALSE(fileBytes());
    // Once the unreadable file is gone there is nothing left to protect, so saving is allowed
    // again and the locked text disappears.
    EXPECT_TRUE(learning.canSave());
    EXPECT_EQ(learning.error(), std::nullopt);
    EXPECT_EQ(learning.saved(), AccountLearningState());
    EXPECT_EQ(learning.phase(), u"Not scanned yet"_s);
}

TEST_F(MailLearningStoreProfileTest, AFailedRemovalKeepsEverything)
{
    // Something that is not a file stands where the state file goes.
    ASSERT_TRUE(QDir().mkpath(stateFile() + u"/inside"_s));
    // A directory with another one inside it now has the state file's name. It cannot be read as a
    // profile, and because it is not empty a plain removal fails too.
    MailLearningStore& learning = open();
    ASSERT_EQ(learning.error(), lockedText);
    learning.removeSavedStyles();
    finishActivity();
    // The removal error replaces the locked text, but the profile stays unsaveable: a failed
    // removal must not unlock anything.
    EXPECT_EQ(learning.error(), u"Couldn’t remove the saved styles. Please try again."_s);
    EXPECT_FALSE(learning.isLoading());
    EXPECT_FALSE(learning.canSave());
    EXPECT_TRUE(QDir(stateFile()).exists());
}

TEST_F(MailLearningStoreProfileTest, ASaveWaitingForItsKeyWritesNothingAfterARemoval)
{
    writeFile(finishedState(clock.now()));
    MailLearningStore& learning = open();
    // The count is taken after opening, so the one extra call awaited below must come from the
    // save.
    const int before = keys.calls();
    keys.hold();
    StartedTask<void> saving(learning.save());
    // The save has to be past its key request before the removal begins; otherwise it might start
    // only afterwards and the race would not be tested.
    ASSERT_TRUE(waitUntil([&] { return keys.calls() == before + 1; }));
    learning.removeSavedStyles();
    finishActivity();
    ASSERT_FALSE(fileBytes());
    keys.release();
    // The save must run to its end before the file is checked. While it still waited for the key,
    // a missing file would prove nothing.
    saving.wait();
    saving.get();
    EXPECT_FALSE(fileBytes());
}

// A file the key cannot open is not mended by a key: the profile stays
// locked and unsaveable, and a key announced later reopens nothing.
class DamagedProfileTest : public MailLearningStoreProfileTest {
protected:
    void SetUp() override
    {
        // The file is sealed with one key, and the provider then switches to another. Requests are
        // therefore answered, and it is the file that fails to open.
        keys.setKey(QByteArray(32, 'o'));
        writeFile(finishedState(clock.now()));
        keys.setKey(QByteArray(32, '\x5A'));
        before = fileBytes();
    }

    void expectLocked(MailLearningStore& learning)
    {
        ASSERT_TRUE(waitUntil([&] { return learning.profileStartupFinished() && !learning.isLoading(); }));
        processEvents();
        EXPECT_EQ(learning.error(), lockedText);
        EXPECT_FALSE(learning.canSave());
        EXPECT_FALSE(learning.secretStoreMissing());
        EXPECT_EQ(learning.protection(), nullptr);
        // Saving must throw instead of replacing the unreadable file with an empty state.
        EXPECT_THROW(runTask(learning.save()), LearningPrivacyError);

        // The store is idle by now. An unchanged call count after the signal shows that the store
        // told a file that will not open from a key that was missing, for which the same signal
        // starts a load.
        const int calls = keys.calls();
        Q_EMIT keys.keyAvailable();
        processEvents();
        EXPECT_FALSE(learning.isLoading());
        EXPECT_EQ(keys.calls(), calls) << "reopened";
        EXPECT_EQ(learning.error(), lockedText);
        EXPECT_EQ(fileBytes(), before);
    }

    std::optional<QByteArray> before;
};

// The key is there at once and announces itself on that first request.
TEST_F(DamagedProfileTest, AtLaunchWithItsKeyItStaysLocked)
{
    MailLearningStore& learning = make();
    expectLocked(learning);
    // The key's own announcement arrives during the start-up load here as well, but that load
    // received the key, so there is nothing to retry.
    EXPECT_EQ(learning.profileLoadRevision(), 0) << "no second load";
    EXPECT_TRUE(keys.holdsKey());
}

// The key comes while the start-up load waits: the quiet retry fails as
// well and keeps the profile locked.
TEST_F(DamagedProfileTest, TheQuietRetryAfterTheKeyCameKeepsItLocked)
{
    keys.hold();
    // The first request is refused, so the store cannot yet know that the file is damaged. The
    // announced key earns one retry, and it is that retry which finds the file unreadable.
    keys.failNext(1);
    MailLearningStore& learning = make();
    processEvents();
    keys.announce();
    keys.release();
    expectLocked(learning);
    EXPECT_EQ(learning.profileLoadRevision(), 1) << "one quiet retry";
}

// Without a secret store the profile says so plainly, offers nothing to
// unlock, and opens quietly once a store runs, also when the store came
// while the start-up load was under way.
TEST_F(MailLearningStoreProfileTest, WithoutASecretStoreTheProfileSaysSoAndOpensOnceOneRuns)
{
    const AccountLearningState stored = finishedState(clock.now());
    writeFile(stored);
    keys.setMode(FakeKeyProvider::Mode::noSecretStore);
    MailLearningStore& learning = open();
    EXPECT_EQ(learning.error(), platform::noSecretStoreMessage());
    EXPECT_TRUE(learning.secretStoreMissing());
    EXPECT_FALSE(learning.canSave());
    EXPECT_FALSE(learning.isLoading());
    EXPECT_THROW(runTask(learning.save()), LearningPrivacyError);
    // A reply choice taken meanwhile is not told to unlock anything.
    learning.observeReplyChoice(u"situation"_s, ReplyVariant::natural, QUuid::createUuid());
    // The notice has to match the profile's error; advice to unlock would be useless without a
    // secret store.
    EXPECT_EQ(learning.replyChoiceNotice(), platform::noSecretStoreMessage());

    // The mode changes before the store appears, because its appearance starts a load at once.
    keys.setMode(FakeKeyProvider::Mode::answer);
    keys.appearSecretStore();
    EXPECT_TRUE(learning.isLoading());
    ASSERT_TRUE(waitUntil([&] { return !learning.isLoading(); }));
    EXPECT_FALSE(keys.lastAllowInteraction());
    EXPECT_TRUE(learning.canSave());
    EXPECT_FALSE(learning.secretStoreMissing());
    EXPECT_EQ(learning.error(), std::nullopt);
    EXPECT_EQ(learning.saved(), stored);

    // The store starts while the start-up load waits for its answer.
    keys.hold();
    // This refusal has to name the missing store, unlike the plain failNext(1) used for a missing
    // key. The store appears while that answer is still pending, so the news must be kept until
    // the refusal arrives.
    keys.failNext(1, LearningPrivacyErrorCase::noSecretStore);
    MailLearningStore& raced = make();
    processEvents();
    keys.appearSecretStore();
    keys.release();
    ASSERT_TRUE(waitUntil([&] { return raced.profileStartupFinished() && !raced.isLoading(); }));
    EXPECT_TRUE(raced.canSave());
    EXPECT_EQ(raced.error(), std::nullopt);
    EXPECT_EQ(raced.saved(), stored);
}

// A secret store that starts while the profile is busy (scanning, reading
// Mail's accounts, or the user's unlock waiting for its answer) opens the
// profile once it is free.
TEST_F(MailLearningStoreProfileTest, ASecretStoreThatStartsWhileBusyOpensTheProfileOnceFree)
{
    const AccountLearningState stored = finishedState(clock.now());
    writeFile(stored);
    using Busy = void (MailLearningStoreTestAccess::*)(bool);
    // The first two cases only set a flag. Unlocking has no setter and is marked by a null
    // pointer, so the loop starts a real unlock whose answer is held back.
    const std::pair<const char*, Busy> cases[] = {
        {"scanning", &MailLearningStoreTestAccess::setIsScanning},
        {"reading accounts", &MailLearningStoreTestAccess::setIsConnecting},
        {"unlocking", nullptr},
    };
    for (const auto& [name, busy] : cases) {
        keys.setMode(FakeKeyProvider::Mode::noSecretStore);
        MailLearningStore& learning = open();
        ASSERT_TRUE(learning.secretStoreMissing()) << name;
        const int revision = learning.profileLoadRevision();
        if (busy) {
            (access().*busy)(true);
        } else {
            const int calls = keys.calls();
            keys.hold();
            keys.failNext(1, LearningPrivacyErrorCase::noSecretStore);
            learning.unlockProfile();
            // The unlock must have asked for its key before the mode changes, so that it meets the
            // planned refusal and not the new answer.
            ASSERT_TRUE(waitUntil([&] { return keys.calls() == calls + 1; })) << name;
        }
        keys.setMode(FakeKeyProvider::Mode::answer);
        keys.appearSecretStore();
        processEvents();
        // While busy, the appearance may start no load. A flag case keeps its revision, and the
        // unlock case is one higher only because of the unlock itself.
        EXPECT_EQ(learning.profileLoadRevision(), revision + (busy ? 0 : 1)) << name;
        if (busy)
            (access().*busy)(false);
        else
            keys.release();
        // No further signal is sent: becoming free, by a cleared flag or by the unlock's refusal,
        // has to be enough to start the postponed load.
        ASSERT_TRUE(waitUntil([&] { return learning.canSave() && !learning.isLoading(); })) << name;
        EXPECT_FALSE(learning.secretStoreMissing()) << name;
        EXPECT_EQ(learning.error(), std::nullopt) << name;
        EXPECT_EQ(learning.saved(), stored) << name;
    }
}

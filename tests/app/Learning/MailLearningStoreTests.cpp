// The learning store's settings, busy rule, save, folder refresh, plan
// changes and the learning pane's answers.

#include "tests/app/Learning/MailLearningStoreFixture.h"

#include "ScrivlaCore/Learning/AppleMailHistorySource.h"
#include "tests/support/SimulatedMailWorld.h"

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::StringLiterals;

namespace {

// Counts the changed signals sent while the action runs. Work the action merely starts, and which
// publishes later, is not counted. The connection is cut before returning because its lambda
// refers to the local count.
int changes(MailLearningStore& store, const std::function<void()>& action)
{
    int count = 0;
    const QMetaObject::Connection connection
        = QObject::connect(&store, &MailLearningStore::changed, [&count] { ++count; });
    action();
    QObject::disconnect(connection);
    return count;
}

// Builds a scan that has a sampling state. The number of mails and the number checked are separate
// inputs: with 30 and 60, as used in CountsAndReadiness, the store's checked count goes by the 60.
LearningCheckpoint sampledCheckpoint(const AccountLearningPlan& plan, const QDateTime& now, qint64 mails,
                                     std::optional<ToneSamplingStop> stop, qint64 checked = 20)
{
    LearningCheckpoint checkpoint = learningCheckpoint(plan, now, {.mails = mails});
    ToneSamplingState sampling(100);
    sampling.checked = checked;
    sampling.stop = stop;
    checkpoint.sampling = sampling;
    return checkpoint;
}

} // namespace

// Each row writes raw defaults and builds a new store on them. Besides the plain values it covers
// those that loading corrects: an unsupported goal, sharing without keeping, and a switch stored
// with the wrong type.
TEST_F(MailLearningStoreTest, SettingsLoadFromTheDefaults)
{
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> stored;
        std::function<void(const MailLearningStore&)> check;
    };
    const Case cases[] = {
        {"nothing stored", [](UserDefaults&) {},
         [](const MailLearningStore& store) {
             // With nothing stored, style use and choice learning start on, while consent,
             // keeping, sharing and background learning start off and need a decision by the user.
             EXPECT_TRUE(store.useStyle());
             EXPECT_TRUE(store.learnReplyChoices());
             EXPECT_FALSE(store.hasAnalysisConsent());
             EXPECT_FALSE(store.keepExamples());
             EXPECT_FALSE(store.shareExamples());
             EXPECT_FALSE(store.incrementalLearning());
             EXPECT_EQ(store.sampleGoal(), 40);
             // The epoch serves as "never ran", so the date can be compared without a special
             // case.
             EXPECT_EQ(store.lastIncremental(), QDateTime::fromSecsSinceEpoch(0));
             // A store that was just built counts as loading until its profile has been read,
             // though it may already save. Tests that need a settled store use open() instead of
             // make().
             EXPECT_TRUE(store.isLoading());
             EXPECT_EQ(store.phase(), u"Not scanned yet"_s);
             EXPECT_TRUE(store.canSave());
         }},
        {"a goal of 250 loads as 40", [](UserDefaults& d) { d.setInteger(MailLearningStore::sampleGoalKey, 250); },
         [](const MailLearningStore& store) { EXPECT_EQ(store.sampleGoal(), 40); }},
        {"a goal of 1000 loads as 1000",
         [](UserDefaults& d) { d.setInteger(MailLearningStore::sampleGoalKey, 1000); },
         [](const MailLearningStore& store) { EXPECT_EQ(store.sampleGoal(), 1000); }},
        {"sharing without keeping loads off",
         [](UserDefaults& d) {
             // Sharing depends on keeping. Stored together in this combination, sharing loads as
             // off, since there would be no kept excerpts to share.
             d.setBool(MailLearningStore::shareExamplesKey, true);
             d.setBool(MailLearningStore::keepExamplesKey, false);
         },
         [](const MailLearningStore& store) { EXPECT_FALSE(store.shareExamples()); }},
        {"sharing with keeping loads on",
         [](UserDefaults& d) {
             d.setBool(MailLearningStore::shareExamplesKey, true);
             d.setBool(MailLearningStore::keepExamplesKey, true);
         },
         [](const MailLearningStore& store) { EXPECT_TRUE(store.shareExamples()); }},
        {"the style switch stored as text loads on",
         [](UserDefaults& d) { d.setString(MailLearningStore::useStyleKey, u"false"_s); },
         [](const MailLearningStore& store) { EXPECT_TRUE(store.useStyle()); }},
        {"switches stored off load off",
         [](UserDefaults& d) {
             d.setBool(MailLearningStore::useStyleKey, false);
             d.setBool(MailLearningStore::learnReplyChoicesKey, false);
             d.setBool(MailLearningStore::analysisConsentKey, true);
             d.setBool(MailLearningStore::incrementalKey, true);
             // Stored as seconds with a fraction: 1000.5 seconds must come back as 1,000,500
             // milliseconds, so the half second may not be cut off on the way.
             d.setDouble(MailLearningStore::lastIncrementalKey, 1'000.5);
         },
         [](const MailLearningStore& store) {
             EXPECT_FALSE(store.useStyle());
             EXPECT_FALSE(store.learnReplyChoices());
             EXPECT_TRUE(store.hasAnalysisConsent());
             EXPECT_TRUE(store.incrementalLearning());
             EXPECT_EQ(store.lastIncremental().toMSecsSinceEpoch(), 1'000'500);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All eight settings are cleared before each row, since the defaults outlive the stores
        // and a value from the last row would leak into the next.
        for (const QString& key : {MailLearningStore::useStyleKey, MailLearningStore::learnReplyChoicesKey,
                                   MailLearningStore::analysisConsentKey, MailLearningStore::keepExamplesKey,
                                   MailLearningStore::shareExamplesKey, MailLearningStore::incrementalKey,
                                   MailLearningStore::sampleGoalKey, MailLearningStore::lastIncrementalKey})
            defaults.remove(key);
        c.stored(defaults);
        c.check(make());
    }
}

// Setter and loader differ on purpose of the test: the setter takes 250 as it is and writes it,
// while a store built later on the same defaults does not accept 250 and falls back to 40. The
// goal in use can therefore change with a restart.
TEST_F(MailLearningStoreTest, TheSampleGoalIsStoredUncheckedAndReadBackAsTheDefault)
{
    MailLearningStore& learning = open();
    learning.setSampleGoal(250);
    EXPECT_EQ(learning.sampleGoal(), 250);
    EXPECT_EQ(defaults.integerValue(MailLearningStore::sampleGoalKey), 250);
    EXPECT_EQ(make().sampleGoal(), 40);
}

// Loading, scanning and connecting each make the store busy on their own. Stopping and preparing
// do not, so code that must also wait for those has to ask for them separately.
TEST_F(MailLearningStoreTest, BusyFollowsLoadingScanningAndConnectingOnly)
{
    MailLearningStore& learning = open();
    ASSERT_FALSE(learning.isBusy());
    // Holds pointers to the setters of the test access, so the five flags can go through the same
    // steps.
    const struct {
        void (MailLearningStoreTestAccess::*set)(bool);
        bool busy;
    } flags[] = {
        {&MailLearningStoreTestAccess::setIsLoading, true},
        {&MailLearningStoreTestAccess::setIsScanning, true},
        {&MailLearningStoreTestAccess::setIsConnecting, true},
        {&MailLearningStoreTestAccess::setIsStopping, false},
        {&MailLearningStoreTestAccess::setIsPreparing, false},
    };
    for (const auto& flag : flags) {
        MailLearningStoreTestAccess access(learning);
        (access.*flag.set)(true);
        // One flag is up at a time, as each is lowered again before the next row, so the answer
        // belongs to this flag alone.
        EXPECT_EQ(learning.isBusy(), flag.busy);
        (access.*flag.set)(false);
        // An equal assignment still publishes.
        EXPECT_EQ(changes(learning, [&] { (access.*flag.set)(false); }), 1);
    }
}

// The lock protects a profile on disk from being overwritten by the state in memory. The refusal
// has to be an error the caller can see, not a save that silently does nothing.
TEST_F(MailLearningStoreTest, SaveIsRefusedWhileTheProfileMayNotBeWritten)
{
    const QDateTime now = clock.now();
    const AccountLearningPlan plan = learningPlan(u"A1"_s, u"Work"_s);
    // A filled profile is written first. The empty state assigned below would replace it if the
    // save went through, and the comparison of the bytes would show that.
    writeFile(AccountLearningState({plan}, {learningCheckpoint(plan, now)}));
    const std::optional<QByteArray> before = fileBytes();
    ASSERT_TRUE(before);

    MailLearningStore& learning = open();
    access().setCanSave(false);
    access().setSaved(AccountLearningState());
    const auto refused = errorThrown<LearningPrivacyError>([&] { saveNow(); });
    ASSERT_TRUE(refused);
    // The code tells a locked profile apart from other privacy errors.
    EXPECT_EQ(refused->code(), LearningPrivacyErrorCase::locked);
    EXPECT_EQ(fileBytes(), before);

    // The same state is saved once the lock is lifted, which shows that the lock alone stood in
    // the way.
    access().setCanSave(true);
    saveNow();
    EXPECT_EQ(readFile(), learning.saved());
}

// Each condition is tried with the other one lifted, so neither can hide that the other is not
// checked.
TEST_F(MailLearningStoreTest, FolderRefreshRefusesWhileBusyOrLocked)
{
    MailLearningStore& learning = open();
    access().setIsScanning(true);
    learning.refreshFolders();
    access().setIsScanning(false);
    access().setCanSave(false);
    learning.refreshFolders();
    // Gives a listing that was started after all the chance to run; without this the count could
    // be zero merely because the call was still waiting.
    processEvents();
    EXPECT_FALSE(learning.isConnecting());
    EXPECT_EQ(source->folderCalls, 0);
}

// Runs the real Apple Mail source against a simulated Mail, from the call through the listing to
// the saved file. Two accounts with three mailboxes between them have to give three folders and
// two plans, one plan for each account.
TEST_F(MailLearningStoreTest, FolderRefreshListsMailsAccountsWithThePeriodOfTheMoment)
{
    SimulatedMailWorld world;
    world.mail->launch(false);
    world.mail->setAutomationAllowed(true);
    world.mail->addAccount({u"ACC-1"_s, u"Work"_s, {u"Ann"_s, u"ann@work.example"_s}});
    world.mail->addMailbox({u"Inbox"_s, u"ACC-1"_s});
    world.mail->addMailbox({u"Sent"_s, u"ACC-1"_s});
    world.mail->addAccount({u"ACC-2"_s, u"Home"_s, {u"Ann"_s, u"ann@home.example"_s}});
    world.mail->addMailbox({u"Sent Messages"_s, u"ACC-2"_s});
    // The store gets the clock of the simulated world, so both sides share one time. It also means
    // that the store must not outlive the world, which is local to this test.
    open(std::make_shared<AppleMailHistorySource>(world.mail), &world.clock);

    store->refreshFolders();
    // The flag is up as soon as the call returns, before the listing has arrived, so a second
    // refresh would already be refused.
    EXPECT_TRUE(store->isConnecting());
    // The period is read when the listing arrives, not at the call.
    defaultWindow = HistoryWindow::year;
    ASSERT_TRUE(waitUntil([this] { return !store->isConnecting(); }));

    EXPECT_EQ(store->error(), std::nullopt);
    EXPECT_TRUE(store->foldersChecked());
    EXPECT_EQ(store->folders().size(), 3u);
    ASSERT_EQ(store->saved().plans.size(), 2u);
    for (const AccountLearningPlan& plan : store->saved().plans) {
        EXPECT_EQ(plan.window, HistoryWindow::year);
        EXPECT_TRUE(plan.folder);
    }
    EXPECT_EQ(readFile(), store->saved());
    // The fixture would drop the store after the test body, when the world and its clock are
    // already gone. It is dropped here instead, and the events still waiting are handled while the
    // world exists.
    store.reset();
    processEvents();
}

// Tells three results apart that all end in an error message: a listing that arrived empty, one
// that never arrived, and one that arrived but could not be saved.
TEST_F(MailLearningStoreTest, FolderRefreshOutcomes)
{
    const MailFolder known = sentFolder(u"A1"_s, u"Work"_s);
    struct Case {
        const char* name;
        std::function<void(ScriptedToneSource&, FakeKeyProvider&)> arrange;
        std::optional<QString> error;
        std::size_t folders;
        // Whether a listing has arrived. It is set even when that listing was empty or its save
        // failed, but not when Mail refused access.
        bool checked;
        bool saved;
    };
    // The empty listing replaces the known folder, so 1 becomes 0, and it is saved. The refused
    // one leaves the known folder and writes no file. In the last row the listing is taken over in
    // memory, but the failing key keeps it from the file.
    const Case cases[] = {
        {"no accounts", [](ScriptedToneSource&, FakeKeyProvider&) {},
         u"No account folders were found. Add an account in Apple Mail first."_s, 0, true, true},
        {"automation refused",
         [](ScriptedToneSource& mail, FakeKeyProvider&) {
             mail.foldersError = ScriptedToneSource::failure(MailHistoryError::Case::permission);
         },
         MailHistoryError(MailHistoryError::Case::permission).message(), 1, false, false},
        {"the save fails",
         [&known](ScriptedToneSource& mail, FakeKeyProvider& key) {
             mail.folderList = {known};
             key.setMode(FakeKeyProvider::Mode::fail);
         },
         LearningPrivacyError(LearningPrivacyErrorCase::locked).message(), 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a file at the start, the mere existence of one at the end tells whether this row
        // saved.
        QFile::remove(stateFile());
        keys.setMode(FakeKeyProvider::Mode::answer);
        source = std::make_shared<ScriptedToneSource>();
        MailLearningStore& learning = open();
        // What an earlier listing found stays when a listing fails.
        access().setFolders({known});
        // Comes after opening, so the failure meets the refresh and not the opening of the store.
        c.arrange(*source, keys);
        learning.refreshFolders();
        finishActivity();
        EXPECT_EQ(learning.error(), c.error);
        EXPECT_FALSE(learning.isConnecting());
        EXPECT_EQ(learning.folders().size(), c.folders);
        EXPECT_EQ(learning.foldersChecked(), c.checked);
        EXPECT_EQ(fileBytes().has_value(), c.saved);
    }
}

// A change is taken over in memory at once and saved afterwards. The order of what is published
// matters to listeners, so it is checked entry by entry.
TEST_F(MailLearningStoreTest, UpdatePlanStoresAKnownPlanInOrder)
{
    MailLearningStore& learning = open();
    const AccountLearningPlan plan = learningPlan(u"A1"_s, u"Work"_s, true, false);
    access().setSaved(AccountLearningState({plan}, {}));
    // Leaves an old error standing, to show that a new change clears it.
    access().setError(u"old"_s);
    PublicationLog log(learning);

    // No saved plan has the ID B2. The call neither adds a plan nor publishes anything nor starts
    // a save.
    learning.updatePlan(learningPlan(u"B2"_s, u"Other"_s));
    EXPECT_TRUE(log.entries.empty());
    EXPECT_FALSE(access().activityRunning());

    AccountLearningPlan changed = plan;
    changed.enabled = true;
    changed.window = HistoryWindow::year;
    learning.updatePlan(changed);
    // Five entries for one call. The old error is gone by the second, the two callbacks follow
    // with the privacy one first, and the last shows the store as loading while the save runs.
    EXPECT_EQ(log.kinds(),
              (QStringList{u"changed"_s, u"changed"_s, u"onPrivacyChange"_s, u"onChange"_s, u"changed"_s}));
    EXPECT_EQ(log.entries[1].error, std::nullopt);
    EXPECT_TRUE(log.entries[4].loading);
    // Checked before the save has finished: memory already holds the new plan, the file follows
    // after finishActivity().
    EXPECT_EQ(learning.saved().plans.front(), changed);
    finishActivity();
    EXPECT_FALSE(learning.isLoading());
    EXPECT_EQ(readFile().plans.front(), changed);

    // Busy or locked: nothing.
    log.entries.clear();
    access().setCanSave(false);
    learning.updatePlan(plan);
    access().setCanSave(true);
    access().setIsConnecting(true);
    // Cleared again because assigning the flags publishes too. The log therefore speaks for the
    // busy call, while the refusal under the lock shows in the plan compared at the end.
    log.entries.clear();
    learning.updatePlan(plan);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(learning.saved().plans.front(), changed);
}

// A failed save does not roll the choice back. The user keeps seeing what was chosen next to the
// error, loading ends, and the next successful save can still write it.
TEST_F(MailLearningStoreTest, AFailedPlanSaveKeepsThePlan)
{
    MailLearningStore& learning = open();
    const AccountLearningPlan plan = learningPlan(u"A1"_s, u"Work"_s, true, false);
    access().setSaved(AccountLearningState({plan}, {}));
    keys.setMode(FakeKeyProvider::Mode::fail);
    AccountLearningPlan changed = plan;
    changed.enabled = true;
    learning.updatePlan(changed);
    finishActivity();
    EXPECT_EQ(learning.error(), u"Couldn’t save account choices. Please try again."_s);
    EXPECT_FALSE(learning.isLoading());
    EXPECT_EQ(learning.saved().plans.front(), changed);
}

// A folder counts as unavailable by different evidence before and after the first refresh: first
// by the reason the last scan stopped, then by the folders listed.
TEST_F(MailLearningStoreTest, AccountNamesAndFolderAvailability)
{
    MailLearningStore& learning = open();
    const QDateTime now = clock.now();
    const AccountLearningPlan work = learningPlan(u"A1"_s, u"Work plan"_s);
    const AccountLearningPlan noFolder = learningPlan(u"B2"_s, u"Home"_s, false, false);
    const AccountLearningPlan gone = learningPlan(u"C3"_s, u"Club"_s);
    const AccountLearningPlan busy = learningPlan(u"D4"_s, u"Shop"_s);
    // Club stopped because its folder was missing and Shop because time ran out. Of these two
    // reasons, the first alone says something about the folder.
    access().setSaved(AccountLearningState(
        {work, noFolder, gone, busy},
        {sampledCheckpoint(gone, now, 2, ToneSamplingStop::folderUnavailable),
         sampledCheckpoint(busy, now, 2, ToneSamplingStop::timeLimit)}));

    EXPECT_EQ(learning.accountName(learningCheckpoint(work, now)), u"Work plan"_s);
    // No plan is saved for Z9, so the name comes from the scan itself.
    EXPECT_EQ(learning.accountName(learningCheckpoint(learningPlan(u"Z9"_s, u"Mail name"_s), now)), u"Mail name"_s);

    // Before the first refresh only a stop for a missing folder counts.
    EXPECT_TRUE(learning.isFolderUnavailable(noFolder));
    EXPECT_TRUE(learning.isFolderUnavailable(gone));
    EXPECT_FALSE(learning.isFolderUnavailable(busy));
    EXPECT_FALSE(learning.isFolderUnavailable(work));

    // Lists the folders of Work and Club but leaves Shop out. Once the listing counts, both
    // answers turn round: Club is available despite its earlier stop, and Shop is not, although
    // its scan never missed the folder.
    access().setFolders({*work.folder, *gone.folder});
    access().setFoldersChecked(true);
    EXPECT_FALSE(learning.isFolderUnavailable(gone));
    EXPECT_TRUE(learning.isFolderUnavailable(busy));
    EXPECT_TRUE(learning.isFolderUnavailable(noFolder));
}

// Complete and ready are different things. Complete asks whether the scans have ended, ready
// whether they also give enough to write from.
TEST_F(MailLearningStoreTest, CountsAndReadiness)
{
    MailLearningStore& learning = open();
    const QDateTime now = clock.now();
    const AccountLearningPlan work = learningPlan(u"A1"_s, u"Work"_s);
    const AccountLearningPlan home = learningPlan(u"B2"_s, u"Home"_s);

    struct Case {
        const char* name;
        std::vector<LearningCheckpoint> scans;
        qint64 checked;
        qint64 completed;
        bool allComplete;
        bool ready;
    };
    LearningCheckpoint plainHome = learningCheckpoint(home, now, {.mails = 5});
    LearningCheckpoint openHome = plainHome;
    // Without a completion date a scan is still open, though its mails are already counted.
    openHome.completedAt.reset();
    // The limit for readiness lies between four and five mails, and each account has to reach it:
    // 4 + 5 = 9 is not ready, 5 + 5 = 10 is. A changed folder spoils readiness despite 30 mails,
    // while its 60 checked still count, 60 + 5 = 65. The open scan adds its mails to the 10 but
    // not to the completed ones.
    const Case cases[] = {
        {"one of two complete", {learningCheckpoint(work, now, {.mails = 5})}, 5, 1, false, false},
        {"four mails", {learningCheckpoint(work, now, {.mails = 4}), plainHome}, 9, 2, true, false},
        {"five mails", {learningCheckpoint(work, now, {.mails = 5}), plainHome}, 10, 2, true, true},
        {"a changed folder", {sampledCheckpoint(work, now, 30, ToneSamplingStop::folderChanged, 60), plainHome}, 65, 2,
         true, false},
        {"one still open", {learningCheckpoint(work, now, {.mails = 5}), openHome}, 10, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        access().setSaved(AccountLearningState({work, home}, c.scans));
        EXPECT_EQ(learning.checkedCount(), c.checked);
        EXPECT_EQ(learning.completedCount(), c.completed);
        EXPECT_EQ(learning.allScansComplete(), c.allComplete);
        EXPECT_EQ(learning.isStyleReady(), c.ready);
    }
}

// The setup answer depends on the plans and on what the store is doing. Each condition is lifted
// before the next is set, so the test leaves open which one wins when several hold.
TEST_F(MailLearningStoreTest, SetupPassesTheActivityAndTheLock)
{
    MailLearningStore& learning = open();
    access().setSaved(AccountLearningState({learningPlan(u"A1"_s, u"Work"_s)}, {}));
    EXPECT_EQ(learning.setup().status, StyleLearningSetup::Status::canLearn);
    access().setIsConnecting(true);
    EXPECT_EQ(learning.setup().status, StyleLearningSetup::Status::connecting);
    access().setIsConnecting(false);
    access().setCanSave(false);
    EXPECT_EQ(learning.setup().status, StyleLearningSetup::Status::locked);
    access().setCanSave(true);
    // This plan has no folder, so the user is sent to choose one before learning can start.
    access().setSaved(AccountLearningState({learningPlan(u"A1"_s, u"Work"_s, false)}, {}));
    EXPECT_EQ(learning.setup().status, StyleLearningSetup::Status::chooseFolders);
}

// A listener of changed must find those of savedAssigned already served, so the special signal
// comes first.
TEST_F(MailLearningStoreTest, SavedAssignmentsAreAnnouncedBeforeTheChange)
{
    MailLearningStore& learning = open();
    QStringList order;
    QObject::connect(&learning, &MailLearningStore::savedAssigned, [&order] { order.append(u"saved"_s); });
    QObject::connect(&learning, &MailLearningStore::changed, [&order] { order.append(u"changed"_s); });
    // Assigns the state it already has. An equal state is announced like a new one, so listeners
    // cannot take the signal as proof of a difference.
    access().setSaved(learning.saved());
    access().setPhase(u"x"_s);
    // The state gives savedAssigned and then changed; the phase gives changed alone, which makes
    // three entries.
    EXPECT_EQ(order, (QStringList{u"saved"_s, u"changed"_s, u"changed"_s}));
}

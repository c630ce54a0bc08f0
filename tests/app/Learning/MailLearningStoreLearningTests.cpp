// Starting, pausing and resuming learning runs, the background pass, a run's
// order of work and its texts, over the scripted Mail source and, end to
// end, over the simulated Mail.

#include "Scrivla/Learning/ToneSamplingRun.h"

#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/HunspellNameTagger.h"
#include "ScrivlaCore/Learning/AppleMailHistorySource.h"
#include "tests/app/Learning/MailLearningStoreFixture.h"
#include "tests/support/SimulatedMailWorld.h"

#include <QTimer>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::StringLiterals;
using std::chrono::seconds;

namespace {

// The IDs and names matter to the expectations: requests are matched by "A1" and "B2", and the
// published texts contain "Work".
const AccountLearningPlan work = learningPlan(u"A1"_s, u"Work"_s);
const AccountLearningPlan home = learningPlan(u"B2"_s, u"Home"_s);

// A sample of `plan` that stopped with `stop` after `checked` of `total`.
LearningCheckpoint stoppedSample(const AccountLearningPlan& plan, const QDateTime& now, qint64 total, qint64 checked,
                                 double elapsed, std::optional<ToneSamplingStop> stop, bool completed)
{
    // Five mails are the fewest that the Summaries test counts as a ready style. The stop and the
    // completion are set independently, since a sample can have stopped while its account is not
    // yet closed.
    LearningCheckpoint checkpoint = learningCheckpoint(plan, now, {.mails = 5, .completed = completed});
    ToneSamplingState sampling(total);
    sampling.checked = checked;
    sampling.elapsed = elapsed;
    sampling.stop = stop;
    checkpoint.sampling = sampling;
    return checkpoint;
}

// Adds to the store fixture what a run needs before it may start: consent and a state with plans,
// then scripted mails and a way to wait for the end.
class LearningRunTest : public MailLearningStoreTest {
protected:
    // An open store with consent, holding `state`.
    MailLearningStore& ready(AccountLearningState state)
    {
        // The store is opened before the state is set, so the start-up load has ended and cannot
        // replace it. Each call builds a new store over the same folder, settings and keys, from
        // whatever `source` points to at that moment.
        MailLearningStore& learning = open();
        learning.grantAnalysisConsent();
        access().setSaved(std::move(state));
        return learning;
    }
    // The assertion inside ends just this helper, so after a timeout the calling test goes on to
    // its own checks. The extra turn of the event loop delivers what the end of the run has
    // queued.
    void waitForRun()
    {
        ASSERT_TRUE(waitUntil([this] { return !store->isScanning(); }));
        processEvents();
    }
    // Every position of the scripted folders holds a mail of `plan`'s account.
    void fill(const AccountLearningPlan& plan, int count)
    {
        // Positions count from 1, and a higher one is older: position 1 is two days old, position
        // 12 thirteen days. The plan must have a folder, as it is dereferenced here.
        for (int position = 1; position <= count; ++position)
            source->sent[position] = ownMail(*plan.folder, position, clock.now().addDays(-1 - position));
    }
};

} // namespace

// A refused start leaves no trace: no error, no publication and no activity. The one exception is
// missing consent, which publishes a single change with the error, and only if there is an enabled
// plan to learn from.
TEST_F(LearningRunTest, StartRefusesSilentlyOrAsksForConsent)
{
    const QDateTime now = clock.now();
    struct Case {
        const char* name;
        // Runs after ready(), so it can take back the consent or the permission to save that
        // ready() left in place.
        std::function<void(MailLearningStoreTestAccess&)> arrange;
        AccountLearningState state;
        LearningStartRequest request;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"loading", [](auto& a) { a.setIsLoading(true); }, AccountLearningState({work}, {}), {}, std::nullopt},
        {"scanning", [](auto& a) { a.setIsScanning(true); }, AccountLearningState({work}, {}), {}, std::nullopt},
        {"connecting", [](auto& a) { a.setIsConnecting(true); }, AccountLearningState({work}, {}), {}, std::nullopt},
        {"locked", [](auto& a) { a.setCanSave(false); }, AccountLearningState({work}, {}), {}, std::nullopt},
        {"no enabled plan, no consent", [](auto& a) { a.setHasAnalysisConsent(false); },
         AccountLearningState({learningPlan(u"A1"_s, u"Work"_s, true, false), learningPlan(u"B2"_s, u"Home"_s, false)},
                              {}),
         {}, std::nullopt},
        {"no consent", [](auto& a) { a.setHasAnalysisConsent(false); }, AccountLearningState({work}, {}), {},
         u"Confirm on-device Sent Mail analysis before learning your writing style."_s},
        {"an account of no enabled plan", [](auto&) {}, AccountLearningState({work}, {}),
         {.accountID = u"Z9"_s}, std::nullopt},
        {"resume with nothing to resume", [](auto&) {},
         AccountLearningState({work}, {stoppedSample(work, now, 100, 20, 10, ToneSamplingStop::enoughExamples, true)}),
         {.resume = true, .accountID = {}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailLearningStore& learning = ready(c.state);
        MailLearningStoreTestAccess access(learning);
        c.arrange(access);
        // Created after the arrangement, so it counts what startLearning publishes and not the
        // setters before it.
        PublicationLog log(learning);
        learning.startLearning(c.request);
        EXPECT_EQ(learning.error(), c.error);
        EXPECT_EQ(log.entries.size(), c.error ? 1u : 0u);
        // A run begins in a later turn of the event loop. Without this turn, a run started by
        // mistake would not show in the next check.
        processEvents();
        EXPECT_FALSE(access.activityRunning());
    }
}

// Pins the order in which observers see a start. The flags, the error and the phase are published
// one after another, so a listener meets states in between, such as scanning while not yet
// preparing.
TEST_F(LearningRunTest, AStartPublishesInOrder)
{
    MailLearningStore& learning = ready(AccountLearningState({work}, {}));
    access().setError(u"old"_s);
    PublicationLog log(learning);
    learning.startLearning({});
    // Guards the indexing below, which would read past the end if fewer entries were recorded.
    ASSERT_GE(log.entries.size(), 6u);
    EXPECT_EQ(log.kinds().mid(0, 6),
              (QStringList{u"changed"_s, u"changed"_s, u"changed"_s, u"changed"_s, u"onChange"_s, u"changed"_s}));
    EXPECT_TRUE(log.entries[0].scanning);
    EXPECT_FALSE(log.entries[0].preparing);
    EXPECT_TRUE(log.entries[1].preparing);
    EXPECT_FALSE(log.entries[2].stopping);
    // The previous error is still there at the third entry and gone at the fourth, so clearing it
    // is a publication of its own.
    EXPECT_EQ(log.entries[2].error, u"old"_s);
    EXPECT_EQ(log.entries[3].error, std::nullopt);
    // The phase is still the old one when the error goes; the new text follows after the onChange
    // call, as the last entry.
    EXPECT_EQ(log.entries[3].phase, u"Not sampled yet"_s);
    EXPECT_EQ(log.entries[5].phase, u"Preparing a small tone sample…"_s);
    // Nothing of the run happens inside the call.
    EXPECT_EQ(log.entries.size(), 6u);
    waitForRun();
}

TEST_F(LearningRunTest, OneAccountThatCanGatherMoreResumesWhateverCanResumeSays)
{
    const QDateTime now = clock.now();
    // The scan is complete but stopped at the time limit with 24 of 100 positions checked, so
    // there is more to gather although nothing counts as open.
    const AccountLearningState state(
        {work}, {stoppedSample(work, now, 100, 24, 45, ToneSamplingStop::timeLimit, true)});
    MailLearningStore& learning = ready(state);
    ASSERT_FALSE(learning.canResume());
    // Without an account the request depends on canResume() and is refused; naming A1 starts the
    // same sample.
    learning.startLearning({.resume = true, .accountID = {}});
    EXPECT_FALSE(learning.isScanning());
    learning.startLearning({.resume = true, .accountID = u"A1"_s});
    EXPECT_TRUE(learning.isScanning());
    waitForRun();
    // The sample continued from position 25 with a fresh budget.
    ASSERT_FALSE(source->requests.empty());
    // 24 positions were checked, so the next request begins at 25. The saved 45 seconds equal the
    // whole budget of TheSamplingLoopsBudgetAndPositions, so a request at all shows that the time
    // was counted afresh.
    EXPECT_EQ(source->requests.front().start, 25);
}

// Something can be resumed if an enabled plan lacks a completed scan, or if a folder index matches
// the plan. An index of the same folder over another period does not count.
TEST_F(LearningRunTest, WhatCanBeResumed)
{
    const QDateTime now = clock.now();
    const MailIndexCheckpoint workIndex(*work.folder, work.window, now, 10);
    // Differs from workIndex in its window alone, which isolates the comparison of the period.
    MailIndexCheckpoint otherPeriod(*work.folder, HistoryWindow::year, now, 10);
    struct Case {
        const char* name;
        AccountLearningState state;
        bool resumable;
    };
    AccountLearningState indexed({work, home}, {learningCheckpoint(work, now), learningCheckpoint(home, now)});
    indexed.indexes = std::vector<MailIndexCheckpoint>{workIndex};
    AccountLearningState otherIndex = indexed;
    otherIndex.indexes = std::vector<MailIndexCheckpoint>{otherPeriod};
    AccountLearningState indexOnly({work}, {});
    indexOnly.indexes = std::vector<MailIndexCheckpoint>{workIndex};
    const Case cases[] = {
        {"nothing enabled", AccountLearningState({learningPlan(u"A1"_s, u"Work"_s, true, false)}, {}), false},
        {"two plans, one scan", AccountLearningState({work, home}, {learningCheckpoint(work, now)}), true},
        {"an open scan", AccountLearningState({work}, {learningCheckpoint(work, now, {.completed = false})}), true},
        {"all complete", AccountLearningState({work, home}, {learningCheckpoint(work, now), learningCheckpoint(home, now)}),
         false},
        {"all complete and a matching index", indexed, true},
        {"all complete and an index of another period", otherIndex, false},
        {"no scans but a matching index", indexOnly, true},
    };
    MailLearningStore& learning = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One store serves the whole table, so the answer has to follow the state set last and not
        // an earlier one.
        access().setSaved(c.state);
        EXPECT_EQ(learning.canResume(), c.resumable);
    }
}

// Walks through the conditions of the background pass one by one. Those that fail before the pass
// is due or permitted leave the time stamp alone; once they hold, the stamp is written before the
// start is tried.
TEST_F(LearningRunTest, TheBackgroundPassComesEverySixHours)
{
    MailLearningStore& learning = ready(AccountLearningState({work}, {}));
    learning.setIncrementalLearning(true);
    bool allowed = true;
    // Sets the age of the last pass and removes the stored stamp, so that a stamp found later must
    // come from the call under test.
    const auto arrange = [&](qint64 secondsAgo) {
        access().setLastIncremental(clock.now().addSecs(-secondsAgo));
        defaults.remove(MailLearningStore::lastIncrementalKey);
    };

    // One second short of six hours (21,600 seconds), so the pass is not due.
    arrange(21'599);
    learning.runIncrementalLearningIfDue();
    EXPECT_FALSE(learning.isScanning()) << "no permission callback";
    learning.setCanIncrementallyLearn([&allowed] { return allowed; });
    learning.runIncrementalLearningIfDue();
    EXPECT_FALSE(learning.isScanning());
    EXPECT_FALSE(defaults.doubleValue(MailLearningStore::lastIncrementalKey));

    // Exactly six hours is enough, as the successful start further down shows. Here the refused
    // permission, the unused style and the connecting store hold the pass back in turn.
    arrange(21'600);
    allowed = false;
    learning.runIncrementalLearningIfDue();
    EXPECT_FALSE(learning.isScanning());
    allowed = true;
    learning.setUseStyle(false);
    learning.runIncrementalLearningIfDue();
    EXPECT_FALSE(learning.isScanning());
    learning.setUseStyle(true);
    access().setIsConnecting(true);
    learning.runIncrementalLearningIfDue();
    access().setIsConnecting(false);
    // None of the three refusals wrote a stamp, so the pass stays due and can run as soon as the
    // obstacle is gone.
    EXPECT_FALSE(defaults.doubleValue(MailLearningStore::lastIncrementalKey));

    // Stamped first, even when the start then refuses.
    access().setCanSave(false);
    // The pass is due and permitted, but the store cannot save, so the start itself refuses. Since
    // the stamp is already written, the next attempt has to wait six hours again.
    learning.runIncrementalLearningIfDue();
    EXPECT_FALSE(learning.isScanning());
    // Stored as seconds since the epoch with a fraction, hence the division of the milliseconds as
    // a double.
    EXPECT_EQ(defaults.doubleValue(MailLearningStore::lastIncrementalKey),
              double(clock.now().toMSecsSinceEpoch()) / 1000);
    EXPECT_EQ(learning.lastIncremental(), clock.now());

    access().setCanSave(true);
    // The refused attempt has just renewed the stamp, so it is moved back again before the pass
    // can run.
    arrange(21'600);
    learning.runIncrementalLearningIfDue();
    EXPECT_TRUE(learning.isScanning());
    EXPECT_EQ(learning.lastIncremental(), clock.now());
    waitForRun();

    // A stamp ahead of the clock waits.
    access().setLastIncremental(clock.now().addSecs(3600));
    // The stamp lies an hour in the future, so the time passed is negative and below six hours.
    learning.runIncrementalLearningIfDue();
    EXPECT_FALSE(learning.isScanning());
}

// A stop means something to a running scan alone: during loading or connecting it changes neither
// the stopping flag nor the phase.
TEST_F(LearningRunTest, StopAsksTheRunToPause)
{
    MailLearningStore& learning = ready(AccountLearningState({work}, {}));
    access().setIsLoading(true);
    learning.stopLearning();
    access().setIsLoading(false);
    access().setIsConnecting(true);
    learning.stopLearning();
    access().setIsConnecting(false);
    EXPECT_FALSE(learning.isStopping());
    EXPECT_EQ(learning.phase(), u"Not sampled yet"_s);

    // Holds the first Mail request open, so the stop is certain to arrive in the middle of the
    // run.
    source->hold();
    learning.startLearning({});
    ASSERT_TRUE(waitUntil([this] { return source->countCalls == 1; }));
    learning.stopLearning();
    EXPECT_TRUE(learning.isStopping());
    EXPECT_EQ(learning.phase(), u"Pausing after the current small batch…"_s);
    // The stop reaches the run through the cancelled token; the run ends once the held request
    // returns.
    EXPECT_TRUE(access().activityToken().isCancelled());
    source->release();
    waitForRun();
    // A pause is an ordinary end, so it leaves its own phase and no error.
    EXPECT_EQ(learning.phase(), u"Tone sample paused"_s);
    EXPECT_EQ(learning.error(), std::nullopt);
}

// Runs one saved state through the four kinds of start and checks what the preparation discards,
// which folders are counted and which accounts are sampled. A first sample drops both scans, an
// incremental one keeps both, and a resume passes over the finished account.
TEST_F(LearningRunTest, EachModePreparesAndVisitsItsAccounts)
{
    const QDateTime now = clock.now();
    // Finished: its 12 positions are checked and it is marked complete, so a resume has nothing to
    // do for it.
    LearningCheckpoint workDone = stoppedSample(work, now, 12, 12, 5, ToneSamplingStop::sampleLimit, true);
    // Open and without a sampling state, so its folder has to be counted before batches can be
    // asked for.
    LearningCheckpoint homeOpen = learningCheckpoint(home, now, {.mails = 0, .completed = false});
    AccountLearningState state({work, home}, {workDone, homeOpen});
    state.indexes = std::vector<MailIndexCheckpoint>{MailIndexCheckpoint(*work.folder, work.window, now, 10)};

    struct Case {
        const char* name;
        LearningStartRequest request;
        // Scans left after the preparation, by account and completion.
        std::size_t scansAfterPreparation;
        int counts;
        std::vector<QString> sampled; // folders' accounts asked for batches
        // Work's folder index is left: Work is not among the run's accounts.
        bool indexLeft = false;
    };
    const Case cases[] = {
        {"first sample", {}, 0, 2, {u"A1"_s, u"B2"_s}},
        {"resume", {.resume = true, .accountID = {}}, 1, 1, {u"B2"_s}},
        {"resume one account", {.resume = true, .accountID = u"B2"_s}, 1, 1, {u"B2"_s}, true},
        {"incremental", {.resume = false, .accountID = {}, .incremental = true}, 2, 2, {u"A1"_s, u"B2"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced before ready(), because the store takes its source when it is built. The fresh
        // source also starts its call counts and requests from zero.
        source = std::make_shared<ScriptedToneSource>();
        source->counts = {{work.folder->id(), 12}, {home.folder->id(), 12}};
        MailLearningStore& learning = ready(state);
        // Held before the start, so the state can be read after the preparation and before the
        // sampling adds to it.
        source->hold();
        const int keyRequests = keys.calls();
        learning.startLearning(c.request);
        ASSERT_TRUE(learning.isScanning());
        // The run waits at its first Mail request, after the preparation.
        ASSERT_TRUE(waitUntil([this] { return source->countCalls + int(source->requests.size()) > 0; }));
        // Preparing asks for the key once, however many accounts take part.
        EXPECT_EQ(keys.calls() - keyRequests, 1);
        EXPECT_EQ(learning.saved().scans.size(), c.scansAfterPreparation);
        EXPECT_EQ(learning.saved().indexes && !learning.saved().indexes->empty(), c.indexLeft);
        source->release();
        waitForRun();
        EXPECT_EQ(source->countCalls, c.counts);
        std::vector<QString> sampled;
        // Neighbouring requests of the same account are folded into one entry, so the list shows
        // the order of the accounts and not the number of batches.
        for (const auto& request : source->requests)
            if (sampled.empty() || sampled.back() != request.folder.accountID)
                sampled.push_back(request.folder.accountID);
        EXPECT_EQ(sampled, c.sampled);
        // What the run left in memory must also be what its last save wrote.
        EXPECT_EQ(readFile(), learning.saved());
    }
}

// The budget is checked before a batch is requested, and the positions are checked before the
// budget. At 45.0 seconds no request is made; at 44.9 one more is, and it covers the 12 positions.
// With no positions left the stop is the sample limit, even after 50 seconds.
TEST_F(LearningRunTest, TheSamplingLoopsBudgetAndPositions)
{
    const QDateTime now = clock.now();
    struct Case {
        const char* name;
        qint64 checked;
        double elapsed;
        std::size_t requests;
        ToneSamplingStop stop;
    };
    const Case cases[] = {
        {"the budget is spent", 0, 45.0, 0, ToneSamplingStop::timeLimit},
        {"just within the budget", 0, 44.9, 1, ToneSamplingStop::sampleLimit},
        {"no positions left", 12, 50.0, 0, ToneSamplingStop::sampleLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source = std::make_shared<ScriptedToneSource>();
        // No stop is recorded in this sample, so its elapsed time carries over to the resume. That
        // is the difference to the sample stopped by the time limit above, which continues with a
        // fresh budget.
        MailLearningStore& learning
            = ready(AccountLearningState({work}, {stoppedSample(work, now, 12, c.checked, c.elapsed, std::nullopt, false)}));
        learning.startLearning({.resume = true, .accountID = {}});
        waitForRun();
        EXPECT_EQ(source->requests.size(), c.requests);
        // The total is part of the saved sampling state, so the folder is not counted again.
        EXPECT_EQ(source->countCalls, 0);
        EXPECT_EQ(learning.saved().scans.front().sampling->stop, c.stop);
        // Either limit closes the account, also when not a single request was made.
        EXPECT_TRUE(learning.saved().scans.front().completedAt);
    }
}

TEST_F(LearningRunTest, AStopWhileAnAccountClosesLeavesItForTheNextResume)
{
    // Twelve mails fit into one batch, so the run has a single analysis to hold and the account is
    // due to close right after it.
    fill(work, 12);
    MailLearningStore& learning = ready(AccountLearningState({work}, {}));
    HeldAnalysis analysis(learning);
    learning.startLearning({});
    ASSERT_TRUE(waitUntil([&analysis] { return analysis.held(); }));
    // The batch's save waits for its key; the stop comes meanwhile.
    keys.hold();
    analysis.release();
    // The batch is merged into the state in memory before its save finishes, so this is the moment
    // between the merge and the closing.
    ASSERT_TRUE(waitUntil([&] { return learning.saved().scans.front().sampling->checked == 12; }));
    learning.stopLearning();
    keys.release();
    waitForRun();
    EXPECT_EQ(learning.phase(), u"Tone sample paused"_s);
    const LearningCheckpoint& stopped = learning.saved().scans.front();
    // The sample already knows that it is at its end, but the account has no completion date. This
    // is what leaves it open for a resume.
    EXPECT_EQ(stopped.sampling->stop, ToneSamplingStop::sampleLimit);
    EXPECT_FALSE(stopped.completedAt);
    EXPECT_EQ(readFile(), learning.saved());

    // The resume finds every position checked and makes no further request; it just closes the
    // account.
    const std::size_t requests = source->requests.size();
    int changes = 0;
    learning.setOnChange([&changes] { ++changes; });
    learning.startLearning({.resume = true, .accountID = {}});
    waitForRun();
    EXPECT_EQ(source->requests.size(), requests);
    EXPECT_TRUE(learning.saved().scans.front().completedAt);
    // The start, the account's close, the end.
    EXPECT_EQ(changes, 3);
}

// A batch whose analysis ends after a stop is thrown away whole, so the scan and the file stay as
// they were before it.
TEST_F(LearningRunTest, AStopDuringTheAnalysisDropsTheBatch)
{
    fill(work, 12);
    MailLearningStore& learning = ready(AccountLearningState({work}, {}));
    HeldAnalysis analysis(learning);
    learning.startLearning({});
    ASSERT_TRUE(waitUntil([&analysis] { return analysis.held(); }));
    // A copy and not a reference, because the run may still change the state while the test goes
    // on.
    const LearningCheckpoint before = learning.saved().scans.front();
    learning.stopLearning();
    analysis.release();
    waitForRun();
    EXPECT_EQ(learning.phase(), u"Tone sample paused"_s);
    EXPECT_EQ(learning.saved().scans.front(), before);
    EXPECT_EQ(readFile(), learning.saved());

    learning.startLearning({.resume = true, .accountID = {}});
    ASSERT_TRUE(waitUntil([&analysis] { return analysis.held(); }));
    ASSERT_EQ(source->requests.size(), 2u);
    // The second run repeats the same start and limit. Had the dropped batch moved the position,
    // its mails would be skipped for good.
    EXPECT_EQ(source->requests[1].start, source->requests[0].start);
    EXPECT_EQ(source->requests[1].limit, source->requests[0].limit);
    analysis.release();
    waitForRun();
}

// The analysis works on a snapshot taken when the batch began. Merging its result must not
// overwrite what the user changed in the meantime: here a feedback entry and the choice to keep no
// examples.
TEST_F(LearningRunTest, ChangesMadeDuringTheAnalysisSurviveTheMerge)
{
    fill(work, 12);
    MailLearningStore& learning = ready(AccountLearningState({work}, {}));
    learning.setKeepExamples(true);
    HeldAnalysis analysis(learning);
    learning.startLearning({});
    ASSERT_TRUE(waitUntil([&analysis] { return analysis.held(); }));
    // Shows that the snapshot was taken with examples switched on, so their absence after the
    // merge comes from the later choice.
    EXPECT_TRUE(analysis.input->keepExamples);
    EXPECT_EQ(analysis.input->exclusions.size(), 0u);
    // Adds one count under "too_long" to the account's scan while the batch is still being
    // analysed.
    EXPECT_TRUE(learning.recordStyleFeedback(u"too_long"_s, u"A1"_s));
    learning.setKeepExamples(false);
    analysis.release();
    waitForRun();
    const LearningCheckpoint& merged = learning.saved().scans.front();
    EXPECT_FALSE(merged.observations.empty());
    EXPECT_EQ(merged.feedback, (std::map<QString, qint64>{{u"too_long"_s, 1}}));
    // The analysis was allowed to collect examples, but the setting at the time of the merge
    // decides.
    EXPECT_FALSE(merged.examples);
    // The feedback and the setting start small saves of their own, which have to finish before the
    // file can be compared with the memory.
    settle();
    EXPECT_EQ(readFile(), learning.saved());
}

// The run's batches share one tagger session, given back when the run ends,
// off the main thread (its dictionaries take long to free); the excerpts kept
// lose their names.
TEST_F(LearningRunTest, ARunKeepsItsTaggersUntilItEnds)
{
    *nameTaggers = FakeNameTaggers({{u"Bob"_s, platform::TaggedName::Kind::personalName}});
    // More mails than one batch takes, as the test needs a second analysis to compare the
    // sessions.
    fill(work, 30);
    MailLearningStore& learning = ready(AccountLearningState({work}, {}));
    learning.setKeepExamples(true);
    HeldAnalysis analysis(learning);
    learning.startLearning({});
    ASSERT_TRUE(waitUntil([&analysis] { return analysis.held(); }));
    ASSERT_NE(analysis.input->nameTaggers, nullptr);
    // A weak pointer observes the session without prolonging its life; a shared one would keep it
    // from ending and spoil the last checks.
    const std::weak_ptr<platform::NameTaggerSession> first = analysis.input->nameTaggers;
    analysis.release();
    // release() empties the promise before it hands over the result, so held() becomes true again
    // only with the next batch.
    ASSERT_TRUE(waitUntil([&analysis] { return analysis.held(); }));
    // The same session object and not an equal one, so the dictionaries are not loaded per batch.
    EXPECT_EQ(analysis.input->nameTaggers, first.lock());
    EXPECT_FALSE(first.expired());
    analysis.release();
    // The number of batches left is not fixed here. Each wait ends with another held batch or with
    // the end of the run, and the second condition leaves the loop in the latter case.
    while (waitUntil([&] { return analysis.held() || !learning.isScanning(); }) && analysis.held())
        analysis.release();
    waitForRun();
    // The session is freed on another thread, so it may still exist for a moment after the run has
    // ended.
    EXPECT_TRUE(waitUntil([&first] { return first.expired(); }));
    EXPECT_GE(nameTaggers->sessionsEndedElsewhere(), 1);
    EXPECT_EQ(nameTaggers->sessionsEndedOnMainThread(), 0);
    const LearningCheckpoint& scan = learning.saved().scans.front();
    ASSERT_TRUE(scan.examples);
    ASSERT_FALSE(scan.examples->empty());
    // The scripted mails begin with "Hi Bob,", so the kept excerpt must begin with the
    // placeholder.
    for (const HistoricalWritingExample& example : *scan.examples)
        EXPECT_TRUE(example.text.startsWith(u"Hi [name],"_s)) << example.text.toStdString();
}

// Checks the sequence of phases and not the number of publications, since phases() folds repeated
// texts into one.
TEST_F(LearningRunTest, TheTextsOfATwoAccountRun)
{
    AccountLearningPlan unnamed = home;
    // An empty name is put into the texts as it is, which gives "Preparing ’s tone sample…" below.
    unnamed.name.clear();
    // The folders report 12 mails each, but no mail is scripted for the positions. Both samples
    // therefore end without examples and are counted as needing attention.
    source->counts = {{work.folder->id(), 12}, {home.folder->id(), 12}};
    MailLearningStore& learning = ready(AccountLearningState({work, unnamed}, {}));
    PublicationLog log(learning);
    learning.startLearning({});
    waitForRun();
    EXPECT_EQ(log.phases(), (QStringList{u"Not sampled yet"_s, u"Preparing a small tone sample…"_s,
                                         u"Preparing Work’s tone sample…"_s, u"Learning Work’s tone…"_s,
                                         u"Preparing ’s tone sample…"_s, u"Learning ’s tone…"_s,
                                         u"0 saved styles ready · 2 samples need attention"_s}));
    EXPECT_FALSE(learning.isScanning() || learning.isPreparing() || learning.isStopping());
    EXPECT_EQ(learning.activeAccountID(), std::nullopt);
    EXPECT_EQ(learning.error(), std::nullopt);

    // Every plan complete: a resume (possible through a folder index) shows
    // the start text, then the summary.
    log.entries.clear();
    // A marker text that no run produces. It shows that the first publications of a start still
    // carry the previous phase.
    access().setPhase(u"x"_s);
    // Both scans are complete, so without the index for Work the resume would be refused silently
    // and publish nothing.
    access().setSaved([&] {
        AccountLearningState state = learning.saved();
        state.indexes = std::vector<MailIndexCheckpoint>{MailIndexCheckpoint(*work.folder, work.window, clock.now(), 1)};
        return state;
    }());
    const std::size_t requests = source->requests.size();
    learning.startLearning({.resume = true, .accountID = {}});
    waitForRun();
    EXPECT_EQ(log.phases(), (QStringList{u"x"_s, u"Preparing a small tone sample…"_s,
                                         u"0 saved styles ready · 2 samples need attention"_s}));
    // With both accounts complete the run goes from the start text straight to the summary and
    // asks Mail for nothing.
    EXPECT_EQ(source->requests.size(), requests);
}

// A scan of five mails counts as ready, one of four does not. So {5, 6, 7, 4} gives three ready
// and one short, and both parts of the text choose singular or plural on their own. With none
// short the second part is left out.
TEST_F(LearningRunTest, Summaries)
{
    const QDateTime now = clock.now();
    struct Case {
        const char* name;
        std::vector<qint64> mails; // one enabled plan per entry, its scan's mails
        QString text;
    };
    const Case cases[] = {
        {"none", {}, u"0 saved styles ready"_s},
        {"one ready", {5}, u"1 saved style ready"_s},
        {"three ready, one short", {5, 6, 7, 4}, u"3 saved styles ready · 1 sample needs attention"_s},
        {"one ready, two short", {9, 2, 1}, u"1 saved style ready · 2 samples need attention"_s},
    };
    MailLearningStore& learning = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountLearningState state;
        for (std::size_t i = 0; i < c.mails.size(); ++i) {
            const AccountLearningPlan plan = learningPlan(u"P%1"_s.arg(i), u"Plan %1"_s.arg(i));
            state.plans.push_back(plan);
            state.scans.push_back(learningCheckpoint(plan, now, {.mails = c.mails[i]}));
        }
        access().setSaved(state);
        // The run object is made just to be asked for its text; it is not started, so the state
        // stays as set.
        EXPECT_EQ(ToneSamplingRun(learning, {}).summary(), c.text);
    }
}

// Once the last account is closed there is nothing left to pause. A stop that comes during the
// closing save shows the pausing text for a while, but the run still ends with its summary.
TEST_F(LearningRunTest, AStopDuringTheLastClosingSaveEndsWithTheSummary)
{
    // An empty folder needs no batch, so exactly the three saves named below ask for a key.
    source->counts = {{work.folder->id(), 0}};
    MailLearningStore& learning = ready(AccountLearningState({work}, {}));
    // Each save waits for its key: the preparation's, the new sample's, then
    // the account's closing save, during which the stop comes.
    const int before = keys.calls();
    keys.hold();
    learning.startLearning({});
    // Lets one save through at a time: the release frees the waiting one, and holding again at
    // once catches the next. After two rounds the run stands in its third save.
    for (int save = 1; save <= 2; ++save) {
        ASSERT_TRUE(waitUntil([&] { return keys.calls() == before + save; }));
        keys.release();
        keys.hold();
    }
    ASSERT_TRUE(waitUntil([&] { return keys.calls() == before + 3; }));
    // The completion date is set before the closing save ends, which is why the stop comes too
    // late to reopen the account.
    ASSERT_TRUE(learning.saved().scans.front().completedAt);
    learning.stopLearning();
    EXPECT_EQ(learning.phase(), u"Pausing after the current small batch…"_s);
    keys.release();
    waitForRun();
    EXPECT_EQ(learning.phase(), u"0 saved styles ready · 1 sample needs attention"_s);
}

// startLearning() only schedules the run, so the store can be destroyed before the first step.
// That step must then find the store gone and touch neither Mail nor the file.
TEST_F(LearningRunTest, AStoreReleasedBeforeTheRunBeginsDoesNothing)
{
    ready(AccountLearningState({work}, {})).startLearning({});
    // The run waits for the loop's next turn; a turn asked for after its own
    // comes once it has had it.
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    store.reset();
    ASSERT_TRUE(waitUntil([&] { return turned; }));
    EXPECT_EQ(source->countCalls, 0);
    // The preparation saves the state, so a missing file shows that not even the preparation took
    // place.
    EXPECT_FALSE(fileBytes());
}

TEST_F(LearningRunTest, ASourceThatCannotSampleNeedsAttention)
{
    // Implements folders, message IDs and single messages, and leaves the requests for counts and
    // batches to the base class. The run is expected to end with the "unavailable" error there.
    class FoldersOnly final : public MailHistorySource {
    public:
        QCoro::Task<std::vector<MailFolder>> folders(CancellationToken) override { co_return {}; }
        QCoro::Task<std::vector<int>> messageIDs(MailFolder, QDateTime, QDateTime, CancellationToken) override
        {
            co_return {};
        }
        QCoro::Task<std::optional<SentMailSample>> message(int, MailFolder, QDateTime, QDateTime,
                                                           CancellationToken) override
        {
            co_return std::nullopt;
        }
    };
    MailLearningStore& learning = open(std::make_shared<FoldersOnly>());
    learning.grantAnalysisConsent();
    const AccountLearningState state({work}, {learningCheckpoint(work, clock.now())});
    access().setSaved(state);
    learning.startLearning({});
    waitForRun();
    EXPECT_EQ(learning.phase(), u"Tone sampling needs attention"_s);
    EXPECT_EQ(learning.error(), MailHistoryError(MailHistoryError::Case::unavailable).message());
    // A first sample normally discards the scans of its accounts. Here the earlier scan survives,
    // so the source must be found unfit before the preparation changes anything.
    EXPECT_EQ(learning.saved(), state);
}

// Takes the whole way a user would: find the folders, enable the plan, consent and learn. It runs
// over the real Mail source class with simulated Mail behind it, so no state is set through the
// test access.
TEST_F(LearningRunTest, LearnsFromTheSimulatedMail)
{
    SimulatedMailWorld world;
    world.mail->launch(false);
    world.mail->setAutomationAllowed(true);
    const QString accountID = u"ACC-1"_s;
    world.mail->addAccount({accountID, u"Work"_s, {u"Ann Example"_s, u"ann@example.com"_s}});
    const auto sent = world.mail->addMailbox({u"Sent"_s, accountID});
    // One mail a day for 63 days. Numbers 21, 42 and 63 carry a list header, which leaves 60 that
    // the account's owner wrote by hand.
    for (int i = 1; i <= 63; ++i) {
        platform::SimulatedMail::Message message;
        message.from = {u"Ann Example"_s, u"ann@example.com"_s};
        message.to = {{u"Bob"_s, u"bob%1@example.org"_s.arg(i)}};
        message.subject = u"Plans %1"_s.arg(i);
        // Only the text of the sample is used, so its date can stay invalid; the real date is set
        // on the message below.
        message.body = ownMail(sentFolder(accountID, u"Work"_s), i, {}).text;
        message.dateSent = world.clock.now().addDays(-i);
        message.messageIDHeader = u"<sent%1@example.com>"_s.arg(i);
        // Three of them were sent by a list.
        if (i % 21 == 0)
            message.headers = u"From: ann@example.com\nList-Id: <news.example.com>\n"_s;
        world.mail->addMessage(sent, message);
    }

    // The store gets the world's clock, because the mails are dated by it. With the fixture's
    // clock they could fall outside the period of the plan.
    MailLearningStore& learning = open(std::make_shared<AppleMailHistorySource>(world.mail), &world.clock);
    learning.refreshFolders();
    ASSERT_TRUE(waitUntil([&] { return !learning.isConnecting(); }));
    ASSERT_EQ(learning.error(), std::nullopt);
    ASSERT_EQ(learning.saved().plans.size(), 1u);
    // A copy, since the saved state is changed through updatePlan() and not in place.
    AccountLearningPlan plan = learning.saved().plans.front();
    ASSERT_TRUE(plan.folder);
    plan.enabled = true;
    learning.updatePlan(plan);
    // The plan is saved in the background, and a start while the store is loading would be refused
    // without a word.
    ASSERT_TRUE(waitUntil([&] { return !learning.isLoading(); }));
    learning.grantAnalysisConsent();
    learning.startLearning({});
    ASSERT_TRUE(learning.isScanning());
    // Many batches pass through the real analysis here, hence a longer limit than the default of
    // waitUntil.
    ASSERT_TRUE(waitUntil([&] { return !learning.isScanning(); }, std::chrono::seconds(60)));

    EXPECT_EQ(learning.error(), std::nullopt);
    ASSERT_EQ(learning.saved().scans.size(), 1u);
    const LearningCheckpoint& scan = learning.saved().scans.front();
    EXPECT_EQ(scan.sampling->stop, ToneSamplingStop::enoughExamples);
    // The sample stops at 40 usable mails although 60 are there, which agrees with the stop
    // "enough examples".
    EXPECT_EQ(scan.observations.size(), 40u);
    EXPECT_TRUE(scan.completedAt);
    EXPECT_EQ(learning.saved().readyScans(world.clock.now()).size(), 1u);
    EXPECT_EQ(learning.phase(), u"1 saved style ready"_s);
    EXPECT_EQ(readFile(), learning.saved());
    // The store refers to the clock of `world`, a local of this test that is gone by the time
    // TearDown runs. So the store has to be destroyed here, and the event loop turned once for
    // what it leaves behind.
    store.reset();
    processEvents();
}

// The store with the Debian dictionaries and the language recognition it has
// in the program: a run over mails in English, German and Italian keeps an
// excerpt of each, and none keeps a name, also where the name is an
// ordinary word of the mail's language or comes from another language.
TEST_F(LearningRunTest, KeptExcerptsOfMailInSeveralLanguagesKeepNoNames)
{
    // Static, so it outlives the store that is given it.
    static const platform::Cld2LanguageRecognizer languages;
    const auto taggers = std::make_shared<platform::HunspellNameTaggers>();
    // Put together by hand, because make() would pass the recognizer fixed to English and the fake
    // taggers.
    store = std::make_unique<MailLearningStore>(MailLearningStore::Environment{
        .source = source,
        .defaultWindow = [this] { return defaultWindow; },
        .defaults = defaults,
        .clock = clock,
        .keys = keys,
        .analyzers = {words, sentences, languages},
        .repository = std::make_shared<AccountLearningRepository>(learningFolder(), keys, taggers),
        .nameTaggers = taggers,
    });
    // Does what open() does for the other tests: the state may be set once the start-up load has
    // ended.
    ASSERT_TRUE(waitUntil([this] { return store->profileStartupFinished(); }));
    // The people named in the texts below, with the sender's own "Ann" from the closing lines.
    // Mark, Rose and Grace are ordinary words as well, which makes them the hard cases.
    const QStringList names{u"Mark"_s,   u"Weber"_s,  u"Fischer"_s, u"Chiara"_s, u"Rossi"_s, u"Marco"_s,
                            u"Bianchi"_s, u"Maria"_s,  u"Garcia"_s,  u"Rose"_s,   u"Turner"_s, u"Grace"_s,
                            u"Giulia"_s, u"Jürgen"_s, u"Ann"_s};
    // Two mails in each language. The first German one also has an English sentence, so a name
    // there stands in another language than most of its mail.
    const QStringList texts{
        u"Hi Mark,\n\nMark will call you tomorrow about the budget. Maria Garcia and Rose Turner will join the "
        u"call as well, so please keep the figures ready.\n\nBest,\nAnn"_s,
        u"Hi Grace,\n\nGrace asked me to send the slides before the meeting on Thursday. I spoke with Chiara Rossi "
        u"and she agreed with the plan.\n\nThanks,\nAnn"_s,
        u"Hallo Jürgen,\n\ngestern habe ich Mark Weber getroffen, und wir haben über den Vertrag gesprochen. "
        u"Er schickt dir die Unterlagen morgen.\n\nI met Mark Fischer yesterday and he liked the plan.\n\n"
        u"Viele Grüße\nAnn"_s,
        u"Hallo Frau Weber,\n\nvielen Dank für die Einladung. Ich komme gerne und bringe die Rechnung für das "
        u"Projekt mit. Grüßen Sie bitte Marco Bianchi von mir.\n\nViele Grüße\nAnn"_s,
        u"Ciao Giulia,\n\nho parlato con Chiara Rossi e Marco Bianchi ieri. Sono d'accordo con la proposta e "
        u"ti mandano i documenti domani mattina.\n\nA presto,\nAnn"_s,
        u"Ciao Marco,\n\ngrazie per il messaggio. Ho visto Rose Turner alla riunione e le ho dato il progetto "
        u"da leggere prima di venerdì.\n\nUn saluto,\nAnn"_s,
    };
    const MailFolder folder = *work.folder;
    // The mails take positions 1 to 6, and the position is also the mail's ID and its age in days.
    for (int id = 1; id <= int(texts.size()); ++id)
        source->sent[id] = {id,
                            clock.now().addDays(-id),
                            folder.addresses.front(),
                            texts[id - 1],
                            {u"colleague@example.org"_s},
                            u"Notes %1"_s.arg(id),
                            false,
                            u"<names%1@example.com>"_s.arg(id)};
    store->grantAnalysisConsent();
    access().setSaved(AccountLearningState({work}, {}));
    store->setKeepExamples(true);
    store->startLearning({});
    ASSERT_TRUE(waitUntil([this] { return !store->isScanning(); }, std::chrono::seconds(60)));
    processEvents();

    ASSERT_EQ(store->error(), std::nullopt);
    const LearningCheckpoint& scan = store->saved().scans.front();
    ASSERT_TRUE(scan.examples);
    // One excerpt per mail: an excerpt that was dropped would pass the name check below without
    // having been tested.
    ASSERT_EQ(scan.examples->size(), texts.size());
    QStringList kept;
    for (const HistoricalWritingExample& example : *scan.examples) {
        kept.append(example.language);
        // Compares whole words, because a plain text search would also trip over longer words that
        // merely contain a name, as "Annahme" contains "Ann".
        words.enumerateWords(example.text, [&](qsizetype start, qsizetype length) {
            EXPECT_FALSE(names.contains(example.text.mid(start, length))) << example.text.toStdString();
            return true;
        });
    }
    // Six excerpts give three languages; sorting makes the comparison independent of the order in
    // which the mails were kept.
    kept.removeDuplicates();
    kept.sort();
    EXPECT_EQ(kept, (QStringList{u"de"_s, u"en"_s, u"it"_s}));
    store.reset();
    processEvents();
}

// The steps of a learning run, driven one by one over the store: new and
// refreshed checkpoints, batches and their failures, the count handlers, the
// closing handler and the run's predicates.

#include "Scrivla/Learning/ToneSamplingRun.h"

#include "tests/app/Learning/MailLearningStoreFixture.h"

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::StringLiterals;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Two plans of different accounts, shared by the fixture tests and the plain rule tests. A test
// that needs another period or folder changes a copy.
const AccountLearningPlan work = learningPlan(u"A1"_s, u"Work"_s);
const AccountLearningPlan home = learningPlan(u"B2"_s, u"Home"_s);

// The digest is the id written three times, so id 6 gives "666" and different ids never share a
// digest. The remaining counts are fixed, as the tests tell observations apart by id and date.
StyleObservation observation(int id, const QDateTime& date)
{
    StyleObservation made;
    made.id = id;
    made.date = date;
    made.digest = QString::number(id).repeated(3);
    made.words = 30;
    made.sentences = 3;
    made.paragraphs = 1;
    return made;
}

// The digest is padded with zeros on the left to 64 characters: id 7 gives 63 zeros and a 7.
HistoricalWritingExample example(int id, const QDateTime& date)
{
    HistoricalWritingExample made;
    made.digest = QString::number(id).rightJustified(64, u'0');
    made.date = date;
    made.language = u"en"_s;
    made.words = 5;
    made.text = u"Excerpt %1"_s.arg(id);
    return made;
}

// An open sample of `plan` with `elapsed` seconds spent and nothing checked.
LearningCheckpoint openSample(const AccountLearningPlan& plan, const QDateTime& now, double elapsed = 0,
                              qint64 total = 100)
{
    // The start lies one minute before `now`, so a test can tell the checkpoint's own start from
    // the current time, for example in the period a batch asks for.
    LearningCheckpoint checkpoint(*plan.folder, plan.window, now.addSecs(-60), {});
    ToneSamplingState sampling(total);
    sampling.elapsed = elapsed;
    checkpoint.sampling = sampling;
    return checkpoint;
}

class ToneSamplingRunTest : public MailLearningStoreTest {
protected:
    // The state is put into the store after it has opened, replacing whatever open() found. Tests
    // that loop over cases call this once per case and so start each one from a known state.
    MailLearningStore& openWith(AccountLearningState state)
    {
        MailLearningStore& learning = open();
        access().setSaved(std::move(state));
        return learning;
    }
    // Reads the store afresh on each call and needs at least one scan, since front() of an empty
    // vector is undefined. Take a copy to compare with a later state.
    const LearningCheckpoint& first() const { return store->saved().scans.front(); }
};

} // namespace

TEST_F(ToneSamplingRunTest, ANewSampleReplacesEveryCheckpointOfTheAccount)
{
    const QDateTime now = clock.now();
    // The account's earlier scan was of another folder over another period.
    AccountLearningPlan yearly = work;
    // The old scan differs from the plan in both period and folder and shares only the account, so
    // it disappears only if the replacement goes by account.
    yearly.window = HistoryWindow::year;
    LearningCheckpoint archive = learningCheckpoint(yearly, now);
    archive.folder.path = {u"Archive"_s};
    MailLearningStore& learning
        = openWith(AccountLearningState({work, home}, {archive, learningCheckpoint(home, now)}));
    // The depth the user chose this session, unclamped.
    learning.setSampleGoal(250);

    // Counting is charged to the sample: the clock moves 1500 ms after this instant, so the new
    // checkpoint must start with 1.5 seconds already spent.
    const Duration countStart = clock.uptime();
    clock.advance(milliseconds(1500));
    const int keyRequests = keys.calls();
    ToneSamplingRun run(learning, {});
    runTask(run.beginSamplingCheckpoint(work, 120, now, countStart));

    ASSERT_EQ(learning.saved().scans.size(), 2u);
    // The account's old scan is removed and the new one is added at the end, which moves the other
    // account's scan from second place to first.
    EXPECT_EQ(learning.saved().scans[0].folder.accountID, u"B2"_s);
    const LearningCheckpoint& made = learning.saved().scans[1];
    EXPECT_EQ(made.folder, *work.folder);
    EXPECT_EQ(made.window, work.window);
    EXPECT_EQ(made.startedAt, now);
    EXPECT_TRUE(made.ids.empty());
    EXPECT_FALSE(made.completedAt);
    ToneSamplingState expected(120);
    expected.elapsed = 1.5;
    expected.goal = 250;
    EXPECT_EQ(made.sampling, expected);
    // One key request stands for one save. Together with the file comparison below it shows that
    // the new checkpoint is written exactly once.
    EXPECT_EQ(keys.calls() - keyRequests, 1);
    EXPECT_EQ(readFile(), learning.saved());
}

TEST_F(ToneSamplingRunTest, AnIncrementalRefreshKeepsItsBounds)
{
    const QDateTime now = clock.now();
    // Oldest first, as stored after earlier passes.
    const auto ascending = [&now](int count, int outside = 0) {
        std::vector<StyleObservation> list;
        for (int i = count; i >= 1; --i)
            list.push_back(observation(i, i <= count - outside ? now.addSecs(-3600 * i) : now.addDays(-400 - i)));
        std::ranges::stable_sort(list, [](const auto& a, const auto& b) { return a.date < b.date; });
        return list;
    };
    struct Case {
        const char* name;
        int observations;
        int outside = 0;
        int goal = 40;
        qint64 expectedGoal;
        std::size_t kept;
        bool newestFirst;
    };
    // The expected goals fit the larger of the chosen goal and the earlier count plus 40, held at
    // 1000: 100 observations give 140 over a chosen 40, but a chosen 500 stays 500, and 961 gives
    // 1000. In the last row the result is 140, not 110, so the count is taken before the old
    // observations are dropped.
    const Case cases[] = {
        {"960 keep their order", 960, 0, 40, 1000, 960, false},
        {"961 keep the newest", 961, 0, 40, 1000, 960, true},
        {"goal 40 with 100", 100, 0, 40, 140, 100, false},
        {"goal 500 with 100", 100, 0, 500, 500, 100, false},
        {"30 outside the period", 100, 30, 40, 140, 70, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LearningCheckpoint checkpoint = learningCheckpoint(work, now, {.mails = 0});
        checkpoint.observations = ascending(c.observations, c.outside);
        MailLearningStore& learning = openWith(AccountLearningState({work}, {checkpoint}));
        learning.setSampleGoal(c.goal);
        ToneSamplingRun run(learning, {});
        // The last argument is the folder's new total, which becomes the total of the fresh
        // sampling state.
        run.refreshCheckpointForIncrementalPass(0, work, 321);
        const LearningCheckpoint& refreshed = first();
        EXPECT_EQ(refreshed.observations.size(), c.kept);
        EXPECT_EQ(refreshed.sampling->goal, c.expectedGoal);
        // The strict comparison makes this true when no date is later than the one before it. Only
        // the list that had to be cut, 961 down to 960, comes back newest first; the others keep
        // their stored order.
        const bool descending = std::ranges::is_sorted(refreshed.observations, [](const auto& a, const auto& b) {
            return a.date > b.date;
        });
        EXPECT_EQ(descending, c.newestFirst);
    }
}

TEST_F(ToneSamplingRunTest, AnIncrementalRefreshTrimsIdsAndSortsExamplesWithoutSaving)
{
    const QDateTime now = clock.now();
    // The two sizes sit on either side of the limit of 5000 remembered ids.
    for (const int count : {5000, 5001}) {
        SCOPED_TRACE(count);
        LearningCheckpoint checkpoint = learningCheckpoint(work, now, {.mails = 0});
        checkpoint.ids.clear();
        for (int id = 1; id <= count; ++id)
            checkpoint.ids.push_back(id);
        // A finished earlier sample with every field set that the refresh has to reset. The
        // expected state below is built new, so a leftover stop, batch size or elapsed time makes
        // the comparison fail.
        ToneSamplingState stopped(50);
        stopped.checked = 50;
        stopped.stop = ToneSamplingStop::enoughExamples;
        stopped.batchSize = 3;
        stopped.elapsed = 30;
        checkpoint.sampling = stopped;
        // Only one of the two cases has examples. The other shows that a missing list stays
        // missing and does not turn into an empty one.
        if (count == 5001) {
            checkpoint.examples.emplace();
            for (int i = 10; i >= 1; --i)
                checkpoint.examples->push_back(example(i, now.addSecs(-3600 * i)));
        }
        MailLearningStore& learning = openWith(AccountLearningState({work}, {checkpoint}));
        const int keyRequests = keys.calls();
        // Moves the clock away from `now`, so that the check of startedAt can tell a renewed start
        // from the old one.
        clock.advance(seconds(1));
        ToneSamplingRun run(learning, {});
        run.refreshCheckpointForIncrementalPass(0, work, 77);

        const LearningCheckpoint& refreshed = first();
        EXPECT_EQ(refreshed.ids.size(), 5000u);
        // Ids are dropped from the front: 1 to 5001 becomes 2 to 5001, while exactly 5000 ids are
        // left alone. The processed count is expected to match the trimmed list.
        EXPECT_EQ(refreshed.ids.front(), count == 5000 ? 1 : 2);
        EXPECT_EQ(refreshed.processed, 5000);
        EXPECT_EQ(refreshed.startedAt, clock.now());
        EXPECT_FALSE(refreshed.completedAt);
        ToneSamplingState expected(77);
        expected.goal = 40;
        expected.incremental = true;
        EXPECT_EQ(refreshed.sampling, expected);
        if (count == 5000) {
            EXPECT_FALSE(refreshed.examples);
        } else {
            ASSERT_TRUE(refreshed.examples);
            ASSERT_EQ(refreshed.examples->size(), 10u);
            // The examples went in with the ten-hour-old one first. After the refresh the newest,
            // one hour old or 3600 seconds, leads and the oldest, 36000 seconds, ends the list.
            EXPECT_EQ(refreshed.examples->front().date, now.addSecs(-3600));
            EXPECT_EQ(refreshed.examples->back().date, now.addSecs(-36000));
        }
        // No key was asked for, so nothing was sealed: the refresh changes the state in memory and
        // leaves saving to others.
        EXPECT_EQ(keys.calls(), keyRequests);
    }
}

TEST_F(ToneSamplingRunTest, ABatchAsksForTheNextPositionsAndSkipsTheProgramsOwnReplies)
{
    const QDateTime now = clock.now();
    LearningCheckpoint checkpoint = openSample(work, now);
    // Two mails are already known. The batch has to send both ids to the source as exclusions and
    // keep them ahead of the new ones.
    checkpoint.ids = {3, 4};
    checkpoint.processed = 2;
    AccountLearningState state({work}, {checkpoint});
    const SentMailSample generated = ownMail(*work.folder, 7, now.addDays(-1));
    // The fingerprint is filed under the key for an unknown account, yet it has to apply to this
    // account's mail too.
    state.generationExclusions = std::map<QString, std::vector<GeneratedWritingFingerprint>>{
        {AccountLearningState::unknownAccountKey, {GeneratedWritingFingerprint::of(generated.text)}}};
    MailLearningStore& learning = openWith(state);
    // The same positions go to the scripted answer and to the run. They must not be empty, because
    // the request check below reads the first one.
    const std::vector<qint64> positions = checkpoint.sampling->nextPositions();
    ASSERT_FALSE(positions.empty());
    source->batches.push_back(ToneSampleBatch{int(positions.size()), {ownMail(*work.folder, 6, now.addDays(-1)), generated}});

    ToneSamplingRun run(learning, {});
    runTask(run.sampleBatch(work, positions, clock.uptime()));

    ASSERT_EQ(source->requests.size(), 1u);
    const ScriptedToneSource::Request& request = source->requests.front();
    EXPECT_EQ(request.folder, *work.folder);
    // The positions travel as a start and a length, not as a list.
    EXPECT_EQ(request.start, int(positions.front()));
    EXPECT_EQ(request.limit, int(positions.size()));
    EXPECT_EQ(request.expectedTotal, 100);
    // The period is measured from the checkpoint's start, a minute before now, and not from the
    // time of the batch. That keeps the bounds the same for all batches of one sample.
    EXPECT_EQ(request.since, cutoff(work.window, checkpoint.startedAt));
    EXPECT_EQ(request.until, checkpoint.startedAt);
    EXPECT_EQ(request.excludingIDs, (std::vector<int>{3, 4}));

    const LearningCheckpoint& merged = first();
    // Mail 7 was written by the program, so it yields no observation, but its id is remembered all
    // the same. Without that, later batches would not exclude it and would fetch it again.
    EXPECT_EQ(merged.ids, (std::vector<int>{3, 4, 6, 7}));
    ASSERT_EQ(merged.observations.size(), 1u);
    EXPECT_EQ(merged.observations.front().id, 6);
    // Progress counts the positions covered by the batch, not the single mail that was learned
    // from.
    EXPECT_EQ(merged.sampling->checked, qint64(positions.size()));
    EXPECT_FALSE(merged.generatedFingerprints);
    EXPECT_EQ(readFile(), learning.saved());
}

TEST_F(ToneSamplingRunTest, FailedBatches)
{
    const QDateTime now = clock.now();
    // `elapsed` is the time spent before the failing batch and `expectedElapsed` the time
    // afterwards. A case with `rethrown` set leaves the remaining expectations at their defaults,
    // as they are not read.
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::size_t positions;
        double elapsed;
        // Nothing recorded: the error goes on to the closing handler.
        bool rethrown = false;
        std::optional<ToneSamplingStop> stop = std::nullopt;
        std::optional<qint64> batchSize = std::nullopt;
        double expectedElapsed = 0;
    };
    const auto timeout = ScriptedToneSource::failure(MailHistoryError::Case::timeout);
    // A time-out shrinks the next batch, from 4 positions to 3 and from 3 or 2 to 1; with 1
    // position there is nothing smaller, so the sample stops as busy. The five seconds of the
    // batch are added first: 10 + 5 = 15 allows another try, while 40 + 5 = 45 reaches the limit
    // and stops whatever the size. Folder failures stop at once and leave the time at 10.
    const Case cases[] = {
        {"time-out of 4 positions", timeout, 4, 10, false, std::nullopt, 3, 15},
        {"time-out of 3 positions", timeout, 3, 10, false, std::nullopt, 1, 15},
        {"time-out of 2 positions", timeout, 2, 10, false, std::nullopt, 1, 15},
        {"time-out of 1 position", timeout, 1, 10, false, ToneSamplingStop::mailBusy, std::nullopt, 15},
        {"time-out of 4 at the budget", timeout, 4, 40, false, ToneSamplingStop::timeLimit, std::nullopt, 45},
        {"time-out of 1 at the budget", timeout, 1, 40, false, ToneSamplingStop::timeLimit, std::nullopt, 45},
        {"folder changed", ScriptedToneSource::indexError(MailIndexErrorCase::changed), 12, 10, false,
         ToneSamplingStop::folderChanged, std::nullopt, 10},
        {"unavailable", ScriptedToneSource::failure(MailHistoryError::Case::unavailable), 12, 10, false,
         ToneSamplingStop::folderUnavailable, std::nullopt, 10},
        {"missing object", ScriptedToneSource::mailError(-1728), 12, 10, false, ToneSamplingStop::folderUnavailable,
         std::nullopt, 10},
        {"other Mail error", ScriptedToneSource::mailError(-1729), 12, 10, true},
        {"incomplete page", ScriptedToneSource::indexError(MailIndexErrorCase::invalidPage), 12, 10, true},
        {"refused by the analysis", ScriptedToneSource::failure(MailHistoryError::Case::invalidResponse), 12, 10,
         true},
        {"cancelled", std::make_exception_ptr(CancellationError()), 12, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have saved its state here, and the next store must not open with it.
        QFile::remove(stateFile());
        MailLearningStore& learning = openWith(AccountLearningState({work}, {openSample(work, now, c.elapsed)}));
        const LearningCheckpoint before = first();
        const int keyRequests = keys.calls();
        ToneSamplingRun run(learning, {});
        // Sets the batch's start five seconds back without moving the clock, which is where the
        // extra 5 in the expected times comes from.
        const Duration batchStart = clock.uptime() - seconds(5);
        bool rethrown = false;
        try {
            runTask(run.recordBatchFailure(c.error, work, c.positions, batchStart));
        } catch (...) {
            rethrown = true;
        }
        EXPECT_EQ(rethrown, c.rethrown);
        // An error that is passed on must leave the checkpoint exactly as it was; the closing
        // handler deals with it.
        if (c.rethrown) {
            EXPECT_EQ(first(), before);
            continue;
        }
        const ToneSamplingState& sampling = *first().sampling;
        EXPECT_EQ(sampling.stop, c.stop);
        EXPECT_EQ(sampling.batchSize, c.batchSize);
        EXPECT_DOUBLE_EQ(sampling.elapsed, c.expectedElapsed);
        // Only a smaller batch saves at once; a stop is saved when the
        // account closes.
        EXPECT_EQ(keys.calls() - keyRequests, c.batchSize ? 1 : 0);
    }
}

TEST_F(ToneSamplingRunTest, FailedCounts)
{
    const QDateTime now = clock.now();
    struct Case {
        const char* name;
        std::exception_ptr error;
        // Recount of an incremental pass, then the count before a new sample;
        // none: to the closing handler.
        std::optional<ToneSamplingStop> recount;
        std::optional<ToneSamplingStop> count;
    };
    // The two handlers differ in how much they absorb. A failed recount turns all errors except
    // the missing permission into a stop. The count before a new sample does so only for an
    // unavailable folder, a missing object and a time-out, and passes the rest on.
    const Case cases[] = {
        {"permission", ScriptedToneSource::failure(MailHistoryError::Case::permission), std::nullopt, std::nullopt},
        {"unavailable", ScriptedToneSource::failure(MailHistoryError::Case::unavailable),
         ToneSamplingStop::folderUnavailable, ToneSamplingStop::folderUnavailable},
        {"missing object", ScriptedToneSource::mailError(-1728), ToneSamplingStop::folderUnavailable,
         ToneSamplingStop::folderUnavailable},
        {"time-out", ScriptedToneSource::failure(MailHistoryError::Case::timeout), ToneSamplingStop::mailBusy,
         ToneSamplingStop::mailBusy},
        {"other Mail error", ScriptedToneSource::mailError(-1729), ToneSamplingStop::folderUnavailable, std::nullopt},
        {"too large", ScriptedToneSource::failure(MailHistoryError::Case::tooLarge),
         ToneSamplingStop::folderUnavailable, std::nullopt},
        {"unreadable", ScriptedToneSource::failure(MailHistoryError::Case::invalidResponse),
         ToneSamplingStop::folderUnavailable, std::nullopt},
        {"any other error", std::make_exception_ptr(GenericError(u"disk"_s)), ToneSamplingStop::folderUnavailable,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(stateFile());
        {
            LearningCheckpoint existing = learningCheckpoint(work, now, {.mails = 6});
            // Gives the old sample a total, progress, goal and batch size, all of which the
            // failure record must drop.
            ToneSamplingState sampling(90);
            sampling.checked = 30;
            sampling.goal = 80;
            sampling.batchSize = 3;
            existing.sampling = sampling;
            MailLearningStore& learning = openWith(AccountLearningState({work}, {existing}));
            ToneSamplingRun run(learning, {});
            bool rethrown = false;
            try {
                runTask(run.recountFailed(c.error, work, 0));
            } catch (...) {
                rethrown = true;
            }
            EXPECT_EQ(rethrown, !c.recount);
            if (c.recount) {
                // The record is a default sampling state with nothing but the stop set. The six
                // observations learned earlier stay, so a failed recount closes the checkpoint
                // without costing the user the profile.
                ToneSamplingState record;
                record.stop = c.recount;
                EXPECT_EQ(first().sampling, record);
                EXPECT_EQ(first().completedAt, clock.now());
                EXPECT_EQ(first().observations.size(), 6u);
                EXPECT_EQ(readFile(), learning.saved());
            }
        }
        {
            // The first half may have saved a state to the same file, so it is removed again
            // before a second store is opened.
            QFile::remove(stateFile());
            MailLearningStore& learning = openWith(AccountLearningState(
                {work, home}, {learningCheckpoint(work, now), learningCheckpoint(home, now)}));
            // Five seconds before now, so the record can be seen to carry the start it was given
            // while completedAt takes the current time.
            const QDateTime started = now.addSecs(-5);
            ToneSamplingRun run(learning, {});
            bool rethrown = false;
            try {
                runTask(run.countFailed(c.error, work, started));
            } catch (...) {
                rethrown = true;
            }
            EXPECT_EQ(rethrown, !c.count);
            if (c.count) {
                ASSERT_EQ(learning.saved().scans.size(), 2u);
                // The account's earlier scan is replaced and the record goes to the end, behind
                // the other account's. It has no ids and a total of 0, because the count never
                // succeeded.
                const LearningCheckpoint& record = learning.saved().scans[1];
                EXPECT_EQ(record.folder, *work.folder);
                EXPECT_EQ(record.startedAt, started);
                EXPECT_TRUE(record.ids.empty());
                EXPECT_EQ(record.sampling->stop, c.count);
                EXPECT_EQ(record.sampling->total, 0);
                EXPECT_EQ(record.completedAt, clock.now());
                EXPECT_EQ(readFile(), learning.saved());
            } else {
                // When the error is passed on, the old scan is neither removed nor moved: the
                // first account is still in first place.
                EXPECT_EQ(learning.saved().scans.size(), 2u);
                EXPECT_EQ(learning.saved().scans[0].folder.accountID, u"A1"_s);
            }
        }
    }
}

TEST_F(ToneSamplingRunTest, AStopRequestWinsOverAFailedCount)
{
    const QDateTime now = clock.now();
    MailLearningStore& learning = openWith(AccountLearningState({work}, {learningCheckpoint(work, now)}));
    CancellationToken token;
    // Both errors used here would be recorded as a stop on a live token, as the table of failed
    // counts shows. With the token cancelled, both handlers must throw the cancellation instead
    // and add no record.
    token.cancel();
    ToneSamplingRun run(learning, token);
    const auto error = errorThrown<CancellationError>(
        [&] { runTask(run.countFailed(ScriptedToneSource::failure(MailHistoryError::Case::timeout), work, now)); });
    EXPECT_TRUE(error);
    EXPECT_EQ(learning.saved().scans.size(), 1u);
    EXPECT_TRUE(errorThrown<CancellationError>([&] {
        runTask(run.recountFailed(ScriptedToneSource::failure(MailHistoryError::Case::unavailable), work, 0));
    }));
}

TEST_F(ToneSamplingRunTest, TheClosingHandler)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool saveFails;
        QString phase;
        std::optional<QString> shown;
    };
    const QString kept = u"An earlier notice"_s;
    // The error alone decides the phase: a cancellation counts as a pause, anything else needs
    // attention. The message has a second source, since a failed save replaces it in both cases. A
    // pause that saved well leaves the earlier notice standing.
    const Case cases[] = {
        {"paused", std::make_exception_ptr(CancellationError()), false, u"Tone sample paused"_s, kept},
        {"needs attention", ScriptedToneSource::mailError(-1729), false, u"Tone sampling needs attention"_s,
         MailHistoryError::mailError(-1729).message()},
        {"paused, unsaved", std::make_exception_ptr(CancellationError()), true, u"Tone sample paused"_s,
         u"Couldn’t save progress. Continuing may repeat the last small batch."_s},
        {"needs attention, unsaved", ScriptedToneSource::mailError(-1729), true, u"Tone sampling needs attention"_s,
         u"Couldn’t save this sample. Check available disk space and try again."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left the keys failing, and the store needs a working key
        // while it opens. Failure is switched on only afterwards, so that it hits the save made by
        // close().
        keys.setMode(FakeKeyProvider::Mode::answer);
        MailLearningStore& learning = openWith(AccountLearningState({work}, {openSample(work, clock.now())}));
        access().setIsScanning(true);
        access().setIsPreparing(true);
        access().setIsStopping(true);
        access().setError(kept);
        keys.setMode(c.saveFails ? FakeKeyProvider::Mode::fail : FakeKeyProvider::Mode::answer);
        // Attached after the setup, so the flags and the notice set above do not appear among the
        // recorded publications.
        PublicationLog log(learning);
        ToneSamplingRun run(learning, {});
        runTask(run.close(c.error));
        EXPECT_EQ(learning.phase(), c.phase);
        EXPECT_EQ(learning.error(), c.shown);
        EXPECT_FALSE(learning.isScanning());
        EXPECT_FALSE(learning.isPreparing());
        EXPECT_FALSE(learning.isStopping());
        // One onChange, and as the very last entry: whoever reacts to it finds the phase, message
        // and flags in their final state.
        EXPECT_EQ(log.kinds().count(u"onChange"_s), 1);
        EXPECT_EQ(log.kinds().last(), u"onChange"_s);
        if (!c.saveFails) {
            EXPECT_EQ(readFile(), learning.saved());
        }
    }
}

TEST_F(ToneSamplingRunTest, TheFinishingStepClearsTheRunsFields)
{
    MailLearningStore& learning = open();
    access().setIsScanning(true);
    access().setIsPreparing(true);
    access().setIsStopping(true);
    // The phase holds the result of the run and has to survive the step that clears everything
    // else.
    access().setPhase(u"3 saved styles ready"_s);
    PublicationLog log(learning);
    learning.finishToneSampling();
    // Four separate changes come first and a single onChange closes the list, so the general
    // notice is not sent while some of the fields are still set.
    EXPECT_EQ(log.kinds(), (QStringList{u"changed"_s, u"changed"_s, u"changed"_s, u"changed"_s, u"onChange"_s}));
    EXPECT_FALSE(learning.isScanning() || learning.isPreparing() || learning.isStopping());
    EXPECT_EQ(learning.activeAccountID(), std::nullopt);
    EXPECT_EQ(learning.phase(), u"3 saved styles ready"_s);
}

TEST(ToneSamplingRunRules, ScansNeedingAttention)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // Without a stop the checkpoint keeps no sampling state at all, which is a different input
    // from a sample that has not stopped.
    const auto stopped = [&now](qint64 mails, std::optional<ToneSamplingStop> stop) {
        LearningCheckpoint checkpoint = learningCheckpoint(work, now, {.mails = mails});
        if (stop) {
            ToneSamplingState sampling(100);
            sampling.stop = stop;
            checkpoint.sampling = sampling;
        }
        return checkpoint;
    };
    // Without a sample the number of mails decides, and five are enough: 4 needs attention, 5 does
    // not. A changed or unavailable folder needs attention even with 30 mails, whereas a busy Mail
    // or a reached time limit does not once there are five.
    EXPECT_TRUE(ToneSamplingRun::scanNeedsAttention(stopped(4, std::nullopt), now));
    EXPECT_FALSE(ToneSamplingRun::scanNeedsAttention(stopped(5, std::nullopt), now));
    EXPECT_TRUE(ToneSamplingRun::scanNeedsAttention(stopped(30, ToneSamplingStop::folderChanged), now));
    EXPECT_TRUE(ToneSamplingRun::scanNeedsAttention(stopped(30, ToneSamplingStop::folderUnavailable), now));
    EXPECT_FALSE(ToneSamplingRun::scanNeedsAttention(stopped(5, ToneSamplingStop::mailBusy), now));
    EXPECT_FALSE(ToneSamplingRun::scanNeedsAttention(stopped(5, ToneSamplingStop::timeLimit), now));
}

TEST(ToneSamplingRunRules, OpenScansWithoutASample)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    LearningCheckpoint open = learningCheckpoint(work, now, {.completed = false});
    // Each negative check changes one thing about the positive one: the scan is completed, it has
    // a sample, or the plan belongs to another account.
    LearningCheckpoint sampled = open;
    sampled.sampling = ToneSamplingState(10);
    EXPECT_TRUE(ToneSamplingRun::isUnsampledOpenScan(open, {work}));
    EXPECT_FALSE(ToneSamplingRun::isUnsampledOpenScan(learningCheckpoint(work, now), {work}));
    EXPECT_FALSE(ToneSamplingRun::isUnsampledOpenScan(sampled, {work}));
    EXPECT_FALSE(ToneSamplingRun::isUnsampledOpenScan(open, {home}));

    // The index is made from one plan's folder and period, so that plan owns it and the other
    // account's plan does not.
    const MailIndexCheckpoint index(*work.folder, work.window, now, 10);
    EXPECT_TRUE(ToneSamplingRun::planOwnsIndex(work, index));
    EXPECT_FALSE(ToneSamplingRun::planOwnsIndex(home, index));
}

/*
 * Drives one learning pass over a list of account plans as a chain of coroutines: it prepares the
 * saved state, samples the accounts one after another in batches, then reports a summary or closes
 * with an error. Progress lives in the store's checkpoints, so the sampling loop reads them again
 * on every turn and a later run can resume from them. Failures tied to one account's folder become
 * a stop on its checkpoint; others end the run. The store may vanish while a coroutine is
 * suspended, so ensureStore() comes after a wait and before its result is written.
 */
#include "ToneSamplingRun.h"

#include "Scrivla/Drafting/DraftComposerModel.h"
#include "Scrivla/Learning/MailLearningStore.h"
#include "ScrivlaCore/Learning/MailHistoryError.h"
#include "ScrivlaCore/Learning/MailMetadataPage.h"
#include "ScrivlaCore/Support/ReleaseOffMainThread.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QCoroFuture>
#include <QUnhandledException>

#include <algorithm>
#include <chrono>

namespace scrivla {

namespace {

// A finished record of a failed count: nothing planned, only why.
ToneSamplingState failureRecord(ToneSamplingStop stop)
{
    ToneSamplingState record;
    record.stop = stop;
    return record;
}

// The type behind an exception_ptr can only be learned by throwing it again. The pointer must not
// be null, since rethrowing a null one is undefined.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Gives an empty text for anything thrown that does not derive from std::exception, as there is no
// message to read from it.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return DraftComposerModel::describe(failure);
    } catch (...) {
    }
    return {};
}

template <typename T>
void keepNewest(std::vector<T>& items, std::size_t limit)
{
    // Newest first, and stable, so items with the same date keep their order. With a limit of 2,
    // dates 1, 3, 2 become 3, 2. The list is sorted even when nothing has to be cut.
    std::ranges::stable_sort(items, [](const T& a, const T& b) { return a.date > b.date; });
    if (items.size() > limit)
        items.resize(limit);
}

} // namespace

// m_source is the sampling interface of the object that m_sourceHolder holds, so the holder must
// live as long as the run. The cast gives null for a source that cannot sample, which
// prepareAndSample() reports as unavailable. Without name taggers in the store the session is null
// too.
ToneSamplingRun::ToneSamplingRun(MailLearningStore& store, CancellationToken token)
    : m_store(store), m_sourceHolder(store.m_source),
      m_source(dynamic_cast<ToneSamplingSource*>(m_sourceHolder.get())), m_clock(store.m_clock),
      m_nameTaggers(store.m_nameTaggers ? store.m_nameTaggers->beginSession() : nullptr),
      m_alive(store.m_lifetime, token)
{
}

ToneSamplingRun::~ToneSamplingRun()
{
    // Freeing a language's dictionary takes 40 to 190 ms.
    releaseOffMainThread(std::move(m_nameTaggers));
}

// Throws instead of returning a flag, so that a vanished store unwinds the whole chain of
// coroutines. run() catches StoreGone and ends without touching the store again.
void ToneSamplingRun::ensureStore() const
{
    if (m_alive.ownerGone())
        throw StoreGone();
}

double ToneSamplingRun::secondsSince(Duration start) const
{
    return std::chrono::duration<double>(m_clock.uptime() - start).count();
}

// Returns a position and not a reference, because edits go through mutateSaved(), which hands its
// own state to the callback. The position holds only until scans are added or removed.
std::optional<std::size_t> ToneSamplingRun::findCheckpoint(const AccountLearningPlan& plan) const
{
    const std::vector<LearningCheckpoint>& scans = m_store.saved().scans;
    const auto found = std::ranges::find_if(scans, [&plan](const LearningCheckpoint& scan) { return plan.matches(scan); });
    if (found == scans.end())
        return std::nullopt;
    return std::size_t(found - scans.begin());
}

std::size_t ToneSamplingRun::checkpointIndex(const AccountLearningPlan& plan) const
{
    // Nothing removes a checkpoint while the run keeps the store busy; a
    // state without it is not what the run left, and ends the run.
    if (const std::optional<std::size_t> index = findCheckpoint(plan))
        return *index;
    throw LearningPrivacyError(LearningPrivacyErrorCase::damaged);
}

QCoro::Task<void> ToneSamplingRun::run(Request request)
{
    if (m_alive.ownerGone())
        co_return;
    // The error is carried out of the handler because co_await is not allowed inside a catch
    // block, and closing has to wait for a save. The same pattern returns in the methods below.
    std::exception_ptr failure;
    try {
        auto sampling = prepareAndSample(std::move(request));
        co_await std::move(sampling);
    } catch (const StoreGone&) {
        // Has to come before the general handler: without a store there is nowhere to record an
        // error or a phase.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_alive.ownerGone())
        co_return;
    if (failure) {
        // The store can also go away during the save in close(), which ends the run just as
        // silently.
        try {
            auto closing = close(failure);
            co_await std::move(closing);
        } catch (const StoreGone&) {
        }
        co_return;
    }
    m_store.setPhase(summary());
    m_store.finishToneSampling();
}

QCoro::Task<void> ToneSamplingRun::prepareAndSample(Request request)
{
    if (!m_source)
        throw MailHistoryError(MailHistoryError::Case::unavailable);
    const QDateTime now = m_clock.now();
    const std::vector<AccountLearningPlan>& plans = request.plans;
    const auto ofRunAccount = [&plans](const LearningCheckpoint& scan) {
        return std::ranges::any_of(plans, [&scan](const AccountLearningPlan& plan) {
            return plan.id == scan.folder.accountID;
        });
    };
    // The mode decides what is dropped for the planned accounts. A full run erases all their
    // scans, a resumed run only the open ones that hold no sampling state, and an incremental run
    // none. Scans of accounts outside the plans stay in each case.
    m_store.mutateSaved([&](AccountLearningState& state) {
        // Usable profiles are kept before any scan goes.
        state.retainReadyProfiles(now);
        if (!request.resume && !request.incremental)
            std::erase_if(state.scans, ofRunAccount);
        else if (request.resume && !request.incremental)
            std::erase_if(state.scans, [&plans](const LearningCheckpoint& scan) {
                return isUnsampledOpenScan(scan, plans);
            });
        if (request.resume && request.accountID) {
            const auto first = std::ranges::find_if(state.scans, [&request](const LearningCheckpoint& scan) {
                return scan.folder.accountID == *request.accountID;
            });
            if (first != state.scans.end() && first->sampling) {
                // Works on a copy, so the checkpoint stays as it was if continueBudget() returns
                // false.
                ToneSamplingState budget = *first->sampling;
                if (budget.continueBudget()) {
                    first->sampling = budget;
                    // Opens the checkpoint again. With the completion date left in place,
                    // sampleAccount() would skip the account as already done.
                    first->completedAt.reset();
                }
            }
        }
        if (state.indexes)
            std::erase_if(*state.indexes, [&plans](const MailIndexCheckpoint& index) {
                return std::ranges::any_of(plans, [&index](const AccountLearningPlan& plan) {
                    return planOwnsIndex(plan, index);
                });
            });
    });
    // The cleaned state is saved before the first account is read, so a run that ends early does
    // not find the dropped scans again.
    auto saving = m_store.save();
    co_await std::move(saving);
    ensureStore();

    // Accounts run strictly in turn. One whose folder fails is recorded and the loop goes on; an
    // exception that leaves sampleAccount() skips the remaining accounts.
    for (const AccountLearningPlan& plan : plans) {
        auto sampling = sampleAccount(plan, request.incremental);
        co_await std::move(sampling);
    }
}

// Reaches the batch loop by three ways: an incremental pass recounts the folder and reopens the
// checkpoint, an account without a matching checkpoint is counted and gets a new one, and a
// resumed account with an open checkpoint goes on with its saved sampling state.
QCoro::Task<void> ToneSamplingRun::sampleAccount(const AccountLearningPlan& plan, bool incremental)
{
    checkCancelled();
    if (!plan.folder)
        co_return;
    if (!incremental) {
        // A completed sample is not read again by a full or resumed run.
        const bool completed = std::ranges::any_of(m_store.saved().scans, [&plan](const LearningCheckpoint& scan) {
            return plan.matches(scan) && scan.completedAt;
        });
        if (completed)
            co_return;
    }
    m_store.setActiveAccountID(plan.id);
    m_store.setIsPreparing(true);
    m_store.setPhase(QStringLiteral("Preparing ") + plan.name + QStringLiteral("’s tone sample…"));

    const std::optional<std::size_t> existing = findCheckpoint(plan);
    if (incremental && existing) {
        std::exception_ptr failure;
        int count = 0;
        try {
            auto counting = m_source->messageCount(*plan.folder, m_alive.token());
            count = co_await std::move(counting);
            ensureStore();
        } catch (const StoreGone&) {
            // Passed on ahead of the general handler, so a vanished store is not taken for a
            // folder that could not be counted.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            auto handling = recountFailed(failure, plan, checkpointIndex(plan));
            co_await std::move(handling);
            co_return;
        }
        refreshCheckpointForIncrementalPass(checkpointIndex(plan), plan, count);
    } else if (!existing) {
        // Both times are taken before the count: the date becomes the checkpoint's start, and the
        // uptime lets the count be charged to the account's time budget.
        const QDateTime started = m_clock.now();
        const Duration countStart = m_clock.uptime();
        std::exception_ptr failure;
        int count = 0;
        try {
            auto counting = m_source->messageCount(*plan.folder, m_alive.token());
            count = co_await std::move(counting);
            ensureStore();
        } catch (const StoreGone&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            auto handling = countFailed(failure, plan, started);
            co_await std::move(handling);
            co_return;
        }
        auto beginning = beginSamplingCheckpoint(plan, count, started, countStart);
        co_await std::move(beginning);
    }

    // Asks with findCheckpoint() and not checkpointIndex(), so a missing checkpoint ends this
    // account quietly instead of ending the run as damaged.
    if (!findCheckpoint(plan))
        co_return;
    m_store.setIsPreparing(false);

    // Each turn ends in one of three ways: it finishes the account, sets a stop that the next turn
    // finishes, or reads one batch. The checkpoint is looked up afresh because a batch or an edit
    // may have changed the saved state.
    for (;;) {
        const std::size_t index = checkpointIndex(plan);
        const LearningCheckpoint& checkpoint = m_store.saved().scans[index];
        // The one way out of the loop. A stop set by a failed batch is saved here together with
        // the completion date.
        if (!checkpoint.sampling || checkpoint.sampling->stop) {
            checkCancelled();
            const QDateTime now = m_clock.now();
            m_store.mutateSaved([index, &now](AccountLearningState& state) {
                state.scans[index].completedAt = now;
                state.retainReadyProfiles(now);
            });
            auto saving = m_store.save();
            co_await std::move(saving);
            ensureStore();
            m_store.callOnChange();
            co_return;
        }
        checkCancelled();
        const ToneSamplingState& sampling = *checkpoint.sampling;
        std::vector<qint64> positions = sampling.nextPositions();
        // Tested before the time budget, so an account that has used up both is recorded as having
        // reached its sample limit and not as out of time.
        if (positions.empty()) {
            m_store.mutateSaved([index](AccountLearningState& state) {
                state.scans[index].sampling->stop = ToneSamplingStop::sampleLimit;
            });
            continue;
        }
        // The budget is checked between batches; a batch already begun is not cut short by this
        // test and may carry the total past the limit.
        if (sampling.elapsed >= ToneSamplingState::secondsPerAccount) {
            m_store.mutateSaved([index](AccountLearningState& state) {
                state.scans[index].sampling->stop = ToneSamplingStop::timeLimit;
            });
            continue;
        }
        const Duration batchStart = m_clock.uptime();
        m_store.setPhase(QStringLiteral("Learning ") + plan.name + QStringLiteral("’s tone…"));
        auto batch = sampleBatch(plan, std::move(positions), batchStart);
        co_await std::move(batch);
    }
}

QCoro::Task<void> ToneSamplingRun::beginSamplingCheckpoint(AccountLearningPlan plan, int count, QDateTime started,
                                                           Duration countStart)
{
    checkCancelled();
    // The empty last argument starts the checkpoint without any message ids, so the first batch
    // has none to leave out.
    LearningCheckpoint checkpoint(*plan.folder, plan.window, started, {});
    ToneSamplingState sampling(count);
    // Counting a large folder can take long, so its time is the first charge on the account's
    // budget.
    sampling.elapsed = secondsSince(countStart);
    sampling.goal = m_store.m_sampleGoal;
    checkpoint.sampling = sampling;
    m_store.mutateSaved([&](AccountLearningState& state) {
        // Erases by account id and not by plan.matches(), so scans of the same account for another
        // folder or window go too, and one checkpoint per account is left.
        std::erase_if(state.scans, [&plan](const LearningCheckpoint& scan) { return scan.folder.accountID == plan.id; });
        state.scans.push_back(std::move(checkpoint));
    });
    auto saving = m_store.save();
    co_await std::move(saving);
    ensureStore();
}

// Prepares a finished checkpoint for another pass while keeping what it has learned: lists are cut
// to their limits, entries outside the plan's window are dropped, and a new sampling state
// replaces the old one.
void ToneSamplingRun::refreshCheckpointForIncrementalPass(std::size_t index, const AccountLearningPlan& plan,
                                                         int count)
{
    const qint64 sampleGoal = m_store.m_sampleGoal;
    Clock& clock = m_clock;
    m_store.mutateSaved([&](AccountLearningState& state) {
        LearningCheckpoint& checkpoint = state.scans[index];
        if (checkpoint.observations.size() > maximumObservations)
            keepNewest(checkpoint.observations, maximumObservations);
        // Leaves room for 40 more observations than are held, up to the maximum. With a chosen
        // goal of 40 and 100 observations held, the goal becomes 140; with a goal of 500 and 100
        // held, it stays 500. maximumGoal caps either result.
        const qint64 goal = std::min(std::max(sampleGoal, qint64(checkpoint.observations.size()) + 40), maximumGoal);
        // Removes ids from the front until maximumIDs are left at the end. At exactly the limit
        // the range is empty and nothing goes.
        if (checkpoint.ids.size() >= maximumIDs)
            checkpoint.ids.erase(checkpoint.ids.begin(), checkpoint.ids.end() - qsizetype(maximumIDs));
        // Keeps the counter equal to the number of ids after the cut.
        checkpoint.processed = qint64(checkpoint.ids.size());
        checkpoint.startedAt = clock.now();
        std::erase_if(checkpoint.observations, [&](const StyleObservation& observation) {
            return !contains(plan.window, observation.date, clock.now());
        });
        if (checkpoint.examples) {
            std::erase_if(*checkpoint.examples, [&](const HistoricalWritingExample& example) {
                return !contains(plan.window, example.date, clock.now());
            });
            keepNewest(*checkpoint.examples, maximumExamples);
        }
        // A new state carries no stop from the last pass, which would otherwise end the account
        // before its first batch.
        ToneSamplingState sampling(count);
        sampling.goal = goal;
        sampling.incremental = true;
        checkpoint.sampling = sampling;
        // Marks the checkpoint as open until the loop in sampleAccount() finishes it again.
        checkpoint.completedAt.reset();
    });
}

// Reads one batch, analyses it and merges the result. Positions must not be empty, which
// sampleAccount() checks. The plan and the list are taken by value, so the coroutine owns them
// while it is suspended.
QCoro::Task<void> ToneSamplingRun::sampleBatch(AccountLearningPlan plan, std::vector<qint64> positions,
                                               Duration batchStart)
{
    const std::size_t requested = positions.size();
    std::exception_ptr failure;
    try {
        // The state as it is now stands for the checkpoint's copy: the
        // analysis copies the checkpoint off the main thread.
        std::shared_ptr<const AccountLearningState> snapshot = m_store.snapshot();
        const std::size_t requestedIndex = checkpointIndex(plan);
        // Refers into the snapshot, which therefore may be moved on only after the read has
        // finished with the ids.
        const LearningCheckpoint& requestedCheckpoint = snapshot->scans[requestedIndex];
        const ToneSamplingState sampling = *requestedCheckpoint.sampling;
        const QDateTime startedAt = requestedCheckpoint.startedAt;
        std::vector<GeneratedWritingFingerprint> exclusions = snapshot->excludedGenerated(plan.id);
        // The source is given the first position and the number of positions, not the list itself.
        // The ids already held go along with the time limits.
        auto reading = m_source->toneSamples(*plan.folder, int(positions.front()), int(requested),
                                             int(sampling.total), cutoff(plan.window, startedAt), startedAt,
                                             requestedCheckpoint.ids, m_alive.token());
        ToneSampleBatch batch = co_await std::move(reading);
        ensureStore();
        checkCancelled();

        // Gathers what the analysis needs, so it does not have to read the store from another
        // thread. The elapsed time is measured here and so covers the read from Mail but not the
        // analysis.
        MailLearningStore::BatchAnalysis input{
            .state = std::move(snapshot),
            .index = requestedIndex,
            .exclusions = std::move(exclusions),
            .sampling = sampling,
            .batch = std::move(batch),
            .elapsed = secondsSince(batchStart),
            .now = m_clock.now(),
            .protection = m_store.m_protection,
            .keepExamples = m_store.m_keepExamples,
            .nameTaggers = m_nameTaggers,
        };
        std::shared_ptr<LearningCheckpoint> analysed;
        try {
            QFuture<std::shared_ptr<LearningCheckpoint>> analysing = m_store.analyse(std::move(input));
            analysed = co_await std::move(analysing);
        } catch (const QUnhandledException& wrapped) {
            // The pool wraps errors that are not its own kind.
            if (wrapped.exception())
                std::rethrow_exception(wrapped.exception());
            // A wrapper that holds no inner error is passed on as it is.
            throw;
        }
        ensureStore();
        checkCancelled();

        // Only what the analysis owns is merged: feedback counted and
        // excerpts removed meanwhile stay as they are now.
        const std::size_t index = checkpointIndex(plan);
        // Read again and not taken from the input: if keeping excerpts was switched off during the
        // analysis, the ones it produced are dropped here instead of being stored.
        const bool keepExamples = m_store.m_keepExamples;
        m_store.mutateSaved([&](AccountLearningState& state) {
            LearningCheckpoint& checkpoint = state.scans[index];
            checkpoint.ids = std::move(analysed->ids);
            checkpoint.processed = analysed->processed;
            checkpoint.observations = std::move(analysed->observations);
            checkpoint.sampling = std::move(analysed->sampling);
            if (keepExamples)
                checkpoint.examples = std::move(analysed->examples);
            else
                checkpoint.examples.reset();
        });
        auto saving = m_store.save();
        co_await std::move(saving);
        ensureStore();
    } catch (const StoreGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto recording = recordBatchFailure(failure, std::move(plan), requested, batchStart);
        co_await std::move(recording);
    }
}

// Decides whether a failed batch ends the account, is tried again in a smaller size, or ends the
// run. Timeouts, a folder that cannot be reached and a changed folder are recorded on the
// checkpoint; other errors leave this method and reach close().
QCoro::Task<void> ToneSamplingRun::recordBatchFailure(std::exception_ptr error, AccountLearningPlan plan,
                                                      std::size_t positions, Duration batchStart)
{
    ensureStore();
    enum class Outcome { smallerBatch, stop };
    Outcome outcome = Outcome::stop;
    std::optional<ToneSamplingStop> stop;
    bool timedOut = false;
    try {
        // An error that matches neither handler, such as a cancellation, passes straight out of
        // the coroutine from here.
        std::rethrow_exception(error);
    } catch (const MailHistoryError& failure) {
        if (failure.code() == MailHistoryError::Case::timeout)
            timedOut = true;
        else if (failure.code() == MailHistoryError::Case::unavailable
                 || (failure.code() == MailHistoryError::Case::mailError && failure.number() == missingObjectError))
            stop = ToneSamplingStop::folderUnavailable;
        else
            throw;
    } catch (const MailIndexError& failure) {
        if (failure.code() != MailIndexErrorCase::changed)
            throw;
        stop = ToneSamplingStop::folderChanged;
    }

    const std::size_t index = checkpointIndex(plan);
    const ToneSamplingState current = *m_store.saved().scans[index].sampling;
    ToneSamplingState next = current;
    if (timedOut) {
        // The failed attempt counts against the budget as well, so repeated timeouts cannot go on
        // without end.
        const double spent = current.elapsed + secondsSince(batchStart);
        next.elapsed = spent;
        if (positions >= 2 && spent < ToneSamplingState::secondsPerAccount) {
            outcome = Outcome::smallerBatch;
            next.stop.reset();
            // Five positions that time out are followed by a batch size of 3, and three or two by
            // 1. A single position cannot be made smaller, so the account stops as busy, or as out
            // of time if the budget is spent.
            next.batchSize = positions >= 4 ? 3 : 1;
        } else {
            next.stop = spent >= ToneSamplingState::secondsPerAccount ? ToneSamplingStop::timeLimit
                                                                      : ToneSamplingStop::mailBusy;
        }
    } else {
        next.stop = stop;
    }
    m_store.mutateSaved([index, &next](AccountLearningState& state) { state.scans[index].sampling = next; });
    // Saved at once because another batch follows. A stop needs no save here: the loop in
    // sampleAccount() meets it next and saves it with the completion date.
    if (outcome == Outcome::smallerBatch) {
        auto saving = m_store.save();
        co_await std::move(saving);
        ensureStore();
    }
}

// Handles a failed count for an account that already has a checkpoint. A missing permission and a
// cancellation end the run, since going on to the next account would not help; anything else is
// noted on the checkpoint and the run continues.
QCoro::Task<void> ToneSamplingRun::recountFailed(std::exception_ptr error, AccountLearningPlan plan,
                                                 std::size_t index)
{
    ensureStore();
    // A cancelled run leaves here, before the failure can be written down as a fault of the
    // folder.
    checkCancelled();
    std::optional<ToneSamplingStop> stop;
    try {
        std::rethrow_exception(error);
    } catch (const MailHistoryError& failure) {
        if (failure.code() == MailHistoryError::Case::permission)
            throw;
        // A slow Mail is busy, not a Sent folder that went away.
        stop = failure.code() == MailHistoryError::Case::timeout ? ToneSamplingStop::mailBusy
                                                                 : ToneSamplingStop::folderUnavailable;
    } catch (const CancellationError&) {
        // Must stand before the general handler, which would record the cancellation as an
        // unavailable folder.
        throw;
    } catch (...) {
        stop = ToneSamplingStop::folderUnavailable;
    }
    Q_UNUSED(plan);
    const QDateTime now = m_clock.now();
    m_store.mutateSaved([index, &stop, &now](AccountLearningState& state) {
        // Replaces only the sampling state. The ids, observations and excerpts from earlier passes
        // stay in the checkpoint.
        state.scans[index].sampling = failureRecord(*stop);
        state.scans[index].completedAt = now;
    });
    auto saving = m_store.save();
    co_await std::move(saving);
    ensureStore();
}

// Handles a failed first count, where no matching checkpoint exists. It is stricter than
// recountFailed(): errors other than an unavailable folder, a timeout or a missing object end the
// run.
QCoro::Task<void> ToneSamplingRun::countFailed(std::exception_ptr error, AccountLearningPlan plan, QDateTime started)
{
    ensureStore();
    checkCancelled();
    ToneSamplingStop stop = ToneSamplingStop::folderUnavailable;
    try {
        std::rethrow_exception(error);
    } catch (const MailHistoryError& failure) {
        switch (failure.code()) {
        case MailHistoryError::Case::unavailable: stop = ToneSamplingStop::folderUnavailable; break;
        case MailHistoryError::Case::timeout: stop = ToneSamplingStop::mailBusy; break;
        case MailHistoryError::Case::mailError:
            // Mail errors share one code and differ by number; the missing object is the one that
            // speaks of the folder, so other numbers are thrown on.
            if (failure.number() != missingObjectError)
                throw;
            stop = ToneSamplingStop::folderUnavailable;
            break;
        default: throw;
        }
    }
    LearningCheckpoint record(*plan.folder, plan.window, started, {});
    record.sampling = failureRecord(stop);
    // Completed at once, so a full or resumed run with the same plan and the record still in place
    // does not count the folder again.
    record.completedAt = m_clock.now();
    m_store.mutateSaved([&](AccountLearningState& state) {
        // Replaces earlier scans of the account, as beginSamplingCheckpoint() does, so the record
        // does not stand beside an old one.
        std::erase_if(state.scans, [&plan](const LearningCheckpoint& scan) { return scan.folder.accountID == plan.id; });
        state.scans.push_back(std::move(record));
    });
    auto saving = m_store.save();
    co_await std::move(saving);
    ensureStore();
}

// Ends a failed or cancelled run. A cancellation shows as a pause without an error text; other
// failures show their description. Both save what was learned so far and then tell the store that
// sampling is over.
QCoro::Task<void> ToneSamplingRun::close(std::exception_ptr error)
{
    ensureStore();
    const bool cancelled = isCancellation(error);
    if (cancelled) {
        m_store.setPhase(pausedText);
    } else {
        m_store.setPhase(attentionText);
        m_store.setError(describe(error));
    }
    bool saved = true;
    try {
        auto saving = m_store.save();
        co_await std::move(saving);
    } catch (const std::exception&) {
        // A failed save is only noted, so that finishToneSampling() is still reached. Its message
        // then replaces the description set above.
        saved = false;
    }
    ensureStore();
    if (!saved)
        m_store.setError(cancelled ? progressNotSaved : sampleNotSaved);
    m_store.finishToneSampling();
}

// The two numbers are counted separately: ready styles come from all saved scans, attention from
// the current ones. A scan can be in both, for example a usable style whose folder is now
// unavailable. With none needing attention the second part is left out.
QString ToneSamplingRun::summary() const
{
    const QDateTime now = m_clock.now();
    const qsizetype ready = qsizetype(m_store.saved().readyScans(now).size());
    const std::vector<LearningCheckpoint> current = m_store.currentScans();
    const qsizetype attention = qsizetype(
        std::ranges::count_if(current, [&now](const LearningCheckpoint& scan) { return scanNeedsAttention(scan, now); }));
    QString text = counted(ready, QStringLiteral("saved style"), QStringLiteral("saved styles")) + QStringLiteral(" ready");
    if (attention > 0)
        text += QStringLiteral(" · ")
            + counted(attention, QStringLiteral("sample needs"), QStringLiteral("samples need"))
            + QStringLiteral(" attention");
    return text;
}

// Such a scan has neither a result nor a sampling state to go on from, so a resumed run drops it
// and starts that account anew. Completed scans and those with a sampling state are kept.
bool ToneSamplingRun::isUnsampledOpenScan(const LearningCheckpoint& checkpoint,
                                          const std::vector<AccountLearningPlan>& plans)
{
    return !checkpoint.completedAt && !checkpoint.sampling
        && std::ranges::any_of(plans, [&checkpoint](const AccountLearningPlan& plan) {
               return plan.id == checkpoint.folder.accountID;
           });
}

bool ToneSamplingRun::planOwnsIndex(const AccountLearningPlan& plan, const MailIndexCheckpoint& index)
{
    return plan.id == index.folder().accountID;
}

// Too few examples are reason enough, whatever stopped the scan. With enough of them, only an
// unavailable or changed folder counts; reaching the time or sample limit does not. A scan without
// a sampling state then needs no attention.
bool ToneSamplingRun::scanNeedsAttention(const LearningCheckpoint& checkpoint, const QDateTime& now)
{
    if (checkpoint.style(now).count < MailLearningStore::readyCount)
        return true;
    return checkpoint.sampling
        && (checkpoint.sampling->stop == ToneSamplingStop::folderUnavailable
            || checkpoint.sampling->stop == ToneSamplingStop::folderChanged);
}

} // namespace scrivla

#pragma once
// One learning run of the learning store: for each account it is given, in
// order, it counts the Sent folder, creates or refreshes the account's
// checkpoint, and reads small batches of positions from Mail until the sample
// is complete, the account's 45-second budget is spent or Mail cannot serve
// the folder; each batch is analysed off the main thread and saved. A
// failure confined to one account becomes that account's stop reason; any
// other failure, and a stop request, end the run in its closing handler.
//
// The run works on the store's state on the main thread, between its awaits,
// and finds the account's checkpoint again after every await. Its steps are
// members so that each can be driven on its own. Once the store is gone the
// run stops touching it and ends quietly.

#include "ScrivlaCore/Learning/AccountLearningState.h"
#include "ScrivlaCore/Learning/MailHistorySource.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QDateTime>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace scrivla {

namespace platform {
class NameTaggerSession;
} // namespace platform

class MailLearningStore;

class ToneSamplingRun {
public:
    // What the run covers.
    struct Request {
        bool resume = false;
        bool incremental = false;
        // In the order of the saved plans.
        std::vector<AccountLearningPlan> plans;
        std::optional<QString> accountID;
    };

    static inline const QString pausedText = QStringLiteral("Tone sample paused");
    static inline const QString attentionText = QStringLiteral("Tone sampling needs attention");
    static inline const QString progressNotSaved
        = QStringLiteral("Couldn’t save progress. Continuing may repeat the last small batch.");
    static inline const QString sampleNotSaved
        = QStringLiteral("Couldn’t save this sample. Check available disk space and try again.");
    // The bounds an incremental refresh keeps.
    static constexpr std::size_t maximumObservations = 960;
    static constexpr std::size_t maximumExamples = 960;
    static constexpr std::size_t maximumIDs = 5'000;
    static constexpr qint64 maximumGoal = 1'000;
    // The Apple event error of an object that does not exist.
    static constexpr int missingObjectError = -1728;

    // `token` is the activity task's: cancelling it asks the run to pause.
    ToneSamplingRun(MailLearningStore& store, CancellationToken token);
    // Gives the taggers' dictionaries back on a worker.
    ~ToneSamplingRun();
    ToneSamplingRun(const ToneSamplingRun&) = delete;
    ToneSamplingRun& operator=(const ToneSamplingRun&) = delete;

    // Preparation, the accounts, the summary; never throws.
    QCoro::Task<void> run(Request request);

    // The account's first checkpoint from the folder's count, in place of
    // every earlier checkpoint of the account, then a save.
    QCoro::Task<void> beginSamplingCheckpoint(AccountLearningPlan plan, int count, QDateTime started,
                                              Duration countStart);
    // Readies the checkpoint at `index` for another pass over newer mail;
    // no save.
    void refreshCheckpointForIncrementalPass(std::size_t index, const AccountLearningPlan& plan, int count);
    // One batch of `positions`: the request, the analysis, the merge and the
    // save, or the failure's handling. `batchStart` is the uptime just
    // before the request.
    QCoro::Task<void> sampleBatch(AccountLearningPlan plan, std::vector<qint64> positions, Duration batchStart);
    // A failed batch: a smaller batch, a stop reason, or rethrown.
    QCoro::Task<void> recordBatchFailure(std::exception_ptr error, AccountLearningPlan plan, std::size_t positions,
                                         Duration batchStart);
    // A failed count of an account's folder in an incremental pass (`index`
    // of its checkpoint) and before a new sample: recorded, or rethrown.
    QCoro::Task<void> recountFailed(std::exception_ptr error, AccountLearningPlan plan, std::size_t index);
    QCoro::Task<void> countFailed(std::exception_ptr error, AccountLearningPlan plan, QDateTime started);
    // The run's way out by an error: the texts, the final save, the finish.
    QCoro::Task<void> close(std::exception_ptr error);
    // The summary of a completed run.
    QString summary() const;

    // A checkpoint of one of the plans' accounts, neither completed nor
    // sampled.
    static bool isUnsampledOpenScan(const LearningCheckpoint& checkpoint,
                                    const std::vector<AccountLearningPlan>& plans);
    static bool planOwnsIndex(const AccountLearningPlan& plan, const MailIndexCheckpoint& index);
    // Fewer than five mails in its period, or a folder that changed or went.
    static bool scanNeedsAttention(const LearningCheckpoint& checkpoint, const QDateTime& now);

private:
    // Thrown once the store is gone: the run ends without touching it.
    struct StoreGone {};

    QCoro::Task<void> prepareAndSample(Request request);
    QCoro::Task<void> sampleAccount(const AccountLearningPlan& plan, bool incremental);
    // The index of the plan's first checkpoint; throws when there is none.
    std::size_t checkpointIndex(const AccountLearningPlan& plan) const;
    std::optional<std::size_t> findCheckpoint(const AccountLearningPlan& plan) const;
    void ensureStore() const;
    void checkCancelled() const { m_alive.token().throwIfCancelled(); }
    double secondsSince(Duration start) const;

    MailLearningStore& m_store;
    std::shared_ptr<MailHistorySource> m_sourceHolder;
    ToneSamplingSource* m_source;
    Clock& m_clock;
    // The taggers of the run's excerpts: the dictionaries its batches need
    // stay loaded until the run ends.
    std::shared_ptr<platform::NameTaggerSession> m_nameTaggers;
    LinkedToken m_alive;
};

} // namespace scrivla

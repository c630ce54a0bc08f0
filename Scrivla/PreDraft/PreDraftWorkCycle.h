#pragma once
// One run of the inbox work cycle of the pre-draft store: load the owner's
// state, check the gates, list Mail's accounts, scan the chosen inboxes in
// rotation, classify and queue what deserves a reply, re-check one prepared
// reply, hand the due jobs to the service (or admit them in Private Mode),
// generate and verify up to three replies, store them, and end with a saved
// state, a one-line summary and, when replies were prepared, a notification.
//
// Made by `InboxPreDraftStore::runWorkCycle` for one operation and dropped
// when it ends. It works on its own copy of the published state (the working
// state), which reaches disk and the views only through the store's guarded
// save at fixed points; an error drops whatever was not saved. It runs on the
// main thread and leaves it only at its awaits on the reader, the
// classifier, the preparer, the repository, the account store, the
// verification pool and the notification; after each it checks that its
// operation is still current, and a stale cycle ends with
// `CancellationError` and publishes nothing more. Every failing call either
// ends the cycle with its error or is recorded and passed over, as each
// stage says.

#include "Scrivla/PreDraft/InboxPreDraftStore.h"

#include "ScrivlaCore/Context/ReplyVerificationEngine.h"
#include "ScrivlaCore/Model/DraftInput.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftState.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <expected>
#include <optional>

namespace scrivla {

class PreDraftWorkCycle {
public:
    // Per cycle: at most 4 candidates read per account and 16 in all, a queue
    // of 20 kept, 3 replies generated.
    static constexpr qsizetype candidatesPerAccount = 4;
    static constexpr qsizetype readsPerCycle = 16;
    static constexpr qsizetype queueKept = 20;
    static constexpr int generationsPerCycle = 3;
    static constexpr qint64 scanWindowSeconds = 21'600;
    static constexpr qint64 unreadableRetrySeconds = 60;
    static constexpr qint64 unreadableAttempts = 3;
    static constexpr qint64 editedRepliesLimit = 30;
    static constexpr qint64 queueBusyNextCheckSeconds = 60;

    static inline const QString accountUnavailableText = QStringLiteral("Account unavailable");
    static inline const QString inboxUnavailableText = QStringLiteral("Inbox unavailable or syncing");
    static inline const QString messageUnavailableText = QStringLiteral("Message unavailable or syncing");
    static inline const QString recheckFailedText = QStringLiteral("Could not recheck prepared reply");
    static inline const QString notificationIdentifier = QStringLiteral("scrivla-predrafts");
    static inline const QString notificationTitle = QStringLiteral("Scrivla replies are ready");

    PreDraftWorkCycle(InboxPreDraftStore& store, InboxPreDraftStore::Operation operation);
    PreDraftWorkCycle(const PreDraftWorkCycle&) = delete;
    PreDraftWorkCycle& operator=(const PreDraftWorkCycle&) = delete;

    // The whole cycle; returns at one of its end points or throws.
    QCoro::Task<void> run();

    // The notification's text for `prepared` replies.
    static QString notificationBody(qint64 prepared);
    // The retry date after the daily-limit refusal: the next midnight UTC.
    static QDateTime nextMidnightUTC(const QDateTime& now);

private:
    // What the queue stage leaves for the rest of the cycle.
    enum class QueueStage { nothingQueued, nothingDue, generate, paused };
    // How the generation loop ended (an error that ends the cycle throws).
    enum class LoopEnd { finished, queueBusy, dailyLimit };
    // What one queued message leaves the loop to do.
    enum class Step { next, stop, queueBusy, dailyLimit };
    // A Mail read that succeeded or failed; a failure is sorted, never lost.
    template <typename T>
    using MailRead = std::expected<T, std::exception_ptr>;

    // The message being generated, from its reading to its storing.
    struct Generation {
        InboxQueuedMessage message;
        InboxMailContent content;
        ReplyContextPreparer::Result prepared;
        DraftInput input;
        std::optional<qint64> successfulBefore;
        QString dayBefore;
    };

    QDateTime now() const;
    // The currency check: the cycle's token first, then the store's check.
    void current() const;
    QCoro::Task<void> save();
    void noteAccountError(const QString& accountID, const QString& text);
    // A failed Mail read: Automation refused or a cancellation ends the
    // cycle (as new errors); anything else is noted for the account, after a
    // currency check when `checkFirst`, and the cycle goes on.
    void sortMailFailure(const std::exception_ptr& failure, const QString& accountID, const QString& text,
                         bool checkFirst);
    template <typename T>
    static QCoro::Task<MailRead<T>> attempt(QCoro::Task<T> call);
    std::optional<PreDraftHistoryEntry> historyEntry(const QString& messageKey) const;
    // Takes every entry of the same job off the working state's queue.
    void unqueue(const InboxQueuedMessage& message);

    // Loading, gates, accounts and the scan.
    QCoro::Task<bool> loadAndCheckGates();
    QCoro::Task<bool> listAccounts();
    QCoro::Task<void> scanAccount(QString accountID);
    void recordUnreadable(const InboxEnvelope& listed);
    QCoro::Task<void> classify(InboxMailContent content, InboxEnvelope listed, QString accountID);
    QCoro::Task<void> queueCandidate(InboxMailContent content, InboxEnvelope envelope,
                                     PreDraftClassification classification);
    QCoro::Task<void> endScan();

    // The prepared reply re-check and the queue.
    QCoro::Task<void> recheckReply();
    QCoro::Task<QueueStage> queueStage();
    QCoro::Task<void> handToService();

    // Generation, verification and storing.
    QCoro::Task<LoopEnd> generationLoop();
    QCoro::Task<Step> generate(InboxQueuedMessage message);
    QCoro::Task<Step> storeReply(Generation generation, QList<DraftSuggestion> suggestions);
    // Whether the message is still as it was before its generation (a Mail
    // error counts as a change).
    QCoro::Task<bool> unchangedAfterGeneration(const Generation& generation);
    QCoro::Task<QList<ReplyVerificationEngine::Result>> verify(const Generation& generation,
                                                             QList<DraftSuggestion> suggestions);
    std::optional<QString> signature(const QString& accountID) const;
    void countSuccess(const Generation& generation);
    // Records a failed generation (or a failed save after one) and tells how
    // the cycle closes; any other error is rethrown after a save.
    QCoro::Task<Step> generationFailed(InboxQueuedMessage message, std::exception_ptr failure);

    // The end points.
    QCoro::Task<void> closeAfterLoop(LoopEnd end);
    QCoro::Task<void> endPointA();
    void endPointB();
    void endPointC();
    QCoro::Task<void> notifyReady();

    InboxPreDraftStore& m_store;
    const InboxPreDraftStore::Operation m_operation;

    InboxPreDraftState m_state;
    PreDraftAutomationSettings m_settings;
    QList<InboxQueuedMessage> m_queue;
    QDateTime m_since;
    QStringList m_accountOrder;
    qint64 m_accountsRead = 0;
    qint64 m_taken = 0;
    // The queue stage's choice for the generation loop.
    QList<InboxQueuedMessage> m_pending;
    QSet<QUuid> m_admitted;
    int m_attempted = 0;
    qint64 m_prepared = 0;
};

} // namespace scrivla

#pragma once
// The whole per-owner record of background pre-drafting, as one value: the
// switch and consent, chosen accounts, the daily allowance and its counters,
// the keys of messages already taken, the queue, the prepared replies, the
// history and the settings. The store changes it only through these
// operations (and by assigning fields), always on its own copy; none of them
// fails, and bounds are kept by dropping the oldest items or the newcomer.

#include "InboxEnvelope.h"
#include "InboxPreDraft.h"
#include "InboxQueuedMessage.h"
#include "PreDraftAutomationSettings.h"
#include "PreDraftHistoryEntry.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace scrivla {

// The message keys already taken or finished, oldest first, with a hash set
// beside the list: every read message and every allowance asks it.
class PreDraftProcessedKeys {
public:
    static constexpr qsizetype limit = 2000;

    PreDraftProcessedKeys() = default;
    explicit PreDraftProcessedKeys(QStringList keys);

    const QStringList& keys() const { return m_keys; }
    qsizetype size() const { return m_keys.size(); }
    bool contains(const QString& key) const { return m_members.contains(key); }
    bool hasDuplicates() const { return m_members.size() != m_keys.size(); }
    // Appends a key not yet present and keeps the last `limit`.
    void insert(const QString& key);
    // Takes the key out (a refunded attempt).
    void remove(const QString& key);

    bool operator==(const PreDraftProcessedKeys& other) const { return m_keys == other.m_keys; }

private:
    QStringList m_keys;
    QSet<QString> m_members;
};

struct InboxPreDraftState {
    static constexpr qsizetype repliesLimit = 30;
    static constexpr qsizetype queueLimit = 30;
    static constexpr qsizetype historyLimit = 256;
    static constexpr qsizetype accountsLimit = 5;

    QString ownerID;
    bool enabled = false;
    qint64 consentVersion = 0;
    QSet<QString> accountIDs;
    qint64 dailyLimit = 5;
    QString attemptsDay;
    qint64 attempts = 0;
    PreDraftProcessedKeys processed;
    QList<InboxPreDraft> replies; // newest first
    std::optional<QString> contextRevision;
    std::optional<PreDraftAutomationSettings> settings;
    std::optional<QList<InboxQueuedMessage>> queued;
    std::optional<QDateTime> watchStartedAt;
    std::optional<QDateTime> lastSuccessfulCheck;
    std::optional<QString> successfulDay;
    std::optional<qint64> successful;
    std::optional<QList<PreDraftHistoryEntry>> intelligenceHistory; // most recently updated first

    InboxPreDraftState() = default;
    explicit InboxPreDraftState(QString owner) : ownerID(std::move(owner)) {}

    bool operator==(const InboxPreDraftState&) const = default;

    // The settings, or the defaults when none are stored.
    PreDraftAutomationSettings automation() const { return settings.value_or(PreDraftAutomationSettings{}); }
    void setAutomation(PreDraftAutomationSettings value) { settings = std::move(value); }

    bool valid() const;
    // Daily housekeeping: expires day-old replies, drops week-old history and
    // six-hour-old or taken queue entries, rolls the day counters over.
    void prune(const QDateTime& now);
    // Prunes, then takes the message for preparation when the switch, the
    // account, today's allowance and the attempt cap allow and it was never
    // taken; true when it was taken (and counted).
    bool consume(const InboxEnvelope& envelope, const QDateTime& now);

    // Moves the history entry of the key; a retry date raises `retries` (at
    // most 3). The history order is kept.
    void transition(const QString& messageKey, PreDraftStatus status, PreDraftOutcome outcome, const QDateTime& now,
                    std::optional<QDateTime> retryAt = std::nullopt);
    // Inserts the entry in place of any with its key, latest update first
    // (equal dates: larger Mail id first), at most 256.
    void record(PreDraftHistoryEntry entry);
    void markProcessed(const QString& messageKey);
    // Removes matching unedited replies, keeps matching edited ones as
    // outdated without their context, and outdates their history entries.
    void invalidateReplies(const std::function<bool(const InboxPreDraft&)>& matches, PreDraftOutcome outcome,
                           const QDateTime& now);
    // Puts a new reply first unless an edited one has its id; keeps at most 30
    // by dropping the oldest unedited reply.
    void retain(InboxPreDraft reply);
    // Fails every generating entry as interrupted, remembers and unqueues its
    // message.
    void recoverInterruptedWork(const QDateTime& now);
    // Takes over the user's edits of the same owner's replies from `other`.
    void mergeUserEdits(const InboxPreDraftState* other);
    // Settles the envelope against its conversation: outdates older related
    // work and answers true when no newer message of it is known.
    bool observe(const InboxEnvelope& envelope, const QDateTime& now);

    json::Json toJson() const;
    static InboxPreDraftState fromJson(const json::Json& value);
};

} // namespace scrivla

#pragma once
// The record of one inbox message the engine has looked at: which message,
// its conversation, the classification and the key it was made under, and
// where its preparation stands. Identified by its message key.

#include "PreDraftClassification.h"
#include "PreDraftVocabulary.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace scrivla {

struct InboxEnvelope;

struct PreDraftHistoryEntry {
    QString messageKey;
    QString accountID;
    qint64 messageID = 0;
    QString conversationKey;
    QSet<QString> threadKeys;
    QString contextDigest;
    QDateTime receivedAt;
    QString classificationKey;
    std::optional<PreDraftClassification> classification;
    PreDraftStatus status = PreDraftStatus::queued;
    PreDraftOutcome outcome = PreDraftOutcome::classified;
    QDateTime updatedAt;
    std::optional<QDateTime> retryAt;
    qint64 retries = 0; // 0–3 in a valid entry

    bool operator==(const PreDraftHistoryEntry&) const = default;

    // A new entry for the envelope, updated now, with no retry.
    static PreDraftHistoryEntry make(const InboxEnvelope& envelope, const QString& contextDigest,
                                     const QString& classificationKey,
                                     const std::optional<PreDraftClassification>& classification,
                                     PreDraftStatus status, PreDraftOutcome outcome, const QDateTime& now);

    const QString& id() const { return messageKey; }
    // Key and digest lengths, a positive Mail id, at most 32 thread keys, a
    // valid classification when there is one, 0–3 retries.
    bool valid() const;

    json::Json toJson() const;
    static PreDraftHistoryEntry fromJson(const json::Json& value);
};

} // namespace scrivla

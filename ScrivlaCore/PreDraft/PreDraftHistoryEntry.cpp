/*
 * Builds, checks and serialises the history record of one message. make takes identity and thread
 * keys from the envelope and the state from its caller, while toJson and fromJson carry the same
 * fields under the same names and have to change together. Neither make nor fromJson calls valid,
 * so a caller that needs a checked entry has to call it.
 */
#include "PreDraftHistoryEntry.h"

#include "InboxEnvelope.h"
#include "PreDraftKeySet.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

PreDraftHistoryEntry PreDraftHistoryEntry::make(const InboxEnvelope& envelope, const QString& contextDigest,
                                                const QString& classificationKey,
                                                const std::optional<PreDraftClassification>& classification,
                                                PreDraftStatus status, PreDraftOutcome outcome, const QDateTime& now)
{
    // Designated initialisers must follow the order in which the struct declares its fields, here
    // and in fromJson.
    return {
        .messageKey = envelope.key(),
        .accountID = envelope.accountID,
        .messageID = envelope.id,
        .conversationKey = envelope.conversationKey(),
        .threadKeys = envelope.threadKeys(),
        .contextDigest = contextDigest,
        .receivedAt = envelope.receivedAt,
        .classificationKey = classificationKey,
        .classification = classification,
        .status = status,
        .outcome = outcome,
        .updatedAt = now,
        .retryAt = std::nullopt,
        .retries = 0,
    };
}

bool PreDraftHistoryEntry::valid() const
{
    // Lengths only: the characters of a key are not looked at. The account limit counts UTF-8
    // bytes, so 300 times "ü" makes 600 bytes and fails.
    if (messageKey.size() != 64 || accountID.isEmpty() || accountID.toUtf8().size() > 500 || messageID < 1)
        return false;
    if (conversationKey.size() != 64 || threadKeys.size() > 32)
        return false;
    // An empty set passes, but one key of another length makes the whole entry invalid.
    for (const QString& key : threadKeys)
        if (key.size() != 64)
            return false;
    if (contextDigest.size() != 64 || classificationKey.size() != 64)
        return false;
    // A missing classification is allowed, a present one has to pass its own check.
    if (classification && !classification->valid())
        return false;
    return retries >= 0 && retries <= 3 && updatedAt.isValid();
}

// QSet has no fixed iteration order, so the thread keys are sorted before they are written.
json::Json PreDraftHistoryEntry::toJson() const
{
    return json::ObjectWriter()
        .set("messageKey", messageKey)
        .set("accountID", accountID)
        .set("messageID", messageID)
        .set("conversationKey", conversationKey)
        .set("threadKeys", PreDraftKeySet::sorted(threadKeys))
        .set("contextDigest", contextDigest)
        .set("receivedAt", receivedAt)
        .set("classificationKey", classificationKey)
        .setOptional("classification", classification)
        .set("status", status)
        .set("outcome", outcome)
        .set("updatedAt", updatedAt)
        .setOptional("retryAt", retryAt)
        .set("retries", retries)
        .take();
}

// Repeated thread keys in the stored list collapse in the set, so the limit of 32 in valid applies
// to distinct keys. The values are taken as read, without a check of lengths or ranges.
PreDraftHistoryEntry PreDraftHistoryEntry::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {
        .messageKey = reader.required<QString>("messageKey"),
        .accountID = reader.required<QString>("accountID"),
        .messageID = reader.required<qint64>("messageID"),
        .conversationKey = reader.required<QString>("conversationKey"),
        .threadKeys = PreDraftKeySet::fromList(reader.required<QStringList>("threadKeys")),
        .contextDigest = reader.required<QString>("contextDigest"),
        .receivedAt = reader.required<QDateTime>("receivedAt"),
        .classificationKey = reader.required<QString>("classificationKey"),
        .classification = reader.optional<PreDraftClassification>("classification"),
        .status = reader.required<PreDraftStatus>("status"),
        .outcome = reader.required<PreDraftOutcome>("outcome"),
        .updatedAt = reader.required<QDateTime>("updatedAt"),
        .retryAt = reader.optional<QDateTime>("retryAt"),
        .retries = reader.required<qint64>("retries"),
    };
}

} // namespace scrivla

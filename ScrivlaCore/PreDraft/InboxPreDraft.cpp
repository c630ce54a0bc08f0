/*
 * Builds one prepared reply from a selected message, works out the text to show and whether the
 * reply still fits a message, and converts it to and from JSON. `make` stores a digest of the
 * message's context and `matches` computes it afresh, so a message whose context changed no longer
 * matches. User edits are laid over the suggestions in `replyText` and leave the stored
 * suggestions as they were. One edit is enough for `factCheckedSuggestions` to give nothing,
 * because the reports speak of the suggestions alone.
 */
#include "InboxPreDraft.h"

#include "InboxPreDraftPolicy.h"
#include "PreDraftKeySet.h"

#include "ScrivlaCore/Compose/SelectedMailMessage.h"
#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

InboxPreDraft InboxPreDraft::make(const QUuid& id, const SelectedMailMessage& message,
                                  QList<DraftSuggestion> suggestions, const QDateTime& createdAt,
                                  std::optional<QString> conversationKey, std::optional<QString> signature)
{
    InboxPreDraft reply;
    reply.id = id;
    reply.accountID = message.accountID();
    // Zero stands for "no Mail id". Such a reply never passes `matches`, which needs an id on the
    // message itself, and `validReply` refuses ids below 1, so a state holding it cannot be saved.
    reply.messageID = message.messageID().value_or(0);
    reply.subject = message.subject();
    reply.sender = message.sender();
    reply.contextDigest = InboxPreDraftPolicy::digest(message.context());
    reply.suggestions = std::move(suggestions);
    reply.createdAt = createdAt;
    reply.conversationKey = std::move(conversationKey);
    reply.signature = std::move(signature);
    return reply;
}

bool InboxPreDraft::hasUserEdits() const
{
    return userEdits && !userEdits->empty();
}

std::optional<QString> InboxPreDraft::replyText(qsizetype index) const
{
    if (index < 0 || index >= suggestions.size())
        return std::nullopt;
    if (userEdits) {
        // Edits are keyed by position as text, so index 1 looks up "1"; `validReply` accepts just
        // the keys "0" and "1".
        const auto edit = userEdits->find(QString::number(index));
        // Returning here skips the signature: the edit is already the whole text, and adding the
        // signature again would double it. An empty edit is returned as an empty text and does not
        // fall back to the suggestion.
        if (edit != userEdits->end())
            return edit->second;
    }
    const QString& text = suggestions.at(index).text;
    if (signature && !signature->isEmpty())
        return text + QStringLiteral("\n\n") + *signature;
    return text;
}

PreDraftStatus InboxPreDraft::displayStatus() const
{
    return status.value_or(PreDraftStatus::ready);
}

bool InboxPreDraft::isUsable() const
{
    return !status || *status == PreDraftStatus::ready || *status == PreDraftStatus::needsInformation;
}

std::optional<QList<DraftSuggestion>> InboxPreDraft::factCheckedSuggestions() const
{
    // Stricter than `isUsable`: a reply that needs information can be shown but does not count as
    // fact-checked.
    if (status && *status != PreDraftStatus::ready)
        return std::nullopt;
    // The equal sizes let the loop below index both lists with the same `i`; without this check a
    // short report list would be read past its end.
    if (hasUserEdits() || !verificationReports || suggestions.isEmpty()
        || verificationReports->size() != suggestions.size())
        return std::nullopt;
    for (qsizetype i = 0; i < suggestions.size(); ++i) {
        const ReplyVerificationReport& report = (*verificationReports)[i];
        // A report counts only for the text it was made from, so replacing a suggestion without
        // checking it again voids the whole result.
        if (!report.matches(suggestions[i].text) || report.state() != ReplyVerificationReport::State::ready)
            return std::nullopt;
    }
    return suggestions;
}

bool InboxPreDraft::matches(const SelectedMailMessage& message, const QDateTime& now) const
{
    if (!isUsable())
        return false;
    // The age in milliseconds, where 86'400'000 is 24 hours. Exactly 24 hours is already too old,
    // and a negative age means `createdAt` lies after `now`, as when the clock was set back.
    const qint64 age = createdAt.msecsTo(now);
    if (age >= 86'400'000 || age < 0)
        return false;
    if (accountID != message.accountID())
        return false;
    if (!message.messageID() || *message.messageID() != messageID)
        return false;
    // Last because it hashes the whole context, while the tests above only compare stored values.
    return contextDigest == InboxPreDraftPolicy::digest(message.context());
}

json::Json InboxPreDraft::toJson() const
{
    std::optional<QStringList> threadKeys;
    // A set has no fixed order; sorting gives equal sets the same JSON.
    if (sourceThreadKeys)
        threadKeys = PreDraftKeySet::sorted(*sourceThreadKeys);
    return json::ObjectWriter()
        .set("id", id)
        .set("accountID", accountID)
        .set("messageID", messageID)
        .set("subject", subject)
        .set("sender", sender)
        .set("contextDigest", contextDigest)
        .set("suggestions", suggestions)
        .set("createdAt", createdAt)
        .setOptional("conversationKey", conversationKey)
        .setOptional("signature", signature)
        .setOptional("replyContext", replyContext)
        .setOptional("contextEvidence", contextEvidence)
        .setOptional("contextIssues", contextIssues)
        .setOptional("verificationReports", verificationReports)
        .setOptional("status", status)
        .setOptional("sourceReceivedAt", sourceReceivedAt)
        .setOptional("sourceThreadKeys", threadKeys)
        .setOptional("userEdits", userEdits)
        .take();
}

// Reads the keys that `toJson` writes, so a key renamed in one must be renamed in the other.
// Ranges and lengths are not checked here; `InboxPreDraftState::valid` does that once the whole
// state is decoded.
InboxPreDraft InboxPreDraft::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    InboxPreDraft reply;
    reply.id = reader.required<QUuid>("id");
    reply.accountID = reader.required<QString>("accountID");
    reply.messageID = reader.required<qint64>("messageID");
    reply.subject = reader.required<QString>("subject");
    reply.sender = reader.required<QString>("sender");
    reply.contextDigest = reader.required<QString>("contextDigest");
    reply.suggestions = reader.required<QList<DraftSuggestion>>("suggestions");
    reply.createdAt = reader.required<QDateTime>("createdAt");
    reply.conversationKey = reader.optional<QString>("conversationKey");
    reply.signature = reader.optional<QString>("signature");
    reply.replyContext = reader.optional<ReplyContextPlan>("replyContext");
    reply.contextEvidence = reader.optional<QList<SmartReplyContext::Evidence>>("contextEvidence");
    reply.contextIssues = reader.optional<QList<SmartReplyContext::Issue>>("contextIssues");
    reply.verificationReports = reader.optional<QList<ReplyVerificationReport>>("verificationReports");
    reply.status = reader.optional<PreDraftStatus>("status");
    reply.sourceReceivedAt = reader.optional<QDateTime>("sourceReceivedAt");
    if (const auto keys = reader.optional<QStringList>("sourceThreadKeys"))
        reply.sourceThreadKeys = PreDraftKeySet::fromList(*keys);
    reply.userEdits = reader.optional<std::map<QString, QString>>("userEdits");
    return reply;
}

} // namespace scrivla

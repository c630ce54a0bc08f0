#pragma once
// One prepared reply: the suggestions drafted ahead of time for one inbox
// message, what identifies that message, the context used, the check of each
// suggestion, its status and the user's edits. Checks nothing itself; the
// state's validity rule bounds it.

#include "PreDraftVocabulary.h"

#include "ScrivlaCore/Context/ReplyContextPlan.h"
#include "ScrivlaCore/Context/ReplyVerificationReport.h"
#include "ScrivlaCore/Context/SmartReplyContext.h"
#include "ScrivlaCore/Model/DraftSuggestion.h"
#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <map>
#include <optional>

namespace scrivla {

class SelectedMailMessage;

struct InboxPreDraft {
    // Fixed at creation.
    QUuid id;
    QString accountID;
    qint64 messageID = 0;
    QString subject;
    QString sender;
    QString contextDigest; // of the source message's prompt text
    QList<DraftSuggestion> suggestions;
    QDateTime createdAt;
    std::optional<QString> conversationKey;
    std::optional<QString> signature;
    // Changed later by the state and the store.
    std::optional<ReplyContextPlan> replyContext;
    std::optional<QList<SmartReplyContext::Evidence>> contextEvidence;
    std::optional<QList<SmartReplyContext::Issue>> contextIssues;
    std::optional<QList<ReplyVerificationReport>> verificationReports; // one per suggestion
    std::optional<PreDraftStatus> status;                              // none counts as ready
    std::optional<QDateTime> sourceReceivedAt;
    std::optional<QSet<QString>> sourceThreadKeys;
    // The user's texts by suggestion position in decimal ("0", "1").
    std::optional<std::map<QString, QString>> userEdits;

    bool operator==(const InboxPreDraft&) const = default;

    // A new prepared reply for the message (Mail id 0 when it has none).
    static InboxPreDraft make(const QUuid& id, const SelectedMailMessage& message, QList<DraftSuggestion> suggestions,
                              const QDateTime& createdAt, std::optional<QString> conversationKey,
                              std::optional<QString> signature);

    // At least one edit (an empty map is none).
    bool hasUserEdits() const;
    PreDraftStatus displayStatus() const;
    // The text the user sees of suggestion `index`: the user's edit as
    // typed, else the suggestion followed by a blank line and the signature
    // (when one is set and not empty); none outside the suggestions.
    std::optional<QString> replyText(qsizetype index) const;
    // Absent, ready or needing information.
    bool isUsable() const;
    // The suggestions as stored when every one is unedited and fully
    // verified against its own text; none otherwise (all or nothing).
    std::optional<QList<DraftSuggestion>> factCheckedSuggestions() const;
    // Usable, under a day old and not from the future, of the same account and
    // Mail id, and made from the message's present content.
    bool matches(const SelectedMailMessage& message, const QDateTime& now) const;

    json::Json toJson() const;
    static InboxPreDraft fromJson(const json::Json& value);
};

} // namespace scrivla

#pragma once
// One generation request of the writing evaluation, as the run keeps it:
// the fixture and arm it asked for, the drafts it returned with a score each,
// the service's diagnostics, how long it took (and until its first preview)
// and the failure, if any. Made once by the run and never changed. Edited
// drafts are kept under "<record id>-<draft position>".

#include "WritingEvaluationScore.h"

#include "ScrivlaCore/Model/DraftSuggestion.h"
#include "ScrivlaCore/Model/ReplyEngineMetadata.h"
#include "ScrivlaCore/Support/JsonFwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace scrivla {

struct WritingEvaluationRecord {
    QString id;
    // The id of the fixture answered.
    QString fixture;
    bool personalized = false;
    // Empty for a failed request.
    QList<DraftSuggestion> suggestions;
    // One per suggestion, in the same order.
    QList<WritingEvaluationScore> scores;
    std::optional<ReplyEngineMetadata> diagnostics;
    double elapsedMs = 0;
    std::optional<double> firstPreviewMs;
    std::optional<QString> error;

    // "A1-1" for the second draft of record A1.
    static QString editKey(const QString& recordID, qsizetype position);
    QString editKey(qsizetype position) const { return editKey(id, position); }

    bool operator==(const WritingEvaluationRecord&) const = default;
    json::Json toJson() const;
    static WritingEvaluationRecord fromJson(const json::Json& value);
};

} // namespace scrivla

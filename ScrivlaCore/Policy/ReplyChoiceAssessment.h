#pragma once
// Whether the user must see both suggestions and choose, or whether the
// preferred one alone is enough. Fixed keyword rules classify a request by
// how much review it needs, its category and its topic.

#include "ScrivlaCore/Model/DraftSuggestion.h"
#include "ScrivlaCore/Model/ReplyChoicePreference.h"

#include "ScrivlaCore/Support/Enum.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace scrivla {

struct ReplyChoiceAssessment {
    enum class Review { routine, learnable, required };

    Review review = Review::routine;
    QString reason;   // shown beside the suggestions; empty for routine requests
    QString category; // "conflict", "sensitive", "decision", "several-questions", "long-request", "routine"
    QString topic;    // "orders", "returns", "meetings", "technical", "general"

    bool operator==(const ReplyChoiceAssessment&) const = default;

    // `message`: the mail being answered, or the open draft when
    // `isComposeDraft`; `directions`: the request's full directions;
    // `conflictingSources`: the saved references found disagree;
    // `sourceCount`: the saved documents planned for the request.
    static ReplyChoiceAssessment assess(const QString& message, const QString& directions, bool isComposeDraft,
                                        bool conflictingSources, qint64 sourceCount);

    // The key of a learned preference starts with this, e.g. "orders:routine".
    QString scope() const;

    bool needsChoice(const std::optional<ReplyChoicePreference>& preference, const QDateTime& now) const;

    // The preferred suggestion first; only that one when no choice is needed.
    QList<DraftSuggestion> presentedCandidates(const QList<DraftSuggestion>& suggestions,
                                               const std::optional<ReplyChoicePreference>& preference,
                                               const QDateTime& now) const;
};

QString rawValue(ReplyChoiceAssessment::Review review);
std::optional<ReplyChoiceAssessment::Review> fromRawValue(std::type_identity<ReplyChoiceAssessment::Review>,
                                                         const QString& raw);
constexpr std::array<ReplyChoiceAssessment::Review, 3> allCases(std::type_identity<ReplyChoiceAssessment::Review>)
{
    using R = ReplyChoiceAssessment::Review;
    return {R::routine, R::learnable, R::required};
}

} // namespace scrivla

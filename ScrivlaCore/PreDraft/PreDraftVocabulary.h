#pragma once
// The closed vocabularies of the pre-draft engine: what kind of mail a
// message is, what the engine does with it, which rule decided, where its
// preparation stands and how the last step ended. Raw values are the case
// names; the cases a user sees carry their fixed English text.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>

namespace scrivla {

enum class PreDraftCategory {
    requiresReply,
    support,
    scheduling,
    information,
    complaint,
    newsletter,
    automated,
    receipt,
    noReply,
    uncertain,
};

enum class PreDraftDisposition { generate, skip, review };

enum class PreDraftReason {
    handled,
    excluded,
    noReplySender,
    mailingList,
    automaticResponse,
    transaction,
    marketing,
    acknowledgement,
    explicitNoReply,
    directedRequest,
    meaningfulQuestion,
    reportedProblem,
    semanticRequest,
    uncertain,
    incomplete,
    filteringDisabled,
};

enum class PreDraftStatus { queued, generating, ready, needsInformation, outdated, failed, skipped };

enum class PreDraftOutcome {
    classified,
    ready,
    factualGaps,
    newerMessage,
    answered,
    sourceChanged,
    expired,
    requestFailed,
    interrupted,
    queueBusy,
    unavailable,
};

constexpr std::array<PreDraftCategory, 10> allCases(std::type_identity<PreDraftCategory>)
{
    using C = PreDraftCategory;
    return {C::requiresReply, C::support,    C::scheduling, C::information, C::complaint,
            C::newsletter,    C::automated,  C::receipt,    C::noReply,     C::uncertain};
}
constexpr std::array<PreDraftStatus, 7> allCases(std::type_identity<PreDraftStatus>)
{
    using S = PreDraftStatus;
    return {S::queued, S::generating, S::ready, S::needsInformation, S::outdated, S::failed, S::skipped};
}

QString rawValue(PreDraftCategory value);
QString rawValue(PreDraftDisposition value);
QString rawValue(PreDraftReason value);
QString rawValue(PreDraftStatus value);
QString rawValue(PreDraftOutcome value);
std::optional<PreDraftCategory> fromRawValue(std::type_identity<PreDraftCategory>, const QString& raw);
std::optional<PreDraftDisposition> fromRawValue(std::type_identity<PreDraftDisposition>, const QString& raw);
std::optional<PreDraftReason> fromRawValue(std::type_identity<PreDraftReason>, const QString& raw);
std::optional<PreDraftStatus> fromRawValue(std::type_identity<PreDraftStatus>, const QString& raw);
std::optional<PreDraftOutcome> fromRawValue(std::type_identity<PreDraftOutcome>, const QString& raw);

QString title(PreDraftCategory value);
QString title(PreDraftStatus value);
QString explanation(PreDraftReason value);
QString explanation(PreDraftOutcome value);

} // namespace scrivla

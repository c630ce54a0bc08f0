#pragma once
// The error vocabulary of the hosted service: one fixed message per case and
// whether a failed draft may be generated again with the same instructions.

#include "ScrivlaCore/Support/Error.h"

#include <QString>

namespace scrivla {

enum class ManagedServiceErrorCase {
    researchUnavailable,
    researchNoSources,
    researchIncomplete,
    researchInvalidSources,
    researchConfiguration,
    researchTimeout,
    translationUnavailable,
    translationMultipleReplies,
    clarificationRequired,
    preDraftDailyLimit,
    preDraftQueueBusy,
    preDraftQueueStale,
    sharedDailyLimit,
    notConfigured,
    signInRequired,
    invalidCallback,
    emailVerificationRequired,
    limitReached,
    budgetExhausted,
    unavailable,
    authenticationUnavailable,
    invalidResponse,
    refused,
    timeout,
    offline,
    connectionLost,
    invalidInput,
    accessDenied,
    providerBusy,
    providerConfiguration,
    generationFailed,
    incompleteReply,
    replyValidationFailed,
    generationInterrupted,
    requestInProgress,
};

QString userMessage(ManagedServiceErrorCase code);
// True for the transient failures after which the same draft may be tried again.
bool canRetryDraft(ManagedServiceErrorCase code);

class ManagedServiceError : public CaseError<ManagedServiceErrorCase> {
public:
    using CaseError::CaseError;
    bool canRetryDraft() const { return scrivla::canRetryDraft(code()); }
};

} // namespace scrivla

#pragma once
// Why a generation request was refused, one user message per case. Most cases
// belong to a direct provider path; request validation and the transport raise
// the live ones.

#include "ScrivlaCore/Support/Error.h"

#include <QString>

namespace scrivla {

enum class AIProviderErrorCase {
    missingKey,
    invalidKey,
    emptyInput,
    inputTooLong,
    invalidCredentials,
    modelUnavailable,
    rateLimited,
    quotaExceeded,
    offline,
    timeout,
    providerUnavailable,
    contextTooLong,
    invalidResponse,
    refused,
    incomplete,
    accessDenied,
    requestFailed,
};
QString userMessage(AIProviderErrorCase code);

class AIProviderError : public CaseError<AIProviderErrorCase> {
public:
    using CaseError::CaseError;
};

} // namespace scrivla

#pragma once
// Errors of generation input and of the direct OpenAI path, one user message
// per case.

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

#pragma once
// Errors of the on-device engines and of Private Mode, one user message per
// case.

#include "ScrivlaCore/Support/Error.h"

#include <QString>

namespace scrivla {

enum class PrivateAIErrorCase {
    incompatible,
    intelligenceOff,
    modelNotReady,
    unsupportedLanguage,
    contextTooLong,
    busy,
    refused,
    unavailable,
    timedOut,
    cloudBlocked,
    researchUnavailable,
    backgroundPaused,
    qualityCheckFailed,
};
QString userMessage(PrivateAIErrorCase code);

class PrivateAIError : public CaseError<PrivateAIErrorCase> {
public:
    using CaseError::CaseError;
};

} // namespace scrivla

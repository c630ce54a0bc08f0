#pragma once
// The reasons an insertion into a Mail draft is refused. A refusal is thrown
// as `InsertionRefusal`; its raw value is the message the user sees. Callers
// decide by the case, never by the text.

#include "ScrivlaCore/Support/Enum.h"
#include "ScrivlaCore/Support/Error.h"

#include <QString>

#include <array>
#include <optional>
#include <type_traits>

namespace scrivla {

enum class InsertionRefusalCase {
    noCompose,
    staleSession,
    headersUnavailable,
    contextUnavailable,
    bodyNotFocused,
    selectedContent,
    unsafeLocation,
    unsupportedEditor,
    clipboardUnavailable,
    modalSheet,
    emptyResponse,
    tooLarge,
    validationFailed,
};

inline constexpr std::array<InsertionRefusalCase, 13> allCases(std::type_identity<InsertionRefusalCase>)
{
    using enum InsertionRefusalCase;
    return {noCompose,         staleSession, headersUnavailable, contextUnavailable, bodyNotFocused,
            selectedContent,   unsafeLocation, unsupportedEditor, clipboardUnavailable, modalSheet,
            emptyResponse,     tooLarge,     validationFailed};
}

// The user message, which is also the raw value.
QString userMessage(InsertionRefusalCase refusal);
QString rawValue(InsertionRefusalCase refusal);
std::optional<InsertionRefusalCase> fromRawValue(std::type_identity<InsertionRefusalCase>, const QString& raw);

class InsertionRefusal : public CaseError<InsertionRefusalCase> {
public:
    using CaseError::CaseError;
};

} // namespace scrivla

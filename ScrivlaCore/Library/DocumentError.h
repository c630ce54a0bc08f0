#pragma once
// The one error vocabulary of importing documents, storing the library and
// checking the documents of a request, one user message per case.

#include "ScrivlaCore/Support/Error.h"

#include <QString>

namespace scrivla {

enum class DocumentErrorCase {
    unsupported,
    tooLarge,
    unreadable,
    lockedPDF,
    tooManyPages,
    noText,
    tooMuchText,
    contextTooLong,
    libraryFull,
    damagedLibrary,
    libraryLocked,
    libraryBusy,
    // No secret store runs to keep the library's key.
    noSecretStore,
};
QString userMessage(DocumentErrorCase code);

class DocumentError : public CaseError<DocumentErrorCase> {
public:
    using CaseError::CaseError;
};

} // namespace scrivla

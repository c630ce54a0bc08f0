#pragma once
// The errors of reading the message selected in Mail and of opening a reply
// to it, one user message per case.

#include "ScrivlaCore/Support/Error.h"

#include <QString>

namespace scrivla {

enum class SelectedMailErrorCase {
    selection,
    empty,
    tooLong,
    permission,
    unavailable,
    viewerRequired,
};
QString userMessage(SelectedMailErrorCase code);

class SelectedMailError : public CaseError<SelectedMailErrorCase> {
public:
    using CaseError::CaseError;
};

} // namespace scrivla

#pragma once
// Why captured screen text cannot be used for a reply, one user message per
// case.

#include "ScrivlaCore/Support/Error.h"

#include <QString>

namespace scrivla {

enum class CaptureContextErrorCase {
    empty,
    tooLarge,
    tooMany,
    sensitive,
    expired,
    differentReply,
    uncertain,
    ambiguousShipment,
};
QString userMessage(CaptureContextErrorCase code);

class CaptureContextError : public CaseError<CaptureContextErrorCase> {
public:
    using CaseError::CaseError;
};

} // namespace scrivla

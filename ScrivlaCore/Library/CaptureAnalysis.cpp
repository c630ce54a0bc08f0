/*
 * Decides whether a capture needs checking: one uncertain line, one redaction or one flagged field
 * suffices.
 */
#include "CaptureAnalysis.h"

#include <algorithm>

namespace scrivla {

bool CaptureAnalysis::requiresReview() const
{
    return !uncertainLines.isEmpty() || redactionCount > 0
        || std::ranges::any_of(fields, [](const CaptureField& field) { return field.needsReview; });
}

} // namespace scrivla

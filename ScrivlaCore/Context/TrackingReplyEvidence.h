#pragma once
// Catches, before generation, a request to give the correspondent a tracking
// number that none of the available texts holds, so that none is invented.

#include "ScrivlaCore/Library/DocumentContext.h"

#include <QList>
#include <QString>

namespace scrivla::TrackingReplyEvidence {

// True when the user's own instruction asks to add a tracking number and
// neither the newest message, the instruction nor a document holds one.
bool missingForInstruction(const QString& message, const QString& directions, const QList<DocumentContext>& documents,
                           bool isComposeDraft);

} // namespace scrivla::TrackingReplyEvidence

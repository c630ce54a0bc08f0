#pragma once
// One inbox message read whole from Mail: the message as generation uses it,
// its header block, the conversation identifiers taken from the headers and
// whether the body came complete.

#include "ScrivlaCore/Compose/SelectedMailMessage.h"

#include <QString>
#include <QStringList>

namespace scrivla {

struct InboxMailContent {
    SelectedMailMessage message;
    QString headers; // at most 100,000 UTF-16 units
    QString conversationID;
    QStringList relatedMessageIDs; // at most 28
    // False when Mail's body was longer than 15,000 characters and the
    // message holds only its first 12,000.
    bool isComplete = false;

    bool operator==(const InboxMailContent&) const = default;
};

} // namespace scrivla

#pragma once
// The job under which the hosted service's pre-draft queue tracks one
// background generation: a stable request id and three digests, nothing of
// the message's content.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>
#include <QUuid>

namespace scrivla {

struct InboxEnvelope;

struct PreDraftQueueJob {
    QUuid requestID;
    QString messageKey;
    QString conversationKey;
    QString contextDigest;

    bool operator==(const PreDraftQueueJob&) const = default;

    // The job of one message for one owner: the same envelope, owner and
    // context (up to surrounding white space) give an equal job on every run.
    static PreDraftQueueJob make(const InboxEnvelope& envelope, const QString& owner, const QString& context);

    json::Json toJson() const;
    static PreDraftQueueJob fromJson(const json::Json& value);
};

} // namespace scrivla

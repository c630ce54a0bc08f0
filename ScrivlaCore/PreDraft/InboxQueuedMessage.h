#pragma once
// One message in the local pre-draft queue: its envelope, its service job,
// its place in the work order and, once known, its classification.

#include "InboxEnvelope.h"
#include "PreDraftClassification.h"
#include "PreDraftQueueJob.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <optional>

namespace scrivla {

struct InboxQueuedMessage {
    InboxEnvelope envelope;
    PreDraftQueueJob job;
    qint64 priority = 0; // higher goes first
    std::optional<PreDraftClassification> classification;

    bool operator==(const InboxQueuedMessage&) const = default;

    json::Json toJson() const;
    static InboxQueuedMessage fromJson(const json::Json& value);
};

} // namespace scrivla

#pragma once
// The pre-draft queue's answer to a batch of jobs: which request ids it took
// and the day's counts. Reading checks only the JSON form; the service client
// checks the answer against the jobs it sent.

#include "PreDraftUsage.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QList>
#include <QUuid>

namespace scrivla {

struct PreDraftQueueResponse {
    QList<QUuid> accepted;
    PreDraftUsage usage;

    bool operator==(const PreDraftQueueResponse&) const = default;

    static PreDraftQueueResponse fromJson(const json::Json& value);
};

} // namespace scrivla

/*
 * Reads the accepted request ids and the usage from JSON, both as required fields.
 */
#include "PreDraftQueueResponse.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

PreDraftQueueResponse PreDraftQueueResponse::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QList<QUuid>>("accepted"), reader.required<PreDraftUsage>("usage")};
}

} // namespace scrivla

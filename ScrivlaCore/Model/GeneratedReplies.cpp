/*
 * Reads a cloud answer from JSON, where the suggestions are required but the diagnostics may be
 * absent.
 */
#include "GeneratedReplies.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

GeneratedReplies GeneratedReplies::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QList<DraftSuggestion>>("suggestions"), reader.optional<ReplyEngineMetadata>("diagnostics")};
}

} // namespace scrivla

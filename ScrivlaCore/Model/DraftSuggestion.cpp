/*
 * Writes a suggestion as a JSON object and reads it back; both keys must match between the two,
 * and reading requires both.
 */
#include "DraftSuggestion.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

json::Json DraftSuggestion::toJson() const
{
    return json::ObjectWriter().set("label", label).set("text", text).take();
}

DraftSuggestion DraftSuggestion::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QString>("label"), reader.required<QString>("text")};
}

} // namespace scrivla

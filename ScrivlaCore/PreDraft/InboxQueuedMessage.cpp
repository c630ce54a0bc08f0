/*
 * Converts a queued message to and from JSON under the same four names; the classification alone
 * may be absent.
 */
#include "InboxQueuedMessage.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

json::Json InboxQueuedMessage::toJson() const
{
    return json::ObjectWriter()
        .set("envelope", envelope)
        .set("job", job)
        .set("priority", priority)
        .setOptional("classification", classification)
        .take();
}

InboxQueuedMessage InboxQueuedMessage::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // The values are positional and must follow the declaration order of the members.
    return {reader.required<InboxEnvelope>("envelope"), reader.required<PreDraftQueueJob>("job"),
            reader.required<qint64>("priority"), reader.optional<PreDraftClassification>("classification")};
}

} // namespace scrivla

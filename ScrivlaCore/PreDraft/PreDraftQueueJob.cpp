/*
 * Derives a queue job from an envelope, an owner and the reply context, and converts it to and
 * from JSON under matching field names.
 */
#include "PreDraftQueueJob.h"

#include "InboxEnvelope.h"
#include "InboxPreDraftPolicy.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

PreDraftQueueJob PreDraftQueueJob::make(const InboxEnvelope& envelope, const QString& owner, const QString& context)
{
    // Filled by position: two swapped strings would still compile, so the order here and in
    // fromJson must follow the struct.
    return {envelope.requestID(owner), envelope.key(), envelope.conversationKey(),
            InboxPreDraftPolicy::requestDigest(context)};
}

json::Json PreDraftQueueJob::toJson() const
{
    return json::ObjectWriter()
        .set("requestID", requestID)
        .set("messageKey", messageKey)
        .set("conversationKey", conversationKey)
        .set("contextDigest", contextDigest)
        .take();
}

PreDraftQueueJob PreDraftQueueJob::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QUuid>("requestID"), reader.required<QString>("messageKey"),
            reader.required<QString>("conversationKey"), reader.required<QString>("contextDigest")};
}

} // namespace scrivla

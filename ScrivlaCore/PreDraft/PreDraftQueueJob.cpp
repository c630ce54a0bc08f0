#include "PreDraftQueueJob.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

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

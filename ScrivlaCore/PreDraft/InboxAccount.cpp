/*
 * Turns an account into a JSON object and back; both directions use the same two keys, `id` and
 * `name`.
 */
#include "InboxAccount.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

json::Json InboxAccount::toJson() const
{
    return json::ObjectWriter().set("id", id).set("name", name).take();
}

InboxAccount InboxAccount::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QString>("id"), reader.required<QString>("name")};
}

} // namespace scrivla

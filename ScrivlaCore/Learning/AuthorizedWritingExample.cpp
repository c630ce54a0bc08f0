/*
 * Writes a style example as a JSON object with two fields and reads it back through `required`, so
 * neither key is optional.
 */
#include "AuthorizedWritingExample.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

json::Json AuthorizedWritingExample::toJson() const
{
    return json::ObjectWriter().set("text", text).set("language", language).take();
}

AuthorizedWritingExample AuthorizedWritingExample::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QString>("text"), reader.required<QString>("language")};
}

} // namespace scrivla

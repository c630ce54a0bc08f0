/*
 * Stores one labelled value as a JSON object and reads it back under the same three keys, all of
 * them required.
 */
#include "CaptureField.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

json::Json CaptureField::toJson() const
{
    return json::ObjectWriter().set("label", label).set("value", value).set("needsReview", needsReview).take();
}

CaptureField CaptureField::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QString>("label"), reader.required<QString>("value"), reader.required<bool>("needsReview")};
}

} // namespace scrivla

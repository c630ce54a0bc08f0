#include "SmartReplyContext.h"

namespace scrivla {

using Kind = SmartReplyContext::Issue::Kind;

QString rawValue(Kind kind)
{
    switch (kind) {
    case Kind::missing: return QStringLiteral("missing");
    case Kind::conflict: return QStringLiteral("conflict");
    case Kind::historical: return QStringLiteral("historical");
    case Kind::ambiguous: return QStringLiteral("ambiguous");
    }
    return {};
}

std::optional<Kind> fromRawValue(std::type_identity<Kind>, const QString& raw)
{
    return caseWithRawValue<Kind>(raw);
}

json::Json SmartReplyContext::Issue::toJson() const
{
    return json::ObjectWriter().set("kind", kind).set("detail", detail).set("sourceIDs", sourceIDs).take();
}

SmartReplyContext::Issue SmartReplyContext::Issue::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<Kind>("kind"), reader.required<QString>("detail"),
            reader.required<QList<QUuid>>("sourceIDs")};
}

} // namespace scrivla

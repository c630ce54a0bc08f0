/*
 * Converts a log entry to and from its JSON object, and its action to and from the string that
 * names it.
 */
#include "RecentActivity.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

QString rawValue(RecentActivityAction action)
{
    switch (action) {
    case RecentActivityAction::inserted: return QStringLiteral("inserted");
    case RecentActivityAction::copied: return QStringLiteral("copied");
    case RecentActivityAction::preDraft: return QStringLiteral("preDraft");
    }
    // Reached only with a value outside the enumeration.
    return {};
}

std::optional<RecentActivityAction> fromRawValue(std::type_identity<RecentActivityAction>, const QString& raw)
{
    return caseWithRawValue<RecentActivityAction>(raw);
}

json::Json RecentActivity::toJson() const
{
    return json::ObjectWriter()
        .set("id", id)
        .set("date", date)
        .set("action", action)
        .set("privateAI", privateAI)
        .setOptional("subject", subject)
        .take();
}

RecentActivity RecentActivity::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // The braces fill the fields in the order the struct declares them, so a field moved there
    // must move here too. A missing subject is allowed; the other four are required.
    return {reader.required<QUuid>("id"), reader.required<QDateTime>("date"), reader.required<Action>("action"),
            reader.required<bool>("privateAI"), reader.optional<QString>("subject")};
}

} // namespace scrivla

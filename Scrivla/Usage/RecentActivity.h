#pragma once
// One entry of the recent activity log: a reply inserted into Mail, a reply
// copied, or a prepared pre-draft the user copied.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace scrivla {

enum class RecentActivityAction { inserted, copied, preDraft };

QString rawValue(RecentActivityAction action);
std::optional<RecentActivityAction> fromRawValue(std::type_identity<RecentActivityAction>, const QString& raw);
constexpr std::array<RecentActivityAction, 3> allCases(std::type_identity<RecentActivityAction>)
{
    return {RecentActivityAction::inserted, RecentActivityAction::copied, RecentActivityAction::preDraft};
}

struct RecentActivity {
    using Action = RecentActivityAction;

    QUuid id;
    QDateTime date;
    Action action = Action::inserted;
    // Generated in Private Mode.
    bool privateAI = false;
    // Only while the user lets subjects be shown.
    std::optional<QString> subject;

    bool operator==(const RecentActivity&) const = default;
    json::Json toJson() const;
    static RecentActivity fromJson(const json::Json& value);
};

} // namespace scrivla

#pragma once
// What the smart context found for one reply request. Its issue records are
// stored with prepared inbox replies, so they have a fixed JSON form.

#include "ScrivlaCore/Support/Enum.h"
#include "ScrivlaCore/Support/Json.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace scrivla {

struct SmartReplyContext {
    // A problem that drafting and verification must respect.
    struct Issue {
        enum class Kind { missing, conflict, historical, ambiguous };

        Kind kind = Kind::missing;
        QString detail;
        QList<QUuid> sourceIDs;

        bool operator==(const Issue&) const = default;

        // Every key is required; an unknown kind fails.
        json::Json toJson() const;
        static Issue fromJson(const json::Json& value);
    };
};

QString rawValue(SmartReplyContext::Issue::Kind kind);
std::optional<SmartReplyContext::Issue::Kind> fromRawValue(std::type_identity<SmartReplyContext::Issue::Kind>,
                                                           const QString& raw);
constexpr std::array<SmartReplyContext::Issue::Kind, 4> allCases(std::type_identity<SmartReplyContext::Issue::Kind>)
{
    using K = SmartReplyContext::Issue::Kind;
    return {K::missing, K::conflict, K::historical, K::ambiguous};
}

} // namespace scrivla

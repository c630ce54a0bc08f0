#pragma once
// One drafted reply. Its identity is its label: "Natural" for the first,
// default suggestion and "Alternative" for the second.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>

namespace scrivla {

struct DraftSuggestion {
    QString label;
    QString text;

    static inline const QString naturalLabel = QStringLiteral("Natural");
    static inline const QString alternativeLabel = QStringLiteral("Alternative");

    const QString& id() const { return label; }

    bool operator==(const DraftSuggestion&) const = default;

    json::Json toJson() const;
    static DraftSuggestion fromJson(const json::Json& value);
};

} // namespace scrivla

#pragma once
// One source the research service cited for a reply.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace scrivla {

struct ResearchSource {
    QString title;
    QString url; // as the service sent it

    bool operator==(const ResearchSource&) const = default;

    // The link when it is safe to show and open: https written in lower case,
    // no user or password, the default port, and a public dotted host name
    // (no bare numeric or bracketed address, no local-only name such as
    // localhost or *.internal). At most 2,048 units.
    static std::optional<QUrl> safeURL(const QString& string);

    json::Json toJson() const;
    static ResearchSource fromJson(const json::Json& value);
};

} // namespace scrivla

#pragma once
// One Mail account that can be chosen for inbox pre-drafts.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>

namespace scrivla {

struct InboxAccount {
    QString id;   // Mail's identifier of the account
    QString name; // as Mail shows it

    bool operator==(const InboxAccount&) const = default;

    json::Json toJson() const;
    static InboxAccount fromJson(const json::Json& value);
};

} // namespace scrivla

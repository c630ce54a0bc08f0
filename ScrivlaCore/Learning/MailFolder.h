#pragma once
// One mailbox of one Mail account, as the Mail history reader lists it.
// Stored in the learning state, so its coded form is fixed: "accountID",
// "accountName", "addresses" and "path", all required.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>

#include <vector>

namespace scrivla {

struct MailFolder {
    QString accountID;
    QString accountName;
    // The account's e-mail addresses, in Mail's order.
    std::vector<QString> addresses;
    // Mailbox names from the account's top level down; empty: the account.
    std::vector<QString> path;

    // The account id, then each path component, each written as its UTF-8
    // byte length, ":" and the text. The length prefixes keep ids of
    // different folders apart even when names hold colons or digits.
    QString id() const;
    // "<account name> · <components joined by " / ">".
    QString title() const;

    bool operator==(const MailFolder&) const = default;

    json::Json toJson() const;
    static MailFolder fromJson(const json::Json& value);
};

} // namespace scrivla

#pragma once
// An excerpt of the user's own past mail, cleared for use as a style example.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>

namespace scrivla {

struct AuthorizedWritingExample {
    QString text;
    QString language; // a short language code

    bool operator==(const AuthorizedWritingExample&) const = default;

    json::Json toJson() const;
    static AuthorizedWritingExample fromJson(const json::Json& value);
};

} // namespace scrivla

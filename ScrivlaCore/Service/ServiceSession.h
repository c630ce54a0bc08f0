#pragma once
// A signed-in session of the hosted service, as the token endpoints return it
// and as the saved login keeps it. Its tokens are secrets: never log them.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>

#include <optional>

namespace scrivla {

struct ServiceSession {
    QString accessToken;
    double expiresAt = 0; // seconds since 1970-01-01 00:00 UTC
    std::optional<QString> refreshToken = std::nullopt;
    std::optional<QString> email = std::nullopt;

    bool operator==(const ServiceSession&) const = default;

    static constexpr qsizetype maximumTokenBytes = 8'192;

    // What a token endpoint may hand over: an access token of 1 to 8,192
    // UTF-8 bytes, a finite expiry later than `nowSeconds` (since 1970), and
    // a refresh token, if any, of at most 8,192 bytes.
    bool acceptable(double nowSeconds) const;

    // Keys "accessToken", "expiresAt", "refreshToken", "email"; the two
    // optional ones are left out when missing.
    json::Json toJson() const;
    static ServiceSession fromJson(const json::Json& value);
};

} // namespace scrivla

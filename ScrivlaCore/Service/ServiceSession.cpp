/*
 * Checks a session's tokens and expiry against the limits and converts the session to and from a
 * JSON object. Reading does not apply those limits, so code that takes a session from outside has
 * to call `acceptable` on it afterwards.
 */
#include "ServiceSession.h"

#include "ScrivlaCore/Support/Json.h"

#include <cmath>

namespace scrivla {

bool ServiceSession::acceptable(double nowSeconds) const
{
    const qsizetype accessBytes = accessToken.toUtf8().size();
    if (accessBytes < 1 || accessBytes > maximumTokenBytes)
        return false;
    // Positive infinity would pass the comparison, hence the finite test. An expiry equal to
    // `nowSeconds` counts as expired.
    if (!std::isfinite(expiresAt) || !(expiresAt > nowSeconds))
        return false;
    return !refreshToken || refreshToken->toUtf8().size() <= maximumTokenBytes;
}

json::Json ServiceSession::toJson() const
{
    return json::ObjectWriter()
        .set("accessToken", accessToken)
        .set("expiresAt", expiresAt)
        .setOptional("refreshToken", refreshToken)
        .setOptional("email", email)
        .take();
}

ServiceSession ServiceSession::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {
        .accessToken = reader.required<QString>("accessToken"),
        .expiresAt = reader.required<double>("expiresAt"),
        .refreshToken = reader.optional<QString>("refreshToken"),
        .email = reader.optional<QString>("email"),
    };
}

} // namespace scrivla

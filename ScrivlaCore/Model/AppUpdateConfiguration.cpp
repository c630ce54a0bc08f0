/*
 * Checks an update feed address part by part against fixed values, then the form of the key, and
 * refuses at the first mismatch.
 */
#include "AppUpdateConfiguration.h"

#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Support/UrlComponents.h"

namespace scrivla::AppUpdateConfiguration {

const QString& expectedHost()
{
    static const QString host = QStringLiteral("api.corvane.com");
    return host;
}

const QString& feedPath()
{
    static const QString path = QStringLiteral("/updates/appcast.xml");
    return path;
}

const QString& testingFeedPath()
{
    static const QString path = QStringLiteral("/updates/testing/appcast.xml");
    return path;
}

bool isValid(const QString& feed, const QString& publicKey)
{
    const auto url = UrlComponents::parse(feed);
    if (!url)
        return false;
    if (url->scheme != QStringLiteral("https"))
        return false;
    if (url->host != expectedHost())
        return false;
    if (url->user || url->password)
        return false;
    // Any written port is refused, even 443, the HTTPS default.
    if (url->port)
        return false;
    if (url->query || url->fragment)
        return false;
    // The path is compared in its encoded form, so an escaped spelling of the same path does not
    // match.
    if (url->percentEncodedPath != feedPath() && url->percentEncodedPath != testingFeedPath())
        return false;
    // 32 bytes take 44 Base64 characters, padding included.
    const auto key = text::strictBase64Decode(publicKey);
    return key && key->size() == publicKeyLength;
}

} // namespace scrivla::AppUpdateConfiguration

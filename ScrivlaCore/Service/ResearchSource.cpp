/*
 * Decides whether a cited address may become a link, and maps a source to and from JSON. The JSON
 * functions keep the address as plain text, so safeURL() has to be asked wherever a link is
 * needed.
 */
#include "ResearchSource.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/UrlComponents.h"

namespace scrivla {

std::optional<QUrl> ResearchSource::safeURL(const QString& string)
{
    static const Regex numericHost(QStringLiteral("^[0-9.]+$"));
    // Matches whole last labels only: "db.internal" is caught, "myinternal" and
    // "local.example.com" are not.
    static const Regex localHost(QStringLiteral("(?:^|\\.)(?:localhost|local|internal|test|invalid)$"));

    if (string.size() > 2'048)
        return std::nullopt;
    // The parts as written: QUrl would lower-case the scheme and hide "HTTPS".
    const auto parts = UrlComponents::parse(string);
    if (!parts || !parts->scheme || !parts->host)
        return std::nullopt;
    const QUrl url(string, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    if (*parts->scheme != QStringLiteral("https"))
        return std::nullopt;
    if (parts->user || parts->password)
        return std::nullopt;
    // A port written out as 443 passes like an absent one.
    if (parts->port && *parts->port != 443)
        return std::nullopt;
    // Lower-casing serves only the host checks, whose patterns are in lower case; the returned URL
    // is built from the original string.
    const QString host = parts->host->toLower();
    if (!host.contains(QLatin1Char('.')) || host.contains(QLatin1Char(':')))
        return std::nullopt;
    if (numericHost.contains(host) || localHost.contains(host))
        return std::nullopt;
    return url;
}

json::Json ResearchSource::toJson() const
{
    return json::ObjectWriter().set("title", title).set("url", url).take();
}

ResearchSource ResearchSource::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QString>("title"), reader.required<QString>("url")};
}

} // namespace scrivla

/*
 * Decides whether a saved session may be used again with the current service address. Both
 * addresses are reduced to a bare lower-case host, and these are compared directly or by their
 * places in the list of known hosts.
 */
#include "ServiceOriginPolicy.h"

#include "ScrivlaCore/Support/BuildConfiguration.h"
#include "ScrivlaCore/Support/UrlComponents.h"

namespace scrivla {

ServiceOriginPolicy::ServiceOriginPolicy(QStringList knownHosts) : m_knownHosts(std::move(knownHosts)) {}

QStringList ServiceOriginPolicy::deploymentKnownHosts()
{
    return QString::fromUtf8(build::serviceKnownHosts).split(u';', Qt::SkipEmptyParts);
}

std::optional<QString> ServiceOriginPolicy::normalizedHost(const QString& origin)
{
    const auto url = UrlComponents::parse(origin);
    if (!url || !url->scheme || url->scheme->toLower() != QStringLiteral("https"))
        return std::nullopt;
    const QString host = url->host.value_or(QString()).toLower();
    if (host.isEmpty() || url->user || url->password || url->query || url->fragment)
        return std::nullopt;
    if (url->port && *url->port != 443)
        return std::nullopt;
    if (!url->percentEncodedPath.isEmpty() && url->percentEncodedPath != QStringLiteral("/"))
        return std::nullopt;
    return host;
}

bool ServiceOriginPolicy::canRestore(const QString& savedOrigin, const QUrl& current) const
{
    const auto saved = normalizedHost(savedOrigin);
    if (!saved)
        return false;
    const auto now = normalizedHost(current.toString(QUrl::FullyEncoded));
    if (!now)
        return false;
    if (*saved == *now)
        return true;
    // A session follows the service to a newer known host only.
    const qsizetype savedIndex = m_knownHosts.indexOf(*saved);
    const qsizetype currentIndex = m_knownHosts.indexOf(*now);
    // The list runs from older to newer hosts. With a, b, c, a session saved for b is restored on
    // c but not on a; an unknown current host has index -1 and fails as well.
    return savedIndex >= 0 && currentIndex > savedIndex;
}

} // namespace scrivla

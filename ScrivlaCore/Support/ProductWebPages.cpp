/*
 * Checks a configured base address once, on construction, and derives page addresses from the
 * result. A base that fails a check is stored as absent, and page then returns nothing for every
 * path.
 */
#include "ProductWebPages.h"

#include "UrlComponents.h"

namespace scrivla {

namespace {

std::optional<QUrl> acceptedBase(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const auto parts = UrlComponents::parse(*text);
    if (!parts || !parts->scheme || parts->scheme->toLower() != QStringLiteral("https"))
        return std::nullopt;
    if (!parts->host || parts->host->isEmpty() || parts->user || parts->password || parts->query || parts->fragment)
        return std::nullopt;
    if (parts->port && *parts->port != 443)
        return std::nullopt;
    if (!parts->percentEncodedPath.isEmpty() && parts->percentEncodedPath != QStringLiteral("/"))
        return std::nullopt;
    // Built anew from the host alone, so a written port 443 or a lone slash does not carry over
    // into the page addresses.
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(*parts->host);
    // QUrl applies its own host rules, so a host that UrlComponents took may still fail here.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

ProductWebPages::ProductWebPages(const BundleInfo& info) : ProductWebPages(info.value(websiteURLKey)) {}

ProductWebPages::ProductWebPages(const std::optional<QString>& base) : m_base(acceptedBase(base)) {}

std::optional<QUrl> ProductWebPages::page(const QString& path) const
{
    if (!m_base)
        return std::nullopt;
    QUrl url = *m_base;
    url.setPath(path);
    return url;
}

} // namespace scrivla

#pragma once
// The product's own web pages that the program links to: the AI transparency
// page, the permissions guide, the list of subprocessors and the privacy
// policy, all under one base address from the information list
// ("ScrivlaWebsiteURL"). Only an https address on the default port without
// a path, user, query or fragment is taken; without one every page is
// absent and its link is shown disabled.

#include "BundleInfo.h"

#include <QUrl>

#include <optional>

namespace scrivla {

class ProductWebPages {
public:
    static inline const QString websiteURLKey = BundleInfo::websiteURLKey;

    explicit ProductWebPages(const BundleInfo& info);
    // A base address as the information list gives it.
    explicit ProductWebPages(const std::optional<QString>& base);

    const std::optional<QUrl>& base() const { return m_base; }
    std::optional<QUrl> aiTransparency() const { return page(QStringLiteral("/ai-transparency/")); }
    std::optional<QUrl> permissionsGuide() const { return page(QStringLiteral("/permissions/")); }
    std::optional<QUrl> subprocessors() const { return page(QStringLiteral("/subprocessors/")); }
    std::optional<QUrl> privacyPolicy() const { return page(QStringLiteral("/privacy/")); }

private:
    std::optional<QUrl> page(const QString& path) const;

    std::optional<QUrl> m_base;
};

} // namespace scrivla

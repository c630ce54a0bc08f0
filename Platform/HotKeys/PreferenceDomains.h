#pragma once
// Other programs' preference domains, read only, as a dictionary of values.

#include "Platform/Accessibility/AXNames.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace scrivla::platform {

// Mail keeps its preferences under its bundle identifier.
inline const QString mailPreferenceDomain = MailAX::bundleIdentifier;
inline const QString globalPreferenceDomain = QStringLiteral("NSGlobalDomain");

class PreferenceDomains {
public:
    virtual ~PreferenceDomains() = default;
    // None when the domain does not exist.
    virtual std::optional<QVariantMap> persistentDomain(const QString& name) const = 0;
};

} // namespace scrivla::platform

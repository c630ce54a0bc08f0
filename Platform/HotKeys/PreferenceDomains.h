#pragma once
// Other programs' preference domains, read only, as a dictionary of values.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace scrivla::platform {

inline const QString mailPreferenceDomain = QStringLiteral("com.apple.mail");
inline const QString globalPreferenceDomain = QStringLiteral("NSGlobalDomain");

class PreferenceDomains {
public:
    virtual ~PreferenceDomains() = default;
    // None when the domain does not exist.
    virtual std::optional<QVariantMap> persistentDomain(const QString& name) const = 0;
};

} // namespace scrivla::platform

#pragma once
// The host's shortcut services as tests set them: the system's shortcuts
// (none: they cannot be read) and other programs' preference domains.

#include "Platform/HotKeys/PreferenceDomains.h"
#include "Platform/HotKeys/SymbolicHotKeys.h"

#include <map>

namespace scrivla::test {

class FixedSymbolicHotKeys final : public platform::SymbolicHotKeys {
public:
    std::optional<QList<QVariantMap>> entries;
    std::optional<QList<QVariantMap>> copySymbolicHotKeys() const override { return entries; }

    // One entry in the system's form.
    static QVariantMap entry(QVariant enabled, QVariant code, QVariant modifiers)
    {
        return {{platform::symbolicHotKeyEnabledKey, enabled},
                {platform::symbolicHotKeyCodeKey, code},
                {platform::symbolicHotKeyModifiersKey, modifiers}};
    }
};

class FixedPreferenceDomains final : public platform::PreferenceDomains {
public:
    std::map<QString, QVariantMap> domains;
    std::optional<QVariantMap> persistentDomain(const QString& name) const override
    {
        const auto found = domains.find(name);
        return found == domains.end() ? std::nullopt : std::optional(found->second);
    }
};

} // namespace scrivla::test

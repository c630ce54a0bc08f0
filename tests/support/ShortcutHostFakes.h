#pragma once
// The host's shortcut services as tests set them: the system's shortcuts
// (none: they cannot be read), other programs' preference domains and a
// keyboard layout the test switches.

#include "Platform/HotKeys/KeyboardLayout.h"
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

// The layout of whichever source is `current`.
class SwitchableKeyboardLayouts final : public platform::KeyboardLayoutSource {
public:
    std::shared_ptr<platform::KeyboardLayoutSource> current;
    std::shared_ptr<const platform::KeyboardLayout> currentLayout() const override
    {
        return current ? current->currentLayout() : nullptr;
    }
};

} // namespace scrivla::test

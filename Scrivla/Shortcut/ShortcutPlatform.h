#pragma once
// The host's side of a shortcut: key labels under the current keyboard
// layout, the keys offered for a manual choice, and the clash report of a
// combination against the system's shortcuts, Apple Mail's menus (standard
// and the user's own key equivalents) and typing. Each call reads the layout,
// Mail's preferences and menus and the system's shortcuts afresh. Main thread.

#include "Platform/HotKeys/KeyboardLayout.h"
#include "Platform/HotKeys/MailMenuKeys.h"
#include "Platform/HotKeys/PreferenceDomains.h"
#include "Platform/HotKeys/SymbolicHotKeys.h"
#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <memory>

namespace scrivla {

class ShortcutPlatform {
public:
    struct Check {
        // Mail commands using the combination ("Custom: " before the user's
        // own), without duplicates, sorted.
        QStringList mail;
        // An enabled system shortcut; tells nothing unless `checkedSystem`.
        bool system = false;
        bool typing = false;
        bool checkedSystem = false;
        bool operator==(const Check&) const = default;
    };

    // Any service may be absent: no layout, no domains, no system shortcuts;
    // without Mail's menus, Mail counts as binding every standard command.
    ShortcutPlatform(std::shared_ptr<platform::KeyboardLayoutSource> layouts,
                     std::shared_ptr<platform::PreferenceDomains> domains,
                     std::shared_ptr<platform::SymbolicHotKeys> systemHotKeys,
                     std::shared_ptr<platform::MailMenuKeys> mailMenus = nullptr);

    // The fixed names of the keys that type no character (36 keys).
    static const std::map<quint32, QString>& namedKeys();

    // The fixed name, else the upper-cased text the current layout gives the
    // key, else the upper-cased fallback, else "Key " and the code.
    QString keyName(quint32 keyCode, const QString& fallback) const;
    // Valid plain keys with a real label, by label (as people sort: no case,
    // digits by value), then by code.
    QList<quint32> manualKeyCodes() const;
    Check check(const KeyboardShortcut& shortcut) const;

    static bool systemHotKeyMatches(const QVariantMap& entry, quint32 keyCode, ShortcutModifiers modifiers);
    // Any scalar of category Cc or Cf.
    static bool containsControlCharacter(const QString& text);
    // command 0x100, shift 0x200, option 0x800, control 0x1000, ORed.
    static quint32 carbonModifiers(ShortcutModifiers modifiers);

private:
    // Whether the Mail beside binds the combination (in Mail's modifiers).
    bool mailBinds(const KeyboardShortcut& inMailsKeys) const;
    static QString keyName(const platform::KeyboardLayout* layout, quint32 keyCode, const QString& fallback);

    std::shared_ptr<platform::KeyboardLayoutSource> m_layouts;
    std::shared_ptr<platform::PreferenceDomains> m_domains;
    std::shared_ptr<platform::SymbolicHotKeys> m_systemHotKeys;
    std::shared_ptr<platform::MailMenuKeys> m_mailMenus;
};

} // namespace scrivla

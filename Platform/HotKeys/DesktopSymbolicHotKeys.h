#pragma once
// The desktop's own keyboard shortcuts as the system's symbolic hot keys:
// GNOME's keybinding settings (GSettings; only installed schemas are opened)
// and KDE's global shortcuts file. Each bound combination becomes an enabled
// entry whose key is found through the current keyboard layout, with Super
// as command. Unreadable when no source can be read or there is no current
// layout to place the keys on.

#include "Platform/HotKeys/KeyboardLayout.h"
#include "Platform/HotKeys/SymbolicHotKeys.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivla::platform {

// A modifier the Mac has no key for (Hyper, Meta, Mod2…): a combination
// holding it never equals one of the program's.
inline constexpr quint32 otherModifierMask = 0x4000;

// One combination the desktop binds: an X keysym and Carbon modifiers.
struct DesktopShortcut {
    quint32 keysym = 0;
    quint32 carbonModifiers = 0;
    bool operator==(const DesktopShortcut&) const = default;
};

// "<Control><Alt>t", "<Super>Left" (GTK's accelerator notation).
std::optional<DesktopShortcut> parseGtkAccelerator(const QString& accelerator);
// "Meta+Shift+S", "Ctrl++" (KDE's shortcut notation).
std::optional<DesktopShortcut> parseKdeShortcut(const QString& shortcut);

struct GSettingsShortcutSource {
    // A folder with compiled schemas; empty: the installed schemas.
    QString schemaDirectory;
    // Read the schemas' defaults only, never the user's stored settings.
    bool memoryBackend = false;
};
// Every binding of the keybinding schemas (ids ending ".keybindings" and the
// media keys with their custom bindings). None when no such schema exists.
std::optional<QList<DesktopShortcut>> readGSettingsShortcuts(const GSettingsShortcutSource& source);

// Sizes no real kglobalshortcutsrc reaches: a larger file, or a longer line,
// is not read.
inline constexpr qint64 maximumKdeShortcutsFileSize = 4 * 1024 * 1024;
inline constexpr qint64 maximumKdeShortcutsLineSize = 16 * 1024;
// The active shortcuts of a kglobalshortcutsrc file; none when it cannot be read.
std::optional<QList<DesktopShortcut>> readKdeGlobalShortcuts(const QString& filePath);

class DesktopSymbolicHotKeys final : public SymbolicHotKeys {
public:
    using Source = std::function<std::optional<QList<DesktopShortcut>>()>;

    DesktopSymbolicHotKeys(std::shared_ptr<KeyboardLayoutSource> layouts, std::vector<Source> sources);
    // GNOME's installed schemas and $XDG_CONFIG_HOME/kglobalshortcutsrc.
    static std::shared_ptr<DesktopSymbolicHotKeys> forThisDesktop(std::shared_ptr<KeyboardLayoutSource> layouts);

    std::optional<QList<QVariantMap>> copySymbolicHotKeys() const override;

private:
    std::shared_ptr<KeyboardLayoutSource> m_layouts;
    std::vector<Source> m_sources;
};

} // namespace scrivla::platform

/*
 * Translates between the shortcut flags and Qt's keyboard modifiers, and lists the names shown for
 * them, all from one constant table. Each function walks that table from the top, so changing a
 * row changes both directions and the names together, and moving one reorders the names.
 */
#include "ShortcutModifiers.h"

#include <array>

namespace scrivla {

namespace {

struct DesktopKey {
    ShortcutModifiers modifier;
    Qt::KeyboardModifier key;
    const char* name;
};

// In the order the names are shown.
constexpr std::array<DesktopKey, 4> desktopKeys{{
    {ShortcutModifiers::control(), Qt::ControlModifier, "Ctrl"},
    {ShortcutModifiers::option(), Qt::AltModifier, "Alt"},
    {ShortcutModifiers::shift(), Qt::ShiftModifier, "Shift"},
    {ShortcutModifiers::command(), Qt::MetaModifier, "Super"},
}};

} // namespace

ShortcutModifiers ShortcutModifiers::ofKeys(Qt::KeyboardModifiers keys)
{
    ShortcutModifiers result;
    for (const DesktopKey& desktop : desktopKeys)
        if (keys & desktop.key)
            result.insert(desktop.modifier);
    return result;
}

Qt::KeyboardModifiers ShortcutModifiers::keys() const
{
    Qt::KeyboardModifiers result;
    // Bits without a row in the table are dropped: a raw value of 17 (16 + 1) gives just
    // Qt::MetaModifier.
    for (const DesktopKey& desktop : desktopKeys)
        if (contains(desktop.modifier))
            result |= desktop.key;
    return result;
}

QStringList ShortcutModifiers::symbols() const
{
    QStringList result;
    for (const DesktopKey& desktop : desktopKeys)
        if (contains(desktop.modifier))
            result.append(QString::fromLatin1(desktop.name));
    return result;
}

} // namespace scrivla

#pragma once
// One global keyboard shortcut: a key code, its modifier keys and the label
// shown for the key. Key codes are macOS virtual key codes throughout the
// model (15 = R, 122 = F1); the host layer maps them to its own keys. Only
// the key code and the modifiers identify the physical combination; `key` is
// a label, used for display and for matching Mail's menus.

#include "ScrivlaCore/Shortcut/ShortcutModifiers.h"
#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace scrivla {

struct KeyboardShortcut {
    quint32 keyCode = 0;
    ShortcutModifiers modifiers;
    QString key;

    // Control + Option + R.
    static KeyboardShortcut standard();
    // Control + Option + Shift + R.
    static KeyboardShortcut alternative();

    // No modifier bit outside the four members, a key code below 128 that is
    // not a modifier key's own (54–63), and a label of 1 to 24 UTF-16 units.
    bool isValid() const;
    bool isKeypad() const;
    // The modifier keys' names, then the upper-cased label ("Keypad " before
    // a keypad key's).
    QStringList keycaps() const;
    // The keycaps joined as the desktop writes a combination: "Ctrl+Alt+R".
    QString display() const;
    // True when the combination would swallow a typed character: none of
    // command, option and control, and not a function key.
    bool affectsTyping() const;
    // Same key code and modifiers; labels are not compared.
    bool usesSameKeys(const std::optional<KeyboardShortcut>& other) const;

    // {"keyCode", "modifiers", "key"}, all required; validity is not checked.
    json::Json toJson() const;
    static KeyboardShortcut fromJson(const json::Json& value);

    bool operator==(const KeyboardShortcut&) const = default;
};

// Named macOS virtual key codes the program relies on.
namespace keycode {
inline constexpr quint32 r = 15;
inline constexpr quint32 escape = 53;
} // namespace keycode

} // namespace scrivla

#pragma once
// The user's keyboard layout: what each key types. Keys are named by macOS
// virtual key code, as everywhere in the shortcut model.

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace scrivla::platform {

// One reading of a layout; it does not follow later changes.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The text the key types with no modifier held (keypad keys typing
    // digits), as the layout gives it. None for a dead key, a key whose
    // symbol types no text, or a key the layout does not have.
    virtual std::optional<QString> keyText(quint32 macKeyCode) const = 0;

    // The key that types `keysym` (an X keysym, compared without case), at
    // its first level where possible. None when no key does.
    virtual std::optional<quint32> macKeyCodeForKeysym(quint32 keysym) const = 0;
};

// Where the current layout comes from.
class KeyboardLayoutSource {
public:
    virtual ~KeyboardLayoutSource() = default;
    // The layout in use now; none when the system has no current layout.
    virtual std::shared_ptr<const KeyboardLayout> currentLayout() const = 0;
};

} // namespace scrivla::platform

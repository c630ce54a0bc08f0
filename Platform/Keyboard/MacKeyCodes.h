#pragma once
// The one table between macOS virtual key codes, which the program's shortcut
// model keeps, and Linux evdev key codes (an X key code is evdev + 8, under
// XWayland too). Keys by position: the code of the key at the same place on
// the keyboard, whatever the layout prints on it.

#include <QtGlobal>

#include <optional>

namespace scrivla::platform {

std::optional<quint32> evdevKeyCodeForMacKeyCode(quint32 macKeyCode);
std::optional<quint32> macKeyCodeForEvdevKeyCode(quint32 evdevKeyCode);

inline constexpr quint32 xKeyCodeOffset = 8;

std::optional<quint32> xKeyCodeForMacKeyCode(quint32 macKeyCode);
std::optional<quint32> macKeyCodeForXKeyCode(quint32 xKeyCode);

} // namespace scrivla::platform

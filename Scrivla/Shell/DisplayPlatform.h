#pragma once
// Which Qt platform the program starts on. Placing the reply panel beside
// Mail's window and the global hot keys need X11, so wherever an X11 display
// exists (also XWayland inside a Wayland session) the program prefers xcb,
// keeping Wayland as the fallback. A user's own QT_QPA_PLATFORM wins; without
// any display the program runs offscreen rather than failing to start.

#include <QByteArray>

namespace scrivla {

struct DisplayEnvironment {
    bool platformChosen = false; // QT_QPA_PLATFORM is set
    bool x11Display = false;     // DISPLAY is set
    bool waylandDisplay = false; // WAYLAND_DISPLAY is set
};

// The value for QT_QPA_PLATFORM, or empty to leave Qt's own choice.
QByteArray preferredDisplayPlatform(const DisplayEnvironment& environment);

// Reads the process environment and sets QT_QPA_PLATFORM when it should.
// Call before the QApplication is made.
void choosePreferredDisplayPlatform();

} // namespace scrivla

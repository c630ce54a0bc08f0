#pragma once
// Keyboard events posted to one application's process, as if typed there.
// The program uses them only where Accessibility cannot do the job (moving
// Mail's caret with Command+Up Arrow). Main thread only. On Linux the
// simulated Mail implements this interface.

#include <QtGlobal>

namespace scrivla::platform {

struct KeyModifiers {
    bool command = false;
    bool option = false;
    bool shift = false;
    bool control = false;
    bool operator==(const KeyModifiers&) const = default;
};

struct KeyEvent {
    quint16 virtualKeyCode = 0;
    bool keyDown = true;
    KeyModifiers modifiers;
    bool operator==(const KeyEvent&) const = default;
};

inline constexpr quint16 upArrowKeyCode = 126;

class Keyboard {
public:
    virtual ~Keyboard() = default;

    // Posts `event` to that process only, never to the frontmost application
    // in general. False when the event could not be created.
    virtual bool postKeyEvent(qint32 processIdentifier, const KeyEvent& event) = 0;
};

} // namespace scrivla::platform

#pragma once
// The key events the program itself receives, offered to the shortcut
// recorder before they reach their widget.

#include "ScrivlaCore/Shortcut/ShortcutModifiers.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QKeyEvent;

namespace scrivla {

struct RecorderKeyEvent {
    enum class Kind {
        keyDown,
        flagsChanged, // a modifier key went down or up
    };
    Kind kind = Kind::keyDown;
    quint32 keyCode = 0; // macOS virtual key code
    ShortcutModifiers modifiers; // held with this event
    bool isRepeat = false;
    QString characters; // what the key types without modifiers, when known
    QPointer<QWidget> window; // top-level window of the receiving widget
};

// An installed monitor; destroying it removes it.
class InstalledRecorderMonitor {
public:
    virtual ~InstalledRecorderMonitor() = default;
};

class RecorderEventMonitor {
public:
    // True from the handler consumes the event.
    using Handler = std::function<bool(const RecorderKeyEvent&)>;

    virtual ~RecorderEventMonitor() = default;
    // None when no monitor could be installed.
    virtual std::unique_ptr<InstalledRecorderMonitor> install(Handler handler) = 0;
};

// The key events Qt delivers to this program's widgets: an event filter on
// the application. A key's code comes from its native scan code (the X key
// code, evdev + 8 under Wayland too).
class ApplicationKeyEventMonitor final : public RecorderEventMonitor {
public:
    std::unique_ptr<InstalledRecorderMonitor> install(Handler handler) override;

    // The recorder's reading of a Qt key event; none for events it ignores
    // (key releases of keys that are no modifiers).
    static std::optional<RecorderKeyEvent> translate(const QKeyEvent& event, QWidget* receiver);
};

} // namespace scrivla

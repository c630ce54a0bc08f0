#pragma once
// What the tray item and its popover read of the coordinator, the screen
// capture store and the inbox pre-draft store, and the commands they hand
// over to. The coordinator and those stores implement these; each emits
// `changed()` after any change the popover shows. Main thread only.

#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace scrivla {

// The popover's commands. An empty one is not offered: its row or button is
// disabled (a missing `hideSettingsForPopover` is skipped).
struct MenuCommands {
    // "Draft Reply", offered while Mail was frontmost.
    std::function<void()> draftReplyFromPopover;
    // "Reply to open Mail draft".
    std::function<void()> openMailDraftFromMenu;
    // "Write a new email".
    std::function<void()> openNewEmail;
    // The settings button: the settings window on its current page.
    std::function<void()> showSettings;
    // Steps a visible settings window aside as the popover opens.
    std::function<void()> hideSettingsForPopover;
};

class MenuBarCoordinator : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool paused() const = 0;
    // Whether Mail was frontmost when the popover last opened.
    virtual bool menuMailActive() const = 0;
    virtual void setMenuMailActive(bool active) = 0;
    virtual const MenuCommands& menuCommands() const = 0;

Q_SIGNALS:
    void changed();
};

class MenuCaptureSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // A capture runs.
    virtual bool processing() const = 0;
    // What the running capture is doing.
    virtual QString progressText() const = 0;
    // The last capture's failure.
    virtual std::optional<QString> error() const = 0;
    // The name of the last capture saved to the library.
    virtual std::optional<QString> lastSavedName() const = 0;
    // The capture hot key's combination.
    virtual std::optional<KeyboardShortcut> shortcut() const = 0;
    virtual void startCapture() = 0;
    // Opens where the last capture can be looked at; empty while nobody
    // installed it.
    virtual std::function<void()> manageKnowledge() const = 0;

Q_SIGNALS:
    void changed();
};

class MenuPreDraftSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Pre-drafts offered for review now.
    virtual int readyCount() const = 0;
    // Pre-drafting is set up and switched on.
    virtual bool enabled() const = 0;
    virtual QString status() const = 0;

Q_SIGNALS:
    void changed();
};

} // namespace scrivla

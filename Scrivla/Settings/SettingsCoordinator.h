#pragma once
// What the settings window reads of the coordinator and hands back to it:
// the page name, the tray controller, the pause, the reply shortcut and its
// key names, the commands of the overview and change notifications. The
// coordinator implements it; tests give their own. Main thread only.

#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <QMetaObject>
#include <QString>

#include <optional>

#include <functional>

class QObject;

namespace scrivla {

class MenuBarController;

class SettingsCoordinator {
public:
    virtual ~SettingsCoordinator() = default;

    // The page the settings window shows ("Setup" by default).
    virtual const QString& settingsSection() const = 0;
    // Selecting a page: the coordinator saves the name and decides whether
    // the window follows the overview's height.
    virtual void setSettingsSection(QString name) = 0;
    // The tray controller, from start to stop; null otherwise.
    virtual MenuBarController* menu() const = 0;
    // The user paused the assistant.
    virtual bool paused() const = 0;
    // The reply shortcut in force; none while it is off.
    virtual const std::optional<KeyboardShortcut>& shortcut() const = 0;
    // The name the current keyboard layout gives the key, else `fallback`.
    virtual QString keyName(quint32 keyCode, const QString& fallback) const = 0;
    // Reads Mail's compose window again at once.
    virtual void recheckCompose() = 0;
    // Brings Mail forward and opens the quick reply (the new e-mail when Mail
    // does not run); nothing while paused.
    virtual void openReplyAssistantFromSettings() = 0;
    // Calls `onChange` after every published change of the coordinator while
    // `receiver` lives.
    virtual QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) = 0;
};

} // namespace scrivla

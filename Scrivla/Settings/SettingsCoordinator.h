#pragma once
// What the settings window reads of the coordinator and hands back to it:
// the page name, the tray controller and change notifications. The
// coordinator implements it; tests give their own. Main thread only.

#include <QMetaObject>
#include <QString>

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
    // Calls `onChange` after every published change of the coordinator while
    // `receiver` lives.
    virtual QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) = 0;
};

} // namespace scrivla

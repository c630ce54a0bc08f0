#pragma once
// What the settings window reads of the coordinator and hands back to it:
// the page name, the tray controller and change notifications, and what the
// pages read and command (preferences, the reply shortcut, the Mail
// detector, the insertion self-check). The coordinator implements it; tests
// give their own. Main thread only.

#include "Scrivla/Settings/PreferencesSources.h"
#include "Scrivla/Shortcut/ShortcutOwner.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace scrivla {

namespace platform {
struct PlatformServices;
}

class AccessibilityAccess;
class Clock;
class ComposeSessionDetector;
class GlobalShortcutManager;
class MenuBarController;
class PreferencesStore;
class UserDefaults;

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
    // Brings Mail forward and opens the quick reply (the new e-mail when Mail
    // does not run); nothing while paused.
    virtual void openReplyAssistantFromSettings() = 0;
    // Reads Mail's compose window again at once.
    virtual void recheckCompose() = 0;
    // Calls `onChange` after every published change of the coordinator while
    // `receiver` lives.
    virtual QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) = 0;

    // What the pages read and change.
    virtual PreferencesStore& preferences() = 0;
    // The program's settings.
    virtual UserDefaults& defaults() = 0;
    virtual Clock& clock() = 0;
    virtual const std::shared_ptr<platform::PlatformServices>& services() const = 0;
    virtual AccessibilityAccess& accessibilityAccess() = 0;
    // Opens or raises the settings window, on `page` when given.
    virtual void showSettings(std::optional<QString> page = std::nullopt) = 0;

    // The reply shortcut: its combination (none: off), its hot key, its
    // owner for the shortcut views, and its save.
    virtual const std::optional<KeyboardShortcut>& shortcut() const = 0;
    virtual GlobalShortcutManager& shortcuts() = 0;
    virtual ShortcutOwner replyShortcutOwner() = 0;
    virtual bool updateShortcut(const std::optional<KeyboardShortcut>& shortcut) = 0;
    virtual ShortcutPlatform shortcutPlatform() const = 0;
    // The name the current keyboard layout gives the key, else `fallback`.
    virtual QString keyName(quint32 keyCode, const QString& fallback) const = 0;

    // What the assistant sees in Mail, and its re-check.
    virtual const QString& diagnostic() const = 0;
    virtual ComposeSessionDetector& detector() = 0;

    // The Mail insertion self-check: its latest message, its preparation
    // and its run; each returns at once.
    virtual const std::optional<QString>& insertionCheckStatus() const = 0;
    virtual void setInsertionCheckStatus(std::optional<QString> status) = 0;
    virtual void prepareInsertionCheck() = 0;
    virtual void runInsertionCheck() = 0;

    // The stores of other features the pages read; each is absent while the
    // program has none.
    virtual SettingsPageSources pageSources() { return {}; }
};

} // namespace scrivla

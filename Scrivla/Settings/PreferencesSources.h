#pragma once
// What the settings pages read of the stores other features own: the screen
// capture store, the writing-style learning store and the inbox pre-draft
// store, each through the few members the pages show or call, and the
// program's one software updater. All of them live for the whole run. The stores implement these; each emits
// `changed()` after any change the pages show. Main thread only.

#include "Scrivla/Shortcut/ShortcutOwner.h"
#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace scrivla {

class AppUpdater;
class DocumentLibraryStore;
class LibraryRetentionStore;
class GlobalShortcutManager;
class MailPermissionsSource;
class NotificationAuthorizationSource;
class RecentActivitySource;
class SettingsFileSource;

class PreferencesCaptureSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The capture shortcut (none: off) and its owner for the shortcut views.
    virtual std::optional<KeyboardShortcut> shortcut() const = 0;
    virtual ShortcutOwner shortcutOwner() = 0;
    // The capture hot key.
    virtual GlobalShortcutManager* shortcuts() const = 0;
    // A capture runs, and what it is doing.
    virtual bool processing() const = 0;
    virtual QString progressText() const = 0;
    // The last capture failed for lack of screen-reading access.
    virtual bool needsScreenPermission() const = 0;
    virtual std::optional<QString> error() const = 0;

    // Registers and stores a new capture shortcut (none: off); false, with
    // the reason in `error()`, when refused.
    virtual bool updateShortcut(const std::optional<KeyboardShortcut>& shortcut) = 0;
    // Cancels the running capture and clears its status.
    virtual void clearStatus() = 0;

Q_SIGNALS:
    void changed();
};

class PreferencesLearningSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Explicit reply choices are learned; setting it stores it.
    virtual bool learnReplyChoices() const = 0;
    virtual void setLearnReplyChoices(bool on) = 0;
    // Consent to send historical writing excerpts to the cloud.
    virtual bool shareExamples() const = 0;
    // False while the learning state is locked or not loaded.
    virtual bool canSave() const = 0;
    // No secret store runs: nothing can be unlocked until one starts.
    virtual bool secretStoreMissing() const = 0;
    // Loading, scanning or connecting.
    virtual bool isBusy() const = 0;
    // The Natural and Alternative counts of every stored reply choice.
    virtual qint64 learnedReplyChoiceCount() const = 0;
    virtual std::optional<QString> replyChoiceNotice() const = 0;
    // Removes the stored reply choices; nothing while locked or busy.
    virtual void resetReplyChoices() = 0;

Q_SIGNALS:
    void changed();
};

class PreferencesPreDraftSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The signed-in owner's saved pre-draft state switches pre-drafting on;
    // false without a saved state.
    virtual bool savedEnabled() const = 0;

Q_SIGNALS:
    void changed();
};

// The stores of other features the pages read; none where the program has
// no such store.
struct SettingsPageSources {
    AppUpdater* updater = nullptr;
    // The document library and its storage period (the Library page).
    DocumentLibraryStore* library = nullptr;
    LibraryRetentionStore* retention = nullptr;
    PreferencesCaptureSource* capture = nullptr;
    PreferencesLearningSource* learning = nullptr;
    PreferencesPreDraftSource* predrafts = nullptr;
    // Whether the settings file is read, so changes are saved.
    SettingsFileSource* settingsFile = nullptr;
    // Replays the welcome from its first step, keeping every setting; opens
    // no second welcome window.
    std::function<void()> replayWelcome;
    // A new writing evaluation window over its parent, each time with a
    // fresh model.
    std::function<QDialog*(QWidget* parent)> writingEvaluation;
    // The settings window's Mail automation state, the recent activity and
    // the system's notification authorization.
    MailPermissionsSource* permissions = nullptr;
    RecentActivitySource* activity = nullptr;
    NotificationAuthorizationSource* notifications = nullptr;
    // The maker's published pages; none while the build names no website.
    std::optional<QUrl> aiTransparencyPage;
    std::optional<QUrl> subprocessorsPage;
    std::optional<QUrl> permissionsGuidePage;
    std::optional<QUrl> privacyPolicyPage;
};

} // namespace scrivla

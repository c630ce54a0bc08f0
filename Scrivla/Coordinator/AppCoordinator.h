#pragma once
// The program's wiring: one instance for the whole run, on the main thread.
// It builds and owns the stores, Mail's access, the features' controllers
// (the quick reply), the reply hot key, the tray item and the windows it
// opens (settings, composers), and publishes the assistant's state for the
// views. Construction settles everything from the settings; `start` wires the
// live sources of change; `stop` takes them down again. Both keep their steps
// in one ordered list each. A feature adds one controller member, one start
// step and one stop step here; its behaviour lives in its controller.
//
// Everything the coordinator hands out (callbacks, connections, tasks) holds
// it weakly and does nothing once it is gone. Every published field's change
// emits `changed()`.

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Coordinator/QuickReplyController.h"
#include "Scrivla/Mail/MailDraftAccess.h"
#include "Scrivla/Settings/SettingsCoordinator.h"
#include "Scrivla/Shell/MenuBarSources.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/Shortcut/GlobalShortcutManager.h"
#include "Scrivla/Shortcut/ShortcutOwner.h"
#include "Scrivla/Shortcut/RecorderEventMonitor.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "Scrivla/Welcome/WelcomeCoordinator.h"
#include "ScrivlaCore/Compose/AssistantState.h"
#include "ScrivlaCore/Model/WorkspaceStateRepository.h"
#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"
#include "ScrivlaCore/Support/ProductWebPages.h"
#include "ScrivlaCore/Support/Task.h"
#include "ScrivlaCore/Support/TaskSet.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;

namespace scrivla {

namespace platform {
struct PlatformServices;
}

class AccessibilityAccess;
class AIContentPolicy;
class CaptureContextStore;
class CapturePreferencesSource;
class DocumentLibraryStore;
class IdleReleasingTextRecognizer;
class LibraryRetentionStore;
class AppTypography;
class AppUpdater;
class BundleInfo;
class Clock;
class DesktopNotificationStatus;
class DockPresence;
class DraftComposerController;
class HTTPTransport;
class InboxPreDraftStore;
class LearningKeyProvider;
class MailLearningStore;
class MailReplyPanel;
struct InsertionCheckHost;
class MenuBarController;
class PreDraftPreferencesSource;
class RecentActivityStore;
class TimeSavingsStore;
class SettingsWindow;
class UserDefaults;
class WelcomeWindow;

class AppCoordinator final : public MenuBarCoordinator,
                             public SettingsCoordinator,
                             public QuickReplyHost,
                             public WelcomeCoordinator {
    Q_OBJECT

public:
    // What the coordinator runs on. Everything referenced outlives it.
    struct Environment {
        std::shared_ptr<platform::PlatformServices> services;
        UserDefaults& defaults;
        Clock& clock;
        const BundleInfo& bundle;
        AIContentPolicy& contentPolicy;
        // The one Accessibility permission watcher of the process.
        AccessibilityAccess& accessibility;
        // The program's type scale and display face.
        AppTypography& typography;
        // The program's open windows, for the taskbar and reopening.
        DockPresence& dockPresence;
        // The service client's transport; an ephemeral HTTPS transport when none.
        std::shared_ptr<HTTPTransport> transport = nullptr;
        // "Check for Updates…" in the tray item's menu, when given.
        QAction* checkForUpdates = nullptr;
        // The program's time-saved ledgers and recent-activity log, when given.
        TimeSavingsStore* timeSavings = nullptr;
        RecentActivityStore* recentActivity = nullptr;
        // The device-only key of the sealed personal files; without it there
        // are no inbox pre-drafts, no style learning, and the library cannot be
        // opened or saved.
        LearningKeyProvider* keys = nullptr;
        // The folder of the document library; empty: the standard one.
        QString documentsDirectory = {};
    };

    // Builds the stores and settles the published fields from the settings.
    explicit AppCoordinator(Environment environment, QObject* parent = nullptr);
    ~AppCoordinator() override;

    // Wires the live sources of change and creates the tray item; once.
    void start();
    // Takes down what start wired, in order; once, at termination. First
    // every way in (hot keys, Mail, the tray item…), then the stores, the
    // pre-drafts last as their stop may wait with the loop turning.
    void stop();

    // Published fields.
    const AssistantState& state() const { return m_state; }
    const std::optional<QString>& account() const { return m_account; }
    const QString& diagnostic() const { return m_diagnostic; }
    ComposeSessionDetector& detector();
    const QString& settingsSection() const override { return m_settingsSection; }
    // What the settings pages read of the other features' stores.
    SettingsPageSources pageSources() override;
    // The program's software updater, set before the coordinator starts so
    // that a settings window opened at start shows it.
    void setUpdater(AppUpdater* updater);
    void setSettingsSection(QString section) override;
    const std::optional<QString>& insertionCheckStatus() const { return m_insertionCheckStatus; }
    void setInsertionCheckStatus(std::optional<QString> status);
    bool paused() const override { return m_paused; }
    void setPaused(bool paused);
    const std::optional<KeyboardShortcut>& shortcut() const override { return m_shortcut; }
    bool menuMailActive() const override { return m_menuMailActive; }
    void setMenuMailActive(bool active) override;
    const MenuCommands& menuCommands() const override { return m_menuCommands; }

    // Whether the settings window is sized to the Setup overview.
    bool fitsOverviewWindow() const { return m_fitsOverviewWindow; }
    void setFitsOverviewWindow(bool fits) { m_fitsOverviewWindow = fits; }
    // The Setup overview's last reported content height, rounded up.
    const std::optional<double>& overviewContentHeight() const { return m_overviewContentHeight; }

    // The settings window, from its first opening to the end; null before.
    SettingsWindow* settingsWindow() const { return m_settings.get(); }
    // Opens or raises the settings window, on `page` when given.
    void showSettings(std::optional<QString> page = std::nullopt) override;
    // The settings window as the program opens it by itself: on
    // "Preferences" while an insertion self-check is pending, else on its
    // saved page.
    void showFirstSettings();
    // The first window: the welcome while it is not completed, else the
    // settings window as `showFirstSettings` opens it.
    void showFirstWindow();

    // The welcome window, from its first showing to the end; null before.
    WelcomeWindow* welcome() const { return m_welcome.get(); }
    // Closes the popover; `restart` stores step 0 (completion stays); then
    // shows the one welcome window, creating it the first time.
    void showWelcome(bool restart);
    void closeWelcome() override;
    MailLearningSource* learning() override;
    std::optional<KeyboardShortcut> captureShortcut() const override;
    QWidget* makeReplyShortcutCard(QWidget* parent) override;
    // The Setup overview's content height, as the settings view reports it.
    void overviewContentHeightChanged(double height);
    // Makes the window as tall as the Setup overview needs, within the
    // screen, while that applies.
    void fitSettingsToOverview();
    // Steps a visible settings window aside (unless a sheet is open on it)
    // before work in Mail, and as the popover opens.
    void hideSettingsForMail() override;
    void hideSettingsForPopover();
    QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) override;

    // What the coordinator owns.
    const WorkspaceStateRepository& workspace() const { return m_workspace; }
    AccountStore& ai() override { return *m_ai; }
    // The storage period and the document library, for the whole run.
    LibraryRetentionStore& retention() { return *m_retention; }
    DocumentLibraryStore& documents() { return *m_documents; }
    // The screen-capture store, created on first use.
    CaptureContextStore& capture() override;
    PreferencesStore& preferences() override { return m_preferences; }
    // The one way into Mail's drafts.
    MailDraftAccess& mail() { return m_mail; }
    QuickReplyController& quickReply() { return *m_quickReply; }
    // The inbox pre-draft store, created on first use; none without the key.
    InboxPreDraftStore* predrafts();
    // The one learning store, made with the coordinator; none without the
    // key or the host's text services.
    MailLearningStore* learningStore() const { return m_learning.get(); }
    // Whether a background learning pass may start now: the assistant runs,
    // Mail runs behind other windows, and no drafting window is on screen.
    bool canIncrementallyLearn() const;
    GlobalShortcutManager& shortcuts() { return m_shortcuts; }
    // The tray item, from start to the end.
    MenuBarController* menu() const override { return m_menu.get(); }
    AccessibilityAccess& accessibilityAccess() { return m_accessibility; }
    const std::shared_ptr<platform::PlatformServices>& services() const { return m_services; }
    UserDefaults& defaults() { return m_defaults; }
    Clock& clock() { return m_clock; }

    // Recomputes `account`, `diagnostic` and `state` and hands the state to
    // the tray item.
    void refreshState();
    // Makes `shortcut` the reply hot key (none switches it off) and stores
    // it; false, with the previous hot key and stored value kept, when the
    // hot-key manager refuses.
    bool updateShortcut(const std::optional<KeyboardShortcut>& shortcut);

    // The reply shortcut as the shortcut views reach it; it holds the
    // coordinator weakly.
    ShortcutOwner replyShortcutOwner();
    // Key names and clash reports over the host's layout, Mail's preferences
    // and the desktop's shortcuts.
    ShortcutPlatform shortcutPlatform() const;
    QString keyName(quint32 keyCode, const QString& fallback) const override;
    void recheckCompose() override;
    void openReplyAssistantFromSettings() override;

    // Tasks started and not kept in a field of their own; cancelled when
    // the coordinator goes.
    std::size_t runningTaskCount() const;

    // The insertion self-check: preparing its disposable draft, and running
    // it when the reply shortcut is pressed there.
    void prepareInsertionCheck();
    void runInsertionCheck() override;

    // --- New-email composers -------------------------------------------------
    // The shared composer, from its first opening to the end.
    DraftComposerController* composer() const { return m_composer.get(); }
    // The composers opened from dropped files, in opening order; each leaves
    // when its window closes.
    std::vector<DraftComposerController*> documentComposers() const;
    // The shared composer when it exists, then the document composers.
    std::vector<DraftComposerController*> openComposers() const;
    // "Write a new email": opens or raises the shared composer; while paused
    // only the tray popover shows.
    void openNewEmail() override;
    // A new composer whose window is built but not shown.
    std::unique_ptr<DraftComposerController> openNewEmailComposer();
    // A document composer for `files` seeded with the choices of the reply
    // panel they were dropped on, `panel` when it is open (its learned
    // style; closed once the files are taken); false, opening nothing,
    // while paused or for anything but local files.
    bool openComposerForDroppedFiles(const QList<QUrl>& files, const MailReplySession::Edits& edits,
                                     MailReplyPanel* panel = nullptr) override;
    // The reply view's `filesDropped`: a document composer for the files
    // dropped on the panel `panel` answers (none when no panel is open);
    // false once the coordinator is gone.
    std::function<bool(const QList<QUrl>&, const MailReplySession::Edits&)>
    filesDroppedHook(std::function<MailReplyPanel*()> panel);
    // Closes the shared composer's window; it keeps its contents.
    void closeSharedComposer() override;
    bool composerVisible() const override;
    bool welcomeVisible() const override;
    void showPopover() override;
    void closePopover() override;

private:
    void installComposerReactions();
    // Takes down the reactions of step 4 of start (and the account record's),
    // so that stopping one store reaches no other.
    void removeStoreReactions();
    void bringComposerForward(DraftComposerController& controller);
    void releaseDocumentComposer(DraftComposerController* controller);
    // Stops every open composer's work.
    void cancelComposers();
    void draftingPreferencesDidChange();
    void configurationDidChange();
    void libraryDidChange();
    void installCaptureCallbacks();
    void installLearningReactions();
    void learningPrivacyDidChange();
    void learningDidChange();
    void pausedDidChange();
    void settingsSectionDidChange(const QString& old);
    void applicationDidBecomeActive();
    InsertionCheckHost insertionCheckHost();
    void runTask(TaskHandle::Body body) { m_tasks.run(std::move(body)); }
    template <typename T>
    void publish(T& field, T value)
    {
        field = std::move(value);
        Q_EMIT changed();
    }

    std::shared_ptr<platform::PlatformServices> m_services;
    UserDefaults& m_defaults;
    Clock& m_clock;
    AccessibilityAccess& m_accessibility;
    AppTypography& m_typography;
    DockPresence& m_dockPresence;
    QAction* m_checkForUpdates;
    TimeSavingsStore* m_timeSavings;
    RecentActivityStore* m_recentActivity;

    // Fields in the order they are settled.
    AssistantState m_state = AssistantState::Idle{};
    std::optional<QString> m_account;
    QString m_diagnostic = QStringLiteral("Not inspected");
    WorkspaceStateRepository m_workspace;
    QString m_settingsSection = QStringLiteral("Setup");
    std::optional<QString> m_insertionCheckStatus;
    std::unique_ptr<AccountStore> m_ai;
    // Answers for the library when the program has no key.
    std::unique_ptr<LearningKeyProvider> m_missingKeys;
    std::unique_ptr<LibraryRetentionStore> m_retention;
    // The text recognizer of the library, the captures and the composers;
    // outlives them all.
    std::shared_ptr<IdleReleasingTextRecognizer> m_textRecognizer;
    std::unique_ptr<DocumentLibraryStore> m_documents;
    std::unique_ptr<CaptureContextStore> m_capture;
    // Before everything that reads it, so it goes last.
    std::unique_ptr<MailLearningStore> m_learning;
    // The learning store's first change (its start-up load) was seen.
    bool m_observedInitialLearningLoad = false;
    // The library's first change after start (its start-up load) was seen.
    bool m_observedInitialLibraryLoad = false;
    bool m_paused = false;
    std::optional<KeyboardShortcut> m_shortcut;
    MailDraftAccess m_mail;
    GlobalShortcutManager m_shortcuts;
    std::unique_ptr<MenuBarController> m_menu;
    std::unique_ptr<SettingsWindow> m_settings;
    ProductWebPages m_webPages;
    ApplicationKeyEventMonitor m_recorderMonitor;
    std::optional<double> m_overviewContentHeight;
    bool m_fitsOverviewWindow = false;
    QMetaObject::Connection m_activationToken;
    bool m_menuMailActive = false;
    PreferencesStore m_preferences;
    MenuCommands m_menuCommands;
    LearningKeyProvider* m_keys;
    std::unique_ptr<InboxPreDraftStore> m_preDrafts;
    // The stores as the settings pages read them, made with the first page
    // that asks.
    std::unique_ptr<PreDraftPreferencesSource> m_preDraftPreferences;
    std::unique_ptr<CapturePreferencesSource> m_capturePreferences;
    std::unique_ptr<DesktopNotificationStatus> m_notificationStatus;
    QPointer<AppUpdater> m_updater;
    // What every quick-reply panel asks for a prepared reply; it holds the
    // coordinator weakly.
    std::unique_ptr<PreparedReplySource> m_preparedReplies;

    // After the stores and Mail's access it works with, so it goes first.
    std::unique_ptr<QuickReplyController> m_quickReply;

    // Cancelled when the coordinator goes; its coroutines wait on it.
    CancellationToken m_lifetime;
    bool m_started = false;
    bool m_stopped = false;
    TaskSet m_tasks;

    // After the stores they draft with, so they go first.
    std::unique_ptr<DraftComposerController> m_composer;
    std::vector<std::unique_ptr<DraftComposerController>> m_documentComposers;
    // Closed document composers, released on the next turn of the loop:
    // their close is still running when they leave the list.
    std::vector<std::unique_ptr<DraftComposerController>> m_releasedComposers;

    // After the stores its steps read, so it goes first.
    std::unique_ptr<WelcomeWindow> m_welcome;
};

} // namespace scrivla

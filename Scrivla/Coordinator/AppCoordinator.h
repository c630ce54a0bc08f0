#pragma once
// The hub of the program: one instance for the whole run, on the main thread.
// It builds and owns the stores, the Mail detector, the reply hot key and the
// tray item, publishes the assistant's state for the views, and is the target
// of their commands. Construction settles everything from the settings;
// `start` wires the live sources of change; `stop` takes them down again.
// Both keep their steps in one ordered list each.
//
// Everything the coordinator hands out (callbacks, connections, tasks) holds
// it weakly and does nothing once it is gone. Every published field's change
// emits `changed()`.

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Compose/ComposeSessionDetector.h"
#include "Scrivla/Compose/MailReplyVisibility.h"
#include "Scrivla/Compose/NativePasteInserter.h"
#include "Scrivla/Compose/NativePasteTarget.h"
#include "Scrivla/Settings/SettingsCoordinator.h"
#include "Scrivla/Shell/MenuBarSources.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/Shortcut/GlobalShortcutManager.h"
#include "Scrivla/Shortcut/ShortcutOwner.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "ScrivlaCore/Compose/AssistantState.h"
#include "ScrivlaCore/Compose/ReplyInsertionOutcome.h"
#include "ScrivlaCore/Compose/SelectedMailMessage.h"
#include "ScrivlaCore/Model/AutomaticReplyOpening.h"
#include "ScrivlaCore/Model/WorkspaceStateRepository.h"
#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"
#include "ScrivlaCore/Support/Task.h"

#include "Scrivla/ReplyPanel/MailReplySession.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;

namespace scrivla {

namespace platform {
struct PlatformServices;
}

class AccessibilityAccess;
class AIContentPolicy;
class AppTypography;
class BundleInfo;
class Clock;
class DockPresence;
class DraftComposerController;
class HTTPTransport;
class MailReplyPanel;
struct InsertionCheckHost;
class MenuBarController;
class RecentActivityStore;
class TimeSavingsStore;
class SettingsWindow;
class UserDefaults;

class AppCoordinator final : public MenuBarCoordinator, public SettingsCoordinator {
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
    };

    static inline const QString insertionCheckPendingKey = QStringLiteral("insertionCheck.pending");
    static inline const QString accessibilityRequiredMessage = QStringLiteral(
        "Allow Accessibility for Scrivla in System Settings, then return here and retry. This lets it read and write "
        "in your open draft.");
    static inline const QString mailNotForwardMessage = QStringLiteral(
        "Bring Apple Mail to the front, then try again. Mail could not take focus; no draft was changed.");

    // Builds the stores and settles the published fields from the settings.
    explicit AppCoordinator(Environment environment, QObject* parent = nullptr);
    ~AppCoordinator() override;

    // Wires the live sources of change and creates the tray item; once.
    void start();
    // Takes down what start wired, in order; once, at termination.
    void stop();

    // Published fields.
    const AssistantState& state() const { return m_state; }
    const std::optional<QString>& account() const { return m_account; }
    const QString& diagnostic() const { return m_diagnostic; }
    const QString& settingsSection() const override { return m_settingsSection; }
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
    void showSettings(std::optional<QString> page = std::nullopt);
    // The settings window as the program opens it by itself: on
    // "Preferences" while an insertion self-check is pending, else on its
    // saved page.
    void showFirstSettings();
    // The Setup overview's content height, as the settings view reports it.
    void overviewContentHeightChanged(double height);
    // Makes the window as tall as the Setup overview needs, within the
    // screen, while that applies.
    void fitSettingsToOverview();
    // Steps a visible settings window aside (unless a sheet is open on it)
    // before work in Mail, and as the popover opens.
    void hideSettingsForMail();
    void hideSettingsForPopover();
    QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) override;

    // What the coordinator owns.
    const WorkspaceStateRepository& workspace() const { return m_workspace; }
    AccountStore& ai() { return *m_ai; }
    PreferencesStore& preferences() { return m_preferences; }
    ComposeSessionDetector& detector() { return m_detector; }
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

    // Tasks started and not kept in a field of their own; cancelled when
    // the coordinator goes.
    std::size_t runningTaskCount() const;

    // --- Replies into Mail (AppCoordinatorInsertion.cpp) ---
    // Mail's process and the draft window the reply panel belongs to.
    using ReplyWindowAnchor = std::pair<qint32, platform::AXUIElement>;
    // What the user has in front: Mail, this program or another application.
    MailReplyVisibility::Focus frontmostFocus() const;
    // Brings Mail to the front and waits about 1.5 s at most until it is;
    // false when Mail does not come, quits, or the assistant is paused or the
    // wait cancelled meanwhile.
    QCoro::Task<bool> bringMailForward(CancellationToken token = {});
    // Pastes `reply` once into the saved paste target of `snapshot`'s draft,
    // behind the guards; every result, a refusal included, is an outcome.
    QCoro::Task<ReplyInsertionOutcome> insertReply(QString reply, ComposeSnapshot snapshot,
                                                   CancellationToken token = {});
    // Brings the saved draft forward again and re-reads it; the fresh paste
    // target is adopted. Throws `InsertionRefusal` or `ComposeReadiness::Failure`.
    QCoro::Task<ComposeSnapshot> recheckMailTarget(ComposeSnapshot snapshot, bool recheck,
                                                   CancellationToken token = {});
    // Has Mail open a reply to `message` and waits until the new draft is a
    // paste target, which is adopted; its snapshot.
    QCoro::Task<ComposeSnapshot> openReplyInMail(SelectedMailMessage message, CancellationToken token = {});
    // The outcome of an insertion that failed with `error`; whether Paste
    // had been requested decides whether Mail may hold the reply.
    static ReplyInsertionOutcome insertionFailure(std::exception_ptr error, bool pasteRequested);
    // Makes `target` the saved paste target of the current reply.
    void adoptNativePasteTarget(const NativePasteTarget& target);

    // What one wait for a reply opened through Mail follows across its
    // polls: the Mail process it must belong to, the reply window once it was
    // focused, and the draft's first readable state.
    struct NewReplyTracking {
        qint32 expectedProcess = 0;
        std::optional<ComposeWindow> trackedWindow;
        std::optional<std::pair<ComposeTarget, QString>> baseline;
    };
    // One poll of that wait: the new reply's paste target once it is
    // readable, none to poll again.
    QCoro::Task<std::optional<NativePasteTarget>> readNewReplyTarget(std::shared_ptr<NewReplyTracking> tracking,
                                                                     CancellationToken token = {});

    // The reply session's hooks into Mail. Each holds the coordinator weakly;
    // once it is gone the first answers "Scrivla is unavailable." and the
    // other two throw `bodyNotFocused`.
    std::function<QCoro::Task<ReplyInsertionOutcome>(QString, ComposeSnapshot)> insertHook();
    std::function<QCoro::Task<ComposeSnapshot>(ComposeSnapshot, bool)> refreshMailTargetHook();
    std::function<QCoro::Task<ComposeSnapshot>(SelectedMailMessage)> prepareMailReplyHook();

    // The insertion self-check: preparing its disposable draft, and running
    // it when the reply shortcut is pressed there.
    void prepareInsertionCheck();
    void runInsertionCheck();

    // --- The quick reply panel (AppCoordinatorQuickReply.cpp) ---
    // The reply hot key, the popover's and the panel's commands: brings a
    // busy panel forward, or prepares the one panel and anchors it to Mail's
    // focused draft, or reads the message selected in Mail's viewer.
    void openQuickReply(bool fromShortcut, std::optional<MailReplySession::Edits> edits);
    // Prepares the one panel for a new presentation (built at the first
    // call, reset afterwards); shows nothing.
    void presentMailReply();
    // Anchors the prepared panel to `target`'s draft and reads it; a draft
    // that is not readable yet goes to the window wait.
    void reanchorMailReply(const ComposeTarget& target, std::optional<MailReplySession::Edits> edits,
                           bool requested, std::optional<QString> composeText, bool draftAutomatically);
    // Anchors the prepared panel to `window` (Mail's focused compose window
    // when none) and waits for it to become readable.
    void reanchorMailReplyToWindow(std::optional<MailReplySession::Edits> edits, bool draftAutomatically,
                                   std::optional<ComposeWindow> window);
    // The panel's retry.
    void retryOpenCompose();
    void forgetPendingAutomaticReply();
    // Whether the session may draft (and insert) by itself.
    bool automaticReplyAllowed(bool fromShortcut) const;
    // Returns to the Mail draft of `snapshot` after a copy; false, changing
    // nothing, when that draft cannot be raised.
    bool copyAndReturn(const ComposeSnapshot& snapshot);
    // The one reply panel, from the first quick reply on (none again after a
    // model change).
    MailReplyPanel* mailReply() const { return m_mailReply.get(); }
    const QUuid& composePresentationID() const { return m_composePresentationID; }
    const std::optional<QUuid>& pendingAutomaticReply() const { return m_pendingAutomaticReply; }
    // A wait for Mail's draft runs for the panel.
    bool composeReadRunning() const { return m_composeReadTask.isRunning(); }

    // --- The panel and Mail's focus (AppCoordinatorMailFocus.cpp) ---
    // The first step of every refresh: hides the panel when the user leaves
    // Mail, shows or closes it on return, closes it when Mail quits.
    void syncMailReplyVisibility();
    // The last step of every refresh: opens the panel by itself for a fresh
    // reply window, once per window.
    void openAutomaticReply();
    // Whether an automatic opening may replace the current panel.
    bool canReplaceMailReply(const ComposeTarget& target) const;
    // Mail closed the compose window of that identity.
    void composeWindowClosed(const QUuid& window);

    // --- Commands that start a reply in Mail (AppCoordinatorMenuCommands.cpp) ---
    // The popover's "Draft Reply": Mail comes forward and the quick reply
    // starts, or the new e-mail opens when Mail was not in front.
    void draftReplyFromPopover();
    // The settings window's command to open the reply assistant in Mail.
    void openReplyAssistantFromSettings() override;
    // "Reply to open Mail draft" (keep-choices false) and the panel's retry
    // (true, carrying the panel's choices over).
    void openMailDraftFromMenu(bool keepChoices);

    // --- Reading the draft into the panel (AppCoordinatorComposeRead.cpp) ---
    // The learned account a draft is written from; empty when none or
    // several claim it.
    QString composeAccountIdentifier(const ComposeSnapshot& snapshot) const;

    const std::optional<NativePasteTarget>& nativePasteTarget() const { return m_nativePasteTarget; }
    const std::optional<ReplyWindowAnchor>& replyWindowAnchor() const { return m_replyWindowAnchor; }
    const AutomaticReplyOpening& automaticReplyOpening() const { return m_automaticReplyOpening; }
    NativePasteInserter& inserter() { return m_inserter; }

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
    void openNewEmail();
    // A new composer whose window is built but not shown.
    std::unique_ptr<DraftComposerController> openNewEmailComposer();
    // A document composer for `files` seeded with the choices of the reply
    // panel they were dropped on, `panel` when it is open (its learned
    // style; closed once the files are taken); false, opening nothing,
    // while paused or for anything but local files.
    bool openComposerForDroppedFiles(const QList<QUrl>& files, const MailReplySession::Edits& edits,
                                     MailReplyPanel* panel = nullptr);
    // The reply view's `filesDropped`: a document composer for the files
    // dropped on the panel `panel` answers (none when no panel is open);
    // false once the coordinator is gone.
    std::function<bool(const QList<QUrl>&, const MailReplySession::Edits&)>
    filesDroppedHook(std::function<MailReplyPanel*()> panel);
    // Closes the shared composer's window; it keeps its contents.
    void closeSharedComposer();

private:
    void installComposerReactions();
    void bringComposerForward(DraftComposerController& controller);
    void releaseDocumentComposer(DraftComposerController* controller);
    // Stops every open composer's work.
    void cancelComposers();
    void draftingPreferencesDidChange();
    void configurationDidChange();
    void pausedDidChange();
    void settingsSectionDidChange(const QString& old);
    void applicationDidBecomeActive();
    InsertionCheckHost insertionCheckHost();
    void buildMailReply();
    // Brings Mail forward, then the quick reply with `edits`; or says why
    // not in the panel.
    void startQuickReplyInMail(std::optional<MailReplySession::Edits> edits);
    // Re-anchors the prepared panel to Mail's focused draft or window.
    void reopenMailDraft(const std::optional<MailReplySession::Edits>& edits);
    // Prepares the panel and shows `message` in it, actively.
    void showMailReplyMessage(const QString& message, bool accessibilityRequired);
    void closeMailReply();
    bool automaticDraftingDecision(bool fromShortcut) const;
    // A draft's body as the coordinator compares it: its complete text, else
    // its visible text; none when neither can be read.
    std::optional<QString> draftBodyText(const ComposeTarget& target) const;
    // Mail's focused window, read with the coordinator's short time-out.
    std::optional<platform::AXUIElement> mailFocusedWindow(qint32 processIdentifier);
    void watchDraftWindow(const platform::AXUIElement& window, qint32 processIdentifier);
    void startComposeWindowWait(QUuid presentation, ComposeWindow window,
                                std::optional<MailReplySession::Edits> edits, bool draftAutomatically);
    QCoro::Task<void> waitForComposeWindow(QPointer<MailReplyPanel> panel, QUuid presentation, ComposeWindow window,
                                           std::optional<MailReplySession::Edits> edits, bool draftAutomatically,
                                           CancellationToken token);
    QCoro::Task<std::optional<std::pair<ComposeTarget, QString>>> readComposeWindow(
        QPointer<MailReplyPanel> panel, QUuid presentation, ComposeWindow window,
        std::shared_ptr<bool> composeWindowSeen);
    void startComposeRead(QUuid presentation, bool requested, ComposeTarget target, QString text,
                          std::optional<NativeDraftContextRepresentation> representation,
                          std::optional<MailReplySession::Edits> edits, bool draftAutomatically);
    QCoro::Task<void> connectComposeDraft(QUuid presentation, bool requested, ComposeTarget target, QString text,
                                          std::optional<NativeDraftContextRepresentation> representation,
                                          std::optional<MailReplySession::Edits> edits, bool draftAutomatically,
                                          CancellationToken token);
    QCoro::Task<std::optional<NativePasteTarget>> readComposeDraft(
        QUuid presentation, ComposeTarget captured, QString capturedText,
        std::optional<NativeDraftContextRepresentation> representation, CancellationToken token);
    void loadComposeDraft(const SelectedMailMessage& source, const ComposeTarget& target,
                          std::optional<MailReplySession::Edits> edits, bool requested, bool draftAutomatically);
    // Stops automatic writing when the user changed the draft under it.
    void stopAutomaticWritingIfDraftChanged();
    void startResumeComposeReply(ComposeSnapshot snapshot);
    void startResumeSelectedMessageReply(SelectedMailMessage source);
    // Called by a wait on the coordinator's lifetime, so only while it stands.
    QCoro::Task<std::optional<bool>> resumeCheck(QPointer<MailReplyPanel> panel, QUuid presentation,
                                                 ComposeSnapshot snapshot, ReplyWindowAnchor anchor);
    void showOrCloseAfterResume(const QPointer<MailReplyPanel>& panel, const QUuid& presentation, bool sourceMatches,
                                const CancellationToken& token);
    void retryAutomaticReply(const QUuid& window);
    // The panel's steps of the store reactions.
    void draftingPreferencesReachMailReply();
    void automaticReplyPreferencesDidChange();
    void configurationReachesMailReply();
    // Runs `body` rooted like a `TaskHandle` until it ends or the coordinator
    // goes.
    void runTask(TaskHandle::Body body);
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
    bool m_paused = false;
    std::optional<KeyboardShortcut> m_shortcut;
    ComposeSessionDetector m_detector;
    GlobalShortcutManager m_shortcuts;
    NativePasteInserter m_inserter;
    std::unique_ptr<MenuBarController> m_menu;
    std::unique_ptr<SettingsWindow> m_settings;
    std::optional<double> m_overviewContentHeight;
    bool m_fitsOverviewWindow = false;
    QMetaObject::Connection m_activationToken;
    bool m_menuMailActive = false;
    PreferencesStore m_preferences;
    MenuCommands m_menuCommands;

    std::optional<NativePasteTarget> m_nativePasteTarget;
    std::optional<ReplyWindowAnchor> m_replyWindowAnchor;
    AutomaticReplyOpening m_automaticReplyOpening;
    std::optional<QUuid> m_pendingAutomaticReply;
    QUuid m_composePresentationID = QUuid::createUuid();
    TaskHandle m_composeReadTask;
    TaskHandle m_replyResumeTask;
    TaskHandle m_automaticReplyRetry;
    std::optional<QUuid> m_automaticRetryWindow;
    qint64 m_automaticRetryCount = 0;
    // After the stores its session drafts with, so it goes first.
    std::unique_ptr<MailReplyPanel> m_mailReply;
    // Panels replaced after a model change, released on the next turn.
    std::vector<std::unique_ptr<MailReplyPanel>> m_retiredMailReplies;

    // Cancelled when the coordinator goes; its coroutines wait on it.
    CancellationToken m_lifetime;
    bool m_started = false;
    bool m_stopped = false;
    std::vector<std::unique_ptr<TaskHandle>> m_tasks;

    // After the stores they draft with, so they go first.
    std::unique_ptr<DraftComposerController> m_composer;
    std::vector<std::unique_ptr<DraftComposerController>> m_documentComposers;
    // Closed document composers, released on the next turn of the loop:
    // their close is still running when they leave the list.
    std::vector<std::unique_ptr<DraftComposerController>> m_releasedComposers;
};

} // namespace scrivla

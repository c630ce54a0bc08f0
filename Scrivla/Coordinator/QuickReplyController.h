#pragma once
// The quick reply beside the Mail draft: the reply trigger (hot key, tray
// popover, settings and menu commands), the one reply panel it prepares and
// anchors to Mail's draft, the reads that load a draft into its session,
// following Mail's focus (hide, show again, close, the automatic opening of
// a fresh reply window), and the way of its session into Mail
// (`ReplyDelivery`, over `MailDraftAccess`).
//
// One instance for the whole run, on the main thread, owned by the
// coordinator. Everything it starts waits on its lifetime and does nothing
// once it is gone. What it needs of the rest of the program it asks its
// `QuickReplyHost`.

#include "Scrivla/Mail/MailDraftAccess.h"
#include "Scrivla/ReplyPanel/MailReplySession.h"
#include "Scrivla/ReplyPanel/MailReplyView.h"

#include "ScrivlaCore/Compose/ReplyDelivery.h"
#include "ScrivlaCore/Model/AutomaticReplyOpening.h"
#include "ScrivlaCore/Support/Task.h"
#include "ScrivlaCore/Support/TaskSet.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace scrivla {

namespace platform {
struct PlatformServices;
}

class AccessibilityAccess;
class CaptureContextStore;
class DocumentLibrarySource;
class RecentActivityStore;
class TimeSavingsStore;
class AccountStore;
class AppTypography;
class Clock;
class DockPresence;
class MailLearningSource;
class MailReplyPanel;
class PreferencesStore;
class UserDefaults;

// What the quick reply asks of the program around it.
class QuickReplyHost {
public:
    virtual ~QuickReplyHost() = default;
    // Only the tray popover shows (while paused).
    virtual void showPopover() = 0;
    virtual void closePopover() = 0;
    // "Write a new email" instead, when Mail is not in front.
    virtual void openNewEmail() = 0;
    virtual void closeSharedComposer() = 0;
    // A new-email composer window is on screen.
    virtual bool composerVisible() const = 0;
    // The welcome window is on screen.
    virtual bool welcomeVisible() const = 0;
    // The settings window steps aside before work in Mail.
    virtual void hideSettingsForMail() = 0;
    virtual void showSettings(std::optional<QString> page) = 0;
    // The insertion self-check, when the reply shortcut is pressed in its draft.
    virtual void runInsertionCheck() = 0;
    // A document composer for files dropped on `panel`; false when refused.
    virtual bool openComposerForDroppedFiles(const QList<QUrl>& files, const MailReplySession::Edits& edits,
                                             MailReplyPanel* panel) = 0;
    // The screen-capture store, created on first use.
    virtual CaptureContextStore& capture() = 0;
};

class QuickReplyController final : public QObject, public ReplyDelivery {
    Q_OBJECT

public:
    struct Environment {
        std::shared_ptr<platform::PlatformServices> services;
        MailDraftAccess& mail;
        AccountStore& ai;
        PreferencesStore& preferences;
        UserDefaults& defaults;
        Clock& clock;
        AccessibilityAccess& accessibility;
        AppTypography& typography;
        DockPresence& dockPresence;
        QuickReplyHost& host;
        // Where an inserted or copied reply is recorded, when given.
        TimeSavingsStore* timeSavings = nullptr;
        RecentActivityStore* recentActivity = nullptr;
        // What the reply panels ask for a prepared reply, when given.
        const PreparedReplySource* preparedReplies = nullptr;
        // The document library the panels draft with, when given.
        DocumentLibrarySource* documents = nullptr;
        // The learned styles and accounts; none: nothing learned.
        MailLearningSource* learning = nullptr;
        // The library and storage period the panels' documents chooser shows.
        ReplyChooserLibrary chooser;
    };

    static inline const QString accessibilityRequiredMessage = QStringLiteral(
        "Allow Accessibility for Scrivla in Scrivla Settings → Privacy & Permissions, then return here and retry. This "
        "lets it read and write "
        "in your open draft.");
    static inline const QString mailNotForwardMessage = QStringLiteral(
        "Bring Apple Mail to the front, then try again. Mail could not take focus; no draft was changed.");

    explicit QuickReplyController(Environment environment, QObject* parent = nullptr);
    ~QuickReplyController() override;

    // Stops its waits and closes the panel; at termination.
    void stop();
    // Pausing cancels the panel's work and closes it (it is kept).
    void pause();
    // Closes the panel's window; the panel is kept.
    void closeMailReply();

    // --- The trigger ------------------------------------------------------------------
    // The reply hot key, the popover's and the panel's commands: brings a
    // busy panel forward, or prepares the one panel and anchors it to Mail's
    // focused draft, or reads the message selected in Mail's viewer. During
    // a screen capture it waits for the capture's end once, and then opens
    // only with Mail in front.
    void openQuickReply(bool fromShortcut, std::optional<MailReplySession::Edits> edits);
    // A quick reply waits for a running capture.
    bool captureReplyPending() const { return m_captureReplyPending; }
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

    // --- Commands that start a reply in Mail ------------------------------------------
    // The popover's "Draft Reply": Mail comes forward and the quick reply
    // starts, or the new e-mail opens when Mail was not in front
    // (`mailActive`: the popover saw Mail in front).
    void draftReplyFromPopover(bool mailActive);
    // The settings window's command to open the reply assistant in Mail.
    void openReplyAssistantFromSettings();
    // "Reply to open Mail draft" (keep-choices false) and the panel's retry
    // (true, carrying the panel's choices over).
    void openMailDraftFromMenu(bool keepChoices);

    // --- Following Mail ----------------------------------------------------------------
    // The first step of every refresh: hides the panel when the user leaves
    // Mail, shows or closes it on return, closes it when Mail quits.
    void syncMailReplyVisibility();
    // Stops automatic writing when the user changed the draft under it.
    void stopAutomaticWritingIfDraftChanged();
    // The last step of every refresh: opens the panel by itself for a fresh
    // reply window, once per window.
    void openAutomaticReply();
    // Whether an automatic opening may replace the current panel.
    bool canReplaceMailReply(const ComposeTarget& target) const;
    // Mail closed the compose window of that identity.
    void composeWindowClosed(const QUuid& window);
    // A panel still waiting for Mail's draft gives way to the settings window.
    void closeIfWaitingForMail();

    // --- Store changes -----------------------------------------------------------------
    void draftingPreferencesChanged();
    void automaticReplyPreferencesChanged();
    // The account's configuration changed: the panel is replaced at the next opening.
    void configurationChanged();
    // Stops the panel's session, when there is a panel.
    void stopSession();
    // The panel's drafting model reads its context again.
    void refreshContext();
    // Stored personal writing data changed: the session's work stops.
    void learningPrivacyChanged();
    // What replies are personalised with changed: the session rebuilds its context.
    void learningChanged();
    // The panel's window is on screen.
    bool mailReplyVisible() const;

    // --- The session's way into Mail (ReplyDelivery) ------------------------------------
    QCoro::Task<ComposeSnapshot> recheck(ComposeSnapshot target, bool recheck) override;
    QCoro::Task<ComposeSnapshot> openReply(SelectedMailMessage message) override;
    bool canInsert() const override;
    QCoro::Task<ReplyInsertionOutcome> insert(QString text, ComposeSnapshot target) override;
    bool returnToDraft(const ComposeSnapshot& target) override { return copyAndReturn(target); }
    bool mailInteractionAllowed() const override;
    bool automaticReplyAllowed(bool fromShortcut) const override;
    // The review alert over the panel.
    bool confirmUse(const ReplyVerificationReport& report) override;

    // Has Mail open a reply to `message` and waits until the new draft is a
    // paste target, which is adopted; its snapshot.
    QCoro::Task<ComposeSnapshot> openReplyInMail(SelectedMailMessage message, CancellationToken token = {});
    // Returns to the Mail draft of `snapshot` after a copy; false, changing
    // nothing, when that draft cannot be raised.
    bool copyAndReturn(const ComposeSnapshot& snapshot);

    // --- Published for the tests and the coordinator ------------------------------------
    // Mail's process and the draft window the reply panel belongs to.
    using ReplyWindowAnchor = std::pair<qint32, platform::AXUIElement>;
    // The one reply panel, from the first quick reply on (none again after a
    // configuration change).
    MailReplyPanel* mailReply() const { return m_mailReply.get(); }
    const QUuid& composePresentationID() const { return m_composePresentationID; }
    const std::optional<QUuid>& pendingAutomaticReply() const { return m_pendingAutomaticReply; }
    const std::optional<ReplyWindowAnchor>& replyWindowAnchor() const { return m_replyWindowAnchor; }
    const AutomaticReplyOpening& automaticReplyOpening() const { return m_automaticReplyOpening; }
    // A wait for Mail's draft runs for the panel.
    bool composeReadRunning() const { return m_composeReadTask.isRunning(); }
    // The learned account a draft is written from; empty when none or
    // several claim it.
    QString composeAccountIdentifier(const ComposeSnapshot& snapshot) const;
    // Tasks started and not kept in a field of their own.
    std::size_t runningTaskCount() const { return m_tasks.runningCount(); }

private:
    void buildMailReply();
    bool automaticDraftingDecision(bool fromShortcut) const;
    // Brings Mail forward, then the quick reply with `edits`; or says why
    // not in the panel.
    void startQuickReplyInMail(std::optional<MailReplySession::Edits> edits);
    // Re-anchors the prepared panel to Mail's focused draft or window.
    void reopenMailDraft(const std::optional<MailReplySession::Edits>& edits);
    // Prepares the panel and shows `message` in it, actively.
    void showMailReplyMessage(const QString& message, bool accessibilityRequired);
    void forgetPendingAutomaticReply();
    void pasteTargetAdopted(const NativePasteTarget& target);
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
    void startResumeComposeReply(ComposeSnapshot snapshot);
    void startResumeSelectedMessageReply(SelectedMailMessage source);
    QCoro::Task<std::optional<bool>> resumeCheck(QPointer<MailReplyPanel> panel, QUuid presentation,
                                                 ComposeSnapshot snapshot, ReplyWindowAnchor anchor);
    void showOrCloseAfterResume(const QPointer<MailReplyPanel>& panel, const QUuid& presentation, bool sourceMatches,
                                const CancellationToken& token);
    void retryAutomaticReply(const QUuid& window);
    QCoro::Task<void> openQuickReplyAfterCapture(bool fromShortcut, std::optional<MailReplySession::Edits> edits,
                                                 CancellationToken token);
    void runTask(TaskHandle::Body body) { m_tasks.run(std::move(body)); }

    std::shared_ptr<platform::PlatformServices> m_services;
    MailDraftAccess& m_mail;
    AccountStore& m_ai;
    PreferencesStore& m_preferences;
    TimeSavingsStore* m_timeSavings;
    RecentActivityStore* m_recentActivity;
    const PreparedReplySource* m_preparedReplies;
    DocumentLibrarySource* m_documents;
    MailLearningSource* m_learning;
    ReplyChooserLibrary m_chooser;
    UserDefaults& m_defaults;
    Clock& m_clock;
    AccessibilityAccess& m_accessibility;
    AppTypography& m_typography;
    DockPresence& m_dockPresence;
    QuickReplyHost& m_host;

    std::optional<ReplyWindowAnchor> m_replyWindowAnchor;
    AutomaticReplyOpening m_automaticReplyOpening;
    std::optional<QUuid> m_pendingAutomaticReply;
    QUuid m_composePresentationID = QUuid::createUuid();
    TaskHandle m_composeReadTask;
    TaskHandle m_replyResumeTask;
    TaskHandle m_automaticReplyRetry;
    // The one quick reply that waits for a running capture; the flag is
    // cleared by the wait itself, before it opens the reply.
    TaskHandle m_captureReplyTask;
    bool m_captureReplyPending = false;
    std::optional<QUuid> m_automaticRetryWindow;
    qint64 m_automaticRetryCount = 0;
    TaskSet m_tasks;
    // Cancelled when the controller goes; its coroutines wait on it.
    CancellationToken m_lifetime;
    std::unique_ptr<MailReplyPanel> m_mailReply;
    // Panels replaced after a configuration change, released on the next turn.
    std::vector<std::unique_ptr<MailReplyPanel>> m_retiredMailReplies;
};

} // namespace scrivla

// The quick reply's trigger, the one reply panel it prepares and anchors
// beside the Mail draft, the session's way into Mail, the panel's retry and
// the store changes that reach the panel.

#include "QuickReplyController.h"

#include "Platform/PlatformServices.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Library/CaptureContextStore.h"
#include "Scrivla/Learning/MailLearningSource.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/ReplyPanel/MailReplyWindow.h"
#include "Scrivla/ReplyPanel/ReplyVerificationView.h"
#include "Scrivla/Shell/AccessibilityAccess.h"
#include "Scrivla/Shell/DockPresence.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "ScrivlaCore/Compose/ComposeReadiness.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/MailInsertionFixture.h"
#include "ScrivlaCore/Compose/SelectedMailReader.h"
#include "ScrivlaCore/PrivateAI/PrivateAIController.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace scrivla {

namespace {

using namespace std::chrono_literals;

// The limit and the pause that openReplyInMail gives to the wait for a new reply. At 180 ms apart,
// 8 s leaves room for about 44 reads, fewer when the reads themselves take time.
constexpr Duration newReplyTimeout = 8s;
constexpr Duration newReplyInterval = 180ms;

// A coroutine of its own so that the reader lives in its frame until the opening has finished. The
// arguments are taken by value for the same reason: the caller's copies may be gone before then.
QCoro::Task<void> openMailReply(std::shared_ptr<platform::Scripting> scripting, SelectedMailMessage message,
                                CancellationToken token)
{
    SelectedMailReader reader(std::move(scripting));
    auto opening = reader.openReply(std::move(message), token);
    co_await std::move(opening);
}

} // namespace

QuickReplyController::QuickReplyController(Environment environment, QObject* parent)
    : QObject(parent), m_services(std::move(environment.services)), m_mail(environment.mail), m_ai(environment.ai),
      m_preferences(environment.preferences), m_timeSavings(environment.timeSavings),
      m_recentActivity(environment.recentActivity), m_preparedReplies(environment.preparedReplies),
      m_documents(environment.documents), m_learning(environment.learning), m_chooser(environment.chooser),
      m_defaults(environment.defaults), m_clock(environment.clock),
      m_accessibility(environment.accessibility), m_typography(environment.typography),
      m_dockPresence(environment.dockPresence), m_host(environment.host)
{
    assertMainThread();
    // Ties the panel to the draft Mail access settles on: pasteTargetAdopted moves the anchor and
    // the window watch there.
    connect(&m_mail, &MailDraftAccess::pasteTargetAdopted, this, &QuickReplyController::pasteTargetAdopted);
}

// The task handles cancel what still runs; it finds the controller gone.
QuickReplyController::~QuickReplyController()
{
    // Cancelled before anything is torn down, so that coroutines linked to m_lifetime see the end
    // when they resume and keep away from members.
    m_lifetime.cancel();
    // The panel's session reaches back into the controller: it goes while
    // everything else still stands.
    m_mailReply.reset();
    // Panels retired by configurationChanged may still be waiting for their timer. That timer has
    // this object as its context and will not fire after it is gone, so they are dropped here.
    m_retiredMailReplies.clear();
}

// Ends pending work but neither closes the panel nor cancels its session; pause() does that.
void QuickReplyController::stop()
{
    // Late results of the panel's presentation are dropped.
    m_replyResumeTask.cancel();
    m_composeReadTask.cancel();
    m_composePresentationID = QUuid::createUuid();
    m_automaticReplyRetry.cancel();
    m_captureReplyTask.cancel();
    // Cleared together with the task: left true, it would make openQuickReply ignore later
    // requests made during a capture.
    m_captureReplyPending = false;
}

void QuickReplyController::pause()
{
    // The panel is closed but kept.
    if (m_mailReply) {
        // The session is cancelled before its window closes. m_mailReply stays set, so the next
        // quick reply reuses the panel instead of building one.
        m_mailReply->session().cancel();
        closeMailReply();
    }
}

void QuickReplyController::closeIfWaitingForMail()
{
    // A running compose read is what counts as waiting. A panel whose read has finished is left
    // open, with whatever it shows.
    if (m_composeReadTask.isRunning() && m_mailReply)
        closeMailReply();
}

// Anything not started by the shortcut gives false, and so does a preference that was never set.
bool QuickReplyController::automaticDraftingDecision(bool fromShortcut) const
{
    return fromShortcut && m_preferences.value().autoDraftOnShortcut.value_or(false);
}

// The numbered steps are tried in order and the first that applies returns, so each may rely on
// the earlier ones: from step 4 on Mail is frontmost and no capture runs. Steps 1 to 5 leave the
// panel's content alone; step 6 resets it.
void QuickReplyController::openQuickReply(bool fromShortcut, std::optional<MailReplySession::Edits> edits)
{
    assertMainThread();
    // 1. Paused: only the popover.
    if (m_mail.paused()) {
        m_host.showPopover();
        return;
    }
    // 2. A capture runs: one reply waits for its end.
    if (m_host.capture().processing()) {
        // Three requests during one capture start one task. The first request's fromShortcut and
        // edits are kept and the later ones are dropped.
        if (!m_captureReplyPending) {
            m_captureReplyPending = true;
            m_captureReplyTask.start([this, fromShortcut, edits](CancellationToken token) {
                return openQuickReplyAfterCapture(fromShortcut, edits, token);
            });
        }
        return;
    }
    // 3. Not in Mail: a new e-mail instead.
    platform::Workspace& workspace = *m_services->workspace;
    if (!isMailFrontmost(workspace)) {
        m_host.openNewEmail();
        return;
    }
    // 4. The shortcut in the disposable draft runs the self-check.
    if (m_defaults.boolValue(insertionCheck::pendingKey) == true) {
        // The detector is refreshed so that the subject compared belongs to the draft in front
        // now. The pending key alone is not enough: in any other draft the quick reply goes on as
        // usual.
        m_mail.detector().update(true);
        const std::optional<ComposeTarget>& target = m_mail.detector().target();
        if (target && target->subject == MailInsertionFixture::subject) {
            m_host.runInsertionCheck();
            return;
        }
    }
    // 5. Work under way in the panel is only brought forward.
    if (m_mailReply) {
        // This has to come before step 6, because presentMailReply cancels the session and would
        // break off drafting or an insertion half way.
        const MailReplySession& session = m_mailReply->session();
        if (session.isAutomaticallyDrafting() || session.insertionRecovery().isInserting()) {
            m_mailReply->present({.activate = true});
            return;
        }
    }
    // 6. Prepare.
    m_host.closePopover();
    m_host.closeSharedComposer();
    m_host.hideSettingsForMail();
    // Builds the panel if there is none, so the steps below use m_mailReply without a check. It
    // shows nothing; each of the following steps sees to that.
    presentMailReply();
    m_mail.detector().update(true);
    // A paste target from an earlier reply must not be taken for the draft of this one.
    m_mail.forgetPasteTarget();

    // Decided once and handed on, so reading and presenting follow the same choice.
    const bool draftAutomatically = automaticDraftingDecision(fromShortcut);
    // 7. A readable draft.
    if (const std::optional<ComposeTarget> target = m_mail.detector().target()) {
        // The request comes from the user, so a draft that turns out unreadable falls back to
        // waiting on its window. No text is passed, which makes the call read the body itself.
        reanchorMailReply(*target, std::move(edits), true, std::nullopt, draftAutomatically);
        return;
    }
    MailReplySession& session = m_mailReply->session();
    // 8. No permission.
    if (!m_services->accessibility->isProcessTrusted()) {
        // The flag marks the failure as one of missing permission. The panel is activated because
        // the user has to act in it.
        session.showReadFailure(accessibilityRequiredMessage, true);
        m_mailReply->present({.activate = true});
        return;
    }
    // 9. A compose window not readable yet.
    if (m_mail.detector().focusedWindowIsCompose()) {
        // No window is passed, so the call asks the detector for the focused compose window
        // itself.
        reanchorMailReplyToWindow(std::move(edits), draftAutomatically, std::nullopt);
        return;
    }
    // 10. Mail's viewer: the selected message.
    session.startReading(draftAutomatically, edits);
    // With automatic drafting the panel appears without being activated; otherwise it is
    // activated, ready for input.
    m_mailReply->present({.activate = !draftAutomatically});
}

// Brings the controller and panel to a clean start: pending work is cancelled, the anchor taken
// anew and the panel built if missing. Callers present the panel afterwards, once they know what
// it should show.
void QuickReplyController::presentMailReply()
{
    assertMainThread();
    forgetPendingAutomaticReply();
    m_replyResumeTask.cancel();
    // Cleared first, so that without a frontmost Mail or a focused window the anchor stays empty
    // instead of pointing at the previous reply's window.
    m_replyWindowAnchor.reset();
    platform::Workspace& workspace = *m_services->workspace;
    if (const std::optional<platform::RunningApplication> mail = runningMailApplication(workspace);
        mail && isMailFrontmost(workspace)) {
        if (const std::optional<platform::AXUIElement> window = m_mail.focusedWindow(mail->processIdentifier))
            m_replyWindowAnchor = ReplyWindowAnchor{mail->processIdentifier, *window};
    }
    m_composeReadTask.cancel();
    // Reads are started with the ID current at that moment. A new ID lets a result of the previous
    // presentation be told from one that belongs here.
    m_composePresentationID = QUuid::createUuid();
    m_automaticReplyRetry.cancel();
    if (!m_mailReply)
        buildMailReply();
    // Reset for the new presentation; nothing is shown.
    MailReplyPanel& panel = *m_mailReply;
    panel.setMailWindowFrame(std::nullopt);
    panel.visibility().dismiss();
    panel.draftWindowMonitor().stop();
    // A panel reused after its draft was closed would otherwise keep the mark, and the
    // re-anchoring methods would not watch the new draft's window.
    panel.setSourceDraftClosed(false);
    panel.session().cancel();
}

// Creates the session first and moves it into the panel, which owns it from then on. The session
// has this controller as its delivery and calls back into it for checking, opening and inserting,
// so it must not outlive the controller.
void QuickReplyController::buildMailReply()
{
    const platform::PlatformServices& services = *m_services;
    const QPointer<QuickReplyController> self(this);

    auto session = std::make_unique<MailReplySession>(
        m_ai, m_documents, m_learning, m_preferences.value(),
        MailReplySession::Services{
            .scripting = services.scripting,
            .clock = m_clock,
            .tokenizer = *services.sentenceTokenizer,
            .workers = {.preparer = DraftComposerModel::defaultPreparerFactory(*services.languageRecognizer),
                        .importer = {},
                        .chooseFiles = {},
                        .timeSavings = m_timeSavings,
                        .recognizer = nullptr},
            .pasteboard = services.pasteboard,
            .recentActivity = m_recentActivity,
            .delivery = this,
            .preparedReplies = m_preparedReplies,
        });
    // A style switched in the panel is written to the preferences. A panel built later gets it
    // from there, since a new session starts from the stored value.
    connect(session.get(), &MailReplySession::automaticStyleChanged, this, [this](bool automatic) {
        ReplyPreferences value = m_preferences.value();
        value.automaticQuickReplyStyle = automatic;
        m_preferences.setValue(value);
    });

    MailReplyPanel::ViewCallbacks callbacks{
        .configure =
            [self] {
                // The page depends on what is missing: without accessibility permission it is
                // Preferences, where that comes first, otherwise Account.
                if (self)
                    self->m_host.showSettings(self->m_services->accessibility->isProcessTrusted()
                                           ? QStringLiteral("Account")
                                           : QStringLiteral("Preferences"));
            },
        .requestAccessibility =
            [self] {
                if (self)
                    self->m_accessibility.request();
            },
        .retryOpenCompose =
            [self] {
                if (self)
                    self->retryOpenCompose();
            },
        .filesDropped =
            [self](const QList<QUrl>& files, const MailReplySession::Edits& edits) {
                // Returns false if the controller is gone, so the drop counts as not taken.
                return self && self->m_host.openComposerForDroppedFiles(files, edits, self->m_mailReply.get());
            },
    };
    m_mailReply = std::make_unique<MailReplyPanel>(
        std::move(session),
        MailReplyPanel::Services{.ai = m_ai,
                                 .documents = m_documents,
                                 .learning = m_learning,
                                 .chooser = m_chooser,
                                 .accessibility = *services.accessibility,
                                 .workspace = *services.workspace,
                                 .clock = m_clock,
                                 .dock = &m_dockPresence,
                                 .appearance = {services.displayPreferences.get(), &m_typography},
                                 .screens = {}},
        std::move(callbacks));

    MailReplyPanel& panel = *m_mailReply;
    // Runs for a close by the user and also puts the settings window away. The clean-up needed for
    // any close is in onClose below.
    panel.onUserClose = [self] {
        if (self)
            self->m_host.hideSettingsForMail();
    };
    panel.onClose = [self] {
        if (!self)
            return;
        // Undoes what presentMailReply and the reads set up, so that no late retry or read result
        // is applied to a closed panel.
        self->forgetPendingAutomaticReply();
        self->m_replyResumeTask.cancel();
        self->m_replyWindowAnchor.reset();
        self->m_composeReadTask.cancel();
        self->m_composePresentationID = QUuid::createUuid();
    };
}

bool QuickReplyController::confirmUse(const ReplyVerificationReport& report)
{
    // The user confirms a reply whose check is not ready, over the panel.
    return confirmUseAfterReview(report, m_mailReply ? m_mailReply->window() : nullptr);
}

// Each route needs two preferences, one to draft and one to carry it through. Drafting counts as
// off when unset and the other as on: with nothing set the answer is false, while
// autoDraftOnShortcut alone is enough for the shortcut.
bool QuickReplyController::automaticReplyAllowed(bool fromShortcut) const
{
    if (m_mail.paused())
        return false;
    const ReplyPreferences& value = m_preferences.value();
    const bool wanted = fromShortcut
        ? value.autoDraftOnShortcut.value_or(false) && value.automaticMailInsertion.value_or(true)
        : value.autoDraftOnReply.value_or(false) && value.autoOpenMailReplies.value_or(true);
    if (!wanted || !m_ai.isSignedIn())
        return false;
    // The state of the AI service matters only outside private mode; in private mode a disabled
    // service does not stop the reply.
    return m_ai.privateAI().mode() == AIMode::privateAI
           || m_ai.aiServiceStatus() != AccountStore::AIServiceStatus::disabled;
}

// Nothing is copied here: the method raises the draft and, if that worked, hides the panel. If the
// draft cannot be raised the panel stays and the caller gets false.
bool QuickReplyController::copyAndReturn(const ComposeSnapshot& snapshot)
{
    assertMainThread();
    if (!m_mail.raiseDraft(snapshot))
        return false;
    if (m_mailReply) {
        m_dockPresence.forget(m_mailReply->window());
        m_mailReply->window()->hide();
    }
    return true;
}

// Points the panel at a readable draft and starts reading it. requested tells a user's request,
// which shows the panel and has a fallback, from an attempt in the background, which gives up
// without showing anything.
void QuickReplyController::reanchorMailReply(const ComposeTarget& target, std::optional<MailReplySession::Edits> edits,
                                       bool requested, std::optional<QString> composeText, bool draftAutomatically)
{
    assertMainThread();
    // Recorded before the checks, so the window is noted even when the draft turns out to be
    // unreadable.
    m_automaticReplyOpening.recordPresentation(target.windowIdentity);
    m_mail.forgetPasteTarget();
    // Passes a copy of edits, so edits may be moved away only after the last possible call, at the
    // end of the method.
    const auto fallBack = [&] {
        if (requested)
            reanchorMailReplyToWindow(edits, draftAutomatically, std::nullopt);
        else
            forgetPendingAutomaticReply();
    };
    if (!target.headersReadable || target.snapshot.hasModalSheet) {
        fallBack();
        return;
    }
    platform::Accessibility& accessibility = *m_services->accessibility;
    // Text supplied by the caller saves a second read of the body. An empty string is a valid,
    // empty draft; just a missing value leads to a read, and a failed read to the fallback.
    std::optional<QString> text = std::move(composeText);
    if (!text)
        text = m_mail.bodyText(target);
    if (!text) {
        fallBack();
        return;
    }
    // Done after the checks, so a background attempt that fails them does not stop a read already
    // under way.
    m_composeReadTask.cancel();
    m_composePresentationID = QUuid::createUuid();
    const QUuid presentation = m_composePresentationID;
    const std::optional<NativeDraftContextRepresentation> representation
        = target.contextRepresentation(accessibility, *text, m_clock);

    // A background attempt skips this block and leaves the panel's visibility as it is.
    if (requested && m_mailReply) {
        m_mailReply->session().failIncompleteRead();
        // Once the panel knows its draft was closed, the watch is not started again;
        // presentMailReply clears that state.
        if (!m_mailReply->sourceDraftClosed())
            watchDraftWindow(target.window, target.snapshot.processID);
        m_mailReply->present({});
    }
    startComposeRead(presentation, requested, target, *text, representation, std::move(edits), draftAutomatically);
}

// For a compose window whose content cannot be read yet: shows the panel beside it and waits for
// the window to become readable.
void QuickReplyController::reanchorMailReplyToWindow(std::optional<MailReplySession::Edits> edits, bool draftAutomatically,
                                               std::optional<ComposeWindow> window)
{
    assertMainThread();
    if (!window)
        window = m_mail.detector().focusedComposeWindow();
    // With no window or no panel the call has no effect, and a read already running goes on.
    if (!window || !m_mailReply)
        return;
    m_composeReadTask.cancel();
    m_composePresentationID = QUuid::createUuid();
    const QUuid presentation = m_composePresentationID;
    m_mailReply->session().failIncompleteRead();
    if (!m_mailReply->sourceDraftClosed())
        watchDraftWindow(window->window, window->processID);
    m_mailReply->present({});
    startComposeWindowWait(presentation, *window, std::move(edits), draftAutomatically);
}

// Needs an existing panel, which the callers check. The callbacks hold the panel and not the
// controller, so after configurationChanged a late event reaches the panel it was meant for, or
// nothing if that has gone.
void QuickReplyController::watchDraftWindow(const platform::AXUIElement& window, qint32 processIdentifier)
{
    const QPointer<MailReplyPanel> panel(m_mailReply.get());
    m_mailReply->draftWindowMonitor().start(
        window, processIdentifier,
        [panel] {
            if (panel)
                panel->onSourceDraftClosed();
        },
        [panel](bool onScreen) {
            if (panel)
                panel->onMailWindowVisibility(onScreen);
        });
}

// Either repeats the failed read in the same panel or, when the panel is missing or already holds
// something, goes through the menu's way of opening a draft.
void QuickReplyController::retryOpenCompose()
{
    assertMainThread();
    if (!m_mailReply) {
        openMailDraftFromMenu(true);
        return;
    }
    const MailReplySession& session = m_mailReply->session();
    const std::optional<ReplyInsertionOutcome>& outcome = session.insertionRecovery().outcome();
    // After these two outcomes the insertion has got as far as the draft, so the retry does not
    // simply repeat the read, even if a read error is set as well.
    const bool afterInsertion = outcome
        && (outcome->kind() == ReplyInsertionOutcome::Kind::needsInspection
            || outcome->kind() == ReplyInsertionOutcome::Kind::inserted);
    // Only a failed read with nothing loaded is simply tried again.
    if (afterInsertion || !session.readError() || session.source() || session.composeTarget()
        || !session.reply().isEmpty()) {
        openMailDraftFromMenu(true);
        return;
    }
    if (m_mail.paused())
        return;
    // Hands over the current edits, so what the user has entered in the panel carries into the new
    // attempt.
    startQuickReplyInMail(session.currentEdits());
}

void QuickReplyController::showMailReplyMessage(const QString& message, bool accessibilityRequired)
{
    // The reset comes first: it dismisses the panel and cancels the session, which would undo a
    // message set before it.
    presentMailReply();
    if (!m_mailReply)
        return;
    m_mailReply->session().showReadFailure(message, accessibilityRequired);
    m_mailReply->present({.activate = true});
}

void QuickReplyController::forgetPendingAutomaticReply()
{
    // The exchange empties the member before its window is forgotten, so a repeated call does
    // nothing. That matters because both presentMailReply and the panel's onClose come here.
    if (const std::optional<QUuid> window = std::exchange(m_pendingAutomaticReply, std::nullopt))
        m_automaticReplyOpening.forget(*window);
}

void QuickReplyController::closeMailReply()
{
    if (m_mailReply && m_mailReply->window())
        m_mailReply->window()->close();
}

// The session received its preferences when it was built, so an existing panel has to be told of
// changes. Without a panel nothing is needed: the next one reads the current values.
void QuickReplyController::draftingPreferencesChanged()
{
    if (!m_mailReply)
        return;
    const ReplyPreferences& value = m_preferences.value();
    MailReplySession& session = m_mailReply->session();
    // Work in progress was started with the old preferences, so it is cancelled before the new
    // ones are applied.
    session.cancel();
    session.composer().applyPreferences(value);
    session.setQuickActions(value.quickActions());
}

// Milder than draftingPreferencesChanged: it interrupts automatic drafting and does not cancel the
// session as a whole.
void QuickReplyController::automaticReplyPreferencesChanged()
{
    if (!m_mailReply)
        return;
    MailReplySession& session = m_mailReply->session();
    session.setInsertRepliesAutomatically(m_preferences.value().insertsRepliesDirectly());
    session.interruptAutomaticDrafting(QStringLiteral("Automatic writing settings changed."));
}

// Waits for the capture to end and then runs the quick reply from its first step, because Mail or
// the pause may have changed in the meantime.
QCoro::Task<void> QuickReplyController::openQuickReplyAfterCapture(bool fromShortcut,
                                                                   std::optional<MailReplySession::Edits> edits,
                                                                   CancellationToken token)
{
    // Combines the controller's lifetime with the task's own token, so the checks below can tell a
    // destroyed controller from a task that was merely cancelled.
    const LinkedToken alive(m_lifetime, token);
    try {
        auto capture = m_host.capture().captureEnded(alive);
        co_await std::move(capture);
    } catch (const CancellationError&) {
        // Stopped, or the capture store went: the checks below end it.
    }
    // Must stay ahead of any use of a member: after the await the controller may no longer exist.
    if (alive.ownerGone())
        co_return;
    // Cleared before the checks for cancellation and for Mail, so that leaving early still lets a
    // later request wait for a capture.
    m_captureReplyPending = false;
    if (alive.isCancelled())
        co_return;
    // A reply asked for in Mail is not opened once the user has left Mail.
    if (!isMailFrontmost(*m_services->workspace))
        co_return;
    openQuickReply(fromShortcut, std::move(edits));
}

void QuickReplyController::stopSession()
{
    if (m_mailReply)
        m_mailReply->session().cancel();
}

void QuickReplyController::refreshContext()
{
    if (m_mailReply)
        m_mailReply->session().composer().refreshContext();
}

void QuickReplyController::configurationChanged()
{
    if (!m_mailReply)
        return;
    // The order matters: cancelling and closing both go through m_mailReply, which is empty after
    // the move below.
    m_mailReply->session().cancel();
    closeMailReply();
    // A later quick reply builds a new panel; this one goes once the
    // current event is done with it.
    m_retiredMailReplies.push_back(std::move(m_mailReply));
    QTimer::singleShot(0, this, [this] { m_retiredMailReplies.clear(); });
}

// Cancels the session, since work under way was started under the previous privacy choice.
// learningChanged merely refreshes the context.
void QuickReplyController::learningPrivacyChanged()
{
    if (m_mailReply)
        m_mailReply->session().cancel();
}

void QuickReplyController::learningChanged()
{
    if (m_mailReply)
        m_mailReply->session().composer().refreshContext();
}

bool QuickReplyController::mailReplyVisible() const
{
    // A panel can exist while hidden, so its window is asked as well.
    return m_mailReply && m_mailReply->window()->isVisible();
}

// --- The session's way into Mail ----------------------------------------------------------

QCoro::Task<ComposeSnapshot> QuickReplyController::recheck(ComposeSnapshot target, bool recheck)
{
    return m_mail.recheckMailTarget(std::move(target), recheck);
}

QCoro::Task<ComposeSnapshot> QuickReplyController::openReply(SelectedMailMessage message)
{
    return openReplyInMail(std::move(message));
}

bool QuickReplyController::canInsert() const
{
    // Without a pasteboard service the session is told that inserting is not possible.
    return m_services->pasteboard != nullptr;
}

QCoro::Task<ReplyInsertionOutcome> QuickReplyController::insert(QString text, ComposeSnapshot target)
{
    return m_mail.insertReply(std::move(text), std::move(target));
}

bool QuickReplyController::mailInteractionAllowed() const
{
    // Focus that belongs to neither Mail nor the panel is reported as other, and the user is then
    // not pulled back to Mail. openReplyInMail applies the same test.
    return m_mail.frontmostFocus() != MailReplyVisibility::Focus::other;
}

// Opens a reply to the selected message and returns the new draft's snapshot. It brings Mail
// forward, has the reply opened, reads until the draft is usable and then adopts it as the paste
// target. Refusals, a missing Mail, a timeout and cancellation reach the caller as exceptions.
QCoro::Task<ComposeSnapshot> QuickReplyController::openReplyInMail(SelectedMailMessage message,
                                                                   CancellationToken token)
{
    assertMainThread();
    LinkedToken linked(m_lifetime, token);
    // A shared copy in the coroutine's frame keeps the services alive across the awaits, even if
    // the controller goes meanwhile.
    const std::shared_ptr<platform::PlatformServices> services = m_services;
    // All of this is tested before Mail is touched, so a refusal here leaves the user's windows as
    // they were.
    if (m_mail.paused() || !services->accessibility->isProcessTrusted()
        || !runningMailApplication(*services->workspace)
        || m_mail.frontmostFocus() == MailReplyVisibility::Focus::other)
        throw InsertionRefusal(InsertionRefusalCase::bodyNotFocused);
    auto bringing = m_mail.bringMailForward(linked.token());
    const bool forward = co_await std::move(bringing);
    if (!forward)
        throw InsertionRefusal(InsertionRefusalCase::bodyNotFocused);
    // Looked up again because Mail may have quit or restarted during the await; the process
    // expected below must be the one running now.
    const std::optional<platform::RunningApplication> mail = runningMailApplication(*services->workspace);
    if (!mail)
        throw ComposeReadiness::Failure(ComposeReadiness::FailureCase::mailUnavailable);

    // Shared by the repeated reads, so what one of them records is there for the next.
    // expectedProcess ties them to this instance of Mail.
    auto tracking = std::make_shared<MailDraftAccess::NewReplyTracking>();
    tracking->expectedProcess = mail->processIdentifier;
    const CancellationToken waitToken = linked.token();
    ComposeReadiness::Open open = [scripting = services->scripting, message, waitToken] {
        return openMailReply(scripting, message, waitToken);
    };
    ComposeReadiness::Read<NativePasteTarget> read = [this, tracking, waitToken] {
        // Drafting by itself must not write over what the user already
        // typed into the new reply.
        tracking->freshReplyOnly = m_mailReply && m_mailReply->session().isAutomaticallyDrafting();
        // freshReplyOnly is set again before each read, because the user may end the automatic
        // drafting while the wait goes on.
        return m_mail.readNewReplyTarget(tracking, waitToken);
    };
    auto preparing = ComposeReadiness::prepareNewReply<NativePasteTarget>(m_clock, waitToken, newReplyTimeout,
                                                                          newReplyInterval, std::move(open),
                                                                          std::move(read));
    const NativePasteTarget target = co_await std::move(preparing);
    // Checked before any member is used: a controller destroyed during the wait has cancelled
    // m_lifetime, and this throws instead of going on.
    linked.token().throwIfCancelled();
    m_mail.adoptPasteTarget(target);
    // The drafting state is asked for again after the wait. If drafting still runs by itself, the
    // panel comes up without being activated.
    if (m_mailReply)
        m_mailReply->present({.activate = !m_mailReply->session().isAutomaticallyDrafting()});
    co_return target.target.snapshot;
}

void QuickReplyController::pasteTargetAdopted(const NativePasteTarget& target)
{
    // Replaces the anchor that presentMailReply took from the focused window, which may have been
    // Mail's viewer, with the draft itself.
    m_replyWindowAnchor = ReplyWindowAnchor{target.target.snapshot.processID, target.target.window};
    m_automaticReplyOpening.recordPresentation(target.target.windowIdentity);
    // The watch moves to the adopted draft, unless the panel already counts its source draft as
    // closed.
    if (m_mailReply && !m_mailReply->sourceDraftClosed())
        watchDraftWindow(target.target.window, target.target.snapshot.processID);
}

} // namespace scrivla

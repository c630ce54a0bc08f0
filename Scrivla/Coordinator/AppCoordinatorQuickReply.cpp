// The coordinator's quick reply: the trigger, the one reply panel it prepares
// and anchors beside the Mail draft, the hooks that connect the panel and its
// session back to the coordinator, and the panel's retry.

#include "AppCoordinator.h"

#include "Platform/Accessibility/AXNames.h"
#include "Platform/PlatformServices.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Compose/MailApplication.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/ReplyPanel/MailReplyWindow.h"
#include "Scrivla/ReplyPanel/ReplyVerificationView.h"
#include "Scrivla/Shell/AccessibilityAccess.h"
#include "Scrivla/Shell/DockPresence.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "Scrivla/Compose/AccessibilitySupport.h"
#include "ScrivlaCore/Compose/MailInsertionFixture.h"
#include "ScrivlaCore/PrivateAI/PrivateAIController.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QPointer>
#include <QTimer>

namespace scrivla {

namespace {

// The messaging time-out of the coordinator's own reads of Mail's focused window.
constexpr float focusedWindowTimeout = 0.15F;

} // namespace

// Asks Mail for its focused window, with the time-out set on the application element before the
// query so that a slow Mail holds the caller up only briefly. An empty result means that the
// window is not known, not that Mail has none.
std::optional<platform::AXUIElement> AppCoordinator::mailFocusedWindow(qint32 processIdentifier)
{
    platform::Accessibility& accessibility = *m_services->accessibility;
    platform::AXUIElement application = accessibility.applicationElement(processIdentifier);
    application.setMessagingTimeout(focusedWindowTimeout);
    const platform::AXResult<platform::AXValue> focused
        = accessibility.attributeValue(application, platform::AXAttribute::focusedWindow);
    if (!focused)
        return std::nullopt;
    return focused->element();
}

// Prefers the full text of the body. An empty full text is not taken at its word: the visible text
// is collected as well, and that result is returned even if it is empty or missing.
std::optional<QString> AppCoordinator::draftBodyText(const ComposeTarget& target) const
{
    platform::Accessibility& accessibility = *m_services->accessibility;
    std::optional<QString> text = ax::fullText(accessibility, target.body);
    if (text && !text->isEmpty())
        return text;
    return ax::collectVisibleText(accessibility, target.body, m_clock);
}

// An unset preference counts as off, and a quick reply started from a menu or button never drafts
// by itself on this path.
bool AppCoordinator::automaticDraftingDecision(bool fromShortcut) const
{
    return fromShortcut && m_preferences.value().autoDraftOnShortcut.value_or(false);
}

// Works down the numbered cases and stops at the first that applies. The cases up to 5 leave the
// panel's current work alone; from 6 on that work is cancelled and the panel prepared again, so a
// new case that must preserve it belongs before that point.
void AppCoordinator::openQuickReply(bool fromShortcut, std::optional<MailReplySession::Edits> edits)
{
    assertMainThread();
    // 1. Paused: only the popover.
    if (m_paused) {
        if (m_menu)
            m_menu->showPopover();
        return;
    }
    // 3. Not in Mail: a new e-mail instead.
    platform::Workspace& workspace = *m_services->workspace;
    if (!isMailFrontmost(workspace)) {
        openNewEmail();
        return;
    }
    // 4. The shortcut in the disposable draft runs the self-check.
    if (m_defaults.boolValue(insertionCheckPendingKey) == true) {
        // The pending flag alone is not enough. The focused draft must also carry the fixture's
        // subject; any other draft goes on as an ordinary quick reply.
        m_detector.update(true);
        const std::optional<ComposeTarget>& target = m_detector.target();
        if (target && target->subject == MailInsertionFixture::subject) {
            runInsertionCheck();
            return;
        }
    }
    // 5. Work under way in the panel is only brought forward.
    if (m_mailReply) {
        // Has to run before presentMailReply, which cancels the session and would break off the
        // drafting or the insertion.
        const MailReplySession& session = m_mailReply->session();
        if (session.isAutomaticallyDrafting() || session.insertionRecovery().isInserting()) {
            m_mailReply->present(false, true, false);
            return;
        }
    }
    // 6. Prepare.
    if (m_menu)
        m_menu->closePopover();
    closeSharedComposer();
    hideSettingsForMail();
    presentMailReply();
    m_detector.update(true);
    // Drops the target of the previous draft. Until a new one is adopted, insertReply refuses and
    // asks the user to open the shortcut again, so a reply cannot land in the old draft.
    m_nativePasteTarget.reset();

    const bool draftAutomatically = automaticDraftingDecision(fromShortcut);
    // 7. A readable draft.
    if (const std::optional<ComposeTarget> target = m_detector.target()) {
        reanchorMailReply(*target, std::move(edits), true, std::nullopt, draftAutomatically);
        return;
    }
    // Safe to dereference, as presentMailReply builds the panel if there is none.
    MailReplySession& session = m_mailReply->session();
    // 8. No permission.
    if (!m_services->accessibility->isProcessTrusted()) {
        session.showReadFailure(accessibilityRequiredMessage, true);
        m_mailReply->present(false, true, false);
        return;
    }
    // 9. A compose window not readable yet.
    if (m_detector.focusedWindowIsCompose()) {
        reanchorMailReplyToWindow(std::move(edits), draftAutomatically, std::nullopt);
        return;
    }
    // 10. Mail's viewer: the selected message.
    session.startReading(draftAutomatically, edits);
    m_mailReply->present(false, !draftAutomatically, false);
}

// Clears everything tied to the previous presentation: pending work, anchor, monitor and session.
// Callers then fill the panel and show it themselves, in that order, because a message or reading
// set before this call would be cancelled by it.
void AppCoordinator::presentMailReply()
{
    assertMainThread();
    forgetPendingAutomaticReply();
    m_replyResumeTask.cancel();
    // Cleared first and set again only if Mail is frontmost and names its focused window, so an
    // anchor from an earlier draft does not linger.
    m_replyWindowAnchor.reset();
    platform::Workspace& workspace = *m_services->workspace;
    if (const std::optional<platform::RunningApplication> mail = runningMailApplication(workspace);
        mail && isMailFrontmost(workspace)) {
        if (const std::optional<platform::AXUIElement> window = mailFocusedWindow(mail->processIdentifier))
            m_replyWindowAnchor = ReplyWindowAnchor{mail->processIdentifier, *window};
    }
    // Cancelling and changing the ID go together: a compose read begun earlier carries an ID that
    // no longer matches, even if its cancellation takes effect late.
    m_composeReadTask.cancel();
    m_composePresentationID = QUuid::createUuid();
    m_automaticReplyRetry.cancel();
    if (!m_mailReply)
        buildMailReply();
    // Reset for the new presentation; nothing is shown.
    MailReplyPanel& panel = *m_mailReply;
    panel.setMailWindowFrame(std::nullopt);
    panel.visibility().dismiss();
    panel.draftWindowMonitor().stop();
    // reanchorMailReply and reanchorMailReplyToWindow skip watching the draft window while this
    // mark is set, so it must be cleared for the next draft to be monitored.
    panel.setSourceDraftClosed(false);
    panel.session().cancel();
}

// Creates the session, then the panel that takes ownership of it, and connects both to the
// coordinator. The callbacks hold a QPointer, so one that fires after the coordinator has gone
// does nothing or answers no.
void AppCoordinator::buildMailReply()
{
    const platform::PlatformServices& services = *m_services;
    const QPointer<AppCoordinator> self(this);

    // The preferences are handed over as they stand now. Later changes reach an existing panel
    // through draftingPreferencesReachMailReply and automaticReplyPreferencesDidChange.
    auto session = std::make_unique<MailReplySession>(
        *m_ai, nullptr, nullptr, m_preferences.value(),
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
            // The user confirms a reply whose check is not ready, over the panel.
            .confirmUse =
                [self](const ReplyVerificationReport& report) {
                    QWidget* parent = self && self->m_mailReply ? self->m_mailReply->window() : nullptr;
                    return confirmUseAfterReview(report, parent);
                },
        });
    session->onAutomaticStyleChange = [self](bool automatic) {
        if (!self)
            return;
        // Starts from the current preferences, not those the session was built with, so that
        // writing back one changed field keeps the others as they are.
        ReplyPreferences value = self->m_preferences.value();
        value.automaticQuickReplyStyle = automatic;
        self->m_preferences.setValue(value);
    };
    session->onInsert = insertHook();
    session->onCopyAndReturn = [self](const ComposeSnapshot& snapshot) { return self && self->copyAndReturn(snapshot); };

    MailReplyPanel::ViewCallbacks callbacks{
        .configure =
            [self] {
                if (self)
                    self->showSettings(self->m_services->accessibility->isProcessTrusted()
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
        .filesDropped = filesDroppedHook([self] { return self ? self->m_mailReply.get() : nullptr; }),
    };
    m_mailReply = std::make_unique<MailReplyPanel>(
        std::move(session),
        MailReplyPanel::Services{.ai = *m_ai,
                                 .documents = nullptr,
                                 .learning = nullptr,
                                 .accessibility = *services.accessibility,
                                 .workspace = *services.workspace,
                                 .clock = m_clock,
                                 .dock = &m_dockPresence,
                                 .appearance = {services.displayPreferences.get(), &m_typography},
                                 .screens = {}},
        std::move(callbacks));

    MailReplyPanel& panel = *m_mailReply;
    panel.onUserClose = [self] {
        if (self)
            self->hideSettingsForMail();
    };
    // Ends the presentation as presentMailReply begins one: pending work is cancelled, the anchor
    // dropped and the ID changed, so a read still on its way no longer matches.
    panel.onClose = [self] {
        if (!self)
            return;
        self->forgetPendingAutomaticReply();
        self->m_replyResumeTask.cancel();
        self->m_replyWindowAnchor.reset();
        self->m_composeReadTask.cancel();
        self->m_composePresentationID = QUuid::createUuid();
    };
    // The local session pointer was moved into the panel and is now empty, so the remaining hooks
    // are set through the panel.
    MailReplySession& built = panel.session();
    built.mailInteractionAllowed = [self] { return self && self->frontmostFocus() != MailReplyVisibility::Focus::other; };
    built.automaticReplyAllowed = [self](bool fromShortcut) { return self && self->automaticReplyAllowed(fromShortcut); };
    built.refreshMailTarget = refreshMailTargetHook();
    built.prepareMailReply = prepareMailReplyHook();
}

// Each trigger needs two preferences with opposite defaults: the drafting one is off when unset,
// the other on. With autoDraftOnShortcut true and automaticMailInsertion unset, the shortcut gives
// true && true; with both unset it gives false.
bool AppCoordinator::automaticReplyAllowed(bool fromShortcut) const
{
    if (m_paused)
        return false;
    const ReplyPreferences& value = m_preferences.value();
    const bool wanted = fromShortcut
        ? value.autoDraftOnShortcut.value_or(false) && value.automaticMailInsertion.value_or(true)
        : value.autoDraftOnReply.value_or(false) && value.autoOpenMailReplies.value_or(true);
    if (!wanted || !m_ai->isSignedIn())
        return false;
    // In private AI mode the service status does not matter; in another mode a disabled service
    // rules automatic replies out.
    return m_ai->privateAI().mode() == AIMode::privateAI
           || m_ai->aiServiceStatus() != AccountStore::AIServiceStatus::disabled;
}

// Takes the user back to the draft the reply was written for; the copying itself is not done here.
// A false result comes before Mail is activated or the panel hidden, so the panel stays available.
bool AppCoordinator::copyAndReturn(const ComposeSnapshot& snapshot)
{
    assertMainThread();
    std::optional<ComposeTarget> target;
    // The saved paste target comes first, since the detector may by now describe another draft.
    // Whichever is used must still match the snapshot's session.
    if (m_nativePasteTarget)
        target = m_nativePasteTarget->target;
    else
        target = m_detector.target();
    if (!target || target->snapshot.sessionID != snapshot.sessionID)
        return false;
    platform::Workspace& workspace = *m_services->workspace;
    const std::optional<platform::RunningApplication> mail = runningMailApplication(workspace);
    if (!mail || target->snapshot.processID != mail->processIdentifier)
        return false;
    // Raising the window comes before activating Mail, so that this draft is on top when Mail
    // comes forward. If the window can no longer be raised, nothing else changes.
    if (m_services->accessibility->performAction(target->window, platform::AXAction::raise)
        != platform::AXError::success)
        return false;
    workspace.activate(mail->processIdentifier);
    if (m_mailReply) {
        // The window is hidden and not closed, which leaves the panel and its session in place for
        // a later return.
        m_dockPresence.forget(m_mailReply->window());
        m_mailReply->window()->hide();
    }
    return true;
}

// Starts reading a draft the detector has found. With requested true the user is waiting, so the
// panel is shown and an unreadable draft leads to the window wait; otherwise a problem just drops
// the pending automatic reply. A given composeText spares reading the body again.
void AppCoordinator::reanchorMailReply(const ComposeTarget& target, std::optional<MailReplySession::Edits> edits,
                                       bool requested, std::optional<QString> composeText, bool draftAutomatically)
{
    assertMainThread();
    m_automaticReplyOpening.recordPresentation(target.windowIdentity);
    m_nativePasteTarget.reset();
    // Captures edits by reference and passes on a copy, so it may only be called before edits is
    // moved into startComposeRead at the end.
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
    std::optional<QString> text = std::move(composeText);
    if (!text)
        text = draftBodyText(target);
    if (!text) {
        fallBack();
        return;
    }
    m_composeReadTask.cancel();
    m_composePresentationID = QUuid::createUuid();
    const QUuid presentation = m_composePresentationID;
    const std::optional<NativeDraftContextRepresentation> representation
        = target.contextRepresentation(accessibility, *text, m_clock);

    // An unrequested reading does not show the panel at this point, so the user is not interrupted
    // by a draft that may come to nothing.
    if (requested && m_mailReply) {
        m_mailReply->session().failIncompleteRead();
        if (!m_mailReply->sourceDraftClosed())
            watchDraftWindow(target.window, target.snapshot.processID);
        m_mailReply->present(false, false, false);
    }
    startComposeRead(presentation, requested, target, *text, representation, std::move(edits), draftAutomatically);
}

// Used when the compose window is known but its draft cannot be read yet: the panel is shown and
// startComposeWindowWait takes over. An empty window means the detector is asked for the focused
// one.
void AppCoordinator::reanchorMailReplyToWindow(std::optional<MailReplySession::Edits> edits, bool draftAutomatically,
                                               std::optional<ComposeWindow> window)
{
    assertMainThread();
    if (!window)
        window = m_detector.focusedComposeWindow();
    // Returns before the running read is cancelled, so a call without a window or a panel leaves
    // the current presentation as it was.
    if (!window || !m_mailReply)
        return;
    m_composeReadTask.cancel();
    m_composePresentationID = QUuid::createUuid();
    const QUuid presentation = m_composePresentationID;
    m_mailReply->session().failIncompleteRead();
    if (!m_mailReply->sourceDraftClosed())
        watchDraftWindow(window->window, window->processID);
    m_mailReply->present(false, false, false);
    startComposeWindowWait(presentation, *window, std::move(edits), draftAutomatically);
}

// Requires an existing panel; each caller tests m_mailReply first. The callbacks guard the panel
// and not the coordinator, because configurationReachesMailReply can retire a panel while the
// coordinator lives on.
void AppCoordinator::watchDraftWindow(const platform::AXUIElement& window, qint32 processIdentifier)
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

// Chooses between reopening the draft and repeating the read. With a read error, no source, no
// compose target and an empty reply there is nothing to lose, so the quick reply starts over with
// the current edits. In the other cases the draft is reopened, keeping the choices.
void AppCoordinator::retryOpenCompose()
{
    assertMainThread();
    if (!m_mailReply) {
        openMailDraftFromMenu(true);
        return;
    }
    const MailReplySession& session = m_mailReply->session();
    const std::optional<ReplyInsertionOutcome>& outcome = session.insertionRecovery().outcome();
    // After a paste, confirmed or not, the draft may contain the reply, so it is opened again even
    // if the session also shows a read error.
    const bool afterInsertion = outcome
        && (outcome->kind() == ReplyInsertionOutcome::Kind::needsInspection
            || outcome->kind() == ReplyInsertionOutcome::Kind::inserted);
    // Only a failed read with nothing loaded is simply tried again.
    if (afterInsertion || !session.readError() || session.source() || session.composeTarget()
        || !session.reply().isEmpty()) {
        openMailDraftFromMenu(true);
        return;
    }
    // Tested only on this road, as openMailDraftFromMenu makes the same test itself.
    if (m_paused)
        return;
    startQuickReplyInMail(session.currentEdits());
}

void AppCoordinator::showMailReplyMessage(const QString& message, bool accessibilityRequired)
{
    // Must come before showReadFailure, since preparing a presentation cancels the session and
    // would interfere with the message.
    presentMailReply();
    if (!m_mailReply)
        return;
    m_mailReply->session().showReadFailure(message, accessibilityRequired);
    m_mailReply->present(false, true, false);
}

void AppCoordinator::forgetPendingAutomaticReply()
{
    // The exchange empties the member before the window is forgotten, so a second call finds
    // nothing pending and does nothing.
    if (const std::optional<QUuid> window = std::exchange(m_pendingAutomaticReply, std::nullopt))
        m_automaticReplyOpening.forget(*window);
}

// Closes the window only; the panel object stays and can be used by the next quick reply.
void AppCoordinator::closeMailReply()
{
    if (m_mailReply && m_mailReply->window())
        m_mailReply->window()->close();
}

void AppCoordinator::draftingPreferencesReachMailReply()
{
    if (!m_mailReply)
        return;
    const ReplyPreferences& value = m_preferences.value();
    MailReplySession& session = m_mailReply->session();
    // Work begun under the old preferences is cancelled before the new ones are applied, so a
    // reply is not produced from a mixture of both.
    session.cancel();
    session.composer().applyPreferences(value);
    session.setQuickActions(value.quickActions());
}

// Gentler than draftingPreferencesReachMailReply: only automatic drafting is interrupted, and the
// session is not cancelled as a whole.
void AppCoordinator::automaticReplyPreferencesDidChange()
{
    if (!m_mailReply)
        return;
    MailReplySession& session = m_mailReply->session();
    session.setInsertRepliesAutomatically(m_preferences.value().insertsRepliesDirectly());
    session.interruptAutomaticDrafting(QStringLiteral("Automatic writing settings changed."));
}

// Gives up the panel altogether, because the services handed over when it was built cannot be
// swapped from here.
void AppCoordinator::configurationReachesMailReply()
{
    if (!m_mailReply)
        return;
    m_mailReply->session().cancel();
    closeMailReply();
    // A later quick reply builds a new panel; this one goes once the
    // current event is done with it.
    m_retiredMailReplies.push_back(std::move(m_mailReply));
    // Deleting the panel at once could destroy an object whose callback is still on the stack.
    // With the coordinator as context the timer does not fire after its destruction, and the
    // retired panels then go with the member that owns them.
    QTimer::singleShot(0, this, [this] { m_retiredMailReplies.clear(); });
}

} // namespace scrivla

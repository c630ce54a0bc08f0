// The reply panel follows where the user is: it hides when another
// application comes to the front, shows again beside its unchanged draft or
// closes when the user returns to Mail, and closes when Mail quits. A fresh
// reply window ("Re: …") opens the panel by itself once, when the user
// allows it; automatic writing stops when the draft changes under it.
//
// Both refresh steps run on every change Mail reports, on the main thread:
// the cheap tests come first, and the only Accessibility read of the sync
// step is bounded by a short time-out.

#include "QuickReplyController.h"

#include "Platform/PlatformServices.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/ReplyPanel/MailReplyWindow.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "ScrivlaCore/Compose/ComposeReadiness.h"
#include "ScrivlaCore/Compose/MailInsertionFixture.h"
#include "ScrivlaCore/Compose/SelectedMailReader.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QPointer>

#include <chrono>

namespace scrivla {

namespace {

using namespace std::chrono_literals;
using Focus = MailReplyVisibility::Focus;

// Three seconds at 250 ms leaves room for about twelve checks of a draft. Only the compose resume
// uses these values; the selected-message resume reads once.
constexpr Duration resumeTimeout = 3s;
constexpr Duration resumeInterval = 250ms;
constexpr Duration automaticRetryDelay = 200ms;
// Eight pauses of 200 ms give one window about 1.6 seconds to become readable before the automatic
// opening gives up on it.
constexpr qint64 automaticRetryLimit = 8;

const QString draftChangedMessage
    = QStringLiteral("The Mail draft changed. Automatic writing stopped; choose Draft when you are ready.");


} // namespace

// Settles what it can from the running state, the focus and the window anchor. A comparison of
// content goes to m_replyResumeTask, which ends in showOrCloseAfterResume, so this step never
// waits for it.
void QuickReplyController::syncMailReplyVisibility()
{
    if (!m_mailReply)
        return;
    MailReplyPanel& panel = *m_mailReply;
    const MailReplySession& session = panel.session();
    if (session.isDemo())
        return;
    const std::optional<platform::RunningApplication> mail = runningMailApplication(*m_services->workspace);
    if (!mail) {
        // A panel that is neither on screen nor marked hidden has nothing to close, so repeated
        // refreshes without Mail do nothing.
        if (panel.window()->isVisible() || panel.visibility().isHidden())
            closeMailReply();
        return;
    }
    const Focus focus = m_mail.frontmostFocus();
    if (focus == Focus::other) {
        m_replyResumeTask.cancel();
        if (panel.window()->isVisible()) {
            // A read in flight presents nothing.
            m_composeReadTask.cancel();
            // Every read and resume check compares its captured ID with this one, so a result that
            // slips past the cancellation is still dropped. The ID changes only while the window
            // is visible; later refreshes in the background leave it alone.
            m_composePresentationID = QUuid::createUuid();
        }
        panel.applyVisibility(panel.visibility().update(Focus::other, std::nullopt));
        return;
    }
    if (focus == Focus::assistant || !panel.visibility().isHidden())
        return;
    // After Mail restarts its process identifier differs from the anchor's, so the old window
    // cannot match and no Accessibility read is spent on it.
    if (!m_replyWindowAnchor || m_replyWindowAnchor->first != mail->processIdentifier) {
        panel.applyVisibility(panel.visibility().update(Focus::mail, false));
        return;
    }
    const std::optional<platform::AXUIElement> focused = m_mail.focusedWindow(m_replyWindowAnchor->first);
    // An unreadable focused window is not a mismatch. The panel stays hidden with its draft, and a
    // later refresh tries again.
    if (!focused)
        return;
    if (*focused != m_replyWindowAnchor->second) {
        panel.applyVisibility(panel.visibility().update(Focus::mail, false));
        return;
    }
    if (const std::optional<ComposeSnapshot>& snapshot = session.composeTarget()) {
        // The check for a running task matters because refreshes come often, and resumeCheck
        // updates the detector itself. Restarting here each time could keep the wait from ever
        // finishing.
        if (!m_replyResumeTask.isRunning())
            startResumeComposeReply(*snapshot);
    } else if (const std::optional<SelectedMailMessage>& source = session.source()) {
        if (!m_replyResumeTask.isRunning())
            startResumeSelectedMessageReply(*source);
    } else if (m_mail.detector().focusedWindowIsCompose()) {
        openMailDraftFromMenu(true);
    }
}

// Copies the presentation, snapshot and anchor when the wait starts, so that each check compares
// Mail with the draft as it was then, whatever the controller's members hold later.
void QuickReplyController::startResumeComposeReply(ComposeSnapshot snapshot)
{
    const QUuid presentation = m_composePresentationID;
    const ReplyWindowAnchor anchor = *m_replyWindowAnchor;
    m_replyResumeTask.start([this, panel = QPointer(m_mailReply.get()), presentation, snapshot,
                             anchor](CancellationToken token) -> QCoro::Task<void> {
        const LinkedToken alive(m_lifetime, token);
        if (!panel)
            co_return;
        ComposeReadiness::Read<bool> read = [this, panel, presentation, snapshot, anchor]() {
            return resumeCheck(panel, presentation, snapshot, anchor);
        };
        std::optional<bool> matches;
        try {
            auto waiting = ComposeReadiness::wait<bool>(m_clock, alive, resumeTimeout, resumeInterval,
                                                        std::move(read));
            matches = co_await std::move(waiting);
        } catch (...) {
            // Timed out, cancelled or unreadable: the panel stays hidden.
        }
        // ownerGone comes before the call because the controller may have been destroyed during
        // the wait, and showOrCloseAfterResume uses its members.
        if (matches && !alive.ownerGone())
            showOrCloseAfterResume(panel, presentation, *matches, token);
    });
}

// One attempt of the resume wait. An empty result means Mail cannot be judged yet and may be asked
// again, true or false settles whether this is the same draft, and CancellationError ends the wait
// with the panel still hidden.
QCoro::Task<std::optional<bool>> QuickReplyController::resumeCheck(QPointer<MailReplyPanel> panel, QUuid presentation,
                                                             ComposeSnapshot snapshot, ReplyWindowAnchor anchor)
{
    if (!panel || m_composePresentationID != presentation || m_mail.frontmostFocus() != Focus::mail)
        throw CancellationError();
    m_mail.detector().update(true);
    const std::optional<ComposeTarget> target = m_mail.detector().target();
    // Unreadable headers or an open sheet say nothing about whether the draft changed, so they
    // must not count as a mismatch, which would give up the reply.
    if (!target || !target->headersReadable || target->snapshot.hasModalSheet)
        co_return std::nullopt;
    const std::optional<QString> body = m_mail.bodyText(*target);
    if (!body)
        co_return std::nullopt;
    const std::optional<SelectedMailMessage>& source = panel->session().source();
    if (target->windowIdentity != snapshot.sessionID || target->snapshot.processID != snapshot.processID
        || target->window != anchor.second || !source || *body != source->body()
        || !m_mail.pasteTarget())
        co_return false;
    // The body alone is not enough: if the To entry was edited while the text stayed the same, the
    // envelopes differ and the result is false.
    co_return m_mail.pasteTarget()->target.envelope == target->envelope;
}

// Reads Mail's selection once and compares capture identities. Another message gives false, while
// a failed read gives no answer and leaves the panel for a later refresh to resume.
void QuickReplyController::startResumeSelectedMessageReply(SelectedMailMessage source)
{
    const QUuid presentation = m_composePresentationID;
    m_replyResumeTask.start([this, panel = QPointer(m_mailReply.get()), presentation,
                             source](CancellationToken token) -> QCoro::Task<void> {
        const LinkedToken alive(m_lifetime, token);
        if (!panel)
            co_return;
        auto reader = std::make_shared<SelectedMailReader>(m_services->scripting);
        std::optional<SelectedMailMessage> selected;
        try {
            auto reading = reader->read(alive);
            selected = co_await std::move(reading);
        } catch (...) {
            // An unreadable selection leaves the panel hidden.
        }
        if (selected && !alive.ownerGone())
            showOrCloseAfterResume(panel, presentation, selected->captureIdentity() == source.captureIdentity(),
                                   token);
    });
}

// Tests everything again because the user may have left Mail, or a newer presentation may have
// begun, while the read was suspended. A late answer then changes nothing.
void QuickReplyController::showOrCloseAfterResume(const QPointer<MailReplyPanel>& panel, const QUuid& presentation,
                                            bool sourceMatches, const CancellationToken& token)
{
    if (!panel || token.isCancelled() || m_composePresentationID != presentation || m_mail.frontmostFocus() != Focus::mail)
        return;
    if (!panel->session().isDemo())
        panel->applyVisibility(panel->visibility().update(Focus::mail, sourceMatches));
}

// Compares the detector's current draft with the paste target adopted when the draft was loaded.
// Focus on the assistant itself is no change, but another application in front is.
void QuickReplyController::stopAutomaticWritingIfDraftChanged()
{
    if (!m_mailReply || !m_mail.pasteTarget())
        return;
    MailReplySession& session = m_mailReply->session();
    // An insertion in progress alters the draft body itself, so comparing now would mistake the
    // program's own text for an edit by the user.
    if (!session.isAutomaticallyDrafting() || session.insertionRecovery().isInserting())
        return;
    const ComposeTarget& saved = m_mail.pasteTarget()->target;
    const std::optional<ComposeTarget>& current = m_mail.detector().target();
    // The window and envelope tests come first because they need no body read. They also establish
    // that current holds a value before it is dereferenced below.
    bool changed = m_mail.frontmostFocus() == Focus::other || !current || current->windowIdentity != saved.windowIdentity
                   || current->envelope != saved.envelope;
    if (!changed) {
        // A body that cannot be read counts as changed.
        const std::optional<QString> body = m_mail.bodyText(*current);
        changed = !body || *body != m_mail.pasteTarget()->context;
    }
    if (changed)
        session.interruptAutomaticDrafting(draftChangedMessage);
}

// Runs through the conditions from cheap to costly, claims the window, clears away a replaceable
// panel and then starts the compose read on the automatic road, where failures stay silent.
void QuickReplyController::openAutomaticReply()
{
    // An unset preference counts as allowed, unlike automatic drafting, which stays off until it
    // is set.
    if (m_mail.paused() || !m_preferences.value().autoOpenMailReplies.value_or(true))
        return;
    if (!isMailFrontmost(*m_services->workspace))
        return;
    // Held as a copy, so the steps below keep to one draft even if closing or presenting a panel
    // makes the detector move on.
    const std::optional<ComposeTarget> target = m_mail.detector().target();
    if (!target || target->snapshot.hasModalSheet || !AutomaticReplyOpening::isReply(target->subject))
        return;
    if (m_automaticReplyOpening.hasPresented(target->windowIdentity))
        return;
    if (m_defaults.boolValue(insertionCheck::pendingKey) == true && target->subject == MailInsertionFixture::subject)
        return;
    if (m_host.welcomeVisible() || m_host.composerVisible())
        return;
    if (!canReplaceMailReply(*target))
        return;

    // The body is read only once everything cheaper allows the opening.
    std::optional<QString> text;
    const std::optional<TextSelection>& selection = target->snapshot.selection;
    // A missing selection or a bare caret of length 0 passes. Selected text blocks the opening for
    // now and leads to a retry.
    if (target->headersReadable && target->snapshot.bodyFocused && (!selection || selection->length == 0))
        text = m_mail.bodyText(*target);
    if (!text) {
        retryAutomaticReply(target->windowIdentity);
        return;
    }
    // The claim comes before any visible change, so a refusal leaves the current panel, the
    // popover and the pending read untouched.
    if (!m_automaticReplyOpening.claim(target->windowIdentity, target->subject, true, true, true, false))
        return;

    m_automaticReplyRetry.cancel();
    m_host.closePopover();
    // The session ID must be read before closeMailReply, because the reference points into the
    // session of the panel being closed.
    if (m_mailReply && (m_mailReply->window()->isVisible() || m_mailReply->visibility().isPresented())) {
        // The replaced draft may open by itself again later.
        if (const std::optional<ComposeSnapshot>& replaced = m_mailReply->session().composeTarget())
            m_automaticReplyOpening.forget(replaced->sessionID);
        closeMailReply();
    }
    presentMailReply();
    m_pendingAutomaticReply = target->windowIdentity;
    m_automaticReplyOpening.recordPresentation(target->windowIdentity);
    // The old paste target belongs to the previous draft. Until the new read adopts its own,
    // stopAutomaticWritingIfDraftChanged finds none and returns.
    m_mail.forgetPasteTarget();
    m_composeReadTask.cancel();
    m_composePresentationID = QUuid::createUuid();
    const std::optional<NativeDraftContextRepresentation> representation
        = target->contextRepresentation(*m_services->accessibility, *text, m_clock);
    startComposeRead(m_composePresentationID, false, *target, *text, representation, std::nullopt, false);
}

// Decides whether an automatic opening may take the panel's place. Running work blocks it even
// when the panel is out of sight; otherwise a panel neither visible nor presented may go, whatever
// it contains.
bool QuickReplyController::canReplaceMailReply(const ComposeTarget& target) const
{
    if (!m_mailReply)
        return true;
    const MailReplySession& session = m_mailReply->session();
    if (session.busy() || session.isAutomaticallyDrafting())
        return false;
    if (!m_mailReply->window()->isVisible() && !m_mailReply->visibility().isPresented())
        return true;
    if (session.isDemo())
        return false;
    if (session.composeTarget() && session.composeTarget()->sessionID == target.windowIdentity)
        return false;
    // Text in the reply or the short answer would be lost with the panel, so either one keeps it.
    if (!session.reply().isEmpty() || !session.shortAnswer().isEmpty())
        return false;
    const std::optional<ReplyInsertionOutcome>& outcome = session.insertionRecovery().outcome();
    // An inserted reply, or one that needs inspection, keeps its panel so that the user can still
    // see the result.
    return !outcome
           || (outcome->kind() != ReplyInsertionOutcome::Kind::needsInspection
               && outcome->kind() != ReplyInsertionOutcome::Kind::inserted);
}

// Only one window is counted at a time. Going from draft A to B and back to A starts again at
// zero, and the ninth request in a row for the same window is ignored.
void QuickReplyController::retryAutomaticReply(const QUuid& window)
{
    if (m_automaticRetryWindow != window) {
        m_automaticRetryWindow = window;
        m_automaticRetryCount = 0;
    }
    if (m_automaticReplyRetry.isRunning() || m_automaticRetryCount >= automaticRetryLimit)
        return;
    ++m_automaticRetryCount;
    m_automaticReplyRetry.start([this](CancellationToken token) -> QCoro::Task<void> {
        const LinkedToken alive(m_lifetime, token);
        auto pause = sleepFor(m_clock, automaticRetryDelay, alive);
        co_await std::move(pause);
        if (alive.ownerGone())
            co_return;
        // Read Mail again once this re-check has ended, so that the refresh
        // it causes may schedule the next one.
        QMetaObject::invokeMethod(
            this,
            [this, lifetime = m_lifetime] {
                // The lifetime token is captured by value, so it can be tested when the queued
                // call runs, after this coroutine has ended.
                if (!lifetime.isCancelled())
                    m_mail.detector().update(true);
            },
            Qt::QueuedConnection);
    });
}

// Drops the record for the closed window, so the set of presented windows does not keep drafts
// that no longer exist.
void QuickReplyController::composeWindowClosed(const QUuid& window)
{
    m_automaticReplyOpening.forget(window);
}

} // namespace scrivla

// The quick reply's commands from the tray popover, the settings window and
// the reply panel that start a quick reply in Mail, or say in the panel why
// they cannot.

#include "QuickReplyController.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/PlatformServices.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "ScrivlaCore/Support/MainThread.h"


namespace scrivla {

namespace {

const QString noComposeWindowMessage
    = QStringLiteral("Open a reply or compose window in Mail, then choose Reply to open Mail draft again.");

} // namespace

// Mail's state is taken from the popover's `mailActive` and not asked for again here. The popover
// closes first, so it is gone whichever way the command goes on.
void QuickReplyController::draftReplyFromPopover(bool mailActive)
{
    assertMainThread();
    m_host.closePopover();
    if (!mailActive) {
        m_host.openNewEmail();
        return;
    }
    startQuickReplyInMail(std::nullopt);
}

// It is enough that Mail is running, even behind other windows, since `startQuickReplyInMail`
// brings it forward. Only without a running Mail does the new e-mail open instead.
void QuickReplyController::openReplyAssistantFromSettings()
{
    assertMainThread();
    if (m_mail.paused())
        return;
    if (!runningMailApplication(*m_services->workspace)) {
        m_host.openNewEmail();
        return;
    }
    startQuickReplyInMail(std::nullopt);
}

void QuickReplyController::startQuickReplyInMail(std::optional<MailReplySession::Edits> edits)
{
    runTask([this, edits](CancellationToken token) -> QCoro::Task<void> {
        // Joins the controller's lifetime with the task's own token. The controller can go during
        // the wait below, so `ownerGone` has to be asked after it and before any member is used.
        const LinkedToken alive(m_lifetime, token);
        auto bringing = m_mail.bringMailForward(alive);
        const bool forward = co_await std::move(bringing);
        if (alive.ownerGone())
            co_return;
        if (forward) {
            openQuickReply(false, edits);
            co_return;
        }
        m_host.hideSettingsForMail();
        showMailReplyMessage(mailNotForwardMessage, false);
    });
}

void QuickReplyController::openMailDraftFromMenu(bool keepChoices)
{
    assertMainThread();
    if (m_mail.paused())
        return;
    // The choices are read now because `presentMailReply` resets the panel later, in
    // `reopenMailDraft`. With no panel yet, or none since a configuration change, `edits` stays
    // empty even when `keepChoices` is true.
    std::optional<MailReplySession::Edits> edits;
    if (keepChoices && m_mailReply)
        edits = m_mailReply->session().currentEdits();
    m_host.closePopover();
    m_host.hideSettingsForMail();
    runTask([this, edits](CancellationToken token) -> QCoro::Task<void> {
        const LinkedToken alive(m_lifetime, token);
        const platform::PlatformServices& services = *m_services;
        if (!runningMailApplication(*services.workspace)) {
            m_host.openNewEmail();
            co_return;
        }
        // Asked before Mail is raised, so a missing permission is reported without moving the
        // user's focus. It comes after the check for a running Mail, so without Mail the new
        // e-mail opens whether or not permission is given.
        if (!services.accessibility->isProcessTrusted()) {
            showMailReplyMessage(accessibilityRequiredMessage, true);
            co_return;
        }
        auto bringing = m_mail.bringMailForward(alive);
        const bool forward = co_await std::move(bringing);
        if (alive.ownerGone())
            co_return;
        if (!forward) {
            // Hidden a second time because the settings window can have come back during the wait
            // for Mail.
            m_host.hideSettingsForMail();
            showMailReplyMessage(mailNotForwardMessage, false);
            co_return;
        }
        reopenMailDraft(edits);
    });
}

// Takes the first that applies: a focused draft that is a target is read at once, a compose window
// that gives no target yet is waited for, and anything else ends in the message. With Mail's
// viewer in front, both lookups come back empty and the message shows.
void QuickReplyController::reopenMailDraft(const std::optional<MailReplySession::Edits>& edits)
{
    // Must come first: the re-anchoring calls and the message below work on the prepared panel.
    presentMailReply();
    m_mail.detector().resume();
    // Asked again although Mail was just brought forward, since the user can have switched away;
    // the detector's focus is then not used.
    const bool mailFrontmost = isMailFrontmost(*m_services->workspace);
    if (mailFrontmost) {
        if (const std::optional<ComposeTarget> target = m_mail.detector().target()) {
            reanchorMailReply(*target, edits, true, std::nullopt, false);
            return;
        }
        // Only a compose window is waited for: Mail's viewer gets its
        // message at once.
        std::optional<ComposeWindow> window = m_mail.detector().focusedComposeWindow();
        // The focused window can count as a compose window although the first lookup gave none.
        // This second read can come back empty too, hence the check that follows.
        if (!window && m_mail.detector().focusedWindowIsCompose())
            window = m_mail.detector().readFocusedWindow();
        if (window) {
            reanchorMailReplyToWindow(edits, false, window);
            return;
        }
    }
    if (!m_mailReply)
        return;
    // The session gets the failure before the panel is presented, so the panel comes up already
    // showing it.
    m_mailReply->session().showReadFailure(noComposeWindowMessage, false);
    m_mailReply->present({.activate = true});
}

} // namespace scrivla

// The coordinator's commands from the tray popover, the settings window and
// the reply panel that start a quick reply in Mail, or say in the panel why
// they cannot.

#include "AppCoordinator.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/PlatformServices.h"
#include "Scrivla/Compose/MailApplication.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "ScrivlaCore/Support/MainThread.h"


namespace scrivla {

namespace {

const QString noComposeWindowMessage
    = QStringLiteral("Open a reply or compose window in Mail, then choose Reply to open Mail draft again.");

} // namespace

// Goes by the stored m_menuMailActive flag and does not ask the workspace which application is in
// front now.
void AppCoordinator::draftReplyFromPopover()
{
    assertMainThread();
    if (m_menu)
        m_menu->closePopover();
    if (!m_menuMailActive) {
        openNewEmail();
        return;
    }
    startQuickReplyInMail(std::nullopt);
}

// Decides by whether Mail is running at all, so a Mail in the background is brought forward and
// not passed over for a new e-mail.
void AppCoordinator::openReplyAssistantFromSettings()
{
    assertMainThread();
    if (m_paused)
        return;
    if (!runningMailApplication(*m_services->workspace)) {
        openNewEmail();
        return;
    }
    startQuickReplyInMail(std::nullopt);
}

// Waits for Mail before calling openQuickReply, which opens a new e-mail when Mail is not
// frontmost. The edits are held by the task, so the user's choices survive the wait.
void AppCoordinator::startQuickReplyInMail(std::optional<MailReplySession::Edits> edits)
{
    runTask([this, edits](CancellationToken token) -> QCoro::Task<void> {
        const LinkedToken alive(m_lifetime, token);
        auto bringing = bringMailForward(alive);
        const bool forward = co_await std::move(bringing);
        // bringMailForward also returns false when the coordinator is being torn down. Without
        // this test that false would lead on to the message below and touch a coordinator that is
        // gone.
        if (alive.ownerGone())
            co_return;
        if (forward) {
            openQuickReply(false, edits);
            co_return;
        }
        hideSettingsForMail();
        showMailReplyMessage(mailNotForwardMessage, false);
    });
}

// Reopens the panel on the current Mail draft, carrying over the user's choices if asked. A
// missing Mail and a missing permission are dealt with before the wait, so Mail is not activated
// when its draft could not be read anyway.
void AppCoordinator::openMailDraftFromMenu(bool keepChoices)
{
    assertMainThread();
    if (m_paused)
        return;
    // Copied now because reopenMailDraft calls presentMailReply, which cancels the session they
    // come from.
    std::optional<MailReplySession::Edits> edits;
    if (keepChoices && m_mailReply)
        edits = m_mailReply->session().currentEdits();
    if (m_menu)
        m_menu->closePopover();
    hideSettingsForMail();
    runTask([this, edits](CancellationToken token) -> QCoro::Task<void> {
        const LinkedToken alive(m_lifetime, token);
        const platform::PlatformServices& services = *m_services;
        if (!runningMailApplication(*services.workspace)) {
            openNewEmail();
            co_return;
        }
        if (!services.accessibility->isProcessTrusted()) {
            showMailReplyMessage(accessibilityRequiredMessage, true);
            co_return;
        }
        auto bringing = bringMailForward(alive);
        const bool forward = co_await std::move(bringing);
        if (alive.ownerGone())
            co_return;
        if (!forward) {
            hideSettingsForMail();
            showMailReplyMessage(mailNotForwardMessage, false);
            co_return;
        }
        reopenMailDraft(edits);
    });
}

// Tries the richest source first: a readable draft, then a compose window whose content can be
// waited for, and finally a message in the panel. Automatic drafting stays off on each road.
void AppCoordinator::reopenMailDraft(const std::optional<MailReplySession::Edits>& edits)
{
    presentMailReply();
    m_detector.resume();
    const bool mailFrontmost = isMailFrontmost(*m_services->workspace);
    if (mailFrontmost) {
        if (const std::optional<ComposeTarget> target = m_detector.target()) {
            reanchorMailReply(*target, edits, true, std::nullopt, false);
            return;
        }
        // Only a compose window is waited for: Mail's viewer gets its
        // message at once.
        std::optional<ComposeWindow> window = m_detector.focusedComposeWindow();
        // A second way to the same window: the detector may recognise the focused window as a
        // compose window without having handed one over.
        if (!window && m_detector.focusedWindowIsCompose())
            window = m_detector.readFocusedWindow();
        if (window) {
            reanchorMailReplyToWindow(edits, false, window);
            return;
        }
    }
    // Reached when Mail is not frontmost as well as when its front window is not a compose window.
    if (!m_mailReply)
        return;
    m_mailReply->session().showReadFailure(noComposeWindowMessage, false);
    m_mailReply->present(false, true, false);
}

} // namespace scrivla

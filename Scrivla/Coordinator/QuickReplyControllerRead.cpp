// The quick reply's two waits before the reply panel works with a Mail
// draft: the first read of a compose window that is not readable yet, and
// the compose read that validates the draft again, adopts its paste target
// and loads it into the panel's session.
//
// A wait acts only while its presentation is the current one; a newer
// presentation has already replaced it in `composeReadTask`.

#include "QuickReplyController.h"

#include "Platform/Accessibility/AXNames.h"
#include "Platform/PlatformServices.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Learning/MailLearningSource.h"
#include "Scrivla/Mail/DraftAccountIdentifier.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/ReplyPanel/MailReplyWindow.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "ScrivlaCore/Compose/ComposeHeaderIdentity.h"
#include "ScrivlaCore/Compose/ComposeReadiness.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"

#include <QPointer>

#include <chrono>

namespace scrivla {

namespace {

using namespace std::chrono_literals;
using ComposeReadiness::FailureCase;

// Ten seconds at 250 ms leaves room for about 40 looks for a window; five seconds at 180 ms gives
// the compose read about 27 attempts.
constexpr Duration windowWaitTimeout = 10s;
constexpr Duration windowWaitInterval = 250ms;
constexpr Duration composeReadTimeout = 5s;
constexpr Duration composeReadInterval = 180ms;

// Envelope entries are a field name, a colon and the value. Including the colon keeps a field
// whose name merely starts the same way from matching.
const QString toFieldPrefix = platform::MailAX::toField + QLatin1Char(':');

// What the first read says when it fails.
QString windowWaitMessage(const std::exception_ptr& error, bool composeWindowSeen)
{
    // Rethrowing is the way to see the type inside an exception_ptr. The pointer must not be null,
    // which holds because the callers fill it in a catch block.
    try {
        std::rethrow_exception(error);
    } catch (const ComposeReadiness::Failure& failure) {
        switch (failure.code()) {
        case FailureCase::contextChanged:
            return QStringLiteral("The active draft changed. Use your shortcut in the Mail draft you want to answer.");
        case FailureCase::permissionRequired:
            return QString::fromUtf8(
                "Mail access needs attention. Enable Scrivla’s Accessibility access in Scrivla Settings → Privacy & "
                "Permissions.");
        case FailureCase::mailUnavailable:
            return QStringLiteral("Apple Mail closed while reading the draft. Reopen Mail, then use your shortcut.");
        case FailureCase::timedOut:
            // A time-out leaves the switch and, like an unknown exception, reaches the last
            // message, which depends on whether a compose window was seen at all.
            break;
        }
    } catch (...) {
    }
    return composeWindowSeen ? QStringLiteral("Mail is taking longer than expected. Keep the draft open and retry "
                                              "when it finishes loading. Your instructions have been kept.")
                             : QStringLiteral("Open a reply or compose window in Mail, then retry. Your instructions "
                                              "have been kept.");
}

// What the compose read says when it fails on the user's road.
QString composeReadMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ComposeReadiness::Failure& failure) {
        switch (failure.code()) {
        case FailureCase::timedOut:
            return QString::fromUtf8("Mail’s editor is still waking up. Click once in the reply body above your "
                                     "signature, then retry. Your instructions have been kept.");
        case FailureCase::contextChanged:
            return QStringLiteral("The active Mail draft changed. Return to the intended draft and retry.");
        case FailureCase::permissionRequired:
            return QString::fromUtf8(
                "Scrivla’s Accessibility access is unavailable. Check Mail access in Settings, then retry.");
        case FailureCase::mailUnavailable:
            return QStringLiteral("Apple Mail closed while reconnecting. Reopen the draft, then retry.");
        }
    } catch (const InsertionRefusal& refusal) {
        // A refusal carries its own wording, so it is shown as it is instead of a general retry
        // text.
        return refusal.message();
    } catch (...) {
    }
    return QStringLiteral("Mail could not finish reading its editor. Retry after the draft has loaded.");
}

// Goes to showReadFailure beside the message, so the session can tell a missing permission from a
// failure that a plain retry may cure.
bool isPermissionFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ComposeReadiness::Failure& failure) {
        return failure.code() == FailureCase::permissionRequired;
    } catch (...) {
    }
    return false;
}

// Cancellation is not a failure to report: both waits use this to end without a message when a
// newer presentation or a pause stopped them.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The first entry of the To field, as the user reads it.
QString composeRecipient(const QStringList& envelope)
{
    // Later To entries are ignored, and an envelope without one gives an empty recipient instead
    // of an error.
    for (const QString& entry : envelope)
        if (entry.startsWith(toFieldPrefix))
            return ComposeHeaderIdentity::displayValue(entry.mid(toFieldPrefix.size()));
    return {};
}

} // namespace

// Matches the draft's account against the addresses in the saved learning plans. Plans without a
// folder have no addresses to compare and are skipped; without a learning source the list is
// simply empty.
QString QuickReplyController::composeAccountIdentifier(const ComposeSnapshot& snapshot) const
{
    std::vector<DraftAccountIdentifier::Plan> plans;
    if (m_learning)
        for (const AccountLearningPlan& plan : m_learning->saved().plans)
            if (plan.folder)
                plans.push_back({plan.id, QStringList(plan.folder->addresses.begin(), plan.folder->addresses.end())});
    return DraftAccountIdentifier::identify(snapshot.account.value_or(QString()), plans);
}

// Passes everything by value into the task, because the caller's arguments are gone by the time
// the wait resumes. The panel is held weakly and may vanish meanwhile.
void QuickReplyController::startComposeWindowWait(QUuid presentation, ComposeWindow window,
                                            std::optional<MailReplySession::Edits> edits, bool draftAutomatically)
{
    m_composeReadTask.start([this, panel = QPointer(m_mailReply.get()), presentation, window, edits,
                             draftAutomatically](CancellationToken token) -> QCoro::Task<void> {
        if (!panel)
            co_return;
        auto waiting = waitForComposeWindow(panel, presentation, window, edits, draftAutomatically, token);
        co_await std::move(waiting);
    });
}

// Polls readComposeWindow until it yields a target with its body text, then hands both to
// reanchorMailReply together with the user's kept edits. A failure goes to the panel as text,
// unless the wait was cancelled or superseded.
QCoro::Task<void> QuickReplyController::waitForComposeWindow(QPointer<MailReplyPanel> panel, QUuid presentation,
                                                       ComposeWindow window,
                                                       std::optional<MailReplySession::Edits> edits,
                                                       bool draftAutomatically, CancellationToken token)
{
    LinkedToken linked(m_lifetime, token);
    // Shared with every attempt, so after a time-out it still tells whether Mail was slow with an
    // open draft or had no compose window to read.
    auto composeWindowSeen = std::make_shared<bool>(false);
    ComposeReadiness::Read<std::pair<ComposeTarget, QString>> read
        = [this, panel, presentation, window, composeWindowSeen]() {
              return readComposeWindow(panel, presentation, window, composeWindowSeen);
          };
    std::optional<std::pair<ComposeTarget, QString>> value;
    std::exception_ptr error;
    try {
        auto waiting = ComposeReadiness::wait<std::pair<ComposeTarget, QString>>(
            m_clock, linked.token(), windowWaitTimeout, windowWaitInterval, std::move(read));
        value = co_await std::move(waiting);
    } catch (...) {
        error = std::current_exception();
    }
    // Must come before any member is used: the linked token also covers the controller's lifetime,
    // which may have ended during the wait.
    if (linked.isCancelled())
        co_return;
    if (value) {
        if (m_composePresentationID == presentation)
            reanchorMailReply(value->first, std::move(edits), true, value->second, draftAutomatically);
        co_return;
    }
    if (isCancellation(error) || m_composePresentationID != presentation || !panel)
        co_return;
    panel->session().showReadFailure(windowWaitMessage(error, *composeWindowSeen), isPermissionFailure(error));
    // The failure is stored in the session either way, but the panel takes the focus only while
    // Mail is in front, so it does not interrupt work in another application.
    if (isMailFrontmost(*m_services->workspace))
        panel->present({.activate = true});
}

QCoro::Task<std::optional<std::pair<ComposeTarget, QString>>> QuickReplyController::readComposeWindow(
    QPointer<MailReplyPanel> panel, QUuid presentation, ComposeWindow window, std::shared_ptr<bool> composeWindowSeen)
{
    assertMainThread();
    // Throwing ends the wait at once. An empty result would keep polling for up to ten seconds for
    // a panel the user has already closed or hidden.
    if (m_mail.paused() || m_composePresentationID != presentation || !panel || !panel->window()
        || !panel->window()->isVisible())
        throw CancellationError();
    auto reading = m_mail.readComposeWindow(std::move(window), std::move(composeWindowSeen));
    co_return co_await std::move(reading);
}

void QuickReplyController::startComposeRead(QUuid presentation, bool requested, ComposeTarget target, QString text,
                                      std::optional<NativeDraftContextRepresentation> representation,
                                      std::optional<MailReplySession::Edits> edits, bool draftAutomatically)
{
    m_composeReadTask.start([this, presentation, requested, target, text, representation, edits,
                             draftAutomatically](CancellationToken token) -> QCoro::Task<void> {
        auto reading = connectComposeDraft(presentation, requested, target, text, representation, edits,
                                           draftAutomatically, token);
        co_await std::move(reading);
    });
}

// Two roads meet here. With requested set, the user asked and sees any failure in the panel;
// without it, the opening was automatic, is validated once more first, and withdraws quietly when
// something fails.
QCoro::Task<void> QuickReplyController::connectComposeDraft(QUuid presentation, bool requested, ComposeTarget target,
                                                      QString text,
                                                      std::optional<NativeDraftContextRepresentation> representation,
                                                      std::optional<MailReplySession::Edits> edits,
                                                      bool draftAutomatically, CancellationToken token)
{
    LinkedToken linked(m_lifetime, token);
    if (linked.isCancelled() || m_mail.paused() || m_composePresentationID != presentation)
        co_return;
    platform::Workspace& workspace = *m_services->workspace;
    // Time may pass between scheduling and this point, so the preference, Mail's place in front
    // and the window identity are tested again. Switching to another draft in between drops the
    // automatic opening.
    if (!requested) {
        const std::optional<ComposeTarget>& current = m_mail.detector().target();
        if (!m_preferences.value().autoOpenMailReplies.value_or(true) || !isMailFrontmost(workspace) || !current
            || current->windowIdentity != target.windowIdentity) {
            forgetPendingAutomaticReply();
            co_return;
        }
    }

    const auto superseded = [&] {
        // The cancellation test stands first so that the other two, which read controller members,
        // are skipped once the lifetime has ended.
        return linked.isCancelled() || m_mail.paused() || m_composePresentationID != presentation;
    };
    ComposeReadiness::Read<NativePasteTarget> read = [this, presentation, target, text, representation, token
                                                      = linked.token()]() {
        return readComposeDraft(presentation, target, text, representation, token);
    };
    std::exception_ptr error;
    try {
        auto preparing = ComposeReadiness::prepare<NativePasteTarget>(m_clock, linked.token(), composeReadTimeout,
                                                                      composeReadInterval, std::move(read));
        const NativePasteTarget fresh = co_await std::move(preparing);
        // Without this test after the wait, a late result could replace the paste target that a
        // newer presentation has adopted.
        if (superseded())
            co_return;
        // Adoption precedes loading because loadComposeDraft may start automatic writing at once,
        // and the check that stops such writing needs a paste target to compare with.
        m_mail.adoptPasteTarget(fresh);
        // Built from the captured text, which the read has just validated. A body with a quoted
        // conversation is treated as a reply; one without it becomes a new message, whatever the
        // subject says.
        const SelectedMailMessage source(
            target.subject, composeRecipient(target.envelope), text, composeAccountIdentifier(target.snapshot), {},
            std::nullopt, ReplyLanguage::hasQuotedConversation(text) ? ComposeKind::reply : ComposeKind::newMessage);
        loadComposeDraft(source, target, std::move(edits), requested, draftAutomatically);
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (linked.isCancelled() || isCancellation(error) || m_composePresentationID != presentation)
        co_return;
    // The user did not ask for this panel, so a failed automatic read shows no message and only
    // withdraws the pending opening.
    if (!requested) {
        forgetPendingAutomaticReply();
        co_return;
    }
    if (!m_mailReply)
        co_return;
    m_mailReply->session().showReadFailure(composeReadMessage(error), isPermissionFailure(error));
    m_mailReply->present({.activate = true});
}

// Fills the session, shows the panel and only then starts any writing, so the draft is loaded and
// visible before text arrives.
void QuickReplyController::loadComposeDraft(const SelectedMailMessage& source, const ComposeTarget& target,
                                      std::optional<MailReplySession::Edits> edits, bool requested,
                                      bool draftAutomatically)
{
    if (m_mailReply) {
        // The panel stands at the top-right corner of the draft's window,
        // over the right end of its toolbar and header fields.
        std::vector<double> bounds;
        // Turns origin and size into two opposite corners: an origin of (100, 50) with a size of
        // 800 by 600 gives 100, 50, 900, 650. Without a frame the list stays empty.
        if (const std::optional<platform::AXRect>& frame = target.frame)
            bounds = {frame->origin.x, frame->origin.y, frame->origin.x + frame->size.width,
                      frame->origin.y + frame->size.height};
        MailReplySession& session = m_mailReply->session();
        session.loadComposeMessage(source, target.snapshot, bounds);
        // Kept edits go in after the load, so they apply to the newly loaded message and not to
        // the one it replaces.
        if (edits)
            session.apply(*edits);
        // The panel takes the keyboard only when the user asked for it and will type there. An
        // automatic opening or automatic drafting leaves the focus in Mail.
        m_mailReply->present({.activate = requested && !draftAutomatically});
    }
    m_pendingAutomaticReply.reset();
    if (!m_mailReply)
        return;
    // An explicit request for automatic writing wins over the preference. The preference counts
    // only on the automatic road, so a panel the user opened without asking for a draft waits for
    // instructions.
    if (draftAutomatically)
        m_mailReply->session().startAutomaticDraft(true);
    else if (!requested && m_preferences.value().autoDraftOnReply.value_or(false))
        m_mailReply->session().startAutomaticDraft(false);
}

// One attempt of the compose read. The captured target and text go along so that Mail's present
// state can be checked against them; an empty result lets the wait try again.
QCoro::Task<std::optional<NativePasteTarget>> QuickReplyController::readComposeDraft(
    QUuid presentation, ComposeTarget captured, QString capturedText,
    std::optional<NativeDraftContextRepresentation> representation, CancellationToken token)
{
    assertMainThread();
    // Tested on every attempt, so pausing or a newer presentation between two polls stops the wait
    // without running to its time-out.
    if (m_mail.paused() || m_composePresentationID != presentation)
        throw CancellationError();
    auto reading = m_mail.readComposeDraft(std::move(captured), std::move(capturedText), std::move(representation),
                                           std::move(token));
    co_return co_await std::move(reading);
}

} // namespace scrivla

// The coordinator's road from a chosen reply into the Mail draft: the guarded
// paste into the saved paste target, the recheck of that draft, a reply
// opened in Mail for a selected message, and the insertion self-check.
//
// Every coroutine here waits on the coordinator's lifetime: once it is gone a
// wait ends with a cancellation or a neutral answer, and nothing after it
// touches the coordinator.

#include "AppCoordinator.h"

#include "Platform/PlatformServices.h"
#include "Scrivla/Compose/AccessibilitySupport.h"
#include "Scrivla/Compose/MailApplication.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/Coordinator/InsertionCheck.h"
#include "Scrivla/Shell/AccessibilityAccess.h"
#include "ScrivlaCore/Compose/ComposeReadiness.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/ReplyInsertionRecovery.h"
#include "ScrivlaCore/Compose/SelectedMailReader.h"
#include "ScrivlaCore/Model/AutomaticReplyDrafting.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QPointer>

#include <chrono>

namespace scrivla {

namespace {

using namespace std::chrono_literals;
using Focus = MailReplyVisibility::Focus;

constexpr Duration mailForwardInterval = 50ms;
constexpr int mailForwardSleeps = 30;
// openReplyInMail hands this and newReplyInterval to ComposeReadiness::prepareNewReply as its
// timeout and interval; 8 s hold about 44 spans of 180 ms.
constexpr Duration newReplyTimeout = 8s;
constexpr Duration newReplyInterval = 180ms;

namespace message {
const QString paused = QStringLiteral("Assistant paused. Resume before inserting.");
const QString returnToDraft = QStringLiteral("Return to your Mail draft before inserting this reply.");
const QString openShortcutAgain = QStringLiteral("Open the shortcut again with the cursor in your Mail reply.");
const QString mailNotForward
    = QStringLiteral("Mail could not take focus. Use Copy reply or bring the intended draft forward and recheck it.");
const QString cancelledBeforePaste = QStringLiteral("Insertion cancelled before Paste.");
const QString pasteUnconfirmed = QString::fromUtf8(
    "Paste requested. Inspect your Mail draft before trying again; use ⌘Z in Mail if needed.");
// Begins with a space because insertionFailure joins it to the end of another sentence;
// nothingPasted does the same.
const QString inspectAfterPaste = QStringLiteral(" Inspect Mail before trying again.");
const QString staleBeforePaste = QStringLiteral(
    "Mail changed or lost its insertion point. Nothing was pasted. Check the draft and retry, or copy this reply.");
const QString nothingPasted = QStringLiteral(" No reply was pasted. Retry your choice, or use Copy reply.");
const QString insertionPointUnconfirmed = QStringLiteral("Mail could not confirm the insertion point.");
const QString unavailable = QStringLiteral("Scrivla is unavailable.");
} // namespace message

} // namespace

// Turns whatever the inserter threw into an outcome the panel can show. The flag weighs more than
// the error: a staleSession refusal thrown before the paste request becomes notInserted, while the
// same refusal thrown after it becomes needsInspection, because the draft may already hold the
// reply.
ReplyInsertionOutcome AppCoordinator::insertionFailure(std::exception_ptr error, bool pasteRequested)
{
    // Stays empty for an exception that is not an InsertionRefusal, so the staleSession test below
    // fails for it and the general message in base is used.
    std::optional<InsertionRefusalCase> refusal;
    QString base = message::insertionPointUnconfirmed;
    try {
        // An exception_ptr can only be examined by throwing it again. It must not be null here;
        // insertReply calls this function only after testing its captured error.
        std::rethrow_exception(error);
    } catch (const InsertionRefusal& thrown) {
        refusal = thrown.code();
        base = thrown.message();
    } catch (...) {
    }
    // Has to come before the staleSession case, whose message states that nothing was pasted. That
    // can no longer be claimed once Paste has been requested.
    if (pasteRequested)
        return ReplyInsertionOutcome::needsInspection(base + message::inspectAfterPaste);
    if (refusal == InsertionRefusalCase::staleSession)
        return ReplyInsertionOutcome::notInserted(message::staleBeforePaste);
    return ReplyInsertionOutcome::notInserted(base + message::nothingPasted);
}

namespace {

// A free coroutine instead of a coroutine lambda in insertHook. Parameters are copied into the
// coroutine's own frame and last through every wait, whereas a lambda's captures live in the
// lambda object and would dangle if that object went away while the task was suspended.
QCoro::Task<ReplyInsertionOutcome> insertThrough(QPointer<AppCoordinator> self, QString reply,
                                                 ComposeSnapshot snapshot)
{
    if (!self)
        co_return ReplyInsertionOutcome::notInserted(message::unavailable);
    auto inserting = self->insertReply(std::move(reply), std::move(snapshot));
    co_return co_await std::move(inserting);
}

// A snapshot has no neutral value, so a missing coordinator is reported by throwing the same
// refusal that recheckMailTarget throws when it is paused or Mail is not running.
QCoro::Task<ComposeSnapshot> recheckThrough(QPointer<AppCoordinator> self, ComposeSnapshot snapshot, bool recheck)
{
    if (!self)
        throw InsertionRefusal(InsertionRefusalCase::bodyNotFocused);
    auto rechecking = self->recheckMailTarget(std::move(snapshot), recheck);
    co_return co_await std::move(rechecking);
}

QCoro::Task<ComposeSnapshot> openReplyThrough(QPointer<AppCoordinator> self, SelectedMailMessage message)
{
    if (!self)
        throw InsertionRefusal(InsertionRefusalCase::bodyNotFocused);
    auto opening = self->openReplyInMail(std::move(message));
    co_return co_await std::move(opening);
}

// False also stands for a timeout or a pause in bringMailForward, so the self-check gets one
// answer for every way in which Mail did not come forward.
QCoro::Task<bool> bringMailForwardThrough(QPointer<AppCoordinator> self)
{
    if (!self)
        co_return false;
    auto bringing = self->bringMailForward();
    co_return co_await std::move(bringing);
}

// Holds the reader as a local so that it outlives the wait on the task it started, and owns its
// share of the scripting service, so neither depends on the coordinator while Mail is opening the
// reply.
QCoro::Task<void> openMailReply(std::shared_ptr<platform::Scripting> scripting, SelectedMailMessage message,
                                CancellationToken token)
{
    SelectedMailReader reader(std::move(scripting));
    auto opening = reader.openReply(std::move(message), token);
    co_await std::move(opening);
}


} // namespace

// Sorts the frontmost application into a Focus value; no frontmost application is passed on as an
// empty optional. The callers in this file treat only Focus::other as a reason to refuse, so Mail
// itself need not be in front yet when they start.
MailReplyVisibility::Focus AppCoordinator::frontmostFocus() const
{
    const std::optional<platform::RunningApplication> front = m_services->workspace->frontmostApplication();
    return MailReplyVisibility::focus(front ? std::optional(front->bundleIdentifier) : std::nullopt,
                                      BundleInfo::bundleIdentifier);
}

// Asks Mail to activate and polls until its process is frontmost. True means it was in front at
// the last look. False covers the rest: not running, quit while waiting, paused, cancelled or out
// of time. The interrupted sleep is caught here, so callers who must tell a cancellation from a
// timeout have to look at their own token afterwards.
QCoro::Task<bool> AppCoordinator::bringMailForward(CancellationToken token)
{
    assertMainThread();
    // Joins the coordinator's lifetime with the caller's token, so that either one ends the wait.
    LinkedToken linked(m_lifetime, token);
    // The local share keeps the services alive across each suspension; the workspace reference
    // below points into them.
    const std::shared_ptr<platform::PlatformServices> services = m_services;
    Clock& clock = m_clock;
    platform::Workspace& workspace = *services->workspace;
    const std::optional<platform::RunningApplication> mail = runningMailApplication(workspace);
    if (!mail)
        co_return false;
    // The wait is tied to this one process. If Mail quits and starts again under another
    // identifier, the result is false and the new process is not followed.
    const qint32 pid = mail->processIdentifier;
    if (!isMailFrontmost(workspace)) {
        workspace.yieldActivation(pid);
        workspace.activate(pid);
    }
    // Each round looks first and sleeps afterwards, so a Mail that is already in front gives true
    // without any suspension.
    for (int sleeps = 0;;) {
        // The owner's state is read only while the owner lives.
        if (linked.isCancelled() || m_paused)
            co_return false;
        if (!workspace.runningApplication(pid))
            co_return false;
        const std::optional<platform::RunningApplication> front = workspace.frontmostApplication();
        if (front && front->processIdentifier == pid)
            co_return true;
        try {
            auto pause = sleepFor(clock, mailForwardInterval, linked.token());
            co_await std::move(pause);
        } catch (const CancellationError&) {
            co_return false;
        }
        // Counts finished sleeps: the value goes from 1 after the first to 30 after the last,
        // which ends the wait after 30 looks.
        if (++sleeps == mailForwardSleeps)
            co_return false;
    }
}

// Pastes the reply into the coordinator's saved target. The snapshot only proves which session the
// reply was written for; its session must match the saved one. Refusals come back as outcomes with
// a message for the user, and exceptions from the inserter are translated by insertionFailure.
QCoro::Task<ReplyInsertionOutcome> AppCoordinator::insertReply(QString reply, ComposeSnapshot snapshot,
                                                               CancellationToken token)
{
    assertMainThread();
    LinkedToken linked(m_lifetime, token);
    if (m_paused)
        co_return ReplyInsertionOutcome::notInserted(message::paused);
    // Tested before Mail is activated, since bringMailForward would otherwise pull Mail in front
    // of an unrelated application the user has moved to.
    if (frontmostFocus() == Focus::other)
        co_return ReplyInsertionOutcome::notInserted(message::returnToDraft);
    if (!m_nativePasteTarget)
        co_return ReplyInsertionOutcome::notInserted(message::openShortcutAgain);
    // This attempt keeps the target it started with, whatever happens to the field.
    const NativePasteTarget saved = *m_nativePasteTarget;
    // Keeps a reply out of the wrong draft: if the panel still holds session A while the saved
    // target has since become session B, the attempt ends here.
    if (saved.target.snapshot.sessionID != snapshot.sessionID)
        co_return ReplyInsertionOutcome::notInserted(message::openShortcutAgain);
    auto bringing = bringMailForward(linked.token());
    const bool forward = co_await std::move(bringing);
    // A wait that ended because the user paused (or the attempt was
    // cancelled) says so rather than blaming Mail.
    if (linked.isCancelled() || m_paused)
        co_return ReplyInsertionOutcome::notInserted(message::cancelledBeforePaste);
    if (!forward)
        co_return ReplyInsertionOutcome::notInserted(message::mailNotForward);

    // Once Paste is requested this reading is used up: it is never pasted
    // into twice.
    auto pasteRequested = std::make_shared<bool>(false);
    // The paste callback may run after the coordinator has gone. It then still sets the shared
    // flag, which does not belong to the coordinator, and skips the reset.
    const QPointer<AppCoordinator> self(this);
    auto willPaste = [pasteRequested, self] {
        *pasteRequested = true;
        if (self)
            self->m_nativePasteTarget.reset();
    };
    std::exception_ptr error;
    bool verified = false;
    try {
        // The inserter calls willPaste when it is about to request Paste. An exception caught
        // below can therefore be judged by the flag: still false means that nothing reached the
        // draft.
        auto inserting = m_inserter.insert(std::move(reply), saved, std::move(willPaste), linked.token());
        verified = co_await std::move(inserting);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return insertionFailure(error, *pasteRequested);
    // A false result without an exception means the paste was not confirmed. It is reported as
    // needing inspection and not as a failure, since trying again could put the reply in twice.
    co_return verified ? ReplyInsertionOutcome::inserted() : ReplyInsertionOutcome::needsInspection(message::pasteUnconfirmed);
}

// Reads the saved draft again and makes the fresh reading the paste target. The returned snapshot
// belongs to that new target, so the caller should use it for the next insertReply, which compares
// sessions. Unlike insertReply, this reports refusals by throwing.
QCoro::Task<ComposeSnapshot> AppCoordinator::recheckMailTarget(ComposeSnapshot snapshot, bool recheck,
                                                               CancellationToken token)
{
    assertMainThread();
    LinkedToken linked(m_lifetime, token);
    const platform::PlatformServices& services = *m_services;
    if (m_paused || !services.accessibility->isProcessTrusted() || !runningMailApplication(*services.workspace)
        || frontmostFocus() == Focus::other)
        throw InsertionRefusal(InsertionRefusalCase::bodyNotFocused);
    // Session and process must both agree with the saved target; otherwise the caller's snapshot
    // describes a different draft, and there is nothing here to recheck.
    if (!m_nativePasteTarget || m_nativePasteTarget->target.snapshot.sessionID != snapshot.sessionID
        || m_nativePasteTarget->target.snapshot.processID != snapshot.processID)
        throw InsertionRefusal(InsertionRefusalCase::noCompose);
    // Copied before the first wait, because a new quick reply may reset or replace the member
    // while Mail is coming forward.
    const NativePasteTarget saved = *m_nativePasteTarget;
    auto bringing = bringMailForward(linked.token());
    const bool forward = co_await std::move(bringing);
    if (!forward)
        throw InsertionRefusal(InsertionRefusalCase::bodyNotFocused);
    auto reading = m_inserter.bringDraftForward(saved, recheck, linked.token());
    const NativePasteTarget fresh = co_await std::move(reading);
    // The reading may finish after the token was cancelled. This check must stay ahead of
    // adoptNativePasteTarget, which writes to the coordinator's fields.
    linked.token().throwIfCancelled();
    adoptNativePasteTarget(fresh);
    co_return fresh.target.snapshot;
}

// Brings Mail forward, has it open a reply to the selected message, then reads the new draft until
// a paste target can be prepared and adopted. The opening and the readings are passed as two
// callbacks to ComposeReadiness::prepareNewReply.
QCoro::Task<ComposeSnapshot> AppCoordinator::openReplyInMail(SelectedMailMessage message, CancellationToken token)
{
    assertMainThread();
    LinkedToken linked(m_lifetime, token);
    const std::shared_ptr<platform::PlatformServices> services = m_services;
    if (m_paused || !services->accessibility->isProcessTrusted() || !runningMailApplication(*services->workspace)
        || frontmostFocus() == Focus::other)
        throw InsertionRefusal(InsertionRefusalCase::bodyNotFocused);
    auto bringing = bringMailForward(linked.token());
    const bool forward = co_await std::move(bringing);
    if (!forward)
        throw InsertionRefusal(InsertionRefusalCase::bodyNotFocused);
    // Looked up again after the wait, since bringMailForward answers only yes or no. The process
    // found here is the one that each later reading must still see.
    const std::optional<platform::RunningApplication> mail = runningMailApplication(*services->workspace);
    if (!mail)
        throw ComposeReadiness::Failure(ComposeReadiness::FailureCase::mailUnavailable);

    // Shared by successive calls of the read callback: it carries the expected process, the
    // compose window once one is found, and the first full reading of the draft.
    auto tracking = std::make_shared<NewReplyTracking>();
    tracking->expectedProcess = mail->processIdentifier;
    const CancellationToken waitToken = linked.token();
    // Captures copies of the scripting service and the message, so opening the reply needs nothing
    // from the coordinator.
    ComposeReadiness::Open open = [scripting = services->scripting, message, waitToken] {
        return openMailReply(scripting, message, waitToken);
    };
    ComposeReadiness::Read<NativePasteTarget> read = [this, tracking, waitToken] {
        return readNewReplyTarget(tracking, waitToken);
    };
    auto preparing = ComposeReadiness::prepareNewReply<NativePasteTarget>(m_clock, waitToken, newReplyTimeout,
                                                                          newReplyInterval, std::move(open),
                                                                          std::move(read));
    const NativePasteTarget target = co_await std::move(preparing);
    linked.token().throwIfCancelled();
    adoptNativePasteTarget(target);
    if (m_mailReply)
        m_mailReply->present(false, !m_mailReply->session().isAutomaticallyDrafting(), false);
    co_return target.target.snapshot;
}

// Makes a reading current. The paste target, the window anchor, the recorded presentation and the
// watched window are set together so that they all refer to the same draft.
void AppCoordinator::adoptNativePasteTarget(const NativePasteTarget& target)
{
    assertMainThread();
    m_nativePasteTarget = target;
    m_replyWindowAnchor = ReplyWindowAnchor{target.target.snapshot.processID, target.target.window};
    m_automaticReplyOpening.recordPresentation(target.target.windowIdentity);
    // A panel whose source draft is marked closed gets no new monitor; presentMailReply clears
    // that mark for a new presentation.
    if (m_mailReply && !m_mailReply->sourceDraftClosed())
        watchDraftWindow(target.target.window, target.target.snapshot.processID);
}

// Takes one reading of the newly opened reply. An empty result means that something is not
// readable yet, while an exception means that this attempt cannot go on, for instance because Mail
// restarted or another window took focus.
QCoro::Task<std::optional<NativePasteTarget>> AppCoordinator::readNewReplyTarget(
    std::shared_ptr<NewReplyTracking> tracking, CancellationToken token)
{
    assertMainThread();
    LinkedToken linked(m_lifetime, token);
    linked.token().throwIfCancelled();
    platform::PlatformServices& services = *m_services;
    platform::Accessibility& accessibility = *services.accessibility;
    platform::Workspace& workspace = *services.workspace;
    // A pause or a switch to another application counts as a cancellation and not as a failure,
    // since Mail did nothing wrong.
    if (m_paused || frontmostFocus() == Focus::other)
        throw CancellationError();
    if (!accessibility.isProcessTrusted())
        throw ComposeReadiness::Failure(ComposeReadiness::FailureCase::permissionRequired);
    const std::optional<platform::RunningApplication> mail = runningMailApplication(workspace);
    if (!mail || mail->processIdentifier != tracking->expectedProcess)
        throw ComposeReadiness::Failure(ComposeReadiness::FailureCase::mailUnavailable);
    if (!isMailFrontmost(workspace))
        throw ComposeReadiness::Failure(ComposeReadiness::FailureCase::contextChanged);

    m_detector.update(true);
    // The first compose window found focused is kept for the whole attempt. Losing focus later
    // ends the attempt, so a draft the user switches to is not mistaken for the new reply.
    if (!tracking->trackedWindow) {
        tracking->trackedWindow = m_detector.focusedComposeWindow();
    } else if (tracking->trackedWindow->isFocused(accessibility, workspace) == false) {
        throw ComposeReadiness::Failure(ComposeReadiness::FailureCase::contextChanged);
    }
    if (!tracking->trackedWindow)
        co_return std::nullopt;

    const std::optional<ComposeTarget> target = m_detector.target();
    // The detector's target must belong to the tracked window and have readable headers. A
    // mismatch here counts as not ready, in contrast to the lost focus above.
    if (!target || target->windowIdentity != tracking->trackedWindow->identity || !target->headersReadable)
        co_return std::nullopt;
    const std::optional<QString> text = draftBodyText(*target);
    if (!text)
        co_return std::nullopt;
    if (target->snapshot.hasModalSheet)
        throw InsertionRefusal(InsertionRefusalCase::modalSheet);

    // Set once and not replaced, so a later reading is compared with the first one and small
    // changes cannot add up unnoticed from reading to reading.
    if (!tracking->baseline) {
        tracking->baseline = std::pair(*target, *text);
    } else {
        const auto& [baseTarget, baseText] = *tracking->baseline;
        // An empty draft counts as unchanged only when both readings of its
        // complete text say so.
        const bool emptyBodyVerified = baseText.isEmpty() && ax::fullText(accessibility, baseTarget.body) == QString()
                                       && ax::fullText(accessibility, target->body) == QString();
        // Its result is not used, so a mismatch can stop this reading only by throwing. A failed
        // fullText leaves emptyBodyVerified false, because an empty optional does not equal
        // QString(), while an empty string does.
        ReplyInsertionRecovery::validateNativeTarget(
            NativeDraftReading{baseTarget.snapshot, baseText, baseTarget.envelope},
            NativeDraftReading{target->snapshot, *text, target->envelope}, emptyBodyVerified, std::nullopt);
    }

    // Drafting by itself must not write over what the user already typed
    // into the new reply.
    if (m_mailReply && m_mailReply->session().isAutomaticallyDrafting()
        && !AutomaticReplyDrafting::isFreshReply(*text))
        throw InsertionRefusal(InsertionRefusalCase::staleSession);

    // Reached only after the window, process, baseline and typed-text checks, so the inserter
    // prepares a target for the draft that was tracked.
    auto preparing = m_inserter.prepareNativePasteTarget(*target, *text, linked.token());
    const NativePasteTarget prepared = co_await std::move(preparing);
    co_return prepared;
}

// Built for the reply session, which may call it after the coordinator has gone; insertThrough
// then answers that Scrivla is unavailable. The hook takes no token, so insertReply runs with its
// default one and the coordinator's lifetime still ends it.
std::function<QCoro::Task<ReplyInsertionOutcome>(QString, ComposeSnapshot)> AppCoordinator::insertHook()
{
    return [self = QPointer(this)](QString reply, ComposeSnapshot snapshot) {
        return insertThrough(self, std::move(reply), std::move(snapshot));
    };
}

// The session's way to recheckMailTarget, guarded like insertHook, except that a missing
// coordinator is reported by an exception.
std::function<QCoro::Task<ComposeSnapshot>(ComposeSnapshot, bool)> AppCoordinator::refreshMailTargetHook()
{
    return [self = QPointer(this)](ComposeSnapshot snapshot, bool recheck) {
        return recheckThrough(self, std::move(snapshot), recheck);
    };
}

std::function<QCoro::Task<ComposeSnapshot>(SelectedMailMessage)> AppCoordinator::prepareMailReplyHook()
{
    return [self = QPointer(this)](SelectedMailMessage message) { return openReplyThrough(self, std::move(message)); };
}

// The scrivla:: prefix below is needed: inside this member the plain name finds the member itself
// and not the free function. The task body reads host from the lambda's captures, so runTask has
// to keep the lambda until the task ends.
void AppCoordinator::prepareInsertionCheck()
{
    assertMainThread();
    InsertionCheckHost host = insertionCheckHost();
    runTask([host = std::move(host)](CancellationToken) -> QCoro::Task<void> {
        auto preparing = scrivla::prepareInsertionCheck(host);
        co_await std::move(preparing);
    });
}

// Passes the task's token on, so the check can be cancelled while it runs. openQuickReply starts
// it when the shortcut is used in the fixture draft.
void AppCoordinator::runInsertionCheck()
{
    assertMainThread();
    InsertionCheckHost host = insertionCheckHost();
    runTask([host = std::move(host)](CancellationToken token) -> QCoro::Task<void> {
        auto running = scrivla::runInsertionCheck(host, token);
        co_await std::move(running);
    });
}

// Gathers what the self-check needs. Its callbacks hold a QPointer and do nothing once the
// coordinator is gone, apart from bringMailForward, which has to answer and gives false.
InsertionCheckHost AppCoordinator::insertionCheckHost()
{
    const QPointer<AppCoordinator> self(this);
    return InsertionCheckHost{
        .mail = {m_detector, m_inserter, *m_services->accessibility, *m_services->workspace, m_clock, m_defaults},
        .pasteboard = m_services->pasteboard,
        .scripting = m_services->scripting,
        .setStatus =
            [self](const QString& status) {
                if (self)
                    self->setInsertionCheckStatus(status);
            },
        .requestAccessibility =
            [self] {
                if (self)
                    self->m_accessibility.request();
            },
        .bringMailForward = [self] { return bringMailForwardThrough(self); },
        .showPreferences =
            [self] {
                if (self)
                    self->showSettings(QStringLiteral("Preferences"));
            },
    };
}

} // namespace scrivla

/*
 * Stands between the reply features and the user's draft in Mail: it reads drafts into paste
 * targets, brings Mail forward, and inserts replies. The detector finds the compose window and its
 * text, the inserter prepares and performs the paste, and the adopted paste target links a reading
 * to a later insertion by its session. Long operations join the caller's token with the object's
 * own lifetime token. After a suspension they must look at that token before any member, because
 * the object may be gone. Paused state and focus elsewhere end the user-facing operations early.
 */
#include "MailDraftAccess.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Mail/AccessibilitySupport.h"
#include "Scrivla/Mail/MailApplication.h"
#include "ScrivlaCore/Compose/ComposeEnvelopeIdentity.h"
#include "ScrivlaCore/Compose/ComposeReadiness.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/ReplyInsertionRecovery.h"
#include "ScrivlaCore/Model/AutomaticReplyDrafting.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QPointer>

#include <chrono>

namespace scrivla {

namespace {

using namespace std::chrono_literals;
using Focus = MailReplyVisibility::Focus;
using ComposeReadiness::FailureCase;

// Together these bound the wait for Mail: 30 pauses of 50 ms, about 1.5 seconds.
constexpr Duration mailForwardInterval = 50ms;
constexpr int mailForwardSleeps = 30;
// The messaging time-out of the reads of Mail's focused window.
constexpr float focusedWindowTimeout = 0.15F;

namespace message {
const QString paused = QStringLiteral("Assistant paused. Resume before inserting.");
const QString returnToDraft = QStringLiteral("Return to your Mail draft before inserting this reply.");
const QString openShortcutAgain = QStringLiteral("Open the shortcut again with the cursor in your Mail reply.");
const QString mailNotForward
    = QStringLiteral("Mail could not take focus. Use Copy reply or bring the intended draft forward and recheck it.");
const QString cancelledBeforePaste = QStringLiteral("Insertion cancelled before Paste.");
const QString pasteUnconfirmed = QString::fromUtf8(
    "Paste requested. Inspect your Mail draft before trying again; use Ctrl+Z in Mail if needed.");
const QString inspectAfterPaste = QStringLiteral(" Inspect Mail before trying again.");
const QString staleBeforePaste = QStringLiteral(
    "Mail changed or lost its insertion point. Nothing was pasted. Check the draft and retry, or copy this reply.");
const QString nothingPasted = QStringLiteral(" No reply was pasted. Retry your choice, or use Copy reply.");
const QString insertionPointUnconfirmed = QStringLiteral("Mail could not confirm the insertion point.");
} // namespace message

} // namespace

MailDraftAccess::MailDraftAccess(Services services, Clock& clock, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_clock(clock),
      m_detector(m_services.accessibility, m_services.workspace, clock, defaults),
      m_inserter(m_detector, m_services.accessibility, m_services.workspace, m_services.keyboard,
                 m_services.pasteboard, clock)
{
    assertMainThread();
}

// Cancelling tells the coroutines linked to this token that the object is going, so they leave
// without reading its members.
MailDraftAccess::~MailDraftAccess()
{
    m_lifetime.cancel();
}

void MailDraftAccess::adoptPasteTarget(const NativePasteTarget& target)
{
    assertMainThread();
    // Stored before the signal goes out, so a directly connected slot that asks for the target
    // already sees the new one.
    m_pasteTarget = target;
    Q_EMIT pasteTargetAdopted(target);
}

MailReplyVisibility::Focus MailDraftAccess::frontmostFocus() const
{
    // Having no frontmost application is passed on as an absent identifier; the classification
    // compares the identifier with the program's own. Callers here stop only on Focus::other.
    const std::optional<platform::RunningApplication> front = m_services.workspace.frontmostApplication();
    return MailReplyVisibility::focus(front ? std::optional(front->bundleIdentifier) : std::nullopt,
                                      BundleInfo::bundleIdentifier);
}

std::optional<platform::AXUIElement> MailDraftAccess::focusedWindow(qint32 processIdentifier)
{
    platform::Accessibility& accessibility = m_services.accessibility;
    platform::AXUIElement application = accessibility.applicationElement(processIdentifier);
    // Set before the read, so a Mail that does not answer holds up the main thread for 0.15
    // seconds at most per request.
    application.setMessagingTimeout(focusedWindowTimeout);
    const platform::AXResult<platform::AXValue> focused
        = accessibility.attributeValue(application, platform::AXAttribute::focusedWindow);
    // Empty means the window could not be read, not that it changed; callers must keep the two
    // apart.
    if (!focused)
        return std::nullopt;
    return focused->element();
}

std::optional<QString> MailDraftAccess::bodyText(const ComposeTarget& target) const
{
    platform::Accessibility& accessibility = m_services.accessibility;
    // The complete text is preferred. An absent or empty one falls through to collecting the
    // visible text, so an empty result does not by itself prove an empty draft; readNewReplyTarget
    // verifies that case separately.
    std::optional<QString> text = ax::fullText(accessibility, target.body);
    if (text && !text->isEmpty())
        return text;
    return ax::collectVisibleText(accessibility, target.body, m_clock);
}

QCoro::Task<bool> MailDraftAccess::bringMailForward(CancellationToken token)
{
    assertMainThread();
    LinkedToken linked(m_lifetime, token);
    Clock& clock = m_clock;
    platform::Workspace& workspace = m_services.workspace;
    // Mail is only looked up, not launched: when it is not running the answer is false at once.
    const std::optional<platform::RunningApplication> mail = runningMailApplication(workspace);
    if (!mail)
        co_return false;
    const qint32 pid = mail->processIdentifier;
    if (!isMailFrontmost(workspace)) {
        workspace.yieldActivation(pid);
        workspace.activate(pid);
    }
    // Each round looks first and sleeps afterwards, so a Mail already in front returns without a
    // pause. The looks fall at about 0, 50, 100 and so on to 1450 ms.
    for (int sleeps = 0;;) {
        // The owner's state is read only while the owner lives.
        if (linked.isCancelled() || m_paused)
            co_return false;
        // Mail quitting during the wait ends it early instead of using up the remaining pauses.
        if (!workspace.runningApplication(pid))
            co_return false;
        const std::optional<platform::RunningApplication> front = workspace.frontmostApplication();
        // Compared by process, not by bundle identifier, so another process of the same
        // application does not count.
        if (front && front->processIdentifier == pid)
            co_return true;
        try {
            auto pause = sleepFor(clock, mailForwardInterval, linked.token());
            co_await std::move(pause);
        } catch (const CancellationError&) {
            co_return false;
        }
        // The count reaches 30 after the last pause, and the wait ends without a further look.
        if (++sleeps == mailForwardSleeps)
            co_return false;
    }
}

// Turns a caught exception into the outcome shown to the user. What matters most is whether Paste
// was already requested, since only then can the draft have been altered.
ReplyInsertionOutcome MailDraftAccess::insertionFailure(std::exception_ptr error, bool pasteRequested)
{
    std::optional<InsertionRefusalCase> refusal;
    QString base = message::insertionPointUnconfirmed;
    try {
        // Rethrowing is the way to regain the exception's type from the pointer; anything but a
        // refusal keeps the general text and leaves the code empty.
        std::rethrow_exception(error);
    } catch (const InsertionRefusal& thrown) {
        refusal = thrown.code();
        base = thrown.message();
    } catch (...) {
    }
    // Tested before the refusal code: a stale session found after Paste must ask for an
    // inspection, not claim that nothing was pasted.
    if (pasteRequested)
        return ReplyInsertionOutcome::needsInspection(base + message::inspectAfterPaste);
    if (refusal == InsertionRefusalCase::staleSession)
        return ReplyInsertionOutcome::notInserted(message::staleBeforePaste);
    return ReplyInsertionOutcome::notInserted(base + message::nothingPasted);
}

// Checks run from cheapest to most intrusive: paused state, focus, a saved target and its session,
// then bringing Mail forward, then the paste. Refusals before the paste come back as outcomes
// rather than exceptions.
QCoro::Task<ReplyInsertionOutcome> MailDraftAccess::insertReply(QString reply, ComposeSnapshot snapshot,
                                                                CancellationToken token)
{
    assertMainThread();
    LinkedToken linked(m_lifetime, token);
    if (m_paused)
        co_return ReplyInsertionOutcome::notInserted(message::paused);
    if (frontmostFocus() == Focus::other)
        co_return ReplyInsertionOutcome::notInserted(message::returnToDraft);
    if (!m_pasteTarget)
        co_return ReplyInsertionOutcome::notInserted(message::openShortcutAgain);
    // This attempt keeps the target it started with, whatever happens to the field.
    const NativePasteTarget saved = *m_pasteTarget;
    // The reply was written for one reading of a draft. A newer target with another session may be
    // a different draft, so the reply is not pasted there.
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
    // The callback may run when this object is gone; the guarded pointer then reads as null and
    // only the shared flag is set.
    const QPointer<MailDraftAccess> self(this);
    auto willPaste = [pasteRequested, self] {
        *pasteRequested = true;
        if (self)
            self->m_pasteTarget.reset();
    };
    std::exception_ptr error;
    bool verified = false;
    try {
        auto inserting = m_inserter.insert(std::move(reply), saved, std::move(willPaste), linked.token());
        verified = co_await std::move(inserting);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return insertionFailure(error, *pasteRequested);
    // Finishing without an exception is not enough. An unverified paste asks the user to look,
    // because repeating it could insert the reply twice.
    co_return verified ? ReplyInsertionOutcome::inserted() : ReplyInsertionOutcome::needsInspection(message::pasteUnconfirmed);
}

QCoro::Task<ComposeSnapshot> MailDraftAccess::recheckMailTarget(ComposeSnapshot snapshot, bool recheck,
                                                                CancellationToken token)
{
    assertMainThread();
    LinkedToken linked(m_lifetime, token);
    // Paused, missing permission, Mail not running and focus elsewhere share one refusal; callers
    // cannot tell them apart.
    if (m_paused || !m_services.accessibility.isProcessTrusted() || !runningMailApplication(m_services.workspace)
        || frontmostFocus() == Focus::other)
        throw InsertionRefusal(InsertionRefusalCase::bodyNotFocused);
    // Session and process must both match, so a snapshot from an earlier Mail process is refused.
    if (!m_pasteTarget || m_pasteTarget->target.snapshot.sessionID != snapshot.sessionID
        || m_pasteTarget->target.snapshot.processID != snapshot.processID)
        throw InsertionRefusal(InsertionRefusalCase::noCompose);
    // Copied before the wait, because the member can be replaced or cleared while this coroutine
    // is suspended.
    const NativePasteTarget saved = *m_pasteTarget;
    auto bringing = bringMailForward(linked.token());
    const bool forward = co_await std::move(bringing);
    // A cancelled or paused wait also ends here, since bringMailForward reports those as false
    // too.
    if (!forward)
        throw InsertionRefusal(InsertionRefusalCase::bodyNotFocused);
    auto reading = m_inserter.bringDraftForward(saved, recheck, linked.token());
    const NativePasteTarget fresh = co_await std::move(reading);
    // Comes before the adoption: a cancelled recheck must not replace the target, and the object
    // may no longer exist.
    linked.token().throwIfCancelled();
    // Adopting the fresh reading lets a following insertReply with the returned snapshot match its
    // session.
    adoptPasteTarget(fresh);
    co_return fresh.target.snapshot;
}

// The order decides which failure is reported: permission first, then the process, then focus. A
// restarted Mail has a new process identifier and so counts as unavailable, even when it is in
// front.
void MailDraftAccess::requireMailInFront(qint32 processIdentifier) const
{
    if (!m_services.accessibility.isProcessTrusted())
        throw ComposeReadiness::Failure(FailureCase::permissionRequired);
    const std::optional<platform::RunningApplication> mail = runningMailApplication(m_services.workspace);
    if (!mail || mail->processIdentifier != processIdentifier)
        throw ComposeReadiness::Failure(FailureCase::mailUnavailable);
    if (!isMailFrontmost(m_services.workspace))
        throw ComposeReadiness::Failure(FailureCase::contextChanged);
}

// One attempt at reading a new reply. An empty result means the draft is not readable yet, while
// an exception ends the attempt for a reason. The tracking object carries the window and the first
// reading from one call to the next, so the caller must pass the same one again.
QCoro::Task<std::optional<NativePasteTarget>> MailDraftAccess::readNewReplyTarget(
    std::shared_ptr<NewReplyTracking> tracking, CancellationToken token)
{
    assertMainThread();
    LinkedToken linked(m_lifetime, token);
    linked.token().throwIfCancelled();
    platform::Accessibility& accessibility = m_services.accessibility;
    platform::Workspace& workspace = m_services.workspace;
    if (m_paused || frontmostFocus() == Focus::other)
        throw CancellationError();
    requireMailInFront(tracking->expectedProcess);

    // Refreshes the detector first; the window and target read below come from this update.
    m_detector.update(true);
    // The first compose window found is pinned. Later calls fail when it is known to have lost
    // focus; an unknown answer is neither true nor false and passes the comparison.
    if (!tracking->trackedWindow) {
        tracking->trackedWindow = m_detector.focusedComposeWindow();
    } else if (tracking->trackedWindow->isFocused(accessibility, workspace) == false) {
        throw ComposeReadiness::Failure(FailureCase::contextChanged);
    }
    if (!tracking->trackedWindow)
        co_return std::nullopt;

    const std::optional<ComposeTarget> target = m_detector.target();
    // A target from another window, or one whose headers cannot be read yet, is not usable now but
    // may become so.
    if (!target || target->windowIdentity != tracking->trackedWindow->identity || !target->headersReadable)
        co_return std::nullopt;
    const std::optional<QString> text = bodyText(*target);
    if (!text)
        co_return std::nullopt;
    // A sheet refuses the reading outright here, whereas readComposeWindow reports it as not
    // ready.
    if (target->snapshot.hasModalSheet)
        throw InsertionRefusal(InsertionRefusalCase::modalSheet);

    // The first complete reading becomes the baseline; each later one is validated against it, so
    // an edit between readings is noticed before a target is prepared.
    if (!tracking->baseline) {
        tracking->baseline = std::pair(*target, *text);
    } else {
        const auto& [baseTarget, baseText] = *tracking->baseline;
        // An empty draft counts as unchanged only when both readings of its
        // complete text say so.
        const bool emptyBodyVerified = baseText.isEmpty() && ax::fullText(accessibility, baseTarget.body) == QString()
                                       && ax::fullText(accessibility, target->body) == QString();
        ReplyInsertionRecovery::validateNativeTarget(
            NativeDraftReading{baseTarget.snapshot, baseText, baseTarget.envelope},
            NativeDraftReading{target->snapshot, *text, target->envelope}, emptyBodyVerified, std::nullopt);
    }

    // Checked on the current text at each reading, so a draft that no longer passes as a fresh
    // reply is refused even with a matching baseline.
    if (tracking->freshReplyOnly && !AutomaticReplyDrafting::isFreshReply(*text))
        throw InsertionRefusal(InsertionRefusalCase::staleSession);

    auto preparing = m_inserter.prepareNativePasteTarget(*target, *text, linked.token());
    const NativePasteTarget prepared = co_await std::move(preparing);
    co_return prepared;
}

// Reads the draft of one given window. The shared flag only goes from false to true, so the caller
// still learns that a compose window was seen when this or a later reading comes back empty.
QCoro::Task<std::optional<std::pair<ComposeTarget, QString>>> MailDraftAccess::readComposeWindow(
    ComposeWindow window, std::shared_ptr<bool> composeWindowSeen)
{
    assertMainThread();
    platform::Accessibility& accessibility = m_services.accessibility;
    platform::Workspace& workspace = m_services.workspace;
    requireMailInFront(window.processID);
    // Three answers are possible: unknown gives an empty result, a definite no is a change of
    // context, and yes goes on.
    const std::optional<bool> focused = window.isFocused(accessibility, workspace);
    if (!focused)
        co_return std::nullopt;
    if (!*focused)
        throw ComposeReadiness::Failure(FailureCase::contextChanged);

    m_detector.update(true);
    if (!*composeWindowSeen)
        *composeWindowSeen = m_detector.focusedWindowIsCompose();
    // Asked again because the update takes time and focus can move meanwhile. Here only a definite
    // no fails.
    if (window.isFocused(accessibility, workspace) == false)
        throw ComposeReadiness::Failure(FailureCase::contextChanged);

    const std::optional<ComposeTarget> target = m_detector.target();
    // Unlike the focus checks, none of these throws: the window may still be loading or showing a
    // sheet.
    if (!target || target->windowIdentity != window.identity || !target->headersReadable
        || target->snapshot.hasModalSheet)
        co_return std::nullopt;
    const std::optional<QString> text = bodyText(*target);
    if (!text)
        co_return std::nullopt;
    co_return std::pair(*target, *text);
}

// Confirms that a draft captured earlier is still the same one, then prepares it for pasting. The
// inserter receives the current reading, not the captured one.
QCoro::Task<std::optional<NativePasteTarget>> MailDraftAccess::readComposeDraft(
    ComposeTarget captured, QString capturedText, std::optional<NativeDraftContextRepresentation> representation,
    CancellationToken token)
{
    assertMainThread();
    platform::Accessibility& accessibility = m_services.accessibility;
    requireMailInFront(captured.snapshot.processID);
    // Only a focused window that can be read and differs is a failure; an unreadable one leaves
    // the decision to the comparison below.
    if (const std::optional<platform::AXUIElement> focused = focusedWindow(captured.snapshot.processID);
        focused && *focused != captured.window)
        throw ComposeReadiness::Failure(FailureCase::contextChanged);

    m_detector.update(true);
    const std::optional<ComposeTarget> current = m_detector.target();
    if (!current || !current->headersReadable)
        co_return std::nullopt;
    // Without knowing how the captured text was read there is nothing comparable to read now, so
    // the draft is refused.
    if (!representation)
        throw InsertionRefusal(InsertionRefusalCase::contextUnavailable);
    const platform::AXUIElement body = current->body;
    Clock& clock = m_clock;
    // The representation selects between the two readers, full or visible, so the text is read in
    // the captured form and can be compared exactly.
    const QString currentText = scrivla::read(
        *representation, [&accessibility, body] { return ax::fullText(accessibility, body); },
        [&accessibility, body, &clock] { return ax::collectVisibleText(accessibility, body, clock); });
    // Window identity, window element, normalized envelope and text must all agree. A single typed
    // character since the capture makes the draft stale.
    if (current->windowIdentity != captured.windowIdentity || current->window != captured.window
        || ComposeEnvelopeIdentity::normalized(current->envelope) != ComposeEnvelopeIdentity::normalized(captured.envelope)
        || currentText != capturedText)
        throw InsertionRefusal(InsertionRefusalCase::staleSession);
    if (current->snapshot.hasModalSheet)
        throw InsertionRefusal(InsertionRefusalCase::modalSheet);
    auto preparing = m_inserter.prepareNativePasteTarget(*current, currentText, token);
    co_return co_await std::move(preparing);
}

// Brings the snapshot's draft window to the front without waiting. True means the window was
// raised and activation was requested, not that Mail is already frontmost.
bool MailDraftAccess::raiseDraft(const ComposeSnapshot& snapshot)
{
    assertMainThread();
    std::optional<ComposeTarget> target;
    // A saved target is taken even if its session differs; the detector is asked only when none is
    // saved. A mismatch then returns false.
    if (m_pasteTarget)
        target = m_pasteTarget->target;
    else
        target = m_detector.target();
    if (!target || target->snapshot.sessionID != snapshot.sessionID)
        return false;
    platform::Workspace& workspace = m_services.workspace;
    const std::optional<platform::RunningApplication> mail = runningMailApplication(workspace);
    // A target from an earlier Mail process holds a window element that no longer belongs to the
    // running one.
    if (!mail || target->snapshot.processID != mail->processIdentifier)
        return false;
    // The window is raised before Mail is activated, so a failed raise leaves the current
    // application in front.
    if (m_services.accessibility.performAction(target->window, platform::AXAction::raise)
        != platform::AXError::success)
        return false;
    workspace.activate(mail->processIdentifier);
    return true;
}

} // namespace scrivla

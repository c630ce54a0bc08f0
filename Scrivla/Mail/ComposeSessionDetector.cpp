/*
 * Turns workspace and accessibility notifications into a current picture of the compose window
 * that has focus in Mail. Nearly all of them lead to `update`, which checks trust and the Mail
 * process, attaches the observer if needed and, while Mail is frontmost, lets `refresh` read the
 * window. Three task handles decide when `update` runs again: a debounced refresh, a settle retry
 * for a window that is not readable yet, and a retry loop after a wake. `m_suspended` turns
 * `update` into a no-op between sleep or a session switch and the next wake or `resume`.
 */
#include "ComposeSessionDetector.h"

#include "AccessibilitySupport.h"
#include "MailApplication.h"

#include "Platform/Accessibility/AXNames.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <algorithm>
#include <array>

namespace scrivla {

using platform::AXError;
using platform::AXUIElement;
using platform::WorkspaceEvent;
using platform::WorkspaceNotification;

namespace {

// These are registered on the application element, so they cover whichever window Mail focuses.
// Notifications tied to one window or body are added later by `refresh`.
const std::array<QString, 4> applicationNotifications{
    platform::AXNotification::windowCreated, platform::AXNotification::focusedWindowChanged,
    platform::AXNotification::focusedUIElementChanged, platform::AXNotification::applicationActivated};

// Each kind listed here needs a case in `handleWorkspaceNotification`; a kind missing from this
// list is never connected.
constexpr std::array<WorkspaceNotification, 8> workspaceNotifications{
    WorkspaceNotification::didActivateApplication, WorkspaceNotification::didLaunchApplication,
    WorkspaceNotification::didTerminateApplication, WorkspaceNotification::didWake,
    WorkspaceNotification::willSleep, WorkspaceNotification::sessionDidResignActive,
    WorkspaceNotification::sessionDidBecomeActive, WorkspaceNotification::screensDidWake};

} // namespace

ComposeSessionDetector::ComposeSessionDetector(platform::Accessibility& accessibility, platform::Workspace& workspace,
                                               Clock& clock, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_accessibility(accessibility), m_workspace(workspace), m_clock(clock), m_defaults(defaults)
{
}

ComposeSessionDetector::~ComposeSessionDetector()
{
    // The observer's callback refers to this object: it must go first.
    stopObserving();
    for (const auto& token : m_workspaceTokens)
        disconnect(token);
}

void ComposeSessionDetector::start()
{
    assertMainThread();
    if (!m_workspaceTokens.empty())
        return;
    // `notified` carries events of various kinds, so each of the eight connections lets through
    // only its own kind and one event is handled once.
    for (const WorkspaceNotification kind : workspaceNotifications) {
        m_workspaceTokens.push_back(connect(&m_workspace, &platform::Workspace::notified, this,
                                            [this, kind](const WorkspaceEvent& event) {
                                                if (event.notification != kind)
                                                    return;
                                                // Handled after the notification returns.
                                                QMetaObject::invokeMethod(
                                                    this, [this, kind] { handleWorkspaceNotification(kind); },
                                                    Qt::QueuedConnection);
                                            }));
    }
    // The first state is read at once, without waiting for a notification.
    update(false);
}

void ComposeSessionDetector::stop()
{
    m_refreshTask.cancel();
    m_wakeRefreshTask.cancel();
    for (const auto& token : m_workspaceTokens)
        disconnect(token);
    // An empty list is what allows `start` to connect again.
    m_workspaceTokens.clear();
    stopObserving();
    clearState();
    m_windowIdentities.clear();
    m_windowIdentityProcessID.reset();
}

void ComposeSessionDetector::update(bool patient)
{
    assertMainThread();
    if (m_suspended)
        return;
    // Without trust, Mail is not even looked up, so both failures share the teardown below and
    // differ only in the diagnostic.
    const auto mail = m_accessibility.isProcessTrusted() ? runningMailApplication(m_workspace) : std::nullopt;
    if (!mail) {
        stopObserving();
        clearState();
        m_diagnostic = m_accessibility.isProcessTrusted() ? QStringLiteral("Mail is not running")
                                                          : QStringLiteral("Accessibility is not authorized");
        notifyChange();
        return;
    }
    // `m_pid` is empty after `stopObserving` or a failed attach, so the next update tries again. A
    // different number means Mail was relaunched.
    if (!m_pid || *m_pid != mail->processIdentifier)
        startObserving(mail->processIdentifier);
    if (!isMailFrontmost(m_workspace)) {
        // The last target stays available while another application is in front, since a draft is
        // not read in the background.
        m_diagnostic = m_target
                           ? QStringLiteral("Accessibility enabled · compose snapshot retained until Mail returns.")
                           : QStringLiteral("Accessibility enabled · focus a compose window in Mail.");
        cancelSettle();
    } else {
        // The target must be stored before `scheduleSettle`, which looks at it to decide on
        // another attempt.
        m_target = refresh(*mail, patient ? patientBudget : ordinaryBudget);
        scheduleSettle();
    }
    notifyChange();
}

void ComposeSessionDetector::resume()
{
    // Checked before the flag is cleared, so a call at the wrong moment leaves a suspension in
    // place.
    if (!m_accessibility.isProcessTrusted() || !isMailFrontmost(m_workspace))
        return;
    m_suspended = false;
    m_refreshTask.cancel();
    m_wakeRefreshTask.cancel();
    cancelSettle();
    // This also clears `m_pid`, which makes the following update attach a fresh observer even to
    // the same process.
    stopObserving();
    update(true);
}

std::optional<ComposeWindow> ComposeSessionDetector::readFocusedWindow()
{
    if (!m_accessibility.isProcessTrusted() || !isMailFrontmost(m_workspace))
        return std::nullopt;
    const auto mail = runningMailApplication(m_workspace);
    if (!mail)
        return std::nullopt;
    const AXUIElement application = ax::applicationElement(m_accessibility, mail->processIdentifier);
    const auto window = ax::element(m_accessibility, application, platform::AXAttribute::focusedWindow);
    if (!window)
        return std::nullopt;
    // Asking for the identity enters the window in the table, so a window that is no compose
    // window takes up a place there too.
    return ComposeWindow{windowIdentity(*window), mail->processIdentifier, *window};
}

QUuid ComposeSessionDetector::windowIdentity(const AXUIElement& window)
{
    const auto known = std::ranges::find(m_windowIdentities, window, &std::pair<AXUIElement, QUuid>::first);
    if (known != m_windowIdentities.end())
        return known->second;
    const QUuid identity = QUuid::createUuid();
    // At the limit of 64 the oldest entry goes: erasing up to `end - 63` leaves 63, and the new
    // one makes 64 again. An evicted window gets a new identity if it is seen later.
    if (m_windowIdentities.size() >= windowIdentityLimit)
        m_windowIdentities.erase(m_windowIdentities.begin(),
                                 m_windowIdentities.end() - std::ptrdiff_t(windowIdentityLimit - 1));
    m_windowIdentities.emplace_back(window, identity);
    return identity;
}

void ComposeSessionDetector::addObservation(const AXUIElement& element, const QString& notification)
{
    if (!m_observer)
        return;
    Observation observation{element, notification};
    if (std::ranges::find(m_observations, observation) != m_observations.end())
        return;
    // Only accepted registrations are recorded, so a refused one is tried again by the next call.
    if (m_observer->addNotification(element, notification) == AXError::success)
        m_observations.push_back(std::move(observation));
}

void ComposeSessionDetector::startObserving(qint32 processIdentifier)
{
    // Element handles belong to one process, so a new Mail starts with an empty table. Reattaching
    // to the same process keeps it, and windows retain their identities across sleep and `resume`.
    if (m_windowIdentityProcessID != processIdentifier) {
        m_windowIdentities.clear();
        m_windowIdentityProcessID = processIdentifier;
    }
    stopObserving();
    auto created = m_accessibility.createObserver(
        processIdentifier, [this](const AXUIElement& element, const QString& notification) {
            handleAccessibilityNotification(element, notification);
        });
    if (!created || !*created) {
        m_diagnostic = QStringLiteral("Mail observation unavailable");
        return;
    }
    m_observer = std::move(*created);
    const AXUIElement application = ax::applicationElement(m_accessibility, processIdentifier);
    for (const QString& notification : applicationNotifications)
        addObservation(application, notification);
    // An observer that accepted no registration would never report anything. Dropping it leaves
    // `m_pid` empty, so a later update retries.
    if (m_observations.empty())
        stopObserving();
    else
        m_pid = processIdentifier;
}

void ComposeSessionDetector::stopObserving()
{
    if (m_observer) {
        // Registrations are taken back while the observer still exists; the list is emptied with
        // it because it describes that observer alone.
        for (const Observation& observation : m_observations)
            m_observer->removeNotification(observation.element, observation.notification);
    }
    m_observer.reset();
    m_observations.clear();
    m_pid.reset();
}

void ComposeSessionDetector::clearState()
{
    cancelSettle();
    m_target.reset();
    m_focusedComposeWindow.reset();
    m_focusedWindowIsCompose = false;
    m_focusedWindowPending = false;
}

void ComposeSessionDetector::cancelSettle()
{
    m_settleTask.cancel();
    m_settlePending = false;
}

void ComposeSessionDetector::scheduleRefresh()
{
    m_refreshTask.start([this](CancellationToken token) -> QCoro::Task<void> {
        auto wait = sleepFor(m_clock, refreshDebounce, token);
        co_await std::move(wait);
        update(false);
    });
}

void ComposeSessionDetector::scheduleSettle()
{
    // A target was read, or nothing suggests that one is coming. The count returns to zero so the
    // next draft gets all its attempts.
    if (m_target || (!m_focusedWindowIsCompose && !m_focusedWindowPending)) {
        cancelSettle();
        m_settleWindow.reset();
        m_settleAttempts = 0;
        return;
    }
    // Another compose window starts its own count. While Mail reports no focused window there is
    // no identity to compare, and the count simply continues.
    if (m_focusedComposeWindow && m_settleWindow != m_focusedComposeWindow->identity) {
        m_settleWindow = m_focusedComposeWindow->identity;
        m_settleAttempts = 0;
    }
    // Eight attempts with a pause of 250 ms before each give a slow window about two seconds plus
    // reading time.
    if (m_settlePending || m_settleAttempts >= settleAttemptLimit)
        return;
    ++m_settleAttempts;
    m_settlePending = true;
    m_settleTask.start([this](CancellationToken token) -> QCoro::Task<void> {
        auto wait = sleepFor(m_clock, retryPause, token);
        co_await std::move(wait);
        // Cleared before `update`, whose own call to `scheduleSettle` would otherwise return early
        // and end the retries.
        m_settlePending = false;
        update(true);
    });
}

void ComposeSessionDetector::handleWorkspaceNotification(WorkspaceNotification notification)
{
    switch (notification) {
    case WorkspaceNotification::willSleep:
    case WorkspaceNotification::sessionDidResignActive:
        // The workspace connections stay in place, since they bring the wake that ends the
        // suspension.
        m_suspended = true;
        m_refreshTask.cancel();
        m_wakeRefreshTask.cancel();
        stopObserving();
        clearState();
        // `update` returns early while suspended, so listeners are told from here.
        notifyChange();
        return;
    case WorkspaceNotification::didWake:
    case WorkspaceNotification::sessionDidBecomeActive:
    case WorkspaceNotification::screensDidWake:
        handleWake();
        return;
    case WorkspaceNotification::didActivateApplication:
    case WorkspaceNotification::didLaunchApplication:
    case WorkspaceNotification::didTerminateApplication:
        scheduleRefresh();
        return;
    }
}

void ComposeSessionDetector::handleWake()
{
    m_suspended = false;
    stopObserving();
    clearState();
    m_wakeRefreshTask.start([this](CancellationToken token) -> QCoro::Task<void> {
        // The first reading comes at once and a pause follows every failed one but the last: eight
        // readings, seven pauses, 1.75 seconds of waiting.
        for (int attempt = 1; attempt <= wakeAttemptLimit; ++attempt) {
            token.throwIfCancelled();
            // Mail or the session may have been suspended again during the pause.
            if (m_suspended)
                co_return;
            update(true);
            // Retrying helps only while Mail is in front and its target is missing. If Mail is
            // activated later, that notification brings its own refresh.
            const bool waiting = m_accessibility.isProcessTrusted() && runningMailApplication(m_workspace)
                                 && isMailFrontmost(m_workspace) && !m_target;
            if (!waiting || attempt == wakeAttemptLimit)
                co_return;
            auto wait = sleepFor(m_clock, retryPause, token);
            co_await std::move(wait);
        }
    });
}

void ComposeSessionDetector::handleAccessibilityNotification(const AXUIElement& element, const QString& notification)
{
    if (notification == platform::AXNotification::uiElementDestroyed) {
        // Only windows in the identity table count as closed; other destroyed elements just cause
        // a refresh.
        const auto known = std::ranges::find(m_windowIdentities, element, &std::pair<AXUIElement, QUuid>::first);
        if (known != m_windowIdentities.end()) {
            // Cleared before the signal, so a slot that asks for `target` does not get the closed
            // window.
            if (m_target && m_target->window == element)
                m_target.reset();
            // Copied first, because erasing the entry invalidates `known`.
            const QUuid identity = known->second;
            m_windowIdentities.erase(known);
            Q_EMIT windowClosed(identity);
        }
    }
    scheduleRefresh();
}

void ComposeSessionDetector::notifyChange()
{
    Q_EMIT changed();
}

} // namespace scrivla

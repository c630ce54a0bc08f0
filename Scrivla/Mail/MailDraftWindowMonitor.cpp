/*
 * Follows one window of a process along two paths that meet in `reportClosure`: a
 * destroyed-element notification and a repeated poll. Each poll reads the window, then its
 * application's focused window and window list, and hands the findings to
 * `MailDraftWindowPresence`, which filters them into changes worth reporting. `start` arms both
 * paths and `stop` returns the monitor to idle. Callbacks are taken into a local before they run,
 * because they may stop or destroy the monitor.
 */
#include "MailDraftWindowMonitor.h"

#include "AccessibilitySupport.h"
#include "Platform/Accessibility/AXNames.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

using platform::AXCopyOptions;
using platform::AXError;
using platform::AXUIElement;

namespace {
const QString destroyedNotification = platform::AXNotification::uiElementDestroyed;
}

// --- Presence ------------------------------------------------------------------------------------

std::optional<bool> MailDraftWindowPresence::observe(bool focused, std::optional<bool> listed,
                                                     std::optional<bool> minimized)
{
    // Focus outranks the other readings: a focused window is on screen even when the list lacks it
    // or cannot be read.
    if (focused) {
        listedOnce = true;
        offscreenReadings = 0;
        return report(true);
    }
    if (listed == true)
        listedOnce = true;
    // Tested before the list, so a window both listed and minimized counts as off screen.
    if (minimized == true)
        return countOffscreenReading();
    // An unreadable list proves nothing and leaves the count alone: off screen, unreadable, off
    // screen still reaches two.
    if (!listed)
        return std::nullopt;
    if (*listed) {
        offscreenReadings = 0;
        return report(true);
    }
    return listedOnce ? countOffscreenReading() : std::nullopt;
}

// The first off-screen reading makes the count 1 and reports nothing, the second makes it 2 and
// reports absence; `report` swallows the repeats after that.
std::optional<bool> MailDraftWindowPresence::countOffscreenReading()
{
    ++offscreenReadings;
    if (offscreenReadings < 2)
        return std::nullopt;
    return report(false);
}

std::optional<bool> MailDraftWindowPresence::report(bool present)
{
    // `reported` starts empty, which equals neither true nor false, so the first presence found
    // passes as a change.
    if (reported == present)
        return std::nullopt;
    reported = present;
    return present;
}

// --- Monitor -------------------------------------------------------------------------------------

MailDraftWindowMonitor::MailDraftWindowMonitor(platform::Accessibility& accessibility,
                                               platform::Workspace& workspace, Clock& clock)
    : m_accessibility(accessibility), m_workspace(workspace), m_clock(clock)
{
}

MailDraftWindowMonitor::~MailDraftWindowMonitor()
{
    stop();
}

void MailDraftWindowMonitor::start(AXUIElement window, qint32 processID, ClosedCallback onClosed,
                                   PresenceCallback onPresenceChange)
{
    assertMainThread();
    stop();
    m_window = window;
    m_processID = processID;
    m_onClosed = std::move(onClosed);
    m_onPresenceChange = std::move(onPresenceChange);
    m_app = ax::applicationElement(m_accessibility, processID);
    window.setMessagingTimeout(ax::messagingTimeout);

    // The handler captures `this`, so the observer must not outlive the monitor; one whose
    // registration fails is dropped at the end of this block.
    if (auto observer = m_accessibility.createObserver(
            processID, [this](const AXUIElement& element, const QString& notification) {
                notified(element, notification);
            })) {
        // Without the registration, polling alone finds the closure.
        if ((*observer)->addNotification(window, destroyedNotification) == AXError::success)
            m_observer = std::move(*observer);
    }

    // Last: the first poll runs at once and may report closure, after which
    // this monitor may be gone.
    m_fallback.start([this, &clock = m_clock](CancellationToken token) -> QCoro::Task<void> {
        for (;;) {
            readPresence();
            // Stopping or destroying the monitor cancels the token.
            if (token.isCancelled())
                co_return;
            auto pause = sleepFor(clock, pollInterval, token);
            co_await std::move(pause);
        }
    });
}

void MailDraftWindowMonitor::stop()
{
    assertMainThread();
    m_fallback.cancel();
    if (m_observer) {
        // Needs the window, so it comes before `m_window` is reset.
        if (m_window)
            m_observer->removeNotification(*m_window, destroyedNotification);
        m_observer.reset();
    }
    m_window.reset();
    m_app.reset();
    m_processID.reset();
    m_onClosed = nullptr;
    m_onPresenceChange = nullptr;
    m_presence = MailDraftWindowPresence();
}

void MailDraftWindowMonitor::reportClosure()
{
    // Taken out before `stop` clears it. A second report finds no callback and does nothing more.
    ClosedCallback onClosed = std::move(m_onClosed);
    stop();
    if (onClosed)
        onClosed();
}

void MailDraftWindowMonitor::notified(const AXUIElement& element, const QString& notification)
{
    if (notification == destroyedNotification && m_window && element == *m_window)
        reportClosure();
}

void MailDraftWindowMonitor::readPresence()
{
    assertMainThread();
    if (!m_window || !m_app || !m_processID)
        return;
    const auto running = m_workspace.runningApplication(*m_processID);
    if (!running) {
        reportClosure();
        return;
    }

    // The role's value is not used; its error tells whether the element still exists.
    const auto windowValues = m_accessibility.attributeValues(*m_window, {platform::AXAttribute::role, platform::AXAttribute::minimized},
                                                              AXCopyOptions::none);
    if (!windowValues) {
        // Other errors, such as a time-out, do not prove closure and leave the matter to the next
        // poll.
        if (windowValues.error() == AXError::invalidUIElement)
            reportClosure();
        return;
    }
    if (windowValues->size() != 2)
        return;
    if ((*windowValues)[0].error() == AXError::invalidUIElement) {
        reportClosure();
        return;
    }
    const std::optional<bool> minimized = (*windowValues)[1].boolean();

    const auto appValues = ax::attributeValues(m_accessibility, *m_app, {platform::AXAttribute::focusedWindow, platform::AXAttribute::windows});
    if (!appValues)
        return;
    const bool focused = (*appValues)[0].element() == *m_window;
    // Stays empty when the list cannot be read, so that is not mistaken for a window missing from
    // it.
    std::optional<bool> listed;
    if (const auto windows = (*appValues)[1].elements())
        listed = std::ranges::find(*windows, *m_window) != windows->end();

    const std::optional<bool> change = m_presence.observe(focused, listed, minimized);
    // A copy: the callback may stop or destroy this monitor.
    if (PresenceCallback onPresenceChange = m_onPresenceChange; change && onPresenceChange)
        onPresenceChange(*change);
}

} // namespace scrivla

#pragma once
// Watches the Mail draft window the reply panel stands beside: reports once
// when the window is gone (closed, or Mail quit) and each change of its
// presence on screen (minimized or no longer among Mail's windows, and back).
//
// Closure comes from Mail's "AXUIElementDestroyed" notification or from a
// poll every 0.4 s of uptime, whichever sees it first; the poll alone also
// works when no observer could be registered. Main thread only.

#include "Platform/Accessibility/Accessibility.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Task.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace scrivla::platform {
class Workspace;
}

namespace scrivla {

// Turns raw readings of the window into presence changes: present at the
// first reading that finds it focused, or listed and not minimized; absent
// only after two consecutive off-screen readings; each change reported once.
// A window never yet seen focused or listed is not declared absent merely
// because it is missing from Mail's window list.
struct MailDraftWindowPresence {
    // Seen focused or among Mail's windows since the monitor started.
    bool listedOnce = false;
    // Consecutive readings that found the window off screen.
    qint64 offscreenReadings = 0;
    // The presence last reported.
    std::optional<bool> reported;

    // `listed`, `minimized`: absent when unreadable. Gives the change to
    // report, if any.
    std::optional<bool> observe(bool focused, std::optional<bool> listed, std::optional<bool> minimized);

    bool operator==(const MailDraftWindowPresence&) const = default;

private:
    std::optional<bool> countOffscreenReading();
    std::optional<bool> report(bool present);
};

class MailDraftWindowMonitor {
public:
    using ClosedCallback = std::function<void()>;
    using PresenceCallback = std::function<void(bool onScreen)>;

    static constexpr std::chrono::milliseconds pollInterval{400};

    // An idle monitor; the services outlive it.
    MailDraftWindowMonitor(platform::Accessibility& accessibility, platform::Workspace& workspace, Clock& clock);
    // Stops watching: the observer is removed and the poll ends.
    ~MailDraftWindowMonitor();
    MailDraftWindowMonitor(const MailDraftWindowMonitor&) = delete;
    MailDraftWindowMonitor& operator=(const MailDraftWindowMonitor&) = delete;

    // Watches `window` of Mail's process `processID` (a monitor already
    // watching is stopped first). `onClosed` runs at most once, with the
    // monitor already idle; the first poll runs at once.
    void start(platform::AXUIElement window, qint32 processID, ClosedCallback onClosed,
               PresenceCallback onPresenceChange);
    // Ends watching and clears everything; safe when idle.
    void stop();
    // One poll: at most two Accessibility messages of two attributes each.
    void readPresence();

    bool isWatching() const { return m_window.has_value(); }

private:
    void reportClosure();
    void notified(const platform::AXUIElement& element, const QString& notification);

    platform::Accessibility& m_accessibility;
    platform::Workspace& m_workspace;
    Clock& m_clock;

    std::optional<platform::AXUIElement> m_window;
    std::optional<platform::AXUIElement> m_app;
    std::optional<qint32> m_processID;
    std::unique_ptr<platform::AXObserver> m_observer;
    TaskHandle m_fallback;
    ClosedCallback m_onClosed;
    PresenceCallback m_onPresenceChange;
    MailDraftWindowPresence m_presence;
};

} // namespace scrivla

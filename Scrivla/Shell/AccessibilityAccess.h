#pragma once
// The one place that asks for the Accessibility permission and notices the
// grant: the first request of a run shows the system's prompt, later ones
// open the privacy pane of the settings, and each request is followed by a
// poll that checks once at once and then every second, at most 60 times.
// `trustNoticed` (the coordinator) hears every change of `allowed`; views show
// `waiting` and `allowed`. Main thread only.

#include "ScrivlaCore/Support/Task.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace scrivla {

namespace platform {
struct PlatformServices;
}

class AccessibilityAccess final : public QObject {
    Q_OBJECT

public:
    static constexpr Duration interval = std::chrono::seconds(1);
    static constexpr int attempts = 60;
    static inline const QString settingsURL =
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

    // `check` tests trust without asking, `prompt` asks through the system's
    // prompt, `settings` opens the privacy pane.
    AccessibilityAccess(std::function<bool()> check, std::function<void()> prompt, std::function<void()> settings,
                        Clock& clock, QObject* parent = nullptr);
    ~AccessibilityAccess() override;
    // Over the host's trust test and its workspace; the services must outlive
    // the object.
    static std::unique_ptr<AccessibilityAccess> make(const platform::PlatformServices& services, Clock& clock);

    bool waiting() const { return m_waiting; }
    bool allowed() const { return m_allowed; }

    // Asks for trust, unless it is there or a poll already runs.
    void request();
    // The current trust; a change sets `allowed` and tells `trustNoticed`.
    bool refresh();
    // Ends a running poll (the coordinator at stop).
    void cancelPolling();
    bool isPolling() const { return m_polling.isRunning(); }

Q_SIGNALS:
    void changed();
    // After `changed` when `allowed` changed, and on a request that finds
    // trust already there: time to read Mail again.
    void trustNoticed();

private:
    QCoro::Task<void> poll(CancellationToken token);
    void endPoll();

    std::function<bool()> m_check;
    std::function<void()> m_prompt;
    std::function<void()> m_settings;
    Clock* m_clock;
    bool m_waiting = false;
    bool m_allowed = false;
    bool m_prompted = false;
    TaskHandle m_polling;
    // The poll waits on `LinkedToken(m_lifetime, …)`; cancelled first thing
    // in the destructor.
    CancellationToken m_lifetime;
};

} // namespace scrivla

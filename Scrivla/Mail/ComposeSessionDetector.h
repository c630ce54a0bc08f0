#pragma once
// The program's one watcher of Apple Mail. It tracks the Accessibility trust
// and Mail's process, keeps one Accessibility observer on that process, reacts
// to the workspace's notifications (applications launching, quitting and
// activating; sleep and wake; session switches) and keeps the focused compose
// window's target and a one-line diagnostic current, announcing every change
// with `changed`.
//
// Bursts of notifications are folded into one update after a short debounce;
// a compose window Mail is still building is re-read a few times; after a
// wake the target is re-read until it appears. All waits run on the injected
// clock as cancellable tasks. The observer belongs to the detector and goes
// with `stop` or the detector's destruction, so no callback can outlive it.
//
// Replies go into the draft it tracks through `NativePasteInserter`. Main
// thread only.

#include "ComposeTarget.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Task.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace scrivla {

class ComposeSessionDetector : public QObject {
    Q_OBJECT

public:
    using Target = ComposeTarget;
    using ComposeWindow = scrivla::ComposeWindow;

    struct Observation {
        platform::AXUIElement element;
        QString notification;
        bool operator==(const Observation&) const = default;
    };

    static constexpr std::chrono::milliseconds refreshDebounce{120};
    static constexpr std::chrono::milliseconds ordinaryBudget{250};
    static constexpr std::chrono::milliseconds patientBudget{900};
    static constexpr std::chrono::milliseconds retryPause{250};
    static constexpr int settleAttemptLimit = 8;
    static constexpr int wakeAttemptLimit = 8;
    static constexpr std::size_t windowIdentityLimit = 64;

    // `defaults` holds the insertion self-check's record of verified builds.
    ComposeSessionDetector(platform::Accessibility& accessibility, platform::Workspace& workspace, Clock& clock,
                           UserDefaults& defaults, QObject* parent = nullptr);
    ~ComposeSessionDetector() override;

    const std::optional<Target>& target() const { return m_target; }
    bool focusedWindowIsCompose() const { return m_focusedWindowIsCompose; }
    const std::optional<ComposeWindow>& focusedComposeWindow() const { return m_focusedComposeWindow; }
    const QString& diagnostic() const { return m_diagnostic; }
    bool isSuspended() const { return m_suspended; }
    // Every notification registered with the observer, in registration order.
    const std::vector<Observation>& observations() const { return m_observations; }

    // Registers the workspace notifications and runs an ordinary update; a
    // second call does nothing.
    void start();
    // Tears everything down; `start` may be called again.
    void stop();
    // Re-checks trust and Mail, keeps the observer attached, re-reads the
    // target while Mail is frontmost and emits `changed`. Patient updates
    // give the reading a longer budget. Does nothing while suspended.
    void update(bool patient);
    // When trusted and Mail is frontmost: leaves suspension, drops pending work
    // and observations and runs a patient update.
    void resume();
    // Mail's focused window, compose window or not, when trusted and Mail is
    // frontmost.
    std::optional<ComposeWindow> readFocusedWindow();

    // The stable identity of a Mail window while the detector tracks it.
    QUuid windowIdentity(const platform::AXUIElement& window);
    // Registers one notification with the observer, once; nothing without an
    // observer.
    void addObservation(const platform::AXUIElement& element, const QString& notification);

Q_SIGNALS:
    // After each completed update and after a suspension.
    void changed();
    // Mail destroyed the window of this identity.
    void windowClosed(QUuid identity);

private:
    using NameCache = std::unordered_map<platform::AXUIElement, QString>;

    // The reading of Mail's focused window (ComposeWindowReading.cpp).
    std::optional<Target> refresh(const platform::RunningApplication& application, Duration budget);
    QString elementIdentifier(const platform::AXUIElement& element, NameCache& cache);
    std::optional<QString> headerFieldIdentity(const platform::AXUIElement& field, Duration deadline);
    void pruneObservations(const platform::AXUIElement& application);

    void startObserving(qint32 processIdentifier);
    void stopObserving();
    void clearState();
    void cancelSettle();
    void scheduleRefresh();
    void scheduleSettle();
    void handleWorkspaceNotification(platform::WorkspaceNotification notification);
    void handleWake();
    void handleAccessibilityNotification(const platform::AXUIElement& element, const QString& notification);
    void notifyChange();

    platform::Accessibility& m_accessibility;
    platform::Workspace& m_workspace;
    Clock& m_clock;
    UserDefaults& m_defaults;

    std::optional<Target> m_target;
    bool m_focusedWindowIsCompose = false;
    std::optional<ComposeWindow> m_focusedComposeWindow;
    QString m_diagnostic = QStringLiteral("Not inspected");
    std::vector<std::pair<platform::AXUIElement, QUuid>> m_windowIdentities; // oldest first
    std::optional<qint32> m_windowIdentityProcessID;
    std::unique_ptr<platform::AXObserver> m_observer;
    std::optional<qint32> m_pid;
    std::vector<Observation> m_observations;
    std::vector<QMetaObject::Connection> m_workspaceTokens;
    TaskHandle m_refreshTask;
    TaskHandle m_wakeRefreshTask;
    TaskHandle m_settleTask;
    bool m_settlePending = false;
    std::optional<QUuid> m_settleWindow;
    int m_settleAttempts = 0;
    bool m_focusedWindowPending = false;
    bool m_suspended = false;
};

} // namespace scrivla

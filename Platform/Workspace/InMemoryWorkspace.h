#pragma once
// A workspace held in memory: the applications that run are the ones started
// through it. It is the fake the tests drive, and on Linux the workspace the
// simulated Mail runs in beside the program's own process, following the
// desktop session.

#include "Platform/Workspace/HostSession.h"
#include "Platform/Workspace/Workspace.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace scrivla::platform {

class InMemoryWorkspace final : public Workspace {
    Q_OBJECT

public:
    // An application that can be started through the workspace.
    struct InstalledApplication {
        QString bundleIdentifier;
        QString localizedName;
        std::optional<QString> bundleVersion;
        QUrl url;
        // Starts the application when set (a simulated application launches
        // itself through `launch`); answers it, absent when it fails to start.
        // Without it the workspace launches a plain application.
        std::function<std::optional<RunningApplication>(OpenConfiguration)> open;
        // Takes a URL given to this application by `openURLs`; none: it
        // takes no URLs.
        std::function<bool(const QUrl&)> openDocument = nullptr;
    };

    // `current` is this program's process; it runs from the start and is not
    // frontmost until activated.
    explicit InMemoryWorkspace(RunningApplication current, QObject* parent = nullptr);

    // Follows the desktop session: the window that takes the focus brings its
    // application (the program's own, when unmarked) to the front; losing the
    // focus leaves none in front; sleep and session changes are posted; URLs
    // that no handler takes go to the desktop.
    void follow(std::shared_ptr<HostSession> session);

    // Starts an application with a new process id (unless it has one) and
    // posts its launch, then activates it when asked.
    RunningApplication launch(RunningApplication application, bool activate);
    // Ends a process and posts its termination; when it was frontmost, the
    // application active before it comes forward.
    void terminate(qint32 processIdentifier);
    void install(InstalledApplication application);
    void uninstall(const QString& bundleIdentifier);
    // Activation requests for that process fail: it will not come forward.
    void setRefusesActivation(qint32 processIdentifier, bool refuses);
    // Posts a sleep, wake or session notification.
    void postSystemNotification(WorkspaceNotification notification);
    // URLs with `scheme` go to `handler` (the simulated Mail takes "mailto").
    void setURLHandler(const QString& scheme, std::function<bool(const QUrl&)> handler);
    void removeURLHandler(const QString& scheme);
    // Every URL given to `openURL`, in order.
    const std::vector<QUrl>& openedURLs() const { return m_openedURLs; }
    // Every process id given to `yieldActivation`, in order.
    const std::vector<qint32>& yieldedActivations() const { return m_yielded; }

    using Workspace::runningApplications;
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    RunningApplication currentApplication() const override { return m_current; }
    bool activate(qint32 processIdentifier) override;
    void yieldActivation(qint32 processIdentifier) override;
    std::optional<QUrl> applicationURL(const QString& bundleIdentifier) const override;
    QCoro::Task<std::optional<RunningApplication>> openApplication(QUrl url, OpenConfiguration configuration) override;
    bool openURL(const QUrl& url) override;
    void openURLs(QList<QUrl> urls, QUrl applicationURL, OpenConfiguration configuration,
                  OpenCompletion completion) override;

    // `openURLs` answers with this error, without opening anything.
    void setOpenURLsFailure(std::optional<QString> error) { m_openURLsFailure = std::move(error); }
    // While held, `openURLs` keeps its answers until they are released.
    void setOpenURLsHeld(bool held) { m_openURLsHeld = held; }
    void releaseOpenURLs();
    // Every `openURLs` call: the URLs and the application's URL, in order.
    const std::vector<std::pair<QList<QUrl>, QUrl>>& openedWithApplication() const { return m_openedWithApplication; }

Q_SIGNALS:
    // Emitted at once when the frontmost process changes (0 for none), before
    // the activation notification is posted; simulated applications follow it.
    void frontmostChanged(qint32 previous, qint32 current);

private:
    void setFrontmost(qint32 processIdentifier);
    qint32 newProcessIdentifier();

    RunningApplication m_current;
    std::vector<RunningApplication> m_running;
    std::map<QString, InstalledApplication> m_installed;
    std::map<QString, std::function<bool(const QUrl&)>> m_urlHandlers;
    std::shared_ptr<HostSession> m_session;
    std::vector<qint32> m_activationOrder; // oldest first
    qint32 m_frontmost = 0;
    qint32 m_nextProcessIdentifier = 41000;
    std::vector<QUrl> m_openedURLs;
    std::vector<qint32> m_yielded;
    std::set<qint32> m_refusingActivation;
    std::optional<QString> m_openURLsFailure;
    bool m_openURLsHeld = false;
    std::vector<std::function<void()>> m_heldOpenAnswers;
    std::vector<std::pair<QList<QUrl>, QUrl>> m_openedWithApplication;
};

} // namespace scrivla::platform

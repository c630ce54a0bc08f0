#pragma once
// The host's workspace: running applications, the frontmost one, activation,
// launching applications and opening URLs, and the workspace notifications
// (applications launching, quitting and activating; the machine sleeping and
// waking; the user session switching).
//
// Notifications arrive through the `notified` signal on the main thread's
// event loop, after the change they announce has taken effect. Connect with a
// receiver object: a receiver that is gone is never called. Main thread only.

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace scrivla::platform {

struct RunningApplication {
    qint32 processIdentifier = 0;
    QString bundleIdentifier;
    QString localizedName;
    // "CFBundleVersion" of the application's bundle, when it has one.
    std::optional<QString> bundleVersion;
    QUrl bundleURL;
    std::optional<QDateTime> launchDate;
    bool operator==(const RunningApplication&) const = default;
};

enum class WorkspaceNotification {
    didActivateApplication,
    didLaunchApplication,
    didTerminateApplication,
    didWake,
    willSleep,
    sessionDidResignActive,
    sessionDidBecomeActive,
    screensDidWake,
};

struct WorkspaceEvent {
    WorkspaceNotification notification;
    // The application concerned, for the three application notifications.
    std::optional<RunningApplication> application;
    bool operator==(const WorkspaceEvent&) const = default;
};

struct OpenConfiguration {
    // Bring the application to the front once it runs.
    bool activates = true;
    bool operator==(const OpenConfiguration&) const = default;
};

class Workspace : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // In launch order.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // This program's own process.
    virtual RunningApplication currentApplication() const = 0;

    // The running applications with that bundle identifier, in launch order.
    std::vector<RunningApplication> runningApplications(const QString& bundleIdentifier) const;
    // Absent once the process has terminated.
    std::optional<RunningApplication> runningApplication(qint32 processIdentifier) const;

    // Brings the application forward; false when it does not run.
    virtual bool activate(qint32 processIdentifier) = 0;
    // Lets the application with that process take the activation from this one.
    virtual void yieldActivation(qint32 processIdentifier) = 0;

    // Where the application with that bundle identifier is installed.
    virtual std::optional<QUrl> applicationURL(const QString& bundleIdentifier) const = 0;
    // Starts the application at `url` (or answers it when it already runs);
    // absent when it could not be opened.
    virtual QCoro::Task<std::optional<RunningApplication>> openApplication(QUrl url, OpenConfiguration configuration)
        = 0;
    // Opens a URL with its application (a `mailto` link with Mail, a settings
    // pane, a web page); false when nothing could open it.
    virtual bool openURL(const QUrl& url) = 0;

    // Called once, possibly on another thread: with the application that took
    // the URLs, or with the description of what went wrong.
    using OpenCompletion = std::function<void(std::optional<RunningApplication> application,
                                              std::optional<QString> error)>;
    // Opens `urls` with the application installed at `applicationURL` only,
    // starting it when needed; never with another handler of their scheme.
    virtual void openURLs(QList<QUrl> urls, QUrl applicationURL, OpenConfiguration configuration,
                          OpenCompletion completion) = 0;

Q_SIGNALS:
    void notified(const scrivla::platform::WorkspaceEvent& event);

protected:
    // Queues `event` for delivery on the main thread's event loop.
    void post(WorkspaceEvent event);
};

} // namespace scrivla::platform

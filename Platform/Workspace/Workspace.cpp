/*
 * Builds the lookups by bundle and by process on the virtual runningApplications(), and delivers
 * events through the event loop instead of calling receivers directly.
 */
#include "Workspace.h"

#include <QCoreApplication>

namespace scrivla::platform {

std::vector<RunningApplication> Workspace::runningApplications(const QString& bundleIdentifier) const
{
    std::vector<RunningApplication> matching;
    // The loop keeps the returned list alive and owns it, so its entries can be moved out.
    for (RunningApplication& application : runningApplications())
        if (application.bundleIdentifier == bundleIdentifier)
            matching.push_back(std::move(application));
    return matching;
}

std::optional<RunningApplication> Workspace::runningApplication(qint32 processIdentifier) const
{
    for (RunningApplication& application : runningApplications())
        if (application.processIdentifier == processIdentifier)
            return std::move(application);
    return std::nullopt;
}

void Workspace::post(WorkspaceEvent event)
{
    // Queued with this object as context: events still pending when the workspace is destroyed are
    // dropped.
    QMetaObject::invokeMethod(
        this, [this, event = std::move(event)]() { Q_EMIT notified(event); }, Qt::QueuedConnection);
}

} // namespace scrivla::platform

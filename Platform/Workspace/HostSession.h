#pragma once
// The desktop session this program runs in, as a workspace that hosts
// simulated applications follows it: which window took the focus, the
// program losing it to another one, the machine sleeping and waking, the user
// session switching, and URLs handed to the desktop. Main thread only.

#include "Platform/Workspace/Workspace.h"

#include <QObject>
#include <QUrl>

namespace scrivla::platform {

class HostSession : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // A simulated application shown in this process marks its top-level
    // windows (QWindow) with its process id under this property, so the
    // session can tell whose window took the focus.
    static constexpr const char* windowOwnerProperty = "scrivlaProcessIdentifier";

    // Hands a URL to the desktop's handler for it; false when none took it.
    virtual bool openURL(const QUrl& url) = 0;

Q_SIGNALS:
    // A window of this process took the focus; `ownerProcess` is the process
    // id its window is marked with, 0 for the program's own windows.
    void windowActivated(qint32 ownerProcess);
    // No window of this process has the focus any more: an application
    // outside the workspace is in front.
    void deactivated();
    // Sleep, wake and session notifications, in the order they happened.
    void notified(scrivla::platform::WorkspaceNotification notification);
};

} // namespace scrivla::platform

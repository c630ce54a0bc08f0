#pragma once
// The desktop session on Linux: focus changes from the running
// QGuiApplication, sleep, wake and session changes from systemd-logind when
// the system bus offers it, and URLs through the desktop's handlers.

#include "Platform/Workspace/HostSession.h"

#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace scrivla::platform {

class LinuxDesktopSession final : public HostSession {
    Q_OBJECT

public:
    // `processIdentifier` is the program's own process; its logind session is
    // the one followed.
    explicit LinuxDesktopSession(qint32 processIdentifier, QObject* parent = nullptr);

    bool openURL(const QUrl& url) override;

private Q_SLOTS:
    void prepareForSleep(bool start);
    void sessionFound(const QDBusObjectPath& path);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void followApplicationState();
    void watchLogind(qint32 processIdentifier);
};

} // namespace scrivla::platform

#pragma once
// The workspace of the Linux build: the program's own process and the
// simulated applications (Mail) run in it. The program counts as frontmost
// while one of its windows has the focus; sleep, wake and session changes come
// from systemd-logind when the system bus offers it; URLs that no simulated
// application takes go to the desktop.

#include "InMemoryWorkspace.h"

#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace scrivla::platform {

class LinuxWorkspace final : public InMemoryWorkspace {
    Q_OBJECT

public:
    explicit LinuxWorkspace(RunningApplication current, QObject* parent = nullptr);

protected:
    bool openUnhandledURL(const QUrl& url) override;

private Q_SLOTS:
    void prepareForSleep(bool start);
    void sessionFound(const QDBusObjectPath& path);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void followApplicationState();
    void watchLogind();
};

} // namespace scrivla::platform

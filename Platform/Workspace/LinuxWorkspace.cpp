#include "LinuxWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QGuiApplication>

namespace scrivla::platform {

namespace {
const QString logindService = QStringLiteral("org.freedesktop.login1");
} // namespace

LinuxWorkspace::LinuxWorkspace(RunningApplication current, QObject* parent)
    : InMemoryWorkspace(std::move(current), parent)
{
    followApplicationState();
    watchLogind();
}

bool LinuxWorkspace::openUnhandledURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void LinuxWorkspace::followApplicationState()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const qint32 self = currentApplication().processIdentifier;
        if (state == Qt::ApplicationActive)
            activate(self);
        else
            resignFrontmost(self);
    });
}

void LinuxWorkspace::watchLogind()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(logindService, QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(prepareForSleep(bool)));
    QDBusMessage request = QDBusMessage::createMethodCall(logindService, QStringLiteral("/org/freedesktop/login1"),
                                                          QStringLiteral("org.freedesktop.login1.Manager"),
                                                          QStringLiteral("GetSessionByPID"));
    request << quint32(currentApplication().processIdentifier);
    bus.callWithCallback(request, this, SLOT(sessionFound(QDBusObjectPath)));
}

void LinuxWorkspace::prepareForSleep(bool start)
{
    if (start) {
        postSystemNotification(WorkspaceNotification::willSleep);
        return;
    }
    postSystemNotification(WorkspaceNotification::didWake);
    postSystemNotification(WorkspaceNotification::screensDidWake);
}

void LinuxWorkspace::sessionFound(const QDBusObjectPath& path)
{
    QDBusConnection::systemBus().connect(logindService, path.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                         QStringLiteral("PropertiesChanged"), this,
                                         SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void LinuxWorkspace::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                              const QStringList&)
{
    if (interface != QStringLiteral("org.freedesktop.login1.Session"))
        return;
    const auto active = changed.find(QStringLiteral("Active"));
    if (active == changed.end())
        return;
    postSystemNotification(active->toBool() ? WorkspaceNotification::sessionDidBecomeActive
                                            : WorkspaceNotification::sessionDidResignActive);
}

} // namespace scrivla::platform

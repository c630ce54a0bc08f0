/*
 * Turns Qt's focus and state changes and logind's D-Bus signals into the signals of `HostSession`.
 * The constructor sets up both sources, and each works without the other. Sleep signals are
 * subscribed to directly, while session changes take two steps: logind is asked which session the
 * process belongs to, and its reply starts the subscription.
 */
#include "LinuxDesktopSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QWindow>

namespace scrivla::platform {

namespace {
const QString logindService = QStringLiteral("org.freedesktop.login1");
} // namespace

LinuxDesktopSession::LinuxDesktopSession(qint32 processIdentifier, QObject* parent) : HostSession(parent)
{
    followApplicationState();
    watchLogind(processIdentifier);
}

bool LinuxDesktopSession::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void LinuxDesktopSession::followApplicationState()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    connect(application, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        // No window has the focus; leaving the program is reported by the state change below
        // instead.
        if (!window)
            return;
        const QVariant owner = window->property(windowOwnerProperty);
        Q_EMIT windowActivated(owner.isValid() ? owner.toInt() : 0);
    });
    connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Each state other than active emits, so inactive followed by hidden emits twice;
        // receivers have to tolerate repeats.
        if (state != Qt::ApplicationActive)
            Q_EMIT deactivated();
    });
}

void LinuxDesktopSession::watchLogind(qint32 processIdentifier)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a system bus, focus is still followed but sleep and session changes are not
    // reported.
    if (!bus.isConnected())
        return;
    bus.connect(logindService, QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(prepareForSleep(bool)));
    QDBusMessage request = QDBusMessage::createMethodCall(logindService, QStringLiteral("/org/freedesktop/login1"),
                                                          QStringLiteral("org.freedesktop.login1.Manager"),
                                                          QStringLiteral("GetSessionByPID"));
    // The cast matters: logind's method takes an unsigned id, and D-Bus arguments are typed.
    request << quint32(processIdentifier);
    // Asynchronous, so construction does not wait for logind. An error reply never reaches the
    // slot, and session changes then go unreported.
    bus.callWithCallback(request, this, SLOT(sessionFound(QDBusObjectPath)));
}

void LinuxDesktopSession::prepareForSleep(bool start)
{
    // logind sends true before sleeping and false after waking. One wake becomes two
    // notifications, the machine first and then the screens.
    if (start) {
        Q_EMIT notified(WorkspaceNotification::willSleep);
        return;
    }
    Q_EMIT notified(WorkspaceNotification::didWake);
    Q_EMIT notified(WorkspaceNotification::screensDidWake);
}

void LinuxDesktopSession::sessionFound(const QDBusObjectPath& path)
{
    // The session's object path is known only from the reply, so this subscription cannot be made
    // earlier.
    QDBusConnection::systemBus().connect(logindService, path.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                         QStringLiteral("PropertiesChanged"), this,
                                         SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void LinuxDesktopSession::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                   const QStringList&)
{
    // The signal serves every interface of the object and names the one that changed.
    if (interface != QStringLiteral("org.freedesktop.login1.Session"))
        return;
    // Only changed properties are listed, so a missing entry means the session did not switch.
    const auto active = changed.find(QStringLiteral("Active"));
    if (active == changed.end())
        return;
    Q_EMIT notified(active->toBool() ? WorkspaceNotification::sessionDidBecomeActive
                                     : WorkspaceNotification::sessionDidResignActive);
}

} // namespace scrivla::platform

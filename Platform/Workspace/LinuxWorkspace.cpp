/*
 * Feeds the in-memory workspace from two outside sources, Qt's focus signals and systemd-logind
 * over D-Bus, both hooked up in the constructor. Focus changes end in activate() or
 * clearFrontmost(), logind signals in postSystemNotification(). The session's signals need a
 * chain: GetSessionByPID is asked first, its reply reaches sessionFound(), and that subscribes
 * sessionPropertiesChanged().
 */
#include "LinuxWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QWindow>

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
    // Null when no application object exists yet or it is a plain QCoreApplication; focus is then
    // not followed at all, so a QGuiApplication must exist before the workspace is constructed.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    // The active window decides: the program's own windows make it frontmost,
    // a simulated application's windows make that application frontmost.
    connect(application, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        // Focus on no window says nothing about who is in front; the application state handler
        // below decides that.
        if (!window)
            return;
        const QVariant owner = window->property(windowOwnerProperty);
        // A window marked with owner 4321 activates process 4321; if that no longer runs, or the
        // window carries no mark, the program itself is activated.
        if (!owner.isValid() || !activate(owner.toInt()))
            activate(currentApplication().processIdentifier);
    });
    // No window of this process active: another application is in front.
    connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            clearFrontmost();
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
    // The method takes an unsigned 32-bit argument, and D-Bus matches signatures strictly, so the
    // signed identifier has to be converted.
    request << quint32(currentApplication().processIdentifier);
    // Asynchronous, so construction does not wait for logind. Without a successful reply
    // sessionFound() is not called and no session changes are reported.
    bus.callWithCallback(request, this, SLOT(sessionFound(QDBusObjectPath)));
}

void LinuxWorkspace::prepareForSleep(bool start)
{
    // logind sends true before the machine sleeps and false after it has woken.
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
    // PropertiesChanged names the interface whose properties changed, and the session object
    // carries more than one.
    if (interface != QStringLiteral("org.freedesktop.login1.Session"))
        return;
    // Other session properties arrive here too; a change without Active leaves the session state
    // as it was.
    const auto active = changed.find(QStringLiteral("Active"));
    if (active == changed.end())
        return;
    postSystemNotification(active->toBool() ? WorkspaceNotification::sessionDidBecomeActive
                                            : WorkspaceNotification::sessionDidResignActive);
}

} // namespace scrivla::platform

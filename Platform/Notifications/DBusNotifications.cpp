/*
 * Sends notifications as D-Bus method calls and turns the replies into authorization states or
 * error texts. Both the status check and `add` first test the connection, then go through `call`,
 * which suspends the coroutine until the reply or the timeout. The hints are built once in the
 * constructor and go out with each notification, while `m_ids` carries the server's id from one
 * `add` to the next of the same identifier.
 */
#include "DBusNotifications.h"

#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <memory>

namespace scrivla::platform {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// Sends `message` and waits for its answer, at most `Notifications::timeout`.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message)
{
    QDBusPendingCall pending = bus.asyncCall(message, int(Notifications::timeout.count()));
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(pending);
    // A call that has already finished needs no suspension; its reply is read directly.
    if (!watcher->isFinished()) {
        auto finished = qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
        co_await std::move(finished);
    }
    co_return watcher->reply();
}

} // namespace

// The protocol's raw image (iiibiiay): width, height, row stride, alpha,
// bits per sample, samples per pixel, then the rows of RGBA bytes.
struct NotificationImage {
    QImage rgba;
};

// The order and the integer widths form the wire signature, so they must stay as they are. The
// constants 8 and 4 hold only for an RGBA8888 image: one of 64 by 64 pixels has a stride of 256
// and sends 16384 bytes.
QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& image)
{
    const QImage& rgba = image.rgba;
    argument.beginStructure();
    argument << qint32(rgba.width()) << qint32(rgba.height()) << qint32(rgba.bytesPerLine()) << true << qint32(8)
             << qint32(4) << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
    argument.endStructure();
    return argument;
}

// Only ever sent; registering the type takes both ways.
const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage&)
{
    return argument;
}

} // namespace scrivla::platform

Q_DECLARE_METATYPE(scrivla::platform::NotificationImage)

namespace scrivla::platform {

DBusNotifications::DBusNotifications(QDBusConnection bus, QString appName, QImage icon)
    : m_bus(std::move(bus)), m_appName(std::move(appName))
{
    if (icon.isNull())
        return;
    // The type must be registered before a message holding it is sent, or QtDBus cannot marshal
    // the hint.
    qDBusRegisterMetaType<NotificationImage>();
    m_hints.insert(QStringLiteral("image-data"),
                   QVariant::fromValue(NotificationImage{icon.convertToFormat(QImage::Format_RGBA8888)}));
}

QCoro::Task<NotificationAuthorization> DBusNotifications::requestAuthorization()
{
    // With no permission to ask for, the request is the same probe as the status check.
    return authorizationStatus();
}

QCoro::Task<NotificationAuthorization> DBusNotifications::authorizationStatus()
{
    if (!m_bus.isConnected())
        co_return NotificationAuthorization::failed;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface,
                                                          QStringLiteral("GetServerInformation"));
    auto answer = call(m_bus, std::move(message));
    const QDBusMessage reply = co_await std::move(answer);
    // Any normal reply counts as granted, as its contents are not read; error replies, timeouts
    // included, give failed.
    co_return reply.type() == QDBusMessage::ReplyMessage ? NotificationAuthorization::granted
                                                         : NotificationAuthorization::failed;
}

QCoro::Task<std::optional<QString>> DBusNotifications::add(NotificationRequest request)
{
    if (!m_bus.isConnected())
        co_return QStringLiteral("The session bus is not available.");
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // Zero, for an identifier not sent before, asks for a new notification; another value replaces
    // the one with that id.
    const quint32 replaces = m_ids.value(request.identifier, 0);
    // The order is fixed by the protocol's `Notify`; the final -1 leaves the expiry time to the
    // server.
    message << m_appName << replaces << QString() << request.title << request.body << QStringList() << m_hints
            << qint32(-1);
    auto answer = call(m_bus, std::move(message));
    const QDBusMessage reply = co_await std::move(answer);
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    // The server may answer with a new id, so the stored one is overwritten after each delivery.
    if (!reply.arguments().isEmpty())
        m_ids.insert(request.identifier, reply.arguments().constFirst().toUInt());
    co_return std::nullopt;
}

} // namespace scrivla::platform

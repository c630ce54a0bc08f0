#include "DBusSecretStoreWatch.h"

#include <QDBusMessage>

namespace scrivla::platform {

DBusSecretStoreWatch::DBusSecretStoreWatch(QDBusConnection bus, QString service, QObject* parent)
    : SecretStoreWatch(parent), m_bus(bus), m_service(service),
      m_watcher(service, bus, QDBusServiceWatcher::WatchForRegistration)
{
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &SecretStoreWatch::appeared);
}

bool DBusSecretStoreWatch::running() const
{
    // A call on the connection itself, which any thread may make; the bus
    // daemon answers it at once, whatever the store does.
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    QDBusMessage ask = QDBusMessage::createMethodCall(bus, QStringLiteral("/org/freedesktop/DBus"), bus,
                                                      QStringLiteral("NameHasOwner"));
    ask << m_service;
    const QDBusMessage reply = m_bus.call(ask);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

} // namespace scrivla::platform

#include "DBusSecretStoreWatch.h"

namespace scrivla::platform {

DBusSecretStoreWatch::DBusSecretStoreWatch(QDBusConnection bus, QString service, QObject* parent)
    : SecretStoreWatch(parent), m_watcher(service, bus, QDBusServiceWatcher::WatchForRegistration)
{
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &SecretStoreWatch::appeared);
}

} // namespace scrivla::platform

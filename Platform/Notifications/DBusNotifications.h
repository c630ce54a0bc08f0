#pragma once
// Notifications over the session bus's org.freedesktop.Notifications. The
// protocol has no permission step: permission is granted when a server
// answers `GetServerInformation`, and fails when none does. An identifier
// maps to the server's id of its last notification (`replaces_id`). Every
// notification carries the program's icon, when one is given, as its
// "image-data" hint: the program is not installed with a themed icon a name
// could point to. Every call waits at most the interface's `timeout`; a call
// that takes longer is an error.

#include "Notifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QVariantMap>

#include <chrono>

namespace scrivla::platform {

class DBusNotifications final : public Notifications {
public:
    explicit DBusNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QString appName = QStringLiteral("Scrivla"), QImage icon = {});

    // The desktop asks nobody: a running notification server shows alerts.
    QCoro::Task<NotificationAuthorization> requestAuthorization() override;
    QCoro::Task<NotificationAuthorization> authorizationStatus() override;
    QCoro::Task<std::optional<QString>> add(NotificationRequest request) override;

private:
    QDBusConnection m_bus;
    QString m_appName;
    QVariantMap m_hints;
    QHash<QString, quint32> m_ids;
};

} // namespace scrivla::platform

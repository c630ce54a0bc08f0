#pragma once
// The Secret Service's bus name ("org.freedesktop.secrets") taken on the
// session bus: GNOME Keyring, KWallet or KeePassXC started.

#include "Platform/Keychain/SecretStoreWatch.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace scrivla::platform {

class DBusSecretStoreWatch final : public SecretStoreWatch {
    Q_OBJECT

public:
    static inline const QString secretService = QStringLiteral("org.freedesktop.secrets");

    // `service` is the name watched (tests give one of their own).
    explicit DBusSecretStoreWatch(QDBusConnection bus = QDBusConnection::sessionBus(), QString service = secretService,
                                  QObject* parent = nullptr);

    // Asks the bus daemon who owns the name.
    bool running() const override;

private:
    const QDBusConnection m_bus;
    const QString m_service;
    QDBusServiceWatcher m_watcher;
};

} // namespace scrivla::platform

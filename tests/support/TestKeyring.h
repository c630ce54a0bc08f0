#pragma once
// Direct access to the test session's GNOME Keyring over D-Bus, beside the
// code under test: lock and unlock its default collection and look at or add
// items as another program would. `scripts/run-tests` starts the keyring and
// sets its password; a keyring on another bus is reached with its own. Every
// failure throws, so a test that needs the keyring fails when it is missing
// instead of passing without it.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QString>

namespace scrivla::test {

class TestKeyring {
public:
    struct Item {
        QString path;
        QString label;
    };

    // The session's keyring.
    TestKeyring();
    // The keyring on `bus`, whose default collection `password` unlocks.
    TestKeyring(const QDBusConnection& bus, QByteArray password);

    bool isDefaultCollectionLocked() const;
    void lockDefaultCollection() const;
    void unlockDefaultCollection() const;

    // Items with these attributes, locked or not.
    QList<Item> items(const QString& service, const QString& account) const;
    // Adds an item beside any existing one (no replacing); returns its path.
    QString addItem(const QString& service, const QString& account, const QByteArray& secret,
                    const QString& label) const;

private:
    QDBusObjectPath defaultCollection() const;
    QList<QVariant> call(const QString& path, const QString& interface, const QString& method,
                         const QList<QVariant>& arguments) const;
    QVariant property(const QString& path, const QString& interface, const QString& name) const;

    QDBusConnection m_bus;
    QByteArray m_password;
    QDBusObjectPath m_session;
};

} // namespace scrivla::test

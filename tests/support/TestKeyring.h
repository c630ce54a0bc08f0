#pragma once
// Direct access to the test session's GNOME Keyring over D-Bus, beside the
// code under test: lock and unlock its default collection and look at or add
// items as another program would. `scripts/run-tests` starts the keyring and
// sets its password. Every failure throws, so a test that needs the keyring
// fails when it is missing instead of passing without it.

#include <QByteArray>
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

    TestKeyring();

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

    QDBusObjectPath m_session;
};

} // namespace scrivla::test

#include "Platform/Keychain/DBusSecretStoreWatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace scrivla::platform;
using namespace Qt::StringLiterals;

namespace {

// A call to the bus itself and its answer: whatever the bus told `bus`
// before has been delivered once the answer has.
bool roundTrip(const QDBusConnection& bus)
{
    QDBusPendingCallWatcher answer(bus.asyncCall(QDBusMessage::createMethodCall(
        u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus.Peer"_s, u"Ping"_s)));
    bool answered = false;
    QObject::connect(&answer, &QDBusPendingCallWatcher::finished, [&answered] { answered = true; });
    return QTest::qWaitFor([&answered] { return answered; });
}

} // namespace

// A secret store taking its bus name is announced, each time it comes, and
// the watch tells whether one holds it now.
TEST(DBusSecretStoreWatch, AStoreTakingItsNameIsAnnouncedEachTime)
{
    QDBusConnection watching = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"secret-watch"_s);
    QDBusConnection store = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"secret-store-stand-in"_s);
    if (!watching.isConnected() || !store.isConnected())
        GTEST_SKIP() << "no session bus";
    const QString name = u"org.scrivla.test.Secrets.p%1"_s.arg(QCoreApplication::applicationPid());
    {
        DBusSecretStoreWatch watch(watching, name);
        QSignalSpy appeared(&watch, &SecretStoreWatch::appeared);
        ASSERT_TRUE(roundTrip(watching));
        EXPECT_EQ(appeared.count(), 0);
        EXPECT_FALSE(watch.running());

        ASSERT_TRUE(store.registerService(name));
        EXPECT_TRUE(watch.running());
        ASSERT_TRUE(appeared.wait());
        EXPECT_EQ(appeared.count(), 1);
        ASSERT_TRUE(store.unregisterService(name));
        EXPECT_FALSE(watch.running());
        ASSERT_TRUE(store.registerService(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return appeared.count() == 2; }));
        store.unregisterService(name);
    }
    QDBusConnection::disconnectFromBus(u"secret-watch"_s);
    QDBusConnection::disconnectFromBus(u"secret-store-stand-in"_s);
}

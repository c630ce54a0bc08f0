#include "Platform/Notifications/DBusNotifications.h"

#include "tests/support/TestHelpers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::StringLiterals;

namespace {

// The desktop's notification server on the session bus: answers the server
// information and each notification with a new id, or holds every call.
class StandInNotificationServer final : public QDBusVirtualObject {
public:
    explicit StandInNotificationServer(QDBusConnection connection) : m_connection(std::move(connection)) {}

    bool silent = false;
    QList<QDBusMessage> notifies;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (silent) {
            message.setDelayedReply(true);
            return true;
        }
        if (message.member() == u"GetServerInformation"_s) {
            QDBusMessage reply = message.createReply();
            reply << u"stand-in"_s << u"tests"_s << u"1"_s << u"1.2"_s;
            m_connection.send(reply);
            return true;
        }
        if (message.member() == u"Notify"_s) {
            notifies.append(message);
            QDBusMessage reply = message.createReply();
            reply << quint32(100 + notifies.size());
            m_connection.send(reply);
            return true;
        }
        return false;
    }

private:
    QDBusConnection m_connection;
};

class DBusNameNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!client.isConnected() || !service.isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(service.registerVirtualObject(u"/org/freedesktop/Notifications"_s, &server));
    }

    void TearDown() override
    {
        service.unregisterService(u"org.freedesktop.Notifications"_s);
        service.unregisterObject(u"/org/freedesktop/Notifications"_s);
        QDBusConnection::disconnectFromBus(u"notifications-stand-in"_s);
        QDBusConnection::disconnectFromBus(u"notifications-client"_s);
    }

    template <typename T>
    T finish(QCoro::Task<T>&& task)
    {
        test::StartedTask<T> started(std::move(task));
        EXPECT_TRUE(QTest::qWaitFor([&started] { return started.done(); }, 10'000));
        return started.get();
    }

    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"notifications-stand-in"_s);
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"notifications-client"_s);
    StandInNotificationServer server{service};
    DBusNotifications notifications{client};
};

TEST_F(DBusNameNotificationsTest, WithoutAServerPermissionFails)
{
    EXPECT_EQ(finish(notifications.requestAuthorization()), NotificationAuthorization::failed);
}

TEST_F(DBusNameNotificationsTest, AnAnsweringServerGrantsAndANotificationReplacesItsPredecessor)
{
    ASSERT_TRUE(service.registerService(u"org.freedesktop.Notifications"_s));
    EXPECT_EQ(finish(notifications.requestAuthorization()), NotificationAuthorization::granted);

    const NotificationRequest ready{u"scrivla-predrafts"_s, u"Scrivla replies are ready"_s, u"2 replies"_s};
    EXPECT_FALSE(finish(notifications.add(ready)));
    EXPECT_FALSE(finish(notifications.add(ready)));
    EXPECT_FALSE(finish(notifications.add({u"other"_s, u"Other"_s, u""_s})));
    ASSERT_EQ(server.notifies.size(), 3);
    const auto replaces = [this](int index) { return server.notifies[index].arguments().at(1).toUInt(); };
    EXPECT_EQ(replaces(0), 0u);
    EXPECT_EQ(replaces(1), 101u) << "the first one's id";
    EXPECT_EQ(replaces(2), 0u) << "another identifier replaces nothing";
    EXPECT_EQ(server.notifies[0].arguments().at(3).toString(), u"Scrivla replies are ready"_s);
}

TEST_F(DBusNameNotificationsTest, AServerThatNeverAnswersTimesOut)
{
    ASSERT_TRUE(service.registerService(u"org.freedesktop.Notifications"_s));
    server.silent = true;
    EXPECT_TRUE(finish(notifications.add({u"scrivla-predrafts"_s, u"Title"_s, u"Body"_s})));
}

} // namespace

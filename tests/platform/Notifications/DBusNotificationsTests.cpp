#include "Platform/Notifications/DBusNotifications.h"

#include "tests/support/StandInNotificationServer.h"
#include "tests/support/TestHelpers.h"

#include <QColor>
#include <QDBusConnection>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::StringLiterals;

namespace {

class DBusNameNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!client.isConnected() || !server.connected())
            GTEST_SKIP() << "no session bus";
    }

    // Qt keeps named connections for the whole process; without this, the next test's connectToBus
    // would get the same connection back.
    void TearDown() override { QDBusConnection::disconnectFromBus(u"notifications-client"_s); }

    // Replies arrive through the event loop, so qWaitFor keeps it turning, for at most ten
    // seconds, until the coroutine is done.
    template <typename T>
    T finish(QCoro::Task<T>&& task)
    {
        test::StartedTask<T> started(std::move(task));
        EXPECT_TRUE(QTest::qWaitFor([&started] { return started.done(); }, 10'000));
        return started.get();
    }

    test::StandInNotificationServer server;
    // Declared before notifications, which is built from it.
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"notifications-client"_s);
    DBusNotifications notifications{client};
};

TEST_F(DBusNameNotificationsTest, WithoutAServerPermissionFails)
{
    EXPECT_EQ(finish(notifications.requestAuthorization()), NotificationAuthorization::failed);
}

TEST_F(DBusNameNotificationsTest, AnAnsweringServerGrantsAndANotificationReplacesItsPredecessor)
{
    ASSERT_TRUE(server.takeName());
    EXPECT_EQ(finish(notifications.requestAuthorization()), NotificationAuthorization::granted);

    const NotificationRequest ready{u"scrivla-predrafts"_s, u"Scrivla replies are ready"_s, u"2 replies"_s};
    // add() yields something true only on failure, so EXPECT_FALSE means the notice was delivered.
    EXPECT_FALSE(finish(notifications.add(ready)));
    EXPECT_FALSE(finish(notifications.add(ready)));
    EXPECT_FALSE(finish(notifications.add({u"other"_s, u"Other"_s, u""_s})));
    ASSERT_EQ(server.noticesFrom(client.baseService()).size(), 3);
    const auto replaces = [this](int index) { return server.noticesFrom(client.baseService())[index].replaces; };
    EXPECT_EQ(replaces(0), 0u);
    EXPECT_EQ(replaces(1), 101u) << "the first one's id";
    EXPECT_EQ(replaces(2), 0u) << "another identifier replaces nothing";
    EXPECT_EQ(server.noticesFrom(client.baseService())[0], (test::StandInNotificationServer::Notice{u"Scrivla"_s, 0,
                                                                            u"Scrivla replies are ready"_s,
                                                                            u"2 replies"_s, QImage()}));
}

// The program's icon goes with every notification, pixel for pixel, as the
// protocol's raw image.
TEST_F(DBusNameNotificationsTest, EveryNotificationCarriesTheIconGiven)
{
    ASSERT_TRUE(server.takeName());
    QImage icon(7, 5, QImage::Format_ARGB32);
    // Colour and alpha vary with position, so swapped channels or axes would show: pixel (6, 4) is
    // red 240, green 200, blue 200, alpha 75.
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            icon.setPixelColor(x, y, QColor(40 * x, 50 * y, 200, 255 - 30 * x));
    DBusNotifications withIcon(client, u"Scrivla"_s, icon);
    EXPECT_FALSE(finish(withIcon.add({u"one"_s, u"One"_s, u"1"_s})));
    EXPECT_FALSE(finish(withIcon.add({u"two"_s, u"Two"_s, u"2"_s})));
    ASSERT_EQ(server.noticesFrom(client.baseService()).size(), 2);
    for (const test::StandInNotificationServer::Notice& notice : server.noticesFrom(client.baseService()))
        EXPECT_EQ(notice.icon, icon.convertToFormat(QImage::Format_RGBA8888)) << notice.title.toStdString();
}

TEST_F(DBusNameNotificationsTest, AServerThatNeverAnswersTimesOut)
{
    ASSERT_TRUE(server.takeName());
    server.fallSilent();
    // The client must give up by itself within the ten seconds finish() waits.
    EXPECT_TRUE(finish(notifications.add({u"scrivla-predrafts"_s, u"Title"_s, u"Body"_s})));
}

} // namespace

#include "Platform/DisplayPreferences/InMemoryDisplayPreferences.h"
#include "Platform/DisplayPreferences/PortalDisplayPreferences.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <utility>

#include <gtest/gtest.h>

using namespace scrivla::platform;

TEST(DisplayPreferences, PortalKeysWinOverGnomeKeys)
{
    struct Case {
        DesktopDisplaySignals desktop;
        DisplaySettings expected;
    };
    const Case cases[] = {
        // Nothing published: all off.
        {{}, {false, false, false}},
        // The portal asks for high contrast and less motion.
        {{1u, 1u, std::nullopt, std::nullopt, true}, {false, true, true}},
        // The portal says no preference although GNOME asks for both.
        {{0u, 0u, true, false, true}, {false, false, false}},
        // No portal keys: GNOME's high contrast and disabled animations.
        {{std::nullopt, std::nullopt, true, false, true}, {false, true, true}},
        {{std::nullopt, std::nullopt, false, true, true}, {false, false, false}},
        // Without translucent windows transparency is reduced.
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, false}, {true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveDisplaySettings(c.desktop), c.expected);
}

TEST(DisplayPreferences, InMemorySettingsAnnounceOnlyChanges)
{
    InMemoryDisplayPreferences preferences;
    QSignalSpy changed(&preferences, &DisplayPreferences::changed);
    preferences.setSettings({});
    EXPECT_EQ(changed.count(), 0);
    preferences.setSettings({.reduceMotion = true});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(preferences.settings().reduceMotion);
}

namespace {

using namespace Qt::StringLiterals;

const QString standInPath = u"/org/freedesktop/portal/desktop"_s;

// The settings portal on the session bus under a name of its own: holds
// every question until told to answer, answers ReadOne or only Read like an
// older portal, and announces changes as the portal does. It also answers a
// ping of the tests' own, which a bus delivers after every earlier call of
// the same sender.
class StandInPortal final : public QDBusVirtualObject {
public:
    explicit StandInPortal(QDBusConnection connection) : m_connection(std::move(connection)) {}

    static inline const QString pingInterface = u"org.scrivla.test.Ping"_s;

    std::map<QString, quint32> values{{u"contrast"_s, 1}, {u"reduced-motion"_s, 1}};
    bool readOneKnown = true;
    int pings = 0;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.interface() == pingInterface) {
            ++pings;
            m_connection.send(message.createReply());
            return true;
        }
        if (message.interface() != PortalDisplayPreferences::portalInterface)
            return false;
        if (message.member() == u"ReadOne"_s && !readOneKnown) {
            m_connection.send(message.createErrorReply(u"org.freedesktop.DBus.Error.UnknownMethod"_s, u"no"_s));
            return true;
        }
        message.setDelayedReply(true);
        m_held.append(message);
        return true;
    }

    qsizetype heldCount() const { return m_held.size(); }

    void answerHeld()
    {
        for (const QDBusMessage& question : std::exchange(m_held, {})) {
            const QString key = question.arguments().value(1).toString();
            const QDBusVariant value(values.at(key));
            // Read wraps the value once more.
            m_connection.send(question.member() == u"Read"_s
                                  ? question.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(value))))
                                  : question.createReply(QVariant::fromValue(value)));
        }
    }

    void announce(const QString& key, quint32 value)
    {
        values[key] = value;
        QDBusMessage changed = QDBusMessage::createSignal(standInPath, PortalDisplayPreferences::portalInterface,
                                                          u"SettingChanged"_s);
        changed << PortalDisplayPreferences::appearanceGroup << key << QVariant::fromValue(QDBusVariant(value));
        m_connection.send(changed);
    }

private:
    QDBusConnection m_connection;
    QList<QDBusMessage> m_held;
};

class PortalDisplayPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!client.isConnected() || !service.isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(service.registerVirtualObject(standInPath, &portal));
        ASSERT_TRUE(service.registerService(serviceName));
    }

    void TearDown() override
    {
        service.unregisterService(serviceName);
        service.unregisterObject(standInPath);
        QDBusConnection::disconnectFromBus(u"portal-stand-in"_s);
        QDBusConnection::disconnectFromBus(u"portal-client"_s);
    }

    // Pings the portal from the client's connection and waits for the
    // answer: every call the client sent before has reached the portal.
    bool pingPortal()
    {
        const int before = portal.pings;
        client.asyncCall(QDBusMessage::createMethodCall(serviceName, standInPath, StandInPortal::pingInterface,
                                                        u"Ping"_s));
        return QTest::qWaitFor([&] { return portal.pings > before; });
    }

    const QString serviceName = u"org.scrivla.test.Portal.p%1"_s.arg(QCoreApplication::applicationPid());
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"portal-stand-in"_s);
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"portal-client"_s);
    StandInPortal portal{service};
};

} // namespace

// A portal that does not answer holds nothing up: the questions wait while
// the program goes on, its change signal is followed at once, and an answer
// that comes later counts only where no newer value arrived meanwhile.
TEST_F(PortalDisplayPreferencesTest, APortalThatDoesNotAnswerHoldsNothingUp)
{
    PortalDisplayPreferences preferences(client, serviceName);
    QSignalSpy changed(&preferences, &DisplayPreferences::changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.heldCount() == 2; }));
    EXPECT_FALSE(preferences.settings().increaseContrast);

    // Focus changes and other refreshes ask the portal nothing more.
    for (int i = 0; i < 4; ++i)
        preferences.refresh();
    ASSERT_TRUE(pingPortal());
    EXPECT_EQ(portal.heldCount(), 2);

    portal.announce(u"reduced-motion"_s, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences.settings().reduceMotion; }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(portal.heldCount(), 2);

    // The question asked before that change answers an older value.
    portal.values[u"reduced-motion"_s] = 0;
    portal.answerHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences.settings().increaseContrast; }));
    EXPECT_TRUE(preferences.settings().reduceMotion);
}

TEST_F(PortalDisplayPreferencesTest, AnOlderPortalIsAskedWithRead)
{
    portal.readOneKnown = false;
    portal.values = {{u"contrast"_s, 0}, {u"reduced-motion"_s, 1}};
    PortalDisplayPreferences preferences(client, serviceName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.heldCount() == 2; }));
    portal.answerHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences.settings().reduceMotion; }));
    EXPECT_FALSE(preferences.settings().increaseContrast);
}

// The portal leaves: its answers go with it. It comes back: asked again.
TEST_F(PortalDisplayPreferencesTest, APortalThatComesBackIsAskedAgain)
{
    PortalDisplayPreferences preferences(client, serviceName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.heldCount() == 2; }));
    portal.answerHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences.settings().reduceMotion; }));

    ASSERT_TRUE(service.unregisterService(serviceName));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preferences.settings().reduceMotion; }));
    ASSERT_TRUE(service.registerService(serviceName));
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.heldCount() == 2; }));
    portal.answerHeld();
    EXPECT_TRUE(QTest::qWaitFor([&] { return preferences.settings().reduceMotion; }));
}

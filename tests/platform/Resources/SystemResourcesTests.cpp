#include "Platform/Resources/InMemorySystemResources.h"
#include "Platform/Resources/LinuxSystemResources.h"

#include "tests/support/TestHelpers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::StringLiterals;

namespace {

// Opening a file for writing does not create its folders, so they are made first. A failed ASSERT
// returns from this helper only: the test is marked as failed, but the caller carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// No bus: the power-profile reading stays off without trying one.
QDBusConnection noBus()
{
    // A name that connectToBus never opened gives a disconnected connection, so no daemon can be
    // reached through it.
    return QDBusConnection(u"scrivla-no-bus"_s);
}

// One trip point as the two texts that go into its files. Temperatures are in thousandths of a
// degree Celsius, so "60000" means 60 °C.
struct Trip {
    const char* type;
    const char* temperature;
};

// Lays a zone out as the kernel's thermal sysfs does, with trip points numbered from 0. Index 1
// with one passive trip at 60000 gives thermal_zone1/trip_point_0_type holding "passive" and
// trip_point_0_temp holding "60000".
void writeZone(const QString& root, int index, const QByteArray& temperature, const std::vector<Trip>& trips)
{
    const QString zone = root + u"/thermal_zone%1"_s.arg(index);
    QDir().mkpath(zone);
    // A null array leaves the file out altogether; an empty but non-null one would still write a
    // file with just the newline.
    if (!temperature.isNull())
        writeFile(zone + u"/temp"_s, temperature + '\n');
    for (std::size_t i = 0; i < trips.size(); ++i) {
        writeFile(zone + u"/trip_point_%1_type"_s.arg(i), QByteArray(trips[i].type) + '\n');
        writeFile(zone + u"/trip_point_%1_temp"_s.arg(i), QByteArray(trips[i].temperature) + '\n');
    }
}

const QString powerProfiles = u"net.hadess.PowerProfiles"_s;
const QString powerProfilesPath = u"/net/hadess/PowerProfiles"_s;
const QString properties = u"org.freedesktop.DBus.Properties"_s;

// power-profiles-daemon on the session bus: answers the active profile or
// holds each question, and announces a new profile as the daemon does.
class StandInPowerProfiles final : public QDBusVirtualObject {
public:
    explicit StandInPowerProfiles(QDBusConnection connection) : m_connection(std::move(connection)) {}

    QString profile = u"balanced"_s;
    // While true, questions pile up in m_held until the test calls answerHeld().
    bool holding = false;
    // Counts Get calls whichever property they ask for, so tests can tell a cached reading from a
    // new question.
    int questions = 0;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.interface() != properties || message.member() != u"Get"_s)
            return false;
        ++questions;
        // Keeps QtDBus from replying by itself when this method returns. Held and immediate
        // answers both go through m_held, so there is one place that replies.
        message.setDelayedReply(true);
        m_held.append(message);
        if (!holding)
            answerHeld();
        return true;
    }

    void answerHeld()
    {
        // The list is emptied before sending, so no question is answered twice. The profile is
        // read now and not when the question came in: a held question gets the value current at
        // the time of the answer. Get returns its value inside a variant, hence the QDBusVariant.
        for (const QDBusMessage& question : std::exchange(m_held, {}))
            m_connection.send(question.createReply(QVariant::fromValue(QDBusVariant(profile))));
    }

    void announce(const QString& active)
    {
        // Stored as well as sent, so that a later Get agrees with the signal.
        profile = active;
        QDBusMessage changed = QDBusMessage::createSignal(powerProfilesPath, properties, u"PropertiesChanged"_s);
        // PropertiesChanged carries the interface name, the changed values and the names of
        // invalidated properties, in this order. The last list is empty because the new value
        // travels with the signal.
        changed << powerProfiles << QVariantMap{{u"ActiveProfile"_s, active}} << QStringList{};
        m_connection.send(changed);
    }

private:
    QDBusConnection m_connection;
    QList<QDBusMessage> m_held;
};

// Two separately named connections put the daemon and the reader on opposite sides of the bus.
// SetUp registers the object but not the service name, so a test decides when the daemon appears.
class PowerProfilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!client.isConnected() || !service.isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(service.registerVirtualObject(powerProfilesPath, &daemon));
    }

    // Runs after a skip in SetUp too. Dropping the named connections matters because connectToBus
    // returns an existing connection of the same name instead of opening a new one.
    void TearDown() override
    {
        service.unregisterService(powerProfiles);
        service.unregisterObject(powerProfilesPath);
        QDBusConnection::disconnectFromBus(u"power-profiles-stand-in"_s);
        QDBusConnection::disconnectFromBus(u"power-profiles-client"_s);
    }

    // Has to stay above daemon, which is constructed from it: members are initialised in the order
    // of their declaration.
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"power-profiles-stand-in"_s);
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"power-profiles-client"_s);
    StandInPowerProfiles daemon{service};
    test::TempFolder pressure;
    test::TempFolder thermal;
};

} // namespace

TEST_F(PowerProfilesTest, AReadingNeverWaitsForTheDaemonAndFollowsItsProfile)
{
    daemon.profile = u"power-saver"_s;
    // Set before the reader exists, so its first question stays open and the state without an
    // answer can be observed.
    daemon.holding = true;
    ASSERT_TRUE(service.registerService(powerProfiles));
    LinuxSystemResources resources(pressure.path(), thermal.path(), client);
    // lowPowerMode() has not been called yet, so this one question comes from construction alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.questions == 1; }));
    // The daemon has not answered: off, and reading asks nothing more.
    EXPECT_FALSE(resources.lowPowerMode());
    EXPECT_FALSE(resources.lowPowerMode());
    // Gives a question sent by the two readings the chance to arrive before the count is checked.
    test::processEvents();
    EXPECT_EQ(daemon.questions, 1);

    daemon.answerHeld();
    EXPECT_TRUE(QTest::qWaitFor([&] { return resources.lowPowerMode(); }));
    // Matters only for the question after the daemon's return; the announcements in between are
    // signals and pass no such check.
    daemon.holding = false;
    daemon.announce(u"balanced"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !resources.lowPowerMode(); }));
    daemon.announce(u"power-saver"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return resources.lowPowerMode(); }));
    EXPECT_EQ(daemon.questions, 1) << "changes arrive by the signal";

    // The daemon leaves: off; it comes back: asked again.
    ASSERT_TRUE(service.unregisterService(powerProfiles));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !resources.lowPowerMode(); }));
    ASSERT_TRUE(service.registerService(powerProfiles));
    // The profile is still power-saver from the last announcement, so the answer to the second
    // question turns the mode on again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return resources.lowPowerMode(); }));
    EXPECT_EQ(daemon.questions, 2);
}

TEST(LinuxSystemResources, ReadsTheMemoryPressureLevelFromBothLines)
{
    // Only avg10 decides: avg60=30.00 in the second row raises nothing. A "some" value of 10.00
    // reaches warning and a "full" value of 10.00 reaches critical, while 9.99 in both is still
    // normal. Text without a readable avg10 gives no level, which is distinct from normal.
    const struct {
        QByteArray text;
        std::optional<MemoryPressure> level;
    } cases[] = {
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n",
         MemoryPressure::normal},
        {"some avg10=9.99 avg60=30.00 avg300=0.00 total=5\nfull avg10=9.99 avg60=0.00 avg300=0.00 total=1\n",
         MemoryPressure::normal},
        {"some avg10=10.00 avg60=1.00 avg300=0.00 total=5\nfull avg10=2.00 avg60=0.00 avg300=0.00 total=1\n",
         MemoryPressure::warning},
        {"some avg10=42.10 avg60=1.00 avg300=0.00 total=5\nfull avg10=10.00 avg60=0.00 avg300=0.00 total=1\n",
         MemoryPressure::critical},
        // Only one of the two lines.
        {"some avg10=12.50 avg60=0.00 avg300=0.00 total=0\n", MemoryPressure::warning},
        {"full avg10=50.00 avg60=0.00 avg300=0.00 total=0\n", MemoryPressure::critical},
        {"", std::nullopt},
        {"garbage\n\x01\x02", std::nullopt},
        {"some avg10=lots avg60=0.00\nfull total=3\n", std::nullopt},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(LinuxSystemResources::parsePressure(entry.text), entry.level) << entry.text.toStdString();
}

TEST(LinuxSystemResources, ReadsThePressureFileUnderItsRoot)
{
    test::TempFolder pressure;
    test::TempFolder thermal;
    LinuxSystemResources resources(pressure.path(), thermal.path(), noBus());
    // A missing file is no reading rather than normal, and the miss must not stick: the same
    // object reads the file once it is there.
    EXPECT_EQ(resources.readMemoryPressure(), std::nullopt);
    writeFile(pressure.file(u"memory"_s), "some avg10=11.00 avg60=0 avg300=0 total=0\nfull avg10=1.00 avg60=0 "
                                          "avg300=0 total=0\n");
    EXPECT_EQ(resources.readMemoryPressure(), MemoryPressure::warning);
}

TEST(LinuxSystemResources, DeliversTheFirstReadingAndEndsWithTheSubscription)
{
    test::TempFolder pressure;
    test::TempFolder thermal;
    writeFile(pressure.file(u"memory"_s), "some avg10=0.00 avg60=0 avg300=0 total=0\nfull avg10=20.00 avg60=0 "
                                          "avg300=0 total=0\n");
    LinuxSystemResources resources(pressure.path(), thermal.path(), noBus());
    // Guards events in case the callback runs on another thread; each access below takes it.
    std::mutex mutex;
    std::vector<MemoryPressure> events;
    auto subscription = resources.subscribeMemoryPressure([&](MemoryPressure level) {
        const std::lock_guard lock(mutex);
        events.push_back(level);
    });
    EXPECT_TRUE(test::waitUntil([&] {
        const std::lock_guard lock(mutex);
        return !events.empty();
    }));
    // Ended before the lock is taken: if reset() waited for a running callback while this thread
    // held the mutex, neither could go on.
    subscription.reset();
    const std::lock_guard lock(mutex);
    EXPECT_EQ(events, std::vector<MemoryPressure>{MemoryPressure::critical});
}

TEST(LinuxSystemResources, TheHottestZoneDecidesTheThermalState)
{
    // Each row is a folder with a single zone. A trip counts as soon as the temperature equals it:
    // 60000 at a passive trip of 60000 is fair. Reached passive or active trips give fair, hot
    // gives serious and critical gives critical, the gravest one winning.
    const struct {
        const char* name;
        QByteArray temperature;
        // Trips of 0 and -274000 count as unused: 30000 lies above both, yet the zone stays
        // nominal.
        std::vector<Trip> trips;
        ThermalState state;
    } zones[] = {
        {"no trips", "95000", {}, ThermalState::nominal},
        {"below every trip", "40000", {{"passive", "60000"}, {"hot", "90000"}, {"critical", "100000"}},
         ThermalState::nominal},
        {"at the passive trip", "60000", {{"passive", "60000"}, {"critical", "100000"}}, ThermalState::fair},
        {"above the lowest active trip", "51000", {{"active", "70000"}, {"active", "50000"}}, ThermalState::fair},
        {"at a hot trip", "90500", {{"passive", "60000"}, {"hot", "90000"}, {"critical", "100000"}},
         ThermalState::serious},
        {"at the critical trip", "100000", {{"passive", "60000"}, {"critical", "100000"}}, ThermalState::critical},
        {"unused trips", "30000", {{"passive", "0"}, {"critical", "-274000"}}, ThermalState::nominal},
        {"unreadable temperature", "n/a", {{"passive", "1000"}}, ThermalState::nominal},
        {"no temperature file", QByteArray(), {{"passive", "1000"}}, ThermalState::nominal},
    };
    // New folders for each row, because writeZone removes nothing and trips of an earlier row
    // would remain.
    for (const auto& zone : zones) {
        test::TempFolder pressure;
        test::TempFolder thermal;
        writeZone(thermal.path(), 0, zone.temperature, zone.trips);
        EXPECT_EQ(LinuxSystemResources(pressure.path(), thermal.path(), noBus()).thermalState(), zone.state)
            << zone.name;
    }

    test::TempFolder pressure;
    test::TempFolder thermal;
    LinuxSystemResources resources(pressure.path(), thermal.path(), noBus());
    EXPECT_EQ(resources.thermalState(), ThermalState::nominal);
    writeZone(thermal.path(), 0, "70000", {{"passive", "60000"}});
    writeZone(thermal.path(), 1, "95000", {{"passive", "60000"}, {"hot", "90000"}});
    writeZone(thermal.path(), 2, "garbage", {{"critical", "1000"}});
    // Zone 0 alone would be fair, with 70000 past its passive trip. Zone 1 is past its hot trip
    // and makes the result serious. Zone 2 drops out because its temperature is not a number,
    // however low its critical trip is.
    EXPECT_EQ(resources.thermalState(), ThermalState::serious);
}

TEST(LinuxSystemResources, PowerSavingIsOffWithoutTheDaemon)
{
    test::TempFolder pressure;
    test::TempFolder thermal;
    EXPECT_FALSE(LinuxSystemResources(pressure.path(), thermal.path(), noBus()).lowPowerMode());
    // The test's own session bus runs no power-profiles-daemon.
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        GTEST_SKIP() << "no session bus";
    EXPECT_FALSE(LinuxSystemResources(pressure.path(), thermal.path(), session).lowPowerMode());
}

TEST(InMemorySystemResources, StopsDeliveringToAnEndedSubscription)
{
    InMemorySystemResources resources;
    std::atomic<int> received = 0;
    auto subscription = resources.subscribeMemoryPressure([&](MemoryPressure) { ++received; });
    resources.send(MemoryPressure::warning);
    // Dropping the handle ends the subscription, so of the two sends only the warning is counted.
    subscription.reset();
    resources.send(MemoryPressure::normal);
    EXPECT_EQ(received, 1);
    EXPECT_EQ(resources.subscriberCount(), 0);
}

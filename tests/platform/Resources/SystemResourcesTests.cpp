#include "Platform/Resources/InMemorySystemResources.h"
#include "Platform/Resources/LinuxSystemResources.h"

#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::StringLiterals;

namespace {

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
    return QDBusConnection(u"scrivla-no-bus"_s);
}

struct Trip {
    const char* type;
    const char* temperature;
};

void writeZone(const QString& root, int index, const QByteArray& temperature, const std::vector<Trip>& trips)
{
    const QString zone = root + u"/thermal_zone%1"_s.arg(index);
    QDir().mkpath(zone);
    if (!temperature.isNull())
        writeFile(zone + u"/temp"_s, temperature + '\n');
    for (std::size_t i = 0; i < trips.size(); ++i) {
        writeFile(zone + u"/trip_point_%1_type"_s.arg(i), QByteArray(trips[i].type) + '\n');
        writeFile(zone + u"/trip_point_%1_temp"_s.arg(i), QByteArray(trips[i].temperature) + '\n');
    }
}

} // namespace

TEST(LinuxSystemResources, ReadsTheMemoryPressureLevelFromBothLines)
{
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
    subscription.reset();
    const std::lock_guard lock(mutex);
    EXPECT_EQ(events, std::vector<MemoryPressure>{MemoryPressure::critical});
}

TEST(LinuxSystemResources, TheHottestZoneDecidesTheThermalState)
{
    const struct {
        const char* name;
        QByteArray temperature;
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
    subscription.reset();
    resources.send(MemoryPressure::normal);
    EXPECT_EQ(received, 1);
    EXPECT_EQ(resources.subscriberCount(), 0);
}

/*
 * Reads memory pressure and temperatures from kernel files and the power-saver switch from
 * power-profiles-daemon over D-Bus. Each memory-pressure subscription runs its own thread, which
 * polls the pressure file and reports changes of level. Temperatures are read afresh on each
 * question, whereas the power switch is a remembered value that D-Bus messages keep up to date.
 * The file roots and the bus are passed in, and the resources must outlive their subscriptions,
 * whose threads read through them.
 */
#include "LinuxSystemResources.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace scrivla::platform {

namespace {

const QString powerProfilesService = QStringLiteral("net.hadess.PowerProfiles");
const QString powerProfilesPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfile = QStringLiteral("ActiveProfile");

// The reply to a Get wraps the value in a QDBusVariant, while the map of a change signal holds it
// unwrapped; both forms end here. A value that is not a string counts as off.
bool isPowerSaver(QVariant value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.metaType() == QMetaType::fromType<QString>() && value.toString() == u"power-saver";
}

std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Kernel attribute files are a few hundred bytes at most.
    const QByteArray bytes = file.read(4096);
    // Some kernel attributes open without trouble and fail only when read, so the error is checked
    // after the read as well.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The kernel ends its values with a newline, so "45000\n" is trimmed before it becomes 45000. Text
// that is not a number gives no value rather than 0.
std::optional<qint64> readInteger(const QString& path)
{
    const std::optional<QByteArray> bytes = readSmallFile(path);
    if (!bytes)
        return std::nullopt;
    bool ok = false;
    const qint64 value = bytes->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The "avg10" value of a line such as "some avg10=1.50 avg60=0.30 avg300=0.10 total=123".
std::optional<double> averageOfTenSeconds(const QByteArray& line)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    for (const QByteArray& field : fields) {
        if (!field.startsWith("avg10="))
            continue;
        bool ok = false;
        // Skips the six characters of "avg10=", so "avg10=1.50" gives 1.5.
        const double value = field.mid(6).toDouble(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

// Gives the most severe state among the trip points the zone has reached. At 96000 (millidegrees),
// with a passive trip at 95000 and a critical one at 105000, only the passive one counts and the
// zone is `fair`. A zone without a readable temperature is `nominal`.
ThermalState zoneState(const QString& zone)
{
    const std::optional<qint64> temperature = readInteger(zone + QStringLiteral("/temp"));
    if (!temperature)
        return ThermalState::nominal;
    ThermalState state = ThermalState::nominal;
    const QStringList trips =
        QDir(zone).entryList({QStringLiteral("trip_point_*_type")}, QDir::Files | QDir::System, QDir::Name);
    for (const QString& typeFile : trips) {
        // Each trip is a pair of files: "trip_point_0_type" loses "type" and gains "temp" to name
        // its threshold.
        const QString prefix = typeFile.chopped(int(qstrlen("type")));
        const std::optional<QByteArray> type = readSmallFile(zone + u'/' + typeFile);
        const std::optional<qint64> trip = readInteger(zone + u'/' + prefix + QStringLiteral("temp"));
        // Drivers write 0 or a negative value for a trip they do not use.
        if (!type || !trip || *trip <= 0 || *temperature < *trip)
            continue;
        const QByteArray kind = type->trimmed();
        ThermalState reached = ThermalState::nominal;
        if (kind == "critical")
            reached = ThermalState::critical;
        else if (kind == "hot")
            reached = ThermalState::serious;
        else if (kind == "passive" || kind == "active")
            reached = ThermalState::fair;
        // Trips come in name order, not by severity, so the maximum is kept. This needs the
        // enumerators of `ThermalState` declared from mildest to hottest.
        state = std::max(state, reached);
    }
    return state;
}

// The handler runs on this object's thread. Destruction joins that thread, so it waits for a
// running handler and no call follows it; a handler must therefore not destroy its own
// subscription, as a thread cannot join itself.
class PressurePoller final : public MemoryPressureSubscription {
public:
    PressurePoller(const LinuxSystemResources& resources, SystemResources::MemoryPressureHandler handler)
        : m_thread([this, &resources, handler = std::move(handler)] { run(resources, handler); })
    {
    }

    ~PressurePoller() override
    {
        {
            // Set under the mutex, so the change cannot fall between the worker's check of the
            // flag and its going to sleep, where the wake-up would be lost.
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void run(const LinuxSystemResources& resources, const SystemResources::MemoryPressureHandler& handler)
    {
        // Empty at first, so the first readable level is delivered even when it is `normal`. After
        // that only changes are: normal, normal, warning, warning, normal makes three calls.
        std::optional<MemoryPressure> delivered;
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            // Reading and the handler run unlocked, so the destructor can set the stop flag
            // meanwhile.
            lock.unlock();
            const std::optional<MemoryPressure> level = resources.readMemoryPressure();
            // An unreadable file is no change: the last delivered level stays the one to compare
            // with.
            if (level && level != delivered) {
                delivered = level;
                handler(*level);
            }
            lock.lock();
            // Sleeps for the poll interval but ends at once when stopping; the predicate absorbs
            // spurious wake-ups.
            m_wake.wait_for(lock, LinuxSystemResources::pressurePollInterval, [this] { return m_stopping; });
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    // Last, so that it starts after the fields it uses exist.
    std::thread m_thread;
};

} // namespace

// power-profiles-daemon's active profile as last heard: asked when the watch
// starts and whenever the daemon (re)appears, updated from its change signal,
// off when it leaves. Lives on the thread that made it; read from any.
class PowerProfileWatch final : public QObject {
    Q_OBJECT

public:
    explicit PowerProfileWatch(QDBusConnection bus)
        : m_bus(std::move(bus)),
          m_daemon(powerProfilesService, m_bus,
                   QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration)
    {
        // Without a bus nothing is watched and the switch stays off.
        if (!m_bus.isConnected())
            return;
        connect(&m_daemon, &QDBusServiceWatcher::serviceRegistered, this, &PowerProfileWatch::ask);
        connect(&m_daemon, &QDBusServiceWatcher::serviceUnregistered, this, [this] { m_powerSaver = false; });
        // Connected by name, so the text in SLOT must match the slot's parameter types; the
        // compiler does not check it.
        m_bus.connect(powerProfilesService, powerProfilesPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
                      this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        // Asked only after the signals are connected, so a change right after the answer is still
        // heard.
        ask();
    }

    ~PowerProfileWatch() override
    {
        if (m_bus.isConnected())
            m_bus.disconnect(powerProfilesService, powerProfilesPath, propertiesInterface,
                             QStringLiteral("PropertiesChanged"), this,
                             SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }

    bool powerSaver() const { return m_powerSaver; }

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
    {
        // The signal covers any interface at this path; the daemon's interface has the same name
        // as its service.
        if (interface != powerProfilesService)
            return;
        // A change may arrive with its new value or only as a name marked invalid; the second form
        // needs a new question.
        if (const auto profile = changed.find(activeProfile); profile != changed.end())
            m_powerSaver = isPowerSaver(*profile);
        else if (invalidated.contains(activeProfile))
            ask();
    }

private:
    // Does not block: the answer comes later through the event loop of this object's thread, and
    // until then the previous value stands.
    void ask()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(powerProfilesService, powerProfilesPath, propertiesInterface,
                                                          QStringLiteral("Get"));
        get << powerProfilesService << activeProfile;
        // Without the daemon running the switch is off; starting it is not ours to do.
        get.setAutoStartService(false);
        // As a child of this object, a pending call is deleted with it, so its answer cannot reach
        // a destroyed watch.
        auto* pending = new QDBusPendingCallWatcher(
            m_bus.asyncCall(get, LinuxSystemResources::powerProfileTimeoutMilliseconds), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
            answer->deleteLater();
            const QDBusMessage reply = answer->reply();
            // A failed question leaves the last answer; the daemon's leaving
            // turns the switch off.
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                m_powerSaver = isPowerSaver(reply.arguments().constFirst());
        });
    }

    // Declared before `m_daemon`, which is constructed from it.
    QDBusConnection m_bus;
    QDBusServiceWatcher m_daemon;
    std::atomic<bool> m_powerSaver = false;
};

LinuxSystemResources::LinuxSystemResources(QString pressureRoot, QString thermalRoot, QDBusConnection systemBus)
    : m_pressureRoot(std::move(pressureRoot)), m_thermalRoot(std::move(thermalRoot)),
      m_powerProfile(std::make_unique<PowerProfileWatch>(std::move(systemBus)))
{
}

// Defined here because destroying the unique pointer needs the complete `PowerProfileWatch`.
LinuxSystemResources::~LinuxSystemResources() = default;

std::unique_ptr<MemoryPressureSubscription>
LinuxSystemResources::subscribeMemoryPressure(MemoryPressureHandler handler)
{
    return std::make_unique<PressurePoller>(*this, std::move(handler));
}

// Either line alone is enough for a level, and text with neither gives no value rather than
// `normal`. The "full" average is tested first, so `critical` wins when both thresholds are
// reached; without a "full" line the result is at most `warning`.
std::optional<MemoryPressure> LinuxSystemResources::parsePressure(const QByteArray& text)
{
    std::optional<double> some;
    std::optional<double> full;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("some "))
            some = averageOfTenSeconds(line);
        else if (line.startsWith("full "))
            full = averageOfTenSeconds(line);
    }
    if (!some && !full)
        return std::nullopt;
    if (full && *full >= criticalFullAverage)
        return MemoryPressure::critical;
    if (some && *some >= warningSomeAverage)
        return MemoryPressure::warning;
    return MemoryPressure::normal;
}

// Called on the threads of the subscriptions, possibly several at once; it reads only the path,
// which must not change after construction.
std::optional<MemoryPressure> LinuxSystemResources::readMemoryPressure() const
{
    const std::optional<QByteArray> text = readSmallFile(m_pressureRoot + QStringLiteral("/memory"));
    if (!text)
        return std::nullopt;
    return parsePressure(*text);
}

// Returns the last value heard without a D-Bus call, so it is quick and can be asked from any
// thread.
bool LinuxSystemResources::lowPowerMode() const
{
    return m_powerProfile->powerSaver();
}

// The hottest zone decides: one `fair` and one `critical` zone give `critical`. Without any zones
// the answer is `nominal`.
ThermalState LinuxSystemResources::thermalState() const
{
    ThermalState hottest = ThermalState::nominal;
    const QDir root(m_thermalRoot);
    const QStringList zones = root.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& zone : zones)
        hottest = std::max(hottest, zoneState(root.filePath(zone)));
    return hottest;
}

} // namespace scrivla::platform

#include "LinuxSystemResources.moc"

#pragma once
// The Linux readings of the machine's resources:
// - memory pressure from the kernel's pressure stall information, polled
//   (a PSI trigger needs privileges on many kernels, reading the file does not);
// - the power-saving switch from power-profiles-daemon's active profile;
// - the thermal state from the thermal zones' temperatures and trip points.

#include "SystemResources.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <optional>

namespace scrivla::platform {

class LinuxSystemResources final : public SystemResources {
public:
    static constexpr std::chrono::milliseconds pressurePollInterval{2000};
    // "avg10" shares, in percent, at which the level rises.
    static constexpr double warningSomeAverage = 10.0;
    static constexpr double criticalFullAverage = 10.0;
    // A blocking D-Bus read may not hold a caller longer than this.
    static constexpr int powerProfileTimeoutMilliseconds = 500;

    // `pressureRoot` holds the "memory" file (normally /proc/pressure),
    // `thermalRoot` the "thermal_zone*" folders (normally /sys/class/thermal),
    // `systemBus` the bus of power-profiles-daemon.
    LinuxSystemResources(QString pressureRoot, QString thermalRoot, QDBusConnection systemBus);

    std::unique_ptr<MemoryPressureSubscription> subscribeMemoryPressure(MemoryPressureHandler handler) override;
    bool lowPowerMode() const override;
    ThermalState thermalState() const override;

    // The level of a pressure file's text; none when it holds no readable
    // "some" or "full" line.
    static std::optional<MemoryPressure> parsePressure(const QByteArray& text);
    // The current level; none without a readable file.
    std::optional<MemoryPressure> readMemoryPressure() const;

private:
    QString m_pressureRoot;
    QString m_thermalRoot;
    QDBusConnection m_systemBus;
};

} // namespace scrivla::platform

#pragma once
// The Linux readings of the machine's resources:
// - memory pressure from the kernel's pressure stall information, polled
//   (a PSI trigger needs privileges on many kernels, reading the file does not);
// - the power-saving switch from power-profiles-daemon's active profile,
//   asked without waiting when the daemon appears and then kept from its
//   change signal, so that a reading never waits on the bus;
// - the thermal state from the thermal zones' temperatures and trip points.

#include "SystemResources.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace scrivla::platform {

class PowerProfileWatch;

class LinuxSystemResources final : public SystemResources {
public:
    static constexpr std::chrono::milliseconds pressurePollInterval{2000};
    // "avg10" shares, in percent, at which the level rises.
    static constexpr double warningSomeAverage = 10.0;
    static constexpr double criticalFullAverage = 10.0;
    // How long a question to power-profiles-daemon may stay unanswered.
    static constexpr int powerProfileTimeoutMilliseconds = 500;

    // `pressureRoot` holds the "memory" file (normally /proc/pressure),
    // `thermalRoot` the "thermal_zone*" folders (normally /sys/class/thermal),
    // `systemBus` the bus of power-profiles-daemon. Made on a thread with an
    // event loop (the main thread), which receives the daemon's answers.
    LinuxSystemResources(QString pressureRoot, QString thermalRoot, QDBusConnection systemBus);
    ~LinuxSystemResources() override;

    std::unique_ptr<MemoryPressureSubscription> subscribeMemoryPressure(MemoryPressureHandler handler) override;
    // The daemon's last reported profile is "power-saver"; off while it is
    // absent or has not answered yet.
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
    std::unique_ptr<PowerProfileWatch> m_powerProfile;
};

} // namespace scrivla::platform

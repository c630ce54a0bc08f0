#pragma once
// Resources set by hand, for tests: `send` delivers a memory-pressure event
// to every subscriber on the calling thread, standing in for the worker.

#include "SystemResources.h"

#include <QtGlobal>

#include <atomic>
#include <map>
#include <mutex>

namespace scrivla::platform {

class InMemorySystemResources final : public SystemResources {
public:
    std::unique_ptr<MemoryPressureSubscription> subscribeMemoryPressure(MemoryPressureHandler handler) override;
    bool lowPowerMode() const override { return m_lowPowerMode; }
    ThermalState thermalState() const override { return m_thermalState; }

    void send(MemoryPressure level);
    void setLowPowerMode(bool on) { m_lowPowerMode = on; }
    void setThermalState(ThermalState state) { m_thermalState = state; }
    int subscriberCount() const;

private:
    class Subscription;

    // Held while events are delivered, so that an ended subscription is
    // never called afterwards.
    mutable std::recursive_mutex m_mutex;
    std::map<quint64, MemoryPressureHandler> m_handlers;
    quint64 m_nextId = 1;
    std::atomic<bool> m_lowPowerMode = false;
    std::atomic<ThermalState> m_thermalState = ThermalState::nominal;
};

} // namespace scrivla::platform

#pragma once
// The machine's resource state that background work defers to: memory
// pressure (as events), the power-saving switch and how warm the machine runs.
// Readings may be taken from any thread.

#include <functional>
#include <memory>

namespace scrivla::platform {

enum class MemoryPressure { normal, warning, critical };

enum class ThermalState { nominal, fair, serious, critical };

// Ends its subscription when destroyed: once the destructor has returned the
// handler is never called again, and no call is still running.
class MemoryPressureSubscription {
public:
    virtual ~MemoryPressureSubscription() = default;
};

class SystemResources {
public:
    // Called on a worker thread, never on the subscriber's own.
    using MemoryPressureHandler = std::function<void(MemoryPressure)>;

    virtual ~SystemResources() = default;

    virtual std::unique_ptr<MemoryPressureSubscription> subscribeMemoryPressure(MemoryPressureHandler handler) = 0;
    // The latest known state; never waits for the system.
    virtual bool lowPowerMode() const = 0;
    // Read afresh at every call.
    virtual ThermalState thermalState() const = 0;
};

} // namespace scrivla::platform

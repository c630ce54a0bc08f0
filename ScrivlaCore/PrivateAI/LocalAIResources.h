#pragma once
// Watches the machine's memory pressure so that background on-device work
// stands back while memory is short. The flag reflects the latest event
// only: a warning or critical event sets it, a normal one clears it.

#include "Platform/Resources/SystemResources.h"

#include <memory>
#include <mutex>

namespace scrivla {

class LocalAIResources {
public:
    // Subscribes at once; events arrive on the resources' worker thread.
    explicit LocalAIResources(platform::SystemResources& resources);
    // Ends the subscription: no event reaches a destroyed monitor.
    ~LocalAIResources() = default;
    LocalAIResources(const LocalAIResources&) = delete;
    LocalAIResources& operator=(const LocalAIResources&) = delete;

    // Any thread.
    bool constrained() const;

private:
    void receive(platform::MemoryPressure level);

    mutable std::mutex m_lock;
    bool m_constrained = false;
    // Last: destroyed first, before the lock and flag its handler uses.
    std::unique_ptr<platform::MemoryPressureSubscription> m_source;
};

} // namespace scrivla

/*
 * Keeps one flag that memory events write and constrained() reads, both under the same lock
 * because they may run on different threads.
 */
#include "LocalAIResources.h"

namespace scrivla {

LocalAIResources::LocalAIResources(platform::SystemResources& resources)
{
    // Subscribed once the lock and flag exist, since an event may arrive before the constructor
    // returns.
    m_source = resources.subscribeMemoryPressure([this](platform::MemoryPressure level) { receive(level); });
}

bool LocalAIResources::constrained() const
{
    const std::lock_guard lock(m_lock);
    return m_constrained;
}

void LocalAIResources::receive(platform::MemoryPressure level)
{
    const std::lock_guard lock(m_lock);
    m_constrained = level != platform::MemoryPressure::normal;
}

} // namespace scrivla

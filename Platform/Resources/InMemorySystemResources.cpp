/*
 * Keeps memory-pressure handlers in a map under increasing ids and calls them from `send`, while
 * each subscription object removes its own entry when destroyed.
 */
#include "InMemorySystemResources.h"

#include <vector>

namespace scrivla::platform {

class InMemorySystemResources::Subscription final : public MemoryPressureSubscription {
public:
    // Holds a plain reference, so the resources must outlive every subscription made from them.
    Subscription(InMemorySystemResources& owner, quint64 id) : m_owner(owner), m_id(id) {}
    ~Subscription() override
    {
        const std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_handlers.erase(m_id);
    }

private:
    InMemorySystemResources& m_owner;
    quint64 m_id;
};

std::unique_ptr<MemoryPressureSubscription>
InMemorySystemResources::subscribeMemoryPressure(MemoryPressureHandler handler)
{
    const std::lock_guard lock(m_mutex);
    const quint64 id = m_nextId++;
    m_handlers.emplace(id, std::move(handler));
    return std::make_unique<Subscription>(*this, id);
}

void InMemorySystemResources::send(MemoryPressure level)
{
    const std::lock_guard lock(m_mutex);
    // A handler may end a subscription while it runs.
    std::vector<quint64> ids;
    // The ids are copied first because handlers may change the map. Each is looked up again before
    // its call: if handler 1 ends subscription 2, 2 is skipped, and a subscription added meanwhile
    // waits for the next `send`.
    for (const auto& entry : m_handlers)
        ids.push_back(entry.first);
    for (const quint64 id : ids)
        if (const auto found = m_handlers.find(id); found != m_handlers.end())
            found->second(level);
}

int InMemorySystemResources::subscriberCount() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_handlers.size());
}

} // namespace scrivla::platform

/*
 * Keeps handlers and registrations in memory and answers as a real hot-key layer would, without
 * any keyboard. A registration is checked against the chosen refusals first, then against the
 * combinations already held. Only calls that change something are added to the operation log, so
 * refused or unknown ones leave no entry there. A press finds the matching registrations and sends
 * their ids through the same dispatch that `deliver` uses.
 */
#include "InMemoryHotKeys.h"

namespace scrivla::platform {

std::expected<HotKeyHandlerRef, HotKeyStatus> InMemoryHotKeys::installHandler(HotKeyHandler handler)
{
    if (m_handlerRefusal != hotKeyOK)
        return std::unexpected(m_handlerRefusal);
    m_operations.push_back({Operation::installedHandler, {}});
    return m_handlers.install(std::move(handler));
}

void InMemoryHotKeys::removeHandler(HotKeyHandlerRef handler)
{
    if (m_handlers.remove(handler))
        m_operations.push_back({Operation::removedHandler, {}});
}

std::expected<HotKeyRef, HotKeyStatus> InMemoryHotKeys::registerHotKey(quint32 macKeyCode, quint32 carbonModifiers,
                                                                   HotKeyID id)
{
    // Counted before any check, so refused attempts are included.
    ++m_attempts;
    // A chosen refusal wins even when the combination is also held, so its status is returned and
    // not `hotKeyTaken`.
    if (const auto refusal = m_refusals.find({macKeyCode, carbonModifiers}); refusal != m_refusals.end())
        return std::unexpected(refusal->second);
    for (const auto& [ref, registration] : m_registrations)
        if (registration.macKeyCode == macKeyCode && registration.carbonModifiers == carbonModifiers)
            return std::unexpected(hotKeyTaken);
    const quint64 ref = m_nextRef++;
    m_registrations.emplace(ref, Registration{macKeyCode, carbonModifiers, id});
    m_operations.push_back({Operation::registered, id});
    return HotKeyRef(ref);
}

void InMemoryHotKeys::unregisterHotKey(HotKeyRef hotKey)
{
    const auto found = m_registrations.find(quint64(hotKey));
    if (found == m_registrations.end())
        return;
    // Logged before the erase, which would leave `found` dangling.
    m_operations.push_back({Operation::unregistered, found->second.id});
    m_registrations.erase(found);
}

void InMemoryHotKeys::refuse(quint32 macKeyCode, quint32 carbonModifiers, HotKeyStatus status)
{
    // A later status replaces the earlier one. A registration already made stays and can still be
    // pressed.
    m_refusals[{macKeyCode, carbonModifiers}] = status;
}

void InMemoryHotKeys::stopRefusing(quint32 macKeyCode, quint32 carbonModifiers)
{
    m_refusals.erase({macKeyCode, carbonModifiers});
}

std::optional<HotKeyStatus> InMemoryHotKeys::press(quint32 macKeyCode, quint32 carbonModifiers)
{
    // The ids are copied out first because a handler may register or unregister during dispatch,
    // which would disturb a walk over the map.
    std::vector<HotKeyID> held;
    for (const auto& [ref, registration] : m_registrations)
        if (registration.macKeyCode == macKeyCode && registration.carbonModifiers == carbonModifiers)
            held.push_back(registration.id);
    std::optional<HotKeyStatus> status;
    for (const HotKeyID& id : held)
        status = m_handlers.dispatch({id});
    return status;
}

HotKeyStatus InMemoryHotKeys::deliver(const HotKeyEvent& event) const
{
    return m_handlers.dispatch(event);
}

std::vector<InMemoryHotKeys::Registration> InMemoryHotKeys::registrations() const
{
    std::vector<Registration> result;
    // References only grow, so the map's order is the order of registration.
    for (const auto& [ref, registration] : m_registrations)
        result.push_back(registration);
    return result;
}

int InMemoryHotKeys::installedHandlerCount() const
{
    return int(m_handlers.size());
}

} // namespace scrivla::platform

#include "HotKeys.h"

#include <vector>

namespace scrivla::platform {

HotKeyHandlerRef HotKeyHandlers::install(HotKeyHandler handler)
{
    const quint64 ref = m_next++;
    m_handlers.emplace(ref, std::move(handler));
    return HotKeyHandlerRef(ref);
}

bool HotKeyHandlers::remove(HotKeyHandlerRef handler)
{
    return m_handlers.erase(quint64(handler)) > 0;
}

HotKeyStatus HotKeyHandlers::dispatch(const HotKeyEvent& event) const
{
    // A handler may install or remove handlers while it runs: walk the ones
    // present now, skipping any removed meanwhile.
    std::vector<quint64> refs;
    refs.reserve(m_handlers.size());
    for (const auto& entry : m_handlers)
        refs.push_back(entry.first);
    for (const quint64 ref : refs) {
        const auto found = m_handlers.find(ref);
        if (found == m_handlers.end())
            continue;
        const HotKeyHandler handler = found->second;
        const HotKeyStatus status = handler(event);
        if (status != hotKeyNotHandled)
            return status;
    }
    return hotKeyNotHandled;
}

} // namespace scrivla::platform

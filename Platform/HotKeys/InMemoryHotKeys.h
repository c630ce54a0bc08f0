#pragma once
// Hot keys held in memory, for tests: records what is installed and
// registered, refuses chosen combinations with a chosen status, and presses
// a combination as the user would.

#include "Platform/HotKeys/HotKeys.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace scrivla::platform {

class InMemoryHotKeys final : public HotKeys {
public:
    struct Registration {
        quint32 macKeyCode = 0;
        quint32 carbonModifiers = 0;
        HotKeyID id;
        bool operator==(const Registration&) const = default;
    };

    // Everything that changed the layer, in order.
    struct Operation {
        enum Kind { installedHandler, removedHandler, registered, unregistered } kind;
        HotKeyID id; // of a registration
        bool operator==(const Operation&) const = default;
    };

    std::expected<HotKeyHandlerRef, HotKeyStatus> installHandler(HotKeyHandler handler) override;
    void removeHandler(HotKeyHandlerRef handler) override;
    std::expected<HotKeyRef, HotKeyStatus> registerHotKey(quint32 macKeyCode, quint32 carbonModifiers,
                                                      HotKeyID id) override;
    void unregisterHotKey(HotKeyRef hotKey) override;

    // Refuses every later registration of the combination with `status`.
    void refuse(quint32 macKeyCode, quint32 carbonModifiers, HotKeyStatus status);
    void stopRefusing(quint32 macKeyCode, quint32 carbonModifiers);
    // Refuses every later handler installation with `status` (0: accept).
    void refuseHandlers(HotKeyStatus status) { m_handlerRefusal = status; }

    // The user presses the combination: each registration holding it is
    // delivered to the handlers. The status of the last delivery, or none
    // when nothing holds the combination.
    std::optional<HotKeyStatus> press(quint32 macKeyCode, quint32 carbonModifiers);
    // Delivers an event as the system would, whatever is registered.
    HotKeyStatus deliver(const HotKeyEvent& event) const;

    std::vector<Registration> registrations() const;
    const std::vector<Operation>& operations() const { return m_operations; }
    int installedHandlerCount() const;
    int registrationAttempts() const { return m_attempts; }

private:
    HotKeyHandlers m_handlers;
    HotKeyStatus m_handlerRefusal = hotKeyOK;
    std::map<std::pair<quint32, quint32>, HotKeyStatus> m_refusals;
    std::map<quint64, Registration> m_registrations;
    quint64 m_nextRef = 1;
    int m_attempts = 0;
    std::vector<Operation> m_operations;
};

} // namespace scrivla::platform

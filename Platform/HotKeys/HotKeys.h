#pragma once
// System-wide hot keys: an installed handler receives every hot-key press,
// and a registration names its combination by the program's key code (the
// stored form of `KeyboardShortcut`) and modifier mask and carries a
// {signature, id} identity that the handler uses to recognise its own keys.
// Every answer is a status number, 0 for success; the numbers of a refusal
// are the ones the shortcut messages show.
//
// Handlers run on the main thread, in the order they were installed, until
// one answers something other than `hotKeyNotHandled`. Main thread only.

#include <QtGlobal>

#include <expected>
#include <functional>
#include <map>

namespace scrivla::platform {

using HotKeyStatus = qint32;

inline constexpr HotKeyStatus hotKeyOK = 0;
// The handler does not own the event; the next handler gets it.
inline constexpr HotKeyStatus hotKeyNotHandled = -9874;
// The combination is held by another client.
inline constexpr HotKeyStatus hotKeyTaken = -9878;
// The combination cannot be expressed on this system (no such key).
inline constexpr HotKeyStatus hotKeyInvalid = -9879;
// Our own: there is no X display to grab keys on (a pure Wayland session),
// or its connection was lost.
inline constexpr HotKeyStatus hotKeysUnavailable = -9890;

// Modifier masks of a registration.
inline constexpr quint32 cmdKey = 0x0100;
inline constexpr quint32 shiftKey = 0x0200;
inline constexpr quint32 optionKey = 0x0800;
inline constexpr quint32 controlKey = 0x1000;

struct HotKeyID {
    quint32 signature = 0;
    quint32 id = 0;
    bool operator==(const HotKeyID&) const = default;
};

// A hot key was pressed.
struct HotKeyEvent {
    HotKeyID hotKeyID;
};

using HotKeyHandler = std::function<HotKeyStatus(const HotKeyEvent&)>;

// Opaque references; 0 is never handed out.
enum class HotKeyHandlerRef : quint64 {};
enum class HotKeyRef : quint64 {};

class HotKeys {
public:
    virtual ~HotKeys() = default;

    virtual std::expected<HotKeyHandlerRef, HotKeyStatus> installHandler(HotKeyHandler handler) = 0;
    virtual void removeHandler(HotKeyHandlerRef handler) = 0;

    // Registers the combination exclusively: fails when any other client
    // (or this one) already holds it.
    virtual std::expected<HotKeyRef, HotKeyStatus> registerHotKey(quint32 macKeyCode, quint32 carbonModifiers,
                                                              HotKeyID id) = 0;
    virtual void unregisterHotKey(HotKeyRef hotKey) = 0;
};

// The installed handlers of one hot-key layer and the dispatch of a press.
class HotKeyHandlers {
public:
    HotKeyHandlerRef install(HotKeyHandler handler);
    // False when it was not installed.
    bool remove(HotKeyHandlerRef handler);
    std::size_t size() const { return m_handlers.size(); }

    // Offers the event to each handler in turn; the first answer other than
    // `hotKeyNotHandled` ends the walk and is returned.
    HotKeyStatus dispatch(const HotKeyEvent& event) const;

private:
    quint64 m_next = 1;
    std::map<quint64, HotKeyHandler> m_handlers; // by reference, which is install order
};

} // namespace scrivla::platform
